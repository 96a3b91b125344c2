#ifndef STAGE2D_CCSCHEDULER_H
#define STAGE2D_CCSCHEDULER_H

#include <climits>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCArray;
class CCScheduler;

// Repeat count that never runs out.
constexpr unsigned int kCCRepeatForever = UINT_MAX - 1;

// Priority the action manager's update runs at: before every other update.
constexpr int kCCPrioritySystem = INT_MIN;

// A selector of a target, or a script function, called at an interval with
// an optional delay and repeat count. The first tick only starts it.
class CC_DLL CCTimer : public CCObject {
public:
    CCTimer();
    virtual ~CCTimer();

    // A script timer that owns the handler id: it gives the id back to the
    // script engine when it dies. Timers made with initWithScriptHandler
    // leave the id to whoever made them.
    static CCTimer* timerWithScriptHandler(int nHandler, float fSeconds);

    bool initWithTarget(CCObject* pTarget, SEL_SCHEDULE pfnSelector, float fSeconds,
                        unsigned int nRepeat, float fDelay);
    bool initWithScriptHandler(int nHandler, float fSeconds);

    float getInterval() const { return m_fInterval; }
    void setInterval(float fInterval) { m_fInterval = fInterval; }
    SEL_SCHEDULE getSelector() const { return m_pfnSelector; }
    CCObject* getTarget() const { return m_pTarget; }
    int getScriptHandler() const { return m_nScriptHandler; }

    // The scheduler a finished timer removes itself from; the one that made
    // it for selector timers, none for script timers (they never finish).
    void setScheduler(CCScheduler* pScheduler) { m_pScheduler = pScheduler; }

    virtual void update(float dt) override;

protected:
    // Calls whatever this timer drives with the accumulated time.
    void fire();

    CCObject* m_pTarget;
    float m_fElapsed;
    bool m_bRunForever;
    bool m_bUseDelay;
    unsigned int m_uTimesExecuted;
    unsigned int m_uRepeat;
    float m_fDelay;
    float m_fInterval;
    SEL_SCHEDULE m_pfnSelector;
    int m_nScriptHandler;
    bool m_bOwnsScriptHandler;
    CCScheduler* m_pScheduler;
};

struct _listEntry;
struct _hashUpdateEntry;
struct _hashSelectorEntry;

// Drives everything that changes over time: per-frame updates by priority,
// timers per target, and script timers. Entries may be added and removed
// from inside their own callbacks.
class CC_DLL CCScheduler : public CCObject {
public:
    CCScheduler();
    ~CCScheduler();

    float getTimeScale() const { return m_fTimeScale; }
    void setTimeScale(float fTimeScale) { m_fTimeScale = fTimeScale; }

    // One tick: updates, then timers, then script timers.
    virtual void update(float dt) override;

    // Scheduling throws std::bad_alloc, with the schedule as it was, when an
    // allocation is refused.
    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval,
                          unsigned int repeat, float delay, bool bPaused);
    void scheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget, float fInterval, bool bPaused);
    void unscheduleSelector(SEL_SCHEDULE pfnSelector, CCObject* pTarget);

    // An existing entry keeps its priority and paused flag.
    void scheduleUpdateForTarget(CCObject* pTarget, int nPriority, bool bPaused);
    void unscheduleUpdateForTarget(const CCObject* pTarget);

    void unscheduleAllForTarget(CCObject* pTarget);
    void unscheduleAll();
    void unscheduleAllWithMinPriority(int nMinPriority);

    unsigned int scheduleScriptFunc(unsigned int nHandler, float fInterval, bool bPaused);
    void unscheduleScriptEntry(unsigned int uScheduleScriptEntryID);

    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);

private:
    void removeHashElement(_hashSelectorEntry* pElement);
    void removeUpdateFromHash(_listEntry* entry);
    _hashUpdateEntry* newUpdateEntry(_listEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused);
    void priorityIn(_listEntry** ppList, CCObject* pTarget, int nPriority, bool bPaused);
    void appendIn(_listEntry** ppList, CCObject* pTarget, bool bPaused);

    float m_fTimeScale;
    _listEntry* m_pUpdatesNegList;
    _listEntry* m_pUpdates0List;
    _listEntry* m_pUpdatesPosList;
    _hashUpdateEntry* m_pHashForUpdates;
    _hashSelectorEntry* m_pHashForTimers;
    _hashSelectorEntry* m_pCurrentTarget;
    bool m_bCurrentTargetSalvaged;
    bool m_bUpdateHashLocked;
    CCArray* m_pScriptHandlerEntries;
};

NS_CC_END

#endif
