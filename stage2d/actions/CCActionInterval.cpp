/*
 * Implements actions that last for a time. The step turns elapsed seconds into a progress from 0
 * to 1 and hands it to the virtual update, which applies it to the target. Simple actions record
 * the node's state in startWithTarget and interpolate from it, so a start must come before the
 * first update. Composites work out the progress of their inner actions and pass on start, update
 * and stop; CCRepeatForever passes on step instead. Configured values are kept apart from the
 * state recorded at the start, and copies take only the former, so a copy begins afresh.
 */
#include "actions/CCActionInterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "actions/CCActionInstant.h"
#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBAProtocol.h"
#include "cocoa/CCArray.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

namespace {

// The colour and opacity actions write bytes the way the device did: the
// value truncated to a 32-bit integer, of which the low 8 bits are kept.
GLubyte toByte(float value)
{
    // Values outside 0 to 255 wrap around instead of being clamped: 300.7 is cut to 300 and gives
    // 44, and -1.5 is cut to -1 and gives 255.
    return static_cast<GLubyte>(ccSaturateCast<int32_t>(value) & 0xFF);
}

CCRGBAProtocol* rgbaOf(CCNode* pNode)
{
    // A cross cast from the node to its colour interface. It gives null for a null node and for
    // one without colour, and the colour actions then do nothing.
    return dynamic_cast<CCRGBAProtocol*>(pNode);
}

template <class T>
T* autoreleasedCopy(T* pAction)
{
    // The copy arrives with a reference owned by the caller. Handing that to the pool leaves the
    // composite's own retain as the one that keeps the copy alive.
    return static_cast<T*>(pAction->copy()->autorelease());
}

// The shorter way from an angle, reduced by the modulus, to a destination.
void shortestTurn(float current, float modulus, float destination, float* pStart, float* pDiff)
{
    *pStart = fmodf(current, modulus);
    *pDiff = destination - *pStart;
    // From 10 to 350 the plain difference is 340; taking off a full turn gives -20, the shorter
    // way back.
    if (*pDiff > 180) {
        *pDiff -= 360;
    }
    // From 350 to 10 the difference of -340 becomes 20, so the node turns on to 370. Just one full
    // turn is corrected, so a destination of 800 from 0 still leaves 440.
    if (*pDiff < -180) {
        *pDiff += 360;
    }
}

// Fold a null-terminated list into nested two-action composites; a single
// action is paired with an ExtraAction.
template <class Composite>
Composite* foldList(CCFiniteTimeAction* pFirst, va_list args)
{
    // An empty list gives no composite, and callers have to be ready for null.
    if (!pFirst) {
        return nullptr;
    }
    CCFiniteTimeAction* pPrev = pFirst;
    bool bSingle = true;
    // The list must end with a null pointer, for nothing else stops the reading of arguments.
    while (CCFiniteTimeAction* pNext = va_arg(args, CCFiniteTimeAction*)) {
        // The nesting grows to the left: a, b, c becomes ((a, b), c), which keeps the order of the
        // list.
        pPrev = Composite::createWithTwoActions(pPrev, pNext);
        bSingle = false;
    }
    // The lone action need not be a Composite, so the cast at the end would be wrong for it.
    // Pairing it with an action that does nothing gives the promised type.
    if (bSingle) {
        return Composite::createWithTwoActions(pPrev, ExtraAction::create());
    }
    return static_cast<Composite*>(pPrev);
}

template <class Composite>
Composite* foldArray(CCArray* pActions)
{
    // Tested before the first element is read, since an empty array has none.
    if (!pActions || pActions->count() == 0) {
        return nullptr;
    }
    // the array may come from a script: everything in it must be an action
    CCFiniteTimeAction* pPrev = dynamic_cast<CCFiniteTimeAction*>(pActions->objectAtIndex(0));
    if (!pPrev) {
        return nullptr;
    }
    unsigned int count = pActions->count();
    if (count == 1) {
        return Composite::createWithTwoActions(pPrev, ExtraAction::create());
    }
    for (unsigned int i = 1; i < count; ++i) {
        CCFiniteTimeAction* pNext = dynamic_cast<CCFiniteTimeAction*>(pActions->objectAtIndex(i));
        if (!pNext) {
            // One foreign element rejects the whole array. The pairs built so far are
            // autoreleased, so nothing has to be undone here.
            return nullptr;
        }
        pPrev = Composite::createWithTwoActions(pPrev, pNext);
    }
    return static_cast<Composite*>(pPrev);
}

}  // namespace

// -------------------------------------------------------- CCActionInterval

CCActionInterval::CCActionInterval()
    : m_elapsed(0.0f)
    , m_bFirstTick(true)
{
}

CCActionInterval::~CCActionInterval()
{
}

CCActionInterval* CCActionInterval::create(float d)
{
    CCActionInterval* pRet = new CCActionInterval();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

bool CCActionInterval::initWithDuration(float d)
{
    // a zero duration would divide by zero when the progress is computed; a
    // duration that is not a number would never end
    m_fDuration = (d == 0 || std::isnan(d)) ? FLT_EPSILON : d;
    m_elapsed = 0;
    m_bFirstTick = true;
    return true;
}

CCObject* CCActionInterval::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCActionInterval> c(pZone);
    CCFiniteTimeAction::copyWithZone(c.zone);
    // Initialising also resets the elapsed time, so the copy of a half-finished action starts from
    // the beginning.
    c.object->initWithDuration(m_fDuration);
    return c.object;
}

bool CCActionInterval::isDone()
{
    // Looks at the time counted by step. An action that a composite drives through update alone
    // keeps an elapsed time of 0 and, with a positive duration, does not report itself done.
    return m_elapsed >= m_fDuration;
}

void CCActionInterval::startWithTarget(CCNode* pTarget)
{
    CCFiniteTimeAction::startWithTarget(pTarget);
    // Clearing the time here is what lets the same action be run again, as the repeating actions
    // do.
    m_elapsed = 0.0f;
    m_bFirstTick = true;
}

void CCActionInterval::step(float dt)
{
    // The first step drops its dt, because that time passed before the action began. With a
    // duration of 1, three steps of 0.5 give the progress 0, 0.5 and 1.
    if (m_bFirstTick) {
        m_bFirstTick = false;
        m_elapsed = 0;
    } else {
        m_elapsed += dt;
    }

    // The lower bound also covers a negative duration, which initWithDuration lets through:
    // dividing by it would make the progress negative, and the action would never reach its end
    // value.
    float t = m_elapsed / (m_fDuration > FLT_EPSILON ? m_fDuration : FLT_EPSILON);
    if (t > 0 && t < 1) {
        // in range
    } else if (t <= 0) {
        t = 0;
    } else {
        // past the end, or not a number
        t = 1;
    }
    // Because the progress was limited to 1, the final step lands on the end value itself: with a
    // duration of 2, an elapsed time of 2.03 still gives 1.
    update(t);
}

CCActionInterval* CCActionInterval::reverse()
{
    // The default for actions without an opposite. Composites look for this null in their inner
    // actions and then return null themselves.
    return nullptr;
}

