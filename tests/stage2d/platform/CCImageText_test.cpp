/*
 * Renders short strings with CCImage and checks the RGBA bitmaps that come out: their size, where
 * the letters land and what bytes they hold. A test fills a Style, passes it to the fixture's
 * render and reads the bitmap through at and ink. Many expected sizes are measured from a plain
 * render of the same text, so they follow the metrics of the font in use. Fonts stay cached from
 * one test to the next and are dropped when the suite ends. The tests of font names and Chinese
 * text depend on the fonts installed on the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/CCImage.h"

using namespace stage2d;

namespace {

// Arguments of one render call. The defaults give white text of size 20 in an unbounded box,
// without shadow or stroke, so a test sets just the fields it is about.
struct Style {
    int width = 0;
    int height = 0;
    CCImage::ETextAlign align = CCImage::kAlignTopLeft;
    const char* font = "Helvetica";
    int size = 20;
    float fill[3] = {1, 1, 1};
    bool shadow = false;
    // A positive shadowY moves the shadow up, against the row order of the bitmap, where y grows
    // downwards.
    float shadowX = 0, shadowY = 0, shadowBlur = 0;
    bool stroke = false;
    float strokeSize = 0;
};

// Bounding box of the pixels with nonzero alpha, both ends inclusive, and their number. A fully
// transparent image leaves the sides at -1 and count at 0.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    int count = 0;
};

class CCImageText : public ::testing::Test {
protected:
    static void TearDownTestSuite() { CCImage::purgeFontCache(); }

    // Without ok, a failed render is recorded as a test failure, but the image is still returned
    // because EXPECT_TRUE does not stop the test. With ok the caller judges the result, which the
    // tests of refused input need.
    std::unique_ptr<CCImage> render(const char* text, const Style& s = Style(), bool* ok = nullptr)
    {
        std::unique_ptr<CCImage> image(new CCImage());
        // The stroke colour is fixed at (0, 0, 1), which the stroke test relies on to tell
        // outlines from the fill.
        bool result = image->initWithStringShadowStroke(
            text, s.width, s.height, s.align, s.font, s.size, s.fill[0], s.fill[1], s.fill[2], s.shadow,
            s.shadowX, s.shadowY, 1.f, s.shadowBlur, s.stroke, 0.f, 0.f, 1.f, s.strokeSize);
        if (ok) {
            *ok = result;
        } else {
            EXPECT_TRUE(result) << text;
        }
        return image;
    }

    // Rows are packed without padding, four bytes a pixel: in an image 10 wide, pixel (3, 2)
    // starts at byte (2 * 10 + 3) * 4 = 92. Nothing is checked, so x and y must lie inside the
    // image.
    static const unsigned char* at(CCImage* image, int x, int y)
    {
        return image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
    }

    static Ink ink(CCImage* image)
    {
        Ink r;
        for (int y = 0; y < image->getHeight(); ++y) {
            for (int x = 0; x < image->getWidth(); ++x) {
                if (at(image, x, y)[3] == 0) {
                    continue;
                }
                // The first inked pixel replaces the -1 values; otherwise left and top would stay
                // at -1, being smaller than any coordinate.
                if (r.count++ == 0) {
                    r.left = r.right = x;
                    r.top = r.bottom = y;
                }
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
            }
        }
        return r;
    }
};

} // namespace

TEST_F(CCImageText, TwoLinesMeasureTheWidestLineAndTheSumOfTheLineHeights)
{
    auto a = render("a");
    auto bb = render("bb");
    auto both = render("a\nbb");
    ASSERT_GT(a->getHeight(), 0);
    // The line height comes from the font and not from the letters drawn: "a" has no ascender, yet
    // its picture is as high as that of "bb".
    EXPECT_EQ(a->getHeight(), bb->getHeight());
    EXPECT_EQ(bb->getWidth(), both->getWidth());
    EXPECT_EQ(2 * a->getHeight(), both->getHeight());
    EXPECT_GT(bb->getWidth(), a->getWidth());
    EXPECT_TRUE(both->hasAlpha());
    EXPECT_TRUE(both->isPremultipliedAlpha());
    EXPECT_EQ(8, both->getBitsPerComponent());
    // An empty line still takes a line.
    EXPECT_EQ(3 * a->getHeight(), render("a\n\nbb")->getHeight());
}

TEST_F(CCImageText, LinesWrapWithinTheRequestedWidth)
{
    auto word = render("hello");
    auto pair = render("hello hello");
    const int lineHeight = word->getHeight();
    Style s;
    // The box is exactly one word wide, so each word takes its own line, and the blank at a break
    // must not cost a further one.
    s.width = word->getWidth();
    auto three = render("hello hello hello", s);
    EXPECT_EQ(s.width, three->getWidth());
    EXPECT_EQ(3 * lineHeight, three->getHeight());

    // Two words and the blank between them fit exactly, which leaves the third for a second line.
    s.width = pair->getWidth();
    auto two = render("hello hello hello", s);
    EXPECT_EQ(s.width, two->getWidth());
    EXPECT_EQ(2 * lineHeight, two->getHeight());

    // A word wider than the box breaks between characters.
    s.width = render("abcde")->getWidth();
    // Lines fill up by width and not by letter count. Narrow letters such as f, i and j may let a
    // line take more than five, yet the twenty letters must still come to four lines.
    auto broken = render("abcdefghijabcdefghij", s);
    EXPECT_EQ(s.width, broken->getWidth());
    EXPECT_EQ(4 * lineHeight, broken->getHeight());

    // CJK text breaks between any two characters.
    s.width = render("\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c")->getWidth(); // 你好世界
    // The box holds four characters and the text has six, so the last two go to a second line
    // without any blank to break at.
    auto cjk = render("\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd", s);
    EXPECT_EQ(2 * lineHeight, cjk->getHeight());

    // Non-positive sides are unbounded.
    s.width = -4;
    s.height = 0;
    EXPECT_EQ(lineHeight, render("hello hello hello", s)->getHeight());
}

TEST_F(CCImageText, VerticalAlignmentPlacesTheTextInATallerBox)
{
    auto plain = render("Ag");
    const int textHeight = plain->getHeight();
    const int inkTop = ink(plain.get()).top;
    struct {
        CCImage::ETextAlign align;
        // Row where the text block begins. For text 23 high in the box of 100 the three cases give
        // 0, 77 / 2 = 38 (rounded down) and 77.
        int start;
    } cases[] = {
        {CCImage::kAlignTopLeft, 0},
        {CCImage::kAlignLeft, (100 - textHeight) / 2},
        {CCImage::kAlignBottomLeft, 100 - textHeight},
    };
    for (auto& c : cases) {
        Style s;
        s.height = 100;
        s.align = c.align;
        auto image = render("Ag", s);
        EXPECT_EQ(100, image->getHeight());
        EXPECT_EQ(plain->getWidth(), image->getWidth());
        // The first inked row lies inkTop rows below the top of the text block, so moving the
        // block by start must move the ink by exactly as much.
        EXPECT_EQ(inkTop + c.start, ink(image.get()).top) << std::hex << c.align;
    }
}

TEST_F(CCImageText, HorizontalAlignmentFollowsTheLowNibble)
{
    auto plain = render("a");
    const Ink base = ink(plain.get());
    // Columns left over in a box 200 wide: none, half or all of them end up to the left of the
    // text.
    const int slack = 200 - plain->getWidth();
    struct {
        CCImage::ETextAlign align;
        int shift;
    } cases[] = {
        {CCImage::kAlignTopLeft, 0},
        {CCImage::kAlignTop, slack / 2},
        {CCImage::kAlignTopRight, slack},
    };
    for (auto& c : cases) {
        Style s;
        s.width = 200;
        s.align = c.align;
        auto image = render("a", s);
        EXPECT_EQ(200, image->getWidth());
        // One column of tolerance, since half of an odd slack can be rounded either way: 189 gives
        // 94 or 95.
        EXPECT_NEAR(base.left + c.shift, ink(image.get()).left, 1) << std::hex << c.align;
    }
}

TEST_F(CCImageText, StrokePadsBothSidesByTheRoundedUpStrokeSize)
{
    auto plain = render("Hi");
    Style s;
    s.stroke = true;
    s.strokeSize = 2.5f;
    auto stroked = render("Hi", s);
    // 2.5 rounds up to 3, and 3 is the whole growth of each dimension, not the growth at each
    // edge.
    EXPECT_EQ(plain->getWidth() + 3, stroked->getWidth());
    EXPECT_EQ(plain->getHeight() + 3, stroked->getHeight());
    // The stroke colour (blue) shows on the outlines.
    bool blue = false;
    for (int i = 0; i < stroked->getWidth() * stroked->getHeight(); ++i) {
        const unsigned char* p = stroked->getData() + i * 4;
        // The white fill also has blue at 255, so it is the zero red that identifies an opaque
        // stroke pixel.
        blue = blue || (p[3] == 255 && p[2] == 255 && p[0] == 0);
    }
    EXPECT_TRUE(blue);
}

TEST_F(CCImageText, ShadowPadsByTheOffsetAndShiftsTheTextAwayFromIt)
{
    auto plain = render("Hi");
    const int w = plain->getWidth(), h = plain->getHeight();
    struct {
        float x, y;
        int textDx, textDy; // where the text lands relative to the plain render
    } cases[] = {
        {3, -2, 0, 0},  // shadow right and down: text at x 0, y start - 2 (top row)
        {3, 2, 0, 2},   // shadow up: text drawn 2 rows lower
        {-3, -2, 3, 0}, // shadow left: text drawn 3 columns right
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Style s;
        s.shadow = true;
        s.shadowX = c.x;
        s.shadowY = c.y;
        auto image = render("Hi", s);
        ASSERT_EQ(w + 3, image->getWidth());
        ASSERT_EQ(h + 2, image->getHeight());
        // Offset of the shadow from the text in columns and rows. The y sign flips because a
        // positive shadowY points up: -2 becomes two rows down.
        const int sdx = static_cast<int>(c.x), sdy = -static_cast<int>(c.y);
        int checked = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Just the fully opaque text pixels are followed; at a half-covered edge the
                // shadow would show through and change the bytes.
                if (at(plain.get(), x, y)[3] != 255) {
                    continue;
                }
                // Fully covered text pixels are unchanged by the shadow.
                EXPECT_EQ(0, memcmp(at(plain.get(), x, y), at(image.get(), x + c.textDx, y + c.textDy), 4));
                // Where only the shadow falls: black at a third of full alpha.
                const int sx = x + c.textDx + sdx, sy = y + c.textDy + sdy;
                // The same spot in the coordinates of the plain render. If there is text ink
                // there, text and shadow mix and the pixel says nothing about the shadow alone, so
                // it is skipped. A spot outside the plain render holds no text.
                const int px = sx - c.textDx, py = sy - c.textDy;
                if (px >= 0 && py >= 0 && px < w && py < h && at(plain.get(), px, py)[3] != 0) {
                    continue;
                }
                const unsigned char* p = at(image.get(), sx, sy);
                EXPECT_EQ(85, p[3]);
                // The bytes are unsigned, so a sum of zero means that each of the three is zero.
                EXPECT_EQ(0, p[0] + p[1] + p[2]);
                ++checked;
            }
        }
        // Without this count the test would pass even if no pixel with shadow alone had been
        // examined.
        EXPECT_GT(checked, 10);
    }
}

TEST_F(CCImageText, BlurredShadowSpreadsAndStaysWithinTheBox)
{
    Style s;
    s.shadow = true;
    s.shadowX = 4;
    s.shadowY = -4;
    s.shadowBlur = 4;
    auto blurred = render("Hi", s);
    s.shadowBlur = 0;
    auto sharp = render("Hi", s);
    // Blurring must not enlarge the canvas, so the greater ink count below comes from spreading
    // inside the same box.
    EXPECT_EQ(sharp->getWidth(), blurred->getWidth());
    EXPECT_GT(ink(blurred.get()).count, ink(sharp.get()).count);
}

TEST_F(CCImageText, OutputIsPremultipliedByCoverage)
{
    Style s;
    s.fill[0] = 1.f;
    s.fill[1] = 0.5f;
    s.fill[2] = 0.f;
    auto image = render("Wave", s);
    int partial = 0;
    for (int i = 0; i < image->getWidth() * image->getHeight(); ++i) {
        const unsigned char* p = image->getData() + i * 4;
        // With a fill of (1, 0.5, 0) a pixel of alpha 128 should read about (128, 64, 0, 128); the
        // tolerance covers rounding. Colour that was not multiplied would show red at 255 there.
        ASSERT_NEAR(p[3], p[0], 1);
        ASSERT_NEAR(p[3] / 2.0, p[1], 1);
        ASSERT_EQ(0, p[2]);
        partial += (p[3] > 0 && p[3] < 255);
    }
    // Opaque pixels look alike whether or not the colour was multiplied, so the loop proves
    // something only if partly covered edge pixels occur.
    EXPECT_GT(partial, 0);
}

TEST_F(CCImageText, ChineseTextRendersThroughTheCjkFallback)
{
    for (const char* font : {"Helvetica", "DejaVu Sans", "WenQuanYi Micro Hei"}) {
        Style s;
        s.font = font;
        auto image = render("\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95", s); // 中文测试
        Ink i = ink(image.get());
        // Both bounds are loose: 60 columns for four characters is 15 each at size 20, and a blank
        // picture fails the ink count.
        EXPECT_GT(i.count, 100);
        EXPECT_GT(image->getWidth(), 60);
    }
}

TEST_F(CCImageText, FontNamesResolveToFilesFamiliesOrTheDefault)
{
    // Copies the whole buffer, because the image is gone when the lambda returns. Comparing the
    // vectors compares their lengths too.
    auto pixels = [this](const char* font) {
        Style s;
        s.font = font;
        auto image = render("Quartz 123", s);
        return std::vector<unsigned char>(image->getData(), image->getData() + image->getDataLen()) ;
    };
    const auto sans = pixels("DejaVu Sans");
    // Unknown families all fall back to the same face.
    EXPECT_EQ(sans, pixels("Helvetica"));
    EXPECT_EQ(sans, pixels("Marker Felt"));
    EXPECT_EQ(sans, pixels("Arial"));
    // A null name is accepted and gives the same face as an unknown one.
    EXPECT_EQ(sans, pixels(nullptr));
    // A path is cut to its base name, which names a family.
    const auto serif = pixels("DejaVu Serif");
    EXPECT_NE(sans, serif);
    EXPECT_EQ(serif, pixels("fonts/DejaVu Serif.ttf"));
    // A family is named in any case, with or without its blanks, and a face
    // by its PostScript name; a part of a name names nothing.
    EXPECT_EQ(serif, pixels("dejavuserif"));
    EXPECT_EQ(serif, pixels("DEJAVU  SERIF"));
    EXPECT_EQ(pixels("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), pixels("DejaVuSans-Bold"));
    // Needed beside the line above, which would also hold if both bold names had fallen back to
    // the default face.
    EXPECT_NE(sans, pixels("DejaVuSans-Bold"));
    // One letter short of the serif family: a prefix match would find it, but the default face
    // must come out.
    EXPECT_EQ(sans, pixels("DejaVu Seri"));
    // A font file that exists is used directly.
    EXPECT_EQ(pixels("DejaVu Sans Mono"), pixels("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
}

// Fonts keep what they set up for a size between renderings, and let it go
// past a number of sizes: each text is the same picture drawn for the first
// time at its size or again, over 35 sizes of two fonts (of two and
// of three faces with their fallbacks; the Chinese through the fallback).
TEST_F(CCImageText, ATextIsTheSameWhateverSizesWereDrawnBefore)
{
    for (const char* text : {"Hello, world", "\xe4\xbd\xa0\xe5\xa5\xbd"}) {
        // The first text runs through all sizes before the second starts again at 5, so the second
        // returns to sizes whose setup may have been dropped by then.
        for (int size = 5; size < 40; ++size) {
            for (const char* font : {"Helvetica", "DejaVu Sans Mono"}) {
                SCOPED_TRACE(std::string(text) + " " + font + " " + std::to_string(size));
                Style style;
                style.size = size;
                style.font = font;
                std::unique_ptr<CCImage> first = render(text, style);
                std::unique_ptr<CCImage> again = render(text, style);
                // The sizes must agree before the memory comparison, which takes the byte count
                // from first and reads that many from both buffers.
                ASSERT_EQ(first->getWidth(), again->getWidth());
                ASSERT_EQ(first->getHeight(), again->getHeight());
                ASSERT_EQ(0, memcmp(first->getData(), again->getData(),
                                    static_cast<size_t>(first->getWidth()) * first->getHeight() * 4));
            }
        }
    }
}

TEST_F(CCImageText, InvalidUtf8DrawsNothing)
{
    // In order: bytes that never occur in UTF-8, a three-byte sequence cut after two, an overlong
    // form of "/", an encoded surrogate, and a continuation byte with no lead byte. The valid
    // letters in "abc" and "ok" must not be drawn either.
    const char* invalid[] = {"\xff\xfe", "abc\xe4\xbd", "\xc0\xaf", "\xed\xa0\x80", "ok\x80"};
    for (const char* text : invalid) {
        bool ok = true;
        render(text, Style(), &ok);
        EXPECT_FALSE(ok) << "no box to draw into";
        // With a box the size is known without measuring the text, so the same string now succeeds
        // and gives a fully transparent picture.
        Style s;
        s.width = 64;
        s.height = 32;
        auto image = render(text, s, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(64, image->getWidth());
        EXPECT_EQ(32, image->getHeight());
        EXPECT_EQ(0, ink(image.get()).count);
    }
}

TEST_F(CCImageText, RefusedInputs)
{
    CCImage image;
    EXPECT_FALSE(image.initWithString(nullptr, 0, 0, CCImage::kAlignCenter, "Helvetica", 12));
    EXPECT_FALSE(image.initWithString("a", 0, 0, CCImage::kAlignCenter, "Helvetica", 0));
    EXPECT_FALSE(image.initWithString("", 0, 0, CCImage::kAlignCenter, "Helvetica", 12));
    // One overlong side is enough for a refusal: with 10 rows and 4 bytes a pixel the picture
    // would take just 4,000,000 bytes.
    EXPECT_FALSE(image.initWithString("a", 100000, 10, CCImage::kAlignCenter, "Helvetica", 12));
    // Empty text measures to nothing, so it is refused above without a box but accepted with one.
    // The object is the one that failed four times before, so a failure must leave it usable.
    EXPECT_TRUE(image.initWithString("", 10, 10, CCImage::kAlignCenter, "Helvetica", 12));
    EXPECT_EQ(0, ink(&image).count);
}

TEST_F(CCImageText, OutOfRangeStyleValuesAreContained)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto plain = render("Hi");
    Style s;
    s.shadow = true;
    // NaN has to count as no offset. It compares false with every number, so a limit made of plain
    // comparisons can let it through.
    s.shadowX = nan;
    s.shadowY = nan;
    s.shadowBlur = 1e30f; // must not turn into an endless blur
    auto image = render("Hi", s);
    EXPECT_EQ(plain->getWidth(), image->getWidth());
    EXPECT_EQ(plain->getHeight(), image->getHeight());

    // The padding reaches 32 pixels at most for letters of 20.
    s = Style();
    s.stroke = true;
    s.strokeSize = 1e30f;
    auto huge = render("Hi", s);
    EXPECT_EQ(plain->getWidth() + 32, huge->getWidth());
    EXPECT_EQ(plain->getHeight() + 32, huge->getHeight());
    // Negative sizes add no padding. An infinite float has to be limited before it becomes an int,
    // as that conversion is undefined in C++.
    s.strokeSize = -inf;
    auto negative = render("Hi", s);
    EXPECT_EQ(plain->getWidth(), negative->getWidth());

    s = Style();
    s.shadow = true;
    // Below the range of a 32-bit int, so it too has to be limited while still a float. A shadow
    // to the left widens the canvas just as one to the right does.
    s.shadowX = -3e9f;
    auto far = render("Hi", s);
    EXPECT_EQ(plain->getWidth() + 32, far->getWidth());
    EXPECT_EQ(plain->getHeight(), far->getHeight());
}

// A stroke, a shadow's offset and its blur reach as far from the letters as
// they are high (32 pixels for small letters) whatever is asked: one letter
// with a shadow 4,000 pixels away makes no picture of 4,000 x 4,000.
TEST_F(CCImageText, StrokeShadowAndBlurReachAsFarAsTheLettersAreHigh)
{
    struct Case {
        const char* what;
        int size;
        bool stroke;
        float strokeSize, shadowX, shadowY, blur;
        int padX, padY; // the canvas beyond the plain text's
    };
    // The limit is the larger of 32 and the font size: 4000 becomes 32 at size 20 and 100 at size
    // 100, while 60 and 80 at size 100 stay as they are. Blur alone adds nothing.
    const Case cases[] = {
        {"shadow 4000", 20, false, 0, 4000, 4000, 0, 32, 32},
        {"shadow -4000", 20, false, 0, -4000, -4000, 0, 32, 32},
        {"stroke 4000", 20, true, 4000, 0, 0, 0, 32, 32},
        {"blur 3000", 20, false, 0, 0, 0, 3000, 0, 0},
        {"blur 3000, shadow 4000", 20, false, 0, 4000, 0, 3000, 32, 0},
        {"large letters keep their reach", 100, true, 60, 0, 0, 0, 60, 60},
        {"shadow within reach", 100, false, 0, 80, -50, 0, 80, 50},
        {"large letters, shadow 4000", 100, false, 0, 4000, 4000, 0, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Style s;
        s.size = c.size;
        // Rendered before the stroke and shadow fields are set, because the same Style serves for
        // both pictures.
        auto plain = render("W", s);
        s.stroke = c.stroke;
        s.strokeSize = c.strokeSize;
        // The blur cases need the shadow switched on even where its offset is zero.
        s.shadow = !c.stroke;
        s.shadowX = c.shadowX;
        s.shadowY = c.shadowY;
        s.shadowBlur = c.blur;
        auto image = render("W", s);
        EXPECT_EQ(plain->getWidth() + c.padX, image->getWidth());
        EXPECT_EQ(plain->getHeight() + c.padY, image->getHeight());
        EXPECT_GT(ink(image.get()).count, 0);
    }
}
