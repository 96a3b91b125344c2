#include "keypad_dispatcher/CCKeypadDispatcher.h"

#include "cocoa/CCArray.h"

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

NS_CC_END