// An empty hook, so that the rate can be set on an interval action of any kind; the grid effects
// override it.
void CCActionInterval::setAmplitudeRate(float amp)
{
}

float CCActionInterval::getAmplitudeRate()
{
    return 0;
}

// -------------------------------------------------------------- CCSequence

CCSequence::CCSequence()
    : m_pActions{nullptr, nullptr}
    , m_split(0)
    , m_last(-1)
{
}

CCSequence::~CCSequence()
{
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
}

CCSequence* CCSequence::create(CCFiniteTimeAction* pAction1, ...)
{
    va_list args;
    va_start(args, pAction1);
    // The composite must be built before va_end, since foldList is still reading the arguments.
    CCSequence* pRet = createWithVariableList(pAction1, args);
    va_end(args);
    return pRet;
}

CCSequence* CCSequence::createWithVariableList(CCFiniteTimeAction* pAction1, va_list args)
{
    return foldList<CCSequence>(pAction1, args);
}

CCSequence* CCSequence::create(CCArray* arrayOfActions)
{
    return foldArray<CCSequence>(arrayOfActions);
}

CCSequence* CCSequence::createWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    CCSequence* pRet = new CCSequence();
    if (pRet->initWithTwoActions(pActionOne, pActionTwo)) {
        return autoreleased(pRet);
    }
    // The object has not been autoreleased yet and nobody else holds it, so it can be deleted
    // directly.
    delete pRet;
    return nullptr;
}

bool CCSequence::initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    if (!pActionOne || !pActionTwo) {
        return false;
    }
    // The sum may be 0 when both actions are instant; initWithDuration then puts in its tiny
    // minimum, which keeps the division in startWithTarget defined.
    CCActionInterval::initWithDuration(pActionOne->getDuration() + pActionTwo->getDuration());
    // Both new actions are retained before the old ones are released, so initialising again with
    // an action already held does not destroy it.
    pActionOne->retain();
    pActionTwo->retain();
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
    m_pActions[0] = pActionOne;
    m_pActions[1] = pActionTwo;
    return true;
}

CCObject* CCSequence::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSequence> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // The inner actions are copied too, since each carries its own target and start state and
    // could not serve two sequences at once.
    c.object->initWithTwoActions(autoreleasedCopy(m_pActions[0]), autoreleasedCopy(m_pActions[1]));
    return c.object;
}

void CCSequence::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // The share of the whole that belongs to the first action: 1 second followed by 3 seconds
    // gives 0.25, and an instant first action gives 0.
    m_split = m_pActions[0]->getDuration() / m_fDuration;
    // No inner action is started yet. Each starts when its turn comes, so the second records the
    // state that the first has left behind.
    m_last = -1;
}

void CCSequence::stop()
{
    // Only the action updated last can be running; -1 means that neither has been started.
    if (m_last != -1) {
        m_pActions[m_last]->stop();
    }
    CCActionInterval::stop();
}

void CCSequence::update(float t)
{
    int found = 0;
    float new_t = 0.0f;

    // A progress equal to the split already belongs to the second action. With a split of 0.25, t
    // = 0.5 gives the second action (0.5 - 0.25) / 0.75, about 0.33.
    if (t < m_split) {
        found = 0;
        new_t = m_split != 0 ? t / m_split : 1;
    } else {
        found = 1;
        // A split of 1 means that the second action takes no time. It goes straight to its end,
        // which also avoids dividing by 0.
        new_t = m_split == 1 ? 1 : (t - m_split) / (1 - m_split);
    }

    if (found == 1) {
        if (m_last == -1) {
            // the first action was skipped entirely: run it through once
            m_pActions[0]->startWithTarget(m_pTarget);
            // A long frame can jump over the first action, or it may be instant. Its effect must
            // still happen before the second action reads the node.
            m_pActions[0]->update(1.0f);
            m_pActions[0]->stop();
        } else if (m_last == 0) {
            // The last update of the first action was probably short of its end, so it is brought
            // to exactly 1 before it is stopped.
            m_pActions[0]->update(1.0f);
            m_pActions[0]->stop();
        }
    } else if (m_last == 1) {
        // time runs backwards (inside a reverse-time action)
        m_pActions[1]->update(0);
        // The second action goes back to its beginning first, so that the first one resumes from
        // the right state.
        m_pActions[1]->stop();
    }

    // an instant action that already ran is not run again
    if (found == m_last && m_pActions[found]->isDone()) {
        // An interval action in the same place does not stop here, as its own elapsed time stays 0
        // while it is driven through update.
        return;
    }

    // Started only on a change of action: starting on each update would record the start state
    // anew and make the movement drift.
    if (found != m_last) {
        m_pActions[found]->startWithTarget(m_pTarget);
    }
    m_pActions[found]->update(new_t);
    // Stored last, because the tests above compare against the action of the previous update.
    m_last = found;
}

CCActionInterval* CCSequence::reverse()
{
    // Undoing a sequence means undoing its last action first, so the reversed actions also change
    // places.
    CCFiniteTimeAction* pSecond = m_pActions[1]->reverse();
    CCFiniteTimeAction* pFirst = m_pActions[0]->reverse();
    if (!pSecond || !pFirst) {
        return nullptr;
    }
    return createWithTwoActions(pSecond, pFirst);
}

// ---------------------------------------------------------------- CCRepeat

CCRepeat::CCRepeat()
    : m_uTimes(0)
    , m_uTotal(0)
    , m_fNextDt(0)
    , m_bActionInstant(false)
    , m_pInnerAction(nullptr)
{
}

