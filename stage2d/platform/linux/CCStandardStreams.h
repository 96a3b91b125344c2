#ifndef STAGE2D_PLATFORM_LINUX_CCSTANDARDSTREAMS_H
#define STAGE2D_PLATFORM_LINUX_CCSTANDARDSTREAMS_H

#include <cstddef>

#include "platform/CCPlatformMacros.h"
#include "platform/CCStandardStreams.h"

NS_CC_BEGIN

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input
// for reading, the others for writing). A program started with one closed
// (`2>&-`, as some launchers do) would otherwise hand that number to the
// first file or socket it opens, and its log lines would be written there.
// Called first thing in main(), before anything opens a descriptor.
void CC_DLL ccOpenClosedStandardStreams();

NS_CC_END

#endif
