#include "CCScheduler.h"

#include <cstdlib>

#include <utlist.h>

#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCScopeExit.h"
#include "support/data_support/ccCArray.h"
#include "support/data_support/ccHashTable.h"

NS_CC_BEGIN

// One per-frame update; lists are doubly linked with the head's prev
// pointing at the tail.
struct _listEntry {
    _listEntry* prev;
    _listEntry* next;
    CCObject* target;
    int priority;
    bool paused;
    bool markedForDeletion;
};

struct _hashUpdateEntry {
    _listEntry** list;
    _listEntry* entry;
    CCObject* target;  // retained; the hash key (the whole pointer)
    UT_hash_handle hh;
};

struct _hashSelectorEntry {
    _ccArray* timers;
    CCObject* target;  // retained; the hash key (the whole pointer)
    unsigned int timerIndex;
    CCTimer* currentTimer;
    bool currentTimerSalvaged;
    bool paused;
    UT_hash_handle hh;
};

// ---------------------------------------------------------------- CCTimer

CCTimer::CCTimer()
    : m_pTarget(nullptr)
    , m_fElapsed(-1)
    , m_bRunForever(false)
    , m_bUseDelay(false)
    , m_uTimesExecuted(0)
    , m_uRepeat(0)
    , m_fDelay(0.0f)
    , m_fInterval(0.0f)
    , m_pfnSelector(nullptr)
    , m_nScriptHandler(0)
    , m_bOwnsScriptHandler(false)
    , m_pScheduler(nullptr)
{
}

CCTimer::~CCTimer()
{
    if (m_bOwnsScriptHandler && m_nScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->removeScriptHandler(m_nScriptHandler);
        }
    }
}

CCTimer* CCTimer::timerWithScriptHandler(int nHandler, float fSeconds)
{
    CCTimer* pTimer = new CCTimer();
    pTimer->initWithScriptHandler(nHandler, fSeconds);
    pTimer->m_bOwnsScriptHandler = true;
    pTimer->autorelease();
    return pTimer;
}

bool CCTimer::initWithScriptHandler(int nHandler, float fSeconds)
{
    m_nScriptHandler = nHandler;
    m_fElapsed = -1;
    m_fInterval = fSeconds;
    return true;
}

bool CCTimer::initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds,
                             unsigned int nRepeat, float fDelay)
{
    m_pTarget = pTarget;
    m_pfnSelector = pfnSelector;
    m_fElapsed = -1;
    m_fInterval = fSeconds;
    m_fDelay = fDelay;
    m_bUseDelay = fDelay > 0.0f;
    m_uRepeat = nRepeat;
    m_bRunForever = nRepeat == kCCRepeatForever;
    return true;
}

void CCTimer::fire()
{
    if (m_pTarget && m_pfnSelector) {
        (m_pTarget->*m_pfnSelector)(m_fElapsed);
    }
    if (m_nScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->executeSchedule(m_nScriptHandler, m_fElapsed, nullptr);
        }
    }
}

void CCTimer::update(float dt)
{
    if (m_fElapsed == -1) {
        m_fElapsed = 0;
        m_uTimesExecuted = 0;
        return;
    }

    if (m_bRunForever && !m_bUseDelay) {
        m_fElapsed += dt;
        if (m_fElapsed >= m_fInterval) {
            fire();
            m_fElapsed = 0;
        }
        return;
    }

    m_fElapsed += dt;
    if (m_bUseDelay) {
        if (m_fElapsed >= m_fDelay) {
            fire();
            m_fElapsed = m_fElapsed - m_fDelay;
            m_uTimesExecuted += 1;
            m_bUseDelay = false;
        }
    } else if (m_fElapsed >= m_fInterval) {
        fire();
        m_fElapsed = 0;
        m_uTimesExecuted += 1;
    }

    if (!m_bRunForever && m_uTimesExecuted > m_uRepeat && m_pScheduler) {
        m_pScheduler->unscheduleSelector(m_pfnSelector, m_pTarget);
    }
}

// ------------------------------------------------------------ CCScheduler

