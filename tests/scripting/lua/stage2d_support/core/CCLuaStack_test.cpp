#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CCLuaAllocator.h"
#include "CCLuaHelper.h"
#include "CCLuaValue.h"
#include "base_nodes/CCNode.h"
#include "platform/CCStopRequest.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/linux/Shortage.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

int fakeLoader(lua_State*)
{
    return 0;
}

using LuaStackTest = LuaEngineTest;

std::vector<std::string> stackTestErrorLines(const stage2d::test::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const std::string& line : log.all()) {
        if (line.find("[LUA ERROR]") != std::string::npos) {
            errors.push_back(line.substr(line.find("[LUA ERROR]")));
        }
    }
    return errors;
}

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

// After the game's folders, before stock Lua's entries (those the state
// opened with).
TEST_F(LuaStackTest, SearchPathsAreAppended)
{
    run("old = package.path");
    stack->addSearchPath("/game/scripts");
    stack->addSearchPath("/game/scripts");
    run("path = package.path");
    EXPECT_EQ(globalString("path"), "/game/scripts/?.lua;/game/scripts/?.lua;" + globalString("old"));
    run("package.path = old");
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

int stackTestRequestStop(lua_State*)
{
    ccRequestStop();
    return 0;
}

// The stop is the whole process's: no test after this one sees it.
struct StopRequestScope {
    StopRequestScope() { ccInstallStopHandling(0.05); }
    ~StopRequestScope()
    {
        ccClearStopRequest();
        ccInstallStopHandling(5);
    }
};

// A stop asked for while a script runs lets it run on; only once the main
// thread used the stop's grace of processor time is it cut: a plain loop,
// one that catches every error it can, one in a coroutine made before the
// stop. The cut is reported by nobody here (the program says where it
// cut), and the state goes on as before once the request is gone.
TEST_F(LuaStackTest, AStopLetsTheScriptRunUntilItsGraceIsUsed)
{
    StopRequestScope scope;
    lua_register(L, "requestStop", stackTestRequestStop);
    EXPECT_EQ(engine->executeString("requestStop() local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"), 100);
    ccClearStopRequest();
    const char* const scripts[] = {
        "requestStop() while true do end",
        "requestStop() while true do pcall(function() local t = {} for i = 1, 100 do t[i] = i end end) end",
        "local co = coroutine.create(function() requestStop() while true do end end)\n"
        "local ok, message = coroutine.resume(co)\n"
        "interruptedInCoroutine = message",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        stage2d::test::LogCapture log;
        EXPECT_EQ(engine->executeString(script), 0);
        EXPECT_TRUE(ccStopCut());
        EXPECT_EQ(stackTestErrorLines(log).size(), 0u) << log.joined();
        EXPECT_NE(std::string(ccStopCutWhat()).find("[string \""), std::string::npos) << ccStopCutWhat();
        ccClearStopRequest();
        EXPECT_EQ(engine->executeString("local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"), 100);
    }
}

// In the ordered shutdown the exit functions run for their room of
// processor time; a stop then cuts one that is still running.
TEST_F(LuaStackTest, TheExitFunctionsRoomEndsAScriptThatDoesNotEnd)
{
    StopRequestScope scope;
    ccBeginStopShutdown(60.0);
    EXPECT_EQ(engine->executeString("local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"), 100);
    ccBeginStopShutdown(0.05);
    ccRequestStop();
    stage2d::test::LogCapture log;
    EXPECT_EQ(engine->executeString("while true do end"), 0);
    EXPECT_TRUE(ccStopCut());
    EXPECT_TRUE(ccStopCutShort());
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

// A script that runs out of memory outside any pcall of its own: the error
// is reported (needing no memory to be), the failed call's garbage is
// collected, and the state goes on.
TEST_F(LuaStackTest, RunningOutOfMemoryIsReportedAfterAFullCollection)
{
    const char* const kRunaway = "local t = {} for i = 1, 1e7 do t[i] = { i } end";
    const size_t kMargin = 4 << 20;
    CCLuaAllocator* allocator = stack->getAllocator();
    // what the state's values take: the allocator keeps the emptied chunks
    // aside (counted in total(), the limit's measure) rather than unmap them
    auto live = [allocator] { return allocator->usage().total() - allocator->usage().spare; };
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t before = allocator->usage().total();
    const size_t liveBefore = live();
    allocator->setLimit(before + kMargin);

    {
        stage2d::test::LogCapture log;
        EXPECT_EQ(engine->executeString(kRunaway), 0);
        EXPECT_TRUE(log.contains("[LUA ERROR] [string \"local t = {} for i = 1, 1e7 do t[i] = { i }...\"]:1: not "
                                 "enough memory: the script memory limit of "))
            << log.joined();
        EXPECT_TRUE(log.contains(" MiB was reached\nstack traceback:\n\t[string \"local t = {} for i = 1, 1e7 do "
                                 "t[i] = { i }...\"]:1: in main chunk"))
            << log.joined();
    }
    EXPECT_LE(live(), liveBefore + kMargin / 8) << "the runaway's tables were collected";
    run("big = #string.rep('x', 1000000)");
    EXPECT_EQ(globalNumber("big"), 1000000) << "a later allocation succeeds";

    // with a handler: it sees each one reported (the first and each that
    // doubles the count, counted anew with the limit), once, with memory to
    // work with
    allocator->setLimit(before + kMargin);
    run("seen = {} __G__TRACKBACK__ = function(msg) seen[#seen + 1] = msg .. ' (seen)' return msg end");
    int handler = refFunction(std::string("function() ") + kRunaway + " end");
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    run("function runaway() " + std::string(kRunaway) + " end");
    lua_getglobal(L, "runaway");
    EXPECT_NE(CCLuaHelper::CallProtected(L, 0, 0), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    run("count = #seen; first = seen[1]; last = seen[#seen]");
    EXPECT_EQ(globalNumber("count"), 3) << "the first, second and fourth of four";
    // with the place it ran out at, which a handler cannot read any more
    EXPECT_EQ(globalString("first").rfind("[string \"return function() local t = {} for i = 1, 1...\"]:1: not enough "
                                          "memory: the script memory limit of ",
                                          0),
              0u)
        << globalString("first");
    EXPECT_NE(globalString("first").find(" was reached\nstack traceback:\n\t"), std::string::npos)
        << globalString("first");
    EXPECT_EQ(globalString("last").rfind("[string \"function runaway() local t = {} for i = 1, ...\"]:1: not enough "
                                         "memory (4 times so far at the script memory limit of ",
                                         0),
              0u)
        << globalString("last");
    EXPECT_NE(globalString("last").find("; a repeat is reported when the count doubles)\nstack traceback:\n\t"),
              std::string::npos)
        << globalString("last");
    EXPECT_LE(live(), liveBefore + kMargin / 4) << "each runaway's tables were collected";
    allocator->setLimit(0);
}

// With no memory at all, a failed script call is still reported (to the
// log when the handler cannot run either) and the process goes on.
TEST_F(LuaStackTest, ReportingAnErrorNeedsNoMemory)
{
    stage2d_test::StateAtLimit limit(L);
    limit.refuse(false);
    int handler = refFunction("function() local t = {} return 1 end");
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d::test::LogCapture log;
        limit.refuse(true);
        EXPECT_EQ(engine->executeString("return 1"), 0) << "nothing compiles";
        EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
        limit.refuse(false);
        EXPECT_EQ(stackTestErrorLines(log),
                  std::vector<std::string>(2, "[LUA ERROR] not enough memory"));
    }
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 1) << "with memory again the state goes on";

    run("seen = {} __G__TRACKBACK__ = function(msg) seen[#seen + 1] = msg end");
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d::test::LogCapture log;
        limit.refuse(true);
        EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
        limit.refuse(false);
        EXPECT_EQ(stackTestErrorLines(log),
                  std::vector<std::string>(2, "[LUA ERROR] not enough memory")) << "the error, then the handler's";
    }
}

} // namespace

