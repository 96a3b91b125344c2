#ifndef STAGE2D_LUA_CCLUAALLOCATOR_H
#define STAGE2D_LUA_CCLUAALLOCATOR_H

// The memory of a script state. Blocks of up to 256 bytes (values, tables,
// closures, short strings: nearly everything a script makes) come from
// free lists per 16-byte size, refilled from 64 KiB chunks; larger ones from
// the C library. The collector frees a game's garbage among a large live
// heap of class tables, where the C library's allocator costs several times
// the script's own work; the free lists keep that flat. Memory goes back to
// the system when the state is closed (the allocator destroyed after it).
// Under AddressSanitizer, free and unused blocks are poisoned.

#include <cstddef>
#include <vector>

#include "lua.hpp"

namespace stage2d {

class CCLuaAllocator {
public:
    static const size_t kLargest = 256;
    static const size_t kStep = 16;
    static const size_t kChunk = 64 * 1024;

    CCLuaAllocator() = default;
    ~CCLuaAllocator();
    CCLuaAllocator(const CCLuaAllocator&) = delete;
    CCLuaAllocator& operator=(const CCLuaAllocator&) = delete;

    // Lua's allocation function, with the allocator as `ud`.
    static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize);

    // A new state on this allocator (with the C library's panic message);
    // null when there is no memory.
    lua_State* newState();

private:
    void* take(size_t size);
    void give(void* block, size_t size);

    void* m_free[kLargest / kStep] = {};
    std::vector<void*> m_chunks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

} // namespace stage2d

#endif
