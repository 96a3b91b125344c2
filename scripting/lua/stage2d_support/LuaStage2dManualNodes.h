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
}

// Text alignments: left, centre, right and top, centre, bottom.
template <>
struct stage2d_lua_enum_range<stage2d::CCTextAlignment> {
    static constexpr bool known = true;
    static constexpr int first = stage2d::kCCTextAlignmentLeft;
    static constexpr int last = stage2d::kCCTextAlignmentRight;
};
template <>
struct stage2d_lua_enum_range<stage2d::CCVerticalTextAlignment> {
    static constexpr bool known = true;
    static constexpr int first = stage2d::kCCVerticalTextAlignmentTop;
    static constexpr int last = stage2d::kCCVerticalTextAlignmentBottom;
};

// CCLabelTTF:setDefaultFontName(name) -> name: the name is taken as a
// string (nil is the empty name) and given back as set.
int tolua_Stage2d_CCLabelTTF_setDefaultFontName00(lua_State* tolua_S);

// True for an array that holds boxed integers only (a menu's row and column
// counts); false for nil.
bool stage2d_lua_holdsIntegersOnly(stage2d::CCArray* array);

#endif
