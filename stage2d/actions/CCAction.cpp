/*
 * Implements the base action protocol and two actions built on it: one rescales the time passed to
 * an inner interval action, the other scrolls its target so that a second node stays in view. Both
 * retain the object they depend on at init and release it in the destructor, while the target
 * stays a plain pointer. Their step and isDone use that object without a null check, so a
 * successful init must come first. Copying hands one zone down the class chain, so that each class
 * fills its own fields in the same new object.
 */
#include "actions/CCAction.h"

#include "CCDirector.h"
#include "actions/CCActionInterval.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCString.h"
#include "support/CCPointExtension.h"

NS_CC_BEGIN

// ---------------------------------------------------------------- CCAction

CCAction::CCAction()
    : m_pOriginalTarget(nullptr)
    , m_pTarget(nullptr)
    , m_nTag(kCCActionTagInvalid)
{
}

CCAction::~CCAction()
{
}

CCAction* CCAction::create()
{
    CCAction* pRet = new CCAction();
    pRet->autorelease();
    return pRet;
}

const char* CCAction::description()
{
    // The pointer belongs to an autoreleased string, so text needed for longer must be copied.
    return CCString::createWithFormat("<CCAction | Tag = %d>", m_nTag)->getCString();
}

// A derived class puts the object it has made into the zone and this level only fills in the tag;
// with no such object it makes a plain CCAction. The result is not autoreleased, so the caller
// owns it.
CCObject* CCAction::copyWithZone(CCZone* pZone)
{
    CCAction* pRet = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCAction*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCAction();
    }
    pRet->m_nTag = m_nTag;
    return pRet;
}

bool CCAction::isDone()
{
    return true;
}

void CCAction::startWithTarget(CCNode* pTarget)
{
    m_pOriginalTarget = m_pTarget = pTarget;
}

void CCAction::stop()
{
    m_pTarget = nullptr;
}

void CCAction::step(float dt)
{
}

void CCAction::update(float time)
{
}

// ------------------------------------------------------ CCFiniteTimeAction

CCFiniteTimeAction::CCFiniteTimeAction()
    : m_fDuration(0)
{
}

CCFiniteTimeAction::~CCFiniteTimeAction()
{
}

CCFiniteTimeAction* CCFiniteTimeAction::reverse()
{
    return nullptr;
}

// ----------------------------------------------------------------- CCSpeed

CCSpeed::CCSpeed()
    : m_fSpeed(0.0f)
    , m_pInnerAction(nullptr)
{
}

