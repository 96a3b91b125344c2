// Native helpers of the generated argument sweep (tests/scripting/sweep/):
//
//   testkit.sweepkit.registrations(walker) -> { baseline = {...},
//       libraries = { { name = "Stage2d", entries = {...} }, ... } }
//     Opens the script libraries one by one, in the client's order, into a
//     scratch state and runs the walker chunk (its source) after each: the
//     walker returns "kind\towner\tname\tidentity" lines. An entry belongs to
//     the library after whose opening it appeared or changed (a later
//     library registering a name again owns it). Entries are "kind\towner\t
//     name"; the baseline holds what the standard libraries alone have.
//   testkit.sweepkit.alive(value) -> whether value is a userdata whose object
//     is still there (a freed object's userdata holds null)
//   testkit.sweepkit.emptied(value) -> a userdata of value's class holding
//     null, as a value whose owner died or that was deleted is left
//   testkit.sweepkit.quiet(on): engine log lines are dropped while on
//   testkit.sweepkit.watchdog(seconds, label): ends the process (exit code 3)
//     with the label on standard error unless called again within that time;
//     0 seconds disarms
//   testkit.sweepkit.pushPool(): a new autorelease pool on top; testkit.drain()
//     empties just that one

#include "SweepTestkit.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "LuaStage2d.h"
#include "SdkAppDelegate.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCCommon.h"
#include "lualib.h"
#include "tolua++.h"
#include "tolua_fix.h"

namespace stage2d_test {

namespace {

// identity by "kind\towner\tname"
typedef std::map<std::string, std::string> Walk;

bool runWalker(lua_State* S, const std::string& walker, Walk* out, std::string* error)
{
    if (luaL_loadbuffer(S, walker.data(), walker.size(), "=walker") != 0 || lua_pcall(S, 0, 1, 0) != 0) {
        *error = lua_tostring(S, -1) ? lua_tostring(S, -1) : "walker failed";
        lua_pop(S, 1);
        return false;
    }
    out->clear();
    const int count = lua_istable(S, -1) ? static_cast<int>(lua_objlen(S, -1)) : 0;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(S, -1, i);
        std::string line = lua_tostring(S, -1) ? lua_tostring(S, -1) : "";
        lua_pop(S, 1);
        const size_t cut = line.rfind('\t');
        if (cut != std::string::npos) {
            (*out)[line.substr(0, cut)] = line.substr(cut + 1);
        }
    }
    lua_pop(S, 1);
    return true;
}

void pushList(lua_State* L, const std::vector<std::string>& items)
{
    lua_createtable(L, static_cast<int>(items.size()), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        lua_pushstring(L, items[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

int openStage2d(lua_State* S)
{
    tolua_Stage2d_open(S);
    toluafix_open(S);
    return 0;
}

int sweep_registrations(lua_State* L)
{
    const std::string walker = luaL_checkstring(L, 1);
    // the engine's library (the stack opens it), then the client's order
    std::vector<AppDelegate::LuaLibrary> steps = {{"Stage2d", openStage2d}};
    for (const auto* libraries : {&AppDelegate::BuiltInLuaLibraries(), &SdkAppDelegate::RegisteredLuaLibraries()}) {
        steps.insert(steps.end(), libraries->begin(), libraries->end());
    }
    lua_State* S = luaL_newstate();
    luaL_openlibs(S);
    std::string error;
    Walk before;
    if (!runWalker(S, walker, &before, &error)) {
        lua_close(S);
        return luaL_error(L, "%s", error.c_str());
    }
    lua_newtable(L);
    std::vector<std::string> baseline;
    for (const auto& entry : before) {
        baseline.push_back(entry.first);
    }
    pushList(L, baseline);
    lua_setfield(L, -2, "baseline");
    lua_newtable(L);
    int index = 0;
    for (const auto& step : steps) {
        step.open(S);
        Walk after;
        if (!runWalker(S, walker, &after, &error)) {
            lua_close(S);
            return luaL_error(L, "%s", error.c_str());
        }
        std::vector<std::string> entries;
        for (const auto& entry : after) {
            auto it = before.find(entry.first);
            if (it == before.end() || it->second != entry.second) {
                entries.push_back(entry.first);
            }
        }
        before.swap(after);
        lua_newtable(L);
        lua_pushstring(L, step.name);
        lua_setfield(L, -2, "name");
        pushList(L, entries);
        lua_setfield(L, -2, "entries");
        lua_rawseti(L, -2, ++index);
    }
    lua_setfield(L, -2, "libraries");
    lua_close(S);
    return 1;
}

int sweep_alive(lua_State* L)
{
    lua_pushboolean(L, lua_type(L, 1) == LUA_TUSERDATA && lua_touserdata(L, 1) &&
                           *static_cast<void**>(lua_touserdata(L, 1)) != nullptr);
    return 1;
}

int sweep_emptied(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TUSERDATA);
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = nullptr;
    if (lua_getmetatable(L, 1)) {
        lua_setmetatable(L, -2);
    }
    // no peer, as tolua++ marks it
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    return 1;
}

void dropLine(const char*) {}

int sweep_quiet(lua_State* L)
{
    stage2d::CCLogSetSink(lua_toboolean(L, 1) ? dropLine : nullptr);
    return 0;
}

char g_watchLabel[512];

void watchdogFired(int)
{
    static const char kPrefix[] = "sweep: a call did not return in time: ";
    ssize_t ignored = write(2, kPrefix, sizeof(kPrefix) - 1);
    ignored = write(2, g_watchLabel, strlen(g_watchLabel));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(3);
}

int sweep_watchdog(lua_State* L)
{
    const int seconds = static_cast<int>(luaL_checkinteger(L, 1));
    const char* label = luaL_optstring(L, 2, "");
    alarm(0);
    strncpy(g_watchLabel, label, sizeof(g_watchLabel) - 1);
    g_watchLabel[sizeof(g_watchLabel) - 1] = '\0';
    signal(SIGALRM, watchdogFired);
    if (seconds > 0) {
        alarm(static_cast<unsigned>(seconds));
    }
    return 0;
}

int sweep_pushPool(lua_State*)
{
    stage2d::CCPoolManager::sharedPoolManager()->push();
    return 0;
}

const luaL_Reg kSweep[] = {
    {"registrations", sweep_registrations},
    {"alive", sweep_alive},
    {"emptied", sweep_emptied},
    {"quiet", sweep_quiet},
    {"watchdog", sweep_watchdog},
    {"pushPool", sweep_pushPool},
    {nullptr, nullptr},
};

} // namespace

void registerSweepTestkit(lua_State* L)
{
    lua_newtable(L);
    for (const luaL_Reg* entry = kSweep; entry->name; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_setfield(L, -2, entry->name);
    }
    lua_setfield(L, -2, "sweepkit");
}

} // namespace stage2d_test
