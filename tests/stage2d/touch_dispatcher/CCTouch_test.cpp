/*
 * Checks that a touch keeps its start, previous and current points across updates, and that its GL
 * getters convert through ccDirectorHooks(). The hooks are shared state: the second test expects
 * convertToGL to be null on entry, sets view and function in turn, and puts both back before it
 * ends. It uses EXPECT throughout, so a failed check still reaches those resets.
 */
#include <gtest/gtest.h>

#include "platform/CCDirectorHooks.h"
#include "support/BareView.h"
#include "touch_dispatcher/CCTouch.h"

using namespace stage2d;

TEST(Touch, SetTouchInfoKeepsStartAndPrevious)
{
    CCTouch touch;
    EXPECT_EQ(touch.getID(), 0);
    touch.setTouchInfo(3, 10, 20);
    EXPECT_EQ(touch.getID(), 3);
    EXPECT_TRUE(touch.getLocationInView().equals(CCPoint(10, 20)));
    // Before the first call the touch holds the origin, and that becomes the previous point.
    EXPECT_TRUE(touch.getPreviousLocationInView().equals(CCPoint(0, 0)));
    EXPECT_TRUE(touch.getStartLocationInView().equals(CCPoint(10, 20)));

    touch.setTouchInfo(3, 15, 18);
    EXPECT_TRUE(touch.getLocationInView().equals(CCPoint(15, 18)));
    EXPECT_TRUE(touch.getPreviousLocationInView().equals(CCPoint(10, 20)));
    // the start point is fixed by the first call only
    EXPECT_TRUE(touch.getStartLocationInView().equals(CCPoint(10, 20)));
}

namespace {
CCPoint touchFlipIn960(const CCPoint& p)
{
    return CCPoint(p.x, 960 - p.y);
}
} // namespace

TEST(Touch, GLLocationsGoThroughTheDirector)
{
    CCTouch touch;
    touch.setTouchInfo(0, 100, 200);
    touch.setTouchInfo(0, 110, 190);
    CCEGLViewProtocol* const savedView = ccDirectorHooks().view;
    // without a director or a view the points come back as they are
    ccDirectorHooks().view = nullptr;
    EXPECT_TRUE(touch.getLocation().equals(CCPoint(110, 190)));
    {
        // without a director, flipped within the design height of the view
        test::BareView view;
        view.setFrameSize(480, 320);
        view.setDesignResolutionSize(240, 160, kResolutionShowAll);
        // The design height of 160 counts, not the frame's 320: 160 - 190 = -30, and 160 - 200 =
        // -40 for the start.
        EXPECT_TRUE(touch.getLocation().equals(CCPoint(110, -30)));
        EXPECT_TRUE(touch.getStartLocation().equals(CCPoint(100, -40)));
    }
    EXPECT_EQ(ccDirectorHooks().view, nullptr) << "a view that goes is forgotten";
    ccDirectorHooks().view = savedView;

    ccDirectorHooks().convertToGL = &touchFlipIn960;
    EXPECT_TRUE(touch.getLocation().equals(CCPoint(110, 770)));
    EXPECT_TRUE(touch.getPreviousLocation().equals(CCPoint(100, 760)));
    EXPECT_TRUE(touch.getStartLocation().equals(CCPoint(100, 760)));
    // Both points are flipped before subtracting, (110, 770) less (100, 760); unflipped, y would
    // be -10.
    EXPECT_TRUE(touch.getDelta().equals(CCPoint(10, 10)));
    ccDirectorHooks().convertToGL = nullptr;
}
