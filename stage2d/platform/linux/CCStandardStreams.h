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

// Takes the standard output and error over, so that nothing written there
// by any means (log lines, the scripts' io library, C modules, the programs
// the process starts) ever waits for a reader that does not read. Each of
// descriptors 1 and 2 becomes a pipe of the process's own, drained at once
// into a queue of its stream; a thread writes the queue to the stream's
// original file as that takes it, and may wait there as long as it takes.
// The original is never opened again, so it holds for any user. Standard
// output is line-buffered where it was a terminal, and otherwise flushed
// within a tenth of a second. One that is /dev/null is left as it is, and
// both are in a process allowed fewer than 64 descriptors. To be called in
// main() before anything writes or starts a thread, with the signals the
// process acts on held.
void CC_DLL ccTakeOverStandardStreams();

NS_CC_END

#endif
