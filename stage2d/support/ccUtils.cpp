/*
 * Rounds up to a power of two by copying the highest set bit downwards.
 */
#include "support/ccUtils.h"

#include <cstdint>

NS_CC_BEGIN

unsigned int ccNextPOT(unsigned int x)
{
    // Subtracting first keeps exact powers: 64 goes 63, 63, 64, while 100 goes 99, 127, 128.
    uint32_t v = static_cast<uint32_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}

NS_CC_END
