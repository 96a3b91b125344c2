/*
 * Checks how a Lua call of CCLuaObjcBridge.callStaticMethod reaches a handler registered from C++,
 * and what the script gets back: a success flag, then the converted result or a negative error
 * code. Handlers for two class names are registered before a test and removed after it. Two of
 * them count their calls in the fixture, and one also copies its arguments there, so a test can
 * see what arrived. The scripts leave the returned pair in the globals ok and result, which the
 * C++ side then reads.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/linux/CCLuaObjcBridge.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

class LuaObjcBridgeTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        // Chosen when the script passes no table: the method name has no colon and args is null.
        CCLuaObjcBridge::registerMethod("Store", "show", 'v', [this](const CCLuaBridgeValue::Dictionary* args) {
            ++calls;
            EXPECT_EQ(args, nullptr);
            return CCLuaBridgeValue();
        });
        // A table argument leads here although the script still names the method 'show', without
        // the colon. The dictionary is copied because the tests read it after the call has ended.
        CCLuaObjcBridge::registerMethod("Store", "show:", 'v', [this](const CCLuaBridgeValue::Dictionary* args) {
            ++calls;
            received = *args;
            return CCLuaBridgeValue();
        });
        CCLuaObjcBridge::registerMethod("Store", "isOpen", 'c', [](const CCLuaBridgeValue::Dictionary*) {
            return CCLuaBridgeValue::boolValue(true);
        });
        CCLuaObjcBridge::registerMethod(
            "Store", "count", 'i', [](const CCLuaBridgeValue::Dictionary*) { return CCLuaBridgeValue::intValue(-12); });
        CCLuaObjcBridge::registerMethod("Store", "ratio", 'f', [](const CCLuaBridgeValue::Dictionary*) {
            return CCLuaBridgeValue::floatValue(0.25f);
        });
        CCLuaObjcBridge::registerMethod("Store", "info", '@', [](const CCLuaBridgeValue::Dictionary*) {
            CCLuaBridgeValue::Dictionary inner;
            inner["level"] = CCLuaBridgeValue::intValue(3);
            CCLuaBridgeValue::Dictionary info;
            info["name"] = CCLuaBridgeValue::stringValue("gem");
            info["sale"] = CCLuaBridgeValue::boolValue(false);
            info["inner"] = CCLuaBridgeValue::dictionaryValue(inner);
            info["object"] = CCLuaBridgeValue::objectValue("<Product 0x1>");
            return CCLuaBridgeValue::dictionaryValue(info);
        });
        // The type 'q' has no conversion: the call succeeds, the 1 is dropped and a log line names
        // the type.
        CCLuaObjcBridge::registerMethod(
            "Store", "size", 'q', [](const CCLuaBridgeValue::Dictionary*) { return CCLuaBridgeValue::intValue(1); });
        // The return type is spelled out because a body that only throws would make it void.
        CCLuaObjcBridge::registerMethod(
            "Store", "fail", 'v',
            [](const CCLuaBridgeValue::Dictionary*) -> CCLuaBridgeValue { throw std::runtime_error("store closed"); });
        // Known only under Other, so asking Store for it gives -5, whereas a name registered
        // nowhere gives -3.
        CCLuaObjcBridge::registerMethod("Other", "only", 'v',
                                        [](const CCLuaBridgeValue::Dictionary*) { return CCLuaBridgeValue(); });
    }

    void TearDown() override
    {
        // Two handlers hold this fixture's address, so they must be gone before the fixture is.
        CCLuaObjcBridge::unregisterClass("Store");
        CCLuaObjcBridge::unregisterClass("Other");
        LuaEngineTest::TearDown();
    }

    // "ok,result" of a call written in Lua.
    std::string call(const std::string& arguments)
    {
        // The text is pasted in as Lua source, so strings bring their own quotes. The pair stays
        // in the globals for further checks after the return.
        run("ok, result = CCLuaObjcBridge.callStaticMethod(" + arguments + ")");
        return globalString("ok") + "," + globalString("result");
    }

    int calls = 0;
    CCLuaBridgeValue::Dictionary received;
};

TEST_F(LuaObjcBridgeTest, FailuresGiveTheirCodes)
{
    run("n = select('#', CCLuaObjcBridge.callStaticMethod('Store', 'show'))");
    EXPECT_EQ(globalNumber("n"), 2);
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'show')");
    EXPECT_EQ(globalString("result"), "-1") << "two arguments";
    EXPECT_EQ(call("{}, 'show', nil"), "false,-1") << "class name not a string";
    EXPECT_EQ(call("'NoSuchClass', 'show', nil"), "false,-2");
    EXPECT_EQ(call("'Store', 'noSuchMethod', nil"), "false,-3");
    EXPECT_EQ(call("'Store', 'only', nil"), "false,-5") << "a method of another class";
    EXPECT_EQ(call("'Store', 'show', 5"), "true,<nil>") << "a value that is not a table: no arguments";
    {
        stage2d::test::LogCapture log;
        EXPECT_EQ(call("'Store', 'fail', nil"), "false,-4");
        EXPECT_TRUE(log.contains("EXCEPTION THROW: store closed")) << log.joined();
    }
}

TEST_F(LuaObjcBridgeTest, ArgumentTablesArriveAsOneDictionary)
{
    run("function cb() end");
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'show', "
        "{ price = 3, sale = true, name = 'gem', onDone = cb, again = cb, nested = {}, [7] = 'seven' })");
    EXPECT_EQ(calls, 1);
    run("assert(ok == true and result == nil)");
    ASSERT_EQ(received.count("price"), 1u);
    // Even a whole number such as 3 arrives as a float; the int kind is seen below for a
    // function's bridge id.
    EXPECT_EQ(received["price"].kind(), CCLuaBridgeValue::kFloat);
    EXPECT_EQ(received["price"].asFloat(), 3.0f);
    EXPECT_EQ(received["sale"].kind(), CCLuaBridgeValue::kBool);
    EXPECT_TRUE(received["sale"].asBool());
    EXPECT_EQ(received["name"].asString(), "gem");
    EXPECT_EQ(received["onDone"].kind(), CCLuaBridgeValue::kInt);
    EXPECT_EQ(received["onDone"].asInt(), received["again"].asInt()) << "one function, one bridge id";
    EXPECT_EQ(received.count("nested"), 0u) << "tables are not passed";
    EXPECT_EQ(received["7"].asString(), "seven") << "a number key arrives as its text";

    // Fails before a handler runs: calls stays at 1 here, and the nil call below makes it 2.
    EXPECT_EQ(call("'Store', 'show', { [true] = 1 }"), "false,-4") << "a key that is no text";
    EXPECT_EQ(call("'Store', 'show', nil"), "true,<nil>");
    EXPECT_EQ(calls, 2);
}

TEST_F(LuaObjcBridgeTest, ResultsConvertByReturnType)
{
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'isOpen', nil)");
    run("assert(ok == true and result == true)");
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'count', nil)");
    EXPECT_EQ(globalNumber("result"), -12);
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'ratio', nil)");
    // 0.25 has an exact binary form, so going from float to Lua's number loses nothing and plain
    // equality holds.
    EXPECT_EQ(globalNumber("result"), 0.25);
    run("ok, result = CCLuaObjcBridge.callStaticMethod('Store', 'info', nil)");
    run("assert(result.name == 'gem' and result.sale == false and result.inner.level == 3)");
    run("assert(result.object == '<Product 0x1>')");
    stage2d::test::LogCapture log;
    EXPECT_EQ(call("'Store', 'size', nil"), "true,<nil>");
    run("assert(ok == true)");
    EXPECT_TRUE(log.contains("not support return type = q")) << log.joined();
}

} // namespace
