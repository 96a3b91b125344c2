#ifndef STAGE2D_PLATFORM_LINUX_CCPROCESSMEMORY_H
#define STAGE2D_PLATFORM_LINUX_CCPROCESSMEMORY_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Large blocks (pictures and texture storage of a megabyte or more, grids
// as large as the window) are mapped on their own and go back to the system
// when freed. glibc would otherwise raise its mapping threshold at the first
// such free and serve the next ones from the heap, which then grows by a
// picture at a time while content makes and frees them. Smaller blocks (a
// label's canvas, the GL driver's working buffers, which come and go by the
// hundred at start) stay in the heap, whose free top is kept up to twice
// the threshold, so that making and freeing them costs no mapping and no
// fresh page faults each. Called once, early, by the programs; `fromBytes`
// is for a program that wants another threshold.
constexpr int kCCLargeBlockBytes = 1024 * 1024;
void CC_DLL ccReturnLargeBlocksToTheSystem(int fromBytes = kCCLargeBlockBytes);

NS_CC_END

#endif
