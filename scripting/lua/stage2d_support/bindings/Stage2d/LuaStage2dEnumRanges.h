#ifndef STAGE2D_LUA_LUASTAGE2DENUMRANGES_H
#define STAGE2D_LUA_LUASTAGE2DENUMRANGES_H

// The values script numbers are held to for the engine's enumerations that
// have no fixed type: the bits their enumerators need. Included by the
// generated library.

#include "CCDirector.h"
#include "LuaBindingSupport.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/CCImage.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"

STAGE2D_LUA_ENUM_RANGE(stage2d::ccDirectorProjection, 0, 3)
STAGE2D_LUA_ENUM_RANGE(stage2d::ccTouchesMode, 0, 1)
STAGE2D_LUA_ENUM_RANGE(stage2d::ccGLServerState, 0, 0)
STAGE2D_LUA_ENUM_RANGE(stage2d::CCTexture2DPixelFormat, 0, 15)
STAGE2D_LUA_ENUM_RANGE(stage2d::tOrientation, 0, 1)
STAGE2D_LUA_ENUM_RANGE(stage2d::tCCImageFormat, 0, 1)
STAGE2D_LUA_ENUM_RANGE(stage2d::CCImage::EImageFormat, 0, 7)
STAGE2D_LUA_ENUM_RANGE(stage2d::CCImage::ETextAlign, 0, 63)

#endif