CCScheduler::CCScheduler()
    : m_fTimeScale(1.0f)
    , m_pUpdatesNegList(nullptr)
    , m_pUpdates0List(nullptr)
    , m_pUpdatesPosList(nullptr)
    , m_pHashForUpdates(nullptr)
    , m_pHashForTimers(nullptr)
    , m_pCurrentTarget(nullptr)
    , m_bCurrentTargetSalvaged(false)
    , m_bUpdateHashLocked(false)
    , m_pScriptHandlerEntries(nullptr)
{
}

CCScheduler::~CCScheduler()
{
    unscheduleAll();
    CC_SAFE_RELEASE(m_pScriptHandlerEntries);
}

void CCScheduler::removeHashElement(_hashSelectorEntry* pElement)
{
    CCObject* target = pElement->target;
    ccArrayFree(pElement->timers);
    HASH_DEL(m_pHashForTimers, pElement);
    free(pElement);
    // last: releasing may destroy the target, which may unschedule more
    target->release();
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused)
{
    scheduleSelector(pfnSelector, pTarget, fInterval, kCCRepeatForever, 0.0f, bPaused);
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval,
                                   unsigned int repeat, float delay, bool bPaused)
{
    _hashSelectorEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForTimers, &pTarget, pElement);
    if (pElement && pElement->timers) {
        for (unsigned int i = 0; i < pElement->timers->count; ++i) {
            CCTimer* timer = static_cast<CCTimer*>(pElement->timers->items[i]);
            if (pfnSelector == timer->getSelector()) {
                timer->setInterval(fInterval);
                return;
            }
        }
    }

    // Everything a new timer needs is allocated before anything is listed: a
    // refused allocation throws std::bad_alloc with the schedule as it was.
    CCTimer* pTimer = new CCTimer();
    CCScopeExit releaseTimer([pTimer] { pTimer->release(); });
    pTimer->initWithTarget(pTarget, pfnSelector, fInterval, repeat, delay);
    pTimer->setScheduler(this);

    if (!pElement) {
        _ccArray* timers = ccArrayNew(10);
        pElement = static_cast<_hashSelectorEntry*>(calloc(1, sizeof(_hashSelectorEntry)));
        if (!pElement) {
            ccArrayFree(timers);
            throw std::bad_alloc();
        }
        pElement->target = pTarget;
        pElement->timers = timers;
        try {
            HASH_ADD_PTR(m_pHashForTimers, target, pElement);
        } catch (const std::bad_alloc&) {
            ccArrayFree(timers);
            free(pElement);
            throw;
        }
        pTarget->retain();
        // an existing element keeps its paused state
        pElement->paused = bPaused;
    } else if (!pElement->timers) {
        pElement->timers = ccArrayNew(10);
    } else {
        ccArrayEnsureExtraCapacity(pElement->timers, 1);
    }
    ccArrayAppendObject(pElement->timers, pTimer);
}

void CCScheduler::unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget)
{
    if (!pTarget || !pfnSelector) {
        return;
    }

    _hashSelectorEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForTimers, &pTarget, pElement);
    if (!pElement) {
        return;
    }

    for (unsigned int i = 0; i < pElement->timers->count; ++i) {
        CCTimer* pTimer = static_cast<CCTimer*>(pElement->timers->items[i]);
        if (pfnSelector != pTimer->getSelector()) {
            continue;
        }
        if (pTimer == pElement->currentTimer && !pElement->currentTimerSalvaged) {
            // the running call still needs it; the tick releases it afterwards
            pElement->currentTimer->retain();
            pElement->currentTimerSalvaged = true;
        }

        ccArrayRemoveObjectAtIndex(pElement->timers, i, true);

        // keep the running loop on the timer that moved into this slot
        if (pElement->timerIndex >= i) {
            pElement->timerIndex--;
        }

        if (pElement->timers->count == 0) {
            if (m_pCurrentTarget == pElement) {
                m_bCurrentTargetSalvaged = true;
            } else {
                removeHashElement(pElement);
            }
        }
        return;
    }
}

