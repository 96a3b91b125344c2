/*
 * Keeps a touch delegate registered with its priority, in a plain form and in two forms that also
 * own a set of touches. The static creators build a handler, run its init and return it
 * autoreleased, so a caller that wants to keep it must retain it. The delegate changes only
 * through setDelegate, which takes the reference that the base destructor gives up.
 */
#include "touch_dispatcher/CCTouchHandler.h"

#include "cocoa/CCSet.h"

NS_CC_BEGIN

// The engine object behind a delegate, if it is one.
static CCObject* objectOf(CCTouchDelegate* pDelegate)
{
    // A delegate that is no CCObject gives null here, so the handler stores its pointer without
    // holding a reference; such a delegate must outlive the handler.
    return pDelegate ? dynamic_cast<CCObject*>(pDelegate) : nullptr;
}

CCTouchHandler::CCTouchHandler()
    : m_pDelegate(nullptr)
    , m_nPriority(0)
    , m_nEnabledSelectors(0)
{
}

CCTouchHandler::~CCTouchHandler()
{
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
}

void CCTouchHandler::setDelegate(CCTouchDelegate* pDelegate)
{
    // Retaining first matters when the same delegate is set again: if only this handler holds it,
    // the count goes 1, 2, 1, while the reverse order would reach 0 and destroy it.
    CC_SAFE_RETAIN(objectOf(pDelegate));
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
    m_pDelegate = pDelegate;
}

bool CCTouchHandler::initWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    setDelegate(pDelegate);
    m_nPriority = nPriority;
    m_nEnabledSelectors = 0;
    return true;
}

CCTouchHandler* CCTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCTouchHandler* pHandler = new CCTouchHandler();
    if (pHandler->initWithDelegate(pDelegate, nPriority)) {
        pHandler->autorelease();
        return pHandler;
    }
    delete pHandler;
    return nullptr;
}

// The set exists from construction, because the inherited init creates none.
CCStandardTouchHandler::CCStandardTouchHandler()
    : m_pHeldTouches(new CCSet())
{
}

CCStandardTouchHandler::~CCStandardTouchHandler()
{
    CC_SAFE_RELEASE(m_pHeldTouches);
}

CCStandardTouchHandler* CCStandardTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCStandardTouchHandler* pHandler = new CCStandardTouchHandler();
    if (pHandler->initWithDelegate(pDelegate, nPriority)) {
        pHandler->autorelease();
        return pHandler;
    }
    delete pHandler;
    return nullptr;
}

CCTargetedTouchHandler::CCTargetedTouchHandler()
    : m_bSwallowsTouches(false)
    , m_pClaimedTouches(nullptr)
{
}

CCTargetedTouchHandler::~CCTargetedTouchHandler()
{
    CC_SAFE_RELEASE(m_pClaimedTouches);
}

bool CCTargetedTouchHandler::initWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow)
{
    if (!CCTouchHandler::initWithDelegate(pDelegate, nPriority)) {
        return false;
    }
    // A second init replaces the set, so touches claimed before are forgotten; on the first, the
    // pointer is still null and the macro skips it.
    CC_SAFE_RELEASE(m_pClaimedTouches);
    m_pClaimedTouches = new CCSet();
    m_bSwallowsTouches = bSwallow;
    return true;
}

CCTargetedTouchHandler* CCTargetedTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority,
                                                                    bool bSwallow)
{
    CCTargetedTouchHandler* pHandler = new CCTargetedTouchHandler();
    if (pHandler->initWithDelegate(pDelegate, nPriority, bSwallow)) {
        pHandler->autorelease();
        return pHandler;
    }
    delete pHandler;
    return nullptr;
}

NS_CC_END
