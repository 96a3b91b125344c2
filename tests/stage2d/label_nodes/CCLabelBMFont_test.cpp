/*
 * Checks the layout of CCLabelBMFont against a small font whose metrics are known, so every
 * expected position can be worked out by hand. A text is wrapped into the current string, each
 * character with a glyph gets a child sprite tagged with its index there, and alignment then
 * shifts whole lines. Sprites are reused from one text to the next and hidden when spare, which is
 * why visible glyphs are counted apart from children. Later tests cover colour, failed font
 * changes, a second init and the drawn pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "stage2d/label_nodes/LabelTestSupport.h"
#include "support/ccUTF8.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class BMFontLabelTest : public LabelTest {
protected:
    // The base set-up runs first so that writeTestFont, an inherited helper, works on a fixture
    // that is ready.
    void SetUp() override
    {
        LabelTest::SetUp();
        font = writeTestFont();
    }

    CCLabelBMFont* make(const char* text, float width = kCCLabelAutomaticWidth,
                        CCTextAlignment alignment = kCCTextAlignmentLeft)
    {
        CCLabelBMFont* label = CCLabelBMFont::create(text, font.c_str(), width, alignment);
        EXPECT_NE(label, nullptr);
        return label;
    }

    // The index counts characters of the laid-out string, including those without a sprite: in
    // "A\nB" the B is 2 and 1 gives null.
    static CCSprite* glyph(CCLabelBMFont* label, int index)
    {
        return static_cast<CCSprite*>(label->getChildByTag(index));
    }

    static int visibleGlyphs(CCLabelBMFont* label)
    {
        int n = 0;
        CCObject* child;
        CCARRAY_FOREACH(label->getChildren(), child)
        {
            n += static_cast<CCNode*>(child)->isVisible() ? 1 : 0;
        }
        return n;
    }

    // The laid-out text as UTF-8 (ASCII here).
    static std::string laidOut(CCLabelBMFont* label)
    {
        std::string s;
        // A null current string, as well as an empty one, ends the loop at once and gives "".
        for (const unsigned short* p = label->getCurrentString(); p && *p; ++p) {
            s += static_cast<char>(*p);
        }
        return s;
    }

    std::string font;
};

// Positions are sprite centres in label coordinates. ASSERT_NE returns from the enclosing function
// on failure, so the macro fits only where that function returns void, as a test body does.
#define EXPECT_GLYPH_AT(label, index, ex, ey)                                  \
    do {                                                                     \
        CCSprite* g__ = glyph((label), (index));                             \
        ASSERT_NE(g__, nullptr) << "glyph " << (index);                      \
        EXPECT_TRUE(g__->isVisible()) << "glyph " << (index);                \
        EXPECT_FLOAT_EQ(g__->getPosition().x, (ex)) << "glyph " << (index);   \
        EXPECT_FLOAT_EQ(g__->getPosition().y, (ey)) << "glyph " << (index);   \
    } while (0)

} // namespace

TEST_F(BMFontLabelTest, GlyphsArePlacedByOffsetsAdvanceAndKerning)
{
    CCLabelBMFont* label = make("AB");
    // A: 0 + 1 + 10 / 2, 0 + (24 - 2) - 20 / 2; B kerns by -3 after A.
    EXPECT_GLYPH_AT(label, 0, 6, 12);
    // A's advance 12, kerning -3 and half of B's width 8 give x = 13; y is 24 - 4 - 20 / 2 = 10.
    EXPECT_GLYPH_AT(label, 1, 13, 10);
    EXPECT_TRUE(glyph(label, 1)->getTextureRect().equals(CCRectMake(10, 0, 8, 20)));
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(19, 24))) << "12 + 10 - 3";
    EXPECT_TRUE(label->getAnchorPoint().equals(ccp(0.5f, 0.5f)));
    EXPECT_STREQ(label->getString(), "AB");

    // A last glyph wider than its advance widens the label.
    label->setString("W");
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(20, 24)));
    EXPECT_EQ(visibleGlyphs(label), 1) << "the second glyph is hidden, not removed";
    EXPECT_EQ(label->getChildrenCount(), 2u);

    // Characters outside the font take no place.
    label->setString("A\xC3\xA9" "B");
    // The literal above is split because B is a hex digit and would extend the \xA9 escape. The
    // accented letter is one unit of the laid-out text, so B has index 2, yet it lands at 13 as if
    // it followed A directly.
    EXPECT_EQ(visibleGlyphs(label), 2);
    EXPECT_GLYPH_AT(label, 2, 13, 10);
}

TEST_F(BMFontLabelTest, PixelValuesBecomePointsAndTheImageOffsetMovesTheRects)
{
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCLabelBMFont* label = CCLabelBMFont::create("AB", font.c_str(), kCCLabelAutomaticWidth, kCCTextAlignmentLeft,
                                                 ccp(1, 2));
    ASSERT_NE(label, nullptr);
    EXPECT_GLYPH_AT(label, 0, 3, 6);
    EXPECT_GLYPH_AT(label, 1, 6.5f, 5);
    // The image offset is in points and is added after scaling: x is 10 / 2 + 1 = 6 and y is 0 / 2
    // + 2 = 2.
    EXPECT_TRUE(glyph(label, 1)->getTextureRect().equals(CCRectMake(6, 2, 4, 10)));
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(9.5f, 12)));
    // Kerning is still reported in the font's pixels at scale 2; the layout does the halving, as
    // the 6.5 of B shows.
    EXPECT_EQ(label->kerningAmountForFirst('A', 'B'), -3);
    EXPECT_EQ(label->kerningAmountForFirst('B', 'A'), 0);
}

TEST_F(BMFontLabelTest, LineFeedsStackLinesAndKerningCarriesAcrossThem)
{
    CCLabelBMFont* label = make("A\nB");
    EXPECT_GLYPH_AT(label, 0, 6, 36);
    // B still kerns against the A of the line above.
    EXPECT_GLYPH_AT(label, 2, 1, 10);
    EXPECT_EQ(glyph(label, 1), nullptr) << "a line feed has no glyph";
    // Width is that of the widest line: A advances 12, while B takes 10 - 3 = 7.
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(12, 48)));

    label->setString("A\n");
    EXPECT_FLOAT_EQ(label->getContentSize().height, 24) << "a trailing line feed adds no line";

    const CCSize before = label->getContentSize();
    label->setString("");
    EXPECT_EQ(visibleGlyphs(label), 0);
    EXPECT_TRUE(label->getContentSize().equals(before)) << "an empty text keeps the size";
}

TEST_F(BMFontLabelTest, LinesAlignRightAndCentreWithinTheContentWidth)
{
    // Expected x of glyphs 0, 1 and 3; index 2 is the line feed. Lines are measured to the right
    // edge of their last glyph, not to its advance: B ends at 17 and the lone A at 11, so right
    // alignment shifts them by 2 and 8.
    struct Case {
        CCTextAlignment alignment;
        float first, second, third;
    } cases[] = {
        {kCCTextAlignmentLeft, 6, 13, 6},
        {kCCTextAlignmentRight, 8, 15, 14},   // line ends meet the width 19
        {kCCTextAlignmentCenter, 7, 14, 10},  // shifts (19 - 17) / 2 and (19 - 11) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        CCLabelBMFont* label = make("AB\nA", kCCLabelAutomaticWidth, c.alignment);
        EXPECT_FLOAT_EQ(label->getContentSize().width, 19);
        EXPECT_GLYPH_AT(label, 0, c.first, 36);
        EXPECT_GLYPH_AT(label, 1, c.second, 34);
        EXPECT_GLYPH_AT(label, 3, c.third, 12);
    }

    CCLabelBMFont* label = make("AB\nA");
    // Changing the alignment of an existing label must move its glyphs at once, without a new
    // text.
    label->setAlignment(kCCTextAlignmentRight);
    EXPECT_GLYPH_AT(label, 3, 14, 12);
}

TEST_F(BMFontLabelTest, WrappingMovesWholeWordsAndTrimsTheLineEnd)
{
    // Two words of 19 points cannot share 30. The line feed takes the place of the space, so the
    // second word keeps indices 3 and 4.
    CCLabelBMFont* label = make("AB AB", 30);
    EXPECT_EQ(laidOut(label), "AB\nAB");
    EXPECT_STREQ(label->getString(), "AB AB") << "the caller's text is kept";
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(19, 48)));
    EXPECT_GLYPH_AT(label, 3, 6, 12);
    EXPECT_GLYPH_AT(label, 4, 13, 10);

    // Joining the words again works only because wrapping starts from the caller's text and not
    // from the string that already holds a line feed.
    label->setWidth(100);
    EXPECT_EQ(laidOut(label), "AB AB");

    label->setWidth(kCCLabelAutomaticWidth);
    label->setString("AB AB AB");
    EXPECT_EQ(laidOut(label), "AB AB AB");

    // The scale counts: at scale 2 the same width holds half as much.
    label->setWidth(60);
    EXPECT_EQ(laidOut(label), "AB AB\nAB");
    // 60 / 2 leaves 30 points of unscaled text, the width of the first case, so each word is again
    // alone on its line.
    label->setScale(2);
    EXPECT_EQ(laidOut(label), "AB\nAB\nAB");
}

TEST_F(BMFontLabelTest, BreakingWithoutSpacesSplitsAnywhereAndKeepsWideGlyphs)
{
    CCLabelBMFont* label = make("ABAB", 15);
    EXPECT_EQ(laidOut(label), "ABAB") << "one word stays whole";
    label->setLineBreakWithoutSpace(true);
    // A alone ends at 11, but with B the line would reach 17 and pass 15, so every glyph starts a
    // new line.
    EXPECT_EQ(laidOut(label), "A\nB\nA\nB");
    EXPECT_TRUE(label->isLineBreakWithoutSpace());

    // W is 20 wide, twice the width. A line has to accept its first glyph even so, or the text
    // could not advance.
    label->setWidth(10);
    label->setString("WW");
    EXPECT_EQ(laidOut(label), "W\nW") << "a glyph wider than the width gets a line of its own";
}

TEST_F(BMFontLabelTest, AnAnchorPointEqualToTheCurrentOneDoesNotLayOutAgain)
{
    CCLabelBMFont* label = make("AB AB", 30);
    // Moving a glyph by hand shows whether the layout ran again.
    glyph(label, 0)->setPosition(ccp(100, 100));
    label->setAnchorPoint(ccp(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(glyph(label, 0)->getPosition().x, 100);
    // A different anchor does run the layout, which puts the glyph back. Its place on the upper of
    // two lines, 24 + 12 = 36, is independent of the anchor.
    label->setAnchorPoint(ccp(0, 0));
    EXPECT_GLYPH_AT(label, 0, 6, 36);
}

TEST_F(BMFontLabelTest, ColourAndOpacityReachEveryGlyph)
{
    CCLabelBMFont* label = make("AB");
    label->setColor(ccc3(255, 128, 0));
    label->setOpacity(128);
    // The third glyph is created after the colour and opacity were set, so it must take them from
    // the label; the first two were updated in place.
    label->setString("ABA");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(glyph(label, i)->getDisplayedColor().g, 128);
        EXPECT_EQ(glyph(label, i)->getDisplayedOpacity(), 128);
    }
    CCNodeRGBA* parent = CCNodeRGBA::create();
    parent->setCascadeOpacityEnabled(true);
    parent->addChild(label);
    parent->setOpacity(128);
    // 128 * 128 / 255 is 64. The parent's share enters only the displayed value, so the label's
    // own opacity below remains 128.
    EXPECT_EQ(label->getDisplayedOpacity(), 64);
    EXPECT_EQ(glyph(label, 2)->getDisplayedOpacity(), 64);
    EXPECT_EQ(label->getOpacity(), 128);
    parent->removeChild(label, true);
}

TEST_F(BMFontLabelTest, UnloadableFontsFailTheLabelOrLeaveItUnchanged)
{
    EXPECT_EQ(CCLabelBMFont::create("A", scratch.file("none.fnt").c_str()), nullptr);

    CCLabelBMFont* empty = CCLabelBMFont::create();
    ASSERT_NE(empty, nullptr);
    empty->setString("AB");
    EXPECT_EQ(empty->getChildrenCount(), 0u) << "no font, no glyphs";
    // The text set while there was no font must have been kept, since loading one lays it out
    // without another setString.
    empty->setFntFile(font.c_str());
    EXPECT_STREQ(empty->getFntFile(), font.c_str());
    EXPECT_EQ(visibleGlyphs(empty), 2);
    EXPECT_TRUE(empty->getContentSize().equals(CCSizeMake(19, 24)));

    CCBMFontConfiguration* conf = empty->getConfiguration();
    empty->setFntFile(scratch.file("none.fnt").c_str());
    // A failed load must leave both the configuration and the file name as they were, so the two
    // still describe the same font.
    EXPECT_EQ(empty->getConfiguration(), conf);
    EXPECT_STREQ(empty->getFntFile(), font.c_str());

    // A font whose page image is missing leaves a label without a texture
    // that still lays out and draws nothing.
    const std::string noPage = scratch.write("sub/nopage.fnt", toBytes(testFontText()));
    // The page name is looked up beside the .fnt file, and nothing was written to sub/ but the
    // font itself.
    empty->setFntFile(noPage.c_str());
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_FALSE(empty->isOpacityModifyRGB());
    // Four characters need more sprites than the two so far, so new ones have to be made without a
    // texture. The visit after it has no expectation; it only has to get through.
    empty->setString("ABAB");
    empty->visit();
}

TEST_F(BMFontLabelTest, InitialisedAgainTheLabelStartsEmptyWithoutItsOldGlyphs)
{
    CCLabelBMFont* label = make("AB");
    ASSERT_EQ(visibleGlyphs(label), 2);
    ASSERT_TRUE(label->init());
    EXPECT_EQ(visibleGlyphs(label), 0);
    EXPECT_STREQ(label->getString(), "");
    // Sprites from before the second init may be reused or replaced, but laying out and drawing
    // must work either way.
    label->setString("BA");
    label->visit();
}

TEST_F(BMFontLabelTest, GlyphsDrawInTheLabelsColour)
{
    CCLabelBMFont* label = make("AB");
    // With the anchor at the corner, a label point (x, y) is drawn at (100 + x, 100 + y).
    label->setAnchorPoint(ccp(0, 0));
    label->setPosition(ccp(100, 100));
    label->setColor(ccc3(255, 0, 0));
    label->getTexture()->setAliasTexParameters();
    label->visit();
    // A covers (1..11, 2..22) of the label, B (9..17, 0..20).
    EXPECT_PIXEL_NEAR(106, 112, (RGBA{255, 0, 0, 255}), 3);
    // Label point (15, 5) lies beyond A's right edge at 11, so only B can colour it.
    EXPECT_PIXEL_NEAR(115, 105, (RGBA{255, 0, 0, 255}), 3);
    // The last two points fall outside the 19 x 24 label, at x = 30 and at y = 25, and must be
    // untouched background.
    EXPECT_PIXEL_NEAR(130, 112, (RGBA{0, 0, 0, 0}), 3);
    EXPECT_PIXEL_NEAR(106, 125, (RGBA{0, 0, 0, 0}), 3);
}
