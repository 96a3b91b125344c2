/*
 * Runs the director's main loop from a frame clock held by one lazily made instance. Setting the
 * interval replaces the clock, whose callback finds the instance again and calls the main loop
 * hook. A new clock source reaches only clocks made afterwards.
 */
#include "platform/linux/CCDirectorCaller.h"

#include "platform/CCDirectorHooks.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

static CCDirectorCaller* s_pSharedDirectorCaller = nullptr;
static CCClockSource* s_pClockSource = nullptr;

CCDirectorCaller* CCDirectorCaller::sharedDirectorCaller()
{
    if (!s_pSharedDirectorCaller) {
        s_pSharedDirectorCaller = new CCDirectorCaller();
    }
    return s_pSharedDirectorCaller;
}

CCDirectorCaller* CCDirectorCaller::existingDirectorCaller()
{
    return s_pSharedDirectorCaller;
}

void CCDirectorCaller::destroy()
{
    // The shared pointer is cleared before the delete, so a lookup made while the destructor stops
    // the clock finds no half-destroyed instance.
    CCDirectorCaller* pCaller = s_pSharedDirectorCaller;
    s_pSharedDirectorCaller = nullptr;
    delete pCaller;
}

void CCDirectorCaller::setClockSource(CCClockSource* pSource)
{
    s_pClockSource = pSource;
}

CCClockSource* CCDirectorCaller::getClockSource()
{
    return s_pClockSource ? s_pClockSource : CCSystemClock::sharedClock();
}

CCDirectorCaller::~CCDirectorCaller()
{
    stopDisplayLink();
}

void CCDirectorCaller::stopDisplayLink()
{
    if (m_pDisplayLink) {
        m_pDisplayLink->invalidate();
        delete m_pDisplayLink;
        m_pDisplayLink = nullptr;
    }
}

void CCDirectorCaller::startMainLoop()
{
    stopDisplayLink();
    // The clock calls through the shared instance, never a stored pointer,
    // so a frame that destroys this caller leaves nothing dangling.
    m_pDisplayLink = new CCFrameClock(getClockSource(), [] {
        if (s_pSharedDirectorCaller) {
            s_pSharedDirectorCaller->doCaller();
        }
    });
    m_pDisplayLink->setFrameInterval(m_nInterval);
}

void CCDirectorCaller::setAnimationInterval(double seconds)
{
    stopDisplayLink();
    // The fraction is dropped: at 60 refreshes a second, 0.04 seconds is 2.4 refreshes and is
    // stored as 2.
    m_nInterval = ccSaturateInt(seconds * CCFrameClock::kRefreshRate);
    startMainLoop();
}

void CCDirectorCaller::doCaller()
{
    // The hook is read anew each frame and may be null. It may also destroy this caller, so no
    // member is touched after the call.
    void (*mainLoop)() = ccDirectorHooks().mainLoop;
    if (mainLoop) {
        mainLoop();
    }
}

NS_CC_END
