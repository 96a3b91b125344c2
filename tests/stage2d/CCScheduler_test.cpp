/*
 * Drives a CCScheduler with hand-made frames and checks which callbacks run, in what order, with
 * which dt, and who still holds references afterwards. Probe objects write their calls to a log
 * shared through the fixture, and tick() clears that log before its frames so a test can compare a
 * run as a list of strings. Script timers are observed through a recording script engine instead.
 * Retain counts serve as the second measure: a probe starts at 1, and anything above that is a
 * reference the scheduler still holds. A timer's first tick only starts it, so tests tick once
 * before they expect a timer call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "CCScheduler.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using stage2d_test::RecordingScriptEngine;

namespace {

// A target that logs its per-frame update and two timer selectors as
// "<name>:<what>" and can run a hook from inside each call.
class Probe : public CCObject {
public:
    // The log is borrowed, not owned, so it must outlive the probe. The fixture passes its own
    // member, which lives until after TearDown has released the probes.
    Probe(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

    void update(float dt) override
    {
        // The dt and the log entry are stored before the hook runs, so they are kept even when the
        // hook throws or unschedules this probe.
        lastUpdateDt = dt;
        m_log->push_back(m_name + ":update");
        // Calling an empty std::function throws std::bad_function_call, so a probe without a hook
        // has to be checked for.
        if (onUpdate) {
            onUpdate();
        }
    }
    void tickA(float dt)
    {
        aValues.push_back(dt);
        m_log->push_back(m_name + ":a");
        if (onA) {
            onA();
        }
    }
    void tickB(float dt)
    {
        bValues.push_back(dt);
        m_log->push_back(m_name + ":b");
        if (onB) {
            onB();
        }
    }

    std::function<void()> onUpdate, onA, onB;
    // No test ticks with a negative dt, so -1 means update has not run yet.
    float lastUpdateDt = -1;
    std::vector<float> aValues, bValues;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both managers are process-wide singletons. Purging them first keeps pooled objects or an
        // engine from an earlier test out of this one.
        CCPoolManager::purgePoolManager();
        CCScriptEngineManager::purgeSharedManager();
        sched = new CCScheduler();
    }
    void TearDown() override
    {
        // Targets are unscheduled while their probes are still alive. sched is null when the test
        // released the scheduler itself, hence the check.
        for (Probe* p : probes) {
            if (sched) {
                sched->unscheduleAllForTarget(p);
            }
        }
        CC_SAFE_RELEASE_NULL(sched);
        for (Probe* p : probes) {
            // Gives up the reference that came from new in probe(). It comes after the scheduler's
            // release, so no entry can outlive its target.
            p->release();
        }
        // Script timers report their handler to the engine when they die, and the pool may hold
        // the last reference to one. The pool is therefore emptied before the script manager is
        // purged.
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptEngineManager::purgeSharedManager();
        CCPoolManager::purgePoolManager();
    }

    Probe* probe(const std::string& name)
    {
        // The reference from new stays with the fixture until TearDown. A retain count of 1 in a
        // test thus means that the scheduler has let go of the probe.
        probes.push_back(new Probe(name, &log));
        return probes.back();
    }

    // Ticks n frames and returns the log of those frames.
    std::vector<std::string> tick(float dt, int n = 1)
    {
        // Earlier frames are dropped here, whereas direct calls to sched->update() keep adding to
        // the log until the next tick().
        log.clear();
        for (int i = 0; i < n; ++i) {
            sched->update(dt);
        }
        return log;
    }

    RecordingScriptEngine* installEngine()
    {
        auto* engine = new RecordingScriptEngine();
        // The engine has to be installed before the script calls it should record; the returned
        // pointer is valid for inspection only until TearDown purges the manager.
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        return engine;
    }

    CCScheduler* sched = nullptr;
    std::vector<Probe*> probes;
    std::vector<std::string> log;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(SchedulerTest, UpdatesRunNegativeZeroPositiveWithEqualPrioritiesInSchedulingOrder)
{
    Probe* first5 = probe("p5a");
    Probe* neg = probe("n1");
    Probe* zero = probe("z");
    Probe* second5 = probe("p5b");
    Probe* actions = probe("sys");
    Probe* zero2 = probe("z2");
    sched->scheduleUpdateForTarget(first5, 5, false);
    sched->scheduleUpdateForTarget(neg, -1, false);
    sched->scheduleUpdateForTarget(zero, 0, false);
    sched->scheduleUpdateForTarget(second5, 5, false);
    sched->scheduleUpdateForTarget(actions, kCCPrioritySystem, false);
    sched->scheduleUpdateForTarget(zero2, 0, false);
    // One reference is the fixture's, the other the scheduler's.
    EXPECT_EQ(first5->retainCount(), 2u);

    EXPECT_EQ(tick(0.25f), (V{"sys:update", "n1:update", "z:update", "z2:update", "p5a:update", "p5b:update"}));
    EXPECT_FLOAT_EQ(zero->lastUpdateDt, 0.25f);

    // scheduling again does not move an entry: callers unschedule first
    sched->scheduleUpdateForTarget(first5, -100, false);
    // Unscheduling first is what lets the new priority count. p5b moves from the end to just after
    // sys, while p5a, which was only scheduled again, stays last despite its -100.
    sched->unscheduleUpdateForTarget(second5);
    sched->scheduleUpdateForTarget(second5, -100, false);
    EXPECT_EQ(tick(0.25f), (V{"sys:update", "p5b:update", "n1:update", "z:update", "z2:update", "p5a:update"}));
}

TEST_F(SchedulerTest, TimerFirstTickOnlyStartsItAndIntervalsDoNotCatchUp)
{
    Probe* p = probe("p");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.5f, false);

    // dt 0.125 is exact: tick 1 starts, ticks 2..5 add up to 0.5
    int firstFire = 0;
    // Tick 1 starts the timer, ticks 2 to 5 give the first 0.5 and ticks 6 to 9 the second. The
    // bound of 9 makes a later second call fail the size check below.
    for (int i = 1; i <= 9 && p->aValues.size() < 2; ++i) {
        sched->update(0.125f);
        if (p->aValues.size() == 1 && firstFire == 0) {
            firstFire = i;
        }
    }
    EXPECT_EQ(firstFire, 5);
    ASSERT_EQ(p->aValues.size(), 2u);
    EXPECT_FLOAT_EQ(p->aValues[0], 0.5f);
    EXPECT_FLOAT_EQ(p->aValues[1], 0.5f);

    // a large frame fires once with the whole sum; the rest is dropped
    sched->update(2.0f);
    ASSERT_EQ(p->aValues.size(), 3u);
    EXPECT_FLOAT_EQ(p->aValues[2], 2.0f);
    // The 2.0 frame covered four intervals but made one call. Had the 1.5 beyond the interval been
    // kept, this small frame would fire again.
    sched->update(0.125f);
    EXPECT_EQ(p->aValues.size(), 3u);
}

TEST_F(SchedulerTest, TimerAtSixtyFramesFiresAroundTheThirtyFirstTick)
{
    Probe* p = probe("p");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.5f, false);
    int ticks = 0;
    // One starting tick plus thirty of 1/60 s would make 31, but 1/60 is not exact in binary and
    // the sum may land just under 0.5, which costs one more tick. The limit of 100 ends the loop
    // if the timer never fires.
    while (p->aValues.empty() && ticks < 100) {
        sched->update(1.0f / 60.0f);
        ++ticks;
    }
    EXPECT_GE(ticks, 31);
    EXPECT_LE(ticks, 32);
    ASSERT_EQ(p->aValues.size(), 1u);
    EXPECT_GE(p->aValues[0], 0.5f);
}

TEST_F(SchedulerTest, RepeatAndDelayCountsThenTheTimerIsRemoved)
{
    struct Case {
        float interval;
        unsigned int repeat;
        float delay;
        float dt;
        // Tick numbers count from 1 and include the starting tick; values holds the dt passed to
        // the matching call.
        std::vector<int> fireTicks;
        std::vector<float> values;
    };
    // A repeat of n gives n + 1 calls. In the third case tick 1 starts the timer and ticks 2 to 4
    // add up to 1.125, which passes the delay of 1.0 and is handed over whole. The 0.125 beyond
    // the delay is kept, so tick 5 brings it to 0.5 and fires again.
    const Case cases[] = {
        // repeat 2 with delay 1: three calls, first after a second
        {0.5f, 2, 1.0f, 0.25f, {5, 7, 9}, {1.0f, 0.5f, 0.5f}},
        // repeat 0 runs once
        {0.5f, 0, 0.0f, 0.25f, {3}, {0.5f}},
        // the part of the frame beyond the delay counts towards the interval
        {0.5f, 1, 1.0f, 0.375f, {4, 5}, {1.125f, 0.5f}},
        // interval 0: every frame after the start
        {0.0f, 3, 0.0f, 0.25f, {2, 3, 4, 5}, {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " repeat " << c.repeat << " delay " << c.delay);
        // A new probe for each case gives it its own timer and empty values, so nothing carries
        // over from the case before.
        Probe* p = probe("p");
        sched->scheduleSelector(schedule_selector(Probe::tickA), p, c.interval, c.repeat, c.delay, false);
        std::vector<int> fired;
        // The latest expected call is at tick 9. The ticks after it would expose a timer that runs
        // on past its repeat count.
        for (int i = 1; i <= 20; ++i) {
            size_t before = p->aValues.size();
            sched->update(c.dt);
            if (p->aValues.size() > before) {
                fired.push_back(i);
            }
        }
        EXPECT_EQ(fired, c.fireTicks);
        ASSERT_EQ(p->aValues.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_FLOAT_EQ(p->aValues[i], c.values[i]);
        }
        EXPECT_EQ(p->retainCount(), 1u) << "element removed with its last timer";
    }
}

TEST_F(SchedulerTest, ReschedulingASelectorOnlyChangesItsInterval)
{
    Probe* p = probe("p");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 1.0f, 0, 0.0f, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.25f, kCCRepeatForever, 0.0f, false);
    // The count of 1 settles both questions. With the old interval of 1.0 the three ticks after
    // the start reach only 0.75 and nothing fires; with the new repeat setting ticks 2, 3 and 4
    // would fire three times.
    tick(0.25f, 4);
    // still the first timer's repeat 0: fired once, then removed
    EXPECT_EQ(p->aValues.size(), 1u);
    EXPECT_EQ(p->retainCount(), 1u);
}

TEST_F(SchedulerTest, UpdateUnschedulingItselfOrAnotherIsSkippedThenRemovedAtTickEnd)
{
    Probe* a = probe("a");
    Probe* b = probe("b");
    Probe* c = probe("c");
    sched->scheduleUpdateForTarget(a, -1, false);
    sched->scheduleUpdateForTarget(b, 0, false);
    sched->scheduleUpdateForTarget(c, 1, false);
    // a has the lowest priority and runs first, so c is unscheduled before its turn in the same
    // tick. Its entry must be skipped yet stay in place until the tick ends, which the count of 2
    // shows.
    a->onUpdate = [&] {
        sched->unscheduleUpdateForTarget(a);
        sched->unscheduleUpdateForTarget(c);
        EXPECT_EQ(c->retainCount(), 2u) << "only marked while ticking";
    };
    EXPECT_EQ(tick(0.1f), (V{"a:update", "b:update"}));
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(c->retainCount(), 1u);
    EXPECT_EQ(tick(0.1f), (V{"b:update"}));
}

TEST_F(SchedulerTest, UpdateUnscheduledAndScheduledAgainInOneTickRevivesTheSameEntry)
{
    Probe* a = probe("a");
    Probe* b = probe("b");
    sched->scheduleUpdateForTarget(a, 3, false);
    sched->scheduleUpdateForTarget(b, 0, false);
    // b runs before a, so both calls reach a's entry while it still waits for its turn. Clearing
    // the hook limits this to the first tick.
    b->onUpdate = [&] {
        sched->unscheduleUpdateForTarget(a);
        sched->scheduleUpdateForTarget(a, -50, false);  // revived: priority unchanged
        b->onUpdate = nullptr;
    };
    EXPECT_EQ(tick(0.1f), (V{"b:update", "a:update"}));
    EXPECT_EQ(a->retainCount(), 2u);
    // With -50 in effect a would now run before b; the unchanged order shows that the old entry
    // and its priority 3 were kept.
    EXPECT_EQ(tick(0.1f), (V{"b:update", "a:update"}));
}

TEST_F(SchedulerTest, TimerUnschedulingItselfFinishesAndTheNextTimerStillRuns)
{
    Probe* p = probe("p");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleSelector(schedule_selector(Probe::tickB), p, 0.0f, false);
    p->onA = [&] {
        // Removes the timer that is being run. The pass must not lose its place: tickB still has
        // to run in this same tick.
        sched->unscheduleSelector(schedule_selector(Probe::tickA), p);
    };
    tick(0.1f);  // starts both
    EXPECT_EQ(tick(0.1f), (V{"p:a", "p:b"}));
    EXPECT_EQ(tick(0.1f), (V{"p:b"}));
}

TEST_F(SchedulerTest, TimerReplacingAllItsTargetsTimersKeepsTheElementAndRunsTheNewOne)
{
    Probe* p = probe("p");
    Probe* other = probe("o");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), other, 0.0f, false);
    p->onA = [&] {
        // For a moment p has no timers while the scheduler is still inside p's callback. The
        // element must survive this so that the next line can add to it.
        sched->unscheduleAllForTarget(p);
        sched->scheduleSelector(schedule_selector(Probe::tickB), p, 0.0f, false);
        p->onA = nullptr;
    };
    tick(0.1f);
    // the new timer is started in the tick that made it, so it fires in the next
    EXPECT_EQ(tick(0.1f), (V{"p:a", "o:a"}));
    EXPECT_EQ(tick(0.1f), (V{"p:b", "o:a"}));
    // The fixture's reference plus a single one from the scheduler: replacing the timers neither
    // dropped nor doubled the hold on the target.
    EXPECT_EQ(p->retainCount(), 2u);
}

TEST_F(SchedulerTest, TimerUnschedulingEverythingFromItsCallbackIsSafe)
{
    Probe* p = probe("p");
    Probe* q = probe("q");
    Probe* r = probe("r");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleSelector(schedule_selector(Probe::tickB), p, 0.0f, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), q, 0.0f, false);
    sched->scheduleUpdateForTarget(r, 0, false);
    // Runs in the middle of the timer pass. r has already been updated in that tick because
    // updates come before timers, but p's tickB and q's tickA must no longer run.
    p->onA = [&] { sched->unscheduleAll(); };
    tick(0.1f);
    EXPECT_EQ(tick(0.1f), (V{"r:update", "p:a"}));
    EXPECT_EQ(tick(0.1f), V{});
    for (Probe* x : {p, q, r}) {
        EXPECT_EQ(x->retainCount(), 1u);
    }
}

TEST_F(SchedulerTest, UnschedulingWhatIsNotScheduledOrNullDoesNothing)
{
    Probe* p = probe("p");
    sched->unscheduleSelector(schedule_selector(Probe::tickA), p);
    sched->unscheduleSelector(nullptr, p);
    sched->unscheduleSelector(schedule_selector(Probe::tickA), nullptr);
    sched->unscheduleUpdateForTarget(nullptr);
    sched->unscheduleAllForTarget(nullptr);
    sched->unscheduleScriptEntry(42);
    // p has nothing scheduled yet, so pausing it leaves no trace, and the timer added next runs
    // unpaused.
    sched->pauseTarget(p);
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    // p now has an element but no tickB timer, a different path from the calls above; tickA must
    // be left alone.
    sched->unscheduleSelector(schedule_selector(Probe::tickB), p);
    tick(0.1f);
    EXPECT_EQ(tick(0.1f), (V{"p:a"}));
}

TEST_F(SchedulerTest, PauseAndResumeTargetCoverUpdateAndTimers)
{
    Probe* p = probe("p");
    Probe* q = probe("q");
    sched->scheduleUpdateForTarget(p, 0, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleUpdateForTarget(q, 0, false);
    tick(0.1f);

    sched->pauseTarget(p);
    EXPECT_EQ(tick(0.1f), (V{"q:update"}));
    sched->resumeTarget(p);
    // The timer was started before the pause, so it fires in the first frame after resuming
    // instead of needing another starting tick.
    EXPECT_EQ(tick(0.1f), (V{"p:update", "q:update", "p:a"}));

    // scheduled paused, as nodes that are not running do; a later timer on
    // the same element keeps the element's paused state
    Probe* n = probe("n");
    sched->scheduleUpdateForTarget(n, 0, true);
    sched->scheduleSelector(schedule_selector(Probe::tickA), n, 0.0f, true);
    // The false here has no effect, since the element already exists and is paused. None of n's
    // callbacks show up in the three frames below.
    sched->scheduleSelector(schedule_selector(Probe::tickB), n, 0.0f, false);
    EXPECT_EQ(tick(0.1f, 3), (V{"p:update", "q:update", "p:a", "p:update", "q:update", "p:a", "p:update",
                                "q:update", "p:a"}));
    sched->resumeTarget(n);
    // n's timers did not advance while paused, so this frame only starts them and the next one
    // fires both.
    tick(0.1f);
    EXPECT_EQ(tick(0.1f), (V{"p:update", "q:update", "n:update", "p:a", "n:a", "n:b"}));
}

TEST_F(SchedulerTest, TimeScaleScalesUpdatesAndTimers)
{
    Probe* p = probe("p");
    sched->scheduleUpdateForTarget(p, 0, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.5f, false);
    sched->setTimeScale(0.5f);
    EXPECT_FLOAT_EQ(sched->getTimeScale(), 0.5f);
    // The frame is halved to 0.125 before it reaches the target. For the timer this is the
    // starting tick, so it adds nothing to the interval.
    sched->update(0.25f);
    EXPECT_FLOAT_EQ(p->lastUpdateDt, 0.125f);
    // 0.5 of timer time takes four frames of 0.25 after the start
    int ticks = 0;
    while (p->aValues.empty() && ticks < 10) {
        sched->update(0.25f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    ASSERT_EQ(p->aValues.size(), 1u);
    EXPECT_FLOAT_EQ(p->aValues[0], 0.5f);
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerUpdatesWithoutTimers)
{
    RecordingScriptEngine* engine = installEngine();
    Probe* low = probe("low");
    Probe* zero = probe("zero");
    Probe* high = probe("high");
    Probe* lowTimed = probe("lowTimed");
    sched->scheduleUpdateForTarget(low, -5, false);
    sched->scheduleUpdateForTarget(zero, 0, false);
    sched->scheduleUpdateForTarget(high, 5, false);
    sched->scheduleUpdateForTarget(lowTimed, -5, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), lowTimed, 0.0f, false);
    sched->scheduleScriptFunc(7, 0.0f, false);

    // The limit of 1 removes high but keeps low and zero. lowTimed loses its update too, although
    // -5 is below the limit, because it also has a timer, and timers go whatever the limit is. The
    // script timer goes as well.
    sched->unscheduleAllWithMinPriority(1);
    // The pool still holds the script timer. Only after this pop does it die and give back its
    // handler.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(tick(0.1f), (V{"low:update", "zero:update"}));
    EXPECT_EQ(high->retainCount(), 1u);
    EXPECT_EQ(lowTimed->retainCount(), 1u);

    // The limit is inclusive: low sits at exactly -5 and is removed.
    sched->unscheduleAllWithMinPriority(-5);
    EXPECT_EQ(tick(0.1f), V{});
    EXPECT_EQ(low->retainCount(), 1u);
    EXPECT_EQ(zero->retainCount(), 1u);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerReleasesEverything)
{
    installEngine();
    Probe* p = probe("p");
    sched->scheduleUpdateForTarget(p, 2, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleScriptFunc(3, 0.0f, false);
    // One reference from the fixture, one from the update entry and one from the timer element.
    EXPECT_EQ(p->retainCount(), 3u);
    // Also sets sched to null, which TearDown relies on to skip its unscheduling.
    CC_SAFE_RELEASE_NULL(sched);
    EXPECT_EQ(p->retainCount(), 1u);
}

TEST_F(SchedulerTest, ScriptTimersRunLastToFirstWithNullNodeAndRepeatUntilUnscheduled)
{
    RecordingScriptEngine* engine = installEngine();
    sched->scheduleScriptFunc(11, 0.0f, false);
    sched->scheduleScriptFunc(12, 0.0f, false);
    sched->scheduleScriptFunc(13, 0.0f, false);
    sched->scheduleScriptFunc(14, 0.0f, true);  // paused
    tick(0.25f);
    EXPECT_EQ(engine->count("executeSchedule"), 0u) << "the first tick only starts them";

    for (int i = 0; i < 5; ++i) {
        tick(0.25f);
    }
    auto calls = engine->callsNamed("executeSchedule");
    // Five ticks with three running timers make 15 calls, so the paused handler 14 was never
    // called.
    ASSERT_EQ(calls.size(), 15u);
    EXPECT_EQ(calls[0].intAt(0), 13);
    EXPECT_EQ(calls[1].intAt(0), 12);
    EXPECT_EQ(calls[2].intAt(0), 11);
    EXPECT_FLOAT_EQ(static_cast<float>(calls[0].floatAt(0)), 0.25f);
    EXPECT_EQ(calls[0].ptrAt(0), nullptr);
}

TEST_F(SchedulerTest, ScriptTimerUnscheduleOnlyMarksAndAddsDuringThePassWaitForTheNextTick)
{
    RecordingScriptEngine* engine = installEngine();
    unsigned int first = sched->scheduleScriptFunc(21, 0.0f, false);
    unsigned int second = sched->scheduleScriptFunc(22, 0.0f, false);
    EXPECT_EQ(second, first + 1);
    // Without this pop the pool would keep the timers alive after their removal, and
    // removeScriptHandler would not be recorded in the tick where the test looks for it.
    CCPoolManager::sharedPoolManager()->pop();  // the scheduler's array holds them now

    bool added = false;
    engine->onCall = [&](const stage2d_test::ScriptCall& c) {
        // Handler 21 fires in each tick from the second on, so the flag keeps 23 from being added
        // again every time.
        if (c.name == "executeSchedule" && c.intAt(0) == 21 && !added) {
            added = true;
            sched->scheduleScriptFunc(23, 0.0f, false);
            sched->unscheduleScriptEntry(second);
        }
    };
    tick(0.1f);  // start
    tick(0.1f);  // 22 fires, then 21 adds 23 and unschedules 22
    EXPECT_EQ(engine->count("removeScriptHandler"), 0u) << "marked, not removed";
    engine->clear();

    tick(0.1f);  // 23 only starts; 22 is removed unrun
    // The order follows from the pass going last to first: 23 starts without a call, 22 is
    // removed, then 21 fires.
    EXPECT_EQ(engine->names(), (V{"removeScriptHandler", "executeSchedule"}));
    EXPECT_EQ(engine->last("executeSchedule").intAt(0), 21);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 22);
    engine->clear();

    tick(0.1f);
    auto calls = engine->callsNamed("executeSchedule");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].intAt(0), 23);
    EXPECT_EQ(calls[1].intAt(0), 21);
}

TEST_F(SchedulerTest, ScriptTimerUnschedulingEverythingFromItsCallbackIsSafe)
{
    RecordingScriptEngine* engine = installEngine();
    sched->scheduleScriptFunc(31, 0.0f, false);
    sched->scheduleScriptFunc(32, 0.0f, false);
    sched->scheduleScriptFunc(33, 0.0f, false);
    CCPoolManager::sharedPoolManager()->pop();
    // 33 was scheduled last and so fires first. Unscheduling everything there must keep 32 and 31
    // from firing in the same pass, which leaves one call but three handlers given back.
    engine->onCall = [&](const stage2d_test::ScriptCall& c) {
        if (c.name == "executeSchedule" && c.intAt(0) == 33) {
            sched->unscheduleAll();
        }
    };
    tick(0.1f);
    tick(0.1f);
    EXPECT_EQ(engine->count("executeSchedule"), 1u);
    EXPECT_EQ(engine->count("removeScriptHandler"), 3u);
    tick(0.1f);
    EXPECT_EQ(engine->count("executeSchedule"), 1u);
}

TEST_F(SchedulerTest, ScriptTimerUnschedulingTheLastTimerTargetDoesNotLeakItsElement)
{
    installEngine()->onCall = [&](const stage2d_test::ScriptCall& c) {
        if (c.name == "executeSchedule") {
            // Looked up when the hook runs, because the probe is created only after the hook is
            // installed.
            sched->unscheduleSelector(schedule_selector(Probe::tickA), probes[0]);
        }
    };
    Probe* p = probe("p");
    sched->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    sched->scheduleScriptFunc(41, 0.0f, false);
    tick(0.1f, 2);
    // The script callback took away p's only timer, so the element and its reference to p must be
    // gone by the end of the tick.
    EXPECT_EQ(p->retainCount(), 1u);
}

TEST_F(SchedulerTest, AScriptTimerOfItsOwnGivesBackItsHandlerWhenItDies)
{
    RecordingScriptEngine* engine = installEngine();
    CCTimer* owning = CCTimer::timerWithScriptHandler(51, 0.5f);
    // The factory returns a pooled object; this reference keeps it alive past the pop below, so
    // that its death comes at the explicit release.
    owning->retain();
    CCTimer* borrowing = new CCTimer();
    // A timer set up this way does not give its handler back. Both timers are released below, but
    // only 51 is reported.
    borrowing->initWithScriptHandler(52, 0.5f);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 0u);
    owning->release();
    borrowing->release();
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 51);
}

// A tick ended by an exception from a callback (out of memory, say) leaves
// the scheduler unlocked and on no element: what the callback let go of goes.
TEST_F(SchedulerTest, ATickEndedByAnExceptionLeavesNoLockNorCurrentElement)
{
    Probe* a = probe("a");
    Probe* b = probe("b");
    sched->scheduleUpdateForTarget(a, 0, false);
    sched->scheduleSelector(schedule_selector(Probe::tickA), b, 0.0f, false);
    tick(0.1f);  // starts the timer

    // Thrown from the update pass, so the tick ends before it reaches b's timer.
    a->onUpdate = [] { throw std::bad_alloc(); };
    EXPECT_THROW(sched->update(0.1f), std::bad_alloc);
    a->onUpdate = nullptr;
    sched->unscheduleUpdateForTarget(a);
    EXPECT_EQ(a->retainCount(), 1u) << "unscheduled at once: the tick's lock is gone";

    b->onA = [&] {
        // Empties the element whose timer is being run, so its removal has to wait until the
        // callback is over. The throw then checks that it still happens when the callback does not
        // return normally.
        sched->unscheduleAllForTarget(b);
        throw std::bad_alloc();
    };
    EXPECT_THROW(sched->update(0.1f), std::bad_alloc);
    EXPECT_EQ(b->retainCount(), 1u) << "the element the timer emptied went with it";

    b->onA = nullptr;
    // Shows that the scheduler still works after both exceptions: a new timer for the same target
    // starts in one tick and fires in the next.
    sched->scheduleSelector(schedule_selector(Probe::tickA), b, 0.0f, false);
    tick(0.1f);
    EXPECT_EQ(tick(0.1f), (V{"b:a"}));
}
