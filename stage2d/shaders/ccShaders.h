#ifndef STAGE2D_SHADERS_CCSHADERS_H
#define STAGE2D_SHADERS_CCSHADERS_H

#include "platform/CCGL.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Sources of the built-in programs (GLSL ES 1.00, without the precision line
// and uniform header that CCGLProgram puts in front of every shader).
extern CC_DLL const GLchar* ccPosition_uColor_frag;
extern CC_DLL const GLchar* ccPosition_uColor_vert;

extern CC_DLL const GLchar* ccPositionColor_frag;
extern CC_DLL const GLchar* ccPositionColor_vert;

extern CC_DLL const GLchar* ccPositionTexture_frag;
extern CC_DLL const GLchar* ccPositionTexture_vert;

extern CC_DLL const GLchar* ccPositionTextureA8Color_frag;
extern CC_DLL const GLchar* ccPositionTextureA8Color_vert;

extern CC_DLL const GLchar* ccPositionTextureColor_frag;
extern CC_DLL const GLchar* ccPositionTextureColor_vert;

extern CC_DLL const GLchar* ccPositionTextureColorAlphaTest_frag;

// The texture in grey, tinted; combined with ccPositionTextureColor_vert.
extern CC_DLL const GLchar* ccPositionTextureColorGray_frag;

extern CC_DLL const GLchar* ccPositionTexture_uColor_frag;
extern CC_DLL const GLchar* ccPositionTexture_uColor_vert;

extern CC_DLL const GLchar* ccPositionColorLengthTexture_frag;
extern CC_DLL const GLchar* ccPositionColorLengthTexture_vert;

// The switch control's mask; combined with ccPositionTextureColor_vert.
// Samplers "u_texture" and "u_mask".
extern CC_DLL const GLchar* ccExSwitchMask_frag;

NS_CC_END

#endif
