#include "CCLuaHooks.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "CCLuaThreadFields.h"
#include "CCLuaThreads.h"
#include "platform/CCStopRequest.h"
#include "tolua_fix_internal.h"

NS_CC_BEGIN

const char* const kLuaStopMessage = "interrupted: the client is stopping";

namespace {

// the key of the table of the threads' own hooks in the registry
char s_hooksKey;

// A thread's own hook, as its script set it. Its function is entry 1 of the
// record's environment table.
struct ScriptHook {
    int mask;
    int count;
};

const char* const kEventNames[] = {"call", "return", "line", "count", "tail return"};

void scriptHook(lua_State* L, lua_Debug* ar);
void cutHook(lua_State* L, lua_Debug* ar);

int eventMask(int event)
{
    switch (event) {
    case LUA_HOOKCALL:
        return LUA_MASKCALL;
    case LUA_HOOKRET:
    case LUA_HOOKTAILRET:
        return LUA_MASKRET;
    case LUA_HOOKLINE:
        return LUA_MASKLINE;
    default:
        return LUA_MASKCOUNT;
    }
}

int makeMask(const char* text, int count)
{
    int mask = 0;
    if (strchr(text, 'c')) {
        mask |= LUA_MASKCALL;
    }
    if (strchr(text, 'r')) {
        mask |= LUA_MASKRET;
    }
    if (strchr(text, 'l')) {
        mask |= LUA_MASKLINE;
    }
    if (count > 0) {
        mask |= LUA_MASKCOUNT;
    }
    return mask;
}

void pushMaskText(lua_State* L, int mask)
{
    char text[4];
    int length = 0;
    if (mask & LUA_MASKCALL) {
        text[length++] = 'c';
    }
    if (mask & LUA_MASKRET) {
        text[length++] = 'r';
    }
    if (mask & LUA_MASKLINE) {
        text[length++] = 'l';
    }
    lua_pushlstring(L, text, length);
}

// Pushes the record of the thread at index `thread` and answers it, or
// pushes nothing and answers null. Needs no memory.
ScriptHook* pushRecord(lua_State* L, int thread)
{
    lua_pushlightuserdata(L, &s_hooksKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        // a state the host did not open
        lua_pop(L, 1);
        return nullptr;
    }
    lua_pushvalue(L, thread);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    ScriptHook* hook = static_cast<ScriptHook*>(lua_touserdata(L, -1));
    if (!hook) {
        lua_pop(L, 1);
    }
    return hook;
}

// The same for the thread running the hook.
ScriptHook* pushOwnRecord(lua_State* L)
{
    lua_pushthread(L);
    ScriptHook* hook = pushRecord(L, lua_gettop(L));
    lua_remove(L, hook ? -2 : -1);
    return hook;
}

// Pushes a new record for the thread at index `thread`.
ScriptHook* pushNewRecord(lua_State* L, int thread)
{
    lua_pushlightuserdata(L, &s_hooksKey);
    toluafix_detail::pushRegistryTableAt(L, true);
    ScriptHook* hook = static_cast<ScriptHook*>(lua_newuserdata(L, sizeof(ScriptHook)));
    *hook = ScriptHook {0, 0};
    lua_newtable(L);
    lua_setfenv(L, -2);
    lua_pushvalue(L, thread);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
    return hook;
}

// The cut's hook at the next instruction. Safe in a signal handler: it only
// stores the hook. Lines too: Lua counts down with a load and a store, and
// a signal between them has the count set here overwritten by one that
// runs from below zero; a line event comes at every line and every jump
// back, whatever the count.
void hearCut(lua_State* L)
{
    lua_sethook(L, cutHook, LUA_MASKCOUNT | LUA_MASKLINE, 1);
}

// The hook as the script set it: plain Lua's, unless the cut came.
void installScriptHook(lua_State* T, const ScriptHook* hook)
{
    if (hook) {
        lua_sethook(T, scriptHook, hook->mask, hook->count);
    } else {
        lua_sethook(T, nullptr, 0, 0);
    }
    // a cut that set its hook meanwhile may have been partly overwritten
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (ccStopCut()) {
        hearCut(T);
    }
}

// Calls the script's hook function for the event, as plain Lua does, when
// the script asked for it; the record is on top and stays.
void callScriptHook(lua_State* L, lua_Debug* ar, ScriptHook* hook)
{
    if (!(hook->mask & eventMask(ar->event))) {
        return;
    }
    lua_getfenv(L, -1);
    lua_rawgeti(L, -1, 1);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    lua_pushstring(L, kEventNames[ar->event]);
    if (ar->currentline >= 0) {
        lua_pushinteger(L, ar->currentline);
    } else {
        lua_pushnil(L);
    }
    lua_call(L, 2, 0);
    lua_pop(L, 1);
}

// Where the thread is: "file:line" of the function that runs.
void noteWhere(lua_State* L, lua_Debug* ar)
{
    char where[256];
    if (!lua_getinfo(L, "Sl", ar)) {
        ccStopNoteCut("a script");
        return;
    }
    const char* source = ar->source && ar->source[0] == '@' ? ar->source + 1 : ar->short_src;
    if (ar->currentline > 0) {
        snprintf(where, sizeof(where), "%s:%d", source, ar->currentline);
    } else {
        snprintf(where, sizeof(where), "%s", source);
    }
    ccStopNoteCut(where);
}

void scriptHook(lua_State* L, lua_Debug* ar)
{
    if (ccStopCut()) {
        cutHook(L, ar);
        return;
    }
    if (ScriptHook* hook = pushOwnRecord(L)) {
        callScriptHook(L, ar, hook);
        lua_pop(L, 1);
    }
}

// Raises the stop's error at every event: whatever catches it (a pcall, a
// message handler, a `__gc` the error sets off) is interrupted at its next
// instruction too, until no script runs.
void cutHook(lua_State* L, lua_Debug* ar)
{
    if (!ccStopCut()) {
        // the cut was lifted (the shutdown, or a process that goes on):
        // the script's own hook again
        ScriptHook* hook = pushOwnRecord(L);
        installScriptHook(L, hook);
        if (hook) {
            callScriptHook(L, ar, hook);
            lua_pop(L, 1);
        }
        return;
    }
    noteWhere(L, ar);
    // Lua runs a message handler inside this hook, where hooks are off
    ccLuaAllowHooks(L);
    luaL_error(L, "%s", kLuaStopMessage);
}

// The thread the first argument names, or L; *arg is 1 when it named one.
lua_State* threadArgument(lua_State* L, int* arg)
{
    if (lua_isthread(L, 1)) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

// debug.sethook([thread,] function, mask [, count]) and
// debug.sethook([thread]): plain Lua's, for the thread's own hook; the
// cut's hook, when it stands, stays.
int hostSethook(lua_State* L)
{
    int arg;
    lua_State* T = threadArgument(L, &arg);
    int mask = 0;
    int count = 0;
    if (!lua_isnoneornil(L, arg + 1)) {
        const char* text = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = luaL_optint(L, arg + 3, 0);
        mask = makeMask(text, count);
    }
    const int function = arg + 1;
    lua_settop(L, function);
    int thread = 1;
    if (!arg) {
        lua_pushthread(L);
        thread = lua_gettop(L);
    }
    ScriptHook* hook = pushRecord(L, thread);
    if (!hook) {
        hook = pushNewRecord(L, thread);
    }
    hook->mask = mask;
    hook->count = count;
    lua_getfenv(L, -1);
    lua_pushvalue(L, function);
    lua_rawseti(L, -2, 1);
    if (lua_gethook(T) == cutHook) {
        hearCut(T);
    } else {
        installScriptHook(T, hook);
    }
    return 0;
}

// debug.gethook([thread]) -> function, mask, count: plain Lua's, for the
// thread's own hook.
int hostGethook(lua_State* L)
{
    int arg;
    lua_State* T = threadArgument(L, &arg);
    const lua_Hook installed = lua_gethook(T);
    int mask = lua_gethookmask(T);
    int count = lua_gethookcount(T);
    lua_settop(L, arg);
    if (!arg) {
        lua_pushthread(L);
    }
    if (installed != nullptr && installed != scriptHook && installed != cutHook) {
        lua_pushliteral(L, "external hook");
    } else {
        ScriptHook* hook = pushRecord(L, 1);
        if (hook) {
            lua_getfenv(L, -1);
            lua_rawgeti(L, -1, 1);
        } else {
            lua_pushnil(L);
        }
        if (installed == cutHook) {
            mask = hook ? hook->mask : 0;
            count = hook ? hook->count : 0;
        }
    }
    lua_replace(L, 1);
    lua_settop(L, 1);
    pushMaskText(L, mask);
    lua_pushinteger(L, count);
    return 3;
}

} // namespace

void ccLuaOpenHooks(lua_State* L)
{
    ccLuaThreadFieldsCheck();
    lua_pushlightuserdata(L, &s_hooksKey);
    toluafix_detail::pushRegistryTableAt(L, true);
    lua_pop(L, 1);
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, hostSethook);
        lua_setfield(L, -2, "sethook");
        lua_pushcfunction(L, hostGethook);
        lua_setfield(L, -2, "gethook");
    }
    lua_pop(L, 1);
}

void ccLuaInheritHook(lua_State* L, int thread)
{
    const lua_Hook installed = lua_gethook(L);
    if (installed != scriptHook && installed != cutHook) {
        return;
    }
    ScriptHook* own = pushOwnRecord(L);
    if (!own) {
        return;
    }
    const int mask = own->mask;
    const int count = own->count;
    lua_pop(L, 1);
    ScriptHook* inherited = pushNewRecord(L, thread);
    inherited->mask = mask;
    inherited->count = count;
    lua_pop(L, 1);
}

void ccLuaHearCutOnEntry(lua_State* L)
{
    hearCut(L);
}

void ccLuaCutRunningScript(void*)
{
    if (lua_State* L = CCLuaRunning::thread()) {
        hearCut(L);
        // a hook or a `__gc` that loops hears it too
        ccLuaAllowHooks(L);
    }
}

NS_CC_END
