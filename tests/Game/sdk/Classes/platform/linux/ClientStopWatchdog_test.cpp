// When the stop's watchdog takes the main thread for one that cannot move,
// from samples ten times a second of its progress count, its processor
// time, that of the programs it runs and of the process's other threads,
// their states and the stop's cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/linux/ClientStopWatchdog.h"

namespace {

struct StillnessCase {
    std::string name;
    // the sample at a time (seconds after the first): the verdict's inputs
    // are filled in by the case (now too, when the watchdog is served late)
    std::function<void(double, ClientStopStillness::Sample*)> at;
    ClientStopStillness::Verdict verdict;
    double when; // first sample that gives it (seconds), or -1 for none in four minutes
};

// The first sample's time with a verdict other than moving, and that verdict.
double firstStillSample(const StillnessCase& c, ClientStopStillness::Verdict* verdict)
{
    ClientStopStillness stillness(5, 15);
    for (int tenth = 0; tenth <= 2400; ++tenth) {
        ClientStopStillness::Sample s;
        s.now = 1000 + tenth / 10.0;
        c.at(tenth / 10.0, &s);
        *verdict = stillness.sample(s);
        if (*verdict != ClientStopStillness::kMoving) {
            return tenth / 10.0;
        }
    }
    return -1;
}

} // namespace

TEST(ClientStopStillness, EndsOnlyAThreadThatSleepsOrWorksOnPastTheCut)
{
    using S = ClientStopStillness::Sample;
    const std::vector<StillnessCase> cases = {
        // sleeping: an X server that does not answer
        { "sleeping", [](double, S*) {}, ClientStopStillness::kAsleep, 5 },
        // a trickle of processor time (a retry now and then) is no work
        { "sleeping with a trickle", [](double t, S* s) { s->used = t * 0.005; }, ClientStopStillness::kAsleep, 5 },
        // runnable but given next to none of a busy processor: it moves
        { "starved", [](double, S* s) { s->runnable = true; }, ClientStopStillness::kMoving, -1 },
        // a save's sync on slow storage: it moves
        { "syncing a save", [](double, S* s) { s->writing = true; }, ClientStopStillness::kMoving, -1 },
        // a thread a busy machine serves a twentieth of the time works, and
        // the stop's grace cuts what it does long before this would end it
        { "working on a busy machine", [](double t, S* s) { s->used = t * 0.05; }, ClientStopStillness::kMoving, -1 },
        { "working flat out", [](double t, S* s) { s->used = t; }, ClientStopStillness::kMoving, -1 },
        // working on after the cut came at 5 s of processor time: 15 s more
        { "working on past the cut",
          [](double t, S* s) {
              s->used = t;
              s->runnable = true;
              s->cut = t >= 5;
              s->cuts = t >= 5 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 20 },
        // on a busy machine the same takes longer on the clock
        { "working on past the cut, served a tenth",
          [](double t, S* s) {
              s->used = t / 10;
              s->runnable = true;
              s->cut = t >= 50;
              s->cuts = t >= 50 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 200 },
        // a teardown step after the cut moves: the 15 s count from it
        { "moving after the cut",
          [](double t, S* s) {
              s->used = t;
              s->cut = true;
              s->cuts = 1;
              s->progress = t >= 10 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 25 },
        // 8 s of work, then a sleep: ended 5 s after the last second it worked
        { "working then sleeping", [](double t, S* s) { s->used = t < 8 ? t : 8.0; }, ClientStopStillness::kAsleep,
          13 },
        // moving every 3 s, however it sleeps in between
        { "moving now and then", [](double t, S* s) { s->progress = static_cast<unsigned long>(t / 3); },
          ClientStopStillness::kMoving, -1 },
        // the main thread waits for another thread of the process (a join),
        // which works (a little, on a busy machine) or waits for a processor
        { "waiting for a thread that works",
          [](double t, S* s) {
              s->awaiting = true;
              s->othersUsed = t * 0.05;
          },
          ClientStopStillness::kMoving, -1 },
        { "waiting for a runnable thread",
          [](double, S* s) {
              s->awaiting = true;
              s->othersRunnable = true;
          },
          ClientStopStillness::kMoving, -1 },
        // another thread works beside a main thread that waits for something
        // else (a sound library's mixer, 3 % of a processor): nothing moves
        { "sleeping beside a thread that works",
          [](double t, S* s) {
              s->othersUsed = t * 0.03;
              s->othersRunnable = static_cast<int>(t * 10) % 10 == 0;
          },
          ClientStopStillness::kAsleep, 5 },
        // a join from 3.5 s of a thread that worked until 3 s: what it did
        // before the join is not the main thread's moving
        { "joining a thread that worked before",
          [](double t, S* s) {
              s->othersUsed = t < 3 ? t * 0.5 : 1.5;
              s->awaiting = t >= 3.5;
          },
          ClientStopStillness::kAsleep, 5 },
        // the main thread waits for a program it runs (and what that runs),
        // which computes, or is runnable
        { "waiting for a program that computes", [](double t, S* s) { s->childrenUsed = t * 0.5; },
          ClientStopStillness::kMoving, -1 },
        { "waiting for a program that computes on a busy machine",
          [](double t, S* s) { s->childrenUsed = t * 0.03; }, ClientStopStillness::kMoving, -1 },
        // the watchdog served once in two seconds: each pause counts a fifth
        // of a second, not the two the process was not looked at
        { "sleeping, looked at late", [](double t, S* s) { s->now = 1000 + t * 20; }, ClientStopStillness::kAsleep,
          2.5 },
        // moving until 10 s, then sleeping
        { "moving then sleeping",
          [](double t, S* s) { s->progress = t < 10 ? static_cast<unsigned long>(t * 10) : 100ul; },
          ClientStopStillness::kAsleep, 15 },
    };
    for (const StillnessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClientStopStillness::Verdict verdict = ClientStopStillness::kMoving;
        const double when = firstStillSample(c, &verdict);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_NEAR(when, c.when, 0.15);
    }
}
