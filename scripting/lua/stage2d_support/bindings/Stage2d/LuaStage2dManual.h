#ifndef STAGE2D_LUA_LUASTAGE2DMANUAL_H
#define STAGE2D_LUA_LUASTAGE2DMANUAL_H

// Script functions of the engine library written by hand: they read the
// script stack themselves. The generated library registers them in place.

#include "tolua++.h"

// getFileData(name): the file's bytes as one string, or nil.
int tolua_Stage2d_CCFileUtils_getFileData00(lua_State* tolua_S);
// setSearchPaths({path, ...}): numbers count as their text.
int tolua_Stage2d_CCFileUtils_setSearchPaths00(lua_State* tolua_S);
// getSearchPaths(): {path, ...}
int tolua_Stage2d_CCFileUtils_getSearchPaths00(lua_State* tolua_S);
// CCString:createWithData(bytes, length): at most the string's own bytes.
int tolua_Stage2d_CCString_createWithData00(lua_State* tolua_S);

#endif
