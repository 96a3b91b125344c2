#include <benchmark/benchmark.h>

#include <string>

#include "CCAnimation/Affecter/CCAAffecter.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "CCDirector.h"
#include "CCExtCore/CCValue.h"
#include "CCScheduler.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// The cheapest sink: keeps the last number so the work is not optimised
// away.
class SumAffecter : public CCAAffecter {
public:
    void ApplyValue(float time, CCValue& value) override { sum += static_cast<CCValueFloat&>(value).m_value; }
    float sum = 0;
};

// 1,000 running time lines with 5 float key-frame tracks of 8 frames each;
// one manager update per iteration (a 60 Hz frame), the lines looping so
// the running set never changes.
void BM_TimeLineManagerUpdate(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    CCATimeLineManager* manager = CCATimeLineManager::Create();
    manager->retain();
    SumAffecter* sink = new SumAffecter();
    for (int i = 0; i < lines; ++i) {
        CCATimeLine* line = CCATimeLine::Create();
        line->SetDuration(4);
        line->SetLoop(true);
        for (int t = 0; t < 5; ++t) {
            CCATKeyFrame* track = CCATKeyFrame::Create(EValueType_Float);
            for (int f = 0; f < 8; ++f) {
                track->AddKeyFrameFromString(f * 0.5f, std::to_string(f * 10 + t));
            }
            track->SetAffecter(sink);
            line->AddTrack(track);
        }
        manager->RunTimeLine(line, false);
    }
    CCPoolManager::sharedPoolManager()->pop();

    for (auto _ : state) {
        manager->update(1.0f / 60);
    }
    benchmark::DoNotOptimize(sink->sum);
    state.counters["track_steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * lines * 5, benchmark::Counter::kIsRate);

    CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(manager);
    while (manager->GetRunningNum() > 0) {
        manager->StopTimeLineByIndex(0, false);
    }
    manager->release();
    sink->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_TimeLineManagerUpdate)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
