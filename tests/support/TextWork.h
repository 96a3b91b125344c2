#ifndef STAGE2D_TESTS_SUPPORT_TEXTWORK_H
#define STAGE2D_TESTS_SUPPORT_TEXTWORK_H

// The text renderer's work over a stretch of a test, and the least it was
// charged for it: what the cost tests hold a making to.

#include <cstdint>

#include "platform/linux/CCTextRenderer.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace test {

// The work done since `before` was taken (CCTextFont::workCounts()).
inline CCTextWorkCounts textWorkSince(const CCTextWorkCounts& before)
{
    const CCTextWorkCounts now = CCTextFont::workCounts();
    CCTextWorkCounts done;
    done.characters = now.characters - before.characters;
    done.metricsLoaded = now.metricsLoaded - before.metricsLoaded;
    done.glyphs = now.glyphs - before.glyphs;
    done.glyphPixels = now.glyphPixels - before.glyphPixels;
    done.namesMatched = now.namesMatched - before.namesMatched;
    return done;
}

// The least that work was charged, in cost units: a unit for each whole
// kCostCharactersPerUnit characters shaped (a text is charged its part of
// one too) and kCostGlyphPixelsPerUnit pixels of glyph coverage, and each
// glyph advance loaded, glyph rendered and font name matched at its cost.
inline uint64_t textWorkUnits(const CCTextWorkCounts& work)
{
    return work.characters / kCostCharactersPerUnit + work.metricsLoaded * kCostOfGlyphMetrics +
           work.glyphs * kCostOfGlyph + work.glyphPixels / kCostGlyphPixelsPerUnit +
           work.namesMatched * kCostOfFontName;
}

} // namespace test
} // namespace stage2d

#endif
