#include <gtest/gtest.h>

#include <string>

#include "LuaSdkCommonListener.h"
#include "System/Classes/LuaHandlerTestSupport.h"
#include "cocoa/CCAutoreleasePool.h"

USING_NS_CC;

using LuaSdkListenerTest = LuaHandlerTest;

// Each listener hands its result's values to its function in order: codes
// as numbers, messages as strings of their full length.
TEST_F(LuaSdkListenerTest, EachKindCallsItsFunctionWithTheResult)
{
    LuaSdkCallListener::Create(recordingHandler())->OnCallResult();
    LuaSdkCodeListener::Create(recordingHandler())->OnCallResult(88);
    LuaSdkCodeStatusListener::Create(recordingHandler())->OnCallResult(3, -1);
    LuaSdkMsgListener::Create(recordingHandler())->OnCallResult(std::string("a\0b", 3));
    LuaSdkCodeMsgListener::Create(recordingHandler())->OnCallResult(9, "登录");
    EXPECT_EQ(calls(), std::string("|88|3,-1|") + std::string("a\0b", 3) + "|9,登录|");
    CCPoolManager::sharedPoolManager()->pop();
}

TEST_F(LuaSdkListenerTest, AListenerOwnsItsFunction)
{
    const int handler = recordingHandler();
    LuaSdkCodeListener* listener = LuaSdkCodeListener::Create(handler);
    EXPECT_EQ(listener->GetHandler(), handler);
    EXPECT_TRUE(isLive(handler));
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_FALSE(isLive(handler));

    // without a function, or without the Lua engine, nothing is called
    LuaSdkMsgListener::Create(0)->OnCallResult("x");
    LuaSdkCallListener* later = LuaSdkCallListener::Create(recordingHandler());
    later->retain();
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
    later->OnCallResult();
    later->release();
    CCPoolManager::sharedPoolManager()->pop();
    SetUp();
    EXPECT_EQ(calls(), "");
}
