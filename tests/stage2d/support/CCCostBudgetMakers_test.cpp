// The engine's makers charge what they make to the budget open on their
// thread, and a maker that can fail returns its failure result when the
// charge is refused; outside a budget they make as before.

#include <gtest/gtest.h>

#include "CCConfiguration.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "platform/CCImage.h"
#include "platform/linux/CCTextRenderer.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "support/CCCostBudget.h"
#include "support/GLTestFixture.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/TextWork.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using stage2d::test::LogCapture;

namespace {

class CostBudgetMakersTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        LogCapture quiet;
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        CCPoolManager::sharedPoolManager()->push();
        // the font library started, outside any budget
        CCLabelTTF::create("a", "Helvetica", 12);
    }
    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        GLTest::TearDown();
    }
};

} // namespace

TEST_F(CostBudgetMakersTest, ANodeChargesItsMaking)
{
    CCCostBudget budget("nodes", 1000);
    CCNode::create();
    CCNode::create();
    EXPECT_EQ(2 * kCostOfNode, budget.spent());
}

// A node that draws (a layer of a colour, a sprite of a picture made before)
// is charged beside its making what its drawing costs the driver, once,
// whatever programs it is given later.
TEST_F(CostBudgetMakersTest, ANodeThatDrawsChargesItsDrawingOnce)
{
    CCCostBudget budget("nodes", 1000);
    CCLayerColor* layer = CCLayerColor::create(ccc4(10, 20, 30, 40));
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(kCostOfNode + kCostOfDrawState, budget.spent());
    layer->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    EXPECT_EQ(kCostOfNode + kCostOfDrawState, budget.spent()) << "charged once";
    CCLayer::create();
    EXPECT_EQ(2 * kCostOfNode + kCostOfDrawState, budget.spent()) << "a layer that does not draw";
}

