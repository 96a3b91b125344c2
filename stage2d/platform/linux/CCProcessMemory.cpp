#include "platform/linux/CCProcessMemory.h"

#include <malloc.h>

NS_CC_BEGIN

void ccReturnLargeBlocksToTheSystem(int fromBytes)
{
    // Fixed, so glibc does not raise it at the first such free; a fixed
    // threshold leaves the heap's trimming at its default of 128 KiB, which
    // would give back (and fault in again) the top of the heap at every
    // canvas freed there, so it follows the threshold as glibc's own does.
    mallopt(M_MMAP_THRESHOLD, fromBytes);
    mallopt(M_TRIM_THRESHOLD, 2 * fromBytes);
}

NS_CC_END
