#ifndef STAGE2D_PLATFORM_LINUX_CCDIRECTORCALLER_H
#define STAGE2D_PLATFORM_LINUX_CCDIRECTORCALLER_H

#include "platform/linux/CCFrameClock.h"

NS_CC_BEGIN

// Drives the director: owns the frame clock (the display link) and calls the
// director's main loop from it once per frame.
class CC_DLL CCDirectorCaller {
public:
    static CCDirectorCaller* sharedDirectorCaller();
    // The one instance when it exists, without making one.
    static CCDirectorCaller* existingDirectorCaller();
    // Stops the clock and forgets the instance.
    static void destroy();

    // Where new frame clocks read the time; null: the system clock. Not owned.
    static void setClockSource(CCClockSource* pSource);
    static CCClockSource* getClockSource();

    // Replaces the frame clock with a new one at the stored interval.
    void startMainLoop();
    // interval := seconds x 60 display refreshes, truncated; then a new clock.
    void setAnimationInterval(double seconds);
    // One frame: the director's main loop.
    void doCaller();

    // Display refreshes per frame; 0 until first set.
    int getInterval() const { return m_nInterval; }
    // The running clock; null before the first start.
    CCFrameClock* getDisplayLink() const { return m_pDisplayLink; }

private:
    CCDirectorCaller() {}
    ~CCDirectorCaller();
    void stopDisplayLink();

    CCFrameClock* m_pDisplayLink = nullptr;
    int m_nInterval = 0;
};

NS_CC_END

#endif
