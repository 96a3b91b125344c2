/*
 * Holds the data of a frame animation and works out its timing; nothing here plays it. An
 * animation keeps a retained array of entries, each pairing a sprite frame with a number of time
 * units, and m_fTotalDelayUnits grows as the init and add methods take entries in. The seconds of
 * one loop are that total times the length of a unit, so the array and the total have to change
 * together. The constructor leaves the array null: an init method has to run before frames are
 * added, which the static creators see to before they return an autoreleased object.
 */
#include "sprite_nodes/CCAnimation.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

// -------------------------------------------------------- CCAnimationFrame

CCAnimationFrame::CCAnimationFrame()
    : m_pSpriteFrame(nullptr)
    , m_fDelayUnits(0.0f)
    , m_pUserInfo(nullptr)
{
}

CCAnimationFrame::~CCAnimationFrame()
{
    CC_SAFE_RELEASE(m_pSpriteFrame);
    CC_SAFE_RELEASE(m_pUserInfo);
}

bool CCAnimationFrame::initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits, CCDictionary* userInfo)
{
    setSpriteFrame(spriteFrame);
    setDelayUnits(delayUnits);
    setUserInfo(userInfo);
    return true;
}

// A zone that carries an object supplies the target, which is filled in place. Otherwise a new
// object is made and its reference belongs to the caller.
CCObject* CCAnimationFrame::copyWithZone(CCZone* pZone)
{
    CCAnimationFrame* pCopy = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pCopy = static_cast<CCAnimationFrame*>(pZone->m_pCopyObject);
    } else {
        pCopy = new CCAnimationFrame();
    }
    // copy() hands over a reference of its own, and autorelease balances it. The setters called by
    // initWithSpriteFrame retain what the new entry keeps.
    CCSpriteFrame* frame =
        m_pSpriteFrame ? static_cast<CCSpriteFrame*>(m_pSpriteFrame->copy()->autorelease()) : nullptr;
    CCDictionary* info = m_pUserInfo ? static_cast<CCDictionary*>(m_pUserInfo->copy()->autorelease()) : nullptr;
    pCopy->initWithSpriteFrame(frame, m_fDelayUnits, info);
    return pCopy;
}

CCSpriteFrame* CCAnimationFrame::getSpriteFrame()
{
    return m_pSpriteFrame;
}

void CCAnimationFrame::setSpriteFrame(CCSpriteFrame* pSpriteFrame)
{
    if (pSpriteFrame != m_pSpriteFrame) {
        // The new frame is retained before the old one is released, in case the old one holds the
        // last other reference to it.
        CC_SAFE_RETAIN(pSpriteFrame);
        CC_SAFE_RELEASE(m_pSpriteFrame);
        m_pSpriteFrame = pSpriteFrame;
    }
}

float CCAnimationFrame::getDelayUnits()
{
    return m_fDelayUnits;
}

// Units are relative; an animation multiplies them by its seconds per unit. Changing them on an
// entry already in an animation leaves that animation's total as it was.
void CCAnimationFrame::setDelayUnits(float fDelayUnits)
{
    m_fDelayUnits = fDelayUnits;
}

CCDictionary* CCAnimationFrame::getUserInfo()
{
    return m_pUserInfo;
}

void CCAnimationFrame::setUserInfo(CCDictionary* pUserInfo)
{
    if (pUserInfo != m_pUserInfo) {
        CC_SAFE_RETAIN(pUserInfo);
        CC_SAFE_RELEASE(m_pUserInfo);
        m_pUserInfo = pUserInfo;
    }
}

// ------------------------------------------------------------- CCAnimation

CCAnimation::CCAnimation()
    : m_fTotalDelayUnits(0.0f)
    , m_fDelayPerUnit(0.0f)
    , m_pFrames(nullptr)
    , m_bRestoreOriginalFrame(false)
    , m_uLoops(0)
{
}

CCAnimation::~CCAnimation()
{
    CC_SAFE_RELEASE(m_pFrames);
}

CCAnimation* CCAnimation::create()
{
    CCAnimation* pAnimation = new CCAnimation();
    pAnimation->init();
    pAnimation->autorelease();
    return pAnimation;
}

CCAnimation* CCAnimation::createWithSpriteFrames(CCArray* spriteFrames, float delay)
{
    CCAnimation* pAnimation = new CCAnimation();
    pAnimation->initWithSpriteFrames(spriteFrames, delay);
    pAnimation->autorelease();
    return pAnimation;
}

CCAnimation* CCAnimation::create(CCArray* animationFrames, float delayPerUnit, unsigned int loops)
{
    CCAnimation* pAnimation = new CCAnimation();
    pAnimation->initWithAnimationFrames(animationFrames, delayPerUnit, loops);
    pAnimation->autorelease();
    return pAnimation;
}

bool CCAnimation::init()
{
    return initWithSpriteFrames(nullptr, 0.0f);
}

