#include "CCLuaHooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "CCLuaThreadFields.h"
#include "CCLuaThreads.h"
#include "platform/CCStopRequest.h"
#include "tolua_fix_internal.h"

NS_CC_BEGIN

const char* const kLuaStopMessage = "interrupted: the client is stopping";

namespace {

// Instructions between two looks at the stop while the shutdown lets
// scripts run: far apart enough to cost nothing, close enough to end a
// script soon after its time is up.
const int kStopCheckInstructions = 10000;
// Instructions the message handler of the stop's error may run before it
// is interrupted as well: room to report where the script was.
const int kHandlerInstructions = 100000;
// Handlers given that room per stop asked for. Past them every handler is
// interrupted at once, so that protected calls in a loop cannot go on for
// good by catching the stop's error in turn.
const int kHandlerRooms = 16;

// the key of the table of the threads' own hooks in the registry
char s_hooksKey;

// A thread's own hook, as its script set it. Its function is entry 1 of the
// record's environment table.
struct ScriptHook {
    int mask;
    int count;
    // instructions to its next count event while the stop's hook stands in
    int left;
    // its function runs: no event goes to it (the stop can let hooks run
    // inside it)
    bool running;
};

// The message handler of the stop's error, called at call depth depth + 1
// on `thread`, within its room (main thread only).
struct HandlerRoom {
    lua_State* thread;
    int depth;
};
HandlerRoom s_room = {nullptr, 0};
std::atomic<int> s_roomsLeft {kHandlerRooms};

const char* const kEventNames[] = {"call", "return", "line", "count", "tail return"};

void scriptHook(lua_State* L, lua_Debug* ar);
void stopHook(lua_State* L, lua_Debug* ar);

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
    *hook = ScriptHook {0, 0, 0, false};
    lua_newtable(L);
    lua_setfenv(L, -2);
    lua_pushvalue(L, thread);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
    return hook;
}

void installStopHook(lua_State* T, const ScriptHook* hook);

// The hook as the script set it: plain Lua's.
void installScriptHook(lua_State* T, const ScriptHook* hook)
{
    if (hook) {
        lua_sethook(T, scriptHook, hook->mask, hook->count);
    } else {
        lua_sethook(T, nullptr, 0, 0);
    }
    // an interrupter that set the stop's hook meanwhile may have been
    // partly overwritten
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (ccStopRequested()) {
        installStopHook(T, hook);
    }
}

// The stop's hook, with the events the script asked for: at the next
// instruction while scripts are to be interrupted, now and then while the
// shutdown lets them run, after the room of a handler of its error.
void installStopHook(lua_State* T, const ScriptHook* hook)
{
    int mask = (hook ? hook->mask : 0) | LUA_MASKCOUNT;
    int count = 1;
    if (s_room.thread == T) {
        // its return ends the room
        mask |= LUA_MASKRET;
        count = kHandlerInstructions;
    } else if (!ccStopInterruptsScripts()) {
        count = kStopCheckInstructions;
        if (hook && (hook->mask & LUA_MASKCOUNT)) {
            count = std::min(count, std::max(hook->left, 1));
        }
    }
    lua_sethook(T, stopHook, mask, count);
}

// The stop's hook at the next instruction, keeping the events the script
// asked for. Safe in a signal handler: it only stores the hook.
void hearStop(lua_State* L)
{
    const lua_Hook hook = lua_gethook(L);
    const int mask = hook == scriptHook || hook == stopHook ? lua_gethookmask(L) : 0;
    lua_sethook(L, stopHook, mask | LUA_MASKCOUNT, 1);
}

class RunningScriptHook {
public:
    explicit RunningScriptHook(ScriptHook* hook)
        : m_hook(hook)
    {
        m_hook->running = true;
    }
    ~RunningScriptHook() { m_hook->running = false; }
    RunningScriptHook(const RunningScriptHook&) = delete;
    RunningScriptHook& operator=(const RunningScriptHook&) = delete;

private:
    ScriptHook* m_hook;
};