CCRepeat::~CCRepeat()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeat* CCRepeat::create(CCFiniteTimeAction* pAction, unsigned int times)
{
    CCRepeat* pRet = new CCRepeat();
    if (pRet->initWithAction(pAction, times)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

bool CCRepeat::initWithAction(CCFiniteTimeAction* pAction, unsigned int times)
{
    if (!pAction) {
        return false;
    }
    // With 0 times the product is 0 and becomes the tiny minimum duration, so no later division is
    // by 0.
    CCActionInterval::initWithDuration(pAction->getDuration() * times);
    m_uTimes = times;
    setInnerAction(pAction);
    // an instant action is run only when a run completes, never partway
    m_bActionInstant = dynamic_cast<CCActionInstant*>(pAction) != nullptr;
    m_uTotal = 0;
    return true;
}

void CCRepeat::setInnerAction(CCFiniteTimeAction* pAction)
{
    if (m_pInnerAction != pAction) {
        // The new action is retained first, in case the old one holds the last reference to it.
        CC_SAFE_RETAIN(pAction);
        CC_SAFE_RELEASE(m_pInnerAction);
        m_pInnerAction = pAction;
    }
}

CCObject* CCRepeat::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCRepeat> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithAction(autoreleasedCopy(m_pInnerAction), m_uTimes);
    return c.object;
}

void CCRepeat::startWithTarget(CCNode* pTarget)
{
    m_uTotal = 0;
    // Marks where the current run ends on the scale of the whole repeat: for 4 runs it starts at
    // 0.25 and moves on by 0.25 for each finished run.
    m_fNextDt = m_pInnerAction->getDuration() / m_fDuration;
    CCActionInterval::startWithTarget(pTarget);
    m_pInnerAction->startWithTarget(pTarget);
}

void CCRepeat::stop()
{
    m_pInnerAction->stop();
    CCActionInterval::stop();
}

void CCRepeat::update(float t)
{
    // Nothing to run: isDone compares 0 with 0 and is true from the start.
    if (m_uTimes == 0) {
        return;
    }

    if (t < m_fNextDt) {
        // Still inside the current run, so only the fraction counts: with 4 runs, t = 0.3 gives
        // 1.2, which is 0.2 of the second run.
        m_pInnerAction->update(fmodf(t * m_uTimes, 1.0f));
        return;
    }

    const float runShare = m_pInnerAction->getDuration() / m_fDuration;
    bool bLastRunEnded = false;
    // One long frame can finish several runs, and each must be completed. With 4 runs, going from
    // t = 0.2 to 0.6 passes the ends at 0.25 and 0.5 and leaves the third run current.
    while (t > m_fNextDt && m_uTotal < m_uTimes) {
        m_pInnerAction->update(1.0f);
        m_uTotal++;
        // Each run gets a full stop and start, so relative actions build on the position where the
        // run before them ended.
        m_pInnerAction->stop();
        if (m_uTotal == m_uTimes) {
            // the run ends below 1 when the summed run shares round down:
            // it must not be started and run once more
            bLastRunEnded = true;
            break;
        }
        m_pInnerAction->startWithTarget(m_pTarget);
        m_fNextDt += runShare;
    }

    // the last run may end exactly on 1
    if (t >= 1.0f && m_uTotal < m_uTimes) {
        m_uTotal++;
    }

    // The loop has already run it as often as needed. With an inner duration of 0 the mark stays
    // at 0, so the first t above 0 completes all the runs at once.
    if (m_bActionInstant) {
        return;
    }

    if (m_uTotal == m_uTimes) {
        if (!bLastRunEnded) {
            // Needed only when the loop did not finish the last run, otherwise that run would take
            // effect twice.
            m_pInnerAction->update(1);
            m_pInnerAction->stop();
        }
    } else if (runShare > 0) {
        // progress within the current run, in the inner action's own units
        m_pInnerAction->update((t - (m_fNextDt - runShare)) / runShare);
    }
}

bool CCRepeat::isDone()
{
    // Counts finished runs instead of comparing times, so rounding in the summed duration cannot
    // cut off the last run or add one.
    return m_uTotal == m_uTimes;
}

CCActionInterval* CCRepeat::reverse()
{
    CCFiniteTimeAction* pReversed = m_pInnerAction->reverse();
    return pReversed ? create(pReversed, m_uTimes) : nullptr;
}

// --------------------------------------------------------- CCRepeatForever

CCRepeatForever::CCRepeatForever()
    : m_pInnerAction(nullptr)
{
}

CCRepeatForever::~CCRepeatForever()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeatForever* CCRepeatForever::create(CCActionInterval* pAction)
{
    CCRepeatForever* pRet = new CCRepeatForever();
    if (pRet->initWithAction(pAction)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

bool CCRepeatForever::initWithAction(CCActionInterval* pAction)
{
    if (!pAction) {
        return false;
    }
    setInnerAction(pAction);
    return true;
}

void CCRepeatForever::setInnerAction(CCActionInterval* pAction)
{
    if (m_pInnerAction != pAction) {
        CC_SAFE_RETAIN(pAction);
        CC_SAFE_RELEASE(m_pInnerAction);
        m_pInnerAction = pAction;
    }
}

CCObject* CCRepeatForever::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCRepeatForever> c(pZone);
    // the duration stays 0: no interval initialisation
    CCFiniteTimeAction::copyWithZone(c.zone);
    c.object->initWithAction(autoreleasedCopy(m_pInnerAction));
    return c.object;
}

void CCRepeatForever::startWithTarget(CCNode* pTarget)
{
    // Resets the outer state only. The inner action does the timekeeping, as step is passed on to
    // it.
    CCActionInterval::startWithTarget(pTarget);
    m_pInnerAction->startWithTarget(pTarget);
}

void CCRepeatForever::step(float dt)
{
    // Passes on seconds, not progress: an endless action has no total from which a progress could
    // be worked out.
    m_pInnerAction->step(dt);
    if (m_pInnerAction->isDone()) {
        // Must be read before the restart, which sets the elapsed time back to 0. With a duration
        // of 1 and an elapsed time of 1.03, the surplus is 0.03.
        float diff = m_pInnerAction->getElapsed() - m_pInnerAction->getDuration();
        m_pInnerAction->startWithTarget(m_pTarget);
        // the first tick, then the overshoot of the run that just ended
        m_pInnerAction->step(0.0f);
        // Carrying the surplus over keeps the rhythm steady. The step before it is needed because
        // a first step discards its dt, and the surplus would be lost.
        m_pInnerAction->step(diff);
    }
}

bool CCRepeatForever::isDone()
{
    // Ends only when somebody stops it, so inside a sequence the action after it should not be
    // expected to wait for it.
    return false;
}

CCActionInterval* CCRepeatForever::reverse()
{
    CCActionInterval* pReversed = m_pInnerAction->reverse();
    return pReversed ? create(pReversed) : nullptr;
}

// ----------------------------------------------------------------- CCSpawn

CCSpawn::CCSpawn()
    : m_pOne(nullptr)
    , m_pTwo(nullptr)
{
}

CCSpawn::~CCSpawn()
{
    CC_SAFE_RELEASE(m_pOne);
    CC_SAFE_RELEASE(m_pTwo);
}

CCSpawn* CCSpawn::create(CCFiniteTimeAction* pAction1, ...)
{
    va_list args;
    va_start(args, pAction1);
    CCSpawn* pRet = createWithVariableList(pAction1, args);
    va_end(args);
    return pRet;
}

CCSpawn* CCSpawn::createWithVariableList(CCFiniteTimeAction* pAction1, va_list args)
{
    return foldList<CCSpawn>(pAction1, args);
}

CCSpawn* CCSpawn::create(CCArray* arrayOfActions)
{
    return foldArray<CCSpawn>(arrayOfActions);
}

CCSpawn* CCSpawn::createWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2)
{
    CCSpawn* pRet = new CCSpawn();
    if (pRet->initWithTwoActions(pAction1, pAction2)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

bool CCSpawn::initWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2)
{
    if (!pAction1 || !pAction2) {
        return false;
    }
    float d1 = pAction1->getDuration();
    float d2 = pAction2->getDuration();
    // Lasts as long as the longer of the two, taken before either pointer is replaced below.
    CCActionInterval::initWithDuration(std::max(d1, d2));

    // the shorter action waits out the rest, so both share one progress
    if (d1 > d2) {
        // With 3 seconds and 1 second, the second action is followed by a delay of 2, so it ends
        // at a third of the common progress and then waits.
        pAction2 = CCSequence::createWithTwoActions(pAction2, CCDelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        pAction1 = CCSequence::createWithTwoActions(pAction1, CCDelayTime::create(d2 - d1));
    }

    // Retains what the pointers hold now, which may be an autoreleased sequence that would
    // otherwise vanish with the pool.
    pAction1->retain();
    pAction2->retain();
    CC_SAFE_RELEASE(m_pOne);
    CC_SAFE_RELEASE(m_pTwo);
    m_pOne = pAction1;
    m_pTwo = pAction2;
    return true;
}

CCObject* CCSpawn::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSpawn> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // The stored actions have already been padded to a common length, so the copy does not get the
    // long delay a second time.
    c.object->initWithTwoActions(autoreleasedCopy(m_pOne), autoreleasedCopy(m_pTwo));
    return c.object;
}

void CCSpawn::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Unlike a sequence, both start at once and record the node's state before either has changed
    // it.
    m_pOne->startWithTarget(pTarget);
    m_pTwo->startWithTarget(pTarget);
}

void CCSpawn::stop()
{
    m_pOne->stop();
    m_pTwo->stop();
    CCActionInterval::stop();
}

void CCSpawn::update(float t)
{
    if (m_pOne) {
        // The order matters when both set the same property: the value written by the second one
        // stays.
        m_pOne->update(t);
    }
    if (m_pTwo) {
        m_pTwo->update(t);
    }
}

CCActionInterval* CCSpawn::reverse()
{
    // A padded action reverses to its delay followed by the undone part, so the shorter effect
    // comes at the end, the mirror image of the forward run.
    CCFiniteTimeAction* pOne = m_pOne->reverse();
    CCFiniteTimeAction* pTwo = m_pTwo->reverse();
    if (!pOne || !pTwo) {
        return nullptr;
    }
    return createWithTwoActions(pOne, pTwo);
}

// ------------------------------------------------------------- CCDelayTime

CCDelayTime* CCDelayTime::create(float d)
{
    CCDelayTime* pRet = new CCDelayTime();
    pRet->initWithDuration(d);
    return autoreleased(pRet);
}

CCObject* CCDelayTime::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCDelayTime> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    return c.object;
}

