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
// by any means (log lines, the scripts' io library, C modules, a sanitizer's
// report, the programs the process starts) ever waits for a reader that
// does not read, and nothing is lost when the process ends, however it ends.
//
// Each of descriptors 1 and 2 that is a pipe, a terminal or a socket becomes
// a pipe to a small process of the output's own (one pipe for both where
// they are one file, so that their lines keep their order), started here and
// holding the original. It reads the pipes at once into memory and writes
// them as the original takes them, until no writer is left: it outlives this
// process while a program it started still writes. Past 4 MiB waiting, lines
// are dropped, the latest 64 KiB kept, and the dropped ones counted in one
// line where they would have been. A regular file or /dev/null is left as it
// is: it takes every byte at once. What a regular file refuses for a while
// (a full disk) is counted, in one line where it takes lines again.
//
// Standard output is written at each line's end, but into a regular file of
// its own, where it is written in blocks, as C does; what it holds still
// goes out when the process dies of a fault or an abort. A standard output
// of its own carried to the output's process takes this process's lines
// through memory the two share (a copy, not a system call, a line), the
// pipe staying for the programs it starts. To be called in main() before
// anything writes or starts a thread.
void CC_DLL ccTakeOverStandardStreams();

NS_CC_END

#endif
