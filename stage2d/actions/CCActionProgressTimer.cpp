/*
 * Moves a progress timer's percentage in a straight line over the action's duration.
 * startWithTarget checks the node's type once and keeps the answer in m_bTargetIsTimer; update
 * relies on that flag before it casts, so startWithTarget has to run first. One action takes its
 * starting percentage from the timer when it starts, while the other is given both ends at
 * creation.
 */
#include "actions/CCActionProgressTimer.h"

#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "misc_nodes/CCProgressTimer.h"

NS_CC_BEGIN

namespace {

// A null node gives false too, since dynamic_cast of a null pointer yields null.
bool isProgressTimer(CCNode* pNode)
{
    return dynamic_cast<CCProgressTimer*>(pNode) != nullptr;
}

// The static_cast has no check of its own, so call this only once isProgressTimer has accepted the
// node.
float timerPercentage(CCNode* pTimer)
{
    return static_cast<CCProgressTimer*>(pTimer)->getPercentage();
}

void setTimerPercentage(CCNode* pTimer, float fPercentage)
{
    static_cast<CCProgressTimer*>(pTimer)->setPercentage(fPercentage);
}

}  // namespace

// ------------------------------------------------------------ CCProgressTo

CCProgressTo::CCProgressTo()
    : m_fTo(0)
    , m_fFrom(0)
    , m_bTargetIsTimer(false)
{
}

CCProgressTo* CCProgressTo::create(float duration, float fPercent)
{
    CCProgressTo* pRet = new CCProgressTo();
    pRet->initWithDuration(duration, fPercent);
    pRet->autorelease();
    return pRet;
}

bool CCProgressTo::initWithDuration(float duration, float fPercent)
{
    CCActionInterval::initWithDuration(duration);
    m_fTo = fPercent;
    return true;
}

CCObject* CCProgressTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCProgressTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fTo);
    return c.object;
}

void CCProgressTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_bTargetIsTimer = isProgressTimer(pTarget);
    if (m_bTargetIsTimer) {
        m_fFrom = timerPercentage(pTarget);
        // a full timer starts over
        if (m_fFrom == 100) {
            // Only exactly 100 is reset: a run to 50 then climbs from 0 instead of dropping from
            // 100.
            m_fFrom = 0;
        }
    }
}

void CCProgressTo::update(float t)
{
    if (m_pTarget && m_bTargetIsTimer) {
        // With m_fFrom 20 and m_fTo 80, t = 0.5 sets 50.
        setTimerPercentage(m_pTarget, m_fFrom + (m_fTo - m_fFrom) * t);
    }
}

// -------------------------------------------------------- CCProgressFromTo

CCProgressFromTo::CCProgressFromTo()
    : m_fTo(0)
    , m_fFrom(0)
    , m_bTargetIsTimer(false)
{
}

CCProgressFromTo* CCProgressFromTo::create(float duration, float fFromPercentage, float fToPercentage)
{
    CCProgressFromTo* pRet = new CCProgressFromTo();
    pRet->initWithDuration(duration, fFromPercentage, fToPercentage);
    pRet->autorelease();
    return pRet;
}

bool CCProgressFromTo::initWithDuration(float duration, float fFromPercentage, float fToPercentage)
{
    CCActionInterval::initWithDuration(duration);
    m_fFrom = fFromPercentage;
    m_fTo = fToPercentage;
    return true;
}

CCObject* CCProgressFromTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCProgressFromTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fFrom, m_fTo);
    return c.object;
}

// Unlike CCProgressTo, this leaves m_fFrom alone, so the timer's current percentage has no effect
// on the run.
void CCProgressFromTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_bTargetIsTimer = isProgressTimer(pTarget);
}

void CCProgressFromTo::update(float t)
{
    if (m_pTarget && m_bTargetIsTimer) {
        setTimerPercentage(m_pTarget, m_fFrom + (m_fTo - m_fFrom) * t);
    }
}

// Returns a separate action with the ends swapped: 20 to 80 becomes 80 to 20.
CCActionInterval* CCProgressFromTo::reverse()
{
    return create(m_fDuration, m_fTo, m_fFrom);
}

NS_CC_END
