#ifndef STAGE2D_LUA_CCLUAMEMORYERROR_H
#define STAGE2D_LUA_CCLUAMEMORYERROR_H

#include <new>

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Where a script ran out of memory. Lua raises its memory error with no
// place and no message handler, and by the time it is reported the stack it
// ran out on is gone: so the place is read when the allocation fails, off
// the script thread that runs, into memory of its own, and the report of
// that memory error says it (as "file:line: not enough memory" and the
// traceback), and that the script memory limit was reached, with the
// setting that raises it, when that is what refused. Scripts' own pcall
// still get Lua's plain message.
class CC_DLL CCLuaMemoryError {
public:
    // The allocator's refusal observer (`allocator`: the CCLuaAllocator of
    // the state): notes the place of the running thread when it is one of
    // that state's, else forgets the last place, and whether the limit
    // refused. Needs no memory.
    static void noteRefusal(void* allocator);

    // The place noted last, taken (a refusal while the error is reported,
    // as in its collection, notes anew).
    static CCLuaMemoryError take();

    // Whether the `count`th memory error of a state (see
    // CCLuaAllocator::countMemoryError; 0: not counted) is reported: the
    // first, and each that doubles the count, so that a game stuck at the
    // limit does not fill the log with the same report every frame.
    static bool reported(unsigned count) { return (count & (count - 1)) == 0; }

    // For a memory error's report (the `count`th, as above): the plain
    // message on top of L becomes one with this place when there is one,
    // what refused, and how many there were. Runs protected; without memory
    // for it the report is logged as it is and false is answered (the
    // message popped).
    bool describe(lua_State* L, unsigned count) const;

    // Raises Lua's memory error on L (the thread running a native function
    // that met std::bad_alloc), noting the place as for any other; does
    // not return.
    static int raise(lua_State* L);

    static constexpr int kLevels = 12;

private:
    void note(lua_State* L);

    bool m_noted = false;
    // the limit that refused, and the setting that raises it
    size_t m_limit = 0;
    const char* m_setting = nullptr;
    char m_where[LUA_IDSIZE + 32] = "";
    char m_traceback[kLevels * (2 * LUA_IDSIZE + 64) + 32] = "";
};

NS_CC_END

// A bound function's way out when its native call met std::bad_alloc: Lua's
// memory error, raised on the thread that called. The generated bindings
// catch it themselves; a hand-written one is registered through this.
template <lua_CFunction F>
int stage2d_lua_guarded(lua_State* L)
{
    try {
        return F(L);
    } catch (const std::bad_alloc&) {
    }
    return ::stage2d::CCLuaMemoryError::raise(L);
}

#endif
