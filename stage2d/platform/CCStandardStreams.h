#ifndef STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H
#define STAGE2D_PLATFORM_CCSTANDARDSTREAMS_H

#include <cstddef>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes what the program says for itself (its log lines) to the standard
// output or error (`fd` 1 or 2) without ever waiting for it: a pipe nobody
// reads (`client GAME | less` before the pager scrolls) or a terminal
// paused with Ctrl-S would otherwise hold the thread that writes, and with
// it a stop. What the output does not take at once waits, in order, and a
// thread of its own writes it as the output takes it, however slowly; only
// a line that finds 4 MiB waiting is dropped, counted in one line where the
// output takes lines again. Any thread.
void CC_DLL ccWriteOwnOutput(int fd, const char* data, size_t size);

// At the process's end: writes what waits, waiting for the outputs while
// they take it, until one has taken nothing for `seconds` (none once a
// second stop came). What still waits then is dropped, counted in one line
// on the standard error (into a full pipe, which is made larger for it).
// Runs by itself at exit() once a line has waited; an end by _exit() calls
// it first.
void CC_DLL ccFinishOwnOutput(double seconds);

// The same in one attempt, with no lock and no memory of the heap, for a
// line that ends the process (the watchdog's): what is not taken at once
// is dropped.
void CC_DLL ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size);

NS_CC_END

#endif
