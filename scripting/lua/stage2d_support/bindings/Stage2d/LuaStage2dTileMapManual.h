#ifndef STAGE2D_LUA_LUASTAGE2DTILEMAPMANUAL_H
#define STAGE2D_LUA_LUASTAGE2DTILEMAPMANUAL_H

// Tile-map functions of the engine library written by hand: as generated,
// each would hand native code the address of one local value where it
// expects an array. The generated library registers them in place.

#include "tolua++.h"

// layer:setTiles(n) -> n: the layer keeps its own tiles (a number is no
// tile array it could own).
int tolua_Stage2d_CCTMXLayer_setTiles00(lua_State* tolua_S);
// info:startElement(context, name, attribute) -> attribute: the element
// starts with an attribute list holding that one name and no value.
int tolua_Stage2d_CCTMXMapInfo_startElement00(lua_State* tolua_S);

#endif
