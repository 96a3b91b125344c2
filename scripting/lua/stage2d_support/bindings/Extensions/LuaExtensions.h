#ifndef STAGE2D_LUA_LUAEXTENSIONS_H
#define STAGE2D_LUA_LUAEXTENSIONS_H

#include "tolua++.h"

// Opens the extension layer's script library "Extensions" on the state;
// returns 1.
TOLUA_API int tolua_Extensions_open(lua_State* tolua_S);

#endif
