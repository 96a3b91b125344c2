/*
 * Reads the system clock once, in microseconds, and splits that single reading into seconds and
 * remainder, so both fields belong to the same instant.
 */
#include "platform/CCTime.h"

#include <chrono>

NS_CC_BEGIN

int CCTime::gettimeofdayStage2d(struct cc_timeval* tp, void* tzp)
{
    if (tp) {
        const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        tp->tv_sec = static_cast<long>(micros / 1000000);
        tp->tv_usec = static_cast<long>(micros % 1000000);
    }
    return 0;
}

NS_CC_END
