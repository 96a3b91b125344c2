#include "actions/CCActionProgressTimer.h"

#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"

NS_CC_BEGIN

namespace {

// The progress timer is not part of the engine yet: no node qualifies, so
// the progress actions do nothing. When it lands, isProgressTimer answers
// dynamic_cast<CCProgressTimer*>(pNode) != nullptr and the two accessors
// call its getPercentage and setPercentage.

bool isProgressTimer(CCNode* pNode)
{
    CC_UNUSED_PARAM(pNode);
    return false;
}

float timerPercentage(CCNode* pTimer)
{
    CC_UNUSED_PARAM(pTimer);
    return 0;
}

void setTimerPercentage(CCNode* pTimer, float fPercentage)
{
    CC_UNUSED_PARAM(pTimer);
    CC_UNUSED_PARAM(fPercentage);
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
            m_fFrom = 0;
        }
    }
}

void CCProgressTo::update(float t)
{
    if (m_pTarget && m_bTargetIsTimer) {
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

CCActionInterval* CCProgressFromTo::reverse()
{
    return create(m_fDuration, m_fTo, m_fFrom);
}

NS_CC_END
