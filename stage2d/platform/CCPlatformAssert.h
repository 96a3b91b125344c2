#ifndef STAGE2D_PLATFORM_CCPLATFORMASSERT_H
#define STAGE2D_PLATFORM_CCPLATFORMASSERT_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Reports a failed assertion the way the standard one does and stops the
// program. Kept apart from assert() so the macros below stay live whatever
// NDEBUG says.
[[noreturn]] void CC_DLL ccAssertFailed(const char* expr, const char* file, unsigned int line,
                                        const char* function);

NS_CC_END

// The engine's fatal checks: live whatever NDEBUG says, reported as the
// standard assertion reports them.
#define CC_PLATFORM_ASSERT(cond)                                                   \
    do {                                                                           \
        if (!(cond)) {                                                             \
            ::stage2d::ccAssertFailed(#cond, __FILE__, __LINE__, __func__);        \
        }                                                                          \
    } while (0)

// A fatal check whose report is a sentence rather than the condition.
#define CC_PLATFORM_ASSERT_MSG(cond, msg)                                          \
    do {                                                                           \
        if (!(cond)) {                                                             \
            ::stage2d::ccAssertFailed(msg, __FILE__, __LINE__, __func__);          \
        }                                                                          \
    } while (0)

#endif
