#ifndef STAGE2D_TESTS_SUPPORT_LINUX_SLEEPFOR_H
#define STAGE2D_TESTS_SUPPORT_LINUX_SLEEPFOR_H

/* The tests' native stand-ins for work that holds its caller for real (a
   long native call, slow storage): a sleep of the given seconds on the
   system's clock that looks for no stop and that the process's signals do
   not cut short. C, for the modules and libraries the tests build in C. */

#include <errno.h>
#include <time.h>

static inline void stage2dTestSleepFor(double seconds)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += (time_t)seconds;
    until.tv_nsec += (long)((seconds - (double)(time_t)seconds) * 1e9);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
    }
}

#endif
