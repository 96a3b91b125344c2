/*
 * Drives CCScrollView through its setters and through simulated touches, and checks where its
 * container ends up. A view is a fixed window over a container layer, and the container's position
 * is the content offset that most checks read. Touches first have to cross a distance threshold,
 * then drag the container; a release starts a glide that advances once per frame() and may end in
 * a bounce back. Delegates count the notifications along the way. Nested views, clipping, pausing
 * and the check on the container type are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GUI/CCScrollView/CCScrollView.h"
#include "actions/CCActionInterval.h"
#include "ScrollTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using scroll_test::ButtonLayer;
using scroll_test::Log;
using scroll_test::ScrollSceneTest;
using stage2d_test::ColourQuad;

namespace {

// Counts callbacks so that tests can tell a missing notification from a doubled one. The view is
// kept only for comparing addresses and is not retained.
class CountingDelegate : public CCScrollViewDelegate {
public:
    void scrollViewDidScroll(CCScrollView* v) override
    {
        ++scrolls;
        last = v;
    }
    void scrollViewDidZoom(CCScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
    CCScrollView* last = nullptr;
};

// A view with zoom limits other than 1, which nothing else sets.
class ZoomableView : public CCScrollView {
public:
    // The limits are protected members of the base, which is why a subclass has to set them.
    // Passing no container makes the view create its own layer.
    static ZoomableView* create(CCSize size)
    {
        ZoomableView* v = new ZoomableView();
        v->initWithViewSize(size, nullptr);
        v->autorelease();
        v->m_fMinScale = 0.5f;
        v->m_fMaxScale = 3.0f;
        return v;
    }
};

class ScrollViewTest : public ScrollSceneTest {
protected:
    // A view of 200 x 300 at (100, 100) over a container of 400 x 1000.
    CCScrollView* makeView(CCScrollViewDirection dir = kCCScrollViewDirectionBoth, CCNode* parent = nullptr)
    {
        // The offset may run from (200 - 400, 300 - 1000) = (-200, -700), which shows the
        // content's top right, to (0, 0), which shows its bottom left. The numbers in the tests
        // below build on these bounds. Without a parent the view goes directly into the scene.
        CCScrollView* v = CCScrollView::create(CCSize(200, 300), nullptr);
        v->setPosition(ccp(100, 100));
        v->setContentSize(CCSize(400, 1000));
        v->setDirection(dir);
        (parent ? parent : static_cast<CCNode*>(scene))->addChild(v);
        return v;
    }
};

TEST_F(ScrollViewTest, ConstructionMakesATouchTargetWithALayerContainer)
{
    CCScrollView* v = CCScrollView::create();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->isTouchPassThrough());
    EXPECT_TRUE(v->isTouchEnabled());
    EXPECT_TRUE(v->isTouchChildrenEnabled());
    EXPECT_EQ(v->getViewSize().width, 200);
    EXPECT_TRUE(v->isBounceable());
    EXPECT_TRUE(v->isClippingToBounds());
    EXPECT_EQ(v->getDirection(), kCCScrollViewDirectionBoth);
    ASSERT_NE(dynamic_cast<CCLayer*>(v->getContainer()), nullptr);
    EXPECT_EQ(v->getContainer()->getParent(), v);
    EXPECT_TRUE(v->getContainer()->getAnchorPoint().equals(CCPointZero));

    // other children go into the container, anchored at their corner
    CCNode* child = CCNode::create();
    v->addChild(child, 3, 9);
    EXPECT_EQ(child->getParent(), v->getContainer());
    EXPECT_EQ(child->getTag(), 9);
    EXPECT_TRUE(child->getAnchorPoint().equals(CCPointZero));

    // the content size is the container's; the view size is the node's own
    v->setContentSize(CCSize(500, 700));
    EXPECT_EQ(v->getContainer()->getContentSize().height, 700);
    EXPECT_EQ(v->getContentSize().height, 700);
    // The qualified call bypasses the view's override, which answers for the container, and reads
    // the size of the window itself.
    EXPECT_EQ(v->CCNode::getContentSize().height, 200);

    // The factor is static and so shared by all views; a negative value is stored as its
    // magnitude.
    CCScrollView::setScrollDirectionAdjust(-2);
    EXPECT_EQ(CCScrollView::getScrollDirectionAdjust(), 2);
}

TEST_F(ScrollViewTest, OffsetsClampOnlyWithoutBounceAndNotifyTheDelegate)
{
    CCScrollView* v = makeView();
    CountingDelegate d;
    v->setDelegate(&d);
    EXPECT_TRUE(v->minContainerOffset().equals(ccp(200 - 400, 300 - 1000)));
    EXPECT_TRUE(v->maxContainerOffset().equals(CCPointZero));

    // Both coordinates lie outside the bounds, 50 above 0 and -900 below -700, yet a bounceable
    // view takes them as they are.
    v->setContentOffset(ccp(50, -900));
    EXPECT_TRUE(v->getContentOffset().equals(ccp(50, -900)));
    EXPECT_EQ(d.scrolls, 1);
    EXPECT_EQ(d.last, v);

    v->setBounceable(false);
    v->setContentOffset(ccp(50, -900));
    // Without bounce each axis is clamped by itself: 50 to 0 and -900 to -700.
    EXPECT_TRUE(v->getContentOffset().equals(ccp(0, -700)));
    v->setContentOffset(ccp(-500, 10));
    EXPECT_TRUE(v->getContentOffset().equals(ccp(-200, 0)));
    // Three offsets were set and three notifications came, so clamped ones are reported too.
    EXPECT_EQ(d.scrolls, 3);

    // a container smaller than the view: clamping sticks to the min offset,
    // relocation puts x at 0 and the top edge at the view's top
    v->setContentSize(CCSize(100, 100));
    v->setContentOffset(ccp(-30, -30));
    // The minimum is now (200 - 100, 300 - 100) = (100, 200), above the maximum of 0. The two
    // bounds contradict each other, and the minimum wins.
    EXPECT_TRUE(v->getContentOffset().equals(ccp(100, 200)));
    // Bounce has to be on again, or the next offset would be clamped before relocateContainer()
    // gets to see it.
    v->setBounceable(true);
    v->setContentOffset(ccp(-30, -30));
    v->relocateContainer(false);
    EXPECT_TRUE(v->getContentOffset().equals(ccp(0, 200)));

    // the visible part of the container
    v->setContentSize(CCSize(400, 1000));
    // The window now shows container x from 100 to 300 and y from 500 to 800. The node at x = 150
    // is inside; the one spanning 50 to 60 ends left of it.
    v->setContentOffset(ccp(-100, -500));
    CCNode* inside = CCNode::create();
    inside->setContentSize(CCSize(10, 10));
    inside->setPosition(ccp(150, 600));
    CCNode* outside = CCNode::create();
    outside->setContentSize(CCSize(10, 10));
    outside->setPosition(ccp(50, 600));
    EXPECT_TRUE(v->isNodeVisible(inside));
    EXPECT_FALSE(v->isNodeVisible(outside));
    v->setDelegate(nullptr);
}

TEST_F(ScrollViewTest, ADelegateThatDiesFirstLeavesItsViewsWithoutOne)
{
    CCScrollView* first = makeView();
    CCScrollView* second = makeView();
    // Allocated on the heap so that the test chooses the moment it dies, while both views still
    // point to it.
    auto* d = new CountingDelegate();
    first->setDelegate(d);
    second->setDelegate(d);
    {
        // a copy serves none of the original's views
        CountingDelegate copy(*d);
    }
    first->setContentOffset(ccp(-10, -10));
    // The copy's destructor has run by now; had the copy shared the registration, it would have
    // detached the original and this would be 0.
    EXPECT_EQ(d->scrolls, 1);
    delete d;
    EXPECT_EQ(first->getDelegate(), nullptr);
    EXPECT_EQ(second->getDelegate(), nullptr);
    // These would call into freed memory if either view still held the deleted delegate.
    first->setContentOffset(ccp(-20, -20));
    second->setContentOffset(ccp(-20, -20));

    // a view that dies first is forgotten by its delegate, and a view moved
    // to another delegate by the first
    CountingDelegate kept;
    CountingDelegate other;
    first->setDelegate(&kept);
    second->setDelegate(&kept);
    // Moving to another delegate must also take the view off the first one's list, or the first
    // would later clear a link that is no longer its own.
    second->setDelegate(&other);
    first->removeFromParentAndCleanup(true);
    second->setContentOffset(ccp(-30, -30));
    EXPECT_EQ(kept.scrolls, 0);
    EXPECT_EQ(other.scrolls, 1);
    second->setDelegate(nullptr);
}

TEST_F(ScrollViewTest, AnimatedOffsetsMoveOverFramesNotifyingEachFrame)
{
    CCScrollView* v = makeView();
    CountingDelegate d;
    v->setDelegate(&d);
    v->setContentOffset(ccp(-100, -400), true);
    EXPECT_EQ(d.scrolls, 0) << "no immediate notification";
    EXPECT_TRUE(v->getContentOffset().equals(CCPointZero));
    // Two frames, because the first tick of something newly started only sets its clock going; the
    // offset should then lie strictly between start and goal.
    frame();
    frame();
    const CCPoint mid = v->getContentOffset();
    EXPECT_LT(mid.x, 0);
    EXPECT_GT(mid.x, -100);
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_NEAR(v->getContentOffset().x, -100, 0.01);
    EXPECT_NEAR(v->getContentOffset().y, -400, 0.01);
    // Taken once the movement is over, so that further frames can show whether a notifying step is
    // still scheduled.
    const int settled = d.scrolls;
    EXPECT_GE(settled, 9) << "per frame plus once at the end";
    frame();
    frame();
    EXPECT_EQ(d.scrolls, settled) << "the animation step unscheduled itself";
    v->setDelegate(nullptr);
}

TEST_F(ScrollViewTest, ZoomKeepsTheCentreFixedWithinTheLimits)
{
    CCScrollView* plain = makeView();
    CountingDelegate d;
    plain->setDelegate(&d);
    // The request of 2 is clamped to 1, so the scale does not change, but the delegate is still
    // told: the early return compares the requested scale, not the clamped one.
    plain->setZoomScale(2.0f);
    EXPECT_EQ(plain->getZoomScale(), 1.0f) << "default limits are 1";
    EXPECT_EQ(d.zooms, 1);
    plain->setDelegate(nullptr);

    ZoomableView* v = ZoomableView::create(CCSize(200, 200));
    scene->addChild(v);
    v->setContentSize(CCSize(400, 400));
    CountingDelegate z;
    v->setDelegate(&z);
    v->setZoomScale(2.0f);
    EXPECT_EQ(v->getZoomScale(), 2.0f);
    // the view's centre (100, 100) stays over container point (100, 100)
    EXPECT_NEAR(v->getContentOffset().x, -100, 0.01);
    EXPECT_NEAR(v->getContentOffset().y, -100, 0.01);
    EXPECT_EQ(z.zooms, 1);
    // Keeping the centre fixed moves the container, so one zoom also reports one scroll.
    EXPECT_EQ(z.scrolls, 1);
    v->setZoomScale(2.0f);
    EXPECT_EQ(z.zooms, 1) << "same scale: nothing";
    v->setZoomScale(10.0f);
    EXPECT_EQ(v->getZoomScale(), 3.0f);

    // animated: a tween of 0.15 s over frames
    v->setZoomScale(1.0f, true);
    EXPECT_EQ(v->getZoomScale(), 3.0f);
    for (int i = 0; i < 15; ++i) {
        frame();
    }
    EXPECT_NEAR(v->getZoomScale(), 1.0f, 1e-4);
    // Back at scale 1 the same centring gives 100 - 100 = 0.
    EXPECT_NEAR(v->getContentOffset().x, 0, 0.01);
    v->setDelegate(nullptr);
}

TEST_F(ScrollViewTest, ReleasedDragDeceleratesPerFrameWhateverTheFrameTime)
{
    CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
    // Starting at the lower bound leaves 700 points to glide before the upper end could interfere.
    v->setContentOffset(ccp(0, -700));
    const float t = thresholdPoints();
    // cross the threshold (moves nothing), then move 20 points up
    touch(0, 200, 200);
    touch(1, 200, 200 + t + 2);
    EXPECT_TRUE(v->isTouchMoved());
    EXPECT_NEAR(v->getContentOffset().y, -700, 0.01) << "no jump when the threshold is crossed";
    // From 202 + t to 222 + t is 20 points, and that last step is also the speed the glide starts
    // with.
    touch(1, 200, 222 + t);
    EXPECT_NEAR(v->getContentOffset().y, -680, 0.6);
    const float speed = v->getScrollDistance().y;
    EXPECT_NEAR(speed, 20, 0.6);
    touch(2, 200, 222 + t);
    EXPECT_FALSE(v->isDragging());

    // the scheduler's first tick of a new entry only starts its timer; after
    // that, frames of very different lengths each take one step
    frame();
    EXPECT_NEAR(v->getContentOffset().y, -680, 0.6);
    float expected = v->getContentOffset().y;
    float dist = speed;
    // A glide scaled by time would differ widely between these frames. Here they step by 20, 19,
    // 18.05 and 17.15 points, whatever their length.
    const double dts[] = { 1.0 / 60, 0.5, 1.0 / 240, 0.1 };
    for (double dt : dts) {
        frame(dt);
        // The step is taken with the current speed and the damping follows, so the first step is
        // the full 20.
        expected += dist;
        dist *= 0.95f;
        EXPECT_NEAR(v->getContentOffset().y, expected, 0.01);
    }
    // it stops once the speed is at most 1 point per frame
    for (int i = 0; i < 80; ++i) {
        frame();
    }
    const float rest = v->getContentOffset().y;
    frame();
    EXPECT_EQ(v->getContentOffset().y, rest);
    EXPECT_GT(rest, -680 + 100);
}

TEST_F(ScrollViewTest, DecelerationStopsAtTheBounceZoneAndRelocates)
{
    CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
    v->setContentOffset(ccp(0, -40));
    const float t = thresholdPoints();
    touch(0, 200, 200);
    touch(1, 200, 200 + t + 2);
    touch(1, 200, 230 + t);  // 28 up: towards the max inset at 60
    touch(2, 200, 230 + t);
    // The drag leaves the offset at -12. Steps of 28, 26.6 and 25.27 take it to 16, 42.6 and
    // 67.87, past 60, where the glide ends and the way back to 0 begins.
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_NEAR(v->getContentOffset().y, 0, 0.01) << "bounced back to the max offset";

    // deceleration off: a released drag stays in the bounce zone
    v->SetDeaccelerateScrollingEnabled(false);
    // The same 28 point drag, now from 0. With no glide after the release, nothing brings the
    // content back.
    touch(0, 200, 200);
    touch(1, 200, 200 + t + 2);
    touch(1, 200, 230 + t);
    touch(2, 200, 230 + t);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_NEAR(v->getContentOffset().y, 28, 0.6);
    // a cancelled drag is still relocated at once
    touch(0, 200, 200);
    touch(1, 200, 200 + t + 2);
    touch(1, 200, 210 + t);
    touch(3, 200, 210 + t);
    // No frame runs between the cancel and this check, so the relocation cannot be an animated
    // one.
    EXPECT_NEAR(v->getContentOffset().y, 0, 0.01);
}

// A tap that stops a glide past an end (or a cancelled press) brings the
// content back within its bounds, as the end of a drag does.
TEST_F(ScrollViewTest, APressThatStopsAGlidePastAnEndBringsItBackAtItsRelease)
{
    for (const bool cancelled : { false, true }) {
        SCOPED_TRACE(cancelled ? "cancelled" : "released");
        CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
        // The drag of 8 points ends exactly at the maximum of 0, so anything beyond it comes from
        // the glide alone.
        v->setContentOffset(ccp(0, -8));
        const float t = thresholdPoints();
        touch(0, 200, 200);
        touch(1, 200, 200 + t + 2);
        touch(1, 200, 210 + t);
        touch(2, 200, 210 + t);
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        // Asserted because the press below only means something while the content is out of
        // bounds. Steps of 8, 7.6 and so on keep it below the zone's end at 60, where it would
        // turn back by itself.
        ASSERT_GT(v->getContentOffset().y, 0) << "gliding past the end";
        touch(0, 200, 200);
        // A frame with the finger down: the glide has been stopped, but the content is not yet due
        // to return.
        frame();
        touch(cancelled ? 3 : 2, 200, 200);
        for (int i = 0; i < 60; ++i) {
            frame();
        }
        EXPECT_NEAR(v->getContentOffset().y, 0, 0.01);
        // The next round adds its own view at the same place, so this one has to leave first.
        v->removeFromParentAndCleanup(true);
    }
}

// Content flicked past its end glides there and goes back within its
// bounds; its size changed at any frame of that (a list refreshed), it
// comes to rest within the new bounds. Content placed outright during an
// animated scroll stays where it was put.
TEST_F(ScrollViewTest, ContentResizedWhileItGlidesComesToRestWithinItsNewBounds)
{
    // With a window 300 high the new minimum offsets are -200, 50 and -1700: a shorter range,
    // content smaller than the view, and a longer range.
    for (const float height : { 500.0f, 250.0f, 2000.0f }) {
        bool gliding = true;
        int resized = 0;
        // Repeats the same flick with a new view, resizing two frames later in each round, until
        // the resize would come after the glide has ended. At 0 the size changes right after the
        // release.
        for (int resizeAt = 0; gliding; resizeAt += 2) {
            SCOPED_TRACE("made " + std::to_string(height) + " high at frame " + std::to_string(resizeAt));
            CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
            v->setContentOffset(ccp(0, -650));
            // the finger goes down: towards the min offset at -700
            float y = 330;
            touch(0, 200, y);
            for (int i = 0; i < 3; ++i) {
                y -= 60;
                touch(1, 200, y);
                frame();
            }
            touch(2, 200, y);
            for (int i = 0; i < resizeAt; ++i) {
                const float before = v->getContentOffset().y;
                frame();
                // (at rest, back at its end: a change of size from here on
                // is no longer made while it glides)
                const float after = v->getContentOffset().y;
                // Overwritten in each frame, so only the last frame before the resize decides. A
                // frame without movement at the start of the glide does not end the search.
                gliding = after != before && after != -700;
            }
            if (!gliding) {
                v->removeFromParentAndCleanup(true);
                break;
            }
            ++resized;
            // Only the size is changed here; the view itself has to notice that the glide or
            // bounce under way aims at outdated bounds.
            v->setContentSize(CCSize(400, height));
            for (int i = 0; i < 120; ++i) {
                frame();
            }
            const float at = v->getContentOffset().y;
            const float lo = v->minContainerOffset().y;
            // An offset within the bounds equals its own clamped value. For the 250 high content
            // the minimum is 50, above 0, so only 50 itself passes: 0 would be clamped to 50 and
            // fail.
            EXPECT_EQ(at, std::max(std::min(at, 0.0f), lo)) << "at rest at " << at << ", bounds " << lo << " .. 0";
            v->removeFromParentAndCleanup(true);
        }
        // Guards against an empty test: the resize has to have hit the glide at frames 0, 2, 4 and
        // 6 at least.
        EXPECT_GE(resized, 4) << "changes made while it glides";
    }

    CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
    v->setContentOffset(ccp(0, -400), true);
    frame();
    // Set while the animation towards -400 is running. If that went on, it would pull the content
    // away from -100 within the next 30 frames.
    v->setContentOffset(ccp(0, -100));
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_EQ(v->getContentOffset().y, -100);
}

TEST_F(ScrollViewTest, ATapReachesTheLayerInsideAndADragTakesItAway)
{
    Log log;
    CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
    // The button fills the window and records the phases it receives, so the log shows who owned
    // the touch.
    v->addChild(ButtonLayer::create("button", &log, CCRect(0, 0, 200, 300)));
    CountingDelegate d;
    v->setDelegate(&d);

    touch(0, 150, 150);
    // The press was handed on to a layer inside the container while the view itself stays the
    // touch target.
    EXPECT_TRUE(v->isTouchDistributed());
    touch(2, 150, 150);
    EXPECT_EQ(log, (Log{ "button:began", "button:ended" }));
    log.clear();

    const float t = thresholdPoints();
    touch(0, 150, 150);
    touch(1, 150, 150 + t - 2);  // short of the threshold: the button keeps it
    EXPECT_EQ(log, (Log{ "button:began" })) << "moves never reach the layers inside";
    EXPECT_EQ(d.scrolls, 0);
    // Crossing the threshold turns the press into a drag: the button is cancelled so that it will
    // not also fire at the release.
    touch(1, 150, 150 + t + 2);
    EXPECT_EQ(log, (Log{ "button:began", "button:cancelled" }));
    EXPECT_EQ(v->getContentOffset().y, 0) << "the threshold step moves nothing";
    // Ten points beyond the step that crossed the threshold, and only these ten scroll.
    touch(1, 150, 160 + t + 2);
    EXPECT_NEAR(v->getContentOffset().y, 10, 0.6);
    touch(3, 150, 160 + t + 2);
    EXPECT_EQ(log.size(), 2u) << "the cancelled button hears nothing more";
    v->setDelegate(nullptr);

    // outside the view rectangle the view is no target
    touch(0, 50, 50);
    touch(2, 50, 50);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ScrollViewTest, NestedViewsArbitrateByDirection)
{
    Log log;
    CCScrollView* outer = makeView(kCCScrollViewDirectionVertical);
    outer->setContentOffset(ccp(0, -400));
    CCScrollView* inner = CCScrollView::create(CCSize(200, 100), nullptr);
    inner->setDirection(kCCScrollViewDirectionHorizontal);
    inner->setContentSize(CCSize(800, 100));
    inner->setPosition(ccp(0, 450));  // world (100, 150) .. (300, 250)
    outer->addChild(inner);
    inner->addChild(ButtonLayer::create("button", &log, CCRect(0, 0, 800, 100)));

    const float t = thresholdPoints();
    // mostly horizontal: the inner view scrolls, the outer stays
    touch(0, 250, 200);
    // Sideways past the threshold by 3 points but only 1 point up, so the inner, horizontal view
    // claims the drag.
    touch(1, 250 - t - 3, 201);
    EXPECT_TRUE(inner->isTouchMoved());
    EXPECT_FALSE(outer->isTouchMoved());
    touch(1, 200 - t - 3, 201);
    EXPECT_NEAR(inner->getContentOffset().x, -50, 0.6);
    EXPECT_EQ(outer->getContentOffset().y, -400);
    EXPECT_EQ(outer->getContentOffset().x, 0);
    touch(2, 200 - t - 3, 201);
    EXPECT_EQ(log, (Log{ "button:began", "button:cancelled" }));
    log.clear();
    // The release left the inner view gliding. Placing it outright stops that and gives the second
    // half a known start, which is checked again at its end.
    inner->setContentOffset(ccp(-50, 0));
    frame();

    // diagonal but mostly vertical, past both thresholds: the inner view
    // declines (the outer's vertical bit) and the outer takes over
    touch(0, 200, 200);
    // Both distances exceed the threshold, t + 1 across and 1.5 times that down, so the larger one
    // has to decide.
    touch(1, 200 - (t + 1), 200 - 1.5f * (t + 1));
    EXPECT_FALSE(inner->isTouchMoved());
    EXPECT_TRUE(outer->isTouchMoved());
    EXPECT_EQ(log, (Log{ "button:began", "button:cancelled" }));
    // Another 30 points down, taken entirely by the outer view: -400 - 30 = -430.
    touch(1, 200 - (t + 1), 170 - 1.5f * (t + 1));
    EXPECT_NEAR(outer->getContentOffset().y, -430, 0.6);
    EXPECT_EQ(inner->getContentOffset().x, -50);
    touch(2, 200 - (t + 1), 170 - 1.5f * (t + 1));
}

TEST_F(ScrollViewTest, VerticalInsideVerticalTheInnerMovesFirst)
{
    CCScrollView* outer = makeView(kCCScrollViewDirectionVertical);
    outer->setContentOffset(ccp(0, -400));
    CCScrollView* inner = CCScrollView::create(CCSize(200, 100), nullptr);
    inner->setDirection(kCCScrollViewDirectionVertical);
    inner->setContentSize(CCSize(200, 800));
    // The inner range is 100 - 800 = -700 to 0, so from -300 it can move either way and has no
    // reason to pass the drag on.
    inner->setContentOffset(ccp(0, -300));
    inner->setPosition(ccp(0, 450));
    outer->addChild(inner);
    const float t = thresholdPoints();
    touch(0, 200, 180);
    // Crosses the threshold; the 20 points from 182 + t to 202 + t then take the inner view from
    // -300 to -280.
    touch(1, 200, 182 + t);
    touch(1, 200, 202 + t);
    EXPECT_TRUE(inner->isTouchMoved());
    EXPECT_NEAR(inner->getContentOffset().y, -280, 0.6);
    EXPECT_EQ(outer->getContentOffset().y, -400);
    touch(2, 200, 202 + t);
}

TEST_F(ScrollViewTest, DirectionAdjustScalesHorizontalDistancesAndTheThreshold)
{
    CCScrollView* v = makeView(kCCScrollViewDirectionHorizontal);
    CCScrollView::setScrollDirectionAdjust(0.5f);
    const float t = thresholdPoints(0.5f);  // compared with half the distance
    touch(0, 200, 200);
    // Halved, this is t - 1 and falls short; the next move of 2 * t + 2 counts as t + 1 and
    // passes.
    touch(1, 200 + 2 * t - 2, 200);
    EXPECT_FALSE(v->isTouchMoved());
    touch(1, 200 + 2 * t + 2, 200);
    EXPECT_TRUE(v->isTouchMoved());
    touch(2, 200 + 2 * t + 2, 200);

    // with r = 0 every move is past the threshold, even for a None view
    CCScrollView::setScrollDirectionAdjust(0.0f);
    v->setDirection(kCCScrollViewDirectionNone);
    touch(0, 200, 200);
    // A single point is enough here.
    touch(1, 200, 201);
    EXPECT_TRUE(v->isTouchMoved());
    touch(2, 200, 201);
}

TEST_F(ScrollViewTest, FingersBeyondTheThirdAreRefusedAndAPinchKeepsTheDefaultZoom)
{
    CCScrollView* v = makeView();
    touch(0, 150, 150, 1);
    touch(0, 250, 250, 2);
    // A second finger turns the drag into a pinch, so dragging ends.
    EXPECT_FALSE(v->isDragging());
    // Spreads the fingers, but with both zoom limits at 1 the scale has nowhere to go.
    touch(1, 280, 280, 2);
    EXPECT_EQ(v->getZoomScale(), 1.0f);
    touch(0, 200, 200, 3);
    touch(0, 210, 210, 4);
    EXPECT_EQ(v->getContainer()->getPosition().x, 0);
    // Lifts all four fingers, the refused one included, so that nothing is left over to disturb
    // the next drag.
    for (int id = 1; id <= 4; ++id) {
        touch(2, 150, 150, id);
    }
    // all released: a fresh drag works again
    touch(0, 150, 150);
    EXPECT_TRUE(v->isDragging());
    v->setTouchEnabled(false);
    // Turning touch off drops the drag in progress at once, without waiting for the finger to
    // lift.
    EXPECT_FALSE(v->isDragging());
    touch(2, 150, 150);
}

TEST_F(ScrollViewTest, DrawingIsClippedToTheViewRectangle)
{
    CCScrollView* v = makeView();
    v->addChild(ColourQuad::create(ccc4f(1, 0, 0, 1), CCSize(400, 1000)));
    // Puts the quad at world x 0 to 400 and y -300 to 700. The black points checked below lie
    // within that area, so only the clipping can keep them from being red.
    v->setContentOffset(ccp(-100, -400));
    frame();
    const stage2d::test::RGBA red{ 255, 0, 0, 255 };
    const stage2d::test::RGBA black{ 0, 0, 0, 255 };
    EXPECT_PIXEL_NEAR(150, 150, red, 3);
    EXPECT_PIXEL_NEAR(290, 390, red, 3);
    EXPECT_PIXEL_NEAR(90, 150, black, 3);
    EXPECT_PIXEL_NEAR(310, 150, black, 3);
    EXPECT_PIXEL_NEAR(150, 410, black, 3);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor goes off after the view";

    // inside an enclosing clip, only the intersection shows
    CCScrollView* outer = CCScrollView::create(CCSize(100, 100), nullptr);
    outer->setPosition(ccp(400, 500));
    scene->addChild(outer);
    CCScrollView* inner = CCScrollView::create(CCSize(100, 100), nullptr);
    inner->setPosition(ccp(50, 50));  // world 450..550
    outer->addChild(inner);
    inner->addChild(ColourQuad::create(ccc4f(0, 1, 0, 1), CCSize(100, 100)));
    // The outer window covers x 400 to 500 and y 500 to 600, the inner one x 450 to 550 and y 550
    // to 650. They share 450 to 500 by 550 to 600: the first point lies in it, the others only in
    // the inner window.
    frame();
    const stage2d::test::RGBA green{ 0, 255, 0, 255 };
    EXPECT_PIXEL_NEAR(475, 575, green, 3);
    EXPECT_PIXEL_NEAR(525, 575, black, 3);
    EXPECT_PIXEL_NEAR(475, 625, black, 3);

    v->setClippingToBounds(false);
    frame();
    EXPECT_PIXEL_NEAR(90, 150, red, 3);
}

TEST_F(ScrollViewTest, PassThroughViewsLetTheSearchReachTheContainer)
{
    Log log;
    CCScrollView* v = makeView(kCCScrollViewDirectionVertical);
    ButtonLayer* button = ButtonLayer::create("button", &log, CCRect(0, 0, 200, 300));
    v->addChild(button);
    // Coordinates are the view's own, so (50, 50) is inside the 200 x 300 window and (250, 50) is
    // right of it.
    EXPECT_EQ(v->getTouchedTarget(50, 50), v) << "the container is never searched";
    EXPECT_EQ(v->getTouchedTarget(250, 50), nullptr);
    v->setTouchPassThrough(true);
    EXPECT_EQ(v->getTouchedTarget(50, 50), button);
    EXPECT_EQ(v->getTouchedTarget(50, 350), nullptr) << "clipped: nothing outside the view";
    EXPECT_TRUE(v->isTouchChildrenEnabled());
}

TEST_F(ScrollViewTest, PauseAndResumeReachTheContainerAndItsChildren)
{
    CCScrollView* v = makeView();
    CCNode* child = CCNode::create();
    v->addChild(child);
    child->runAction(CCMoveBy::create(1.0f, ccp(100, 0)));
    // Lets the move action start, so that the pause interrupts something that is running.
    frame();
    v->pause(nullptr);
    const float x = child->getPositionX();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    // Compared exactly: a paused action must not add even a fraction. The child hangs in the
    // container, so the pause has to reach two levels down.
    EXPECT_EQ(child->getPositionX(), x);
    v->resume(nullptr);
    frame();
    frame();
    EXPECT_GT(child->getPositionX(), x);
}

TEST_F(ScrollViewTest, AContainerThatIsNoLayerStopsTheProgram)
{
    // The block runs in a child process that is expected to abort with this message on its error
    // output, so the test run itself survives. A plain CCNode stands in for the container, which
    // has to be a CCLayer.
    EXPECT_DEATH(
        {
            CCScrollView* v = new CCScrollView();
            v->initWithViewSize(CCSize(100, 100), CCNode::create());
        },
        "ScrollView Container Must be Layer");
}

} // namespace
