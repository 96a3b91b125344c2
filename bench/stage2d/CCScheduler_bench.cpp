/*
 * Measures what CCScheduler costs per target, with a plain loop of virtual calls as the yardstick.
 * Each benchmark builds its own Ticker targets and, apart from the baseline, its own scheduler, so
 * no state passes from one run to the next. The tick benchmarks register their targets before the
 * timed loop, which then holds nothing but update calls; the last benchmark times the registering
 * itself.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "CCScheduler.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;

namespace {

// Both callbacks do the same addition, so update entries and timers differ in how they are
// reached, not in the work done.
class Ticker : public CCObject {
public:
    void update(float dt) override { total += dt; }
    void tick(float dt) { total += dt; }
    float total = 0;
};

// The caller owns one reference to each target and gives it back through releaseTargets().
std::vector<Ticker*> makeTargets(int n)
{
    std::vector<Ticker*> targets;
    targets.reserve(n);
    for (int i = 0; i < n; ++i) {
        targets.push_back(new Ticker());
    }
    return targets;
}

void releaseTargets(std::vector<Ticker*>& targets)
{
    for (Ticker* t : targets) {
        t->release();
    }
    targets.clear();
}

}  // namespace

// One frame's scheduler tick with n targets each with one update entry
// (priority 0, the common case).
static void BM_SchedulerTickUpdates(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Ticker*> targets = makeTargets(n);
    CCScheduler* scheduler = new CCScheduler();
    for (Ticker* t : targets) {
        scheduler->scheduleUpdateForTarget(t, 0, false);
    }
    for (auto _ : state) {
        scheduler->update(1.0f / 60.0f);
    }
    // Reading a total keeps the additions observable; it needs n to be at least 1.
    benchmark::DoNotOptimize(targets[0]->total);
    // The entries are still scheduled here, so the scheduler goes first, while their targets are
    // alive.
    scheduler->release();
    releaseTargets(targets);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerTickUpdates)->Arg(10000);

// The same with the updates spread over negative, zero and positive lists.
static void BM_SchedulerTickUpdatesMixedPriorities(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Ticker*> targets = makeTargets(n);
    CCScheduler* scheduler = new CCScheduler();
    for (int i = 0; i < n; ++i) {
        // i = 0, 1, 2 gives priorities -1, 0, 1; with 10,000 targets that is 3,334, 3,333 and
        // 3,333 entries.
        scheduler->scheduleUpdateForTarget(targets[i], (i % 3) - 1, false);
    }
    for (auto _ : state) {
        scheduler->update(1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(targets[0]->total);
    scheduler->release();
    releaseTargets(targets);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerTickUpdatesMixedPriorities)->Arg(10000);

// n targets each with one every-frame timer.
static void BM_SchedulerTickTimers(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Ticker*> targets = makeTargets(n);
    CCScheduler* scheduler = new CCScheduler();
    for (Ticker* t : targets) {
        scheduler->scheduleSelector(schedule_selector(Ticker::tick), t, 0.0f, false);
    }
    for (auto _ : state) {
        scheduler->update(1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(targets[0]->total);
    scheduler->release();
    releaseTargets(targets);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerTickTimers)->Arg(10000);

// Baseline: the same virtual update calls over a plain vector.
static void BM_PlainVirtualUpdateBaseline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Ticker*> targets = makeTargets(n);
    // Calling through the base pointer keeps the dispatch virtual.
    std::vector<CCObject*> objects(targets.begin(), targets.end());
    for (auto _ : state) {
        for (CCObject* o : objects) {
            o->update(1.0f / 60.0f);
        }
        // Makes the compiler treat the totals as read after every round, so rounds can't be
        // merged.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(targets[0]->total);
    releaseTargets(targets);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainVirtualUpdateBaseline)->Arg(10000);

// Scheduling and unscheduling n update entries (the hash and list upkeep).
static void BM_SchedulerScheduleUnscheduleUpdates(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Ticker*> targets = makeTargets(n);
    CCScheduler* scheduler = new CCScheduler();
    for (auto _ : state) {
        for (Ticker* t : targets) {
            scheduler->scheduleUpdateForTarget(t, 0, false);
        }
        // Emptying the scheduler again lets every iteration start from the same state, with no
        // target scheduled twice.
        for (Ticker* t : targets) {
            scheduler->unscheduleUpdateForTarget(t);
        }
    }
    scheduler->release();
    releaseTargets(targets);
    // One item is a schedule and unschedule pair, so n = 10,000 means 20,000 calls per iteration.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerScheduleUnscheduleUpdates)->Arg(10000);
