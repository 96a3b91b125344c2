#ifndef STAGE2D_LUA_CCLUAALLOCATOR_H
#define STAGE2D_LUA_CCLUAALLOCATOR_H

// The memory of a script state. Blocks of up to 256 bytes (values, tables,
// closures, short strings: nearly everything a script makes) come from
// 64 KiB chunks, each cut into blocks of one 16-byte size class and keeping
// its own free list; larger ones from the C library. The collector frees a
// game's garbage among a large live heap of class tables, where the C
// library's allocator costs several times the script's own work; the chunks
// keep that flat.
//
// A chunk whose blocks are all free serves any size class again. Such spare
// chunks go back to the system, so that a burst of garbage does not stay
// resident, but in batches and not all: unmapping costs the process a TLB
// flush on every core its threads run on (about a millisecond on a busy
// machine with the GL driver's threads). Once there are more spares than
// twice the chunks in use (and than 8 MiB), they are given back down to as
// many as are in use (4 MiB at least): the collector's own headroom (it
// lets the heap grow to twice what lives) stays, so that a game's steady
// garbage never goes to the system and back, while what a burst left
// behind does. The highest go, so that what is in use gathers low, and
// neighbours go in one call; chunks are mapped in runs (up to a quarter
// more at once), which makes neighbours.
// When no mapping can be had (an address-space limit), chunks come from the
// C library's heap, which may still hold freed memory. Under
// AddressSanitizer, free and unused blocks are poisoned.

#include <cstddef>

#include "lua.hpp"

namespace stage2d {

class CCLuaAllocator {
public:
    static constexpr size_t kLargest = 256;
    static constexpr size_t kStep = 16;
    static constexpr size_t kChunk = 64 * 1024;
    // empty chunks always kept aside (at most twice as many wait to be
    // given back)
    static constexpr size_t kSpareFloor = 64;
    // the most chunks mapped at once
    static constexpr size_t kLargestRun = 64;

    // What the allocator holds from the system, in bytes.
    struct Usage {
        size_t mapped = 0; // chunks mapped from the system, spares included
        size_t spare = 0;  // of those, empty chunks kept aside
        size_t heap = 0;   // chunks taken from the C library's heap
        size_t large = 0;  // blocks above kLargest
        size_t total() const { return mapped + heap + large; }
    };

    CCLuaAllocator() = default;
    virtual ~CCLuaAllocator();
    CCLuaAllocator(const CCLuaAllocator&) = delete;
    CCLuaAllocator& operator=(const CCLuaAllocator&) = delete;

    // Lua's allocation function, with the allocator as `ud`.
    static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize);

    // A new state on this allocator (with the C library's panic message);
    // null when there is no memory.
    lua_State* newState();

    const Usage& usage() const { return m_usage; }

    // The most the state may hold (Usage::total), 0 for no limit: beyond it
    // an allocation fails as it does when the system has no more memory.
    // `setting` names what raises it, for the report of reaching it (a
    // string that outlives the allocator). A shutdown's reserve goes, and
    // the memory errors are counted anew.
    void setLimit(size_t bytes, const char* setting = nullptr)
    {
        m_limit = bytes;
        m_limitSetting = setting;
        m_reserve = 0;
        m_memoryErrors = 0;
    }
    size_t getLimit() const { return m_limit; }
    const char* getLimitSetting() const { return m_limitSetting; }
    // Whether the allocation failing now was refused by the limit (not by
    // the system); for the refusal observer.
    bool refusedAtLimit() const { return m_refusedAtLimit; }
    // Room for the scripts that end the game: the state may hold a quarter
    // more than a limit (kShutdownReserve at least) from now on, so that
    // they run even when the game filled what the limit allows. The memory
    // errors are counted anew.
    void grantShutdownReserve();
    static constexpr size_t kShutdownReserve = 4 << 20;

    // Counts a memory error of the state being reported: answers how many
    // there were since the limit was set, this one included.
    unsigned countMemoryError() { return ++m_memoryErrors; }

    // The next allocation that takes more memory fails, so that Lua raises
    // its memory error where native code met one of its own.
    void refuseNext() { m_refuseNext = true; }
    // Called with `data` whenever an allocation fails, before Lua raises its
    // memory error: what the state is doing is still there to be read.
    void setRefusalObserver(void (*observer)(void*), void* data)
    {
        m_observer = observer;
        m_observerData = data;
    }

protected:
    // A kChunk-aligned mapping of `count` chunks, or null; and the release
    // of `bytes` from `start` (neighbouring chunks together).
    virtual void* mapChunks(size_t count);
    virtual void unmapChunks(void* start, size_t bytes);

private:
    struct Chunk;

    // `shrinking`: for a block that gets smaller, which Lua counts on never
    // failing; the limit gives way for the one chunk it may need
    void* take(size_t size, bool shrinking = false);
    void give(void* block);
    bool addChunks(bool shrinking);
    Chunk* newChunk(size_t sizeClass, bool shrinking);
    void retire(Chunk* chunk);
    void forget(Chunk* chunk);
    void release(Chunk* chunk);
    bool releaseSpares(size_t keep);
    size_t spareLimit() const;
    bool fits(size_t more) const;
    void* largeAlloc(void* ptr, size_t osize, size_t nsize);
    void* reallocate(void* ptr, size_t osize, size_t nsize);

    // per size class, the chunks with a free block, the one to use first
    Chunk* m_room[kLargest / kStep] = {};
    // empty chunks, the first to be used first
    Chunk* m_spare = nullptr;
    // every chunk, to give back what is left when the allocator goes
    Chunk* m_all = nullptr;
    size_t m_inUse = 0;
    size_t m_spareCount = 0;
    Usage m_usage;
    size_t m_limit = 0;
    const char* m_limitSetting = nullptr;
    bool m_refusedAtLimit = false;
    size_t m_reserve = 0;
    unsigned m_memoryErrors = 0;
    char* m_lastMapped = nullptr;
    bool m_refuseNext = false;
    void (*m_observer)(void*) = nullptr;
    void* m_observerData = nullptr;
};

} // namespace stage2d

#endif
