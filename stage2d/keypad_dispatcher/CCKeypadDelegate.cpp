/*
 * Ties a keypad delegate to a reference-counted handler that holds a reference to it until the
 * delegate is replaced or the handler is destroyed.
 */
#include "keypad_dispatcher/CCKeypadDelegate.h"

NS_CC_BEGIN

static CCObject* objectOf(CCKeypadDelegate* pDelegate)
{
    // A delegate that is not a CCObject yields null and is not retained, so its owner must keep it
    // alive.
    return pDelegate ? dynamic_cast<CCObject*>(pDelegate) : nullptr;
}

CCKeypadHandler::CCKeypadHandler()
    : m_pDelegate(nullptr)
{
}

CCKeypadHandler::~CCKeypadHandler()
{
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
}

void CCKeypadHandler::setDelegate(CCKeypadDelegate* pDelegate)
{
    // Retain comes first so that setting the same delegate again cannot destroy it.
    CC_SAFE_RETAIN(objectOf(pDelegate));
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
    m_pDelegate = pDelegate;
}

bool CCKeypadHandler::initWithDelegate(CCKeypadDelegate* pDelegate)
{
    setDelegate(pDelegate);
    return true;
}

CCKeypadHandler* CCKeypadHandler::handlerWithDelegate(CCKeypadDelegate* pDelegate)
{
    CCKeypadHandler* pHandler = new CCKeypadHandler();
    if (pHandler->initWithDelegate(pDelegate)) {
        pHandler->autorelease();
        return pHandler;
    }
    delete pHandler;
    return nullptr;
}

NS_CC_END
