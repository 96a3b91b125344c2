/*
 * Times how fast a parsed UI layout is turned into node trees when its layers are bound to a Lua
 * module. A generated XML layout is written to a temporary folder that becomes the search path,
 * and the script engine and extension are installed before the first node is made. One creation
 * outside the timed loop loads the layout, so the loop measures instancing from the cache together
 * with the destruction of the trees. The shared state changed on the way is put back at the end.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CCLReader/CCNodeManager.h"
#include "CCLuaEngine.h"
#include "CCLuaScriptBind.h"
#include "LuaExtensions.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCFileUtils.h"
#include "script_support/CCScriptSupport.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

const int kInstances = 100;

// 200 nodes: a scripted root layer with 19 scripted panels of 9 nodes each
// and 9 more nodes; the 20 scripted layers name 2 handlers each.
std::string benchLayout()
{
    std::string xml = "<UI><Layer bind=\"Bench\" id=\"root\" touchHandler=\"onTouch\" keypadHandler=\"onKey\">"
                      "<Content w=\"100%\" h=\"100%\"/><Childs>";
    for (int p = 0; p < 19; ++p) {
        // The panels step down by 40: panel 0 gets y "-0", panel 1 "-40" and panel 18 "-720".
        xml += "<Layer bind=\"Bench\" id=\"panel" + std::to_string(p) +
               "\" touchHandler=\"onTouch\" keypadHandler=\"onKey\" zOrder=\"" + std::to_string(p) +
               "\"><Content w=\"50%\" h=\"10%\"/><Pos x=\"10\" y=\"-" + std::to_string(40 * p) +
               "\" relative=\"LeftTop\"/><Childs>";
        // The ids item0 to item8 repeat in every panel, so they are unique only within their own
        // panel.
        for (int n = 0; n < 9; ++n) {
            xml += "<Node id=\"item" + std::to_string(n) + "\" tag=\"" + std::to_string(n) +
                   "\"><Pos x=\"" + std::to_string(10 * n) + "%\" y=\"50%\"/><Content w=\"20\" h=\"20\"/>"
                   "<Anchor x=\"0.5\" y=\"0.5\"/></Node>";
        }
        xml += "</Childs></Layer>";
    }
    for (int n = 0; n < 9; ++n) {
        xml += "<Node id=\"extra" + std::to_string(n) + "\" visible=\"true\"><Pos x=\"0\" y=\"0\" relative=\"Center\"/></Node>";
    }
    return xml + "</Childs></Layer></UI>";
}

// Instancing the cached layout 100 times, each bound to a host node's
// script object, with the Lua script extension installed as the client
// has it.
void BM_InstanceCachedLayout(benchmark::State& state)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "stage2d-layout-bench";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // layout is read.
    std::ofstream(dir / "bench.xml") << benchLayout();
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({dir.string() + "/"});

    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    lua_State* L = engine->getStack()->getLuaState();
    tolua_Extensions_open(L);
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCScriptExtend::InitSharedScriptExtend(CCLuaScriptExtend::Create());
    // With the module already in package.loaded, a require of "Bench" returns this table and looks
    // for no script file.
    luaL_dostring(L, "package.loaded['Bench'] = { onTouch = function() end, onKey = function() end }");
    lua_settop(L, 0);

    CCNodeManager* manager = CCNodeManager::SharedManager();
    CCNode* host = CCNode::create();
    // Held across the loop, since each pop there would otherwise release the autoreleased host.
    host->retain();
    if (!manager->CreateNode("bench", nullptr, host)) {
        // After this the timed loop runs no pass, but the cleanup below still does.
        state.SkipWithError("the layout did not load");
    }
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            benchmark::DoNotOptimize(manager->CreateNode("bench", nullptr, host));
        }
        // The frame's end: the trees made die.
        CCPoolManager::sharedPoolManager()->pop();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);

    host->release();
    manager->ClearAllCache();
    CCPoolManager::sharedPoolManager()->pop();
    CCScriptExtend::PurgeSharedScriptExtend();
    CCScriptEngineManager::purgeSharedManager();
    files->setSearchPaths(savedPaths);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InstanceCachedLayout)->Unit(benchmark::kMillisecond);

} // namespace
