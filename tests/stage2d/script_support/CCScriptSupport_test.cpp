/*
 * Drives the script engine manager, the script handler entries and the script assert against a
 * recording engine that keeps every call by name, so tests can count calls and read their
 * arguments. An installed engine belongs to the manager, which deletes it on replacement or purge.
 * Entries come out of create() held only by the autorelease pool, so popping the pool destroys
 * those nobody retained, and a dying entry gives its handler back to the engine installed at that
 * moment. The order of install, pop and release therefore decides what gets recorded.
 */
#include <gtest/gtest.h>

#include "CCScheduler.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using stage2d_test::RecordingScriptEngine;

namespace {

class ScriptSupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Manager and pool are process-wide, so each test first drops whatever ran before it and
        // starts with no engine.
        CCPoolManager::purgePoolManager();
        CCScriptEngineManager::purgeSharedManager();
    }
    void TearDown() override
    {
        // Must come before the engine is purged: entries still in the pool die here and report
        // their handlers to the engine while it exists.
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptEngineManager::purgeSharedManager();
        CCPoolManager::purgePoolManager();
    }
    // The returned pointer is borrowed. It is good until the engine is replaced or the manager
    // purged, and the test must not delete it.
    RecordingScriptEngine* install()
    {
        auto* engine = new RecordingScriptEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        return engine;
    }
};

// Checks, while it is being deleted, that the manager no longer hands it out.
class SelfCheckingEngine : public RecordingScriptEngine {
public:
    explicit SelfCheckingEngine(bool* stillInstalled) : m_stillInstalled(stillInstalled) {}
    ~SelfCheckingEngine() override
    {
        *m_stillInstalled = CCScriptEngineManager::sharedManager()->getScriptEngine() == this;
    }

private:
    // Points at a flag owned by the test, which has to outlive the engine so the answer can be
    // read after the deletion.
    bool* m_stillInstalled;
};

}  // namespace

TEST_F(ScriptSupportTest, ReplacingOrPurgingTheEngineDeletesTheOldOneAfterUninstallingIt)
{
    CCScriptEngineManager* manager = CCScriptEngineManager::sharedManager();
    EXPECT_EQ(manager->getScriptEngine(), nullptr);

    int firstDeaths = 0;
    // Starts as true so that a destructor that never ran also fails the check below.
    bool firstStillInstalled = true;
    auto* first = new SelfCheckingEngine(&firstStillInstalled);
    first->destroyCounter = &firstDeaths;
    manager->setScriptEngine(first);
    EXPECT_EQ(manager->getScriptEngine(), first);

    int secondDeaths = 0;
    auto* second = new RecordingScriptEngine();
    second->destroyCounter = &secondDeaths;
    manager->setScriptEngine(second);
    EXPECT_EQ(firstDeaths, 1);
    EXPECT_FALSE(firstStillInstalled);
    EXPECT_EQ(manager->getScriptEngine(), second);

    CCScriptEngineManager::purgeSharedManager();
    EXPECT_EQ(secondDeaths, 1);
    // Fetches the manager afresh, because the pointer taken before the purge can no longer be
    // relied on.
    EXPECT_EQ(CCScriptEngineManager::sharedManager()->getScriptEngine(), nullptr);
}

TEST_F(ScriptSupportTest, EntriesOfAllKindsShareOneIdCounter)
{
    CCScriptHandlerEntry* plain = CCScriptHandlerEntry::create(5);
    CCSchedulerScriptHandlerEntry* timed = CCSchedulerScriptHandlerEntry::create(6, 0.5f, true);
    CCTouchScriptHandlerEntry* touch = CCTouchScriptHandlerEntry::create(7, true, -3, true);
    // Only a lower bound, since the fixture does not reset the counter: if earlier entries brought
    // plain to 4, timed must be 5 and touch 6.
    EXPECT_GE(plain->getEntryId(), 1);
    EXPECT_EQ(timed->getEntryId(), plain->getEntryId() + 1);
    EXPECT_EQ(touch->getEntryId(), plain->getEntryId() + 2);

    EXPECT_EQ(plain->getHandler(), 5);
    EXPECT_EQ(timed->getHandler(), 6);
    EXPECT_TRUE(timed->isPaused());
    EXPECT_FALSE(timed->isMarkedForDeletion());
    ASSERT_NE(timed->getTimer(), nullptr);
    EXPECT_FLOAT_EQ(timed->getTimer()->getInterval(), 0.5f);
    EXPECT_EQ(timed->getTimer()->getScriptHandler(), 6);
    EXPECT_TRUE(touch->isMultiTouches());
    EXPECT_EQ(touch->getPriority(), -3);
    EXPECT_TRUE(touch->getSwallowsTouches());
}

