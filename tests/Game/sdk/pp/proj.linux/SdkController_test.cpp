/*
 * Checks how a URL's scheme is read and how it decides which opened URLs reach the store kit. The
 * second test changes shared settings and a shared kit, so it clears the settings first and purges
 * both at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "proj.linux/SdkController.h"
#include "support/LogCapture.h"

USING_NS_CC;

TEST(SdkController, SchemeOfAURL)
{
    // Schemes come back in lower case; without a colon, or with a leading digit or a space before
    // it, the result is empty.
    const struct {
        const char* url;
        const char* scheme;
    } cases[] = {
        { "ppgame://payresult?code=0", "ppgame" },
        { "PPGame://x", "ppgame" },
        { "a+b-c.d:rest", "a+b-c.d" },
        { "no scheme here", "" },
        { ":nothing", "" },
        { "1pp://x", "" },
        { "pp game://x", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SdkController::SchemeOf(c.url), c.scheme) << c.url;
    }
}

// Only the kit's own scheme is handed on, and the kit's answer returned;
// with no scheme configured nothing is.
TEST(SdkController, OpenedURLsReachTheKitOnlyWithItsScheme)
{
    MGSettings::sharedSettings()->Clear();
    SdkController controller;
    EXPECT_FALSE(controller.applicationHandleOpenURL("ppgame://payresult"));

    MGSettings::sharedSettings()->Set(MGSettings::kStoreURLScheme, "ppgame");
    {
        test::LogCapture log;
        EXPECT_FALSE(controller.applicationHandleOpenURL("javascript://secret-token"));
        // Sharing the first letters is not enough: ppgamex is not ppgame.
        EXPECT_FALSE(controller.applicationHandleOpenURL("ppgamex://payresult"));
        EXPECT_FALSE(log.contains("secret-token")) << log.joined();
    }
    EXPECT_EQ(PPStoreKit::SharedKit()->GetLastURL(), "");
    // Matching ignores case, yet the kit receives the URL as it was written.
    EXPECT_TRUE(controller.applicationHandleOpenURL("PPGAME://payresult?code=0"));
    EXPECT_EQ(PPStoreKit::SharedKit()->GetLastURL(), "PPGAME://payresult?code=0");
    PPStoreKit::PurgeSharedKit();
    MGSettings::purgeSharedSettings();
}
