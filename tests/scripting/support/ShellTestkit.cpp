/*
 * Lets Lua test scripts look at and drive the client's native singletons, which live outside the
 * Lua state. registerShellTestkit() first points the notification centre at a temporary folder and
 * a fixed clock, then hangs a table of C functions on the testkit table. Those functions fetch the
 * singletons anew on each call and copy what they find into fresh Lua tables, so a script holds a
 * snapshot and no native pointer. purgeShell() undoes the set-up and must run before the next test
 * relies on a clean shell.
 */
#include "ShellTestkit.h"

#include <memory>
#include <string>

#include "AppDelegate.h"
#include "LuaSdkLib.h"
#include "MGDataEye.h"
#include "platform/linux/MGLocalNotificationCenter.h"
#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "platform/linux/SdkPlatform.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tolua++.h"

namespace stage2d_test {

namespace {

// Notifications fire relative to this.
const double kNow = 2000000000.0;

double fixedNow()
{
    return kNow;
}

// Lives from registerShellTestkit() to purgeShell(). The notification centre's store path lies
// inside it, so it has to outlast the centre.
std::unique_ptr<TempDir> g_folder;

// The setField overloads expect the table on top of the stack and leave it there: the pushed value
// moves it to -2, and lua_setfield pops the value. Integers are cast to double by the callers
// because an int would be ambiguous between double and bool. A bare char pointer would silently
// pick the bool overload, so pass a std::string.
void setField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

void setField(lua_State* L, const char* name, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

void setField(lua_State* L, const char* name, const std::string& value)
{
    // Pushed with its size, so a zero byte inside the text does not cut it short.
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, name);
}

// shell.notifications() -> the schedule in order: {nid, autoCancel, delay
// (milliseconds from now), repeatInterval, alertBody, alertAction,
// soundName}
int shell_notifications(lua_State* L)
{
    const std::vector<MGLocalNotification>& scheduled = MGLocalNotificationCenter::sharedCenter()->GetScheduled();
    lua_createtable(L, static_cast<int>(scheduled.size()), 0);
    for (size_t i = 0; i < scheduled.size(); ++i) {
        const MGLocalNotification& n = scheduled[i];
        lua_createtable(L, 0, 7);
        setField(L, "nid", static_cast<double>(n.nid));
        setField(L, "autoCancel", n.autoCancel);
        // Fire dates are in seconds: one of 2000000001.5 gives a delay of 1500, and one already
        // past gives a negative delay.
        setField(L, "delay", (n.fireDate - kNow) * 1000);
        setField(L, "repeatInterval", static_cast<double>(n.repeatInterval));
        setField(L, "alertBody", n.alertBody);
        setField(L, "alertAction", n.alertAction);
        setField(L, "soundName", n.soundName);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// shell.queue(kind [, code [, text]]): the kit will report this; kind
// "login", "closePage", "closeWebView", "logOff", "payResult" or
// "updatePass".
int shell_queue(lua_State* L)
{
    static const char* const kinds[] = { "login", "closePage", "closeWebView", "logOff", "payResult", "updatePass",
                                         nullptr };
    // Runs parallel to kinds: luaL_checkoption returns the index of the name, so "logOff" gives 3
    // and values[3] is kLogOff. A new kind has to go in at the same place in both arrays, before
    // the closing nullptr of kinds.
    static const PPStoreKit::CallbackKind values[] = { PPStoreKit::kLogin,   PPStoreKit::kClosePage,
                                                       PPStoreKit::kCloseWebView, PPStoreKit::kLogOff,
                                                       PPStoreKit::kPayResult, PPStoreKit::kUpdatePass };
    // An unknown kind raises a Lua error here, before anything is queued.
    int kind = luaL_checkoption(L, 1, nullptr, kinds);
    int code = static_cast<int>(luaL_optinteger(L, 2, 0));
    std::string text = luaL_optstring(L, 3, "");
    PPStoreKit::SharedKit()->Queue(values[kind], code, text);
    return 0;
}

// shell.deliver(): the kit's callbacks so far reach its delegate.
int shell_deliver(lua_State*)
{
    PPStoreKit::SharedKit()->DeliverPending();
    return 0;
}

// shell.store() -> what the kit was configured with, its login state, its
// pending callbacks, and its delegate: {appId, hasAppKey, debugLog,
// loginViewAfterLogout, longConnection, rechargeOpen, alert, amount,
// loginState, pending, delegate, listening, logined, sharedPlatform}
int shell_store(lua_State* L)
{
    const PPStoreKit* kit = PPStoreKit::SharedKit();
    PlatformDelegate* delegate = PlatformDelegate::sharedDelegate();
    lua_createtable(L, 0, 14);
    setField(L, "appId", static_cast<double>(kit->GetAppId()));
    setField(L, "hasAppKey", kit->HasAppKey());
    setField(L, "debugLog", kit->IsDebugLog());
    setField(L, "loginViewAfterLogout", kit->IsLoginViewAfterLogout());
    setField(L, "longConnection", kit->IsLongConnection());
    setField(L, "rechargeOpen", kit->IsRechargeOpen());
    setField(L, "alert", kit->GetCloseRechargeAlertMessage());
    setField(L, "amount", static_cast<double>(kit->GetRechargeAmount()));
    setField(L, "loginState", static_cast<double>(kit->GetLoginState()));
    setField(L, "pending", static_cast<double>(kit->PendingCount()));
    // The null check matters: with neither a delegate nor a kit delegate, the bare comparison of
    // two nulls would report true.
    setField(L, "delegate", delegate != nullptr && kit->GetDelegate() == delegate);
    setField(L, "listening", static_cast<double>(PlatformDelegate::listenerCount()));
    setField(L, "logined", delegate != nullptr && delegate->IsLogined());
    setField(L, "sharedPlatform", SdkPlatform::existingSharedPlatform() != nullptr);
    return 1;
}

// shell.startDataEye(appId, channelId): the analytics start at launch.
int shell_startDataEye(lua_State* L)
{
    std::string appId = luaL_checkstring(L, 1);
    std::string channelId = luaL_checkstring(L, 2);
    MGDataEye::onStart(appId, channelId);
    return 0;
}

// shell.log(fn, ...) -> the lines logged while fn ran (joined by "\n"),
// then whether it returned and its error
int shell_log(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    std::string lines;
    int status = 0;
    {
        // The capture covers just this block, so nothing logged later gets into the lines.
        stage2d::test::LogCapture log;
        // Everything above the function is its arguments: shell.log(fn, 1, 2) has a top of 3 and
        // passes 2. The protected call also keeps an error of fn from jumping past the destructors
        // of log and lines.
        status = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
        lines = log.joined();
    }
    lua_pushlstring(L, lines.data(), lines.size());
    lua_pushboolean(L, status == 0);
    if (status != 0) {
        // The failed call left its error below the two values just pushed, so it is at -3.
        lua_pushvalue(L, -3);
    } else {
        lua_pushnil(L);
    }
    return 3;
}

const luaL_Reg kShell[] = {
    { "notifications", shell_notifications },
    { "queue", shell_queue },
    { "deliver", shell_deliver },
    { "store", shell_store },
    { "startDataEye", shell_startDataEye },
    { "log", shell_log },
    { nullptr, nullptr },
};

} // namespace

void openClientLuaLibraries(lua_State* L)
{
    AppDelegate::OpenBuiltInLuaLibraries(L);
    tolua_SdkLib_open(L);
}

void registerShellTestkit(lua_State* L)
{
    g_folder.reset(new TempDir());
    MGLocalNotificationCenter::SetClock(fixedNow);
    MGLocalNotificationCenter::sharedCenter()->SetStorePath(g_folder->path() + "LocalNotifications.plist");
    lua_newtable(L);
    for (const luaL_Reg* entry = kShell; entry->name; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_setfield(L, -2, entry->name);
    }
    // Pops the finished table into the testkit table, which is on top again as the caller left it.
    lua_setfield(L, -2, "shell");
}

void purgeShell()
{
    // The platform goes before the kit, since its going is what takes the delegate off the kit.
    // The folder goes last, after the notification centre whose store path points into it.
    SdkPlatform::purgeSharedPlatform();
    PPStoreKit::PurgeSharedKit();
    MGDataEye::purgeAll();
    MGLocalNotificationCenter::purgeSharedCenter();
    MGLocalNotificationCenter::SetClock(nullptr);
    MGSettings::purgeSharedSettings();
    g_folder.reset();
}

} // namespace stage2d_test
