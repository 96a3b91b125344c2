#include "touch_dispatcher/CCTouchDispatcher.h"

#include <algorithm>

#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "platform/CCDirectorHooks.h"
#include "support/CCScopeExit.h"
#include "support/data_support/ccCArray.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchHandler.h"

NS_CC_BEGIN

CCTouchDispatcher::CCTouchDispatcher()
    : m_pTargetedHandlers(nullptr)
    , m_pStandardHandlers(nullptr)
    , m_bLocked(false)
    , m_bToAdd(false)
    , m_bToRemove(false)
    , m_pHandlersToAdd(nullptr)
    , m_pHandlersToRemove(nullptr)
    , m_bToQuit(false)
    , m_bDispatchEvents(false)
{
    for (int i = 0; i < ccTouchMax; ++i) {
        m_sHandlerHelperData[i].m_type = i;
    }
}

CCTouchDispatcher::~CCTouchDispatcher()
{
    CC_SAFE_RELEASE(m_pTargetedHandlers);
    CC_SAFE_RELEASE(m_pStandardHandlers);
    CC_SAFE_RELEASE(m_pHandlersToAdd);
    if (m_pHandlersToRemove) {
        ccCArrayFree(m_pHandlersToRemove);
        m_pHandlersToRemove = nullptr;
    }
}

bool CCTouchDispatcher::init()
{
    m_bDispatchEvents = true;
    CC_SAFE_RELEASE(m_pTargetedHandlers);
    m_pTargetedHandlers = CCArray::createWithCapacity(8);
    m_pTargetedHandlers->retain();
    CC_SAFE_RELEASE(m_pStandardHandlers);
    m_pStandardHandlers = CCArray::createWithCapacity(4);
    m_pStandardHandlers->retain();
    CC_SAFE_RELEASE(m_pHandlersToAdd);
    m_pHandlersToAdd = CCArray::createWithCapacity(8);
    m_pHandlersToAdd->retain();
    if (m_pHandlersToRemove) {
        ccCArrayFree(m_pHandlersToRemove);
    }
    m_pHandlersToRemove = ccCArrayNew(8);

    m_bToRemove = false;
    m_bToAdd = false;
    m_bToQuit = false;
    m_bLocked = false;
    return true;
}

// ------------------------------------------------------------ registration

void CCTouchDispatcher::forceAddHandler(CCTouchHandler* pHandler, CCArray* pArray)
{
    unsigned int u = 0;
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pArray, pObj) {
        CCTouchHandler* h = static_cast<CCTouchHandler*>(pObj);
        if (h->getPriority() < pHandler->getPriority()) {
            ++u;
        }
        if (h->getDelegate() == pHandler->getDelegate()) {
            return;
        }
    }
    pArray->insertObject(pHandler, u);
}

void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCTouchHandler* pHandler = CCStandardTouchHandler::handlerWithDelegate(pDelegate, nPriority);
    if (!m_bLocked) {
        forceAddHandler(pHandler, m_pStandardHandlers);
        return;
    }
    // a delegate waiting to be removed simply stays
    if (ccCArrayContainsValue(m_pHandlersToRemove, pDelegate)) {
        ccCArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    m_pHandlersToAdd->addObject(pHandler);
    m_bToAdd = true;
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches)
{
    CCTouchHandler* pHandler = CCTargetedTouchHandler::handlerWithDelegate(pDelegate, nPriority, bSwallowsTouches);
    if (!m_bLocked) {
        forceAddHandler(pHandler, m_pTargetedHandlers);
        return;
    }
    if (ccCArrayContainsValue(m_pHandlersToRemove, pDelegate)) {
        ccCArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    m_pHandlersToAdd->addObject(pHandler);
    m_bToAdd = true;
}

void CCTouchDispatcher::forceRemoveDelegate(CCTouchDelegate* pDelegate)
{
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pStandardHandlers, pObj) {
        CCTouchHandler* h = static_cast<CCTouchHandler*>(pObj);
        if (h->getDelegate() == pDelegate) {
            m_pStandardHandlers->removeObject(h);
            break;
        }
    }
    CCARRAY_FOREACH(m_pTargetedHandlers, pObj) {
        CCTouchHandler* h = static_cast<CCTouchHandler*>(pObj);
        if (h->getDelegate() == pDelegate) {
            m_pTargetedHandlers->removeObject(h);
            break;
        }
    }
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    if (!m_bLocked) {
        forceRemoveDelegate(pDelegate);
        return;
    }
    // a handler still waiting to be added is simply dropped
    CCTouchHandler* pHandler = findHandler(m_pHandlersToAdd, pDelegate);
    if (pHandler) {
        m_pHandlersToAdd->removeObject(pHandler);
        return;
    }
    ccCArrayAppendValue(m_pHandlersToRemove, pDelegate);
    m_bToRemove = true;
}