// Calls the script's hook function for the event, as plain Lua does, when
// the script asked for it; the record is on top and stays. `stopHeard`: the
// stop's hook goes on looking inside the function.
void callScriptHook(lua_State* L, lua_Debug* ar, ScriptHook* hook, bool stopHeard)
{
    if (hook->running || !(hook->mask & eventMask(ar->event))) {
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
    RunningScriptHook running(hook);
    if (stopHeard) {
        ccLuaAllowHooks(L);
    }
    lua_call(L, 2, 0);
    lua_pop(L, 1);
}

// Raises the stop's error on L. A message handler it goes to gets a room
// (when handlers are reachable at all); whatever catches the error hears
// the stop at its next instruction.
void interrupt(lua_State* L, lua_Debug* ar, const ScriptHook* hook, bool mayGiveRoom)
{
    if (mayGiveRoom && ar->event != LUA_HOOKTAILRET && ccLuaHasMessageHandler(L) && s_roomsLeft.load() > 0) {
        s_roomsLeft.fetch_sub(1);
        s_room = HandlerRoom {L, ar->i_ci};
    }
    installStopHook(L, hook);
    // Lua runs the handler inside this hook, where hooks are off
    ccLuaAllowHooks(L);
    luaL_error(L, "%s", kLuaStopMessage);
}

void scriptHook(lua_State* L, lua_Debug* ar)
{
    if (ccStopRequested()) {
        stopHook(L, ar);
        return;
    }
    if (ScriptHook* hook = pushOwnRecord(L)) {
        callScriptHook(L, ar, hook, false);
        lua_pop(L, 1);
    }
}

void stopHook(lua_State* L, lua_Debug* ar)
{
    ScriptHook* hook = pushOwnRecord(L);
    if (!ccStopRequested()) {
        // the stop was forgotten (a process that goes on): the script's
        // own hook again
        if (s_room.thread == L) {
            s_room.thread = nullptr;
        }
        installScriptHook(L, hook);
        if (hook) {
            hook->left = hook->count;
            callScriptHook(L, ar, hook, false);
            lua_pop(L, 1);
        }
        return;
    }
    if (ccStopInterruptsScripts()) {
        if (s_room.thread == L) {
            if (ar->event != LUA_HOOKCOUNT) {
                if (ar->event == LUA_HOOKRET && ar->i_ci == s_room.depth + 1) {
                    // the handler returns: the error goes on, and what
                    // catches it is interrupted at once
                    s_room.thread = nullptr;
                    installStopHook(L, hook);
                }
                if (hook) {
                    callScriptHook(L, ar, hook, true);
                    lua_pop(L, 1);
                }
                return;
            }
            // the handler used up its room
            s_room.thread = nullptr;
            interrupt(L, ar, hook, false);
            return;
        }
        interrupt(L, ar, hook, true);
        return;
    }
    // the shutdown lets scripts run until its time is up
    if (s_room.thread == L) {
        s_room.thread = nullptr;
    }
    bool call = ar->event != LUA_HOOKCOUNT;
    if (!call && hook && (hook->mask & LUA_MASKCOUNT)) {
        hook->left -= lua_gethookcount(L);
        if (hook->left <= 0) {
            hook->left = hook->count;
            call = true;
        }
    }
    installStopHook(L, hook);
    if (hook) {
        if (call) {
            callScriptHook(L, ar, hook, true);
        }
        lua_pop(L, 1);
    }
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
// stop's hook, when it stands, stays.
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
    hook->left = count;
    lua_getfenv(L, -1);
    lua_pushvalue(L, function);
    lua_rawseti(L, -2, 1);
    if (ccStopRequested() || lua_gethook(T) == stopHook) {
        installStopHook(T, hook);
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
    if (installed != nullptr && installed != scriptHook && installed != stopHook) {
        lua_pushliteral(L, "external hook");
    } else {
        ScriptHook* hook = pushRecord(L, 1);
        if (hook) {
            lua_getfenv(L, -1);
            lua_rawgeti(L, -1, 1);
        } else {
            lua_pushnil(L);
        }
        if (installed == stopHook) {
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
    if (installed != scriptHook && installed != stopHook) {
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
    inherited->left = count;
    lua_pop(L, 1);
}

void ccLuaHearStopOnEntry(lua_State* L)
{
    // the handler of the stop's error keeps its room
    if (s_room.thread != L) {
        hearStop(L);
    }
}

void ccLuaInterruptRunningScript(void*)
{
    s_roomsLeft.store(kHandlerRooms);
    if (lua_State* L = CCLuaRunning::thread()) {
        hearStop(L);
        // a hook or a `__gc` that loops hears it too
        ccLuaAllowHooks(L);
    }
}

NS_CC_END
