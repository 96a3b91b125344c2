#ifndef STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H
#define STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H

#include <cstddef>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes what the program says for itself (its log lines) to the standard
// output or error (`fd` 1 or 2), through C's streams: in order with what the
// scripts write there (`io.write`). A line the output refused for a while (a
// full disk) is counted in a line of its own once it takes lines again. Any
// thread.
void CC_DLL ccWriteOwnOutput(int fd, const char* data, size_t size);

// At the process's end by _exit(): what C's standard streams hold goes to
// their descriptors. Nothing waits for a reader: where the program took its
// streams over, their own process writes them on after this one has ended.
void CC_DLL ccFinishOwnOutput();

// For a line that ends the process at once (the watchdog's): what C's
// streams hold goes first (unless another thread holds them), then the line,
// on `fd`. Takes no memory of the heap.
void CC_DLL ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size);

NS_CC_END

#endif
