// What drawing costs the GL driver beside the making, for what the cost
// units of a texture stand for: `count` sprites on a 640 x 960 view, each
// drawn in a draw of its own, drawn twice (the first drawing, then the
// next frame's), in a child process of its own (see PeakInChild.h; the
// view has drawn a label and a sprite before, so the driver's shader for
// them is made). Arg 0: labels of two letters, each its own texture; 1:
// sprites of one picture; 2: sprites of two pictures in turns (every draw
// binds another texture than the one before). Counters beside the child's
// (growth_MB and worst_frame_ms are the first drawing's): first_us and
// again_us, the processor time of the process (the driver's threads too)
// per sprite in the first and the second drawing, and first_KB, the
// resident growth per sprite in the first drawing.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCEGLView.h"
#include "platform/linux/CCPngWriter.h"
#include "sprite_nodes/CCSprite.h"
#include "support/TempDir.h"
#include "support/linux/ChildContext.h"
#include "support/linux/CpuTime.h"
#include "support/linux/PeakInChild.h"

using namespace stage2d;

namespace {

CCNode* s_stage = nullptr;

// One drawing of the stage, finished; the process's processor time.
double drawOnce()
{
    const double cpu0 = bench::processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    s_stage->visit();
    glFinish();
    const double cpu = bench::processCpuSeconds() - cpu0;
    bench::noteFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpu);
    return cpu;
}

} // namespace

static void BM_FirstDrawing(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    TempDir folder;
    for (int i = 0; i < 2; ++i) {
        std::vector<unsigned char> pixels(32 * 32 * 4, static_cast<unsigned char>(60 + 120 * i));
        writePngRGBA((folder.path() + (i ? "b.png" : "a.png")).c_str(), pixels.data(), 32, 32, false);
    }
    bench::peakInChild(
        state,
        [&] {
            if (!bench::withText()) {
                return false;
            }
            CCEGLView* view = CCEGLView::sharedOpenGLView();
            view->setFrameSize(640, 960);
            CCDirector::sharedDirector()->setOpenGLView(view);
            CCPoolManager::sharedPoolManager()->push();
            s_stage = CCNode::create();
            s_stage->retain();
            // the driver's shader for a sprite made, as in a game that has
            // drawn one
            s_stage->addChild(CCSprite::create((folder.path() + "a.png").c_str()));
            s_stage->addChild(CCLabelTTF::create("warm", "Arial", 20));
            s_stage->onEnter();
            s_stage->visit();
            glFinish();
            s_stage->removeAllChildren();
            for (int i = 0; i < count; ++i) {
                CCNode* sprite = kind == 0 ? static_cast<CCNode*>(CCLabelTTF::create(std::to_string(i).c_str(), "Arial", 12))
                                           : CCSprite::create((folder.path() + (kind == 2 && i % 2 ? "b.png" : "a.png")).c_str());
                sprite->setPosition(CCPoint(static_cast<float>(i % 640), static_cast<float>((i * 7) % 960)));
                s_stage->addChild(sprite);
            }
            return true;
        },
        [&] {
            drawOnce();
            // the second drawing's time per sprite, as what the child made
            bench::noteMade(drawOnce() * 1e6 / count);
            return false;
        });
    state.counters["first_us"] = state.counters["worst_frame_cpu_ms"] * 1e3 / count;
    state.counters["first_KB"] = state.counters["growth_MB"] * 1024 / count;
    state.counters["again_us"] = state.counters["made"];
    state.counters.erase("made");
}
BENCHMARK(BM_FirstDrawing)
    ->Args({0, 4000})
    ->Args({1, 4000})
    ->Args({2, 4000})
    ->Args({2, 16000})
    ->Args({2, 32000})
    ->Args({0, 16000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
