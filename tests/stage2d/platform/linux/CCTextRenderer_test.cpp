#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/CCImage.h"
#include "platform/linux/CCTextRenderer.h"

using namespace stage2d;

namespace {

// A colour no premultiplied drawing makes (red above alpha): a pixel that
// still holds it was never written.
const unsigned char kUnwritten[4] = {0xff, 0x00, 0xff, 0x01};

struct Case {
    const char* name;
    CCTextPaint paint;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back({"fill", CCTextPaint()});
    CCTextPaint stroke;
    stroke.fillG = 0.5f;
    stroke.stroke = true;
    stroke.strokeB = 0.2f;
    stroke.strokeSize = 3;
    all.push_back({"stroke", stroke});
    CCTextPaint shadow = stroke;
    shadow.shadow = true;
    shadow.shadowOffsetX = 5;
    shadow.shadowOffsetY = -5;
    shadow.shadowBlur = 12;
    all.push_back({"stroke and blurred shadow", shadow});
    return all;
}

class CCTextRenderer : public ::testing::Test {
protected:
    static void TearDownTestSuite() { CCImage::purgeFontCache(); }

    // `side` x `side` canvas filled with `pixel`, "ab" drawn at its top
    // left in a text box as large as the canvas.
    static std::vector<unsigned char> draw(const CCTextFont& font, int side, const unsigned char pixel[4],
                                           const CCTextPaint& paint)
    {
        std::vector<unsigned char> canvas(static_cast<size_t>(side) * side * 4);
        for (size_t i = 0; i < canvas.size(); ++i) {
            canvas[i] = pixel[i % 4];
        }
        font.draw(canvas.data(), side, side, "ab", 8, 8, side - 8, side - 8, kCCTextHAlignLeft, paint);
        return canvas;
    }
};

// Two glyphs in a text box of 1024 x 1024 write the pixels they (and their
// shadow) reach, not the million the box holds; those are the pixels the
// same text has in a small box.
TEST_F(CCTextRenderer, ALargeMostlyEmptyBoxIsDrawnOnlyWhereTheTextReaches)
{
    std::unique_ptr<CCTextFont> font = CCTextFont::open("Helvetica", 20);
    ASSERT_NE(nullptr, font);
    const unsigned char clear[4] = {0, 0, 0, 0};
    const int large = 1024, small = 80;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> marked = draw(*font, large, kUnwritten, c.paint);
        const std::vector<unsigned char> wide = draw(*font, large, clear, c.paint);
        const std::vector<unsigned char> narrow = draw(*font, small, clear, c.paint);
        size_t written = 0, inked = 0, differ = 0, outside = 0;
        for (int y = 0; y < large; ++y) {
            for (int x = 0; x < large; ++x) {
                const size_t i = (static_cast<size_t>(y) * large + x) * 4;
                written += memcmp(&marked[i], kUnwritten, 4) != 0 ? 1 : 0;
                if (x < small && y < small) {
                    const size_t j = (static_cast<size_t>(y) * small + x) * 4;
                    inked += narrow[j + 3] != 0 ? 1 : 0;
                    differ += memcmp(&wide[i], &narrow[j], 4) != 0 ? 1 : 0;
                } else {
                    outside += wide[i + 3] != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_GT(inked, 100u);
        EXPECT_EQ(0u, differ) << "pixels unlike the small box's";
        EXPECT_EQ(0u, outside) << "pixels drawn beyond the text's reach";
        EXPECT_GE(written, inked);
        // the blur works within a margin of the shadow: a few times its radius
        EXPECT_LE(written, 128u * 128u) << "pixels written of " << large * large;
    }
}

} // namespace
