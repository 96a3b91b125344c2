#ifndef STAGE2D_LUA_CCLUABRIDGE_H
#define STAGE2D_LUA_CCLUABRIDGE_H

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Function ids of the native-call bridge: one id per Lua function (the same
// function always gets the same id) with a count of how often it was handed
// out. Separate from the handler ids of the id tables.
class CC_DLL CCLuaBridge {
public:
    // The state that opened the bridge.
    static lua_State* s_luaState;

    // The bridge id of the function at `functionIndex` (relative to the top,
    // negative), its count raised by one and written to `retainCountReturn`
    // when that is not null.
    static int retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn);

protected:
    static int s_newFunctionId;
};

NS_CC_END

#endif
