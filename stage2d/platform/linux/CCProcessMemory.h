#ifndef STAGE2D_PLATFORM_LINUX_CCPROCESSMEMORY_H
#define STAGE2D_PLATFORM_LINUX_CCPROCESSMEMORY_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Large blocks (pictures, texture storage, grids as large as the window) are
// mapped on their own and go back to the system when freed. glibc would
// otherwise raise its mapping threshold at the first such free and serve the
// next ones from the heap, which then grows by a picture at a time while
// content makes and frees them. Called once, early, by the programs.
void CC_DLL ccReturnLargeBlocksToTheSystem();

NS_CC_END

#endif
