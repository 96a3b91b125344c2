// When the stop's watchdog takes the main thread for stuck, from samples ten
// times a second of its progress count and its processor time.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/linux/ClientStopWatchdog.h"

namespace {

struct StillnessCase {
    std::string name;
    // the progress count and the processor time used at a time
    std::function<unsigned long(double)> progress;
    std::function<double(double)> used;
    ClientStopStillness::Verdict verdict;
    double at; // first sample that gives it (seconds), or -1 for none in a minute
};

// The first sample's time with a verdict other than moving, and that verdict.
double firstStillSample(const StillnessCase& c, ClientStopStillness::Verdict* verdict)
{
    ClientStopStillness stillness(5, 20);
    for (int tenth = 0; tenth <= 600; ++tenth) {
        const double now = 1000 + tenth / 10.0;
        *verdict = stillness.sample(now, c.progress(tenth / 10.0), c.used(tenth / 10.0));
        if (*verdict != ClientStopStillness::kMoving) {
            return tenth / 10.0;
        }
    }
    return -1;
}

} // namespace

TEST(ClientStopStillness, StuckWhenItNeitherMovesNorWorksOrWorksWithoutMoving)
{
    const auto none = [](double) { return 0.0; };
    const auto still = [](double) { return 7ul; };
    const std::vector<StillnessCase> cases = {
        { "waiting", still, none, ClientStopStillness::kWaitedTooLong, 5 },
        // a trickle of processor time (a retry now and then) is no work
        { "waiting with a trickle", still, [](double t) { return t * 0.005; }, ClientStopStillness::kWaitedTooLong,
          5 },
        // a thread a busy machine serves a twentieth of the time works
        { "working on a busy machine", still, [](double t) { return t * 0.05; }, ClientStopStillness::kWorkedTooLong,
          20 },
        { "working flat out", still, [](double t) { return t; }, ClientStopStillness::kWorkedTooLong, 20 },
        // 8 s of work, then a wait: stuck 5 s after the last second it worked
        { "working then waiting", still, [](double t) { return t < 8 ? t : 8.0; },
          ClientStopStillness::kWaitedTooLong, 13 },
        // moving every 3 s, however it waits or works in between
        { "moving now and then", [](double t) { return static_cast<unsigned long>(t / 3); }, none,
          ClientStopStillness::kMoving, -1 },
        { "moving now and then while working", [](double t) { return static_cast<unsigned long>(t / 3); },
          [](double t) { return t; }, ClientStopStillness::kMoving, -1 },
        // moving until 10 s, then waiting
        { "moving then waiting", [](double t) { return t < 10 ? static_cast<unsigned long>(t * 10) : 100ul; }, none,
          ClientStopStillness::kWaitedTooLong, 15 },
    };
    for (const StillnessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClientStopStillness::Verdict verdict = ClientStopStillness::kMoving;
        const double at = firstStillSample(c, &verdict);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_NEAR(at, c.at, 0.15);
    }
}