bool CCAnimation::initWithSpriteFrames(CCArray* spriteFrames, float delay)
{
    m_uLoops = 1;
    m_fDelayPerUnit = delay;
    // The array is autoreleased, so setFrames has to retain it, and it must be in place before the
    // loop adds to m_pFrames.
    setFrames(CCArray::create());

    if (spriteFrames) {
        const unsigned int count = spriteFrames->count();
        for (unsigned int i = 0; i < count; ++i) {
            // the array may come from a script: stop at anything but a frame
            CCSpriteFrame* frame = dynamic_cast<CCSpriteFrame*>(spriteFrames->objectAtIndex(i));
            if (!frame) {
                break;
            }
            CCAnimationFrame* animFrame = new CCAnimationFrame();
            animFrame->initWithSpriteFrame(frame, 1, nullptr);
            m_pFrames->addObject(animFrame);
            animFrame->release();
            // Every frame counts as one unit, which makes the delay the seconds per frame: on a
            // new animation, three frames at 0.5 give 3 units and a duration of 1.5 seconds.
            m_fTotalDelayUnits++;
        }
    }
    return true;
}

bool CCAnimation::initWithAnimationFrames(CCArray* animationFrames, float delayPerUnit, unsigned int loops)
{
    m_fDelayPerUnit = delayPerUnit;
    m_uLoops = loops;

    // The same frame objects in an array of this animation's own.
    const unsigned int count = animationFrames ? animationFrames->count() : 0;
    CCArray* frames = CCArray::createWithCapacity(count > 0 ? count : 1);
    for (unsigned int i = 0; i < count; ++i) {
        CCAnimationFrame* animFrame = dynamic_cast<CCAnimationFrame*>(animationFrames->objectAtIndex(i));
        if (!animFrame) {
            break;
        }
        frames->addObject(animFrame);
        // Only accepted entries are summed, so an early stop still adds the units of just those in
        // the array. Entries of 1, 2 and 0.5 units add 3.5.
        m_fTotalDelayUnits += animFrame->getDelayUnits();
    }
    // Swapped in after the loop: if animationFrames is this animation's own array, setFrames could
    // free it while it was still being read.
    setFrames(frames);
    return true;
}

void CCAnimation::addSpriteFrame(CCSpriteFrame* pFrame)
{
    CCAnimationFrame* animFrame = new CCAnimationFrame();
    animFrame->initWithSpriteFrame(pFrame, 1.0f, nullptr);
    m_pFrames->addObject(animFrame);
    animFrame->release();
    m_fTotalDelayUnits++;
}

void CCAnimation::addSpriteFrameWithFileName(const char* pszFileName)
{
    CCTexture2D* pTexture = CCTextureCache::sharedTextureCache()->addImage(pszFileName);
    if (!pTexture) {
        // the image is required; without one there is no frame to add
        return;
    }
    // The whole image becomes the frame, from the origin to the texture's content size.
    CCRect rect = CCRectZero;
    rect.size = pTexture->getContentSize();
    addSpriteFrame(CCSpriteFrame::createWithTexture(pTexture, rect));
}

void CCAnimation::addSpriteFrameWithTexture(CCTexture2D* pobTexture, const CCRect& rect)
{
    addSpriteFrame(CCSpriteFrame::createWithTexture(pobTexture, rect));
}

CCObject* CCAnimation::copyWithZone(CCZone* pZone)
{
    CCAnimation* pCopy = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pCopy = static_cast<CCAnimation*>(pZone->m_pCopyObject);
    } else {
        pCopy = new CCAnimation();
    }
    // The copy sums its total from the shared entries. Adding a frame to one animation leaves the
    // other alone, while a change to an entry shows in both.
    pCopy->initWithAnimationFrames(m_pFrames, m_fDelayPerUnit, m_uLoops);
    pCopy->setRestoreOriginalFrame(m_bRestoreOriginalFrame);
    return pCopy;
}

float CCAnimation::getTotalDelayUnits()
{
    return m_fTotalDelayUnits;
}

float CCAnimation::getDelayPerUnit()
{
    return m_fDelayPerUnit;
}

void CCAnimation::setDelayPerUnit(float fDelayPerUnit)
{
    m_fDelayPerUnit = fDelayPerUnit;
}

float CCAnimation::getDuration()
{
    // Worked out on demand, so a new delay per unit counts at once. Four units of 0.25 give 1
    // second whatever m_uLoops says.
    return m_fTotalDelayUnits * m_fDelayPerUnit;
}

CCArray* CCAnimation::getFrames()
{
    return m_pFrames;
}

void CCAnimation::setFrames(CCArray* pFrames)
{
    if (pFrames != m_pFrames) {
        CC_SAFE_RETAIN(pFrames);
        CC_SAFE_RELEASE(m_pFrames);
        m_pFrames = pFrames;
    }
}

bool CCAnimation::getRestoreOriginalFrame()
{
    return m_bRestoreOriginalFrame;
}

void CCAnimation::setRestoreOriginalFrame(bool bRestoreOriginalFrame)
{
    m_bRestoreOriginalFrame = bRestoreOriginalFrame;
}

unsigned int CCAnimation::getLoops()
{
    return m_uLoops;
}

void CCAnimation::setLoops(unsigned int uLoops)
{
    m_uLoops = uLoops;
}

NS_CC_END
