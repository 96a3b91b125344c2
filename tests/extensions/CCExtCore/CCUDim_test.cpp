/*
 * Checks layout lengths made of a fraction and a fixed offset. Texts are parsed into the two parts
 * first; sizes and rectangles built from such lengths are then resolved against a given size.
 */
#include <gtest/gtest.h>

#include "CCExtCore/CCUDim.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

TEST(CCUDim, ParsesPercentAndOffsetTexts)
{
    const struct {
        const char* text;
        float scale;
        float offset;
    } cases[] = {
        {"100%", 1.0f, 0.0f},   {"50%-20", 0.5f, -20.0f}, {"30", 0.0f, 30.0f},    {"%", 0.0f, 0.0f},
        {"", 0.0f, 0.0f},       {"-20%", -0.2f, 0.0f},    {"1e2", 0.0f, 100.0f},  {"50% 10", 0.5f, 10.0f},
        {"50%abc", 0.5f, 0.0f}, {"abc", 0.0f, 0.0f},      {" 25%+4.5", 0.25f, 4.5f}, {"10%20%", 0.1f, 20.0f},
    };
    for (const auto& c : cases) {
        // Starting from 9 and 9 shows that a part the text leaves out is reset to 0 instead of
        // keeping its old value.
        CCUDim dim(9.0f, 9.0f);
        dim.ParseString(c.text);
        EXPECT_FLOAT_EQ(dim.m_fScale, c.scale) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(dim.m_fOffset, c.offset) << '"' << c.text << '"';
    }
}

TEST(CCUDim, AbsoluteSizesAndRectsScaleWithTheirOwnAxis)
{
    CCUSize size;
    size.m_width.ParseString("100%");
    size.m_height.ParseString("50%-10");
    // The height is 0.5 * 960 - 10 = 470.
    const CCSize abs = size.GetAbsSize(CCSize(640, 960));
    EXPECT_FLOAT_EQ(abs.width, 640.0f);
    EXPECT_FLOAT_EQ(abs.height, 470.0f);

    CCURect rect;
    rect.m_x.ParseString("50%");
    rect.m_y.ParseString("50%");
    rect.m_width.ParseString("10%+1");
    rect.m_height.ParseString("10%+1");
    // Equal texts give different results per axis: the width is 0.1 * 200 + 1 = 21, the height 0.1
    // * 400 + 1 = 41.
    const CCRect r = rect.GetAbsRect(CCSize(200, 400));
    EXPECT_FLOAT_EQ(r.origin.x, 100.0f);
    EXPECT_FLOAT_EQ(r.origin.y, 200.0f);
    EXPECT_FLOAT_EQ(r.size.width, 21.0f);
    EXPECT_FLOAT_EQ(r.size.height, 41.0f);
}

} // namespace
