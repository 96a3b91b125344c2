#include <benchmark/benchmark.h>

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"

using namespace stage2d;

namespace {

const int kCalls = 1000000;

// Runs a Lua loop of kCalls calls per iteration; the loop body is the
// benchmark's argument. The baseline calls a Lua function that does nothing,
// so the difference is the cost of crossing into the binding.
void runLoop(benchmark::State& state, const char* setup, const char* body)
{
    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    lua_State* L = engine->getStack()->getLuaState();
    std::string chunk = std::string(setup) + "\nreturn function(n) for i = 1, n do " + body + " end end";
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_pushinteger(L, kCalls);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    state.SetItemsProcessed(state.iterations() * kCalls);
    CCPoolManager::sharedPoolManager()->pop();
    CCScriptEngineManager::purgeSharedManager();
}

void BM_LuaFunctionCall(benchmark::State& state)
{
    runLoop(state, "local node = {}; function node.getPositionX(self) return 0 end", "node:getPositionX()");
}
BENCHMARK(BM_LuaFunctionCall)->Unit(benchmark::kMillisecond);

// A bound method: argument checks, self, the engine call and the result.
void BM_BoundMethodCall(benchmark::State& state)
{
    runLoop(state, "local node = CCNode:create(); node:retain()", "node:getPositionX()");
}
BENCHMARK(BM_BoundMethodCall)->Unit(benchmark::kMillisecond);

// The two halves of a bound method call: finding the method through the
// object's metatables, and calling a method already found.
void BM_BoundMethodLookup(benchmark::State& state)
{
    runLoop(state, "local node = CCNode:create(); node:retain(); local f", "f = node.getPositionX");
}
BENCHMARK(BM_BoundMethodLookup)->Unit(benchmark::kMillisecond);

void BM_BoundMethodFoundCall(benchmark::State& state)
{
    runLoop(state, "local node = CCNode:create(); node:retain(); local f = node.getPositionX", "f(node)");
}
BENCHMARK(BM_BoundMethodFoundCall)->Unit(benchmark::kMillisecond);

// A bound static function returning an engine object (the tracked push of
// the same object each time).
void BM_BoundStaticCall(benchmark::State& state)
{
    runLoop(state, "", "CCDirector:sharedDirector()");
}
BENCHMARK(BM_BoundStaticCall)->Unit(benchmark::kMillisecond);

// A module function making a collected value.
void BM_BoundValueResult(benchmark::State& state)
{
    runLoop(state, "", "ccp(1, 2)");
}
BENCHMARK(BM_BoundValueResult)->Unit(benchmark::kMillisecond);

} // namespace
