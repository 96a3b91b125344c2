/*
 * Builds a scene from the layout named "draw", runs it for one frame and probes single pixels to
 * check where each coloured area starts and stops.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CCLReader/CCNodeManager.h"
#include "LayoutTestSupport.h"
#include "layers_scenes_transitions_nodes/CCScene.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::RGBA;

namespace {

using LayoutDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(LayoutDrawTest, AnInstancedLayoutDrawsWhatItDescribes)
{
    writeSolidPng("green.png", 40, 40, {0, 255, 0, 255});
    stage2d::test::LogCapture quiet; // the missing image
    CCScene* scene = dynamic_cast<CCScene*>(CCNodeManager::SharedManager()->CreateNode("draw", nullptr, nullptr));
    // The cast also gives null when the layout's root is not a scene, so the test stops before
    // running it.
    ASSERT_NE(nullptr, scene);
    director->runWithScene(scene);
    frame();

    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255}, black = {0, 0, 0, 255};
    EXPECT_PIXEL_NEAR(100, 100, red, 3);
    EXPECT_PIXEL_NEAR(290, 450, red, 3);
    EXPECT_PIXEL_NEAR(560, 880, blue, 3);
    EXPECT_PIXEL_NEAR(630, 950, blue, 3);
    // With blue found at (560, 880), this bounds the blue area's near corner.
    EXPECT_PIXEL_NEAR(530, 850, black, 3);
    // The item is centred on the middle, above the red quarter.
    EXPECT_PIXEL_NEAR(335, 495, green, 3);
    EXPECT_PIXEL_NEAR(305, 465, green, 3);
    // Five pixels beyond 340 and 500, where a 40-pixel square centred on (320, 480) ends.
    EXPECT_PIXEL_NEAR(345, 505, black, 3);
    EXPECT_PIXEL_NEAR(500, 200, black, 3); // the hidden white layer is not drawn
}

} // namespace
