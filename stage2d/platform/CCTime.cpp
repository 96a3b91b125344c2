#include "platform/CCTime.h"

#include <sys/time.h>

NS_CC_BEGIN

int CCTime::gettimeofdayStage2d(struct cc_timeval* tp, void* tzp)
{
    CC_UNUSED_PARAM(tzp);
    if (tp) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        tp->tv_sec = now.tv_sec;
        tp->tv_usec = now.tv_usec;
    }
    return 0;
}

NS_CC_END
