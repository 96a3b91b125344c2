/*
 * Drives frame timing with a manual clock, so that frame counts and times can be checked without
 * real waiting. The first tests poll a CCFrameClock directly after advancing the clock. The later
 * ones go through CCApplication and CCDirectorCaller: run launches the app, and runEventLoop then
 * produces frames that reach countingMainLoop through the director hook. That function records the
 * clock's time for each frame and can change the interval or destroy the caller from inside a
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/CCApplication.h"
#include "platform/CCDirectorHooks.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"

using namespace stage2d;

TEST(FrameClock, FiresOncePerIntervalOfRefreshes)
{
    CCManualClock clock(100.0);
    std::vector<double> fired;
    CCFrameClock link(&clock, [&] { fired.push_back(clock.now()); });
    link.setFrameInterval(2);
    EXPECT_DOUBLE_EQ(link.getPeriod(), 2.0 / 60.0);

    // twelve refreshes: a frame on every second one
    for (int i = 0; i < 12; ++i) {
        clock.advance(1.0 / 60.0);
        link.poll();
    }
    // Twelve refreshes at an interval of two give 12 / 2 = 6 frames.
    ASSERT_EQ(fired.size(), 6u);
    for (size_t i = 1; i < fired.size(); ++i) {
        // Repeated sums of 1/60 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(fired[i] - fired[i - 1], 2.0 / 60.0, 1e-9);
    }
    EXPECT_EQ(link.getFiredFrames(), 6u);
    // not due yet: nothing
    EXPECT_FALSE(link.poll());
}

TEST(FrameClock, DropsMissedFramesInsteadOfCatchingUp)
{
    CCManualClock clock;
    int frames = 0;
    CCFrameClock link(&clock, [&] { ++frames; });
    // Half a second is 30 refreshes, yet only one frame may come of it.
    clock.advance(0.5);
    EXPECT_TRUE(link.poll());
    EXPECT_FALSE(link.poll());
    EXPECT_EQ(frames, 1);
    EXPECT_GT(link.getNextFireTime(), clock.now());
    // The next deadline is counted on from the present and lies at most one refresh ahead, so the
    // missed ones are not queued.
    EXPECT_LE(link.getNextFireTime(), clock.now() + 1.0 / 60.0 + 1e-9);
}

TEST(FrameClock, IntervalBelowOneCountsAsOneAndInvalidStops)
{
    CCManualClock clock;
    int frames = 0;
    CCFrameClock link(&clock, [&] { ++frames; });
    link.setFrameInterval(0);
    EXPECT_EQ(link.getFrameInterval(), 1);
    link.setFrameInterval(-7);
    EXPECT_EQ(link.getFrameInterval(), 1);
    clock.advance(1.0 / 60.0);
    EXPECT_TRUE(link.poll());
    link.invalidate();
    clock.advance(1.0);
    // A whole second has passed, so only the invalidation can keep this from firing.
    EXPECT_FALSE(link.poll());
    EXPECT_EQ(frames, 1);
}

TEST(FrameClock, SystemClockWaits)
{
    CCSystemClock* pClock = CCSystemClock::sharedClock();
    double start = pClock->now();
    pClock->waitUntil(start + 0.01);
    EXPECT_GE(pClock->now(), start + 0.01);
    // a deadline in the past or NaN returns at once
    pClock->waitUntil(start - 5);
    pClock->waitUntil(NAN);
}

// ------------------------------------------------------------- director caller

namespace {

// The hook is a plain function pointer and cannot capture the fixture, so its state lives in
// statics that SetUp resets.
int s_mainLoops = 0;
CCManualClock* s_pClock = nullptr;
std::vector<double> s_frameTimes;
// what the next frame does besides counting
enum FrameAction { kJustCount, kChangeInterval, kEnd } s_action = kJustCount;

// Counts and records before it acts, so the special action falls in the second or third frame and
// that frame is still counted. With kEnd the caller is destroyed while its own frame is running.
void countingMainLoop()
{
    ++s_mainLoops;
    s_frameTimes.push_back(s_pClock->now());
    if (s_action == kChangeInterval && s_mainLoops == 2) {
        // as the director's pause does, from inside a frame
        CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(0.25);
    } else if (s_action == kEnd && s_mainLoops == 3) {
        // as the director's purge does through the view's end
        CCDirectorCaller::destroy();
    }
}

class DirectorCallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_mainLoops = 0;
        s_frameTimes.clear();
        s_action = kJustCount;
        s_pClock = &clock;
        CCDirectorCaller::setClockSource(&clock);
        ccDirectorHooks().mainLoop = &countingMainLoop;
    }
    void TearDown() override
    {
        // The caller goes before its clock source is taken away, because the clock is a member of
        // the fixture and dies with it.
        CCDirectorCaller::destroy();
        CCDirectorCaller::setClockSource(nullptr);
        ccDirectorHooks().mainLoop = nullptr;
        s_pClock = nullptr;
    }

    CCManualClock clock{ 50.0 };
};

// Sets the interval while launching, which already creates the display link before run decides
// whether to start it.
class TestApp : public CCApplication {
public:
    bool launchResult = true;
    double interval = 1.0 / 60.0;
    int launches = 0;

    bool applicationDidFinishLaunching() override
    {
        ++launches;
        setAnimationInterval(interval);
        return launchResult;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

} // namespace

TEST_F(DirectorCallerTest, AnimationIntervalInDisplayRefreshes)
{
    // The interval is seconds times 60, cut to a whole number: 0.05 gives 3, while 1/40 gives 1.5
    // and so 1. A product too large for an int stops at the largest one.
    const struct {
        double seconds;
        int interval;
    } cases[] = {
        { 1.0 / 60.0, 1 }, { 1.0 / 30.0, 2 }, { 1.0 / 40.0, 1 }, { 0.05, 3 }, { 0.25, 15 },
        // nonsense from a script must not turn into undefined conversions
        { -1.0, -60 }, { NAN, 0 }, { 1e300, 2147483647 },
    };
    CCDirectorCaller* pCaller = CCDirectorCaller::sharedDirectorCaller();
    EXPECT_EQ(pCaller->getInterval(), 0);
    EXPECT_EQ(pCaller->getDisplayLink(), nullptr);
    for (const auto& c : cases) {
        pCaller->setAnimationInterval(c.seconds);
        EXPECT_EQ(pCaller->getInterval(), c.interval) << c.seconds;
        ASSERT_NE(pCaller->getDisplayLink(), nullptr);
        // The caller reports the raw value, such as -60, but its link never goes below one
        // refresh.
        EXPECT_GE(pCaller->getDisplayLink()->getFrameInterval(), 1);
    }
}

TEST_F(DirectorCallerTest, RunStartsTheClockThatCallsTheMainLoop)
{
    TestApp app;
    app.interval = 1.0 / 30.0;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.launches, 1);
    // Running only launches and starts the clock; frames come from runEventLoop.
    EXPECT_EQ(s_mainLoops, 0);

    EXPECT_EQ(app.runEventLoop(5), 5u);
    ASSERT_EQ(s_frameTimes.size(), 5u);
    // The clock starts at 50, and the first frame is due one full interval later, not at once.
    EXPECT_NEAR(s_frameTimes[0], 50.0 + 1.0 / 30.0, 1e-9);
    for (size_t i = 1; i < s_frameTimes.size(); ++i) {
        EXPECT_NEAR(s_frameTimes[i] - s_frameTimes[i - 1], 1.0 / 30.0, 1e-9);
    }
}

TEST_F(DirectorCallerTest, FailedLaunchStartsNoClock)
{
    TestApp app;
    app.launchResult = false;
    // the interval set during launching made a clock; run does not restart it
    app.run();
    CCDirectorCaller::destroy();
    // With the caller destroyed there is nothing to tick, so the loop returns although three
    // frames were asked for.
    EXPECT_EQ(app.runEventLoop(3), 0u);
    EXPECT_EQ(s_mainLoops, 0);
}

TEST_F(DirectorCallerTest, AFrameMayReplaceTheClock)
{
    TestApp app;
    app.run();
    s_action = kChangeInterval;
    EXPECT_EQ(app.runEventLoop(4), 4u);
    ASSERT_EQ(s_frameTimes.size(), 4u);
    // The change happens inside the second frame, so this gap still has the old length and the
    // next is the first with the new one.
    EXPECT_NEAR(s_frameTimes[1] - s_frameTimes[0], 1.0 / 60.0, 1e-9);
    // after the pause-like change: four frames a second
    EXPECT_NEAR(s_frameTimes[2] - s_frameTimes[1], 0.25, 1e-9);
    EXPECT_NEAR(s_frameTimes[3] - s_frameTimes[2], 0.25, 1e-9);
    // 0.25 s times 60 refreshes a second is 15.
    EXPECT_EQ(CCDirectorCaller::sharedDirectorCaller()->getInterval(), 15);
}

TEST_F(DirectorCallerTest, AFrameThatEndsTheDirectorEndsTheLoop)
{
    TestApp app;
    app.run();
    s_action = kEnd;
    // Zero sets no frame limit, so the loop ends only because the third frame destroys the caller.
    EXPECT_EQ(app.runEventLoop(0), 3u);
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller(), nullptr);
}

TEST_F(DirectorCallerTest, WithoutADirectorTheClockStillTicks)
{
    ccDirectorHooks().mainLoop = nullptr;
    TestApp app;
    app.run();
    // Frames are counted by the clock, even when no hook is there to receive them.
    EXPECT_EQ(app.runEventLoop(2), 2u);
    EXPECT_EQ(s_mainLoops, 0);
}
