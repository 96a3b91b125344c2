#include "actions/CCActionManager.h"

#include <climits>
#include <cstdlib>

#include "actions/CCAction.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCSet.h"
#include "platform/CCCommon.h"
#include "support/CCScopeExit.h"
#include "support/data_support/ccCArray.h"
#include "support/data_support/ccHashTable.h"

NS_CC_BEGIN

// One per target that has, or had within the current update, actions. The
// table is keyed on the whole target pointer and walks in insertion order.
struct _hashElement {
    _ccArray* actions;
    CCObject* target;  // retained
    unsigned int actionIndex;
    CCAction* currentAction;
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

CCActionManager::CCActionManager()
    : m_pTargets(nullptr)
    , m_pCurrentTarget(nullptr)
    , m_bCurrentTargetSalvaged(false)
{
}

CCActionManager::~CCActionManager()
{
    removeAllActions();
}

_hashElement* CCActionManager::findElement(CCObject* pTarget)
{
    _hashElement* pElement = nullptr;
    if (pTarget) {
        HASH_FIND_PTR(m_pTargets, &pTarget, pElement);
    }
    return pElement;
}

void CCActionManager::deleteHashElement(_hashElement* pElement)
{
    CCObject* pTarget = pElement->target;
    ccArrayFree(pElement->actions);
    HASH_DEL(m_pTargets, pElement);
    free(pElement);
    // last: releasing may destroy the target, which may remove more actions
    pTarget->release();
}

void CCActionManager::actionAllocWithHashElement(_hashElement* pElement)
{
    if (!pElement->actions) {
        pElement->actions = ccArrayNew(4);
    } else if (pElement->actions->count == pElement->actions->capacity) {
        ccArrayDoubleCapacity(pElement->actions);
    }
}

void CCActionManager::removeActionAtIndex(unsigned int uIndex, _hashElement* pElement)
{
    CCAction* pAction = static_cast<CCAction*>(pElement->actions->items[uIndex]);

    if (pAction == pElement->currentAction && !pElement->currentActionSalvaged) {
        // still inside its own step: kept alive until the step returns
        pElement->currentAction->retain();
        pElement->currentActionSalvaged = true;
    }

    ccArrayRemoveObjectAtIndex(pElement->actions, uIndex, true);

    // keep the running loop on the action that moved into this slot; the
    // index may wrap below zero, and the loop's increment brings it back
    if (pElement->actionIndex >= uIndex) {
        pElement->actionIndex--;
    }

    if (pElement->actions->count == 0) {
        if (m_pCurrentTarget == pElement) {
            m_bCurrentTargetSalvaged = true;
        } else {
            deleteHashElement(pElement);
        }
    }
}

void CCActionManager::pauseTarget(CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (pElement) {
        pElement->paused = true;
    }
}

void CCActionManager::resumeTarget(CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (pElement) {
        pElement->paused = false;
    }
}

CCSet* CCActionManager::pauseAllRunningActions()
{
    CCSet* idsWithActions = new CCSet();
    idsWithActions->autorelease();

    for (_hashElement* pElement = m_pTargets; pElement != nullptr;
         pElement = static_cast<_hashElement*>(pElement->hh.next)) {
        if (!pElement->paused) {
            pElement->paused = true;
            idsWithActions->addObject(pElement->target);
        }
    }
    return idsWithActions;
}

void CCActionManager::resumeTargets(CCSet* targetsToResume)
{
    if (!targetsToResume) {
        return;
    }
    for (CCSetIterator it = targetsToResume->begin(); it != targetsToResume->end(); ++it) {
        resumeTarget(*it);
    }
}

bool CCActionManager::isListed(CCAction* pAction, CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    return pElement && pElement->actions && ccArrayContainsObject(pElement->actions, pAction);
}

void CCActionManager::addAction(CCAction* pAction, CCNode* pTarget, bool paused)
{
    if (!pAction || !pTarget) {
        CCLog("CCActionManager: refused to add an action without %s", pAction ? "a target" : "an action");
        return;
    }
    // Listed twice, an action would be started and stepped twice per frame,
    // and the first removal would leave a second reference in the list.
    if (isListed(pAction, pTarget) || isListed(pAction, pAction->getOriginalTarget()) ||
        isListed(pAction, pAction->getTarget())) {
        CCLog("CCActionManager: refused to add an action that is already running");
        return;
    }

    // A refused allocation throws std::bad_alloc with nothing listed.
    _hashElement* pElement = findElement(pTarget);
    if (!pElement) {
        _ccArray* actions = ccArrayNew(4);
        pElement = static_cast<_hashElement*>(calloc(1, sizeof(*pElement)));
        if (!pElement) {
            ccArrayFree(actions);
            throw std::bad_alloc();
        }
        pElement->paused = paused;
        pElement->target = pTarget;
        pElement->actions = actions;
        try {
            HASH_ADD_PTR(m_pTargets, target, pElement);
        } catch (const std::bad_alloc&) {
            ccArrayFree(actions);
            free(pElement);
            throw;
        }
        pTarget->retain();
    } else {
        actionAllocWithHashElement(pElement);
    }

    ccArrayAppendObject(pElement->actions, pAction);

    pAction->startWithTarget(pTarget);
}

void CCActionManager::removeAllActions()
{
    for (_hashElement* pElement = m_pTargets; pElement != nullptr;) {
        // read first: this target's entry may go away
        _hashElement* pNext = static_cast<_hashElement*>(pElement->hh.next);
        removeAllActionsFromTarget(pElement->target);
        pElement = pNext;
    }
}

void CCActionManager::removeAllActionsFromTarget(CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (!pElement) {
        return;
    }

    if (ccArrayContainsObject(pElement->actions, pElement->currentAction) &&
        !pElement->currentActionSalvaged) {
        pElement->currentAction->retain();
        pElement->currentActionSalvaged = true;
    }

    ccArrayRemoveAllObjects(pElement->actions);
    // as if each were removed in turn: a running loop goes on from the first
    // slot, so actions added next in the same step run in this pass
    pElement->actionIndex = UINT_MAX;
    if (m_pCurrentTarget == pElement) {
        m_bCurrentTargetSalvaged = true;
    } else {
        deleteHashElement(pElement);
    }
}

void CCActionManager::removeAction(CCAction* pAction)
{
    if (!pAction) {
        return;
    }

    _hashElement* pElement = findElement(pAction->getOriginalTarget());
    if (!pElement || !pElement->actions) {
        return;
    }
    unsigned int i = ccArrayGetIndexOfObject(pElement->actions, pAction);
    if (i != CC_INVALID_INDEX) {
        removeActionAtIndex(i, pElement);
    }
}

void CCActionManager::removeActionByTag(unsigned int tag, CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (!pElement || !pElement->actions) {
        return;
    }

    unsigned int limit = pElement->actions->count;
    for (unsigned int i = 0; i < limit; ++i) {
        CCAction* pAction = static_cast<CCAction*>(pElement->actions->items[i]);
        if (static_cast<unsigned int>(pAction->getTag()) == tag && pAction->getOriginalTarget() == pTarget) {
            removeActionAtIndex(i, pElement);
            break;
        }
    }
}

CCAction* CCActionManager::getActionByTag(unsigned int tag, CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (!pElement || !pElement->actions) {
        return nullptr;
    }

    unsigned int limit = pElement->actions->count;
    for (unsigned int i = 0; i < limit; ++i) {
        CCAction* pAction = static_cast<CCAction*>(pElement->actions->items[i]);
        if (static_cast<unsigned int>(pAction->getTag()) == tag) {
            return pAction;
        }
    }
    return nullptr;
}

unsigned int CCActionManager::numberOfRunningActionsInTarget(CCObject* pTarget)
{
    _hashElement* pElement = findElement(pTarget);
    if (pElement && pElement->actions) {
        return pElement->actions->count;
    }
    return 0;
}

void CCActionManager::update(float dt)
{
    // However the pass ends (an exception from a step included), the manager
    // is on no element; an action or an element let go of during the
    // interrupted step goes as the step would have let it go.
    CCScopeExit endOfPass([this] {
        if (_hashElement* elt = m_pCurrentTarget) {
            if (elt->currentAction) {
                if (elt->currentActionSalvaged) {
                    elt->currentAction->release();
                }
                elt->currentAction = nullptr;
            }
            m_pCurrentTarget = nullptr;
            if (m_bCurrentTargetSalvaged && elt->actions->count == 0) {
                deleteHashElement(elt);
            }
        }
    });
    for (_hashElement* elt = m_pTargets; elt != nullptr;) {
        m_pCurrentTarget = elt;
        m_bCurrentTargetSalvaged = false;

        if (!m_pCurrentTarget->paused) {
            // the count is read again each round: actions added meanwhile are
            // stepped in this same pass
            for (elt->actionIndex = 0; elt->actionIndex < elt->actions->count; ++elt->actionIndex) {
                elt->currentAction = static_cast<CCAction*>(elt->actions->items[elt->actionIndex]);
                if (elt->currentAction == nullptr) {
                    continue;
                }

                if (!elt->currentAction->getTarget()) {
                    // stopped from outside: it has nothing left to drive
                    elt->currentAction = nullptr;
                    removeActionAtIndex(elt->actionIndex, elt);
                    continue;
                }

                elt->currentActionSalvaged = false;
                elt->currentAction->step(dt);

                if (elt->currentActionSalvaged) {
                    // removed during its own step; the array's reference is
                    // gone already
                    elt->currentAction->release();
                } else if (elt->currentAction->isDone()) {
                    elt->currentAction->stop();

                    CCAction* pAction = elt->currentAction;
                    // cleared first so the removal does not salvage it
                    elt->currentAction = nullptr;
                    removeAction(pAction);
                }

                elt->currentAction = nullptr;
            }
        }

        // read after the loop: entries deleted or added meanwhile are taken
        // into account
        elt = static_cast<_hashElement*>(elt->hh.next);

        // an entry emptied during its loop goes now, unless it got new actions
        if (m_bCurrentTargetSalvaged && m_pCurrentTarget->actions->count == 0) {
            _hashElement* pGone = m_pCurrentTarget;
            m_pCurrentTarget = nullptr;
            deleteHashElement(pGone);
        }
    }

    m_pCurrentTarget = nullptr;
}

NS_CC_END
