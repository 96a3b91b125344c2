#ifndef STAGE2D_ACTIONS_CCACTIONMAKING_H
#define STAGE2D_ACTIONS_CCACTIONMAKING_H

#include <cstdlib>

#include "platform/CCPlatformMacros.h"

// What the actions' creators and steps share (the actions' own sources
// include it; nothing outside them does).

NS_CC_BEGIN

// pi as a float.
const float kActionPi = 3.1415927f;

// A new action handed back autoreleased.
template <class T>
T* autoreleased(T* pAction)
{
    pAction->autorelease();
    return pAction;
}

// An offset in -range..range-1 from the C library generator; none for a
// range of 0.
inline float randomOffset(int range)
{
    if (range == 0) {
        return 0;
    }
    long long span = 2LL * range;
    return static_cast<float>(static_cast<long long>(rand()) % span - range);
}

NS_CC_END

#endif
