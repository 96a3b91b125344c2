#ifndef STAGE2D_LUA_LUASTAGE2D_H
#define STAGE2D_LUA_LUASTAGE2D_H

#include "tolua++.h"

// Opens the engine's script library "Stage2d" on the state; returns 1.
TOLUA_API int tolua_Stage2d_open(lua_State* tolua_S);

#endif