// Nothing to apply; the delay comes from the base class counting the time.
void CCDelayTime::update(float t)
{
}

CCActionInterval* CCDelayTime::reverse()
{
    return create(m_fDuration);
}

// ----------------------------------------------------------- CCReverseTime

CCReverseTime::CCReverseTime()
    : m_pOther(nullptr)
{
}

CCReverseTime::~CCReverseTime()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCReverseTime* CCReverseTime::create(CCFiniteTimeAction* pAction)
{
    CCReverseTime* pRet = new CCReverseTime();
    if (pRet->initWithAction(pAction)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

bool CCReverseTime::initWithAction(CCFiniteTimeAction* pAction)
{
    // Initialising again with the action already held is refused and leaves everything unchanged.
    if (!pAction || pAction == m_pOther) {
        return false;
    }
    CCActionInterval::initWithDuration(pAction->getDuration());
    pAction->retain();
    CC_SAFE_RELEASE(m_pOther);
    m_pOther = pAction;
    return true;
}

CCObject* CCReverseTime::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCReverseTime> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithAction(autoreleasedCopy(m_pOther));
    return c.object;
}

void CCReverseTime::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Started in the ordinary way, so the inner action takes the node's present state as its
    // beginning, not as its end.
    m_pOther->startWithTarget(pTarget);
}

void CCReverseTime::stop()
{
    m_pOther->stop();
    CCActionInterval::stop();
}

void CCReverseTime::update(float t)
{
    if (m_pOther) {
        // The first update passes 1 and the last passes 0. A CCMoveBy of 100 therefore puts the
        // node 100 away at once and then brings it back to where it was.
        m_pOther->update(1 - t);
    }
}

CCActionInterval* CCReverseTime::reverse()
{
    // Reversing twice gives the forward action, so a copy of the inner action is enough.
    CCFiniteTimeAction* pCopy = autoreleasedCopy(m_pOther);
    // The return type demands an interval action, which the inner action need not be.
    if (CCActionInterval* pInterval = dynamic_cast<CCActionInterval*>(pCopy)) {
        return pInterval;
    }
    // an instant action: run the copy once, as an interval
    return CCSequence::createWithTwoActions(pCopy, ExtraAction::create());
}

// -------------------------------------------------------- CCTargetedAction

CCTargetedAction::CCTargetedAction()
    : m_pForcedTarget(nullptr)
    , m_pAction(nullptr)
{
}

CCTargetedAction::~CCTargetedAction()
{
    CC_SAFE_RELEASE(m_pForcedTarget);
    CC_SAFE_RELEASE(m_pAction);
}

CCTargetedAction* CCTargetedAction::create(CCNode* pTarget, CCFiniteTimeAction* pAction)
{
    CCTargetedAction* pRet = new CCTargetedAction();
    if (pRet->initWithTarget(pTarget, pAction)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

bool CCTargetedAction::initWithTarget(CCNode* pTarget, CCFiniteTimeAction* pAction)
{
    if (!pAction) {
        return false;
    }
    CCActionInterval::initWithDuration(pAction->getDuration());
    // May be null; the inner action is then not started, and update leaves it alone.
    setForcedTarget(pTarget);
    pAction->retain();
    CC_SAFE_RELEASE(m_pAction);
    m_pAction = pAction;
    return true;
}

void CCTargetedAction::setForcedTarget(CCNode* pForcedTarget)
{
    // A change during a run does not move the inner action to the new node, since the target is
    // passed on only at the next start.
    if (m_pForcedTarget != pForcedTarget) {
        CC_SAFE_RETAIN(pForcedTarget);
        CC_SAFE_RELEASE(m_pForcedTarget);
        m_pForcedTarget = pForcedTarget;
    }
}

CCObject* CCTargetedAction::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCTargetedAction> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // The inner action is copied, but the forced target is shared: the copy acts on the same node.
    c.object->initWithTarget(m_pForcedTarget, autoreleasedCopy(m_pAction));
    return c.object;
}

void CCTargetedAction::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (m_pForcedTarget) {
        // The inner action gets the forced target, while this action itself keeps the node it was
        // run on.
        m_pAction->startWithTarget(m_pForcedTarget);
    }
}

void CCTargetedAction::stop()
{
    m_pAction->stop();
}

void CCTargetedAction::update(float t)
{
    // the inner action runs only on the node it was started on
    if (m_pAction->getTarget()) {
        m_pAction->update(t);
    }
}

// ------------------------------------------------------------- ExtraAction

ExtraAction* ExtraAction::create()
{
    return autoreleased(new ExtraAction());
}

CCObject* ExtraAction::copyWithZone(CCZone* pZone)
{
    // Does not use the zone and carries over only the tag, so a subclass could not build its copy
    // through this method.
    ExtraAction* pRet = new ExtraAction();
    pRet->setTag(m_nTag);
    return pRet;
}

