/*
 * Interpolates one float linearly over an interval action's progress and passes it, with its key,
 * to a target that implements the delegate interface; the span is computed at start, before
 * updates use it.
 */
#include "actions/CCActionTween.h"

#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"

NS_CC_BEGIN

CCActionTween::CCActionTween()
    : m_fFrom(0)
    , m_fTo(0)
    , m_fDelta(0)
{
}

CCActionTween* CCActionTween::create(float aDuration, const char* key, float from, float to)
{
    CCActionTween* pRet = new CCActionTween();
    if (pRet->initWithDuration(aDuration, key, from, to)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCActionTween::initWithDuration(float aDuration, const char* key, float from, float to)
{
    // The null test comes first because building a std::string from a null pointer is undefined.
    if (!key || !CCActionInterval::initWithDuration(aDuration)) {
        return false;
    }
    m_strKey = key;
    m_fFrom = from;
    m_fTo = to;
    return true;
}

CCObject* CCActionTween::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCActionTween> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_strKey.c_str(), m_fFrom, m_fTo);
    return c.object;
}

void CCActionTween::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_fDelta = m_fTo - m_fFrom;
}

void CCActionTween::update(float t)
{
    if (CCActionTweenDelegate* pDelegate = dynamic_cast<CCActionTweenDelegate*>(m_pTarget)) {
        // Working back from the end makes t = 1 give m_fTo itself. From 100 to 200, t = 0.25 gives
        // 200 - 100 * 0.75 = 125.
        pDelegate->updateTweenAction(m_fTo - m_fDelta * (1 - t), m_strKey.c_str());
    }
}

CCActionInterval* CCActionTween::reverse()
{
    return create(m_fDuration, m_strKey.c_str(), m_fTo, m_fFrom);
}

NS_CC_END
