// Making a rendered-font label: the font looked up, the text measured and
// drawn, the texture made. A short label must cost little, as layouts and
// time lines make thousands.

#include <benchmark/benchmark.h>

#include <string>

#include "CCConfiguration.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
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
// their autorelease pool. Counter: ns per unit charged.
void BM_LabelTTF_TwoLetters(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const char* font = state.range(0) == 0 ? "Helvetica" : "DejaVu Sans";
    int made = 0;
    uint64_t units = 0;
    CCPoolManager::sharedPoolManager()->push();
    for (auto _ : state) {
        CCCostBudget charged("a label", UINT64_MAX);
        CCLabelTTF* label = CCLabelTTF::create("ab", font, 20);
        benchmark::DoNotOptimize(label);
        units += charged.spent();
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
    state.counters["unit_ns"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    uint64_t units = 0;
    for (auto _ : state) {
        CCCostBudget charged("a label", UINT64_MAX);
        CCLabelTTF* label = CCLabelTTF::create(text.c_str(), "Helvetica", size, box, kCCTextAlignmentLeft);
        benchmark::DoNotOptimize(label);
        units += charged.spent();
        if (++made % 10 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    const CCTextWorkCounts after = CCTextFont::workCounts();
    state.counters["characters"] = static_cast<double>(after.characters - before.characters) / made;
    state.counters["glyphs"] = static_cast<double>(after.glyphs - before.glyphs) / made;
    state.counters["unit_ns"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LabelTTF_TextWork)->Args({8000, 1})->Args({2000, 1})->Args({200, 1})->Args({200, 12})->Unit(benchmark::kMicrosecond);

// What the cost units stand for here: a bare node's making (a unit), in
// batches of 1,000 with their autorelease pool. Counter: ns per node.
void BM_LabelTTF_UnitOfCost(benchmark::State& state)
{
    for (auto _ : state) {
        CCPoolManager::sharedPoolManager()->push();
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(CCNode::create());
        }
        CCPoolManager::sharedPoolManager()->pop();
    }
    state.counters["node_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_LabelTTF_UnitOfCost)->Unit(benchmark::kMicrosecond);

// 2,000 distinct CJK characters at a size they were not loaded at (each
// label a new size, the kept sizes cycled through): the advance of every
// glyph loaded and hinted for the size. Arg 0: in a box of 8 x 8 (most of
// the text shaped and not drawn); 1: in lines of 40 characters, every glyph
// drawn. Counters: glyph advances loaded per label, ns per advance loaded
// and per unit charged (the label's whole time over them).
void BM_LabelTTF_GlyphMetrics(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool drawn = state.range(0) != 0;
    const std::string text = hostile::cjkCharacters(2000, drawn ? 40 : 0);
    const CCTextWorkCounts before = CCTextFont::workCounts();
    int made = 0;
    uint64_t units = 0;
    CCPoolManager::sharedPoolManager()->push();
    for (auto _ : state) {
        // past the 128 sizes the font cache keeps, each again from nothing
        const float size = static_cast<float>(10 + made % 300);
        CCCostBudget charged("a label", UINT64_MAX);
        benchmark::DoNotOptimize(CCLabelTTF::create(text.c_str(), "WenQuanYi Micro Hei", size,
                                                    drawn ? CCSizeZero : CCSize(8, 8), kCCTextAlignmentLeft));
        units += charged.spent();
        if (++made % 10 == 0) {
            CCPoolManager::sharedPoolManager()->pop();
            CCPoolManager::sharedPoolManager()->push();
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    const double loaded = static_cast<double>(CCTextFont::workCounts().metricsLoaded - before.metricsLoaded);
    state.counters["metrics"] = loaded / made;
    state.counters["metrics_ns"] = benchmark::Counter(loaded, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["unit_ns"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LabelTTF_GlyphMetrics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A "W" and `marks` combining marks with no advance (U+030F in the CJK
// font), drawn on one spot, at `size` pixels with a stroke as wide as the
// size or none (args: marks, size, stroke). Counters: the pixels of
// coverage rendered per label, and ns per pixel (the label's whole time
// over them).
void BM_LabelTTF_GlyphPixels(benchmark::State& state)
{
    if (!labelContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::string text = "W";
    for (int i = 0; i < state.range(0); ++i) {
        text += "\xcc\x8f";
    }
    const float size = static_cast<float>(state.range(1));
    const CCTextWorkCounts before = CCTextFont::workCounts();
    int made = 0;
    CCPoolManager::sharedPoolManager()->push();
    uint64_t units = 0;
    for (auto _ : state) {
        CCCostBudget charged("a label", UINT64_MAX);
        CCLabelTTF* label = CCLabelTTF::create(text.c_str(), "WenQuanYi Micro Hei", size);
        if (label && state.range(2)) {
            label->enableStroke(ccWHITE, size);
        }
        benchmark::DoNotOptimize(label);
        units += charged.spent();
        ++made;
        CCPoolManager::sharedPoolManager()->pop();
        CCPoolManager::sharedPoolManager()->push();
    }
    CCPoolManager::sharedPoolManager()->pop();
    const double pixels = static_cast<double>(CCTextFont::workCounts().glyphPixels - before.glyphPixels);
    state.counters["pixels"] = pixels / made;
    state.counters["pixel_ns"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["unit_ns"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LabelTTF_GlyphPixels)
    ->Args({0, 64, 0})
    ->Args({100, 64, 0})
    ->Args({0, 64, 1})
    ->Args({100, 64, 1})
    ->Args({0, 1024, 0})
    ->Args({10, 1024, 0})
    ->Args({0, 1024, 1})
    ->Args({10, 1024, 1})
    ->Unit(benchmark::kMillisecond);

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
