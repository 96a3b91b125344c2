#ifndef STAGE2D_LUA_CCLUATHREADS_H
#define STAGE2D_LUA_CCLUATHREADS_H

#include <atomic>

#include "lua.hpp"

#include "CCLuaHooks.h"
#include "platform/CCPlatformMacros.h"
#include "platform/CCStopRequest.h"

NS_CC_BEGIN

// The script thread that runs now: the state a native call into script code
// was made on, or the coroutine resumed since. Native code reached from a
// script (an engine assertion, a failed allocation) raises its error on it:
// raised on another thread, the error would unwind the wrong call. The
// stop's cutter reads it in a signal handler on the main thread. An object
// marks its state as running for its lifetime (main thread only); entering
// a thread, and coming back to the one before, gives it the cut's hook once
// the stop cuts the work.
class CC_DLL CCLuaRunning {
public:
    explicit CCLuaRunning(lua_State* L)
        : m_outer(s_thread.load(std::memory_order_relaxed))
    {
        s_thread.store(L, std::memory_order_relaxed);
        // a cut from now on reaches L through the cutter, one before is
        // seen here
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (ccStopCut()) {
            ccLuaHearCutOnEntry(L);
        }
    }
    ~CCLuaRunning()
    {
        s_thread.store(m_outer, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_outer && ccStopCut()) {
            ccLuaHearCutOnEntry(m_outer);
        }
    }
    CCLuaRunning(const CCLuaRunning&) = delete;
    CCLuaRunning& operator=(const CCLuaRunning&) = delete;

    // null outside script calls
    static lua_State* thread() { return s_thread.load(); }

private:
    lua_State* m_outer;
    static std::atomic<lua_State*> s_thread;
};

// Replaces coroutine.create, coroutine.resume and coroutine.wrap of the
// state's coroutine library by ones that behave as Lua's own, mark the
// coroutine running while it runs and give a new one the script's hook as
// Lua's would.
void CC_DLL stage2d_lua_track_coroutines(lua_State* L);

NS_CC_END

#endif
