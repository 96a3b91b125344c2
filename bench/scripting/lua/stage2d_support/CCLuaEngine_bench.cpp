#include <benchmark/benchmark.h>

#include <vector>

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "tolua_fix.h"

using namespace stage2d;

namespace {

const int kCalls = 100000;
const int kNodes = 10000;

// The engine installed for the benchmark's run, as the client has it.
struct InstalledEngine {
    InstalledEngine()
    {
        engine = CCLuaEngine::defaultEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        stack = engine->getStack();
        L = stack->getLuaState();
    }
    ~InstalledEngine()
    {
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptEngineManager::purgeSharedManager();
    }

    int handler(const char* source)
    {
        luaL_dostring(L, source);
        int id = toluafix_ref_function(L, -1, 0);
        lua_settop(L, 0);
        return id;
    }

    CCLuaEngine* engine;
    CCLuaStack* stack;
    lua_State* L;
};

// One native call of a Lua handler as the engine makes it: push the
// arguments, call through the handler id, empty the stack. 100k per
// iteration.
void BM_HandlerDispatch(benchmark::State& state)
{
    InstalledEngine lua;
    int args = static_cast<int>(state.range(0));
    int handler = lua.handler("local n = 0; return function(...) n = n + 1 end");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            for (int a = 0; a < args; ++a) {
                lua.stack->pushFloat(static_cast<float>(a));
            }
            lua.stack->executeFunctionByHandler(handler, args);
            lua.stack->clean();
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_HandlerDispatch)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// Baseline for the tracked push: making and destroying the same nodes
// without Lua.
void BM_NodesCreateDestroy(benchmark::State& state)
{
    InstalledEngine lua;
    std::vector<CCNode*> nodes(kNodes);
    for (auto _ : state) {
        for (CCNode*& node : nodes) {
            node = new CCNode();
        }
        for (CCNode* node : nodes) {
            node->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NodesCreateDestroy)->Unit(benchmark::kMillisecond);

// 10,000 nodes pushed to Lua (recorded in the id tables, one userdata each)
// and destroyed (each userdata emptied, its entries dropped).
void BM_TrackedPushThenDestroy(benchmark::State& state)
{
    InstalledEngine lua;
    std::vector<CCNode*> nodes(kNodes);
    lua_createtable(lua.L, kNodes, 0); // Lua holds every userdata, as scripts do
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i) {
            nodes[i] = new CCNode();
            toluafix_pushccobject(lua.L, nodes[i], "CCNode");
            lua_rawseti(lua.L, -2, i + 1);
        }
        for (CCNode* node : nodes) {
            node->release();
        }
    }
    lua_settop(lua.L, 0);
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TrackedPushThenDestroy)->Unit(benchmark::kMillisecond);

} // namespace
