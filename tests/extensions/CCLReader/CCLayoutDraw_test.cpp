#include <gtest/gtest.h>

#include <vector>

#include "CCLReader/CCNodeManager.h"
#include "LayoutTestSupport.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCImage.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::RGBA;

namespace {

class LayoutDrawTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({dir.path(), stage2d_test::layoutFixtureDir()});
    }
    void TearDown() override
    {
        CCNodeManager::SharedManager()->ClearAllCache();
        CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        DirectorTest::TearDown();
    }

    void writeSolidPng(const std::string& name, int size, unsigned char r, unsigned char g, unsigned char b)
    {
        std::vector<unsigned char> pixels(size * size * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = 255;
        }
        CCImage image;
        ASSERT_TRUE(image.initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData, size,
                                            size, 8));
        ASSERT_TRUE(image.saveToFile((dir.path() + name).c_str(), false));
    }

    TempDir dir;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(LayoutDrawTest, AnInstancedLayoutDrawsWhatItDescribes)
{
    writeSolidPng("green.png", 40, 0, 255, 0);
    stage2d::test::LogCapture quiet; // the missing image
    CCScene* scene = dynamic_cast<CCScene*>(CCNodeManager::SharedManager()->CreateNode("draw", nullptr, nullptr));
    ASSERT_NE(nullptr, scene);
    director->runWithScene(scene);
    frame();

    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255}, black = {0, 0, 0, 255};
    EXPECT_PIXEL_NEAR(100, 100, red, 3);
    EXPECT_PIXEL_NEAR(290, 450, red, 3);
    EXPECT_PIXEL_NEAR(560, 880, blue, 3);
    EXPECT_PIXEL_NEAR(630, 950, blue, 3);
    EXPECT_PIXEL_NEAR(530, 850, black, 3);
    // The item is centred on the middle, above the red quarter.
    EXPECT_PIXEL_NEAR(335, 495, green, 3);
    EXPECT_PIXEL_NEAR(305, 465, green, 3);
    EXPECT_PIXEL_NEAR(345, 505, black, 3);
    EXPECT_PIXEL_NEAR(500, 200, black, 3); // the hidden white layer is not drawn
}

} // namespace
