#include "keypad_dispatcher/CCKeypadDispatcher.h"

#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "platform/CCDirectorHooks.h"

NS_CC_BEGIN

CCKeypadDispatcher::CCKeypadDispatcher()
    : m_pDelegates(CCArray::create())
{
    m_pDelegates->retain();
}

CCKeypadDispatcher::~CCKeypadDispatcher()
{
    CC_SAFE_RELEASE(m_pDelegates);
}

void CCKeypadDispatcher::addDelegate(CCKeypadDelegate* pDelegate)
{
    forceAddDelegate(pDelegate);
}

void CCKeypadDispatcher::removeDelegate(CCKeypadDelegate* pDelegate)
{
    forceRemoveDelegate(pDelegate);
}

void CCKeypadDispatcher::forceAddDelegate(CCKeypadDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    CCKeypadHandler* pHandler = CCKeypadHandler::handlerWithDelegate(pDelegate);
    if (pHandler) {
        m_pDelegates->addObject(pHandler);
    }
}

void CCKeypadDispatcher::forceRemoveDelegate(CCKeypadDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pDelegates, pObj) {
        CCKeypadHandler* pHandler = static_cast<CCKeypadHandler*>(pObj);
        if (pHandler->getDelegate() == pDelegate) {
            m_pDelegates->removeObject(pHandler);
            break;
        }
    }
}

bool CCKeypadDispatcher::dispatchKeypadMSG(ccKeypadMSGType nMsgType)
{
    if (nMsgType != kTypeBackClicked && nMsgType != kTypeMenuClicked) {
        return false;
    }
    // A shallow copy holds the handlers, and they their delegates, for the
    // walk.
    CCArray* pHandlers = new CCArray();
    pHandlers->initWithCapacity(m_pDelegates->count());
    pHandlers->addObjectsFromArray(m_pDelegates);
    bool dispatched = false;
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pHandlers, pObj) {
        CCKeypadHandler* pHandler = static_cast<CCKeypadHandler*>(pObj);
        CCKeypadDelegate* pDelegate = pHandler->getDelegate();
        if (!pDelegate || !m_pDelegates->containsObject(pHandler) || !ccTakesInput(dynamic_cast<CCNode*>(pDelegate))) {
            continue;
        }
        dispatched = true;
        if (nMsgType == kTypeBackClicked) {
            pDelegate->keyBackClicked();
        } else {
            pDelegate->keyMenuClicked();
        }
    }
    pHandlers->release();
    return dispatched;
}

NS_CC_END
