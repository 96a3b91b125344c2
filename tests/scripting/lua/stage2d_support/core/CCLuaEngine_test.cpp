#include <gtest/gtest.h>

#include "actions/CCActionInstant.h"
#include "base_nodes/CCNode.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "scripting/support/LuaTestSupport.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

class LuaEngineEventTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        run("calls = {} function record(...) calls[#calls + 1] = { n = select('#', ...), ... } return 3 end");
        handler = refFunction("record");
    }

    int callCount()
    {
        run("count = #calls");
        return static_cast<int>(globalNumber("count"));
    }

    int handler = 0;
};

TEST_F(LuaEngineEventTest, IsTheLuaKind)
{
    EXPECT_EQ(engine->getScriptType(), kScriptTypeLua);
}

TEST_F(LuaEngineEventTest, EventsWithoutHandlerOrOfUnknownKindCallNothing)
{
    CCNode* node = CCNode::create();
    lua_settop(L, 0);
    lua_pushinteger(L, 99); // the caller's own value stays
    EXPECT_EQ(engine->executeNodeEvent(node, 0), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    node->registerScriptHandler(handler);
    EXPECT_EQ(engine->executeNodeEvent(node, 5), 0);
    EXPECT_EQ(engine->executeNodeEvent(node, -1), 0);

    CCLayer* layer = CCLayer::create();
    layer->registerScriptKeypadHandler(refFunction("record"));
    EXPECT_EQ(engine->executeLayerKeypadEvent(layer, 0), 0);
    EXPECT_EQ(engine->executeLayerTouchesEvent(layer, 0, nullptr), 0) << "no touch handler";
    EXPECT_EQ(engine->executeSchedule(0, 0.5f), 0);
    EXPECT_EQ(callCount(), 0);

    EXPECT_EQ(engine->executeNodeEvent(node, 4), 3) << "the handler's result";
    run("assert(calls[1][1] == 'cleanup')");
}

TEST_F(LuaEngineEventTest, CallFuncPassesItsTargetOnlyWhenThereIsOne)
{
    CCCallFunc* action = CCCallFunc::create(handler);
    engine->executeCallFuncActionEvent(action, nullptr);
    CCNode* target = CCNode::create();
    engine->executeCallFuncActionEvent(action, target);
    run("assert(calls[1].n == 0, 'no argument without a target')");
    run("assert(calls[2].n == 1 and tolua.type(calls[2][1]) == 'CCNode')");
}

TEST_F(LuaEngineEventTest, ExecuteEventPushesTheSourceUnderItsTypeName)
{
    CCNode* source = CCNode::create();
    int second = engine->reallocateScriptHandler(handler);
    engine->executeEvent(handler, "changed", source, nullptr);
    engine->executeEvent(second, "plain");
    run("assert(calls[1].n == 2 and calls[1][1] == 'changed' and tolua.type(calls[1][2]) == 'CCObject')");
    run("assert(calls[2].n == 1 and calls[2][1] == 'plain')");
}

TEST_F(LuaEngineEventTest, TheLuaStackIsEmptyAfterEachCall)
{
    lua_settop(L, 0);
    engine->executeString("return 1, 2, 3");
    EXPECT_EQ(lua_gettop(L), 0);
    engine->executeGlobalFunction("record");
    EXPECT_EQ(lua_gettop(L), 0);
    engine->executeSchedule(handler, 0.25f);
    EXPECT_EQ(lua_gettop(L), 0);
    run("assert(calls[2][1] == 0.25)");
}

TEST_F(LuaEngineEventTest, RemovedHandlersAreNotCalled)
{
    CCNode* node = CCNode::create();
    node->registerScriptHandler(handler);
    engine->removeScriptHandler(handler);
    EXPECT_EQ(engine->executeNodeEvent(node, 0), 0);
    EXPECT_EQ(callCount(), 0);
    node->unregisterScriptHandler(); // gives the id back a second time: nothing happens
}

} // namespace
