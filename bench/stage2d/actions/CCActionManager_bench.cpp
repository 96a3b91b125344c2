#include <benchmark/benchmark.h>

#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;

namespace {

// A node whose per-frame update does a little work.
class Ticker : public CCNode {
public:
    void update(float dt) override { total += dt; }
    float total = 0;
};

// n targets on the director's scheduler and action manager, each with one
// update entry (priority 0) and one running interval action that lasts far
// longer than the benchmark.
struct Frame {
    explicit Frame(int n)
    {
        director = CCDirector::sharedDirector();
        for (int i = 0; i < n; ++i) {
            Ticker* t = new Ticker();
            director->getScheduler()->scheduleUpdateForTarget(t, 0, false);
            CCActionInterval* action = new CCActionInterval();
            action->initWithDuration(1.0e9f);
            director->getActionManager()->addAction(action, t, false);
            action->release();
            targets.push_back(t);
        }
    }
    ~Frame()
    {
        director->getScheduler()->unscheduleAll();
        director->getActionManager()->removeAllActions();
        for (Ticker* t : targets) {
            t->release();
        }
        director->release();
        CCPoolManager::purgePoolManager();
    }

    CCDirector* director;
    std::vector<Ticker*> targets;
};

}  // namespace

// One frame's scheduler tick: the action manager steps every action, then
// every update entry runs.
static void BM_FrameTickUpdatesAndActions(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Frame frame(n);
    CCScheduler* scheduler = frame.director->getScheduler();
    for (auto _ : state) {
        scheduler->update(1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(frame.targets[0]->total);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameTickUpdatesAndActions)->Arg(10000);

// The action manager's part alone.
static void BM_ActionManagerUpdate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Frame frame(n);
    CCActionManager* manager = frame.director->getActionManager();
    for (auto _ : state) {
        manager->update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ActionManagerUpdate)->Arg(10000);

// Baseline: the same virtual calls (step and isDone of each action, update
// of each target) over plain vectors.
static void BM_FrameTickPlainLoopBaseline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Frame frame(n);
    std::vector<CCAction*> actions;
    for (Ticker* t : frame.targets) {
        actions.push_back(frame.director->getActionManager()->getActionByTag(
            static_cast<unsigned int>(kCCActionTagInvalid), t));
    }
    for (auto _ : state) {
        for (CCAction* a : actions) {
            a->step(1.0f / 60.0f);
            benchmark::DoNotOptimize(a->isDone());
        }
        for (Ticker* t : frame.targets) {
            static_cast<CCObject*>(t)->update(1.0f / 60.0f);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(frame.targets[0]->total);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameTickPlainLoopBaseline)->Arg(10000);

// Adding and removing one action on each of n targets (the table upkeep).
static void BM_ActionManagerAddRemove(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Frame frame(0);
    std::vector<Ticker*> targets;
    std::vector<CCActionInterval*> actions;
    for (int i = 0; i < n; ++i) {
        targets.push_back(new Ticker());
        CCActionInterval* a = new CCActionInterval();
        a->initWithDuration(1.0f);
        actions.push_back(a);
    }
    CCActionManager* manager = frame.director->getActionManager();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            manager->addAction(actions[i], targets[i], false);
        }
        for (int i = 0; i < n; ++i) {
            manager->removeAction(actions[i]);
        }
    }
    for (int i = 0; i < n; ++i) {
        actions[i]->release();
        targets[i]->release();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ActionManagerAddRemove)->Arg(10000);
