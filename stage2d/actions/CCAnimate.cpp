#include "actions/CCAnimate.h"

#include <algorithm>
#include <cmath>

#include "actions/CCZoneCopy.h"
#include "cocoa/CCArray.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

CCAnimate::CCAnimate()
    : m_pAnimation(nullptr)
    , m_nNextFrame(0)
    , m_pOrigFrame(nullptr)
    , m_uExecutedLoops(0)
    , m_bTargetIsSprite(false)
{
}

CCAnimate::~CCAnimate()
{
    CC_SAFE_RELEASE(m_pAnimation);
    CC_SAFE_RELEASE(m_pOrigFrame);
}

CCAnimate* CCAnimate::create(CCAnimation* pAnimation)
{
    if (!pAnimation) {
        return nullptr;
    }
    CCAnimate* pAnimate = new CCAnimate();
    pAnimate->initWithAnimation(pAnimation);
    pAnimate->autorelease();
    return pAnimate;
}

bool CCAnimate::initWithAnimation(CCAnimation* pAnimation)
{
    if (!pAnimation) {
        return false;
    }
    const float singleDuration = pAnimation->getDuration();
    initWithDuration(singleDuration * pAnimation->getLoops());

    m_nNextFrame = 0;
    setAnimation(pAnimation);
    CC_SAFE_RELEASE_NULL(m_pOrigFrame);
    m_uExecutedLoops = 0;

    // A frame starts at the units before it over the units of one loop. The
    // fraction does not depend on the unit's length, so a zero delay per
    // unit still orders the frames; with no units at all every frame starts
    // at once and the last one stays.
    CCArray* frames = pAnimation->getFrames();
    const unsigned int count = frames ? frames->count() : 0;
    const float totalUnits = pAnimation->getTotalDelayUnits();
    const bool unitsUsable = totalUnits > 0 && std::isfinite(totalUnits);
    m_splitTimes.clear();
    m_splitTimes.reserve(count);
    float units = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // the list may have been set by a script: it ends at anything but
        // an animation frame
        CCAnimationFrame* frame = dynamic_cast<CCAnimationFrame*>(frames->objectAtIndex(i));
        if (!frame) {
            break;
        }
        m_splitTimes.push_back(unitsUsable ? units / totalUnits : 0.0f);
        units += frame->getDelayUnits();
    }
    return true;
}

CCObject* CCAnimate::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCAnimate> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithAnimation(static_cast<CCAnimation*>(m_pAnimation->copy()->autorelease()));
    return c.object;
}

void CCAnimate::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_bTargetIsSprite = dynamic_cast<CCSprite*>(pTarget) != nullptr;

    CC_SAFE_RELEASE_NULL(m_pOrigFrame);
    if (m_bTargetIsSprite && m_pAnimation->getRestoreOriginalFrame()) {
        m_pOrigFrame = static_cast<CCSprite*>(pTarget)->displayFrame();
        m_pOrigFrame->retain();
    }
    m_nNextFrame = 0;
    m_uExecutedLoops = 0;
}

void CCAnimate::stop()
{
    if (m_bTargetIsSprite && m_pAnimation->getRestoreOriginalFrame() && m_pTarget && m_pOrigFrame) {
        static_cast<CCSprite*>(m_pTarget)->setDisplayFrame(m_pOrigFrame);
    }
    CCActionInterval::stop();
}

void CCAnimate::update(float t)
{
    if (!m_bTargetIsSprite || !m_pTarget) {
        return;
    }

    // At t = 1 the loop is not reduced, so the last update shows every frame
    // of the last loop not shown yet.
    if (t < 1.0f) {
        t *= m_pAnimation->getLoops();
        const unsigned int loopNumber = ccSaturateCast<unsigned int>(t);
        if (loopNumber > m_uExecutedLoops) {
            m_nNextFrame = 0;
            m_uExecutedLoops++;
        }
        t = fmodf(t, 1.0f);
    }

    CCArray* frames = m_pAnimation->getFrames();
    const int count = frames ? static_cast<int>(std::min<size_t>(m_splitTimes.size(), frames->count())) : 0;
    CCSprite* sprite = static_cast<CCSprite*>(m_pTarget);
    for (int i = m_nNextFrame; i < count; ++i) {
        if (m_splitTimes[static_cast<size_t>(i)] > t) {
            break;
        }
        // the list may have been changed by a script since the action began
        CCAnimationFrame* frame = dynamic_cast<CCAnimationFrame*>(frames->objectAtIndex(static_cast<unsigned int>(i)));
        if (!frame) {
            break;
        }
        sprite->setDisplayFrame(frame->getSpriteFrame());
        // the frame's user info travels with it; showing the frame does not
        // act on it
        m_nNextFrame = i + 1;
    }
}

CCActionInterval* CCAnimate::reverse()
{
    CCArray* frames = m_pAnimation->getFrames();
    const unsigned int count = frames ? frames->count() : 0;
    CCArray* reversed = CCArray::createWithCapacity(count > 0 ? count : 1);
    for (unsigned int i = count; i > 0; --i) {
        CCAnimationFrame* frame = dynamic_cast<CCAnimationFrame*>(frames->objectAtIndex(i - 1));
        if (!frame) {
            break;
        }
        reversed->addObject(frame->copy()->autorelease());
    }

    CCAnimation* animation =
        CCAnimation::create(reversed, m_pAnimation->getDelayPerUnit(), m_pAnimation->getLoops());
    animation->setRestoreOriginalFrame(m_pAnimation->getRestoreOriginalFrame());
    return create(animation);
}

CCAnimation* CCAnimate::getAnimation()
{
    return m_pAnimation;
}

void CCAnimate::setAnimation(CCAnimation* pAnimation)
{
    if (pAnimation != m_pAnimation) {
        CC_SAFE_RETAIN(pAnimation);
        CC_SAFE_RELEASE(m_pAnimation);
        m_pAnimation = pAnimation;
    }
}

NS_CC_END
