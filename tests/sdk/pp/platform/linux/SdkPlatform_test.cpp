/*
 * Follows the store kit's callbacks from the kit's queue through the one PlatformDelegate to the
 * listeners set on an SdkPlatform. A test queues a callback, or calls a platform method that makes
 * the kit queue one, and nothing is heard until DeliverPending() runs. The listeners here write
 * what they hear as text into one shared list, which heard() hands over and empties, so a test
 * compares both content and order. The fixture builds the singletons anew around each test, and
 * the autorelease pool is popped by hand wherever the lifetime of a listener matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "platform/linux/SdkPlatform.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"

USING_NS_CC;

namespace {

// Global because the listeners belong to the platform and may be gone by the time a test looks at
// what they heard.
std::vector<std::string> g_heard;

class HeardCall : public SdkCallListener {
public:
    // The constructor hands the reference from new to the autorelease pool, so a listener must be
    // made with new, and it survives the next pop only if a platform has retained it.
    explicit HeardCall(const char* name) : m_name(name) { autorelease(); }
    void OnCallResult() override { g_heard.push_back(m_name); }

private:
    std::string m_name;
};

class HeardCode : public SdkCodeListener {
public:
    explicit HeardCode(const char* name) : m_name(name) { autorelease(); }
    // Joins name and code, so "pay" with 88 is recorded as "pay 88".
    void OnCallResult(int code) override { g_heard.push_back(m_name + " " + std::to_string(code)); }

private:
    std::string m_name;
};

class HeardMsg : public SdkMsgListener {
public:
    HeardMsg() { autorelease(); }
    void OnCallResult(const std::string& msg) override { g_heard.push_back("login " + msg); }
};

std::vector<std::string> heard()
{
    // Swapping leaves the shared list empty, so a second call returns only what came after the
    // first.
    std::vector<std::string> out;
    out.swap(g_heard);
    return out;
}

// The shared platform with a listener of every kind, on a fresh kit.
class SdkPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MGSettings::sharedSettings()->Clear();
        g_heard.clear();
        platform = SdkPlatform::sharedPlatform();
        platform->SetLoginListener(new HeardMsg());
        platform->SetLogoutListener(new HeardCall("logout"));
        platform->SetCloseSdkViewListener(new HeardCode("close page"));
        platform->SetCloseWebViewListener(new HeardCode("close web"));
        platform->SetPayResultListener(new HeardCode("pay"));
        platform->SetUpdateListener(new HeardCall("update"));
        // Drops the pool's references to the six listeners, leaving the platform as their holder.
        CCPoolManager::sharedPoolManager()->pop();
    }
    void TearDown() override
    {
        // The platform is purged while the kit still stands, so that the check on the kit's
        // delegate sees the same kit the test used and not a new one.
        SdkPlatform::purgeSharedPlatform();
        EXPECT_EQ(PlatformDelegate::sharedDelegate(), nullptr);
        EXPECT_EQ(PPStoreKit::SharedKit()->GetDelegate(), nullptr);
        PPStoreKit::PurgeSharedKit();
        MGSettings::purgeSharedSettings();
        CCPoolManager::sharedPoolManager()->pop();
    }

    static PPStoreKit* kit() { return PPStoreKit::SharedKit(); }
    // Delivers whatever else is pending too, in the same go, not just the callback given.
    static void deliver(PPStoreKit::CallbackKind kind, int code = 0, const std::string& text = "")
    {
        kit()->Queue(kind, code, text);
        kit()->DeliverPending();
    }

    SdkPlatform* platform = nullptr;
};

} // namespace

// Thirteen callbacks go in and eleven are heard. The two missing are the closed pages with code 1
// that directly follow the logins "session" and "again". The web view, the log-off and the payment
// each lift the swallowing, so the pages after them (3, 2 and 1) come through.
TEST_F(SdkPlatformTest, AfterALoginClosedPagesAreSwallowedUntilTheNextWebViewLogOffOrPayment)
{
    deliver(PPStoreKit::kClosePage, 1);
    deliver(PPStoreKit::kLogin, 0, "session");
    deliver(PPStoreKit::kClosePage, 1);
    deliver(PPStoreKit::kCloseWebView, 2);
    deliver(PPStoreKit::kClosePage, 3);
    deliver(PPStoreKit::kLogin, 0, "again");
    deliver(PPStoreKit::kClosePage, 1);
    deliver(PPStoreKit::kLogOff);
    deliver(PPStoreKit::kClosePage, 2);
    deliver(PPStoreKit::kLogin, 0, "third");
    deliver(PPStoreKit::kPayResult, 88);
    deliver(PPStoreKit::kClosePage, 1);
    deliver(PPStoreKit::kUpdatePass);
    EXPECT_EQ(heard(), std::vector<std::string>({ "close page 1", "login session", "close web 2", "close page 3",
                                                  "login again", "logout", "close page 2", "login third", "pay 88",
                                                  "close page 1", "update" }));
}

// Without a login listener the login is not noted, so the page closing after
// it is passed on.
TEST_F(SdkPlatformTest, ALoginNobodyHearsLeavesPagesOpenToTheirListener)
{
    platform->SetLoginListener(nullptr);
    deliver(PPStoreKit::kLogin, 0, "session");
    deliver(PPStoreKit::kClosePage, 1);
    EXPECT_EQ(heard(), std::vector<std::string>({ "close page 1" }));
    // The delegate's flag and the platform's answer part here: the flag is set only by a login
    // that a listener hears.
    EXPECT_FALSE(PlatformDelegate::sharedDelegate()->IsLogined());
    EXPECT_TRUE(platform->IsLogined()); // the kit's own state
}

TEST_F(SdkPlatformTest, LoginAndLogoutBothShowTheLoginView)
{
    MGSettings::sharedSettings()->Set(MGSettings::kStoreLoginString, "token");
    EXPECT_FALSE(platform->IsLogined());
    platform->Logout();
    // Two callbacks wait but a single "login token" comes of them. The other is the login view's
    // closed page, swallowed because it follows the login. The delegate's flag stays false until
    // they are delivered.
    EXPECT_EQ(kit()->PendingCount(), 2u);
    EXPECT_FALSE(PlatformDelegate::sharedDelegate()->IsLogined());
    kit()->DeliverPending();
    EXPECT_TRUE(platform->IsLogined());
    platform->Login();
    kit()->DeliverPending();
    EXPECT_EQ(heard(), std::vector<std::string>({ "login token", "login token" }));

    // the player closing the login view without logging in
    MGSettings::sharedSettings()->Set(MGSettings::kStoreLoginString, "");
    // Ends the login in the kit and also lifts the swallowing, which is why the closed page after
    // the next Login() is heard.
    deliver(PPStoreKit::kLogOff);
    EXPECT_FALSE(platform->IsLogined());
    platform->Login();
    kit()->DeliverPending();
    EXPECT_EQ(heard(), std::vector<std::string>({ "logout", "close page 1" }));
    EXPECT_FALSE(platform->IsLogined());
}

TEST_F(SdkPlatformTest, TheKitAnswersAsTheSettingsSay)
{
    // The results are fixed when the call is made, not at delivery: both payments wait in the
    // queue together, yet the first reports 0 and the second 12. In the same way the first update
    // check is heard and the one after the setting turns "false" is not.
    platform->Pay(600, "bill-1", "Gems", "role-1", 3);
    MGSettings::sharedSettings()->Set(MGSettings::kStorePayResult, "12");
    platform->Pay(600, "bill-2", "Gems", "role-1", 3);
    platform->CheckGameUpdate();
    MGSettings::sharedSettings()->Set(MGSettings::kStoreUpdatePasses, "false");
    platform->CheckGameUpdate();
    // No login came before these, so both closed pages, with code 3, reach their listener.
    platform->EnterCenter();
    platform->GetUserInfoSecurity();
    kit()->DeliverPending();
    EXPECT_EQ(heard(), std::vector<std::string>({ "pay 0", "pay 12", "update", "close page 3", "close page 3" }));
}

TEST_F(SdkPlatformTest, SettingsReachTheKit)
{
    EXPECT_EQ(platform->GetSdkName(), "pp");
    EXPECT_EQ(platform->GetSdkPrefix(), "pp");
    platform->SetAppId(1234, "key");
    platform->EnableRelogin(true);
    platform->EnableLongComet(true);
    platform->EnableRecharge(false);
    platform->SetCloseRechargeAlertMessage("closed");
    platform->SetRechargeAmount(30);
    EXPECT_EQ(kit()->GetAppId(), 1234);
    // The kit tells only whether it has a key, so the key's value cannot be compared here.
    EXPECT_TRUE(kit()->HasAppKey());
    EXPECT_TRUE(kit()->IsLoginViewAfterLogout());
    EXPECT_TRUE(kit()->IsLongConnection());
    EXPECT_FALSE(kit()->IsRechargeOpen());
    EXPECT_EQ(kit()->GetCloseRechargeAlertMessage(), "closed");
    EXPECT_EQ(kit()->GetRechargeAmount(), 30);
}

// The kit's chatter shows only with its debug logging on (and debug lines
// shown at all); the application key never does.
TEST_F(SdkPlatformTest, TheKitsDebugLogNeverShowsTheKey)
{
    // Has to stand before the first call, since it is also to show that nothing is logged while
    // debugging is off.
    test::LogCapture log;
    platform->SetAppId(77, "s3cr3t-app-key");
    platform->Login();
    EXPECT_TRUE(log.all().empty()) << log.joined();
    platform->EnableDebug(true);
    platform->SetAppId(77, "s3cr3t-app-key");
    platform->Login();
#ifndef NDEBUG
    // Checked only in builds that show debug lines, while the check for the key below holds in
    // every build.
    EXPECT_TRUE(log.contains("application id 77")) << log.joined();
#endif
    // Looks for the start of the key alone, so a key logged in shortened form would fail the test
    // too.
    EXPECT_FALSE(log.contains("s3cr3t")) << log.joined();
}

TEST_F(SdkPlatformTest, ListenersAreHeldWhileSet)
{
    HeardCode* listener = new HeardCode("pay");
    auto gone = stage2d_test::DeathWatch::attach(listener);
    platform->SetPayResultListener(listener);
    platform->SetPayResultListener(listener); // the same again keeps it
    // With the pool's reference gone only the platform's is left. Had setting the same listener
    // twice released once too often, it would be gone here; had it retained once too often, it
    // would outlive the nullptr below.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_FALSE(*gone);
    deliver(PPStoreKit::kPayResult, 88);
    EXPECT_EQ(heard(), std::vector<std::string>({ "pay 88" }));
    platform->SetPayResultListener(nullptr);
    EXPECT_TRUE(*gone);
    deliver(PPStoreKit::kPayResult, 1);
    EXPECT_TRUE(heard().empty());
}

// A platform a script makes and drops ends only its own listening: the
// shared one keeps the kit's delegate and hears the kit.
TEST_F(SdkPlatformTest, AScriptsOwnPlatformGoingLeavesTheDelegate)
{
    SdkPlatform* own = new SdkPlatform();
    // The fixture's shared platform is the other listener.
    EXPECT_EQ(PlatformDelegate::listenerCount(), 2);
    own->SetPayResultListener(new HeardCode("own pay"));
    // Gives up the reference from new, which ends this platform; the pop after it lets go of the
    // pool's hold on the "own pay" listener. The single "pay 5" below shows that just the shared
    // platform still hears the kit.
    own->release();
    CCPoolManager::sharedPoolManager()->pop();
    ASSERT_NE(PlatformDelegate::sharedDelegate(), nullptr);
    EXPECT_EQ(kit()->GetDelegate(), PlatformDelegate::sharedDelegate());
    deliver(PPStoreKit::kPayResult, 5);
    EXPECT_EQ(heard(), std::vector<std::string>({ "pay 5" }));
}

namespace {

// Purges the shared platform from inside its own callback, as a script may.
class PurgingCode : public SdkCodeListener {
public:
    PurgingCode() { autorelease(); }
    void OnCallResult(int code) override
    {
        g_heard.push_back("purging " + std::to_string(code));
        // Comes last because the platform may hold the only reference to this listener, so nothing
        // after it may touch a member.
        SdkPlatform::purgeSharedPlatform();
    }
};

} // namespace

TEST_F(SdkPlatformTest, AListenerMayPurgeThePlatformItIsCalledFrom)
{
    platform->SetCloseWebViewListener(new PurgingCode());
    // Without this pop the pool would keep the listener alive through the purge, and the test
    // would not show whether the call survives losing the platform's reference.
    CCPoolManager::sharedPoolManager()->pop();
    deliver(PPStoreKit::kCloseWebView, 1);
    EXPECT_EQ(heard(), std::vector<std::string>({ "purging 1" }));
    // From the purge on, the fixture's platform pointer is stale and must not be used. TearDown()
    // purges once more, so purging has to accept that there is no platform.
    EXPECT_EQ(SdkPlatform::existingSharedPlatform(), nullptr);
    EXPECT_EQ(PlatformDelegate::sharedDelegate(), nullptr);
    deliver(PPStoreKit::kPayResult, 1); // nobody listens now
    EXPECT_TRUE(heard().empty());
}
