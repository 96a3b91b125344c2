#include <gtest/gtest.h>

#include <vector>

#include "CCDirector.h"
#include "platform/linux/EAGLView.h"
#include "touch_dispatcher/CCTouch.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::TestApplication;

namespace {

std::vector<int> pixelAt(const std::vector<unsigned char>& pixels, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return { pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] };
}

} // namespace

// The whole start-up path on a real headless surface: the view goes to the
// director, the design resolution sets the window, the frame clock runs the
// main loop, frames are presented, and the end takes the view down.
TEST(DirectorOnTheView, RunsScalesPresentsAndEndsTheView)
{
    // a surface of our own: nothing cached may belong to another context
    ASSERT_TRUE(test::sharedGLContext()->makeCurrent());
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
    CCPoolManager::purgePoolManager();

    TestApplication application;
    CCManualClock clock;
    CCDirectorCaller::setClockSource(&clock);

    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 320, 480), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
                                              false, nullptr, false, 0);
    ASSERT_NE(pView, nullptr);
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    pGLView->setFrameSize(static_cast<float>(pView->getWidth()), static_cast<float>(pView->getHeight()));

    CCDirector* director = CCDirector::sharedDirector();
    std::shared_ptr<bool> directorGone = DeathWatch::attach(director);
    {
        test::LogCapture quiet;
        director->setOpenGLView(pGLView);
    }
    EXPECT_EQ(director->getOpenGLView(), pGLView);
    EXPECT_EQ(director->getWinSize().width, 320);

    // the game's design size, shown at half scale
    pGLView->setDesignResolutionSize(640, 960, kResolutionShowAll);
    EXPECT_EQ(director->getWinSize().width, 640);
    EXPECT_EQ(director->getWinSize().height, 960);
    EXPECT_EQ(director->getVisibleSize().height, 960);

    CCScene* scene = CCScene::create();
    // the lower left quarter of the design area
    scene->addChild(ColourQuad::create(ccc4f(1, 0, 0, 1), CCSizeMake(320, 480)));
    director->runWithScene(scene);
    EXPECT_EQ(application.runEventLoop(2), 2u);
    EXPECT_EQ(director->getTotalFrames(), 2u);

    std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 320u * 480 * 4);
    EXPECT_EQ(pixelAt(pixels, 320, 80, 120), (std::vector<int>{ 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(pixels, 320, 170, 250), (std::vector<int>{ 0, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(pixels, 320, 300, 460), (std::vector<int>{ 0, 0, 0, 255 }));

    director->end();
    application.runEventLoop(5);
    EXPECT_TRUE(*directorGone);
    EXPECT_EQ(EAGLView::sharedEGLView(), nullptr) << "the view was taken off the screen";
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller(), nullptr) << "the frame clock stopped";

    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
}

// A design size set on the view before the director exists is the window
// size of the director made afterwards, and a touch reads the same GL point
// before and after the director comes.
TEST(DirectorOnTheView, TakesTheDesignSizeSetBeforeItExisted)
{
    ASSERT_TRUE(test::sharedGLContext()->makeCurrent());
    ccGLInvalidateStateCache();
    CCPoolManager::purgePoolManager();
    TestApplication application;
    CCManualClock clock;
    CCDirectorCaller::setClockSource(&clock);

    stage2d_test::RecordingView view;
    view.setFrameSize(320, 480);
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);

    CCTouch touch;
    touch.setTouchInfo(0, 100, 200);
    EXPECT_TRUE(touch.getLocation().equals(ccp(100, 760))) << "flipped within the design height";

    CCDirector* director = CCDirector::sharedDirector();
    std::shared_ptr<bool> directorGone = DeathWatch::attach(director);
    EXPECT_EQ(director->getWinSize().width, 640);
    EXPECT_EQ(director->getWinSize().height, 960);

    {
        test::LogCapture quiet;
        director->setOpenGLView(&view);
    }
    EXPECT_EQ(director->getWinSize().width, 640);
    EXPECT_EQ(director->getWinSize().height, 960);
    director->setProjection(kCCDirectorProjection2D);  // 3D shows slightly more than the design area
    const CCPoint viaDirector = touch.getLocation();
    EXPECT_NEAR(viaDirector.x, 100, 0.01);
    EXPECT_NEAR(viaDirector.y, 760, 0.01);

    director->end();
    director->mainLoop();
    EXPECT_TRUE(*directorGone);
    CCDirectorCaller::destroy();
    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
    glViewport(0, 0, 640, 960);
    ccGLInvalidateStateCache();
}
