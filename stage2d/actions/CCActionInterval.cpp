#include "actions/CCActionInterval.h"

#include <cfloat>

NS_CC_BEGIN

CCActionInterval::CCActionInterval()
    : m_elapsed(0.0f)
    , m_bFirstTick(true)
{
}

CCActionInterval::~CCActionInterval()
{
}

CCActionInterval* CCActionInterval::create(float d)
{
    CCActionInterval* pRet = new CCActionInterval();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

bool CCActionInterval::initWithDuration(float d)
{
    // a zero duration would divide by zero when the progress is computed
    m_fDuration = d == 0 ? FLT_EPSILON : d;
    m_elapsed = 0;
    m_bFirstTick = true;
    return true;
}

CCObject* CCActionInterval::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCActionInterval* pRet = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCActionInterval*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCActionInterval();
        pZone = pNewZone = new CCZone(pRet);
    }
    CCFiniteTimeAction::copyWithZone(pZone);
    pRet->initWithDuration(m_fDuration);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

bool CCActionInterval::isDone()
{
    return m_elapsed >= m_fDuration;
}

void CCActionInterval::startWithTarget(CCNode* pTarget)
{
    CCFiniteTimeAction::startWithTarget(pTarget);
    m_elapsed = 0.0f;
    m_bFirstTick = true;
}

void CCActionInterval::step(float dt)
{
    if (m_bFirstTick) {
        m_bFirstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }

    float t = m_elapsed / (m_fDuration > FLT_EPSILON ? m_fDuration : FLT_EPSILON);
    if (t > 0 && t < 1) {
        // in range
    } else if (t <= 0) {
        t = 0;
    } else {
        // past the end, or not a number
        t = 1;
    }
    update(t);
}

CCActionInterval* CCActionInterval::reverse()
{
    return nullptr;
}

void CCActionInterval::setAmplitudeRate(float amp)
{
    CC_UNUSED_PARAM(amp);
}

float CCActionInterval::getAmplitudeRate()
{
    return 0;
}

NS_CC_END
