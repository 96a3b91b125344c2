/*
 * Checks the analytics wrapper and its Lua update listener on a platform without the service. The
 * ids are static state, so the first test counts on nothing in the process having started the
 * wrapper before it. Tests that make autoreleased objects pop the pool to free them.
 */
#include <gtest/gtest.h>

#include "LuaMGDataEyeListener.h"
#include "MGDataEye.h"
#include "System/Classes/LuaHandlerTestSupport.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"

USING_NS_CC;

TEST(MGDataEye, TheIdsGivenAtStart)
{
    EXPECT_EQ(MGDataEye::getAppId(), "");
    EXPECT_EQ(MGDataEye::getChannelId(), "");
    MGDataEye::onStart("APP", "P10365");
    EXPECT_EQ(MGDataEye::getAppId(), "APP");
    EXPECT_EQ(MGDataEye::getChannelId(), "P10365");
    MGDataEye::onStart("APP2", "C2");
    EXPECT_EQ(MGDataEye::getAppId(), "APP2");
    EXPECT_EQ(MGDataEye::getChannelId(), "C2");
    // The second purge finds nothing left to drop and must do no harm.
    MGDataEye::purgeAll();
    MGDataEye::purgeAll();
}

// No analytics service on this platform: reports are accepted, online
// parameters read as empty values whatever the default.
TEST(MGDataEye, ReportsAreAcceptedAndParametersEmpty)
{
    CCDictionary* attributes = CCDictionary::create();
    MGDataEye::login("player");
    MGDataEye::onCharge("order", "iap", 6.0, "CNY", "store");
    MGDataEye::onEvent("e", attributes);
    MGDataEye::onEventDuration("e", nullptr, 10);
    MGDataEye::onEventBegin("e", attributes, "flag");
    MGDataEye::updateParameter(nullptr);
    EXPECT_EQ(MGDataEye::getParameterInt("k", 5), 0);
    EXPECT_EQ(MGDataEye::getParameterLong("k", 5), 0);
    EXPECT_FALSE(MGDataEye::getParameterBool("k", true));
    EXPECT_EQ(MGDataEye::getParameterString("k", "default"), "");
    CCPoolManager::sharedPoolManager()->pop();
}

using LuaMGDataEyeConfigUpdateListenerTest = LuaHandlerTest;

TEST_F(LuaMGDataEyeConfigUpdateListenerTest, CallsItsFunctionAndGivesItBack)
{
    const int handler = recordingHandler();
    LuaMGDataEyeConfigUpdateListener* listener = LuaMGDataEyeConfigUpdateListener::Create(handler);
    // Without this reference the pop below would destroy the listener, as Create returns it
    // autoreleased.
    listener->retain();
    CCPoolManager::sharedPoolManager()->pop();
    listener->OnUpdateSuccess();
    listener->OnUpdateSuccess();
    // Each call leaves one bar, so two updates read as two bars.
    EXPECT_EQ(calls(), "||");
    EXPECT_TRUE(isLive(handler));
    // The last reference goes here, and with it the listener must let go of the Lua function.
    listener->release();
    EXPECT_FALSE(isLive(handler));

    // Handler 0 stands for no function, so the update adds nothing and the record stays at two
    // bars.
    LuaMGDataEyeConfigUpdateListener* none = LuaMGDataEyeConfigUpdateListener::Create(0);
    none->OnUpdateSuccess();
    EXPECT_EQ(calls(), "||");
    CCPoolManager::sharedPoolManager()->pop();
}
