#include <benchmark/benchmark.h>

#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/kmath.h"

using namespace stage2d;

namespace {

// Builds a tree under a fresh root: `fanout[i]` children for every node of
// level i. Returns the root (owned by the caller) and the node count.
CCNode* buildTree(const std::vector<int>& fanout, int* count)
{
    CCNode* root = new CCNode();
    std::vector<CCNode*> level{root};
    *count = 0;
    int z = 0;
    for (int n : fanout) {
        std::vector<CCNode*> next;
        for (CCNode* parent : level) {
            for (int i = 0; i < n; ++i) {
                CCNode* child = new CCNode();
                child->setPosition(static_cast<float>(i), 1.0f);
                // a few z-orders so the first visit has sorting to do
                parent->addChild(child, (z++ % 3) - 1);
                child->release();
                next.push_back(child);
                ++*count;
            }
        }
        level.swap(next);
    }
    return root;
}

void visitFrames(benchmark::State& state, const std::vector<int>& fanout)
{
    CCDirector* director = CCDirector::sharedDirector();
    int count = 0;
    CCNode* root = buildTree(fanout, &count);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    for (auto _ : state) {
        root->visit();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["nodes"] = count;
    root->release();
    kmGLFreeAll();
    director->release();
    CCPoolManager::purgePoolManager();
}

}  // namespace

// One frame's visit of 10,000 children of one node.
static void BM_NodeVisitFlat10000(benchmark::State& state)
{
    visitFrames(state, {10000});
}
BENCHMARK(BM_NodeVisitFlat10000);

// One frame's visit of a tree three levels deep: 10 x 10 x 100 leaves.
static void BM_NodeVisitDepth3_10000(benchmark::State& state)
{
    visitFrames(state, {10, 10, 100});
}
BENCHMARK(BM_NodeVisitDepth3_10000);

// Baseline: the matrix work alone that a visit does per node (push, multiply
// by a translation, pop), 10,000 times.
static void BM_NodeVisitMatrixBaseline(benchmark::State& state)
{
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    kmMat4 m;
    kmMat4Translation(&m, 1.0f, 1.0f, 0.0f);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            kmGLPushMatrix();
            kmGLMultMatrix(&m);
            kmGLPopMatrix();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    kmGLFreeAll();
}
BENCHMARK(BM_NodeVisitMatrixBaseline);
