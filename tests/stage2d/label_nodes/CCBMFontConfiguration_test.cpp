/*
 * Pins how .fnt text becomes a CCBMFontConfiguration and how long the cache keeps the result. The
 * parsing tests write their own font text to the scratch directory, load it by path through
 * FNTConfigLoadFile and read back glyphs, kerning, line height, padding and page name. The path
 * also identifies the cached entry, so a test that parses several texts must change the name or
 * empty the cache in between. A bad line costs only itself, while a missing file gives no
 * configuration at all.
 */
#include <gtest/gtest.h>

#include "stage2d/label_nodes/LabelTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class FontConfigTest : public LabelTest {
protected:
    // Goes through the shared cache: a name that is already loaded returns the earlier
    // configuration, and the text just written is not parsed. The result can be null, so callers
    // assert on it first.
    CCBMFontConfiguration* load(const std::string& name, const std::string& text)
    {
        return FNTConfigLoadFile(scratch.write(name, toBytes(text)).c_str());
    }

    // Packs a pair the way the kerning table is keyed, first in the high 16 bits and second in the
    // low 16: 'A', 'B' gives 65 * 65536 + 66 = 4259906. The mask stops the sign bits of a negative
    // second from overwriting first.
    static unsigned int pairKey(int first, int second)
    {
        return (static_cast<unsigned int>(first) << 16) | (static_cast<unsigned int>(second) & 0xffff);
    }
};

} // namespace

TEST_F(FontConfigTest, ReadsGlyphsKerningLineHeightPaddingAndPage)
{
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        // Each line ending gets its own file name; with one name the second round would receive
        // the cached result of the first.
        CCBMFontConfiguration* conf = load(eol[0] == '\r' ? "crlf.fnt" : "lf.fnt", testFontText(eol));
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(conf->getGlyphCount(), 4u) << "the count lines are not glyphs";
        EXPECT_EQ(conf->getCharacterSet()->size(), 4u);
        EXPECT_EQ(conf->getCommonHeight(), 24);
        EXPECT_EQ(conf->getPadding().top, 1);
        EXPECT_EQ(conf->getPadding().right, 2);
        EXPECT_EQ(conf->getPadding().bottom, 3);
        EXPECT_EQ(conf->getPadding().left, 4);
        EXPECT_EQ(conf->getAtlasName(), scratch.file("page.png"));

        const ccBMFontDef* b = conf->fontDefForChar('B');
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->charID, 66u);
        EXPECT_TRUE(b->rect.equals(CCRectMake(10, 0, 8, 20)));
        EXPECT_EQ(b->xOffset, 0);
        EXPECT_EQ(b->yOffset, 4);
        EXPECT_EQ(b->xAdvance, 10);
        EXPECT_EQ(conf->kerningAmountForKey(pairKey('A', 'B')), -3);
        // Pairs are ordered, and an unlisted one gives 0, so a layout can add the amount without
        // checking for it.
        EXPECT_EQ(conf->kerningAmountForKey(pairKey('B', 'A')), 0);
    }
}

TEST_F(FontConfigTest, KeysAreFoundAnywhereAndReadToTheEndOfTheLine)
{
    // The char line starts with xadvance and has id after it, so values must be found by key, not
    // by position. 31 and the last amount are followed directly by the line end, with no space to
    // mark where the number stops.
    CCBMFontConfiguration* conf = load("keys.fnt",
                                       "common base=3 lineHeight=17\n"            // not a common line: ignored
                                       "common lineHeight=31\n"                   // key at the end
                                       "page id=0 file=\"one.png\"\n"
                                       "page id=1 file=\"two.png\"\n"             // the last page wins
                                       "chars count=1\n"
                                       "char xadvance=7 id=70 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6\n"
                                       "kernings count=2\n"
                                       "kerning first=70 second=-1 amount=5\n");
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->getCommonHeight(), 31);
    // The page line holds a bare name; it comes back resolved against the directory of the .fnt
    // file.
    EXPECT_EQ(conf->getAtlasName(), scratch.file("two.png"));
    const ccBMFontDef* f = conf->fontDefForChar(70);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xOffset, -5);
    EXPECT_EQ(f->yOffset, 6);
    EXPECT_EQ(f->xAdvance, 7);
    EXPECT_EQ(conf->kerningAmountForKey((70u << 16) | 0xffffu), 5) << "a negative second keys on its low 16 bits";
}

