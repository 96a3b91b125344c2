#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "support/Spread.h"
#include "support/linux/CpuTime.h"

using namespace stage2d;

namespace {

// What the stop costs scripts while no stop is asked: a pure-Lua loop in a
// state of the host, with the stop's cutter and hooks in place and
// called as the host calls scripts, against the same loop in a plain Lua
// state with no hook at all, called with lua_pcall. Blocks of the two take
// turns, so that load elsewhere weighs on both alike. Counter "ratio"
// (host / plain, thread CPU time, median of the rounds, with its range);
// target: within 2 %.
const int kBlock = 500000;

// Loads `body` as the loop function of L, kept in the registry.
int loadLoop(lua_State* L, const std::string& setup, const char* body)
{
    const std::string chunk = setup + "\nreturn function(n) local x = 0 for i = 1, n do " + body + " end return x end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        return LUA_NOREF;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// One block of the loop; kept out of line so that an instruction count
// (callgrind) can be read per call.
__attribute__((noinline)) double runHostBlock(lua_State* L, int loop)
{
    const double start = bench::threadCpuSeconds();
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_pushinteger(L, kBlock);
    CCLuaStack::callProtected(L, 1, 0);
    return bench::threadCpuSeconds() - start;
}

__attribute__((noinline)) double runPlainBlock(lua_State* L, int loop)
{
    const double start = bench::threadCpuSeconds();
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_pushinteger(L, kBlock);
    lua_pcall(L, 1, 0, 0);
    return bench::threadCpuSeconds() - start;
}

void runAgainstPlainLua(benchmark::State& state, const std::string& setup, const char* body)
{
    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    lua_State* host = engine->getStack()->getLuaState();
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    const int hostLoop = loadLoop(host, setup, body);
    const int plainLoop = loadLoop(plain, setup, body);
    if (hostLoop == LUA_NOREF || plainLoop == LUA_NOREF) {
        state.SkipWithError("the loops do not load");
    } else {
        // 1 when the host's state has a hook while no stop is asked
        state.counters["host_hooked"] = lua_gethook(host) != nullptr;
        std::vector<double> ratios;
        double hostSeconds = 0;
        double plainSeconds = 0;
        for (auto _ : state) {
            // the order of the pair alternates, as caches and clocks may favour one
            const bool hostFirst = ratios.size() % 2 == 0;
            const double first = hostFirst ? runHostBlock(host, hostLoop) : runPlainBlock(plain, plainLoop);
            const double second = hostFirst ? runPlainBlock(plain, plainLoop) : runHostBlock(host, hostLoop);
            const double hostTime = hostFirst ? first : second;
            const double plainTime = hostFirst ? second : first;
            hostSeconds += hostTime;
            plainSeconds += plainTime;
            ratios.push_back(plainTime > 0 ? hostTime / plainTime : 0);
        }
        bench::reportSpread(state, "ratio", ratios);
        const double passes = static_cast<double>(state.iterations()) * kBlock;
        state.counters["host_ns"] = hostSeconds / passes * 1e9;
        state.counters["plain_ns"] = plainSeconds / passes * 1e9;
        luaL_unref(host, LUA_REGISTRYINDEX, hostLoop);
    }
    lua_close(plain);
    CCPoolManager::sharedPoolManager()->pop();
    CCScriptEngineManager::purgeSharedManager();
}

// arithmetic and a table write: no call
void BM_RatioPureLuaLoopBesideTheStop(benchmark::State& state)
{
    runAgainstPlainLua(state, "local t = {}", "x = x + i % 7 t[i % 16] = x");
}
BENCHMARK(BM_RatioPureLuaLoopBesideTheStop)->MinTime(5.0);

// a plain Lua call per pass
void BM_RatioLuaCallBesideTheStop(benchmark::State& state)
{
    runAgainstPlainLua(state, "local function f(a, b) return a + b end", "x = f(x, i)");
}
BENCHMARK(BM_RatioLuaCallBesideTheStop)->MinTime(5.0);

} // namespace
