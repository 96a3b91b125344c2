/*
 * Checks the two colour conversions against tables of worked values, then against each other. Hue
 * is in degrees and the other parts run from 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GUI/CCControlExtension/CCControlUtils.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

TEST(ColourConversion, HSVFromRGB)
{
    struct Case {
        extension::RGBA in;
        HSV out;
    };
    const Case cases[] = {
        { { 1, 0, 0, 1 }, { 0, 1, 1 } },     { { 0, 0, 1, 1 }, { 240, 1, 1 } },
        { { 0, 0, 0, 1 }, { -1, 0, 0 } },    { { 0, 1, 0, 1 }, { 120, 1, 1 } },
        { { 1, 0, 1, 1 }, { 300, 1, 1 } },   { { 0.5, 0.25, 0.25, 1 }, { 0, 0.5, 0.5 } },
        { { 1, 0, 0.5, 1 }, { 330, 1, 1 } },
    };
    // Hue is worked out from the largest component and wrapped to stay positive: (1, 0, 0.5) gives
    // 60 * (0 - 0.5) / 1 = -30, which becomes 330. Black gets -1 instead.
    for (const Case& c : cases) {
        HSV h = CCControlUtils::HSVfromRGB(c.in);
        EXPECT_NEAR(h.h, c.out.h, 1e-9) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_NEAR(h.s, c.out.s, 1e-9);
        EXPECT_NEAR(h.v, c.out.v, 1e-9);
    }
    // a grey has no hue
    HSV grey = CCControlUtils::HSVfromRGB(extension::RGBA{ 0.5, 0.5, 0.5, 1 });
    // NaN differs from itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(grey.h));
    EXPECT_EQ(grey.s, 0);
}

TEST(ColourConversion, RGBFromHSV)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        HSV in;
        extension::RGBA out;
    };
    const Case cases[] = {
        { { 120, 1, 1 }, { 0, 1, 0, 1 } },       { { 360, 1, 0.5 }, { 0.5, 0, 0, 1 } },
        { { 200, 0, 0.5 }, { 0, 0, 0, 1 } },     { { nan, 0, 0.5 }, { 0.5, 0.5, 0.5, 1 } },
        { { 30, 1, 1 }, { 1, 0.5, 0, 1 } },      { { 90, 1, 1 }, { 0.5, 1, 0, 1 } },
        { { 180, 0.5, 1 }, { 0.5, 1, 1, 1 } },   { { 270, 1, 1 }, { 0.5, 0, 1, 1 } },
        { { 330, 1, 1 }, { 1, 0, 0.5, 1 } },     { { nan, 1, 1 }, { 1, 0, 0, 1 } },
    };
    // At saturation 0 the hue decides: NaN gives a grey of value v, while a number such as 200
    // gives black. With saturation, NaN and 360 both act as hue 0.
    for (const Case& c : cases) {
        extension::RGBA r = CCControlUtils::RGBfromHSV(c.in);
        EXPECT_NEAR(r.r, c.out.r, 1e-9) << c.in.h << "," << c.in.s << "," << c.in.v;
        EXPECT_NEAR(r.g, c.out.g, 1e-9);
        EXPECT_NEAR(r.b, c.out.b, 1e-9);
        EXPECT_EQ(r.a, 1);
    }
    // round trip through both
    for (double h = 0; h < 360; h += 37) {
        // Steps of 37 from 0 to 333 reach each of the six 60 degree sectors; s and v above 0 keep
        // the hue defined.
        extension::RGBA r = CCControlUtils::RGBfromHSV(HSV{ h, 0.8, 0.6 });
        HSV back = CCControlUtils::HSVfromRGB(r);
        EXPECT_NEAR(back.h, h, 1e-9);
        EXPECT_NEAR(back.s, 0.8, 1e-9);
        EXPECT_NEAR(back.v, 0.6, 1e-9);
    }
}

} // namespace
