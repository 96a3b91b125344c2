#ifndef STAGE2D_PLATFORM_CCPLATFORMASSERT_H
#define STAGE2D_PLATFORM_CCPLATFORMASSERT_H

#include "script_support/CCScriptSupport.h"

// The platform layer's fatal checks: live whatever NDEBUG says, reported as
// the standard assertion reports them.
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
