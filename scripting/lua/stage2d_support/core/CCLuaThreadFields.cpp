#include "CCLuaThreadFields.h"

#include <atomic>

NS_CC_BEGIN

namespace {

// A stack slot: a value of 8 bytes and its type.
struct MirroredSlot {
    void* value;
    int type;
};

// The head of a thread in Lua 5.1.5 as built for x86-64, up to its hook.
// The host uses allowHook; the other fields place it, and the check below
// proves the places against the library.
struct MirroredThread {
    void* nextObject;
    unsigned char objectType;
    unsigned char marked;
    unsigned char status;
    MirroredSlot* top;
    MirroredSlot* base;
    void* global;
    void* call;
    const void* savedInstruction;
    MirroredSlot* stackLast;
    MirroredSlot* stack;
    void* callsEnd;
    void* callsBase;
    int stackSize;
    int callsSize;
    unsigned short nativeCalls;
    unsigned short baseNativeCalls;
    unsigned char hookMask;
    unsigned char allowHook;
    int baseHookCount;
    int hookCount;
    lua_Hook hook;
};

MirroredThread* mirror(lua_State* L)
{
    return reinterpret_cast<MirroredThread*>(L);
}

std::atomic<bool> s_known {false};

// what the probe saw
int s_allowHookInHook = -1;

void probeHook(lua_State* L, lua_Debug*)
{
    s_allowHookInHook = mirror(L)->allowHook;
    lua_sethook(L, nullptr, 0, 0);
}

bool hookFieldsAre(lua_State* L, lua_Hook hook, int mask, int count)
{
    const MirroredThread* thread = mirror(L);
    return thread->hook == hook && thread->hookMask == mask && thread->baseHookCount == count &&
           thread->hookCount == count && thread->allowHook == 1;
}

// Every field used, and the ones placing them, read back what Lua's own
// calls set or report, on a state of the library itself.
bool check()
{
    lua_State* L = luaL_newstate();
    if (!L) {
        return false;
    }
    MirroredThread* thread = mirror(L);
    lua_sethook(L, probeHook, LUA_MASKCOUNT | LUA_MASKLINE, 12345);
    bool ok = hookFieldsAre(L, probeHook, LUA_MASKCOUNT | LUA_MASKLINE, 12345);
    lua_sethook(L, probeHook, LUA_MASKCALL, 678);
    ok = ok && hookFieldsAre(L, probeHook, LUA_MASKCALL, 678);
    lua_sethook(L, nullptr, 0, 0);
    ok = ok && hookFieldsAre(L, nullptr, 0, 0);

    // the stack: one slot below the first index (the base function's)
    lua_pushnil(L);
    lua_pushnil(L);
    ok = ok && thread->top == thread->stack + 3 && thread->base == thread->stack + 1;
    lua_settop(L, 0);

    // hooks are off inside a hook only
    lua_sethook(L, probeHook, LUA_MASKCOUNT, 1);
    ok = ok && luaL_loadstring(L, "local a = 1") == 0 && lua_pcall(L, 0, 0, 0) == 0;
    ok = ok && s_allowHookInHook == 0 && thread->allowHook == 1;
    lua_sethook(L, nullptr, 0, 0);
    lua_close(L);
    return ok;
}

} // namespace

bool ccLuaThreadFieldsCheck()
{
    static const bool ok = check();
    s_known.store(ok);
    return ok;
}

bool ccLuaThreadFieldsKnown()
{
    return s_known.load(std::memory_order_relaxed);
}

void ccLuaAllowHooks(lua_State* L)
{
    if (ccLuaThreadFieldsKnown()) {
        // possibly in a signal handler, while L runs: a byte, stored as
        // such
        *static_cast<volatile unsigned char*>(&mirror(L)->allowHook) = 1;
    }
}

NS_CC_END