void CCTouchDispatcher::forceRemoveAllDelegates()
{
    m_pStandardHandlers->removeAllObjects();
    m_pTargetedHandlers->removeAllObjects();
}

void CCTouchDispatcher::removeAllDelegates()
{
    if (!m_bLocked) {
        forceRemoveAllDelegates();
    } else {
        m_bToQuit = true;
    }
}

CCTouchHandler* CCTouchDispatcher::findHandler(CCTouchDelegate* pDelegate)
{
    CCTouchHandler* pHandler = findHandler(m_pTargetedHandlers, pDelegate);
    return pHandler ? pHandler : findHandler(m_pStandardHandlers, pDelegate);
}

CCTouchHandler* CCTouchDispatcher::findHandler(CCArray* pArray, CCTouchDelegate* pDelegate)
{
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pArray, pObj) {
        CCTouchHandler* h = static_cast<CCTouchHandler*>(pObj);
        if (h->getDelegate() == pDelegate) {
            return h;
        }
    }
    return nullptr;
}

void CCTouchDispatcher::rearrangeHandlers(CCArray* pArray)
{
    CCObject** begin = pArray->storage->items;
    std::sort(begin, begin + pArray->storage->count, [](CCObject* a, CCObject* b) {
        return static_cast<CCTouchHandler*>(a)->getPriority() < static_cast<CCTouchHandler*>(b)->getPriority();
    });
}

void CCTouchDispatcher::setPriority(int nPriority, CCTouchDelegate* pDelegate)
{
    CCTouchHandler* pHandler = findHandler(pDelegate);
    if (!pHandler || pHandler->getPriority() == nPriority) {
        return;
    }
    pHandler->setPriority(nPriority);
    rearrangeHandlers(m_pTargetedHandlers);
    rearrangeHandlers(m_pStandardHandlers);
}

// ----------------------------------------------------------------- dispatch

