#ifndef STAGE2D_TESTS_SCRIPTING_SUPPORT_LUATESTSUPPORT_H
#define STAGE2D_TESTS_SCRIPTING_SUPPORT_LUATESTSUPPORT_H

#include <gtest/gtest.h>

#include <stdexcept>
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

// An error raised in a state outside any protected call: Lua's panic, which
// would end the process.
struct LuaPanic : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The state at its memory limit while this lives and refuses: every
// allocation that needs more memory is refused, as the allocator refuses one
// past its limit. The allocation function's calls are counted. A panic
// throws LuaPanic instead of ending the process, failing the test.
class StateAtLimit {
public:
    explicit StateAtLimit(lua_State* L) : m_L(L)
    {
        m_real = lua_getallocf(L, &m_ud);
        lua_setallocf(L, &StateAtLimit::allocate, this);
        m_panic = lua_atpanic(L, &StateAtLimit::panic);
    }
    ~StateAtLimit()
    {
        lua_setallocf(m_L, m_real, m_ud);
        lua_atpanic(m_L, m_panic);
    }
    StateAtLimit(const StateAtLimit&) = delete;
    StateAtLimit& operator=(const StateAtLimit&) = delete;

    // Refusing (from the start) or not.
    void refuse(bool on) { m_refusing = on; }
    // Calls of the allocation function, and those that asked for more memory.
    size_t calls() const { return m_calls; }
    size_t growths() const { return m_growths; }

private:
    static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize)
    {
        StateAtLimit* self = static_cast<StateAtLimit*>(ud);
        ++self->m_calls;
        if (nsize > (ptr ? osize : 0)) {
            ++self->m_growths;
            if (self->m_refusing) {
                return nullptr;
            }
        }
        return self->m_real(self->m_ud, ptr, osize, nsize);
    }

    static int panic(lua_State* L)
    {
        const char* message = lua_tostring(L, -1);
        throw LuaPanic(std::string("Lua panic: ") + (message ? message : "?"));
    }

    lua_State* m_L;
    lua_Alloc m_real = nullptr;
    void* m_ud = nullptr;
    lua_CFunction m_panic = nullptr;
    bool m_refusing = true;
    size_t m_calls = 0;
    size_t m_growths = 0;
};

} // namespace stage2d_test

#endif
