/*
 * Times the basic costs of object ownership: creating and draining autoreleased objects, a retain
 * and release pair on one object, and filling and emptying an array.
 */
#include <benchmark/benchmark.h>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;

// A frame's worth of create-style objects: autoreleased, then drained.
static void BM_AutoreleaseAndDrain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            (new CCObject())->autorelease();
        }
        // The drain is inside the timed loop, so destruction is measured too and objects don't
        // pile up between iterations.
        CCPoolManager::sharedPoolManager()->pop();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AutoreleaseAndDrain)->Arg(1000)->Arg(100000);

static void BM_RetainReleaseNoListeners(benchmark::State& state)
{
    CCObject obj;
    for (auto _ : state) {
        // The count rises before it falls, so the release never takes it to zero on an object that
        // lives on the stack.
        obj.retain();
        obj.release();
        benchmark::DoNotOptimize(obj.retainCount());
    }
}
BENCHMARK(BM_RetainReleaseNoListeners);

static void BM_ArrayAppendRemove(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CCArray* objects = new CCArray();
    for (int i = 0; i < n; ++i) {
        CCObject* o = new CCObject();
        objects->addObject(o);
        o->release();
    }
    for (auto _ : state) {
        CCArray arr;
        arr.addObjectsFromArray(objects);
        // The source array still holds the elements, so removal destroys none of them.
        while (arr.count() > 0) {
            arr.removeLastObject();
        }
    }
    objects->release();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendRemove)->Arg(10000);
