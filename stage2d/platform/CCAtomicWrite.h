#ifndef STAGE2D_PLATFORM_CCATOMICWRITE_H
#define STAGE2D_PLATFORM_CCATOMICWRITE_H

#include <cstddef>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Replaces the file at path with the given bytes so that a crash at any point
// leaves either the old file or the complete new one: the bytes go to a new
// file beside the target, which is synced and then renamed over it. False
// when any step fails; the target is then unchanged.
bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size);

// Called after the temporary file is complete and synced, before it replaces
// the target. Returning false stops the write right there, as a crash would:
// the temporary file stays, the target is untouched, the write reports false.
// For tests; null removes the hook.
typedef bool (*CCAtomicWriteHook)(const std::string& tempPath);
void ccSetAtomicWriteHook(CCAtomicWriteHook hook);

NS_CC_END

#endif
