#ifndef MOBILEGAME_GAME_LUAGAMEBASELIB_H
#define MOBILEGAME_GAME_LUAGAMEBASELIB_H

#include "tolua++.h"

// Opens the script library "GameBaseLib" (the application identifier) on the state; returns 1.
TOLUA_API int tolua_GameBaseLib_open(lua_State* tolua_S);

#endif
