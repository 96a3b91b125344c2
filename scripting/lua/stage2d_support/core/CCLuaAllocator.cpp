#include "CCLuaAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CCCommon.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define STAGE2D_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define STAGE2D_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
// The leak checker scans the heap, not mappings: what the state's values
// point to (its large blocks, engine objects) would look leaked while the
// state is open (a process ending by os.exit).
#define STAGE2D_SCANNED(p, n) __lsan_register_root_region((p), (n))
#define STAGE2D_UNSCANNED(p, n) __lsan_unregister_root_region((p), (n))
#else
#define STAGE2D_POISON(p, n) ((void)(p), (void)(n))
#define STAGE2D_UNPOISON(p, n) ((void)(p), (void)(n))
#define STAGE2D_SCANNED(p, n) ((void)(p), (void)(n))
#define STAGE2D_UNSCANNED(p, n) ((void)(p), (void)(n))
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

// A merge sort of a list linked through `next`, by address.
template <typename Node>
Node* sortByAddress(Node* list)
{
    if (!list || !list->next) {
        return list;
    }
    Node* slow = list;
    for (Node* fast = list->next; fast && fast->next; fast = fast->next->next) {
        slow = slow->next;
    }
    Node* second = slow->next;
    slow->next = nullptr;
    Node* a = sortByAddress(list);
    Node* b = sortByAddress(second);
    Node* head = nullptr;
    Node** tail = &head;
    while (a && b) {
        Node** least = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? &a : &b;
        *tail = *least;
        tail = &(*least)->next;
        *least = (*least)->next;
    }
    *tail = a ? a : b;
    return head;
}

int panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    // (Lua exits after it: the exit writes what waits)
    CCLog("PANIC: unprotected error in call to Lua API (%s)", message ? message : "?");
    return 0;
}

} // namespace

CCLuaAllocator::~CCLuaAllocator()
{
    releaseSpares(0);
    while (m_all) {
        release(m_all);
    }
}

bool CCLuaAllocator::fits(size_t more) const
{
    const size_t limit = m_limit + m_reserve;
    return m_limit == 0 || (m_usage.total() <= limit && more <= limit - m_usage.total());
}

size_t CCLuaAllocator::spareLimit() const
{
    return m_inUse > kSpareFloor ? m_inUse : kSpareFloor;
}

bool CCLuaAllocator::addChunks(bool shrinking)
{
    // A run grows the chunks by up to a quarter at once, so that a growing
    // state has neighbours to give back together later.
    size_t count = m_inUse / 4 < kLargestRun ? m_inUse / 4 : kLargestRun;
    count = count > 1 && fits(count * kChunk) ? count : 1;
    if (!shrinking && !fits(kChunk)) {
        m_refusedAtLimit = true;
        return false;
    }
    bool fromHeap = false;
    char* memory = static_cast<char*>(mapChunks(count));
    if (!memory && count > 1) {
        count = 1;
        memory = static_cast<char*>(mapChunks(count));
    }
    if (!memory) {
        // the C library's heap may hold freed memory where no new mapping
        // is to be had
        fromHeap = true;
        void* block = nullptr;
        if (posix_memalign(&block, kChunk, kChunk) != 0) {
            return false;
        }
        memory = static_cast<char*>(block);
    }
    // the lowest first
    for (size_t i = count; i-- > 0;) {
        Chunk* chunk = new (memory + i * kChunk) Chunk();
        chunk->fromHeap = fromHeap;
        chunk->allNext = m_all;
        if (m_all) {
            m_all->allPrev = chunk;
        }
        m_all = chunk;
        if (!fromHeap) {
            STAGE2D_SCANNED(chunk, kChunk);
        }
        STAGE2D_POISON(reinterpret_cast<char*>(chunk) + kHeader, kChunk - kHeader);
        chunk->next = m_spare;
        m_spare = chunk;
    }
    (fromHeap ? m_usage.heap : m_usage.mapped) += count * kChunk;
    m_spareCount += count;
    m_usage.spare += count * kChunk;
    return true;
}