TEST_F(ScriptSupportTest, SchedulerEntryTimerCallsTheHandlerAndItsDeathFreesTheHandlerOnce)
{
    RecordingScriptEngine* engine = install();
    CCSchedulerScriptHandlerEntry* entry = CCSchedulerScriptHandlerEntry::create(9, 0.0f, false);
    // Second reference beside the pool's, so the entry and its timer survive the pop further down.
    entry->retain();
    CCTimer* timer = entry->getTimer();
    timer->update(0.2f);  // starts
    // The starting update counts no time, so this one fires with 0.2 elapsed, not 0.4.
    timer->update(0.2f);
    ASSERT_EQ(engine->count("executeSchedule"), 1u);
    auto call = engine->last("executeSchedule");
    EXPECT_EQ(call.intAt(0), 9);
    EXPECT_FLOAT_EQ(static_cast<float>(call.floatAt(0)), 0.2f);
    EXPECT_EQ(call.ptrAt(0), nullptr);

    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 0u);
    // Drops the last reference; the handler number 9 is handed back, not the entry's id.
    entry->release();
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 9);

    // Never retained, so the next pop alone destroys it and the count goes from 1 to 2.
    CCTouchScriptHandlerEntry::create(4, false, 0, false);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 2u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 4);
}

TEST_F(ScriptSupportTest, EntriesAndScriptTimersWorkWithoutAnEngine)
{
    CCSchedulerScriptHandlerEntry* entry = CCSchedulerScriptHandlerEntry::create(9, 0.0f, false);
    entry->retain();
    entry->getTimer()->update(0.1f);  // starts
    entry->getTimer()->update(0.1f);  // fires with nobody to call
    CCScriptHandlerEntry::create(3);
    CCPoolManager::sharedPoolManager()->pop();  // dies with no engine to give handler 3 back to

    // An engine installed later: the timer goes on from its last firing, and
    // only live entries hand their handlers back.
    RecordingScriptEngine* engine = install();
    // Reports 0.25 rather than 0.35, because the firing at 0.1 reset the elapsed time even with no
    // engine to hear it.
    entry->getTimer()->update(0.25f);
    ASSERT_EQ(engine->count("executeSchedule"), 1u);
    EXPECT_EQ(engine->last("executeSchedule").intAt(0), 9);
    EXPECT_FLOAT_EQ(static_cast<float>(engine->last("executeSchedule").floatAt(0)), 0.25f);
    // Handler 3 died before this engine was installed, and its return is not queued up for later.
    EXPECT_EQ(engine->count("removeScriptHandler"), 0u);
    entry->release();
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 9);
}

TEST_F(ScriptSupportTest, AssertCompatibilityAsksTheEngine)
{
    EXPECT_FALSE(cc_assert_script_compatible("no engine"));

    RecordingScriptEngine* engine = install();
    EXPECT_FALSE(cc_assert_script_compatible("declined"));
    engine->handleAssertResult = true;
    EXPECT_TRUE(cc_assert_script_compatible("taken"));
    auto calls = engine->callsNamed("handleAssert");
    // Two, not three: the first query had no engine to record it, while a declined one is recorded
    // like a taken one.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].stringAt(0), "declined");
    EXPECT_EQ(calls[1].stringAt(0), "taken");
}

TEST_F(ScriptSupportTest, ScriptAssertPassesOnATrueCondition)
{
    RecordingScriptEngine* engine = install();
    CCScriptAssert(1 + 1 == 2, "never shown");
    EXPECT_EQ(engine->count("handleAssert"), 0u);
}

TEST(ScriptSupportDeathTest, FailedScriptAssertLogsWithoutAnEngineAndStops)
{
    // The statement runs in a child process, so its purge and abort leave the parent untouched.
    // The pattern needs the log line first, then lets (.|\n)* cross line breaks to reach the text
    // of the failed condition.
    EXPECT_DEATH(
        {
            CCScriptEngineManager::purgeSharedManager();
            CCScriptAssert(1 + 1 == 3, "sums are off");
        },
        "Stage2d: Assert failed: sums are off(.|\n)*1 \\+ 1 == 3");
}

TEST(ScriptSupportDeathTest, FailedScriptAssertTakenByTheEngineIsNotLoggedButStillStops)
{
    // The engine is installed inside the statement, so only the child process ever has it. Were
    // the assert to return, the child would finish without dying and the test would fail.
    EXPECT_DEATH(
        {
            auto* engine = new RecordingScriptEngine();
            engine->handleAssertResult = true;
            CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
            CCScriptAssert(false, "raised in the script");
            fprintf(stderr, "not reached\n");
        },
        // (the assertion's line is the first: no log line came before it,
        // whatever the checkout's path holds)
        "^[^\n]*Assertion `false' failed");
}
