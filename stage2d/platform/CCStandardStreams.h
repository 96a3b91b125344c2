#ifndef STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H
#define STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H

#include <cstddef>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes what the program says for itself (its log lines) to the standard
// output or error (`fd` 1 or 2), through C's streams: in order with what the
// scripts write there (`io.write`). Where the program took its standard
// streams over (the client does, at its start), no write to them ever waits
// for their reader. Any thread.
void CC_DLL ccWriteOwnOutput(int fd, const char* data, size_t size);

// At the process's end: what waits for the outputs gets at most `seconds`
// in all, however slowly they take it, and none once a second stop came or
// comes meanwhile. What is still not written then is dropped, counted in
// one line on each output that takes it. Runs by itself at exit(); an end by
// _exit() calls it first.
void CC_DLL ccFinishOwnOutput(double seconds);

// For a line that ends the process at once (the watchdog's): what waits is
// dropped, counted in one line on each output that takes it at once, and
// the line follows on `fd`'s, never inside another line and never waiting
// for a reader that takes nothing. Takes no memory of the heap.
void CC_DLL ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size);

// A stop came: an end that waits for the outputs waits no longer. Safe in a
// signal handler.
void CC_DLL ccHurryOwnOutput();

NS_CC_END

#endif
