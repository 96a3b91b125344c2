// A layout's first load (read, parse, instance) against the same tree built
// by hand in Lua through the bindings, in one process with interleaved
// rounds: the layout of 1,001 nodes (40 panels, each with 15 sprites, 0 or
// 2 labels and plain nodes for the rest of 24, the usual attributes, ids on
// panels and labels)
// is loaded through the node manager with its cache cleared every round,
// then built by a Lua function setting the same attributes on the same
// kinds. Counters: layout_us and lua_us per node, ratio (layout / Lua;
// target <= 1), and parse_us, a plain event parse of the same file with a
// delegator that does nothing.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CCConfiguration.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaEngine.h"
#include "CCLuaScriptBind.h"
#include "LuaExtensions.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCFileUtils.h"
#include "platform/CCSAXParser.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCPngWriter.h"
#include "script_support/CCScriptSupport.h"
#include "support/NodeTree.h"
#include "support/linux/CpuTime.h"
#include "tolua_fix.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

const int kPanels = 40;
// Each panel holds 24 nodes: sprites, labels (the benchmark's argument) and
// plain nodes for the rest.
const int kPanelChildren = 24;
const int kSprites = 15;
const int kTreeNodes = 1 + kPanels * (1 + kPanelChildren);

std::string num(int n)
{
    return std::to_string(n);
}

// The layout; every number comes from the same formulas as in luaBuilder().
std::string layoutXml(int labels)
{
    const int nodes = kPanelChildren - kSprites - labels;
    std::string xml = "<UI>\n<Node id=\"root\"><Content w=\"640\" h=\"960\"/><Childs>\n";
    for (int p = 0; p < kPanels; ++p) {
        xml += "<Node id=\"panel" + num(p) + "\" zOrder=\"" + num(p) + "\"><Content w=\"600\" h=\"20\"/><Pos x=\"20\" y=\"" +
               num(900 - 22 * p) + "\"/><Anchor x=\"0\" y=\"0\"/>\n<Childs>\n";
        for (int k = 0; k < kSprites; ++k) {
            xml += "  <Sprite tag=\"" + num(k) + "\" opacity=\"200\"><Frame file=\"icon.png\"/><Pos x=\"" + num(20 + 38 * k) +
                   "\" y=\"10\"/><Scale x=\"0.5\" y=\"0.5\"/></Sprite>\n";
        }
        for (int k = 0; k < labels; ++k) {
            xml += "  <LabelTTF id=\"label" + num(p) + "_" + num(k) + "\" text=\"Item " + num(k) +
                   "\" fontName=\"Arial\" fontSize=\"14\"><Pos x=\"" + num(30 + 290 * k) +
                   "\" y=\"10\"/><Anchor x=\"0\" y=\"0.5\"/></LabelTTF>\n";
        }
        for (int k = 0; k < nodes; ++k) {
            xml += "  <Node tag=\"" + num(100 + k) + "\" visible=\"true\"><Content w=\"40\" h=\"20\"/><Pos x=\"" +
                   num(80 * k) + "\" y=\"0\"/></Node>\n";
        }
        xml += "</Childs></Node>\n";
    }
    return xml + "</Childs></Node>\n</UI>\n";
}

// The same tree as a developer writes it by hand.
std::string luaBuilder(int labels)
{
    const int nodes = kPanelChildren - kSprites - labels;
    return "local PANELS, SPRITES, LABELS, NODES = " + num(kPanels) + ", " + num(kSprites) + ", " + num(labels) + ", " +
           num(nodes) + R"(
return function(host)
  local root = CCNode:create()
  root:setContentSize(CCSizeMake(640, 960))
  host.root = root
  for p = 0, PANELS - 1 do
    local panel = CCNode:create()
    panel:setZOrder(p)
    panel:setContentSize(CCSizeMake(600, 20))
    panel:setPosition(20, 900 - 22 * p)
    panel:setAnchorPoint(ccp(0, 0))
    host["panel" .. p] = panel
    for k = 0, SPRITES - 1 do
      local sprite = CCSprite:create("icon.png")
      sprite:setTag(k)
      sprite:setOpacity(200)
      sprite:setPosition(20 + 38 * k, 10)
      sprite:setScale(0.5)
      panel:addChild(sprite)
    end
    for k = 0, LABELS - 1 do
      local label = CCLabelTTF:create("Item " .. k, "Arial", 14)
      label:setPosition(30 + 290 * k, 10)
      label:setAnchorPoint(ccp(0, 0.5))
      host["label" .. p .. "_" .. k] = label
      panel:addChild(label)
    end
    for k = 0, NODES - 1 do
      local node = CCNode:create()
      node:setTag(100 + k)
      node:setVisible(true)
      node:setContentSize(CCSizeMake(40, 20))
      node:setPosition(80 * k, 0)
      panel:addChild(node)
    end
    root:addChild(panel)
  end
  return root
end
)";
}

