#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenuItem.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;
using stage2d_test::StateAtLimit;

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

// Events whose arguments need memory, with the state at its limit and no
// script call running: each argument that cannot be made is reported as a
// script error, the handler is not called, the stack is left as it was and
// the game goes on; with memory again the same event reaches its handler.
TEST_F(LuaEngineEventTest, ArgumentsThatDoNotFitAreReportedAndTheHandlerIsNotCalled)
{
    // objects the scripts saw once, whose script values were collected: a
    // push makes a new userdata
    CCMenuItem* item = CCMenuItem::create();
    item->registerScriptTapHandler(refFunction("record"));
    CCCallFunc* action = CCCallFunc::create(refFunction("record"));
    CCNode* target = CCNode::create();
    CCLayer* layer = CCLayer::create();
    layer->registerScriptTouchHandler(refFunction("record"), true, 0, false);
    for (CCObject* seen : std::vector<CCObject*>{item, target}) {
        toluafix_pushccobject(L, seen, "CCObject");
        lua_pop(L, 1);
    }
    const std::vector<CCObject*> objects = {item, action, target, layer};
    for (CCObject* object : objects) {
        object->retain();
    }
    int count = 0;
    const std::vector<std::pair<const char*, std::function<int()>>> events = {
        {"a menu item's tap", [&] { return engine->executeMenuItemEvent(item); }},
        {"an action's call with its target", [&] { return engine->executeCallFuncActionEvent(action, target); }},
        {"an event with a name new to the state",
         [&] { return engine->executeEvent(handler, ("event " + std::to_string(++count)).c_str()); }},
        {"touches (their table)", [&] { return engine->executeLayerTouchesEvent(layer, 0, nullptr); }},
    };
    drain();
    for (const auto& event : events) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        {
            StateAtLimit limit(L);
            stage2d::test::LogCapture log;
            EXPECT_EQ(event.second(), 0) << event.first;
            EXPECT_TRUE(log.contains("[LUA ERROR] not enough memory")) << event.first << ": " << log.joined();
            EXPECT_GT(limit.growths(), 0u) << event.first;
        }
        EXPECT_EQ(lua_gettop(L), 0) << event.first;
        EXPECT_EQ(callCount(), 0) << event.first;
        EXPECT_EQ(event.second(), 3) << event.first << ", with memory";
        EXPECT_EQ(callCount(), 1) << event.first;
        run("calls = {}");
    }
    for (CCObject* object : objects) {
        object->release();
    }
}

// Engine objects the scripts have seen die with the state at its limit,
// outside any script call, here in the action manager's update: a finished
// sequence lets go of its delay and its call. Their deaths need no memory;
// the calls that do are reported, and the game goes on.
TEST_F(LuaEngineEventTest, ObjectsDyingAtTheLimitNeedNoMemory)
{
    const int kSequences = 100;
    run("delays = {} nodes = {} "
        "for i = 1, " + std::to_string(kSequences) + " do "
        "  local node = CCNode:create() node:retain() nodes[i] = node "
        "  delays[i] = CCDelayTime:create(0.1) "
        "  node:runAction(CCSequence:createWithTwoActions(delays[i], CCCallFunc:create(function() done = { i } end))) "
        "  CCDirector:sharedDirector():getActionManager():resumeTarget(node) "
        "end");
    drain();
    CCActionManager* actions = CCDirector::sharedDirector()->getActionManager();
    actions->update(0); // their first step starts their time
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        StateAtLimit limit(L);
        stage2d::test::LogCapture log;
        actions->update(0.2f);
        EXPECT_TRUE(log.contains("[LUA ERROR] not enough memory")) << "the calls: " << log.joined();
    }
    run("for i, delay in ipairs(delays) do "
        "  assert(not pcall(function() return delay:getDuration() end), 'emptied') "
        "  nodes[i]:release() "
        "end");
    run("done = 'yes'");
    EXPECT_EQ(globalString("done"), "yes") << "the game goes on";
}

} // namespace
