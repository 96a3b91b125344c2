#ifndef MOBILEGAME_SDK_PP_COMMON_LUASDKLIB_H
#define MOBILEGAME_SDK_PP_COMMON_LUASDKLIB_H

#include "tolua++.h"

// Opens the script library "SdkLib" (the store channel) on the state; returns 1.
TOLUA_API int tolua_SdkLib_open(lua_State* tolua_S);

#endif
