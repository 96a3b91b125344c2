#include <benchmark/benchmark.h>

#include "CCConfiguration.h"
#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCGLContextLinux.h"
#include "script_support/CCScriptSupport.h"
#include "textures/CCTexture2D.h"
#include "support/linux/CpuTime.h"
#include "tolua_fix.h"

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

// The lookup of a method three bases up (CCLayerColor, CCLayerRGBA, CCLayer,
// then CCNode).
void BM_BoundMethodLookupThroughBases(benchmark::State& state)
{
    runLoop(state, "local layer = CCLayerColor:create(ccc4(1, 2, 3, 4)); layer:retain(); local f", "f = layer.getTag");
}
BENCHMARK(BM_BoundMethodLookupThroughBases)->Unit(benchmark::kMillisecond);

void BM_BoundMethodFoundCall(benchmark::State& state)
{
    runLoop(state, "local node = CCNode:create(); node:retain(); local f = node.getPositionX", "f(node)");
}
BENCHMARK(BM_BoundMethodFoundCall)->Unit(benchmark::kMillisecond);

// A field read: the lookup hands it to the field's getter.
void BM_BoundFieldRead(benchmark::State& state)
{
    runLoop(state, "local p = ccp(1, 2); local x", "x = p.y");
}
BENCHMARK(BM_BoundFieldRead)->Unit(benchmark::kMillisecond);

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

// Ratios against a plain Lua call of the same shape, measured interleaved in
// one state: blocks of the baseline loop and the bound loop take turns, so
// that load elsewhere on the machine weighs on both alike. Reported as the
// counter "ratio" (bound time / baseline time, thread CPU time).
const int kBlock = 100000;

// A 2x2 white texture on a headless context, as the global "texture".
bool pushTexture(lua_State* L)
{
    static CCGLContextLinux* s_pContext = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(64, 64);
        if (c) {
            c->makeCurrent();
            CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        }
        return c;
    }();
    if (!s_pContext) {
        return false;
    }
    CCTexture2D* texture = new CCTexture2D();
    const unsigned char pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
    texture->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2));
    texture->autorelease();
    toluafix_pushccobject(L, texture, "CCTexture2D");
    lua_setglobal(L, "texture");
    return true;
}

void runRatio(benchmark::State& state, const char* setup, const char* baseline, const char* subject,
              bool texture = false)
{
    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    lua_State* L = engine->getStack()->getLuaState();
    if (texture && !pushTexture(L)) {
        state.SkipWithError("no GL context");
        return;
    }
    std::string chunk = std::string(setup) + "\nreturn function(n) for i = 1, n do " + baseline +
                        " end end, function(n) for i = 1, n do " + subject + " end end";
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    int boundLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    int baseLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    double base = 0;
    double bound = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            int loop = turn == 0 ? baseLoop : boundLoop;
            double start = bench::threadCpuSeconds();
            lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
            lua_pushinteger(L, kBlock);
            if (lua_pcall(L, 1, 0, 0) != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
            (turn == 0 ? base : bound) += bench::threadCpuSeconds() - start;
        }
    }
    luaL_unref(L, LUA_REGISTRYINDEX, baseLoop);
    luaL_unref(L, LUA_REGISTRYINDEX, boundLoop);
    double calls = static_cast<double>(state.iterations()) * kBlock;
    state.counters["ratio"] = base > 0 ? bound / base : 0;
    state.counters["base_ns"] = base / calls * 1e9;
    state.counters["bound_ns"] = bound / calls * 1e9;
    CCPoolManager::sharedPoolManager()->pop();
    CCScriptEngineManager::purgeSharedManager();
}

// The bars hold against the cheapest call a script makes: a plain local
// function of the same arguments.
const char* kPlainFunction = "local function plain(x, y) end; ";

// target: 4x
void BM_RatioNodeSetPosition(benchmark::State& state)
{
    runRatio(state, (std::string(kPlainFunction) + "local node = CCNode:create(); node:retain()").c_str(),
             "plain(i, i)", "node:setPosition(i, i)");
}
BENCHMARK(BM_RatioNodeSetPosition)->MinTime(2.0);

// A sprite inside a batch node; target: 5x
void BM_RatioBatchedSpriteSetPosition(benchmark::State& state)
{
    runRatio(state,
             (std::string(kPlainFunction) +
              "local batch = CCSpriteBatchNode:createWithTexture(texture, 16); batch:retain(); "
              "local sprite = CCSprite:createWithTexture(texture); batch:addChild(sprite)")
                 .c_str(),
             "plain(i, i)", "sprite:setPosition(i, i)", true);
}
BENCHMARK(BM_RatioBatchedSpriteSetPosition)->MinTime(2.0);

// A collected value per call; target: 8x
void BM_RatioValueResult(benchmark::State& state)
{
    runRatio(state, "local function plain(x, y) return x end", "plain(i, i)", "ccp(i, i)");
}
BENCHMARK(BM_RatioValueResult)->MinTime(2.0);

} // namespace
