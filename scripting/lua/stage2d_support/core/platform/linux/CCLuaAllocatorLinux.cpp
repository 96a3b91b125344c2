// The script allocator's chunks come straight from the kernel, so whole free
// runs can go back to it.

#include "CCLuaAllocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace stage2d {

namespace {

bool aligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (CCLuaAllocator::kChunk - 1)) == 0;
}

} // namespace

void* CCLuaAllocator::mapChunks(size_t count)
{
    const size_t bytes = count * kChunk;
    const int prot = PROT_READ | PROT_WRITE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    // The kernel hands out neighbouring ranges: right below the last run is
    // aligned already and needs no trimming.
    if (m_lastMapped && reinterpret_cast<uintptr_t>(m_lastMapped) > bytes) {
        void* p = mmap(m_lastMapped - bytes, bytes, prot, flags, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        if (aligned(p)) {
            m_lastMapped = static_cast<char*>(p);
            return p;
        }
        munmap(p, bytes);
    }
    void* p = mmap(nullptr, bytes + kChunk, prot, flags, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    char* start = static_cast<char*>(p);
    char* run = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kChunk - 1) & ~(kChunk - 1));
    if (run > start) {
        munmap(start, run - start);
    }
    if (run + bytes < start + bytes + kChunk) {
        munmap(run + bytes, start + bytes + kChunk - (run + bytes));
    }
    m_lastMapped = run;
    return run;
}

void CCLuaAllocator::unmapChunks(void* start, size_t bytes)
{
    munmap(start, bytes);
}

} // namespace stage2d
