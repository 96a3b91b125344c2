#include "platform/linux/CCProcessMemory.h"

#include <malloc.h>

NS_CC_BEGIN

void ccReturnLargeBlocksToTheSystem()
{
    // glibc's default threshold, fixed: a fixed value turns off its raising
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

NS_CC_END
