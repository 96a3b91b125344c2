#include <benchmark/benchmark.h>

#include <chrono>

#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/EAGLView.h"

using namespace stage2d;

namespace {

class BenchApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A 640 x 960 headless view with the director on it, running an empty scene;
// taken down through the director's own purge.
class Stage {
public:
    Stage()
    {
        CCDirectorCaller::setClockSource(&m_clock);
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, 640, 960), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
                                          false, nullptr, false, 0);
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setFrameSize(640, 960);
        m_pDirector = CCDirector::sharedDirector();
        m_pDirector->setOpenGLView(pGLView);
        pGLView->setDesignResolutionSize(640, 960, kResolutionShowAll);
        m_pDirector->runWithScene(CCScene::create());
        m_pDirector->mainLoop(); // the scene enters
    }

    ~Stage()
    {
        m_pDirector->end();
        m_pDirector->mainLoop();
        CCDirectorCaller::setClockSource(nullptr);
        CCPoolManager::purgePoolManager();
    }

    CCDirector* director() const { return m_pDirector; }
    EAGLView* view() const { return m_pView; }

private:
    BenchApplication m_application;
    CCManualClock m_clock;
    EAGLView* m_pView = nullptr;
    CCDirector* m_pDirector = nullptr;
};

// Seconds per raw frame, from the baseline benchmark of this run.
double s_rawFrameSeconds = 0;

double secondsPerIteration(std::chrono::steady_clock::time_point start, benchmark::State& state)
{
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0;
}

} // namespace

// Baseline: what one frame costs GL alone on the same surface (clear,
// present, and waiting for the rasteriser).
static void BM_RawClearAndPresent(benchmark::State& state)
{
    Stage stage;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        stage.view()->swapBuffers();
        glFinish();
    }
    s_rawFrameSeconds = secondsPerIteration(start, state);
}
BENCHMARK(BM_RawClearAndPresent)->Unit(benchmark::kMicrosecond);

// One empty frame of the main loop: delta time, scheduler tick (the action
// manager), clear, scene visit and draw, present, autorelease drain; then
// waiting for the rasteriser as the baseline does. "x_raw" is the ratio to
// the baseline.
static void BM_MainLoopEmptyFrame(benchmark::State& state)
{
    Stage stage;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stage.director()->mainLoop();
        glFinish();
    }
    const double perFrame = secondsPerIteration(start, state);
    if (s_rawFrameSeconds > 0) {
        state.counters["x_raw"] = perFrame / s_rawFrameSeconds;
    }
}
BENCHMARK(BM_MainLoopEmptyFrame)->Unit(benchmark::kMicrosecond);

// The engine's share of an empty frame without GL: the same loop with the
// clear and present left to GL's queue, flushed every 64 frames.
static void BM_MainLoopEmptyFrameCpu(benchmark::State& state)
{
    Stage stage;
    int n = 0;
    for (auto _ : state) {
        stage.director()->mainLoop();
        if ((++n & 63) == 0) {
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MainLoopEmptyFrameCpu)->Unit(benchmark::kMicrosecond);
