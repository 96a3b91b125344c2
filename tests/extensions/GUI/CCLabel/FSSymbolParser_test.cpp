/*
 * Tests the parser that turns markup into drawable symbols, each carrying its measured size and a
 * share in a counted format record. An element whose attributes change something gets a record of
 * its own, and otherwise shares the one it inherits. The parser appends to a list owned by the
 * fixture, which deletes the symbols and then checks that the references to the default format
 * were given back. Messages are checked through a log capture, which must exist before the parse
 * it watches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GUI/CCLabel/FormatString/FSSymbolParser.h"
#include "support/LogCapture.h"

using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

class ParserTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (FSDrawSymbol* s : symbols) {
            delete s;
        }
        symbols.clear();
        EXPECT_EQ(1, format.m_nRef) << "every symbol and stack entry gave its reference back";
    }

    // Symbols are appended, so a second call in one test continues the indices of the first. The
    // parser is gone on return, leaving only the symbols to hold format references.
    bool parse(const char* markup)
    {
        FSSymbolParser parser(&symbols, &format);
        return parser.Parse(markup);
    }

    // The type is checked before the cast because images and animations share the list; for those
    // the result is null.
    FSCharSymbol* ch(size_t i)
    {
        return symbols[i]->m_nType == FS_SYMBOL_CHAR ? static_cast<FSCharSymbol*>(symbols[i]) : nullptr;
    }

    std::string text()
    {
        std::string out;
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (FSCharSymbol* c = ch(i)) {
                out.append(c->m_szChar, c->CharLength());
            }
        }
        return out;
    }

    FSCharFormat format;
    FSSymbolList symbols;
};

TEST_F(ParserTest, WidthsComeFromTheFormatSize)
{
    // The default size is 12, so a letter is (12 + 1) / 2 = 6 wide in whole numbers.
    ASSERT_TRUE(parse("<T>ab</T>"));
    ASSERT_EQ(2u, symbols.size());
    EXPECT_EQ(6, symbols[0]->m_nWidth);
    EXPECT_EQ(12, symbols[0]->m_nHeight);
    EXPECT_EQ(&format, ch(1)->m_pFormat) << "an element without attributes shares the default format";
}

TEST_F(ParserTest, CharacterWidthTable)
{
    // size 13: one-byte characters are (13 + 1) / 2; multi-byte ones are full size; controls are 0.
    ASSERT_TRUE(parse("<T s=\"13\">a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\t\n&#13;</T>"));
    ASSERT_EQ(7u, symbols.size());
    // The order is a one-, two-, three- and four-byte character, then three controls. Controls
    // take no width but keep the full height of 13, so an empty line still has a height.
    const int widths[] = { 7, 13, 13, 13, 0, 0, 0 };
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(widths[i], symbols[i]->m_nWidth) << i;
        EXPECT_EQ(13, symbols[i]->m_nHeight) << i;
    }
    EXPECT_STREQ("\xC3\xA9", ch(1)->m_szChar);
    // Comparing exactly four bytes avoids relying on a terminator after the longest character.
    EXPECT_EQ(0, std::memcmp("\xF0\x9F\x98\x80", ch(3)->m_szChar, 4));
    EXPECT_TRUE(ch(5)->IsSingleCharSymbol('\n'));
}

TEST_F(ParserTest, TextAttributes)
{
    ASSERT_TRUE(parse("<T c=\"ff8800\" s=\"24\" f=\"x.fnt\" l=\"shop\">A</T>"));
    ASSERT_EQ(1u, symbols.size());
    FSCharFormat* f = ch(0)->m_pFormat;
    EXPECT_NE(&format, f);
    EXPECT_EQ(0xFF8800, f->m_nColor);
    EXPECT_EQ(24, f->m_nSize);
    EXPECT_TRUE(f->m_pFont->IsBMFont());
    EXPECT_EQ("x.fnt", f->m_pFont->GetFontName());
    ASSERT_NE(nullptr, ch(0)->GetLink());
    EXPECT_EQ("shop", ch(0)->GetLink()->GetLink());
    EXPECT_EQ(nullptr, format.m_pLink) << "the default format is untouched";
}

TEST_F(ParserTest, NestedElementsInheritAndDropTextBesideChildren)
{
    // "Hi" stands beside a child element and is dropped, so only "go" becomes symbols. The child
    // adds its link to the inherited colour and size.
    ASSERT_TRUE(parse("<T c=\"FF0000\" s=\"24\">Hi<T l=\"shop\">go</T></T>"));
    EXPECT_EQ("go", text());
    FSCharFormat* f = ch(0)->m_pFormat;
    EXPECT_EQ(0xFF0000, f->m_nColor);
    EXPECT_EQ(24, f->m_nSize);
    EXPECT_EQ("shop", f->m_pLink->GetLink());
    EXPECT_EQ(f, ch(1)->m_pFormat) << "one record per element";
}

TEST_F(ParserTest, UnchangedAttributesShareTheInheritedRecord)
{
    // The inner attributes repeat the values already in force, so no new record is made and both
    // letters point to the same one.
    ASSERT_TRUE(parse("<T s=\"24\"><T s=\"24\" c=\"0\">a</T><T>b</T></T>"));
    ASSERT_EQ(2u, symbols.size());
    EXPECT_EQ(ch(0)->m_pFormat, ch(1)->m_pFormat);
}

TEST_F(ParserTest, ColourWithNumberSignIsBlack)
{
    // Colours are read as plain hex digits, so reading stops at the number sign and yields 0.
    ASSERT_TRUE(parse("<T c=\"#ff8800\">a</T>"));
    EXPECT_EQ(0, ch(0)->m_pFormat->m_nColor);
}

TEST_F(ParserTest, InvalidSizesAreRefusedAndHugeOnesSaturate)
{
    {
        LogCapture log;
        // A refused size leaves the inherited 12 in force instead of dropping the text.
        ASSERT_TRUE(parse("<T s=\"0\">a</T>"));
        EXPECT_TRUE(log.contains("invalid text size value 0"));
        EXPECT_EQ(12, symbols[0]->m_nHeight);
    }
    // This is the second symbol because the first parse left one in the list. The size stops at
    // 65535 and the width is (65535 + 1) / 2 = 32768, a sum that needs more than 16 bits.
    ASSERT_TRUE(parse("<T s=\"99999999999\">a</T>"));
    EXPECT_EQ(65535, symbols[1]->m_nHeight);
    EXPECT_EQ(32768, symbols[1]->m_nWidth);
}

TEST_F(ParserTest, UnknownNamesAreLoggedOrSkipped)
{
    LogCapture log;
    // Names longer than one letter are skipped silently, while an unknown single letter is logged.
    // Neither element adds symbols. Attributes follow the same rule, as "q" and "long" show, but
    // there the text is kept.
    ASSERT_TRUE(parse("<Text>abc</Text>"));
    EXPECT_TRUE(symbols.empty());
    EXPECT_TRUE(log.all().empty());

    ASSERT_TRUE(parse("<X>abc</X>"));
    EXPECT_TRUE(symbols.empty());
    EXPECT_TRUE(log.contains("invalid elem type: X"));

    ASSERT_TRUE(parse("<T q=\"1\" long=\"2\">a</T>"));
    EXPECT_TRUE(log.contains("invalid text prop: q"));
    EXPECT_FALSE(log.contains("long"));
    ASSERT_TRUE(parse("<T><P q=\"1\" w=\"5\" h=\"5\"/><A z=\"1\" w=\"5\" h=\"5\"/></T>"));
    EXPECT_TRUE(log.contains("invalid image prop: q"));
    EXPECT_TRUE(log.contains("invalid animation prop: z"));
}

TEST_F(ParserTest, MalformedXmlAddsNothing)
{
    const char* bad[] = { "<T>abc", "<T a=>x</T>", "<T><T></T>", "\xFF\xFE<", "<T>a</X>" };
    for (const char* markup : bad) {
        // A fresh capture for each input means that every one must log its own error.
        LogCapture log;
        EXPECT_FALSE(parse(markup)) << markup;
        EXPECT_TRUE(log.contains("parse xml error(")) << markup;
        EXPECT_TRUE(symbols.empty()) << markup;
    }
    // Empty or blank markup counts as success with nothing to add, unlike malformed markup.
    EXPECT_TRUE(parse(""));
    EXPECT_TRUE(parse("   "));
    EXPECT_TRUE(symbols.empty());
}

TEST_F(ParserTest, OnlyTheFirstElementIsRead)
{
    // tinyxml2 accepts several top-level elements; later ones are ignored.
    ASSERT_TRUE(parse("<T>a</T><T>b</T>"));
    EXPECT_EQ("a", text());
}

TEST_F(ParserTest, EntitiesAndWhiteSpaceKept)
{
    // Leading and trailing blanks and the line feed survive, and entities arrive as single
    // characters.
    ASSERT_TRUE(parse("<T>  a&lt;&amp;\n b </T>"));
    EXPECT_EQ("  a<&\n b ", text());
}

TEST_F(ParserTest, InvalidUtf8EndsTheRun)
{
    // Characters before the bad byte are kept and everything after it is lost, including the valid
    // "z".
    struct Case {
        const char* markup;
        const char* kept;
    } cases[] = {
        { "<T>ab\xE4\xB8</T>", "ab" },       // cut three-byte character
        { "<T>a\x80z</T>", "a" },            // stray continuation byte
        { "<T>a\xF8\x80\x80\x80\x80z</T>", "a" }, // five-byte lead
    };
    for (const Case& c : cases) {
        // Symbols from the previous case are freed first, or text() would return both runs joined.
        for (FSDrawSymbol* s : symbols) {
            delete s;
        }
        symbols.clear();
        LogCapture log;
        FSSymbolParser parser(&symbols, &format);
        parser.Parse(c.markup);
        if (log.contains("parse xml error")) {
            continue; // the XML reader may refuse the bytes itself, which also adds nothing
        }
        EXPECT_TRUE(log.contains("invalid utf8 str: ")) << c.markup;
        EXPECT_EQ(c.kept, text()) << c.markup;
    }
}

TEST_F(ParserTest, ImagesAndAnimationsTakeSizesAndLinks)
{
    // The first image has no height and its file is missing, so the height stays 0 beside the
    // given 40. An image's own link replaces the inherited "outer", and the last animation, given
    // no size, has width 0.
    ASSERT_TRUE(parse("<T l=\"outer\"><P f=\"missing.png\" w=\"40\"/><P f=\"x\" w=\"3\" h=\"4\" l=\"own\"/>"
                      "<A f=\"none.plist\" n=\"walk\" w=\"9\" h=\"8\"/><A n=\"none\"/></T>"));
    ASSERT_EQ(4u, symbols.size());
    EXPECT_EQ(FS_SYMBOL_IMAGE, symbols[0]->m_nType);
    EXPECT_EQ(40, symbols[0]->m_nWidth);
    EXPECT_EQ(0, symbols[0]->m_nHeight) << "a sprite that cannot be made leaves the size at 0";
    EXPECT_EQ("outer", symbols[0]->GetLink()->GetLink());
    EXPECT_EQ("own", symbols[1]->GetLink()->GetLink());
    EXPECT_EQ(3, symbols[1]->m_nWidth);
    EXPECT_EQ(4, symbols[1]->m_nHeight);
    EXPECT_EQ(FS_SYMBOL_ANIMATION, symbols[2]->m_nType);
    EXPECT_EQ(9, symbols[2]->m_nWidth);
    EXPECT_EQ("outer", symbols[2]->GetLink()->GetLink());
    EXPECT_EQ(0, symbols[3]->m_nWidth);
    EXPECT_FALSE(symbols[0]->IsSingleCharSymbol(0));
}

TEST(CharFontTest, BitmapFontByName)
{
    struct Case {
        const char* name;
        bool bitmap;
    } cases[] = { { "x.fnt", true }, { ".fnt", false }, { "Arial", false }, { "a.fntx", false }, { "", false } };
    FSCharFont* font = new FSCharFont();
    for (const Case& c : cases) {
        // Starting each case from a bitmap font makes the false cases prove that the flag is
        // cleared, not merely never set. The name needs something before ".fnt" and must end
        // there, so ".fnt" and "a.fntx" do not qualify.
        font->SetFont("big.fnt");
        font->SetFont(c.name);
        EXPECT_EQ(c.bitmap, font->IsBMFont()) << c.name;
    }
    font->Release();
}

} // namespace
