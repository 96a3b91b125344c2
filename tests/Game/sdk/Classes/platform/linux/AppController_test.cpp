// The client started in this process as the entry starts it: the
// application controller launches the store-channel build's application
// object on a headless view and the recording game of the fixtures, then
// drives its life cycle and tears it down. The teardown purges managers for
// good, so this is the one test of this executable that makes an
// application object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/AppController.h"
#include "AppDelegate.h"
#include "CCDirector.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCLuaEngine.h"
#include "platform/linux/GameAnalyticsKit.h"
#include "MGDataEye.h"
#include "platform/linux/MGLocalNotificationCenter.h"
#include "MGNetManager.h"
#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "platform/linux/RootViewController.h"
#include "SdkAppDelegate.h"
#include "proj.linux/SdkController.h"
#include "platform/linux/SdkPlatform.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/EAGLView.h"
#include "script_support/CCScriptSupport.h"
#include "Game/RecordingGame.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"

USING_NS_CC;

namespace {

// Script and native events in the order they happened.
std::vector<std::string> g_events;

const char* const kUnusedTexture = "memory-warning-texture";

// native_record(line): the fixture's records, in line with the native ones.
int nativeRecord(lua_State* L)
{
    g_events.push_back(luaL_checkstring(L, 1));
    return 0;
}

// Whether the unused texture waits in the texture cache's trash (asked
// without taking it out, as looking it up would).
bool unusedTextureCached()
{
    for (const CCTextureCache::TrashItem& item : CCTextureCache::sharedTextureCache()->getTrash()) {
        if (item.name.find(kUnusedTexture) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// probe(): what the scripts cannot see for themselves.
int probe(lua_State* L)
{
    std::string state = std::string("texture=") + (unusedTextureCached() ? "cached" : "gone") +
                        " platform=" + (SdkPlatform::existingSharedPlatform() ? "alive" : "none");
    lua_pushstring(L, state.c_str());
    return 1;
}

// The libraries open so far (each by a class it registers), whether the Lua
// engine is the script engine yet and whether the debug global is set.
std::string stateAtOpening(lua_State* L)
{
    static const char* const libraries[][2] = {
        { "Extensions", "CCNodeManager" }, { "MGLib", "MGNetManager" },       { "SystemLib", "MGSystem" },
        { "MGDataEyeLib", "MGDataEye" },   { "GameBaseLib", "AppDelegate" }, { "SdkLib", "SdkPlatform" },
    };
    lua_getglobal(L, "CCDirector");
    std::string state = lua_istable(L, -1) ? "Stage2d" : "no-Stage2d";
    lua_pop(L, 1);
    for (const auto& library : libraries) {
        lua_getglobal(L, library[1]);
        if (lua_istable(L, -1)) {
            state = state + " " + library[0];
        }
        lua_pop(L, 1);
    }
    lua_getglobal(L, "STAGE2D_DEBUG");
    const bool debugSet = !lua_isnil(L, -1);
    lua_pop(L, 1);
    const bool installed = CCScriptEngineManager::sharedManager()->getScriptEngine() != nullptr;
    return state + (installed ? " installed" : " not-installed") + (debugSet ? " debug-set" : " debug-unset");
}

int firstOpener(lua_State* L)
{
    g_events.push_back("opener 1: " + stateAtOpening(L));
    lua_register(L, "native_record", nativeRecord);
    lua_register(L, "probe", probe);
    return 0;
}

int secondOpener(lua_State* L)
{
    g_events.push_back("opener 2: " + stateAtOpening(L));
    return 0;
}

class ScenarioApplication : public SdkAppDelegate {
public:
    ScenarioApplication()
    {
        RegistLuaLib(firstOpener);
        RegistLuaLib(secondOpener);
    }
};

// A store-channel controller that has background and foreground hooks.
class HookedSdkController : public SdkController {
public:
    bool respondsToDidEnterBackground() const override { return true; }
    bool respondsToWillEnterForeground() const override { return true; }
    void applicationDidEnterBackground() override { g_events.push_back("sdk background"); }
    void applicationWillEnterForeground() override { g_events.push_back("sdk foreground"); }
};

std::vector<std::string> takeEvents()
{
    std::vector<std::string> events;
    events.swap(g_events);
    return events;
}

double s_now = 2000000000.0;
double fixedNow()
{
    return s_now;
}

} // namespace

TEST(ClientStartUp, LaunchLifeCycleAndTeardownOfTheRecordingGame)
{
    TempDir tmp;
    const std::string writable = tmp.mkdir("writable") + "/";
    const std::string game = recordingGameFolder();
    CCFileUtilsLinux::setWritablePathOverride(writable);
    CCFileUtilsLinux::setResourceRootPath(game);
    MGSettings::sharedSettings()->Clear();
    MGSettings::sharedSettings()->Set(MGSettings::kStoreURLScheme, "PPGame");
    MGSettings::sharedSettings()->Set(MGSettings::kStoreAppId, "4321");
    AppDelegate::DATAEYE_APPID = "D1";
    AppDelegate::GAME_ANALYTICS_APPID = "G1";
    MGLocalNotificationCenter::SetClock(fixedNow);
    MGLocalNotificationCenter::sharedCenter()->SetStorePath(writable + "notifications.plist");

    // The player opens the game from a repeating notification that asks to
    // be cancelled on arrival.
    MGSystem::AddNotification(7, "", "", "come back", -1000, "day", true, "", "");
    AppLaunchOptions options;
    std::vector<MGLocalNotification> due = MGLocalNotificationCenter::sharedCenter()->TakeDue(s_now);
    ASSERT_EQ(due.size(), 1u);
    ASSERT_EQ(MGLocalNotificationCenter::sharedCenter()->GetScheduled().size(), 1u);
    options.hasLocalNotification = true;
    options.localNotification = due[0];

    CCManualClock clock(1.0);
    CCDirectorCaller::setClockSource(&clock);
    CCDirector::sharedDirector()->setClock([&clock](cc_timeval* now) {
        now->tv_sec = static_cast<long>(clock.now());
        now->tv_usec = static_cast<long>((clock.now() - static_cast<double>(now->tv_sec)) * 1e6);
        return 0;
    });

    AppDelegate* application = new ScenarioApplication();
    AppController* controller = new AppController();
    controller->setSdkController(new HookedSdkController());
    {
        test::LogCapture log;
        ASSERT_TRUE(controller->didFinishLaunchingWithOptions(options));
        EXPECT_TRUE(log.contains("CCFileUtils SearchPath 0: " + writable + "Download/")) << log.joined();
        // the modules the game required from the system loaded: not a word
        EXPECT_FALSE(log.contains("can not get file data")) << log.joined();
    }

    // ---- start-up: the built-in libraries, the store's, then the
    // registered ones; then the script engine and the debug global; the path
    // globals; the download folder searched first
    const std::string download = writable + "Download/";
    std::vector<std::string> startUp = recordingGameStartUp(game, writable);
    const std::string libraries = "Stage2d Extensions MGLib SystemLib MGDataEyeLib GameBaseLib SdkLib";
    startUp.insert(startUp.begin(), { "opener 1: " + libraries + " not-installed debug-unset",
                                      "opener 2: " + libraries + " not-installed debug-unset" });
    EXPECT_EQ(takeEvents(), startUp);
    EXPECT_EQ(CCFileUtils::sharedFileUtils()->getSearchPaths().front(), download);
    EXPECT_NE(extension::CCScriptExtend::SharedScriptExtend(), nullptr);
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    EXPECT_EQ(CCDirector::sharedDirector()->getOpenGLView(), view);
    EXPECT_EQ(view->getDesignResolutionSize().width, 640);
    EXPECT_EQ(view->getDesignResolutionSize().height, 960);
    EXPECT_EQ(view->getResolutionPolicy(), kResolutionShowAll);
    ASSERT_NE(controller->viewController(), nullptr);
    EXPECT_EQ(controller->view(), EAGLView::sharedEGLView());
    EXPECT_FALSE(controller->viewController()->shouldAutorotate());

    // the store channel started before the game: analytics, the game's id,
    // the kit's settings and update check
    EXPECT_EQ(MGDataEye::getAppId(), "D1");
    EXPECT_EQ(MGDataEye::getChannelId(), "P10365");
    EXPECT_TRUE(GameAnalyticsKit::IsStarted());
    EXPECT_EQ(GameAnalyticsKit::GetAppId(), "G1");
    EXPECT_EQ(AppDelegate::GetAppId(), "pp");
    PPStoreKit* kit = PPStoreKit::SharedKit();
    EXPECT_EQ(kit->GetAppId(), 4321);
    EXPECT_EQ(kit->GetRechargeAmount(), 1);
    EXPECT_TRUE(kit->IsLongConnection());
    EXPECT_TRUE(kit->IsLoginViewAfterLogout());
    EXPECT_FALSE(kit->IsRechargeOpen());
    EXPECT_EQ(kit->GetCloseRechargeAlertMessage(), "充值功能未开通");
    EXPECT_EQ(kit->PendingCount(), 1u); // the update check's answer
    // the launching notification was cancelled, repetitions and all
    EXPECT_TRUE(MGLocalNotificationCenter::sharedCenter()->GetScheduled().empty());

    // ---- frames
    EXPECT_EQ(application->runEventLoop(3), 3u);
    EXPECT_GE(CCDirector::sharedDirector()->getTotalFrames(), 3u);

    // ---- a memory warning: a full collection first, then the unused data
    CCImage* image = new CCImage();
    unsigned char pixels[4 * 4 * 4] = {};
    ASSERT_TRUE(image->initWithImageData(pixels, sizeof(pixels), CCImage::kFmtRawData, 4, 4));
    CCTextureCache::sharedTextureCache()->addUIImage(image, kUnusedTexture);
    image->release();
    CCPoolManager::sharedPoolManager()->pop(); // as a frame's end does: only the cache holds it now
    ASSERT_TRUE(unusedTextureCached());
    controller->applicationDidReceiveMemoryWarning();
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "collected texture=cached platform=none" }));
    EXPECT_FALSE(unusedTextureCached());
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(kUnusedTexture), nullptr);

    // ---- inactive and active: the director pauses and resumes
    const double interval = CCDirector::sharedDirector()->getAnimationInterval();
    controller->applicationWillResignActive();
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    EXPECT_DOUBLE_EQ(CCDirector::sharedDirector()->getAnimationInterval(), 0.25);
    controller->applicationDidBecomeActive();
    EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
    EXPECT_DOUBLE_EQ(CCDirector::sharedDirector()->getAnimationInterval(), interval);

    // ---- background and foreground: the scripts are told before the store
    // channel's hook going out and after it coming back; twice in a row
    // tells them twice
    controller->applicationDidEnterBackground();
    controller->applicationDidEnterBackground();
    controller->applicationWillEnterForeground();
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "background", "sdk background", "background",
                                                       "sdk background", "sdk foreground", "foreground" }));

    // the window minimised and restored, and its focus lost and regained
    controller->windowDidLoseFocus();
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    controller->windowDidGainFocus();
    EXPECT_TRUE(controller->isActive());
    controller->windowDidHide();
    EXPECT_TRUE(controller->isInBackground());
    EXPECT_TRUE(CCDirector::sharedDirector()->isPaused());
    controller->windowDidLoseFocus(); // nothing more while hidden
    controller->windowDidShow();
    EXPECT_FALSE(controller->isInBackground());
    EXPECT_TRUE(controller->isActive());
    EXPECT_FALSE(CCDirector::sharedDirector()->isPaused());
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "background", "sdk background", "sdk foreground",
                                                       "foreground" }));
    EXPECT_EQ(application->runEventLoop(2), 2u);

    // ---- an opened URL reaches the kit only with the kit's scheme
    EXPECT_FALSE(controller->openURL("https://example.com/pay?code=0", "browser", "note"));
    EXPECT_EQ(kit->GetLastURL(), "");
    EXPECT_TRUE(controller->openURL("ppgame://payresult?code=0", "com.example.store", "note"));
    EXPECT_EQ(kit->GetLastURL(), "ppgame://payresult?code=0");
    EXPECT_EQ(controller->sdkController()->sourceApplication(), "com.example.store");
    EXPECT_EQ(controller->sdkController()->application(), application);
    EXPECT_EQ(controller->sdkController()->annotation(), "note");

    // ---- teardown: the store bridge first, then the scripts are told, then
    // the managers go and the script state closes; the exit function run
    // ahead of the rest, as the entry runs it
    SdkPlatform::sharedPlatform();
    application->RunExitFunction();
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "destroyed texture=gone platform=none" }));
    delete application;
    EXPECT_EQ(takeEvents(), std::vector<std::string>({ "closed texture=gone platform=none" }));
    EXPECT_EQ(CCScriptEngineManager::sharedManager()->getScriptEngine(), nullptr);
    EXPECT_EQ(MGNetManager::SharedManager(), nullptr);

    // the record file of the game holds the same story
    const std::string record = TempDir::read(writable + "record.txt");
    EXPECT_EQ(record.find("start STAGE2D_DEBUG=1\n"), 0u) << record;
    EXPECT_NE(record.find("launch\ncollected"), std::string::npos) << record;
    EXPECT_NE(record.find("destroyed texture=gone platform=none\nclosed"), std::string::npos) << record;

    delete controller;
    CCDirector::sharedDirector()->end();
    CCDirector::sharedDirector()->mainLoop();
    CCDirectorCaller::destroy();
    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
    PPStoreKit::PurgeSharedKit();
    MGLocalNotificationCenter::purgeSharedCenter();
    MGLocalNotificationCenter::SetClock(nullptr);
    MGSettings::purgeSharedSettings();
    CCFileUtilsLinux::setWritablePathOverride("");
    CCFileUtilsLinux::setResourceRootPath("");
}
