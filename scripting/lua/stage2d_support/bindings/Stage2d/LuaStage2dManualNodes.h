#ifndef STAGE2D_LUA_LUASTAGE2DMANUALNODES_H
#define STAGE2D_LUA_LUASTAGE2DMANUALNODES_H

// Label and menu functions of the engine library written by hand, and the
// argument checks their declarations name. The generated library registers
// the functions in place.

#include "LuaBindingSupport.h"
#include "ccTypes.h"
#include "tolua++.h"

namespace stage2d {
class CCArray;
class CCNode;
}

// Text alignments: left, centre, right and top, centre, bottom.
STAGE2D_LUA_ENUM_RANGE(stage2d::CCTextAlignment, stage2d::kCCTextAlignmentLeft, stage2d::kCCTextAlignmentRight)
STAGE2D_LUA_ENUM_RANGE(stage2d::CCVerticalTextAlignment, stage2d::kCCVerticalTextAlignmentTop,
                       stage2d::kCCVerticalTextAlignmentBottom)

// CCLabelBMFont:new(), :new_local() and CCLabelBMFont() (and the same of
// CCLabelTTF): a new label that is not autoreleased, the local ones
// collected. The label is initialised as init does, so that one used or
// shown before the script calls init has the state of an empty label.
int tolua_Stage2d_CCLabelBMFont_new00(lua_State* tolua_S);
int tolua_Stage2d_CCLabelBMFont_new00_local(lua_State* tolua_S);
int tolua_Stage2d_CCLabelTTF_new00(lua_State* tolua_S);
int tolua_Stage2d_CCLabelTTF_new00_local(lua_State* tolua_S);

// CCLabelTTF:setDefaultFontName(name) -> name: the name is taken as a
// string (nil is the empty name) and given back as set.
int tolua_Stage2d_CCLabelTTF_setDefaultFontName00(lua_State* tolua_S);

// True for an array that holds boxed integers only (a menu's row and column
// counts); false for nil.
bool stage2d_lua_holdsIntegersOnly(stage2d::CCArray* array);

#endif