TEST_F(FontConfigTest, EmptyOrUnrecognisedFilesGiveAFontWithoutGlyphs)
{
    // The last text reaches load as a C string, which ends at its first zero byte, so the file
    // holds five bytes: B, M, F, 3 and 1.
    for (const char* text : {"", "\n\n", "<font><info face=\"x\"/></font>", "BMF\3\1\0\0\0"}) {
        CCBMFontConfiguration* conf = load("odd.fnt", text);
        ASSERT_NE(conf, nullptr);
        EXPECT_TRUE(conf->getCharacterSet()->empty());
        EXPECT_EQ(conf->getCommonHeight(), 0);
        EXPECT_TRUE(conf->getAtlasName().empty());
        // The next round reuses the name odd.fnt and would otherwise get this configuration back
        // unparsed.
        FNTConfigRemoveCache();
    }
}

TEST_F(FontConfigTest, MalformedLinesAreDroppedAndNumbersOutOfRangeRefused)
{
    // The fields of a valid glyph apart from its id, so that in the lines built with it the id
    // alone decides whether the glyph is accepted.
    const std::string good = " x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5";
    // Each char line but the last breaks one rule: no id, an id above 32 bits, a negative id, a
    // negative width, a value that is not a number, an offset above 32767, a missing xadvance. Id
    // 5 is the control that must survive its neighbours.
    CCBMFontConfiguration* conf = load("bad.fnt",
                                       "info face=\"x\" padding=1,2\n"
                                       "common lineHeight=99999999999999999999\n"
                                       "page id=0 file=page.png\n"
                                       "char x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5\n"
                                       "char id=99999999999" + good + "\n"
                                       "char id=-3" + good + "\n"
                                       "char id=1 x=0 y=0 width=-4 height=4 xoffset=0 yoffset=0 xadvance=5\n"
                                       "char id=2 x=nan y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5\n"
                                       "char id=3 x=0 y=0 width=4 height=4 xoffset=40000 yoffset=0 xadvance=5\n"
                                       "char id=4 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0\n"
                                       "char id=5" + good + "\n"
                                       "kerning first=5 second=5\n"
                                       "kerning first=5 second=6 amount=x\n");
    ASSERT_NE(conf, nullptr);
    // A size of 1 together with finding 5 shows that no rejected line left an entry behind, not
    // even under a truncated id.
    EXPECT_EQ(conf->getCharacterSet()->size(), 1u);
    EXPECT_NE(conf->fontDefForChar(5), nullptr);
    EXPECT_EQ(conf->getCommonHeight(), 0);
    EXPECT_EQ(conf->getPadding().top, 0) << "an incomplete padding is not read";
    EXPECT_TRUE(conf->getAtlasName().empty()) << "an unquoted page name is not read";
    EXPECT_FALSE(conf->hasKerning());
}

TEST_F(FontConfigTest, TheCacheSharesOneConfigurationPerNameUntilEmptied)
{
    const std::string path = writeTestFont();
    CCBMFontConfiguration* first = FNTConfigLoadFile(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FNTConfigLoadFile(path.c_str()), first);

    // This reference is the test's own. It keeps first readable after the cache lets go, and while
    // first lives a new configuration cannot have the same address, so comparing the pointers
    // means something.
    first->retain();
    FNTConfigRemoveCache();
    CCBMFontConfiguration* second = FNTConfigLoadFile(path.c_str());
    EXPECT_NE(second, first) << "parsed again after the cache is emptied";
    EXPECT_EQ(first->getGlyphCount(), 4u) << "a holder keeps its configuration";
    first->release();

    // The director's purge of cached data empties the font cache too.
    CCDirector::sharedDirector()->purgeCachedData();
    EXPECT_NE(FNTConfigLoadFile(path.c_str()), second);

    EXPECT_EQ(FNTConfigLoadFile(scratch.file("missing.fnt").c_str()), nullptr);
    EXPECT_EQ(FNTConfigLoadFile(nullptr), nullptr);
    EXPECT_EQ(CCBMFontConfiguration::create(scratch.file("missing.fnt").c_str()), nullptr);
}
