/*
 * Routes touch phases through two priority-ordered handler lists while delegates may change those
 * lists from their callbacks. The list of touches kept in each handler links the phases: a began
 * fills it, later phases are matched against it, and an end or cancel empties it. m_bLocked guards
 * the walks: while it is set, adding, removing, clearing and cancelling only fill queues or raise
 * flags, and applyDeferredChanges carries them out once the outermost walk has unlocked. init must
 * run before anything is registered or dispatched, since the constructor leaves the lists null.
 */
#include "touch_dispatcher/CCTouchDispatcher.h"

#include <algorithm>
#include <vector>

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
    , m_bToCancel(false)
    , m_bDispatchEvents(false)
{
    // Slot i holds phase i, so in touches the index passed in and the phase looked up here are the
    // same number.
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
        // This is a plain C array of delegate pointers, not a CCObject, so it is freed rather than
        // released.
        ccCArrayFree(m_pHandlersToRemove);
        m_pHandlersToRemove = nullptr;
    }
}

bool CCTouchDispatcher::init()
{
    // Running init again starts afresh: the old lists are let go and pending changes are
    // forgotten, without a cancel for touches still held. The new arrays come autoreleased from
    // createWithCapacity, so each needs its retain to outlive the current pool.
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
    m_bToCancel = false;
    m_bLocked = false;
    return true;
}

// ------------------------------------------------------------ registration

void CCTouchDispatcher::forceAddHandler(CCTouchHandler* pHandler, CCArray* pArray)
{
    // u counts the handlers with a lower priority, which in an ascending list is the insertion
    // index. With priorities -1, 0, 0, 5 and a new 0, u ends at 1 and the newcomer lands ahead of
    // both zeros. The loop does not stop at the first higher priority, because the same delegate
    // may sit anywhere in the list; when it is found, its old handler stays unchanged.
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
        // The handler that stays is the registered one, with the priority it had; the one just
        // made is not used. m_bToRemove may remain set over an empty queue, in which case the
        // removal step finds nothing to do.
        ccCArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    // Both kinds of handler share this queue; applyDeferredChanges tells them apart by type.
    // Duplicates are let in here and dropped later by forceAddHandler.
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

// A delegate can be registered in both lists, so both handlers are looked up and taken out before
// any cancel is sent. A callback that runs during the cancel therefore no longer finds these
// registrations.
void CCTouchDispatcher::forceRemoveDelegate(CCTouchDelegate* pDelegate)
{
    // Held through the cancel: the handler may hold the delegate's last
    // reference.
    CCTouchHandler* gone[2] = { findHandler(m_pStandardHandlers, pDelegate),
                                findHandler(m_pTargetedHandlers, pDelegate) };
    for (CCTouchHandler* pHandler : gone) {
        if (pHandler) {
            pHandler->retain();
        }
    }
    if (gone[0]) {
        m_pStandardHandlers->removeObject(gone[0]);
    }
    if (gone[1]) {
        m_pTargetedHandlers->removeObject(gone[1]);
    }
    // A delegate that goes while it holds touches hears them end.
    {
        // The cancel callbacks run locked, so whatever they ask for is queued; the caller has to
        // drain the queues afterwards. The earlier lock state is put back and the handlers are
        // released even when a callback throws.
        const bool bWasLocked = m_bLocked;
        m_bLocked = true;
        CCScopeExit unlock([this, bWasLocked, &gone] {
            m_bLocked = bWasLocked;
            for (CCTouchHandler* pHandler : gone) {
                CC_SAFE_RELEASE(pHandler);
            }
        });
        for (CCTouchHandler* pHandler : gone) {
            if (pHandler) {
                cancelTouchesOf(pHandler);
            }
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
        // The cancels sent by the removal may have queued further changes, and no dispatch is
        // under way that would apply them later.
        applyDeferredChanges();
        return;
    }
    // a handler still waiting to be added is simply dropped
    CCTouchHandler* pHandler = findHandler(m_pHandlersToAdd, pDelegate);
    if (pHandler) {
        m_pHandlersToAdd->removeObject(pHandler);
        return;
    }
    // Only the pointer is kept, and it is later used just for comparison with the handlers'
    // delegates. If a delegate is queued twice, the second removal finds no handler and does
    // nothing.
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
        // The flag is acted on after the queued removals and additions, so handlers queued during
        // the same dispatch are cleared along with the rest.
        m_bToQuit = true;
    }
}

// For a delegate in both lists only the targeted handler is returned, so setPriority changes that
// one and leaves the standard one's priority alone.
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
    // Sorts the array's own storage in place. The pointers merely change places, so no retain or
    // release is needed. std::sort is not stable, which is why handlers of equal priority may
    // swap.
    CCObject** begin = pArray->storage->items;
    std::sort(begin, begin + pArray->storage->count, [](CCObject* a, CCObject* b) {
        return static_cast<CCTouchHandler*>(a)->getPriority() < static_cast<CCTouchHandler*>(b)->getPriority();
    });
}

