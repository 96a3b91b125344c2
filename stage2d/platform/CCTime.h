#ifndef STAGE2D_PLATFORM_CCTIME_H
#define STAGE2D_PLATFORM_CCTIME_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Time of day in seconds and microseconds.
struct cc_timeval {
    long tv_sec;
    long tv_usec;
};

class CC_DLL CCTime {
public:
    // Fills tv (when not null) with the time of day; always 0.
    static int gettimeofdayStage2d(struct cc_timeval* tp, void* tzp);
};

NS_CC_END

#endif