void ExtraAction::update(float t)
{
}

// Empty along with update: the action only fills the second place of a pair and leaves the target
// as it is.
void ExtraAction::step(float dt)
{
}

ExtraAction* ExtraAction::reverse()
{
    return create();
}

// -------------------------------------------------------------- CCRotateTo

CCRotateTo::CCRotateTo()
    : m_fDstAngleX(0)
    , m_fStartAngleX(0)
    , m_fDiffAngleX(0)
    , m_fDstAngleY(0)
    , m_fStartAngleY(0)
    , m_fDiffAngleY(0)
{
}

CCRotateTo* CCRotateTo::create(float fDuration, float fDeltaAngle)
{
    CCRotateTo* pRet = new CCRotateTo();
    pRet->initWithDuration(fDuration, fDeltaAngle);
    return autoreleased(pRet);
}

bool CCRotateTo::initWithDuration(float fDuration, float fDeltaAngle)
{
    // One angle serves both axes. Despite the parameter's name it is the angle to arrive at, not
    // an amount to turn by.
    return initWithDuration(fDuration, fDeltaAngle, fDeltaAngle);
}

bool CCRotateTo::initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    CCActionInterval::initWithDuration(fDuration);
    m_fDstAngleX = fDeltaAngleX;
    m_fDstAngleY = fDeltaAngleY;
    return true;
}

CCObject* CCRotateTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCRotateTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fDstAngleX, m_fDstAngleY);
    return c.object;
}

void CCRotateTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Worked out at the start because it depends on the node's angle then. Each axis takes its own
    // shorter way, so the two can turn in opposite directions.
    shortestTurn(pTarget->getRotationX(), 360.0f, m_fDstAngleX, &m_fStartAngleX, &m_fDiffAngleX);
    shortestTurn(pTarget->getRotationY(), 360.0f, m_fDstAngleY, &m_fStartAngleY, &m_fDiffAngleY);
}

void CCRotateTo::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setRotationX(m_fStartAngleX + m_fDiffAngleX * t);
        m_pTarget->setRotationY(m_fStartAngleY + m_fDiffAngleY * t);
    }
}

// -------------------------------------------------------------- CCRotateBy

CCRotateBy::CCRotateBy()
    : m_fAngleX(0)
    , m_fStartAngleX(0)
    , m_fAngleY(0)
    , m_fStartAngleY(0)
{
}

CCRotateBy* CCRotateBy::create(float fDuration, float fDeltaAngle)
{
    return create(fDuration, fDeltaAngle, fDeltaAngle);
}

CCRotateBy* CCRotateBy::create(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    CCRotateBy* pRet = new CCRotateBy();
    pRet->initWithDuration(fDuration, fDeltaAngleX, fDeltaAngleY);
    return autoreleased(pRet);
}

bool CCRotateBy::initWithDuration(float fDuration, float fDeltaAngle)
{
    return initWithDuration(fDuration, fDeltaAngle, fDeltaAngle);
}

bool CCRotateBy::initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    CCActionInterval::initWithDuration(fDuration);
    m_fAngleX = fDeltaAngleX;
    m_fAngleY = fDeltaAngleY;
    return true;
}

CCObject* CCRotateBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCRotateBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fAngleX, m_fAngleY);
    return c.object;
}

void CCRotateBy::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // The start angle is kept as it is and the turn is not shortened, so a delta of 720 really
    // makes two full turns.
    m_fStartAngleX = pTarget->getRotationX();
    m_fStartAngleY = pTarget->getRotationY();
}

void CCRotateBy::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setRotationX(m_fStartAngleX + m_fAngleX * t);
        m_pTarget->setRotationY(m_fStartAngleY + m_fAngleY * t);
    }
}

CCActionInterval* CCRotateBy::reverse()
{
    // Takes the same amount back from wherever the node is then; it does not remember the angle at
    // which this action began.
    return create(m_fDuration, -m_fAngleX, -m_fAngleY);
}

// ---------------------------------------------------------------- CCMoveBy

CCMoveBy::CCMoveBy()
{
}

CCMoveBy* CCMoveBy::create(float duration, const CCPoint& deltaPosition)
{
    CCMoveBy* pRet = new CCMoveBy();
    pRet->initWithDuration(duration, deltaPosition);
    return autoreleased(pRet);
}

bool CCMoveBy::initWithDuration(float duration, const CCPoint& deltaPosition)
{
    CCActionInterval::initWithDuration(duration);
    m_positionDelta = deltaPosition;
    return true;
}

CCObject* CCMoveBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCMoveBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_positionDelta);
    return c.object;
}

void CCMoveBy::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Both begin at the same point, so the first update finds no outside movement.
    m_previousPosition = m_startPosition = pTarget->getPosition();
}

void CCMoveBy::update(float t)
{
    if (m_pTarget) {
        // keep whatever moved the node since the last update
        CCPoint currentPos = m_pTarget->getPosition();
        // Other movement shifts the starting point. With a delta of 100, t = 0.1 sets 10; if
        // something else moves the node to 15, the start becomes 5 and t = 0.2 gives 25.
        m_startPosition = m_startPosition + (currentPos - m_previousPosition);
        CCPoint newPos = m_startPosition + m_positionDelta * t;
        m_pTarget->setPosition(newPos);
        // Remembers exactly what was written, so that the next update can tell outside movement
        // from its own.
        m_previousPosition = newPos;
    }
}

CCActionInterval* CCMoveBy::reverse()
{
    return create(m_fDuration, -m_positionDelta);
}

// ---------------------------------------------------------------- CCMoveTo

CCMoveTo* CCMoveTo::create(float duration, const CCPoint& position)
{
    CCMoveTo* pRet = new CCMoveTo();
    pRet->initWithDuration(duration, position);
    return autoreleased(pRet);
}

bool CCMoveTo::initWithDuration(float duration, const CCPoint& position)
{
    CCActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}

CCObject* CCMoveTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCMoveTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // Copies the destination and not the delta, which is only valid for the node and position of
    // one particular start.
    c.object->initWithDuration(m_fDuration, m_endPosition);
    return c.object;
}

void CCMoveTo::startWithTarget(CCNode* pTarget)
{
    CCMoveBy::startWithTarget(pTarget);
    // Computed anew at each start, so running the action again from another place still ends at
    // the same point.
    m_positionDelta = m_endPosition - pTarget->getPosition();
}

// ---------------------------------------------------------------- CCSkewTo

CCSkewTo::CCSkewTo()
    : m_fSkewX(0)
    , m_fSkewY(0)
    , m_fStartSkewX(0)
    , m_fStartSkewY(0)
    , m_fEndSkewX(0)
    , m_fEndSkewY(0)
    , m_fDeltaX(0)
    , m_fDeltaY(0)
{
}