void CCTouchDispatcher::setPriority(int nPriority, CCTouchDelegate* pDelegate)
{
    CCTouchHandler* pHandler = findHandler(pDelegate);
    // Leaving early when the priority is unchanged also spares handlers of equal priority a
    // needless reshuffle.
    if (!pHandler || pHandler->getPriority() == nPriority) {
        return;
    }
    pHandler->setPriority(nPriority);
    rearrangeHandlers(m_pTargetedHandlers);
    rearrangeHandlers(m_pStandardHandlers);
}

// ------------------------------------------------------------------ cancels

void CCTouchDispatcher::cancelTouchesOf(CCTouchHandler* pHandler)
{
    // The handler's type decides how the cancel is told: a targeted delegate hears one call per
    // touch, a standard delegate one call with the whole set. Three claimed touches mean three
    // ccTouchCancelled calls, three held ones a single ccTouchesCancelled.
    CCTouchDelegate* pDelegate = pHandler->getDelegate();
    if (CCTargetedTouchHandler* pTargeted = dynamic_cast<CCTargetedTouchHandler*>(pHandler)) {
        CCSet* pClaimed = pTargeted->getClaimedTouches();
        if (pClaimed->count() == 0) {
            return;
        }
        // dropped before the delegate hears: a cancel asked for from its
        // handler finds nothing left to cancel
        CCSet* pTouches = pClaimed->mutableCopy();
        CCScopeExit release([pTouches] { pTouches->release(); });
        pClaimed->removeAllObjects();
        for (CCObject* pTouch : *pTouches) {
            pDelegate->ccTouchCancelled(static_cast<CCTouch*>(pTouch), nullptr);
        }
    } else if (CCStandardTouchHandler* pStandard = dynamic_cast<CCStandardTouchHandler*>(pHandler)) {
        CCSet* pHeld = pStandard->getHeldTouches();
        if (pHeld->count() == 0) {
            return;
        }
        CCSet* pTouches = pHeld->mutableCopy();
        CCScopeExit release([pTouches] { pTouches->release(); });
        // Emptied before the call for the same reason as above; the copy still carries the touches
        // to the delegate.
        pHeld->removeAllObjects();
        pDelegate->ccTouchesCancelled(pTouches, nullptr);
    }
}

void CCTouchDispatcher::cancelSilencedTouches()
{
    // The handler lists are being walked further up the call stack, so only the wish is noted;
    // applyDeferredChanges calls back here after the unlock.
    if (m_bLocked) {
        m_bToCancel = true;
        return;
    }
    // Cleared before the callbacks run, so that a new request made by one of them survives and is
    // served by the drain at the end.
    m_bToCancel = false;
    // the handlers as they are now: a cancel's changes wait for the end.
    // Not pooled: a scene that goes is let go of with the switch.
    CCArray* pHandlers = new CCArray();
    pHandlers->initWithCapacity(m_pTargetedHandlers->count() + m_pStandardHandlers->count());
    pHandlers->addObjectsFromArray(m_pTargetedHandlers);
    pHandlers->addObjectsFromArray(m_pStandardHandlers);
    {
        m_bLocked = true;
        CCScopeExit unlock([this, pHandlers] {
            m_bLocked = false;
            pHandlers->release();
        });
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(pHandlers, pObj) {
            CCTouchHandler* pHandler = static_cast<CCTouchHandler*>(pObj);
            // Handlers whose delegate still takes input keep their touches; only the silenced ones
            // are cancelled.
            if (!ccTakesInput(dynamic_cast<CCNode*>(pHandler->getDelegate()))) {
                cancelTouchesOf(pHandler);
            }
        }
    }
    applyDeferredChanges();
}

