#include "CCLuaAllocator.h"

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

namespace {

size_t sizeClass(size_t size)
{
    return (size - 1) / CCLuaAllocator::kStep;
}

bool small(size_t size)
{
    return size > 0 && size <= CCLuaAllocator::kLargest;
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
    for (void* chunk : m_chunks) {
        STAGE2D_UNPOISON(chunk, kChunk);
        free(chunk);
    }
}

void* CCLuaAllocator::take(size_t size)
{
    const size_t c = sizeClass(size);
    void* block = m_free[c];
    if (block) {
        STAGE2D_UNPOISON(block, sizeof(void*));
        m_free[c] = *static_cast<void**>(block);
    } else {
        const size_t whole = (c + 1) * kStep;
        if (m_left < whole) {
            // the rest of the chunk stays unused
            char* chunk = static_cast<char*>(malloc(kChunk));
            if (!chunk) {
                return nullptr;
            }
            try {
                m_chunks.push_back(chunk);
            } catch (const std::bad_alloc&) {
                free(chunk);
                return nullptr;
            }
            STAGE2D_POISON(chunk, kChunk);
            m_next = chunk;
            m_left = kChunk;
        }
        block = m_next;
        m_next += whole;
        m_left -= whole;
    }
    STAGE2D_UNPOISON(block, size);
    return block;
}

void CCLuaAllocator::give(void* block, size_t size)
{
    const size_t c = sizeClass(size);
    STAGE2D_POISON(block, (c + 1) * kStep);
    STAGE2D_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = m_free[c];
    STAGE2D_POISON(block, sizeof(void*));
    m_free[c] = block;
}

void* CCLuaAllocator::allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    CCLuaAllocator* self = static_cast<CCLuaAllocator*>(ud);
    // Lua gives a block's size back exactly: the size tells where it came from
    const bool fromLists = ptr && small(osize);
    if (nsize == 0) {
        if (fromLists) {
            self->give(ptr, osize);
        } else {
            free(ptr);
        }
        return nullptr;
    }
    if (small(nsize)) {
        if (fromLists && sizeClass(osize) == sizeClass(nsize)) {
            STAGE2D_POISON(ptr, (sizeClass(nsize) + 1) * kStep);
            STAGE2D_UNPOISON(ptr, nsize);
            return ptr;
        }
        void* block = self->take(nsize);
        if (block && ptr) {
            memcpy(block, ptr, osize < nsize ? osize : nsize);
            if (fromLists) {
                self->give(ptr, osize);
            } else {
                free(ptr);
            }
        }
        return block;
    }
    if (fromLists) {
        void* block = malloc(nsize);
        if (block) {
            memcpy(block, ptr, osize);
            self->give(ptr, osize);
        }
        return block;
    }
    return realloc(ptr, nsize);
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