CCSpeed::~CCSpeed()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCSpeed* CCSpeed::create(CCActionInterval* pAction, float fSpeed)
{
    CCSpeed* pRet = new CCSpeed();
    if (pRet->initWithAction(pAction, fSpeed)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCSpeed::initWithAction(CCActionInterval* pAction, float fSpeed)
{
    if (!pAction) {
        return false;
    }
    // Retained before the old one is released, so that passing the action already held cannot free
    // it in between.
    pAction->retain();
    CC_SAFE_RELEASE(m_pInnerAction);
    m_pInnerAction = pAction;
    m_fSpeed = fSpeed;
    return true;
}

CCObject* CCSpeed::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCSpeed* pRet = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCSpeed*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCSpeed();
        pZone = pNewZone = new CCZone(pRet);
    }
    CCAction::copyWithZone(pZone);

    // The copy arrives with a reference of its own and initWithAction takes another, hence the
    // release below. Sharing the inner action instead would let two speeds overwrite each other's
    // target.
    CCActionInterval* pInner = static_cast<CCActionInterval*>(m_pInnerAction->copy());
    pRet->initWithAction(pInner, m_fSpeed);
    pInner->release();

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCSpeed::startWithTarget(CCNode* pTarget)
{
    CCAction::startWithTarget(pTarget);
    m_pInnerAction->startWithTarget(pTarget);
}

void CCSpeed::stop()
{
    m_pInnerAction->stop();
    CCAction::stop();
}

void CCSpeed::step(float dt)
{
    // At speed 2 a frame of 0.1 s advances the inner action by 0.2 s. The factor is read at each
    // step, so setSpeed also works in mid-run.
    m_pInnerAction->step(dt * m_fSpeed);
}

bool CCSpeed::isDone()
{
    return m_pInnerAction->isDone();
}

CCSpeed* CCSpeed::reverse()
{
    CCActionInterval* pReversed = m_pInnerAction->reverse();
    return pReversed ? CCSpeed::create(pReversed, m_fSpeed) : nullptr;
}

// ---------------------------------------------------------------- CCFollow

CCFollow::CCFollow()
    : m_pobFollowedNode(nullptr)
    , m_bBoundarySet(false)
    , m_bBoundaryFullyCovered(false)
    , m_fLeftBoundary(0.0f)
    , m_fRightBoundary(0.0f)
    , m_fTopBoundary(0.0f)
    , m_fBottomBoundary(0.0f)
{
}

CCFollow::~CCFollow()
{
    CC_SAFE_RELEASE(m_pobFollowedNode);
}

CCFollow* CCFollow::create(CCNode* pFollowedNode, const CCRect& rect)
{
    CCFollow* pRet = new CCFollow();
    if (pRet->initWithTarget(pFollowedNode, rect)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCFollow::initWithTarget(CCNode* pFollowedNode, const CCRect& rect)
{
    if (!pFollowedNode) {
        return false;
    }
    pFollowedNode->retain();
    CC_SAFE_RELEASE(m_pobFollowedNode);
    m_pobFollowedNode = pFollowedNode;

    m_bBoundarySet = !rect.equals(CCRectZero);
    m_bBoundaryFullyCovered = false;

    CCSize winSize = CCDirector::sharedDirector()->getWinSize();
    m_obFullScreenSize = CCPoint(winSize.width, winSize.height);
    m_obHalfScreenSize = ccpMult(m_obFullScreenSize, 0.5f);

    if (m_bBoundarySet) {
        // The bounds limit the position of the moved node, not of the followed one, hence the
        // negated signs. On a screen 480 wide, a world from x 0 to 1000 gives left = -(1000 - 480)
        // = -520 and right = 0.
        m_fLeftBoundary = -((rect.origin.x + rect.size.width) - m_obFullScreenSize.x);
        m_fRightBoundary = -rect.origin.x;
        m_fTopBoundary = -rect.origin.y;
        m_fBottomBoundary = -((rect.origin.y + rect.size.height) - m_obFullScreenSize.y);

        // a world narrower than the screen is centred on it
        if (m_fRightBoundary < m_fLeftBoundary) {
            // A world 400 wide at x 0 on that screen gives left 80 and right 0, so both become 40,
            // the margin on either side.
            m_fRightBoundary = m_fLeftBoundary = (m_fLeftBoundary + m_fRightBoundary) / 2;
        }
        if (m_fTopBoundary < m_fBottomBoundary) {
            m_fTopBoundary = m_fBottomBoundary = (m_fTopBoundary + m_fBottomBoundary) / 2;
        }
        if (m_fTopBoundary == m_fBottomBoundary && m_fLeftBoundary == m_fRightBoundary) {
            m_bBoundaryFullyCovered = true;
        }
    }
    return true;
}

CCObject* CCFollow::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFollow* pRet = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCFollow*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCFollow();
        pZone = pNewZone = new CCZone(pRet);
    }
    CCAction::copyWithZone(pZone);

    m_pobFollowedNode->retain();
    CC_SAFE_RELEASE(pRet->m_pobFollowedNode);
    pRet->m_pobFollowedNode = m_pobFollowedNode;
    pRet->m_bBoundarySet = m_bBoundarySet;
    pRet->m_bBoundaryFullyCovered = m_bBoundaryFullyCovered;
    pRet->m_obHalfScreenSize = m_obHalfScreenSize;
    pRet->m_obFullScreenSize = m_obFullScreenSize;
    pRet->m_fLeftBoundary = m_fLeftBoundary;
    pRet->m_fRightBoundary = m_fRightBoundary;
    pRet->m_fTopBoundary = m_fTopBoundary;
    pRet->m_fBottomBoundary = m_fBottomBoundary;

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCFollow::step(float dt)
{

    if (m_bBoundarySet) {
        if (m_bBoundaryFullyCovered) {
            return;
        }
        // Half the screen minus the followed position brings that node to the middle. With the
        // 1000 wide world, a followed x of 900 gives 240 - 900 = -660, which the clamp holds at
        // -520.
        CCPoint tempPos = ccpSub(m_obHalfScreenSize, m_pobFollowedNode->getPosition());
        m_pTarget->setPosition(ccp(clampf(tempPos.x, m_fLeftBoundary, m_fRightBoundary),
                                   clampf(tempPos.y, m_fBottomBoundary, m_fTopBoundary)));
    } else {
        m_pTarget->setPosition(ccpSub(m_obHalfScreenSize, m_pobFollowedNode->getPosition()));
    }
}

bool CCFollow::isDone()
{
    // The end depends on the followed node alone, not on time; the retained reference keeps this
    // call valid after the node has left the scene.
    return !m_pobFollowedNode->isRunning();
}

void CCFollow::stop()
{
    m_pTarget = nullptr;
    CCAction::stop();
}

NS_CC_END
