#ifndef STAGE2D_TESTS_SYSTEM_LUAHANDLERTESTSUPPORT_H
#define STAGE2D_TESTS_SYSTEM_LUAHANDLERTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "CCLuaEngine.h"
#include "script_support/CCScriptSupport.h"
#include "tolua_fix.h"

// The Lua engine installed as the script engine for the test, and script
// functions made into handler ids. Each handler appends its arguments,
// joined by ",", as one line to the global "calls".
class LuaHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pEngine = stage2d::CCLuaEngine::defaultEngine();
        stage2d::CCScriptEngineManager::sharedManager()->setScriptEngine(m_pEngine);
        m_pEngine->executeString("calls = ''");
    }
    void TearDown() override { stage2d::CCScriptEngineManager::sharedManager()->removeScriptEngine(); }

    lua_State* state() { return m_pEngine->getStack()->getLuaState(); }

    int recordingHandler()
    {
        lua_State* L = state();
        luaL_dostring(L, "return function(...)\n"
                         "  local parts = {}\n"
                         "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end\n"
                         "  calls = calls .. table.concat(parts, ',') .. '|'\n"
                         "end");
        int handler = toluafix_ref_function(L, -1, 0);
        lua_settop(L, 0);
        return handler;
    }

    std::string calls()
    {
        lua_State* L = state();
        lua_getglobal(L, "calls");
        size_t len = 0;
        const char* chars = lua_isstring(L, -1) ? lua_tolstring(L, -1, &len) : "";
        std::string text(chars, len);
        lua_pop(L, 1);
        return text;
    }

    // Whether the handler id still names a function.
    bool isLive(int handler)
    {
        stage2d::CCLuaStack* stack = m_pEngine->getStack();
        if (!stack->pushFunctionByHandler(handler)) {
            return false;
        }
        lua_pop(state(), 1);
        return true;
    }

private:
    stage2d::CCLuaEngine* m_pEngine = nullptr;
};

#endif