void CCTouchDispatcher::touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex)
{
    if (uIndex >= static_cast<unsigned int>(ccTouchMax)) {
        return;
    }
    // A delegate may feed touches in from its callback; the deferred changes
    // wait for the outermost dispatch, which is still walking the lists.
    const bool bWasLocked = m_bLocked;
    m_bLocked = true;

    const unsigned int uTargetedHandlersCount = m_pTargetedHandlers->count();
    const unsigned int uStandardHandlersCount = m_pStandardHandlers->count();
    const bool bNeedsMutableSet = (uTargetedHandlersCount && uStandardHandlersCount);

    // the standard handlers see only what no targeted handler swallowed
    CCSet* pMutableTouches = bNeedsMutableSet ? pTouches->mutableCopy() : pTouches;
    // a dispatch a delegate's exception ends unlocks as it found the lists;
    // the changes it deferred wait for the next dispatch
    bool bWalked = false;
    CCScopeExit interrupted([this, bWasLocked, &bWalked, bNeedsMutableSet, pMutableTouches] {
        if (!bWalked) {
            if (bNeedsMutableSet) {
                pMutableTouches->release();
            }
            m_bLocked = bWasLocked;
        }
    });
    const int sHelperType = m_sHandlerHelperData[uIndex].m_type;

    if (uTargetedHandlersCount > 0) {
        for (CCObject* pTouchObj : *pTouches) {
            CCTouch* pTouch = static_cast<CCTouch*>(pTouchObj);

            CCObject* pObj = nullptr;
            CCARRAY_FOREACH(m_pTargetedHandlers, pObj) {
                CCTargetedTouchHandler* pHandler = static_cast<CCTargetedTouchHandler*>(pObj);
                CCTouchDelegate* pDelegate = pHandler->getDelegate();
                bool bClaimed = false;

                if (!ccTakesInput(dynamic_cast<CCNode*>(pDelegate))) {
                    // a scene that a switch takes off the stage: its touches
                    // end without it
                    if (sHelperType == CCTOUCHENDED || sHelperType == CCTOUCHCANCELLED) {
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                    }
                    continue;
                }
                if (uIndex == CCTOUCHBEGAN) {
                    bClaimed = pDelegate->ccTouchBegan(pTouch, pEvent);
                    if (bClaimed) {
                        pHandler->getClaimedTouches()->addObject(pTouch);
                    }
                } else if (pHandler->getClaimedTouches()->containsObject(pTouch)) {
                    bClaimed = true;
                    switch (sHelperType) {
                    case CCTOUCHMOVED:
                        pDelegate->ccTouchMoved(pTouch, pEvent);
                        break;
                    case CCTOUCHENDED:
                        pDelegate->ccTouchEnded(pTouch, pEvent);
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                        break;
                    case CCTOUCHCANCELLED:
                        pDelegate->ccTouchCancelled(pTouch, pEvent);
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                        break;
                    default:
                        break;
                    }
                }

                if (bClaimed && pHandler->isSwallowsTouches()) {
                    if (bNeedsMutableSet) {
                        pMutableTouches->removeObject(pTouch);
                    }
                    break;
                }
            }
        }
    }

    if (uStandardHandlersCount > 0 && pMutableTouches->count() > 0) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pStandardHandlers, pObj) {
            CCTouchDelegate* pDelegate = static_cast<CCStandardTouchHandler*>(pObj)->getDelegate();
            if (!ccTakesInput(dynamic_cast<CCNode*>(pDelegate))) {
                continue;
            }
            switch (sHelperType) {
            case CCTOUCHBEGAN:
                pDelegate->ccTouchesBegan(pMutableTouches, pEvent);
                break;
            case CCTOUCHMOVED:
                pDelegate->ccTouchesMoved(pMutableTouches, pEvent);
                break;
            case CCTOUCHENDED:
                pDelegate->ccTouchesEnded(pMutableTouches, pEvent);
                break;
            case CCTOUCHCANCELLED:
                pDelegate->ccTouchesCancelled(pMutableTouches, pEvent);
                break;
            default:
                break;
            }
        }
    }

    bWalked = true;
    if (bNeedsMutableSet) {
        pMutableTouches->release();
    }

    if (bWasLocked) {
        return;
    }
    m_bLocked = false;

    if (m_bToRemove) {
        m_bToRemove = false;
        for (unsigned int i = 0; i < m_pHandlersToRemove->count; ++i) {
            forceRemoveDelegate(static_cast<CCTouchDelegate*>(m_pHandlersToRemove->items[i]));
        }
        ccCArrayRemoveAllValues(m_pHandlersToRemove);
    }

    if (m_bToAdd) {
        m_bToAdd = false;
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pHandlersToAdd, pObj) {
            CCTouchHandler* pHandler = static_cast<CCTouchHandler*>(pObj);
            if (dynamic_cast<CCTargetedTouchHandler*>(pHandler)) {
                forceAddHandler(pHandler, m_pTargetedHandlers);
            } else {
                forceAddHandler(pHandler, m_pStandardHandlers);
            }
        }
        m_pHandlersToAdd->removeAllObjects();
    }

    if (m_bToQuit) {
        m_bToQuit = false;
        forceRemoveAllDelegates();
    }
}

void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHBEGAN);
    }
}

void CCTouchDispatcher::touchesMoved(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHMOVED);
    }
}

void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHENDED);
    }
}

void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHCANCELLED);
    }
}

NS_CC_END