// A text's picture is charged for its canvas, then the texture for its copy
// beside the drawing, with the characters shaped and the glyphs rendered
// with their pixels, and the label for its node and its drawing; a budget
// that has no room for the picture gets no picture, and the label shows
// nothing.
TEST_F(CostBudgetMakersTest, ATextPictureAndItsTextureAreChargedBeforeTheyAreMade)
{
    CCImage plain;
    const CCTextWorkCounts before = CCTextFont::workCounts();
    ASSERT_TRUE(plain.initWithString("Hi", 0, 0, CCImage::kAlignLeft, "Helvetica", 20));
    const uint64_t glyphPixels = stage2d::test::textWorkSince(before).glyphPixels;
    ASSERT_GT(glyphPixels, 0u);
    const uint64_t bytes = static_cast<uint64_t>(plain.getWidth()) * plain.getHeight() * 4;
    const uint64_t pictureUnits = (bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit;
    // two characters shaped, two glyphs rendered with their coverage
    const uint64_t drawing = kCostOfTextDrawing + pictureUnits + 1 + 2 * kCostOfGlyph +
                             (glyphPixels + kCostGlyphPixelsPerUnit - 1) / kCostGlyphPixelsPerUnit;
    {
        CCCostBudget budget("a test's budget", UINT64_MAX);
        CCImage image;
        ASSERT_TRUE(image.initWithString("Hi", 0, 0, CCImage::kAlignLeft, "Helvetica", 20));
        EXPECT_EQ(drawing, budget.spent());
        CCLabelTTF* label = CCLabelTTF::create("Hi", "Helvetica", 20);
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(2 * drawing + kCostOfTexture + pictureUnits + kCostOfNode + kCostOfDrawState, budget.spent());
    }
    LogCapture log;
    CCCostBudget small("a small budget", kCostOfNode + kCostOfDrawState + 1 + kCostOfTextDrawing + pictureUnits - 1);
    CCLabelTTF* label = CCLabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(nullptr, label) << "the label is made, its picture is not";
    EXPECT_TRUE(label->getContentSize().equals(CCSizeZero));
    EXPECT_TRUE(small.refused());
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    EXPECT_TRUE(log.contains("a small budget would pass its cost limit of " +
                             std::to_string(small.limit()) + " units making a text picture of " +
                             std::to_string(plain.getWidth()) + " x " + std::to_string(plain.getHeight()) +
                             " pixels; refused"))
        << log.joined();
}

// A text is shaped once for each drawing, its characters charged a unit for
// each kCostCharactersPerUnit or part whatever their size, and only the
// glyphs of the lines that fit its box are rendered, each charged; a font
// name the font cache does not hold is charged its lookup, one it holds
// nothing. Once a budget has refused, a text costs no work at all.
TEST_F(CostBudgetMakersTest, ATextsCharactersGlyphsAndFontNamesAreChargedAsTheWorkIsDone)
{
    const std::string text = hostile::proseText(8000);
    // the size set up outside, as for any later drawing
    CCImage plain;
    ASSERT_TRUE(plain.initWithString(text.c_str(), 8, 8, CCImage::kAlignLeft, "Helvetica", 1));
    const uint64_t bytes = static_cast<uint64_t>(plain.getWidth()) * plain.getHeight() * 4;
    {
        const CCTextWorkCounts before = CCTextFont::workCounts();
        CCCostBudget budget("a test's budget", UINT64_MAX);
        CCImage image;
        ASSERT_TRUE(image.initWithString(text.c_str(), 8, 8, CCImage::kAlignLeft, "Helvetica", 1));
        const CCTextWorkCounts done = stage2d::test::textWorkSince(before);
        EXPECT_EQ(8000u, done.characters) << "shaped once";
        const uint64_t glyphs = done.glyphs;
        EXPECT_GT(glyphs, 0u);
        EXPECT_LT(glyphs, 200u) << "the lines in the box";
        EXPECT_EQ(0u, done.metricsLoaded) << "the size's advances kept";
        EXPECT_EQ(kCostOfTextDrawing + (bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit +
                      8000 / kCostCharactersPerUnit + glyphs * kCostOfGlyph +
                      (done.glyphPixels + kCostGlyphPixelsPerUnit - 1) / kCostGlyphPixelsPerUnit,
                  budget.spent());
    }
    {
        CCCostBudget budget("a test's budget", UINT64_MAX);
        const CCTextWorkCounts before = CCTextFont::workCounts();
        ASSERT_NE(nullptr, CCLabelTTF::create("ab", "No Such Font Of The Costs", 12));
        const uint64_t first = budget.spent();
        const uint64_t loaded = stage2d::test::textWorkSince(before).metricsLoaded;
        ASSERT_NE(nullptr, CCLabelTTF::create("ab", "No Such Font Of The Costs", 12));
        EXPECT_EQ(1u, stage2d::test::textWorkSince(before).namesMatched);
        EXPECT_EQ(first - kCostOfFontName - loaded * kCostOfGlyphMetrics, budget.spent() - first)
            << "the name looked up once";
    }
    LogCapture log;
    CCCostBudget small("a small budget", 100);
    const CCTextWorkCounts before = CCTextFont::workCounts();
    for (int i = 0; i < 10; ++i) {
        CCLabelTTF::create(text.c_str(), ("No Such Font " + std::to_string(i)).c_str(), 12);
    }
    EXPECT_TRUE(small.refused());
    const CCTextWorkCounts done = stage2d::test::textWorkSince(before);
    EXPECT_EQ(0u, done.characters);
    EXPECT_EQ(0u, done.namesMatched);
    EXPECT_EQ(1u, log.all().size()) << log.joined();
}

// A glyph's advance is charged as it is loaded for a size, once while the
// size is kept; a glyph rendered is charged the pixels of its coverage (a
// stroke's again), wherever it lands: marks with no advance, drawn on one
// spot of a picture no wider than their base letter, cost their pixels
// each, and a budget refuses them as they come.
TEST_F(CostBudgetMakersTest, GlyphAdvancesLoadedAndGlyphPixelsRenderedAreCharged)
{
    const std::string cjk = hostile::cjkCharacters(100);
    for (int pass = 0; pass < 2; ++pass) {
        const CCTextWorkCounts before = CCTextFont::workCounts();
        CCCostBudget budget("a test's budget", UINT64_MAX);
        CCImage image;
        ASSERT_TRUE(image.initWithString(cjk.c_str(), 8, 8, CCImage::kAlignLeft, "WenQuanYi Micro Hei", 37));
        const CCTextWorkCounts done = stage2d::test::textWorkSince(before);
        EXPECT_EQ(pass == 0 ? 100u : 0u, done.metricsLoaded) << "each loaded once at the size";
        EXPECT_GE(budget.spent(), done.metricsLoaded * kCostOfGlyphMetrics + 100 / kCostCharactersPerUnit);
    }

    std::string marks = "W";
    for (int i = 0; i < 100; ++i) {
        marks += "\xcc\x8f";
    }
    CCImage w;
    ASSERT_TRUE(w.initWithString("W", 0, 0, CCImage::kAlignLeft, "WenQuanYi Micro Hei", 64));
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke ? "stroked" : "filled");
        const CCTextWorkCounts before = CCTextFont::workCounts();
        CCCostBudget budget("a test's budget", UINT64_MAX);
        CCImage image;
        ASSERT_TRUE(image.initWithStringShadowStroke(marks.c_str(), 0, 0, CCImage::kAlignLeft, "WenQuanYi Micro Hei",
                                                     64, 1, 1, 1, false, 0, 0, 0, 0, stroke, 1, 1, 1, 16));
        EXPECT_EQ(w.getWidth() + (stroke ? 16 : 0), image.getWidth()) << "the marks take no room";
        const CCTextWorkCounts done = stage2d::test::textWorkSince(before);
        EXPECT_EQ(stroke ? 202u : 101u, done.glyphs);
        EXPECT_GT(done.glyphPixels, 100u * 64) << "each mark's pixels";
        const uint64_t bytes = static_cast<uint64_t>(image.getWidth()) * image.getHeight() * 4;
        EXPECT_EQ(kCostOfTextDrawing + (bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit + 4 +
                      done.metricsLoaded * kCostOfGlyphMetrics + done.glyphs * kCostOfGlyph +
                      (done.glyphPixels + kCostGlyphPixelsPerUnit - 1) / kCostGlyphPixelsPerUnit,
                  budget.spent());

        // refused where the pixels come to the limit, the glyphs after not rendered
        LogCapture log;
        const uint64_t room = budget.spent() - (done.glyphPixels / 2) / kCostGlyphPixelsPerUnit;
        const CCTextWorkCounts again = CCTextFont::workCounts();
        CCCostBudget small("a small budget", room);
        CCImage refused;
        EXPECT_FALSE(refused.initWithStringShadowStroke(marks.c_str(), 0, 0, CCImage::kAlignLeft,
                                                        "WenQuanYi Micro Hei", 64, 1, 1, 1, false, 0, 0, 0, 0, stroke, 1,
                                                        1, 1, 16));
        EXPECT_TRUE(small.refused());
        EXPECT_LT(stage2d::test::textWorkSince(again).glyphPixels, done.glyphPixels * 3 / 4);
        EXPECT_TRUE(log.contains("a small budget would pass its cost limit of " + std::to_string(room) +
                                 " units making the glyphs of a text"))
            << log.joined();
    }
}

TEST_F(CostBudgetMakersTest, AParticleSystemIsChargedForItsParticlesAndIsNotMadePastTheLimit)
{
    {
        CCCostBudget budget("a test's budget", UINT64_MAX);
        ASSERT_NE(nullptr, CCParticleSystemQuad::createWithTotalParticles(1000));
        EXPECT_GE(budget.spent(), kCostOfNode + 1000 * 300 / kCostParticleBytesPerUnit)
            << "each particle's state, quad and indices, twice";
    }
    LogCapture log;
    CCCostBudget budget("a budget", 1000);
    EXPECT_EQ(nullptr, CCParticleSystemQuad::createWithTotalParticles(16384));
    EXPECT_TRUE(log.contains("a budget would pass its cost limit of 1000 units making a particle system of 16384 "
                             "particles; refused"))
        << log.joined();
}

TEST_F(CostBudgetMakersTest, OutsideABudgetLargePicturesAreMadeAsBefore)
{
    LogCapture log;
    CCImage image;
    ASSERT_TRUE(image.initWithString("W", 2000, 2000, CCImage::kAlignLeft, "Helvetica", 20));
    EXPECT_EQ(2000, image.getWidth());
    CCParticleSystemQuad* system = CCParticleSystemQuad::createWithTotalParticles(16384);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(16384u, system->getTotalParticles());
    EXPECT_TRUE(log.all().empty()) << log.joined();
}
