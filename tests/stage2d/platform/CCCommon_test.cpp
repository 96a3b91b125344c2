#include <gtest/gtest.h>

#include "platform/CCCommon.h"
#include "support/LogCapture.h"

USING_NS_CC;

// Debug lines reach the log in debug builds, and in any build when verbose.
TEST(CCLogDebug, ShownInDebugBuildsOrWhenVerbose)
{
    test::LogCapture log;
    CCLogSetVerbose(false);
    CCLogDebug("quiet %d", 1);
#ifndef NDEBUG
    EXPECT_TRUE(CCLogDebugEnabled());
    EXPECT_TRUE(log.contains("Stage2d: quiet 1"));
#else
    EXPECT_FALSE(CCLogDebugEnabled());
    EXPECT_TRUE(log.all().empty());
#endif
    CCLogSetVerbose(true);
    EXPECT_TRUE(CCLogIsVerbose());
    EXPECT_TRUE(CCLogDebugEnabled());
    CCLogDebug("loud %s", "x");
    EXPECT_TRUE(log.contains("Stage2d: loud x"));
    CCLogSetVerbose(false);
}
