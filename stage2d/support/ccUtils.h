#ifndef STAGE2D_SUPPORT_CCUTILS_H
#define STAGE2D_SUPPORT_CCUTILS_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Smallest power of two >= x for 1 <= x <= 2^31, in 32-bit unsigned
// arithmetic: 0 gives 0, and anything above 2^31 wraps to 0.
CC_DLL unsigned int ccNextPOT(unsigned int x);

NS_CC_END

#endif