CCSkewTo* CCSkewTo::create(float t, float sx, float sy)
{
    CCSkewTo* pRet = new CCSkewTo();
    pRet->initWithDuration(t, sx, sy);
    return autoreleased(pRet);
}

bool CCSkewTo::initWithDuration(float t, float sx, float sy)
{
    CCActionInterval::initWithDuration(t);
    m_fEndSkewX = sx;
    m_fEndSkewY = sy;
    return true;
}

CCObject* CCSkewTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSkewTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // The qualified name selects this class's initialiser whatever the object's own class
    // overrides.
    c.object->CCSkewTo::initWithDuration(m_fDuration, m_fEndSkewX, m_fEndSkewY);
    return c.object;
}

void CCSkewTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // The horizontal skew is reduced by 180, so 200 counts as 20, while the vertical one is
    // reduced by 360. The correction inside shortestTurn is a full 360 for both.
    shortestTurn(pTarget->getSkewX(), 180.0f, m_fEndSkewX, &m_fStartSkewX, &m_fDeltaX);
    shortestTurn(pTarget->getSkewY(), 360.0f, m_fEndSkewY, &m_fStartSkewY, &m_fDeltaY);
}

void CCSkewTo::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setSkewX(m_fStartSkewX + m_fDeltaX * t);
        m_pTarget->setSkewY(m_fStartSkewY + m_fDeltaY * t);
    }
}

// ---------------------------------------------------------------- CCSkewBy

CCSkewBy* CCSkewBy::create(float t, float deltaSkewX, float deltaSkewY)
{
    CCSkewBy* pRet = new CCSkewBy();
    pRet->initWithDuration(t, deltaSkewX, deltaSkewY);
    return autoreleased(pRet);
}

bool CCSkewBy::initWithDuration(float t, float sx, float sy)
{
    // The base stores the amounts as end values for the time being; startWithTarget replaces them
    // once the start skew is known.
    CCSkewTo::initWithDuration(t, sx, sy);
    m_fSkewX = sx;
    m_fSkewY = sy;
    return true;
}

CCObject* CCSkewBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSkewBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fSkewX, m_fSkewY);
    return c.object;
}

void CCSkewBy::startWithTarget(CCNode* pTarget)
{
    CCSkewTo::startWithTarget(pTarget);
    // Overwrites the difference that the base has just worked out towards an absolute end. The
    // base call is still needed for the start values.
    m_fDeltaX = m_fSkewX;
    m_fDeltaY = m_fSkewY;
    m_fEndSkewX = m_fStartSkewX + m_fDeltaX;
    m_fEndSkewY = m_fStartSkewY + m_fDeltaY;
}

CCActionInterval* CCSkewBy::reverse()
{
    return create(m_fDuration, -m_fSkewX, -m_fSkewY);
}

// ---------------------------------------------------------------- CCJumpBy

CCJumpBy::CCJumpBy()
    : m_height(0)
    , m_nJumps(0)
{
}

CCJumpBy* CCJumpBy::create(float duration, const CCPoint& position, float height, unsigned int jumps)
{
    CCJumpBy* pRet = new CCJumpBy();
    pRet->initWithDuration(duration, position, height, jumps);
    return autoreleased(pRet);
}

bool CCJumpBy::initWithDuration(float duration, const CCPoint& position, float height, unsigned int jumps)
{
    CCActionInterval::initWithDuration(duration);
    m_delta = position;
    m_height = height;
    m_nJumps = jumps;
    return true;
}

CCObject* CCJumpBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCJumpBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_delta, m_height, m_nJumps);
    return c.object;
}

void CCJumpBy::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Recorded together as in CCMoveBy, so that a jump can be combined with other movement.
    m_previousPos = m_startPosition = pTarget->getPosition();
}

void CCJumpBy::update(float t)
{
    if (m_pTarget) {
        // The progress within the current jump: with 2 jumps, t = 0.75 gives 1.5 and so 0.5, the
        // top of the second jump. With 0 jumps it stays 0 and the path is a straight line.
        float frac = fmodf(t * m_nJumps, 1.0f);
        // The product is a parabola, 0 at both ends and highest in the middle: for a height of 50,
        // 0.5 * (0.5 * 200) is 50. The vertical part of the whole move is added on top.
        float y = (1 - frac) * (frac * (m_height * 4)) + m_delta.y * t;
        float x = m_delta.x * t;

        CCPoint currentPos = m_pTarget->getPosition();
        // Adds whatever displacement others have caused since the last update, so it is not
        // overwritten.
        m_startPosition = m_startPosition + (currentPos - m_previousPos);
        CCPoint newPos = m_startPosition + CCPoint(x, y);
        m_pTarget->setPosition(newPos);
        m_previousPos = newPos;
    }
}

CCActionInterval* CCJumpBy::reverse()
{
    // Only the offset changes sign. The height stays positive, since the way back also jumps
    // upwards.
    return create(m_fDuration, -m_delta, m_height, m_nJumps);
}

// ---------------------------------------------------------------- CCJumpTo

CCJumpTo::CCJumpTo()
{
}

CCJumpTo* CCJumpTo::create(float duration, const CCPoint& position, float height, int jumps)
{
    CCJumpTo* pRet = new CCJumpTo();
    pRet->initWithDuration(duration, position, height, static_cast<unsigned int>(jumps));
    return autoreleased(pRet);
}

bool CCJumpTo::initWithDuration(float duration, const CCPoint& position, float height, unsigned int jumps)
{
    // until the first start the offset is the destination itself
    CCJumpBy::initWithDuration(duration, position, height, jumps);
    m_destination = position;
    return true;
}

CCObject* CCJumpTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCJumpTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    // The destination has to be copied, because m_delta is overwritten at each start with an
    // offset for that node.
    c.object->initWithDuration(m_fDuration, m_destination, m_height, m_nJumps);
    return c.object;
}

void CCJumpTo::startWithTarget(CCNode* pTarget)
{
    CCJumpBy::startWithTarget(pTarget);
    // Follows the base call because it needs the start position recorded there.
    m_delta = m_destination - m_startPosition;
}

// -------------------------------------------------------------- CCBezierBy

namespace {

// The cubic Bézier curve through a, b, c, d at t.
float bezierat(float a, float b, float c, float d, float t)
{
    // The weights add up to 1. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125; at 0 and 1 only
    // a and d remain, so the curve meets its end points exactly.
    return powf(1 - t, 3) * a + 3 * t * powf(1 - t, 2) * b + 3 * powf(t, 2) * (1 - t) * c + powf(t, 3) * d;
}

}  // namespace

CCBezierBy::CCBezierBy()
    : m_sConfig()
{
}

CCBezierBy* CCBezierBy::create(float t, const ccBezierConfig& c)
{
    CCBezierBy* pRet = new CCBezierBy();
    pRet->initWithDuration(t, c);
    return autoreleased(pRet);
}

bool CCBezierBy::initWithDuration(float t, const ccBezierConfig& c)
{
    CCActionInterval::initWithDuration(t);
    m_sConfig = c;
    return true;
}

CCObject* CCBezierBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCBezierBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sConfig);
    return c.object;
}

