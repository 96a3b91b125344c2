/*
 * Loads real .fnt files from the test corpus and compares glyph count, line height and kerning
 * count with known figures. Each file is loaded twice over: as a bare configuration, then through
 * a label that also needs the font's page image. The two can differ, since a configuration loads
 * without its image but a label does not.
 */
#include <gtest/gtest.h>

#include "label_nodes/CCLabelBMFont.h"
#include "stage2d/label_nodes/LabelTestSupport.h"
#include "support/CorpusFile.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

std::string fontFile(const char* name)
{
    return corpusFile(std::string("fnt/") + name);
}

// The text comes last so that a row can leave it out and get the default; only fonts lacking those
// letters give their own.
struct FontCase {
    const char* file;
    unsigned int glyphs;
    int lineHeight;
    unsigned int kerningPairs;
    // whether its page image is there, so that a label can be made
    bool pagePresent;
    // a text the font has glyphs for
    const char* text = "Hello, World 0123\nAgain 45";
};

} // namespace

TEST_F(LabelTest, CorpusFontsLoadWithTheirGlyphsAndLineHeight)
{
    const FontCase cases[] = {
        {"metal/font-export.fnt", 98, 13, 574, true},
        {"cloudform/title.fnt", 97, 35, 2714, true},  // id 32 twice
        {"goldenspiral/font-export.fnt", 97, 52, 63, true},
        {"raylib/pixantiqua.fnt", 184, 32, 0, true},
        {"raylib/noto_cjk.fnt", 576, 23, 0, true},
        {"raylib/symbola.fnt", 187, 81, 0, true, "\xE2\x98\x95 \xE2\x98\x98"},  // U+2615, U+2618
        {"invaders/font10.fnt", 94, 14, 0, true},
        {"untp/test.fnt", 11, 54, 0, true},
        {"unusual/glyphite-tabs-fractional.fnt", 30, 48, 0, false},
        {"unusual/multipage-missing-pages.fnt", 96, 32, 487, false},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.file);
        CCBMFontConfiguration* conf = FNTConfigLoadFile(fontFile(c.file).c_str());
        ASSERT_NE(conf, nullptr);
        // Glyphs are kept by id, so an id listed twice in a file counts once.
        EXPECT_EQ(conf->getCharacterSet()->size(), c.glyphs);
        EXPECT_EQ(conf->getCommonHeight(), c.lineHeight);
        EXPECT_EQ(conf->getKerningCount(), c.kerningPairs);

        CCLabelBMFont* label = CCLabelBMFont::create(c.text, fontFile(c.file).c_str(), 200,
                                                     kCCTextAlignmentCenter);
        if (c.pagePresent) {
            ASSERT_NE(label, nullptr);
            EXPECT_GT(label->getContentSize().width, 0);
            // Drawing once makes sure the glyphs can be rendered, not just measured.
            label->visit();
        } else {
            EXPECT_EQ(label, nullptr) << "a missing page image fails the label";
        }
        // Lets go of the autoreleased objects of this font before the next is loaded.
        drainPool();
    }
}

TEST_F(LabelTest, CorpusFontsInOtherFormatsGiveNoGlyphsAndNoLabel)
{
    for (const char* file :
         {"sparrow-xml/desyrel.fnt", "unusual/binary-bmfont-v3.fnt", "unusual/malformed-lato-error.fnt"}) {
        SCOPED_TRACE(file);
        CCBMFontConfiguration* conf = FNTConfigLoadFile(fontFile(file).c_str());
        // An unreadable format is not a load failure: the configuration exists but is empty, so
        // callers cannot rely on a null check alone.
        ASSERT_NE(conf, nullptr);
        EXPECT_TRUE(conf->getCharacterSet()->empty());
        EXPECT_EQ(CCLabelBMFont::create("text", fontFile(file).c_str()), nullptr) << "no page image";
    }
}
