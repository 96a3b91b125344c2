// Making a rendered-font label: the font looked up, the text measured and
// drawn, the texture made. A short label must cost little, as layouts and
// time lines make thousands.

#include <benchmark/benchmark.h>

#include <string>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/HostileDocuments.h"

using namespace stage2d;

namespace {

bool labelContext()
{
    static bool s_bReady = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(64, 64);
        if (!c || !c->makeCurrent()) {
            return false;
        }
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        return true;
    }();
    return s_bReady;
}

// A two-letter label in the default font (an unknown family: the fallback)
// or a named installed one; arg 0 or 1. Labels go in batches of 100 with
// their autorelease pool.
void BM_LabelTTF_TwoLetters(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const char* font = state.range(0) == 0 ? "Helvetica" : "DejaVu Sans";
    int made = 0;
    CCPoolManager::sharedPoolManager()->push();
    for (auto _ : state) {
        CCLabelTTF* label = CCLabelTTF::create("ab", font, 20);
        benchmark::DoNotOptimize(label);
        if (label) {
            ++made;
        }
        if (made % 100 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    if (made != static_cast<int>(state.iterations())) {
        state.SkipWithError("a label was not made");
    }
}
BENCHMARK(BM_LabelTTF_TwoLetters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Longer texts and larger sizes: what a label costs grows with its picture.
// Args: letters, font size. Counter: pixels of the picture.
void BM_LabelTTF_Text(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string text(static_cast<size_t>(state.range(0)), 'm');
    const float size = static_cast<float>(state.range(1));
    double pixels = 0;
    CCPoolManager::sharedPoolManager()->push();
    int made = 0;
    for (auto _ : state) {
        CCLabelTTF* label = CCLabelTTF::create(text.c_str(), "Helvetica", size);
        benchmark::DoNotOptimize(label);
        if (label) {
            pixels = label->getContentSize().width * label->getContentSize().height;
        }
        if (++made % 100 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    state.counters["pixels"] = pixels;
}
BENCHMARK(BM_LabelTTF_Text)
    ->Args({2, 12})
    ->Args({2, 48})
    ->Args({40, 20})
    ->Args({200, 20})
    ->Args({20, 200})
    ->Unit(benchmark::kMicrosecond);

// Two letters in a text box of side x side pixels (arg), most of it empty:
// the picture is as large as the box, but the drawing is of two glyphs.
void BM_LabelTTF_Dimensions(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const float side = static_cast<float>(state.range(0));
    CCPoolManager::sharedPoolManager()->push();
    int made = 0;
    for (auto _ : state) {
        CCLabelTTF* label = CCLabelTTF::create("ab", "Helvetica", 20, CCSize(side, side), kCCTextAlignmentLeft);
        benchmark::DoNotOptimize(label);
        if (++made % 10 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_LabelTTF_Dimensions)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// What the cost units of a text's work stand for, in a release build: a
// label of `letters` letters (arg 0) at size 1 in a box of 8 x 8 (most of it
// shaped and not drawn: the time a character shaped takes), or at size
// `size` (arg 1) without a box, every glyph drawn. Counters: characters and
// glyphs rendered per label.
void BM_LabelTTF_TextWork(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string text = hostile::proseText(static_cast<size_t>(state.range(0)));
    const float size = static_cast<float>(state.range(1));
    const CCSize box = size <= 1 ? CCSize(8, 8) : CCSizeZero;
    const CCTextWorkCounts before = CCTextFont::workCounts();
    CCPoolManager::sharedPoolManager()->push();
    int made = 0;
    for (auto _ : state) {
        CCLabelTTF* label = CCLabelTTF::create(text.c_str(), "Helvetica", size, box, kCCTextAlignmentLeft);
        benchmark::DoNotOptimize(label);
        if (++made % 10 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    const CCTextWorkCounts after = CCTextFont::workCounts();
    state.counters["characters"] = static_cast<double>(after.characters - before.characters) / made;
    state.counters["glyphs"] = static_cast<double>(after.glyphs - before.glyphs) / made;
}
BENCHMARK(BM_LabelTTF_TextWork)->Args({8000, 1})->Args({2000, 1})->Args({200, 1})->Args({200, 12})->Unit(benchmark::kMicrosecond);

// A two-letter label in a font name the font cache does not hold (each
// iteration a new one no system has): the name matched by fontconfig.
void BM_LabelTTF_UnknownFontName(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    CCPoolManager::sharedPoolManager()->push();
    int made = 0;
    for (auto _ : state) {
        const std::string name = "No Such Font " + std::to_string(made);
        CCLabelTTF* label = CCLabelTTF::create("ab", name.c_str(), 12);
        benchmark::DoNotOptimize(label);
        if (++made % 100 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_LabelTTF_UnknownFontName)->Unit(benchmark::kMicrosecond);

} // namespace