CCLuaAllocator::Chunk* CCLuaAllocator::newChunk(size_t sizeClass, bool shrinking)
{
    static_assert(sizeof(Chunk) <= kHeader, "a chunk's head fits before its first block");
    if (!m_spare && !addChunks(shrinking)) {
        return nullptr;
    }
    Chunk* chunk = m_spare;
    m_spare = chunk->next;
    --m_spareCount;
    m_usage.spare -= kChunk;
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

void* CCLuaAllocator::take(size_t size, bool shrinking)
{
    const size_t c = sizeClassOf(size);
    Chunk* chunk = m_room[c];
    if (!chunk) {
        chunk = newChunk(c, shrinking);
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
    if (chunk->fromHeap) {
        // the heap's memory goes back to it at once (no system call)
        release(chunk);
        return;
    }
    chunk->next = m_spare;
    m_spare = chunk;
    ++m_spareCount;
    m_usage.spare += kChunk;
    const size_t keep = spareLimit();
    if (m_spareCount > 2 * keep) {
        releaseSpares(keep);
    }
}

void CCLuaAllocator::forget(Chunk* chunk)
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
    if (!fromHeap) {
        STAGE2D_UNSCANNED(chunk, kChunk);
    }
    (fromHeap ? m_usage.heap : m_usage.mapped) -= kChunk;
}

void CCLuaAllocator::release(Chunk* chunk)
{
    const bool fromHeap = chunk->fromHeap;
    forget(chunk);
    if (fromHeap) {
        free(chunk);
    } else {
        unmapChunks(chunk, kChunk);
    }
}

bool CCLuaAllocator::releaseSpares(size_t keep)
{
    if (m_spareCount <= keep) {
        return false;
    }
    // The lowest `keep` stay, so that what is in use gathers low and what is
    // above empties whole; the others go in address order, neighbours in
    // one call.
    m_spare = sortByAddress(m_spare);
    Chunk** link = &m_spare;
    for (size_t i = 0; i < keep; ++i) {
        link = &(*link)->next;
    }
    Chunk* going = *link;
    *link = nullptr;
    m_usage.spare -= (m_spareCount - keep) * kChunk;
    m_spareCount = keep;
    while (going) {
        char* start = reinterpret_cast<char*>(going);
        size_t bytes = 0;
        do {
            Chunk* next = going->next;
            forget(going);
            bytes += kChunk;
            going = next;
        } while (going && reinterpret_cast<char*>(going) == start + bytes);
        unmapChunks(start, bytes);
    }
    return true;
}

void* CCLuaAllocator::largeAlloc(void* ptr, size_t osize, size_t nsize)
{
    const size_t more = nsize > osize ? nsize - osize : 0;
    if (more > 0 && !fits(more) && !(releaseSpares(0) && fits(more))) {
        m_refusedAtLimit = true;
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
    void* block;
    if (self->m_refuseNext && nsize > osize) {
        self->m_refuseNext = false;
        block = nullptr;
    } else {
        block = self->reallocate(ptr, osize, nsize);
    }
    if (!block && nsize > 0) {
        if (self->m_observer) {
            self->m_observer(self->m_observerData);
        }
        self->m_refusedAtLimit = false;
    }
    return block;
}

void CCLuaAllocator::grantShutdownReserve()
{
    if (m_limit == 0 || m_reserve != 0) {
        return;
    }
    m_reserve = m_limit / 4 > kShutdownReserve ? m_limit / 4 : kShutdownReserve;
    m_memoryErrors = 0;
}

void* CCLuaAllocator::reallocate(void* ptr, size_t osize, size_t nsize)
{
    // Lua gives a block's size back exactly: the size tells where it came
    // from (a block moved within the chunks keeps to them)
    const bool inChunk = ptr && osize <= kLargest;
    if (nsize == 0) {
        if (inChunk) {
            give(ptr);
        } else if (ptr) {
            free(ptr);
            m_usage.large -= osize;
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
            void* block = take(nsize);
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
            give(ptr);
            return block;
        }
        // a large block going small gives back more than a chunk takes
        void* block = take(nsize, ptr != nullptr);
        if (block && ptr) {
            memcpy(block, ptr, nsize);
            free(ptr);
            m_usage.large -= osize;
        }
        return block;
    }
    if (inChunk) {
        void* block = largeAlloc(nullptr, 0, nsize);
        if (block) {
            memcpy(block, ptr, osize);
            give(ptr);
        }
        return block;
    }
    return largeAlloc(ptr, osize, nsize);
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
