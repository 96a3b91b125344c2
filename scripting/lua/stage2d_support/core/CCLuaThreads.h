#ifndef STAGE2D_LUA_CCLUATHREADS_H
#define STAGE2D_LUA_CCLUATHREADS_H

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The script thread that runs now: the state a native call into script code
// was made on, or the coroutine resumed since. Native code reached from a
// script (an engine assertion, a failed allocation) raises its error on it:
// raised on another thread, the error would unwind the wrong call.
// An object marks its state as running for its lifetime (main thread only).
class CC_DLL CCLuaRunning {
public:
    explicit CCLuaRunning(lua_State* L)
        : m_outer(s_thread)
    {
        s_thread = L;
    }
    ~CCLuaRunning() { s_thread = m_outer; }
    CCLuaRunning(const CCLuaRunning&) = delete;
    CCLuaRunning& operator=(const CCLuaRunning&) = delete;

    // null outside script calls
    static lua_State* thread() { return s_thread; }

private:
    lua_State* m_outer;
    static lua_State* s_thread;
};

// Replaces coroutine.resume and coroutine.wrap of the state's coroutine
// library by ones that behave as Lua's own and mark the coroutine running
// while it runs.
void CC_DLL stage2d_lua_track_coroutines(lua_State* L);

NS_CC_END

#endif