void CCBezierBy::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_previousPosition = m_startPosition = pTarget->getPosition();
}

void CCBezierBy::update(float t)
{
    if (m_pTarget) {
        // The first point is 0 because the configuration holds offsets from the node's start
        // position, which is added afterwards.
        float x = bezierat(0, m_sConfig.controlPoint_1.x, m_sConfig.controlPoint_2.x, m_sConfig.endPosition.x, t);
        float y = bezierat(0, m_sConfig.controlPoint_1.y, m_sConfig.controlPoint_2.y, m_sConfig.endPosition.y, t);

        CCPoint currentPos = m_pTarget->getPosition();
        m_startPosition = m_startPosition + (currentPos - m_previousPosition);
        CCPoint newPos = m_startPosition + CCPoint(x, y);
        m_pTarget->setPosition(newPos);
        m_previousPosition = newPos;
    }
}

CCActionInterval* CCBezierBy::reverse()
{
    ccBezierConfig r;
    r.endPosition = -m_sConfig.endPosition;
    // The way back starts at the old end, so the points are measured from there and the control
    // points change places. An end at 10 with control points at 2 and 8 becomes an end at -10 with
    // control points at -2 and -8.
    r.controlPoint_1 = m_sConfig.controlPoint_2 - m_sConfig.endPosition;
    r.controlPoint_2 = m_sConfig.controlPoint_1 - m_sConfig.endPosition;
    return CCBezierBy::create(m_fDuration, r);
}

// -------------------------------------------------------------- CCBezierTo

CCBezierTo* CCBezierTo::create(float t, const ccBezierConfig& c)
{
    CCBezierTo* pRet = new CCBezierTo();
    pRet->initWithDuration(t, c);
    return autoreleased(pRet);
}

bool CCBezierTo::initWithDuration(float t, const ccBezierConfig& c)
{
    CCActionInterval::initWithDuration(t);
    // The absolute points are kept apart from m_sConfig, so each start can derive new offsets from
    // them.
    m_sToConfig = c;
    return true;
}

CCObject* CCBezierTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCBezierTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sToConfig);
    return c.object;
}

void CCBezierTo::startWithTarget(CCNode* pTarget)
{
    CCBezierBy::startWithTarget(pTarget);
    // Turns absolute points into the offsets that CCBezierBy::update expects. The start position
    // must already have been recorded by the call above.
    m_sConfig.controlPoint_1 = m_sToConfig.controlPoint_1 - m_startPosition;
    m_sConfig.controlPoint_2 = m_sToConfig.controlPoint_2 - m_startPosition;
    m_sConfig.endPosition = m_sToConfig.endPosition - m_startPosition;
}

// --------------------------------------------------------------- CCScaleTo

CCScaleTo::CCScaleTo()
    : m_fStartScaleX(0)
    , m_fStartScaleY(0)
    , m_fEndScaleX(0)
    , m_fEndScaleY(0)
    , m_fDeltaX(0)
    , m_fDeltaY(0)
{
}

CCScaleTo* CCScaleTo::create(float duration, float s)
{
    return create(duration, s, s);
}

CCScaleTo* CCScaleTo::create(float duration, float sx, float sy)
{
    CCScaleTo* pRet = new CCScaleTo();
    pRet->initWithDuration(duration, sx, sy);
    return autoreleased(pRet);
}

bool CCScaleTo::initWithDuration(float duration, float s)
{
    return initWithDuration(duration, s, s);
}

bool CCScaleTo::initWithDuration(float duration, float sx, float sy)
{
    CCActionInterval::initWithDuration(duration);
    m_fEndScaleX = sx;
    m_fEndScaleY = sy;
    return true;
}

CCObject* CCScaleTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCScaleTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fEndScaleX, m_fEndScaleY);
    return c.object;
}

void CCScaleTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_fStartScaleX = pTarget->getScaleX();
    m_fStartScaleY = pTarget->getScaleY();
    // Taken at the start from the node's present scale, so the end scale is reached whatever the
    // node began with.
    m_fDeltaX = m_fEndScaleX - m_fStartScaleX;
    m_fDeltaY = m_fEndScaleY - m_fStartScaleY;
}

void CCScaleTo::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setScaleX(m_fStartScaleX + m_fDeltaX * t);
        m_pTarget->setScaleY(m_fStartScaleY + m_fDeltaY * t);
    }
}

// --------------------------------------------------------------- CCScaleBy

CCScaleBy* CCScaleBy::create(float duration, float s)
{
    return create(duration, s, s);
}

CCScaleBy* CCScaleBy::create(float duration, float sx, float sy)
{
    CCScaleBy* pRet = new CCScaleBy();
    pRet->initWithDuration(duration, sx, sy);
    return autoreleased(pRet);
}

CCObject* CCScaleBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCScaleBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fEndScaleX, m_fEndScaleY);
    return c.object;
}

void CCScaleBy::startWithTarget(CCNode* pTarget)
{
    CCScaleTo::startWithTarget(pTarget);
    // The stored end values are factors here: a scale of 2 with a factor of 3 gives a change of 4
    // and ends at 6. This replaces the difference set by the base.
    m_fDeltaX = m_fStartScaleX * m_fEndScaleX - m_fStartScaleX;
    m_fDeltaY = m_fStartScaleY * m_fEndScaleY - m_fStartScaleY;
}

CCActionInterval* CCScaleBy::reverse()
{
    // a factor of 0 cannot be undone
    if (m_fEndScaleX == 0 || m_fEndScaleY == 0) {
        return nullptr;
    }
    // The reciprocal undoes the factor: tripling is followed by a third, which leads back to the
    // first scale.
    return create(m_fDuration, 1 / m_fEndScaleX, 1 / m_fEndScaleY);
}

// ----------------------------------------------------------------- CCBlink

CCBlink::CCBlink()
    : m_nTimes(0)
    , m_bOriginalState(false)
{
}

CCBlink* CCBlink::create(float duration, unsigned int uBlinks)
{
    CCBlink* pRet = new CCBlink();
    pRet->initWithDuration(duration, uBlinks);
    return autoreleased(pRet);
}

bool CCBlink::initWithDuration(float duration, unsigned int uBlinks)
{
    CCActionInterval::initWithDuration(duration);
    m_nTimes = uBlinks;
    return true;
}

CCObject* CCBlink::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCBlink> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_nTimes);
    return c.object;
}

void CCBlink::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Remembered so that stop can restore it, wherever in a blink the action happens to end.
    m_bOriginalState = pTarget->isVisible();
}

void CCBlink::stop()
{
    // stopped twice (by a composite, then by its owner): the target is gone
    if (m_pTarget) {
        m_pTarget->setVisible(m_bOriginalState);
    }
    CCActionInterval::stop();
}

