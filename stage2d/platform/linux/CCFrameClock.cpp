#include "platform/linux/CCFrameClock.h"

#include "platform/CCStopRequest.h"

#include <cmath>
#include <ctime>

NS_CC_BEGIN

double CCSystemClock::now()
{
    return seconds();
}

double CCSystemClock::seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

timespec CCSystemClock::at(double seconds)
{
    timespec at;
    at.tv_sec = static_cast<time_t>(seconds);
    at.tv_nsec = static_cast<long>((seconds - static_cast<double>(at.tv_sec)) * 1e9);
    return at;
}

void CCSystemClock::waitUntil(double t)
{
    // the same clock as now()'s
    ccStopSleepUntil(t);
}

CCSystemClock* CCSystemClock::sharedClock()
{
    static CCSystemClock s_clock;
    return &s_clock;
}

// Tolerance for deadlines reached by adding frame periods to a manual clock.
static const double kDueSlack = 1e-9;

CCFrameClock::CCFrameClock(CCClockSource* pSource, std::function<void()> callback)
    : m_pSource(pSource ? pSource : CCSystemClock::sharedClock())
    , m_callback(std::move(callback))
{
    m_dNext = m_pSource->now() + getPeriod();
}

void CCFrameClock::setFrameInterval(int interval)
{
    double oldPeriod = getPeriod();
    m_nInterval = interval < 1 ? 1 : interval;
    m_dNext += getPeriod() - oldPeriod;
}

double CCFrameClock::getPeriod() const
{
    return static_cast<double>(m_nInterval) / kRefreshRate;
}

bool CCFrameClock::poll()
{
    if (!m_bValid) {
        return false;
    }
    double now = m_pSource->now();
    if (now + kDueSlack < m_dNext) {
        return false;
    }
    double period = getPeriod();
    m_dNext += period;
    if (m_dNext <= now + kDueSlack) {
        // late by more than a frame: skip to the first refresh still ahead
        m_dNext += (std::floor((now + kDueSlack - m_dNext) / period) + 1.0) * period;
    }
    ++m_uFired;
    // The callback may destroy this clock: it runs from a copy, and nothing
    // of the clock is used afterwards.
    std::function<void()> callback = m_callback;
    if (callback) {
        callback();
    }
    return true;
}

NS_CC_END
