#ifndef STAGE2D_PLATFORM_LINUX_CCLEAKCHECK_H
#define STAGE2D_PLATFORM_LINUX_CCLEAKCHECK_H

#include "platform/CCPlatformMacros.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

NS_CC_BEGIN

// The leak check of a sanitizer build: what this thread allocates while
// paused is never reported as leaked (a system library's records that
// nobody can free). Pauses nest; other builds have no leak check.
inline void ccPauseLeakCheck(bool paused)
{
#if defined(__SANITIZE_ADDRESS__)
    if (paused) {
        __lsan_disable();
    } else {
        __lsan_enable();
    }
#endif
}

NS_CC_END

#endif
