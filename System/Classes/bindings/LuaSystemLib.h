#ifndef MOBILEGAME_SYSTEM_LUASYSTEMLIB_H
#define MOBILEGAME_SYSTEM_LUASYSTEMLIB_H

#include "tolua++.h"

// Opens the script library "SystemLib" (the device services) on the state; returns 1.
TOLUA_API int tolua_SystemLib_open(lua_State* tolua_S);

#endif