// The list entry and the hash entry of a target's update, allocated and
// hashed before the entry is listed: a refused allocation throws
// std::bad_alloc with the schedule as it was.
_hashUpdateEntry* CCScheduler::newUpdateEntry(_listEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused)
{
    _listEntry* pListElement = static_cast<_listEntry*>(calloc(1, sizeof(_listEntry)));
    _hashUpdateEntry* pHashElement =
        pListElement ? static_cast<_hashUpdateEntry*>(calloc(1, sizeof(_hashUpdateEntry))) : nullptr;
    if (!pHashElement) {
        free(pListElement);
        throw std::bad_alloc();
    }
    pListElement->target = pTarget;
    pListElement->priority = nPriority;
    pListElement->paused = bPaused;
    pListElement->markedForDeletion = false;
    pHashElement->target = pTarget;
    pHashElement->list = ppList;
    pHashElement->entry = pListElement;
    try {
        HASH_ADD_PTR(m_pHashForUpdates, target, pHashElement);
    } catch (const std::bad_alloc&) {
        free(pHashElement);
        free(pListElement);
        throw;
    }
    pTarget->retain();
    return pHashElement;
}

void CCScheduler::priorityIn(_listEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused)
{
    _listEntry* pListElement = newUpdateEntry(ppList, pTarget, nPriority, bPaused)->entry;

    if (!*ppList) {
        DL_APPEND(*ppList, pListElement);
    } else {
        // before the first strictly greater priority: equal ones keep their
        // scheduling order
        bool bAdded = false;
        for (_listEntry* pElement = *ppList; pElement; pElement = pElement->next) {
            if (nPriority < pElement->priority) {
                if (pElement == *ppList) {
                    DL_PREPEND(*ppList, pListElement);
                } else {
                    pListElement->next = pElement;
                    pListElement->prev = pElement->prev;
                    pElement->prev->next = pListElement;
                    pElement->prev = pListElement;
                }
                bAdded = true;
                break;
            }
        }
        if (!bAdded) {
            DL_APPEND(*ppList, pListElement);
        }
    }
}

void CCScheduler::appendIn(_listEntry** ppList, CCObject* pTarget, bool bPaused)
{
    _listEntry* pListElement = newUpdateEntry(ppList, pTarget, 0, bPaused)->entry;
    DL_APPEND(*ppList, pListElement);
}

void CCScheduler::scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused)
{
    _hashUpdateEntry* pHashElement = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, pHashElement);
    if (pHashElement) {
        // unscheduled earlier in this tick: revive the same entry
        pHashElement->entry->markedForDeletion = false;
        return;
    }

    // most updates run at priority 0 and need no sorted insertion
    if (nPriority == 0) {
        appendIn(&m_pUpdates0List, pTarget, bPaused);
    } else if (nPriority < 0) {
        priorityIn(&m_pUpdatesNegList, pTarget, nPriority, bPaused);
    } else {
        priorityIn(&m_pUpdatesPosList, pTarget, nPriority, bPaused);
    }
}

void CCScheduler::removeUpdateFromHash(_listEntry* entry)
{
    _hashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &entry->target, element);
    if (!element) {
        return;
    }

    DL_DELETE(*element->list, element->entry);
    free(element->entry);

    CCObject* pTarget = element->target;
    HASH_DEL(m_pHashForUpdates, element);
    free(element);

    // last: releasing may destroy the target
    pTarget->release();
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* pTarget)
{
    if (!pTarget) {
        return;
    }

    _hashUpdateEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, pElement);
    if (!pElement) {
        return;
    }

    if (m_bUpdateHashLocked) {
        pElement->entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(pElement->entry);
    }
}

void CCScheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(kCCPrioritySystem);
}

void CCScheduler::unscheduleAllWithMinPriority(int nMinPriority)
{
    _hashSelectorEntry* pElement = nullptr;
    _hashSelectorEntry* pNextElement = nullptr;
    for (pElement = m_pHashForTimers; pElement != nullptr;) {
        // read first: this target's element may go away
        pNextElement = static_cast<_hashSelectorEntry*>(pElement->hh.next);
        unscheduleAllForTarget(pElement->target);
        pElement = pNextElement;
    }

    _listEntry* pEntry;
    _listEntry* pTmp;
    if (nMinPriority < 0) {
        DL_FOREACH_SAFE(m_pUpdatesNegList, pEntry, pTmp) {
            if (pEntry->priority >= nMinPriority) {
                unscheduleUpdateForTarget(pEntry->target);
            }
        }
    }

    if (nMinPriority <= 0) {
        DL_FOREACH_SAFE(m_pUpdates0List, pEntry, pTmp) {
            unscheduleUpdateForTarget(pEntry->target);
        }
    }

    DL_FOREACH_SAFE(m_pUpdatesPosList, pEntry, pTmp) {
        if (pEntry->priority >= nMinPriority) {
            unscheduleUpdateForTarget(pEntry->target);
        }
    }

    if (m_pScriptHandlerEntries) {
        m_pScriptHandlerEntries->removeAllObjects();
    }
}

