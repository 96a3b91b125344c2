#ifndef STAGE2D_PLATFORM_LINUX_CCFRAMECLOCK_H
#define STAGE2D_PLATFORM_LINUX_CCFRAMECLOCK_H

#include <ctime>
#include <functional>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Where the frame clock reads the time and how it waits for it. The system
// one follows the monotonic clock; tests and fixed-step runs use the manual
// one, which never sleeps.
class CC_DLL CCClockSource {
public:
    virtual ~CCClockSource() {}
    // seconds, monotonic
    virtual double now() = 0;
    // Returns once now() has reached t (at once when it has already); the
    // system one returns sooner when a stop is asked for, so that the main
    // loop hears it at once, however far off the next frame is.
    virtual void waitUntil(double t) = 0;
};

class CC_DLL CCSystemClock : public CCClockSource {
public:
    virtual double now() override;
    virtual void waitUntil(double t) override;

    static CCSystemClock* sharedClock();

    // now()'s clock read without an object (in a signal handler, at the
    // process's exit, on any thread), and one of its times as the system's
    // timed waits take it.
    static double seconds();
    static timespec at(double seconds);
};

// Time moves only when told: advance() by hand, or waitUntil() jumping to the
// time waited for.
class CC_DLL CCManualClock : public CCClockSource {
public:
    explicit CCManualClock(double start = 0.0) : m_dNow(start) {}

    virtual double now() override { return m_dNow; }
    virtual void waitUntil(double t) override
    {
        if (t > m_dNow) {
            m_dNow = t;
        }
    }
    void advance(double seconds) { m_dNow += seconds; }

private:
    double m_dNow;
};

// The display-link stand-in: fires its callback once every frame interval
// display refreshes of a 60 Hz display, on the thread that polls it. Like a
// display link it does not catch up: refreshes missed while the program was
// busy are dropped, not fired late one after another.
class CC_DLL CCFrameClock {
public:
    static constexpr double kRefreshRate = 60.0;

    // The source is not owned and must outlive the clock.
    CCFrameClock(CCClockSource* pSource, std::function<void()> callback);

    CCClockSource* getSource() const { return m_pSource; }

    // Display refreshes per frame; values below 1 count as 1, as a display
    // link ignores them. Takes effect from the next frame on.
    void setFrameInterval(int interval);
    int getFrameInterval() const { return m_nInterval; }
    // seconds per frame
    double getPeriod() const;

    // A stopped clock never fires again.
    void invalidate() { m_bValid = false; }
    bool isValid() const { return m_bValid; }

    // When the next frame is due.
    double getNextFireTime() const { return m_dNext; }
    unsigned int getFiredFrames() const { return m_uFired; }

    // Fires the callback when a frame is due and tells whether it did. The
    // callback may invalidate or even destroy this clock: nothing of it is
    // touched after the call.
    bool poll();

private:
    CCClockSource* m_pSource;
    std::function<void()> m_callback;
    int m_nInterval = 1;
    bool m_bValid = true;
    double m_dNext;
    unsigned int m_uFired = 0;
};

NS_CC_END

#endif
