#include "CCLuaAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define STAGE2D_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define STAGE2D_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define STAGE2D_POISON(p, n) ((void)(p), (void)(n))
#define STAGE2D_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace stage2d {

// The head of a chunk; its blocks follow.
struct CCLuaAllocator::Chunk {
    Chunk* next = nullptr; // in its class's list of chunks with room, or among the spares
    Chunk* prev = nullptr;
    Chunk* allNext = nullptr;
    Chunk* allPrev = nullptr;
    void* free = nullptr; // freed blocks
    char* fresh = nullptr; // the first block never handed out
    unsigned live = 0;
    unsigned whole = 0; // the size of its blocks
    unsigned sizeClass = 0;
    bool listed = false; // in its class's list
    bool fromHeap = false;
};

namespace {

const size_t kHeader = 64;

size_t sizeClassOf(size_t size)
{
    return (size - 1) / CCLuaAllocator::kStep;
}

char* chunkEnd(void* chunk)
{
    return static_cast<char*>(chunk) + CCLuaAllocator::kChunk;
}

bool aligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (CCLuaAllocator::kChunk - 1)) == 0;
}

int panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message ? message : "?");
    return 0;
}

} // namespace

CCLuaAllocator::~CCLuaAllocator()
{
    while (m_all) {
        release(m_all);
    }
}

void* CCLuaAllocator::mapChunk()
{
    const int prot = PROT_READ | PROT_WRITE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    // The kernel hands out neighbouring ranges: right below the last chunk
    // is aligned already and needs no trimming.
    if (m_lastMapped) {
        void* p = mmap(m_lastMapped - kChunk, kChunk, prot, flags, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        if (aligned(p)) {
            m_lastMapped = static_cast<char*>(p);
            return p;
        }
        munmap(p, kChunk);
    }
    void* p = mmap(nullptr, 2 * kChunk, prot, flags, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    char* start = static_cast<char*>(p);
    char* chunk = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kChunk - 1) & ~(kChunk - 1));
    if (chunk > start) {
        munmap(start, chunk - start);
    }
    if (chunk + kChunk < start + 2 * kChunk) {
        munmap(chunk + kChunk, start + 2 * kChunk - (chunk + kChunk));
    }
    m_lastMapped = chunk;
    return chunk;
}

void CCLuaAllocator::unmapChunk(void* chunk)
{
    munmap(chunk, kChunk);
}

bool CCLuaAllocator::fits(size_t more) const
{
    return m_limit == 0 || (m_usage.total() <= m_limit && more <= m_limit - m_usage.total());
}

size_t CCLuaAllocator::spareLimit() const
{
    return m_inUse / 4 > kSpareFloor ? m_inUse / 4 : kSpareFloor;
}

CCLuaAllocator::Chunk* CCLuaAllocator::newChunk(size_t sizeClass)
{
    static_assert(sizeof(Chunk) <= kHeader, "a chunk's head fits before its first block");
    Chunk* chunk = m_spare;
    if (chunk) {
        m_spare = chunk->next;
        --m_spareCount;
        m_usage.spare -= kChunk;
    } else {
        if (!fits(kChunk)) {
            return nullptr;
        }
        bool fromHeap = false;
        void* memory = mapChunk();
        if (!memory) {
            // the C library's heap may hold freed memory where no new
            // mapping is to be had
            fromHeap = true;
            if (posix_memalign(&memory, kChunk, kChunk) != 0) {
                return nullptr;
            }
        }
        chunk = new (memory) Chunk();
        chunk->fromHeap = fromHeap;
        chunk->allNext = m_all;
        if (m_all) {
            m_all->allPrev = chunk;
        }
        m_all = chunk;
        (fromHeap ? m_usage.heap : m_usage.mapped) += kChunk;
        STAGE2D_POISON(static_cast<char*>(memory) + kHeader, kChunk - kHeader);
    }
    chunk->free = nullptr;
    chunk->fresh = reinterpret_cast<char*>(chunk) + kHeader;
    chunk->live = 0;
    chunk->sizeClass = static_cast<unsigned>(sizeClass);
    chunk->whole = static_cast<unsigned>((sizeClass + 1) * kStep);
    chunk->prev = nullptr;
    chunk->next = m_room[sizeClass];
    if (chunk->next) {
        chunk->next->prev = chunk;
    }
    m_room[sizeClass] = chunk;
    chunk->listed = true;
    ++m_inUse;
    return chunk;
}

void* CCLuaAllocator::take(size_t size)
{
    const size_t c = sizeClassOf(size);
    Chunk* chunk = m_room[c];
    if (!chunk) {
        chunk = newChunk(c);
        if (!chunk) {
            return nullptr;
        }
    }
    void* block = chunk->free;
    if (block) {
        STAGE2D_UNPOISON(block, sizeof(void*));
        chunk->free = *static_cast<void**>(block);
    } else {
        block = chunk->fresh;
        chunk->fresh += chunk->whole;
    }
    ++chunk->live;
    if (!chunk->free && chunk->fresh + chunk->whole > chunkEnd(chunk)) {
        // full: out of the list until a block comes back
        m_room[c] = chunk->next;
        if (chunk->next) {
            chunk->next->prev = nullptr;
        }
        chunk->listed = false;
    }
    STAGE2D_UNPOISON(block, size);
    return block;
}

