#ifndef STAGE2D_PLATFORM_LINUX_CCATOMICFILE_H
#define STAGE2D_PLATFORM_LINUX_CCATOMICFILE_H

#include <cstdio>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes a file so that readers see either the old contents or the whole
// new contents: write() fills a temporary file beside the target, which is
// flushed, synced and renamed over the target only when write() succeeded.
// Returns the real result; on failure the target is left as it was.
typedef bool (*CCFileWriteFn)(FILE* fp, void* context);
bool writeFileAtomically(const char* path, CCFileWriteFn write, void* context);

NS_CC_END

#endif