void CCTouchDispatcher::applyDeferredChanges()
{
    // A removal's or a cancel's delegate may ask for more: on until none is
    // left.
    while (!m_bLocked && (m_bToRemove || m_bToAdd || m_bToQuit || m_bToCancel)) {
        if (m_bToRemove) {
            // The flag and the queue are emptied before the first removal, because a cancel
            // callback can queue more removals. Those go into the emptied queue, raise the flag
            // again and wait for the next round, while this loop works through its own copy.
            m_bToRemove = false;
            std::vector<CCTouchDelegate*> removed;
            for (unsigned int i = 0; i < m_pHandlersToRemove->count; ++i) {
                removed.push_back(static_cast<CCTouchDelegate*>(m_pHandlersToRemove->items[i]));
            }
            ccCArrayRemoveAllValues(m_pHandlersToRemove);
            for (CCTouchDelegate* pDelegate : removed) {
                forceRemoveDelegate(pDelegate);
            }
        }

        if (m_bToAdd) {
            m_bToAdd = false;
            CCArray* pAdded = m_pHandlersToAdd;
            // A fresh queue takes the old one's place before the handlers are sorted into their
            // lists, so the array being walked is never the one that new registrations go to.
            m_pHandlersToAdd = new CCArray();
            m_pHandlersToAdd->initWithCapacity(8);
            CCObject* pObj = nullptr;
            CCARRAY_FOREACH(pAdded, pObj) {
                CCTouchHandler* pHandler = static_cast<CCTouchHandler*>(pObj);
                if (dynamic_cast<CCTargetedTouchHandler*>(pHandler)) {
                    forceAddHandler(pHandler, m_pTargetedHandlers);
                } else {
                    forceAddHandler(pHandler, m_pStandardHandlers);
                }
            }
            pAdded->release();
        }

        if (m_bToQuit) {
            m_bToQuit = false;
            forceRemoveAllDelegates();
        }

        if (m_bToCancel) {
            // The call clears m_bToCancel itself and drains the queues before it returns, so this
            // loop may find nothing left to do.
            cancelSilencedTouches();
        }
    }
}

// ----------------------------------------------------------------- dispatch