void CCScheduler::unscheduleAllForTarget(CCObject* pTarget)
{
    if (!pTarget) {
        return;
    }

    _hashSelectorEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForTimers, &pTarget, pElement);
    if (pElement) {
        if (ccArrayContainsObject(pElement->timers, pElement->currentTimer) &&
            !pElement->currentTimerSalvaged) {
            pElement->currentTimer->retain();
            pElement->currentTimerSalvaged = true;
        }
        ccArrayRemoveAllObjects(pElement->timers);
        // as if each were unscheduled in turn: a running loop goes on from
        // the first slot, so timers scheduled next in the same callback run
        pElement->timerIndex = UINT_MAX;

        if (m_pCurrentTarget == pElement) {
            m_bCurrentTargetSalvaged = true;
        } else {
            removeHashElement(pElement);
        }
    }

    unscheduleUpdateForTarget(pTarget);
}

unsigned int CCScheduler::scheduleScriptFunc(unsigned int nHandler, float fInterval, bool bPaused)
{
    CCSchedulerScriptHandlerEntry* pEntry =
        CCSchedulerScriptHandlerEntry::create(static_cast<int>(nHandler), fInterval, bPaused);
    if (!m_pScriptHandlerEntries) {
        m_pScriptHandlerEntries = CCArray::createWithCapacity(20);
        m_pScriptHandlerEntries->retain();
    }
    m_pScriptHandlerEntries->addObject(pEntry);
    return static_cast<unsigned int>(pEntry->getEntryId());
}

void CCScheduler::unscheduleScriptEntry(unsigned int uScheduleScriptEntryID)
{
    if (!m_pScriptHandlerEntries) {
        return;
    }
    for (int i = static_cast<int>(m_pScriptHandlerEntries->count()) - 1; i >= 0; i--) {
        CCSchedulerScriptHandlerEntry* pEntry =
            static_cast<CCSchedulerScriptHandlerEntry*>(m_pScriptHandlerEntries->objectAtIndex(i));
        if (static_cast<unsigned int>(pEntry->getEntryId()) == uScheduleScriptEntryID) {
            // removed by the next tick, never while the script pass runs
            pEntry->setMarkedForDeletion(true);
            break;
        }
    }
}

void CCScheduler::pauseTarget(CCObject* pTarget)
{
    _hashSelectorEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForTimers, &pTarget, pElement);
    if (pElement) {
        pElement->paused = true;
    }

    _hashUpdateEntry* pElementUpdate = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, pElementUpdate);
    if (pElementUpdate) {
        pElementUpdate->entry->paused = true;
    }
}

void CCScheduler::resumeTarget(CCObject* pTarget)
{
    _hashSelectorEntry* pElement = nullptr;
    HASH_FIND_PTR(m_pHashForTimers, &pTarget, pElement);
    if (pElement) {
        pElement->paused = false;
    }

    _hashUpdateEntry* pElementUpdate = nullptr;
    HASH_FIND_PTR(m_pHashForUpdates, &pTarget, pElementUpdate);
    if (pElementUpdate) {
        pElementUpdate->entry->paused = false;
    }
}

