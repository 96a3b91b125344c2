#ifndef STAGE2D_PLATFORM_LINUX_CCOUTOFMEMORY_H
#define STAGE2D_PLATFORM_LINUX_CCOUTOFMEMORY_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// An exception nobody catches ends the program. When it is std::bad_alloc
// (on any thread: the process ran out of memory), the program ends with the
// one line "<program>: the process ran out of memory" on standard error and
// status 1, said once however many threads meet it; any other exception is
// reported by the runtime as before. `program` must outlive the process.
void CC_DLL ccEndPlainlyWhenOutOfMemory(const char* program);

NS_CC_END

#endif