void CCTouchDispatcher::touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex)
{
    // uIndex is used as an index into m_sHandlerHelperData, so a value outside the four phases
    // must stop here.
    if (uIndex >= static_cast<unsigned int>(ccTouchMax)) {
        return;
    }
    // A delegate may feed touches in from its callback; the deferred changes
    // wait for the outermost dispatch, which is still walking the lists.
    const bool bWasLocked = m_bLocked;
    m_bLocked = true;

    const unsigned int uTargetedHandlersCount = m_pTargetedHandlers->count();
    const unsigned int uStandardHandlersCount = m_pStandardHandlers->count();
    // A copy is needed only when both kinds of handler exist. Without standard handlers nobody
    // reads what is left over, and without targeted ones nothing is swallowed, so the caller's set
    // can be used as it is.
    const bool bNeedsMutableSet = (uTargetedHandlersCount && uStandardHandlersCount);

    // the standard handlers see only what no targeted handler swallowed
    CCSet* pMutableTouches = bNeedsMutableSet ? pTouches->mutableCopy() : pTouches;
    // a dispatch a delegate's exception ends unlocks as it found the lists;
    // the changes it deferred wait for the next dispatch
    bool bWalked = false;
    CCScopeExit interrupted([this, bWasLocked, &bWalked, bNeedsMutableSet, pMutableTouches] {
        // On a normal finish bWalked is true and this does nothing; the code at the end then
        // releases the copy and unlocks.
        if (!bWalked) {
            if (bNeedsMutableSet) {
                pMutableTouches->release();
            }
            m_bLocked = bWasLocked;
        }
    });
    const int sHelperType = m_sHandlerHelperData[uIndex].m_type;

    if (uTargetedHandlersCount > 0) {
        // One touch passes through the targeted handlers before the next touch starts. The walk
        // goes over the caller's set, while swallowed touches are taken from the copy, so the
        // removal does not disturb this iteration.
        for (CCObject* pTouchObj : *pTouches) {
            CCTouch* pTouch = static_cast<CCTouch*>(pTouchObj);

            CCObject* pObj = nullptr;
            CCARRAY_FOREACH(m_pTargetedHandlers, pObj) {
                CCTargetedTouchHandler* pHandler = static_cast<CCTargetedTouchHandler*>(pObj);
                CCTouchDelegate* pDelegate = pHandler->getDelegate();
                bool bClaimed = false;

                if (!ccTakesInput(dynamic_cast<CCNode*>(pDelegate))) {
                    // a scene that a switch takes off the stage: a touch it
                    // still holds ends for it as cancelled
                    if ((sHelperType == CCTOUCHENDED || sHelperType == CCTOUCHCANCELLED) &&
                        pHandler->getClaimedTouches()->containsObject(pTouch)) {
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                        pDelegate->ccTouchCancelled(pTouch, pEvent);
                    }
                    // A silenced handler does not swallow: the touch goes on to the handlers after
                    // it, even if this one had claimed it.
                    continue;
                }
                if (uIndex == CCTOUCHBEGAN) {
                    // Only the answer to the began creates a claim. A handler that answers false
                    // is skipped for this touch's later phases, as the containsObject test below
                    // fails for it.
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

                // Swallowing applies in every phase, not just the began. Say handlers with
                // priorities 1 and 2 both exist and the first claims and swallows touch A: the
                // second never sees A's began, and A's moves and end are also kept from the
                // standard handlers. A claim without swallowing lets the touch travel on.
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
            CCStandardTouchHandler* pHandler = static_cast<CCStandardTouchHandler*>(pObj);
            CCTouchDelegate* pDelegate = pHandler->getDelegate();
            CCSet* pHeld = pHandler->getHeldTouches();
            const bool bEnds = sHelperType == CCTOUCHENDED || sHelperType == CCTOUCHCANCELLED;
            if (!ccTakesInput(dynamic_cast<CCNode*>(pDelegate))) {
                // as above: the ending touches it still holds, cancelled
                if (bEnds) {
                    // The ending touches are gathered first and taken off the held list, so the
                    // delegate gets one cancel for all of them and does not hear of them again. In
                    // the began and moved phases nothing is sent and the held touches stay.
                    CCSet* pEnding = new CCSet();
                    CCScopeExit release([pEnding] { pEnding->release(); });
                    for (CCObject* pTouch : *pMutableTouches) {
                        if (pHeld->containsObject(pTouch)) {
                            pHeld->removeObject(pTouch);
                            pEnding->addObject(pTouch);
                        }
                    }
                    if (pEnding->count() > 0) {
                        pDelegate->ccTouchesCancelled(pEnding, pEvent);
                    }
                }
                continue;
            }
            // the later phases of the touches it was handed at their began
            CCSet* pHandled = pMutableTouches;
            CCSet* pOwn = nullptr;
            if (sHelperType == CCTOUCHBEGAN) {
                // Recorded before the callback, so a removal the delegate asks for from inside it
                // finds these touches and cancels them when the queue is drained.
                for (CCObject* pTouch : *pMutableTouches) {
                    pHeld->addObject(pTouch);
                }
            } else {
                // A separate set is built only if some touch is not held by this handler. With
                // touches A and B arriving, a handler holding both gets the incoming set itself,
                // one holding only A gets a new set with A, and one holding neither gets an empty
                // set and is skipped below.
                for (CCObject* pTouch : *pMutableTouches) {
                    if (!pHeld->containsObject(pTouch)) {
                        pOwn = new CCSet();
                        break;
                    }
                }
                if (pOwn) {
                    for (CCObject* pTouch : *pMutableTouches) {
                        if (pHeld->containsObject(pTouch)) {
                            pOwn->addObject(pTouch);
                        }
                    }
                    pHandled = pOwn;
                }
                // Dropped before the delegate is told, so a cancel that follows does not end the
                // same touches a second time.
                if (bEnds) {
                    for (CCObject* pTouch : *pHandled) {
                        pHeld->removeObject(pTouch);
                    }
                }
            }
            // Covers each way out of this pass, including the continue below and an exception from
            // the callback.
            CCScopeExit releaseOwn([pOwn] { CC_SAFE_RELEASE(pOwn); });
            if (pHandled->count() == 0) {
                continue;
            }
            switch (sHelperType) {
            case CCTOUCHBEGAN:
                pDelegate->ccTouchesBegan(pHandled, pEvent);
                break;
            case CCTOUCHMOVED:
                pDelegate->ccTouchesMoved(pHandled, pEvent);
                break;
            case CCTOUCHENDED:
                pDelegate->ccTouchesEnded(pHandled, pEvent);
                break;
            case CCTOUCHCANCELLED:
                pDelegate->ccTouchesCancelled(pHandled, pEvent);
                break;
            default:
                break;
            }
        }
    }

    // Set before the release below, so the guard does not release the copy a second time.
    bWalked = true;
    if (bNeedsMutableSet) {
        pMutableTouches->release();
    }

    // A nested dispatch leaves the lock on, as the outer one is still walking the lists and will
    // apply the changes itself.
    if (bWasLocked) {
        return;
    }
    // The lock has to come off first: applyDeferredChanges does nothing while it is set.
    m_bLocked = false;
    applyDeferredChanges();
}

void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* pEvent)
{
    // A began dropped here leaves no claim or held touch behind, so the touch's later phases reach
    // no delegate even if dispatching is switched on again before it ends.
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

// With dispatching off (a transition runs) a touch a delegate took before
// still ends for it, cancelled: the cancel phase reaches only the delegates
// that hold the touch.
void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* pEvent)
{
    this->touches(touches, pEvent, m_bDispatchEvents ? CCTOUCHENDED : CCTOUCHCANCELLED);
}

void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* pEvent)
{
    // Passed on whether dispatching is on or off, so that delegates still holding the touches can
    // let go of them.
    this->touches(touches, pEvent, CCTOUCHCANCELLED);
}

NS_CC_END
