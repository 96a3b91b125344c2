#ifndef STAGE2D_TESTS_SUPPORT_HEAPINUSE_H
#define STAGE2D_TESTS_SUPPORT_HEAPINUSE_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// from the sanitizer runtime (its header does not come with g++)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace stage2d {
namespace test {

// Bytes the process holds on the heap now, every thread's: the sanitizer's
// count in a sanitizer build, the C library's otherwise.
inline size_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace test
} // namespace stage2d

#endif
