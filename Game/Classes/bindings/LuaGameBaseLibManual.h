#ifndef MOBILEGAME_GAME_BINDINGS_LUAGAMEBASELIBMANUAL_H
#define MOBILEGAME_GAME_BINDINGS_LUAGAMEBASELIBMANUAL_H

#include "tolua++.h"

// AppDelegate:GetAppId() -> the application id; before one is set, the
// script error "ASSERT FAILED ON LUA EXECUTE: Game Init Must Call
// AppDelegate::SetAppId".
int tolua_GameBaseLib_AppDelegate_GetAppId00(lua_State* tolua_S);

#endif