void CCScheduler::update(float dt)
{
    m_bUpdateHashLocked = true;
    // However the tick ends (an exception from a callback included), the
    // scheduler is unlocked and on no element; a timer or an element let go
    // of during the interrupted call goes as the call would have let it go.
    // Updates unscheduled meanwhile go at the end of the next tick.
    CCScopeExit endOfTick([this] {
        if (_hashSelectorEntry* elt = m_pCurrentTarget) {
            if (elt->currentTimer) {
                if (elt->currentTimerSalvaged) {
                    elt->currentTimer->release();
                }
                elt->currentTimer = nullptr;
            }
            m_pCurrentTarget = nullptr;
            if (m_bCurrentTargetSalvaged && elt->timers->count == 0) {
                removeHashElement(elt);
            }
        }
        m_bUpdateHashLocked = false;
    });

    if (m_fTimeScale != 1.0f) {
        dt *= m_fTimeScale;
    }

    // Updates by priority. Removals only mark while locked, so the next link
    // read before each call stays valid.
    _listEntry* pEntry;
    _listEntry* pTmp;
    DL_FOREACH_SAFE(m_pUpdatesNegList, pEntry, pTmp) {
        if (!pEntry->paused && !pEntry->markedForDeletion) {
            pEntry->target->update(dt);
        }
    }
    DL_FOREACH_SAFE(m_pUpdates0List, pEntry, pTmp) {
        if (!pEntry->paused && !pEntry->markedForDeletion) {
            pEntry->target->update(dt);
        }
    }
    DL_FOREACH_SAFE(m_pUpdatesPosList, pEntry, pTmp) {
        if (!pEntry->paused && !pEntry->markedForDeletion) {
            pEntry->target->update(dt);
        }
    }

    // Timers. The current element survives its own unscheduling (salvaged)
    // until its pass is over; the loop re-reads the count so timers added
    // during the pass run in it.
    for (_hashSelectorEntry* elt = m_pHashForTimers; elt != nullptr;) {
        m_pCurrentTarget = elt;
        m_bCurrentTargetSalvaged = false;

        if (!m_pCurrentTarget->paused) {
            for (elt->timerIndex = 0; elt->timerIndex < elt->timers->count; ++(elt->timerIndex)) {
                elt->currentTimer = static_cast<CCTimer*>(elt->timers->items[elt->timerIndex]);
                elt->currentTimerSalvaged = false;

                elt->currentTimer->update(dt);

                if (elt->currentTimerSalvaged) {
                    elt->currentTimer->release();
                }
                elt->currentTimer = nullptr;
            }
        }

        elt = static_cast<_hashSelectorEntry*>(elt->hh.next);

        if (m_bCurrentTargetSalvaged && m_pCurrentTarget->timers->count == 0) {
            removeHashElement(m_pCurrentTarget);
        }
    }
    // The last element may be gone; script callbacks below must not take an
    // element at the same address for the running one.
    m_pCurrentTarget = nullptr;

    // Script timers, last to first; entries appended meanwhile wait for the
    // next tick. The count is re-checked because a callback may empty the
    // array, and the running entry is held so its timer outlives the call.
    if (m_pScriptHandlerEntries) {
        for (int i = static_cast<int>(m_pScriptHandlerEntries->count()) - 1; i >= 0; i--) {
            if (static_cast<unsigned int>(i) >= m_pScriptHandlerEntries->count()) {
                continue;
            }
            CCSchedulerScriptHandlerEntry* pScriptEntry =
                static_cast<CCSchedulerScriptHandlerEntry*>(m_pScriptHandlerEntries->objectAtIndex(i));
            if (pScriptEntry->isMarkedForDeletion()) {
                m_pScriptHandlerEntries->removeObjectAtIndex(i);
            } else if (!pScriptEntry->isPaused()) {
                CCObjectHold hold(pScriptEntry);
                pScriptEntry->getTimer()->update(dt);
            }
        }
    }

    // Now remove the updates unscheduled during this tick.
    DL_FOREACH_SAFE(m_pUpdatesNegList, pEntry, pTmp) {
        if (pEntry->markedForDeletion) {
            removeUpdateFromHash(pEntry);
        }
    }
    DL_FOREACH_SAFE(m_pUpdates0List, pEntry, pTmp) {
        if (pEntry->markedForDeletion) {
            removeUpdateFromHash(pEntry);
        }
    }
    DL_FOREACH_SAFE(m_pUpdatesPosList, pEntry, pTmp) {
        if (pEntry->markedForDeletion) {
            removeUpdateFromHash(pEntry);
        }
    }
}

NS_CC_END
