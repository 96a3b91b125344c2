#include <gtest/gtest.h>

#include <string>

#include "CCLuaValue.h"
#include "base_nodes/CCNode.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

int fakeLoader(lua_State*)
{
    return 0;
}

using LuaStackTest = LuaEngineTest;

TEST_F(LuaStackTest, LoaderGoesToEntryTwoAndNullIsIgnored)
{
    run("before = #package.loaders; fileSearcher = package.loaders[3]");
    stack->addLuaLoader(nullptr);
    run("assert(#package.loaders == before)");
    int top = lua_gettop(L);
    stack->addLuaLoader(fakeLoader);
    EXPECT_EQ(lua_gettop(L), top);
    lua_pushcfunction(L, fakeLoader);
    lua_setglobal(L, "fake");
    run("assert(#package.loaders == before + 1); assert(package.loaders[4] == fileSearcher)");
    EXPECT_EQ(globalNumber("before"), 5) << "preload, ours, Lua file, C, all-in-one";
}

TEST_F(LuaStackTest, SearchPathsAreAppended)
{
    run("old = package.path");
    stack->addSearchPath("/game/scripts");
    stack->addSearchPath("/game/scripts");
    run("path = package.path");
    EXPECT_EQ(globalString("path"), globalString("old") + ";/game/scripts/?.lua;/game/scripts/?.lua");
}

TEST_F(LuaStackTest, ValuesPushAsNumbersStringsAndTables)
{
    CCLuaValueDict dict;
    dict["b"] = CCLuaValue::intValue(2);
    dict["a"] = CCLuaValue::stringValue("x");
    CCLuaValueArray array;
    array.push_back(CCLuaValue::booleanValue(true));
    array.push_back(CCLuaValue::floatValue(1.5f));
    array.push_back(CCLuaValue::dictValue(dict));
    stack->pushCCLuaValue(CCLuaValue::arrayValue(array));
    stack->setGlobalVariable("v");
    run("assert(#v == 3 and v[1] == true and v[2] == 1.5 and v[3].a == 'x' and v[3].b == 2)");

    CCNode* node = CCNode::create();
    CCLuaValue object = CCLuaValue::ccobjectValue(node, "CCNode");
    EXPECT_EQ(node->retainCount(), 2u) << "the value holds its object";
    stack->pushCCLuaValue(object);
    stack->setGlobalVariable("node");
    run("assert(tolua.type(node) == 'CCNode')");
}

TEST_F(LuaStackTest, HandlerCallsConsumeTheirArguments)
{
    lua_settop(L, 0);
    stack->pushInt(1);
    stack->pushInt(2);
    EXPECT_EQ(stack->executeFunctionByHandler(0, 2), 0);
    EXPECT_EQ(lua_gettop(L), 0);

    lua_newtable(L);
    stack->pushInt(1);
    EXPECT_EQ(stack->executeFunction(1), 0) << "a table is not called";
    EXPECT_EQ(lua_gettop(L), 0);

    int handler = refFunction("function(a, b) return a + b end");
    stack->pushInt(20);
    stack->pushInt(22);
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 2), 42);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, ReallocateGivesASecondIdForTheSameFunction)
{
    int handler = refFunction("function() return 7 end");
    int second = engine->reallocateScriptHandler(handler);
    EXPECT_GT(second, handler);
    engine->removeScriptHandler(handler);
    EXPECT_EQ(stack->executeFunctionByHandler(second, 0), 7);
    EXPECT_EQ(engine->reallocateScriptHandler(handler), -1);
}

TEST_F(LuaStackTest, AssertionsOutsideScriptCallsAreDeclined)
{
    EXPECT_FALSE(engine->handleAssert("outside"));
    EXPECT_FALSE(engine->handleAssert(nullptr));
}

TEST_F(LuaStackTest, ScriptErrorsWithoutAHandlerAreLogged)
{
    stage2d::test::LogCapture log;
    EXPECT_EQ(engine->executeString("error('nobody listens')"), 0);
    EXPECT_EQ(engine->executeString("syntax error here"), 0);
    EXPECT_TRUE(log.contains("nobody listens")) << log.joined();
    EXPECT_TRUE(log.contains("[string \"syntax error here\"]")) << log.joined();
}

} // namespace