void CCLuaAllocator::give(void* block)
{
    Chunk* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(kChunk - 1));
    STAGE2D_POISON(block, chunk->whole);
    STAGE2D_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = chunk->free;
    STAGE2D_POISON(block, sizeof(void*));
    chunk->free = block;
    if (!chunk->listed) {
        chunk->prev = nullptr;
        chunk->next = m_room[chunk->sizeClass];
        if (chunk->next) {
            chunk->next->prev = chunk;
        }
        m_room[chunk->sizeClass] = chunk;
        chunk->listed = true;
    }
    if (--chunk->live == 0) {
        retire(chunk);
    }
}

void CCLuaAllocator::retire(Chunk* chunk)
{
    // every block is free (and poisoned): the chunk can serve any class
    if (chunk->prev) {
        chunk->prev->next = chunk->next;
    } else {
        m_room[chunk->sizeClass] = chunk->next;
    }
    if (chunk->next) {
        chunk->next->prev = chunk->prev;
    }
    chunk->listed = false;
    --m_inUse;
    if (!chunk->fromHeap && m_spareCount < spareLimit()) {
        chunk->next = m_spare;
        m_spare = chunk;
        ++m_spareCount;
        m_usage.spare += kChunk;
    } else {
        release(chunk);
    }
    releaseSpares(spareLimit());
}

void CCLuaAllocator::release(Chunk* chunk)
{
    if (chunk->allPrev) {
        chunk->allPrev->allNext = chunk->allNext;
    } else {
        m_all = chunk->allNext;
    }
    if (chunk->allNext) {
        chunk->allNext->allPrev = chunk->allPrev;
    }
    const bool fromHeap = chunk->fromHeap;
    chunk->~Chunk();
    STAGE2D_UNPOISON(chunk, kChunk);
    if (fromHeap) {
        m_usage.heap -= kChunk;
        free(chunk);
    } else {
        m_usage.mapped -= kChunk;
        unmapChunk(chunk);
    }
}

bool CCLuaAllocator::releaseSpares(size_t keep)
{
    bool released = false;
    while (m_spareCount > keep) {
        Chunk* chunk = m_spare;
        m_spare = chunk->next;
        --m_spareCount;
        m_usage.spare -= kChunk;
        release(chunk);
        released = true;
    }
    return released;
}

void* CCLuaAllocator::largeAlloc(void* ptr, size_t osize, size_t nsize)
{
    const size_t more = nsize > osize ? nsize - osize : 0;
    if (!fits(more) && !(releaseSpares(0) && fits(more))) {
        return nullptr;
    }
    // the spare chunks go back to the system before the system says no
    bool retried = false;
    for (;;) {
        void* block = realloc(ptr, nsize);
        if (block) {
            m_usage.large = m_usage.large - osize + nsize;
            return block;
        }
        if (retried || !releaseSpares(0)) {
            return nullptr;
        }
        retried = true;
    }
}

void* CCLuaAllocator::allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    CCLuaAllocator* self = static_cast<CCLuaAllocator*>(ud);
    if (!ptr) {
        osize = 0;
    }
    // Lua gives a block's size back exactly: the size tells where it came
    // from (a block moved within the chunks keeps to them)
    const bool inChunk = ptr && osize <= kLargest;
    if (nsize == 0) {
        if (inChunk) {
            self->give(ptr);
        } else if (ptr) {
            free(ptr);
            self->m_usage.large -= osize;
        }
        return nullptr;
    }
    if (nsize <= kLargest) {
        if (inChunk) {
            Chunk* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(ptr) & ~(kChunk - 1));
            if (sizeClassOf(nsize) == chunk->sizeClass) {
                STAGE2D_POISON(ptr, chunk->whole);
                STAGE2D_UNPOISON(ptr, nsize);
                return ptr;
            }
            void* block = self->take(nsize);
            if (!block) {
                if (nsize > chunk->whole) {
                    return nullptr;
                }
                // a block that cannot move smaller stays where it is
                STAGE2D_POISON(ptr, chunk->whole);
                STAGE2D_UNPOISON(ptr, nsize);
                return ptr;
            }
            memcpy(block, ptr, osize < nsize ? osize : nsize);
            self->give(ptr);
            return block;
        }
        void* block = self->take(nsize);
        if (block && ptr) {
            memcpy(block, ptr, nsize);
            free(ptr);
            self->m_usage.large -= osize;
        }
        return block;
    }
    if (inChunk) {
        void* block = self->largeAlloc(nullptr, 0, nsize);
        if (block) {
            memcpy(block, ptr, osize);
            self->give(ptr);
        }
        return block;
    }
    return self->largeAlloc(ptr, osize, nsize);
}

lua_State* CCLuaAllocator::newState()
{
    lua_State* L = lua_newstate(&CCLuaAllocator::allocate, this);
    if (L) {
        lua_atpanic(L, panic);
    }
    return L;
}

} // namespace stage2d
