#ifndef STAGE2D_TESTS_SCRIPTING_SUPPORT_LUATESTSUPPORT_H
#define STAGE2D_TESTS_SCRIPTING_SUPPORT_LUATESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "tolua_fix.h"

namespace stage2d_test {

// A fresh Lua engine installed as the engine's script engine; objects that
// die report to it. Autoreleased objects die at drain() and at the end.
class LuaEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = stage2d::CCLuaEngine::defaultEngine();
        stage2d::CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        stack = engine->getStack();
        L = stack->getLuaState();
    }

    void TearDown() override
    {
        drain();
        stage2d::CCScriptEngineManager::purgeSharedManager();
    }

    void drain() { stage2d::CCPoolManager::sharedPoolManager()->pop(); }

    // Runs code that must not fail; leaves the stack as it was.
    void run(const std::string& code)
    {
        int top = lua_gettop(L);
        if (luaL_dostring(L, code.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
        }
        lua_settop(L, top);
    }

    std::string globalString(const char* name)
    {
        lua_getglobal(L, name);
        std::string value = lua_isboolean(L, -1)  ? (lua_toboolean(L, -1) ? "true" : "false")
                            : lua_isstring(L, -1) ? lua_tostring(L, -1)
                                                  : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return value;
    }

    double globalNumber(const char* name)
    {
        lua_getglobal(L, name);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // A handler id for the Lua function the code evaluates to.
    int refFunction(const std::string& expression)
    {
        int top = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0);
        int handler = toluafix_ref_function(L, -1, 0);
        lua_settop(L, top);
        return handler;
    }

    stage2d::CCLuaEngine* engine = nullptr;
    stage2d::CCLuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

} // namespace stage2d_test

#endif
