/*
 * Replaces three functions of a state's coroutine table with native ones that keep CCLuaRunning
 * pointing at the coroutine being executed. Create and wrap both build the thread through
 * newThread; wrap then hides it in a closure. The resume function and that closure share one
 * helper, which moves arguments and results between the two stacks, and differ only in how they
 * report failure.
 */
#include "CCLuaThreads.h"

NS_CC_BEGIN

std::atomic<lua_State*> CCLuaRunning::s_thread{nullptr};
static_assert(std::atomic<lua_State*>::is_always_lock_free, "read in signal handlers");

namespace {

// Lua's own resume of `co` with the `narg` values on top of L: the number of
// results moved to L, or -1 with the error message on top.
int resume(lua_State* L, lua_State* co, int narg)
{
    static const char* const kStates[] = {"running", "suspended", "normal", "dead"};
    int state = 1;
    if (L == co) {
        state = 0;
    } else if (lua_status(co) == 0) {
        // Status 0 covers three cases: frames on the stack mean it has resumed another coroutine,
        // an empty stack means it finished, and a lone function means it has not started and may
        // run.
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar) > 0) {
            state = 2;
        } else if (lua_gettop(co) == 0) {
            state = 3;
        }
    } else if (lua_status(co) != LUA_YIELD) {
        state = 3;
    }
    if (!lua_checkstack(co, narg)) {
        luaL_error(L, "too many arguments to resume");
    }
    if (state != 1) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStates[state]);
        return -1;
    }
    lua_xmove(L, co, narg);
    // Carries L's count of nested C calls over to co, so coroutines resuming each other still hit
    // Lua's C call limit.
    lua_setlevel(L, co);
    int status;
    {
        // The scope ends before results move, so the earlier thread is current again when the
        // luaL_error below is raised.
        CCLuaRunning running(co);
        status = lua_resume(co, narg);
    }
    if (status == 0 || status == LUA_YIELD) {
        const int results = lua_gettop(co);
        // The extra slot is for the boolean coroutineResume adds.
        if (!lua_checkstack(L, results + 1)) {
            luaL_error(L, "too many results to resume");
        }
        lua_xmove(co, L, results);
        return results;
    }
    lua_xmove(co, L, 1);
    return -1;
}

int coroutineResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int results = resume(L, co, lua_gettop(L) - 1);
    if (results < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    // With 2 results, true is pushed last and moved to -3, giving true, r1, r2 and a return of 3.
    lua_insert(L, -(results + 1));
    return results + 1;
}

int wrapped(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int results = resume(L, co, lua_gettop(L));
    if (results < 0) {
        // Only string or number errors gain the caller's position; an error table passes through
        // unchanged.
        if (lua_isstring(L, -1)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return results;
}

// A new thread running the Lua function at index 1, on top; Lua's own,
// and it takes the script's hook as Lua's takes it.
lua_State* newThread(lua_State* L)
{
    lua_State* co = lua_newthread(L);
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    ccLuaInheritHook(L, lua_gettop(L));
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    return co;
}

int coroutineCreate(lua_State* L)
{
    newThread(L);
    return 1;
}

int coroutineWrap(lua_State* L)
{
    newThread(L);
    // The upvalue keeps the thread from being collected while the closure lives.
    lua_pushcclosure(L, wrapped, 1);
    return 1;
}

} // namespace

void stage2d_lua_track_coroutines(lua_State* L)
{
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, coroutineCreate);
        lua_setfield(L, -2, "create");
        lua_pushcfunction(L, coroutineResume);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, coroutineWrap);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
}

NS_CC_END