class NullDelegator : public CCSAXDelegator {
public:
    void startElement(void*, const char*, const char**) override {}
    void endElement(void*, const char*) override {}
    void textHandler(void*, const char*, int) override {}
};

void BM_LayoutFirstLoadVsLua(benchmark::State& state)
{
    static CCGLContextLinux* s_pContext = CCGLContextLinux::createHeadless(64, 64);
    if (!s_pContext || !s_pContext->makeCurrent()) {
        state.SkipWithError("no GL context");
        return;
    }
    CCConfiguration::sharedConfiguration()->gatherGPUInfo();

    char pattern[] = "/tmp/stage2d-first-load-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = std::string(made) + "/";
    const int labels = static_cast<int>(state.range(0));
    std::ofstream(dir + "first.xml") << layoutXml(labels);
    std::vector<unsigned char> pixels(32 * 32 * 4, 200);
    writePngRGBA((dir + "icon.png").c_str(), pixels.data(), 32, 32, false);
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({dir});

    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    lua_State* L = engine->getStack()->getLuaState();
    tolua_Extensions_open(L);
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCScriptExtend::InitSharedScriptExtend(CCLuaScriptExtend::Create());
    CCNodeManager* manager = CCNodeManager::SharedManager();

    int build = LUA_NOREF;
    if (luaL_dostring(L, luaBuilder(labels).c_str()) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
    } else {
        build = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    const std::string path = dir + "first.xml";
    double layoutTime = 0;
    double luaTime = 0;
    double parseTime = 0;
    for (auto _ : state) {
        if (build == LUA_NOREF) {
            break;
        }
        // Layout: first load, cache cleared.
        CCNode* host = CCNode::create();
        host->retain();
        manager->ClearAllCache();
        double start = bench::threadCpuSeconds();
        CCNode* tree = manager->CreateNode(path, nullptr, host);
        layoutTime += bench::threadCpuSeconds() - start;
        if (!tree || stage2d_bench::treeSize(tree) != kTreeNodes) {
            state.SkipWithError("the layout did not make the whole tree");
            host->release();
            break;
        }
        host->release();
        CCPoolManager::sharedPoolManager()->pop();
        lua_gc(L, LUA_GCCOLLECT, 0);

        // Lua: the same tree by hand, owned by a fresh host too.
        host = CCNode::create();
        host->retain();
        start = bench::threadCpuSeconds();
        lua_rawgeti(L, LUA_REGISTRYINDEX, build);
        toluafix_pushccobject(L, host, "CCNode");
        const int status = lua_pcall(L, 1, 1, 0);
        luaTime += bench::threadCpuSeconds() - start;
        if (status != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            host->release();
            break;
        }
        CCNode* built = static_cast<CCNode*>(tolua_tousertype(L, -1, nullptr));
        if (!built || stage2d_bench::treeSize(built) != kTreeNodes) {
            state.SkipWithError("the Lua builder did not make the whole tree");
            host->release();
            break;
        }
        lua_settop(L, 0);
        host->release();
        CCPoolManager::sharedPoolManager()->pop();
        lua_gc(L, LUA_GCCOLLECT, 0);

        // A plain parse of the same file.
        NullDelegator nothing;
        CCSAXParser parser;
        parser.setDelegator(&nothing);
        start = bench::threadCpuSeconds();
        benchmark::DoNotOptimize(parser.parse(path.c_str()));
        parseTime += bench::threadCpuSeconds() - start;
    }
    const double treeNodes = static_cast<double>(state.iterations()) * kTreeNodes;
    state.counters["layout_us"] = layoutTime / treeNodes * 1e6;
    state.counters["lua_us"] = luaTime / treeNodes * 1e6;
    state.counters["parse_us"] = parseTime / treeNodes * 1e6;
    state.counters["ratio"] = luaTime > 0 ? layoutTime / luaTime : 0;

    if (build != LUA_NOREF) {
        luaL_unref(L, LUA_REGISTRYINDEX, build);
    }
    manager->ClearAllCache();
    CCPoolManager::sharedPoolManager()->pop();
    CCScriptExtend::PurgeSharedScriptExtend();
    CCScriptEngineManager::purgeSharedManager();
    files->setSearchPaths(savedPaths);
    std::filesystem::remove_all(dir);
}
// Labels per panel: none (the reader's own cost) and two, as a real screen
// has them (their text rendering weighs on both sides).
BENCHMARK(BM_LayoutFirstLoadVsLua)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
