#ifndef STAGE2D_TESTS_DRAW_NODES_DRAWTESTSUPPORT_H
#define STAGE2D_TESTS_DRAW_NODES_DRAWTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "CCDirector.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "stage2d/textures/TextureTestSupport.h"

namespace stage2d {
namespace test {

// Drawing tests on a cleared 640 x 960 surface with an orthographic
// projection; the primitives' program, colour and point size are reset
// afterwards.
class DrawTest : public TextureTest {
protected:
    void TearDown() override
    {
        ccDrawFree();
        ccDrawColor4F(1, 1, 1, 1);
        CCDirector::sharedDirector()->setContentScaleFactor(1);
        ccPointSize(1);
        TextureTest::TearDown();
    }

    // Whether any pixel within `radius` of (x, y) has the colour: for thin
    // lines, whose exact pixels depend on the rasteriser.
    static ::testing::AssertionResult litNear(int x, int y, const RGBA& colour, int radius = 1)
    {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                if (nearColor(readPixel(x + dx, y + dy), colour, 8)) {
                    return ::testing::AssertionSuccess();
                }
            }
        }
        return ::testing::AssertionFailure() << "no pixel near (" << x << "," << y << ") is " << toString(colour)
                                             << "; the pixel there is " << toString(readPixel(x, y));
    }

    static const RGBA kRed;
    static const RGBA kGreen;
    static const RGBA kBlue;
    static const RGBA kWhite;
    static const RGBA kNone;
};

inline const RGBA DrawTest::kRed = {255, 0, 0, 255};
inline const RGBA DrawTest::kGreen = {0, 255, 0, 255};
inline const RGBA DrawTest::kBlue = {0, 0, 255, 255};
inline const RGBA DrawTest::kWhite = {255, 255, 255, 255};
inline const RGBA DrawTest::kNone = {0, 0, 0, 0};

} // namespace test
} // namespace stage2d

#endif
