#include "keypad_dispatcher/CCKeypadDispatcher.h"

#include <cstddef>

#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "platform/CCDirectorHooks.h"
#include "support/CCScopeExit.h"

NS_CC_BEGIN

CCKeypadDispatcher::CCKeypadDispatcher()
    : m_pDelegates(CCArray::create())
    , m_bDeliveringHeld(false)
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

// Keys held while switches wait, beyond which a key is dropped: a game whose
// every scene asks for another as it enters never lets them through.
static const size_t kMaxHeldKeys = 64;

bool CCKeypadDispatcher::dispatchKeypadMSG(ccKeypadMSGType nMsgType)
{
    if (nMsgType != kTypeBackClicked && nMsgType != kTypeMenuClicked) {
        return false;
    }
    // The scene on stage is leaving and the one coming has not entered (its
    // layers are not registered yet): the key waits for it. Keys held
    // before keep their order.
    if (ccSwitchWaits() || !m_heldKeys.empty()) {
        if (m_heldKeys.size() >= kMaxHeldKeys) {
            return false;
        }
        m_heldKeys.push_back(nMsgType);
        deliverHeldKeys();
        return true;
    }
    return deliver(nMsgType);
}

void CCKeypadDispatcher::deliverHeldKeys()
{
    // (a key handler that hands in a key appends it: this walk delivers it)
    if (m_bDeliveringHeld) {
        return;
    }
    // held by the walk: a key's handler may end the director and with it
    // this dispatcher
    CCObjectHold hold(this);
    m_bDeliveringHeld = true;
    CCScopeExit done([this] { m_bDeliveringHeld = false; });
    while (!m_heldKeys.empty() && !ccSwitchWaits()) {
        const ccKeypadMSGType nMsgType = m_heldKeys.front();
        m_heldKeys.pop_front();
        deliver(nMsgType);
    }
}

bool CCKeypadDispatcher::deliver(ccKeypadMSGType nMsgType)
{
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
