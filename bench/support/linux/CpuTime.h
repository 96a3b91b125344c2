#ifndef STAGE2D_BENCH_SUPPORT_CPUTIME_H
#define STAGE2D_BENCH_SUPPORT_CPUTIME_H

// CPU time, in seconds, of the process, of the calling thread, or of a
// thread read from another one (a server's threads, taken out of the
// process's to leave the client's).

#include <pthread.h>
#include <time.h>

namespace bench {

inline double cpuClockSeconds(clockid_t clock)
{
    timespec t;
    if (clock_gettime(clock, &t) != 0) {
        return 0;
    }
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double processCpuSeconds()
{
    return cpuClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

inline double threadCpuSeconds()
{
    return cpuClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The clock of the thread that makes it, readable from any thread while
// that thread lives.
class ThreadCpuClock {
public:
    ThreadCpuClock() { m_valid = pthread_getcpuclockid(pthread_self(), &m_clock) == 0; }
    double seconds() const { return m_valid ? cpuClockSeconds(m_clock) : 0; }

private:
    clockid_t m_clock{};
    bool m_valid = false;
};

} // namespace bench

#endif
