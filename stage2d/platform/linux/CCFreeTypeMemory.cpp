// The memory FreeType allocates through (see CCFontLibrary.h): an
// allocation the system refuses is counted, and served from a reserve.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/CCFontLibrary.h"
#include "support/CCFailedContent.h"

NS_CC_BEGIN

namespace {

// FreeType allocates through these, so that an allocation the system
// refuses is known whatever FreeType makes of it: it may answer with
// another error than its out-of-memory, or go on without what it could not
// make (a module, a table).
thread_local uint64_t t_freeTypeRefusals = 0;

// And FreeType does not survive every refusal: the context of a hinted
// size's programs, made as its first glyph loads, is written through at
// once when it could not be made. So an allocation the system refuses
// FreeType is served from this reserve instead, and counted as refused all
// the same: the engine takes the call for a shortage, keeps nothing it
// made and retires the face it worked on, which gives the reserve's blocks
// back. They are handed out in turn, and it starts over once every one is
// back; what does not fit it is refused (FreeType copes with a large
// buffer refused).
class FreeTypeReserve {
public:
    void* take(size_t size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t whole = kHeader + (size + kHeader - 1) / kHeader * kHeader;
        if (size > kBytes || whole > kBytes - m_used) {
            return nullptr;
        }
        unsigned char* block = m_bytes + m_used;
        std::memcpy(block, &size, sizeof size);
        m_used += whole;
        ++m_live;
        return block + kHeader;
    }

    bool holds(const void* block) const
    {
        const unsigned char* at = static_cast<const unsigned char*>(block);
        return at >= m_bytes && at < m_bytes + kBytes;
    }

    size_t sizeOf(const void* block) const
    {
        size_t size = 0;
        std::memcpy(&size, static_cast<const unsigned char*>(block) - kHeader, sizeof size);
        return size;
    }

    void give()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_live > 0 && --m_live == 0) {
            m_used = 0;
        }
    }

private:
    // (a block's size before it, keeping FreeType's alignment)
    static const size_t kHeader = 16;
    static const size_t kBytes = 256 * 1024;
    alignas(16) unsigned char m_bytes[kBytes];
    size_t m_used = 0;
    size_t m_live = 0;
    std::mutex m_lock;
};

FreeTypeReserve s_freeTypeReserve;

// A block the system refused: counted, and taken from the reserve.
void* refusedToFreeType(size_t size)
{
    ++t_freeTypeRefusals;
    return s_freeTypeReserve.take(size);
}

void* freeTypeAllocate(FT_Memory, long size)
{
    void* block = std::malloc(static_cast<size_t>(size));
    return block ? block : refusedToFreeType(static_cast<size_t>(size));
}

void freeTypeFree(FT_Memory, void* block)
{
    if (s_freeTypeReserve.holds(block)) {
        s_freeTypeReserve.give();
    } else {
        std::free(block);
    }
}

void* freeTypeReallocate(FT_Memory, long kept, long size, void* block)
{
    const size_t wanted = static_cast<size_t>(size);
    if (s_freeTypeReserve.holds(block)) {
        void* moved = std::malloc(wanted);
        moved = moved ? moved : refusedToFreeType(wanted);
        if (moved) {
            std::memcpy(moved, block, std::min(wanted, s_freeTypeReserve.sizeOf(block)));
            s_freeTypeReserve.give();
        }
        return moved;
    }
    void* moved = std::realloc(block, wanted);
    if (!moved && wanted > 0) {
        moved = refusedToFreeType(wanted);
        if (moved) {
            if (block) {
                std::memcpy(moved, block, std::min(wanted, static_cast<size_t>(std::max(kept, 0L))));
            }
            std::free(block);
        }
    }
    return moved;
}

FT_MemoryRec_ s_freeTypeMemory = {nullptr, freeTypeAllocate, freeTypeFree, freeTypeReallocate};

} // namespace

FT_Memory ccFreeTypeMemory()
{
    return &s_freeTypeMemory;
}

uint64_t ccFreeTypeRefusals()
{
    return t_freeTypeRefusals;
}

bool ccFreeTypeShortSince(uint64_t before)
{
    if (t_freeTypeRefusals == before) {
        return false;
    }
    CCFailedContent::systemFailed(ENOMEM);
    return true;
}

NS_CC_END
