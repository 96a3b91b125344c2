#ifndef STAGE2D_LUA_LUAMGLIB_H
#define STAGE2D_LUA_LUAMGLIB_H

#include "tolua++.h"

// Opens the networking library "MGLib" on the state; returns 1.
TOLUA_API int tolua_MGLib_open(lua_State* tolua_S);

#endif