void CCBlink::update(float t)
{
    // The closing step of a blink run on its own changes nothing, as the time is up. Inside a
    // composite the elapsed time stays 0, so this test lets every update through and stop puts the
    // state right.
    if (m_pTarget && !isDone()) {
        if (m_nTimes == 0) {
            // one endless slice: hidden until the blink stops
            m_pTarget->setVisible(false);
            return;
        }
        float slice = 1.0f / m_nTimes;
        // The first half of each slice is hidden and the second visible. With 2 blinks a slice is
        // 0.5, so t = 0.2 hides the node and t = 0.3 shows it.
        float m = fmodf(t, slice);
        m_pTarget->setVisible(m > slice / 2);
    }
}

CCActionInterval* CCBlink::reverse()
{
    // Blinking looks the same in both directions, so the reverse is an equal action.
    return create(m_fDuration, m_nTimes);
}

// ---------------------------------------------------------------- CCFadeIn

CCFadeIn* CCFadeIn::create(float d)
{
    CCFadeIn* pRet = new CCFadeIn();
    pRet->initWithDuration(d);
    return autoreleased(pRet);
}

CCObject* CCFadeIn::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeIn> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    return c.object;
}

void CCFadeIn::update(float t)
{
    if (CCRGBAProtocol* pRGBA = rgbaOf(m_pTarget)) {
        // Begins at 0 whatever opacity the node had, so an opaque node disappears at the first
        // update. Halfway, 127.5 is cut to 127.
        pRGBA->setOpacity(toByte(255 * t));
    }
}

CCActionInterval* CCFadeIn::reverse()
{
    return CCFadeOut::create(m_fDuration);
}

// --------------------------------------------------------------- CCFadeOut

CCFadeOut* CCFadeOut::create(float d)
{
    CCFadeOut* pRet = new CCFadeOut();
    pRet->initWithDuration(d);
    return autoreleased(pRet);
}

CCObject* CCFadeOut::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeOut> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    return c.object;
}

void CCFadeOut::update(float t)
{
    if (CCRGBAProtocol* pRGBA = rgbaOf(m_pTarget)) {
        // Begins at full opacity even for a node that was half transparent; CCFadeTo is the one
        // that starts from the present value.
        pRGBA->setOpacity(toByte(255 * (1 - t)));
    }
}

CCActionInterval* CCFadeOut::reverse()
{
    return CCFadeIn::create(m_fDuration);
}

// ---------------------------------------------------------------- CCFadeTo

CCFadeTo::CCFadeTo()
    : m_toOpacity(0)
    , m_fromOpacity(0)
{
}

CCFadeTo* CCFadeTo::create(float duration, GLubyte opacity)
{
    CCFadeTo* pRet = new CCFadeTo();
    pRet->initWithDuration(duration, opacity);
    return autoreleased(pRet);
}

bool CCFadeTo::initWithDuration(float duration, GLubyte opacity)
{
    CCActionInterval::initWithDuration(duration);
    m_toOpacity = opacity;
    return true;
}

CCObject* CCFadeTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_toOpacity);
    return c.object;
}

void CCFadeTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* pRGBA = rgbaOf(pTarget)) {
        // For a node without colour the old value stays, which does no harm, as update then writes
        // nothing either.
        m_fromOpacity = pRGBA->getOpacity();
    }
}

void CCFadeTo::update(float t)
{
    if (CCRGBAProtocol* pRGBA = rgbaOf(m_pTarget)) {
        // The bytes are subtracted as int, so fading down works: from 200 to 50 the difference is
        // -150, and halfway the value is 125.
        pRGBA->setOpacity(toByte(m_fromOpacity + (m_toOpacity - m_fromOpacity) * t));
    }
}

// ---------------------------------------------------------------- CCTintTo

CCTintTo::CCTintTo()
    : m_to(ccc3(0, 0, 0))
    , m_from(ccc3(0, 0, 0))
{
}

CCTintTo* CCTintTo::create(float duration, GLubyte red, GLubyte green, GLubyte blue)
{
    CCTintTo* pRet = new CCTintTo();
    pRet->initWithDuration(duration, red, green, blue);
    return autoreleased(pRet);
}

bool CCTintTo::initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue)
{
    CCActionInterval::initWithDuration(duration);
    m_to = ccc3(red, green, blue);
    return true;
}

CCObject* CCTintTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCTintTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_to.r, m_to.g, m_to.b);
    return c.object;
}

void CCTintTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* pRGBA = rgbaOf(pTarget)) {
        // The colour is read at each start, so a repeated tint sets out from the colour the node
        // has by then.
        m_from = pRGBA->getColor();
    }
}

void CCTintTo::update(float t)
{
    if (CCRGBAProtocol* pRGBA = rgbaOf(m_pTarget)) {
        // Each channel moves on its own, so all three reach their targets together at t = 1.
        pRGBA->setColor(ccc3(toByte(m_from.r + (m_to.r - m_from.r) * t),
                             toByte(m_from.g + (m_to.g - m_from.g) * t),
                             toByte(m_from.b + (m_to.b - m_from.b) * t)));
    }
}

// ---------------------------------------------------------------- CCTintBy

CCTintBy::CCTintBy()
    : m_deltaR(0)
    , m_deltaG(0)
    , m_deltaB(0)
    , m_fromR(0)
    , m_fromG(0)
    , m_fromB(0)
{
}

CCTintBy* CCTintBy::create(float duration, GLshort deltaRed, GLshort deltaGreen, GLshort deltaBlue)
{
    CCTintBy* pRet = new CCTintBy();
    pRet->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue);
    return autoreleased(pRet);
}

bool CCTintBy::initWithDuration(float duration, GLshort deltaRed, GLshort deltaGreen, GLshort deltaBlue)
{
    CCActionInterval::initWithDuration(duration);
    // Signed and wider than a byte, because a change may go down as well as up.
    m_deltaR = deltaRed;
    m_deltaG = deltaGreen;
    m_deltaB = deltaBlue;
    return true;
}

CCObject* CCTintBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCTintBy> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_deltaR, m_deltaG, m_deltaB);
    return c.object;
}

void CCTintBy::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* pRGBA = rgbaOf(pTarget)) {
        ccColor3B color = pRGBA->getColor();
        // The channels are kept singly, as the later sum with a delta may leave the range of a
        // byte.
        m_fromR = color.r;
        m_fromG = color.g;
        m_fromB = color.b;
    }
}

void CCTintBy::update(float t)
{
    if (CCRGBAProtocol* pRGBA = rgbaOf(m_pTarget)) {
        // A sum beyond the byte range wraps: 250 with a delta of 20 is 260 halfway and is written
        // as 4, so callers must choose deltas that fit the node's colour.
        pRGBA->setColor(ccc3(toByte(m_fromR + m_deltaR * t),
                             toByte(m_fromG + m_deltaG * t),
                             toByte(m_fromB + m_deltaB * t)));
    }
}

CCActionInterval* CCTintBy::reverse()
{
    // Negating a short yields an int, hence the casts back to the parameter type.
    return create(m_fDuration, static_cast<GLshort>(-m_deltaR), static_cast<GLshort>(-m_deltaG),
                  static_cast<GLshort>(-m_deltaB));
}

NS_CC_END