namespace {

// The script host started while the system refuses every allocation of
// 16 KiB or more (FailingAllocation.c), as its registry's tables grow past
// that when the bindings register: the start waits, said once, and goes on
// once memory is back, the state whole (its bindings and loader there);
// never Lua's panic, which ends the process. Run without the preload, the
// case runs itself in a process that has it.
TEST(LuaStackStartTest, AStartRefusedMemoryGoesOnOnceItIsBack)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        Shortage::runThisCaseIn(
            "memory", withPreload(STAGE2D_TEST_FAILING_ALLOCATION, {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=16384"}));
        return;
    }
    stage2d::test::LogCapture log;
    shortage.begin();
    // (memory comes back on its own once the start waits for it)
    std::atomic<bool> made(false);
    std::thread mended([&shortage, &log, &made] {
        stage2d_test::waitUntil([&] { return made || log.containsNow("the start waits for memory"); });
        shortage.end();
    });
    CCLuaStack* stack = CCLuaStack::create();
    made = true;
    mended.join();
    ASSERT_NE(nullptr, stack->getLuaState()) << log.joined();
    EXPECT_EQ(1, log.count("the script host was not made; the start waits for memory")) << log.joined();
    EXPECT_EQ(1, log.count("the script host: memory is back")) << log.joined();
    EXPECT_EQ(0, log.count("PANIC")) << log.joined();
    lua_State* L = stack->getLuaState();
    ASSERT_EQ(0, luaL_dostring(L, "return type(CCNode) == 'table' and type(package.loaders[2]) == 'function'"))
        << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);
}

} // namespace
