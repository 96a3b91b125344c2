/*
 * Checks how a view fits a design size into a frame, how it turns design points into GL viewport
 * and scissor boxes, and how it turns raw touches into design-space touches for a delegate. The
 * conversions depend on the frame size being set first and the design size with its policy second,
 * since that pair fixes the scale and viewport offset. The GL tests read results back from GL
 * state and restore it afterwards. The touch tests feed ids and pixels in and inspect the calls a
 * recorder received; touch slots outlive a view, so their fixture frees them between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/CCDirectorHooks.h"
#include "platform/CCEGLViewProtocol.h"
#include "platform/CCGL.h"
#include "support/BareView.h"
#include "support/GLTestFixture.h"
#include "support/TouchRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

using TestView = BareView;

const float kTol = 1e-3f;

// One row holds the inputs (frame and requested design size, policy) and the expected results.
// Scale is frame pixels per design unit. For 1080 x 1920 and 640 x 960 the ratios are 1.6875 and
// 2: show-all takes the smaller, no-border the larger, exact-fit keeps both.
struct PolicyCase {
    const char* name;
    float frameW, frameH;
    float designW, designH;
    ResolutionPolicy policy;
    // The fixed-height and fixed-width policies use one axis' ratio for both axes and recompute
    // the other design side, rounded up: 1024 / 1.2 = 853.33 becomes 854.
    float scaleX, scaleY;
    // the design size after the policy
    float finalW, finalH;
    // In frame pixels and centred, so the origin goes negative when the scaled design is larger
    // than the frame. For 854 units at 1.2 the height is 1024.8, and (1024 - 1024.8) / 2 = -0.4.
    CCRect viewport;
    // In design units, the part of the design that lands on the frame. No-border at scale 2 shows
    // 1080 / 2 = 540 of 640 units, which leaves (640 - 540) / 2 = 50 cut off on each side as the
    // visible origin.
    CCSize visibleSize;
    CCPoint visibleOrigin;
};

// The game's 640 x 960 design on a few screens, one row per policy, then the
// classic landscape figures.
const PolicyCase kPolicyCases[] = {
    // 1080 x 1920: 1.6875 across, 2 down
    { "1080x1920 show-all", 1080, 1920, 640, 960, kResolutionShowAll, 1.6875f, 1.6875f, 640, 960,
      CCRect(0, 150, 1080, 1620), CCSize(640, 960), CCPoint(0, 0) },
    { "1080x1920 no-border", 1080, 1920, 640, 960, kResolutionNoBorder, 2, 2, 640, 960,
      CCRect(-100, 0, 1280, 1920), CCSize(540, 960), CCPoint(50, 0) },
    { "1080x1920 exact-fit", 1080, 1920, 640, 960, kResolutionExactFit, 1.6875f, 2, 640, 960,
      CCRect(0, 0, 1080, 1920), CCSize(640, 960), CCPoint(0, 0) },
    { "1080x1920 fixed height", 1080, 1920, 640, 960, kResolutionFitHeight, 2, 2, 540, 960,
      CCRect(0, 0, 1080, 1920), CCSize(540, 960), CCPoint(0, 0) },
    { "1080x1920 fixed width", 1080, 1920, 640, 960, kResolutionFitWidth, 1.6875f, 1.6875f, 640, 1138,
      CCRect(0, -0.1875f, 1080, 1920.375f), CCSize(640, 1138), CCPoint(0, 0) },
    // 768 x 1024: 1.2 across, 1.0667 down
    { "768x1024 show-all", 768, 1024, 640, 960, kResolutionShowAll, 1.066667f, 1.066667f, 640, 960,
      CCRect(42.66667f, 0, 682.6667f, 1024), CCSize(640, 960), CCPoint(0, 0) },
    { "768x1024 no-border", 768, 1024, 640, 960, kResolutionNoBorder, 1.2f, 1.2f, 640, 960,
      CCRect(0, -64, 768, 1152), CCSize(640, 853.3333f), CCPoint(0, 53.33333f) },
    { "768x1024 exact-fit", 768, 1024, 640, 960, kResolutionExactFit, 1.2f, 1.066667f, 640, 960,
      CCRect(0, 0, 768, 1024), CCSize(640, 960), CCPoint(0, 0) },
    { "768x1024 fixed height", 768, 1024, 640, 960, kResolutionFitHeight, 1.066667f, 1.066667f, 720, 960,
      CCRect(0, 0, 768, 1024), CCSize(720, 960), CCPoint(0, 0) },
    { "768x1024 fixed width", 768, 1024, 640, 960, kResolutionFitWidth, 1.2f, 1.2f, 640, 854,
      CCRect(0, -0.4f, 768, 1024.8f), CCSize(640, 854), CCPoint(0, 0) },
    // 750 x 1334
    { "750x1334 show-all", 750, 1334, 640, 960, kResolutionShowAll, 1.171875f, 1.171875f, 640, 960,
      CCRect(0, 104.5f, 750, 1125), CCSize(640, 960), CCPoint(0, 0) },
    { "750x1334 fixed height", 750, 1334, 640, 960, kResolutionFitHeight, 1.389583f, 1.389583f, 540, 960,
      CCRect(-0.1875f, 0, 750.375f, 1334), CCSize(540, 960), CCPoint(0, 0) },
    { "750x1334 fixed width", 750, 1334, 640, 960, kResolutionFitWidth, 1.171875f, 1.171875f, 640, 1139,
      CCRect(0, -0.3828125f, 750, 1334.765625f), CCSize(640, 1139), CCPoint(0, 0) },
    // same shape: every policy gives the plain scale
    { "1280x1920 no-border", 1280, 1920, 640, 960, kResolutionNoBorder, 2, 2, 640, 960,
      CCRect(0, 0, 1280, 1920), CCSize(640, 960), CCPoint(0, 0) },
    // the landscape figures
    { "960x640 show-all of 480x320", 960, 640, 480, 320, kResolutionShowAll, 2, 2, 480, 320,
      CCRect(0, 0, 960, 640), CCSize(480, 320), CCPoint(0, 0) },
    { "1136x640 no-border of 960x640", 1136, 640, 960, 640, kResolutionNoBorder, 1.183333f, 1.183333f, 960, 640,
      CCRect(0, -58.66667f, 1136, 757.3333f), CCSize(960, 540.8451f), CCPoint(0, 49.57746f) },
    { "1136x640 fixed height of 960x640", 1136, 640, 960, 640, kResolutionFitHeight, 1, 1, 1136, 640,
      CCRect(0, 0, 1136, 640), CCSize(1136, 640), CCPoint(0, 0) },
    { "1024x768 fixed width of 960x640", 1024, 768, 960, 640, kResolutionFitWidth, 1.066667f, 1.066667f, 960, 720,
      CCRect(0, 0, 1024, 768), CCSize(960, 720), CCPoint(0, 0) },
};

} // namespace

TEST(EGLViewProtocol, ResolutionPolicies)
{
    for (const PolicyCase& c : kPolicyCases) {
        SCOPED_TRACE(c.name);
        // A fresh view per row keeps one policy's adjusted design size from leaking into the next.
        TestView view;
        view.setFrameSize(c.frameW, c.frameH);
        view.setDesignResolutionSize(c.designW, c.designH, c.policy);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
        EXPECT_NEAR(view.getScaleX(), c.scaleX, kTol);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, kTol);
        // The getter returns the size after the policy, not the one passed in: fixed height on
        // 1080 x 1920 turns a width of 640 into 540.
        EXPECT_NEAR(view.getDesignResolutionSize().width, c.finalW, kTol);
        EXPECT_NEAR(view.getDesignResolutionSize().height, c.finalH, kTol);
        const CCRect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, kTol);
        EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, kTol);
        EXPECT_NEAR(vp.size.width, c.viewport.size.width, kTol);
        EXPECT_NEAR(vp.size.height, c.viewport.size.height, kTol);
        EXPECT_NEAR(view.getVisibleSize().width, c.visibleSize.width, kTol);
        EXPECT_NEAR(view.getVisibleSize().height, c.visibleSize.height, kTol);
        EXPECT_NEAR(view.getVisibleOrigin().x, c.visibleOrigin.x, kTol);
        EXPECT_NEAR(view.getVisibleOrigin().y, c.visibleOrigin.y, kTol);
        // the frame never changes
        EXPECT_EQ(view.getFrameSize().width, c.frameW);
        EXPECT_EQ(view.getFrameSize().height, c.frameH);
    }
}

// With only a frame size set, design units equal frame pixels, so the scale stays 1 and the
// visible area starts at 0. The comparisons are exact because no scaling arithmetic is involved.
TEST(EGLViewProtocol, BeforeAnyPolicyTheFrameIsTheDesign)
{
    TestView view;
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionUnKnown);
    view.setFrameSize(320, 480);
    EXPECT_EQ(view.getDesignResolutionSize().width, 320);
    EXPECT_EQ(view.getDesignResolutionSize().height, 480);
    EXPECT_EQ(view.getVisibleSize().width, 320);
    EXPECT_EQ(view.getVisibleOrigin().x, 0);
    EXPECT_EQ(view.getScaleX(), 1.0f);
}

namespace {
// The hook is a plain function without captured state, so what it saw goes into these file-level
// variables. A test that uses them must reset the counter first.
int s_designChanges = 0;
CCSize s_designSeen;
void recordDesignChange(CCEGLViewProtocol* pView)
{
    ++s_designChanges;
    s_designSeen = pView->getDesignResolutionSize();
}
} // namespace

TEST(EGLViewProtocol, ZeroDesignSizeChangesNothingAndTellsNobody)
{
    s_designChanges = 0;
    // Installed before the frame size is set, so the count of 1 below also shows that setFrameSize
    // does not call the hook.
    ccDirectorHooks().designResolutionChanged = &recordDesignChange;
    TestView view;
    view.setFrameSize(1080, 1920);
    view.setDesignResolutionSize(640, 960, kResolutionFitWidth);
    EXPECT_EQ(s_designChanges, 1);
    // the director sees the adjusted design size
    EXPECT_EQ(s_designSeen.height, 1138);

    // One zero side is enough to reject the call. The policy, scale and adjusted height from the
    // fixed-width call must all survive, and the hook must stay silent.
    view.setDesignResolutionSize(0, 960, kResolutionShowAll);
    view.setDesignResolutionSize(640, 0, kResolutionShowAll);
    // The hook table outlives this test, so the entry has to be cleared or later views would still
    // call recordDesignChange.
    ccDirectorHooks().designResolutionChanged = nullptr;
    EXPECT_EQ(s_designChanges, 1);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionFitWidth);
    EXPECT_NEAR(view.getScaleX(), 1.6875f, kTol);
    EXPECT_EQ(view.getDesignResolutionSize().height, 1138);

    // no hook: nothing to call
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);
    EXPECT_EQ(s_designChanges, 1);
}

TEST(EGLViewProtocol, ViewNameKeepsFortyNineCharactersAndIgnoresNoName)
{
    TestView view;
    EXPECT_EQ(view.viewName(), "");
    view.setViewName("main");
    EXPECT_EQ(view.viewName(), "main");
    view.setViewName(nullptr);
    view.setViewName("");
    EXPECT_EQ(view.viewName(), "main") << "no name leaves the old one";
    // 64 characters long, so the stored name must be cut after the 49th.
    const std::string longName = "a name that is much longer than the fifty characters kept for it";
    view.setViewName(longName.c_str());
    EXPECT_EQ(view.viewName(), longName.substr(0, 49));
}

// ---------------------------------------------------------------- GL side

class EGLViewProtocolGL : public GLTest {
protected:
    // GL state outlives the view that set it, so the viewport, scissor box and scissor switch are
    // put back before the base fixture tears down.
    void TearDown() override
    {
        glViewport(0, 0, 640, 960);
        glScissor(0, 0, 640, 960);
        glDisable(GL_SCISSOR_TEST);
        GLTest::TearDown();
    }
};

TEST_F(EGLViewProtocolGL, ViewportAndScissorInPoints)
{
    TestView view;
    view.setFrameSize(1080, 1920);
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);

    // Points are scaled and then shifted by the viewport origin: y is 0 * 1.6875 + 150 = 150, and
    // the height is 960 * 1.6875 = 1620.
    view.setViewPortInPoints(0, 0, 640, 960);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 150);
    EXPECT_EQ(vp[2], 1080);
    EXPECT_EQ(vp[3], 1620);

    // truncation toward zero: 16.875, 183.75, 168.75, 84.375
    view.setScissorInPoints(10, 20, 100, 50);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 16);
    EXPECT_EQ(box[1], 183);
    EXPECT_EQ(box[2], 168);
    EXPECT_EQ(box[3], 84);

    // The way back starts from the truncated integers, so it does not return the original points:
    // x is 16 / 1.6875 = 9.48 rather than 10, and y is (183 - 150) / 1.6875 = 19.56 rather than
    // 20.
    CCRect back = view.getScissorRect();
    EXPECT_NEAR(back.origin.x, 16 / 1.6875f, kTol);
    EXPECT_NEAR(back.origin.y, 33 / 1.6875f, kTol);
    EXPECT_NEAR(back.size.width, 168 / 1.6875f, kTol);
    EXPECT_NEAR(back.size.height, 84 / 1.6875f, kTol);

    // Setting a scissor box does not switch the scissor test on. The query follows GL's own
    // switch, even when it is flipped without going through the view.
    EXPECT_FALSE(view.isScissorEnabled());
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(view.isScissorEnabled());
}

TEST_F(EGLViewProtocolGL, OutOfRangePointsSaturate)
{
    TestView view;
    view.setFrameSize(640, 960);
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);
    // would be undefined as plain conversions; must neither trap nor wrap
    view.setViewPortInPoints(1e30f, -1e30f, 10, 10);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    // Only the signs are checked, not the exact limits: a wrapped conversion could flip them.
    EXPECT_GT(vp[0], 0);
    EXPECT_LT(vp[1], 0);
    // NaN has no nearest integer, so the expected result is 0.
    view.setScissorInPoints(NAN, 0, 10, 10);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    // glGetError reports and clears one flag per call, so the loop empties whatever the extreme
    // values raised before the fixture ends.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// ---------------------------------------------------------------- touches

namespace {

// Runs the touch tests on a show-all view with scale 1.6875 and a viewport starting at y 150. The
// helpers wrap the raw id and coordinate arrays, and the recorder keeps each delegate call for
// inspection.
class TouchTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setFrameSize(1080, 1920);
        view.setDesignResolutionSize(640, 960, kResolutionShowAll);
        view.setTouchDelegate(&recorder);
    }
    void TearDown() override
    {
        // free every slot for the next test: the table is process-wide
        view.setTouchDelegate(nullptr);
        // Cancels the id ranges used by these tests, in batches of ten: 126 ids make twelve full
        // batches and one of six. Ids that hold no slot are ignored. A new test that leaves
        // touches down must take its ids from these ranges, or their slots stay occupied for later
        // tests.
        std::vector<int> all;
        for (int id = -5; id < 100; ++id) {
            all.push_back(id);
        }
        for (int id = 1000; id < 1020; ++id) {
            all.push_back(id);
        }
        all.push_back(1 << 30);
        std::vector<float> zeros(all.size(), 0.0f);
        for (size_t i = 0; i < all.size(); i += 10) {
            int n = static_cast<int>(std::min<size_t>(10, all.size() - i));
            view.handleTouchesCancel(n, &all[i], &zeros[i], &zeros[i]);
        }
    }

    // Coordinates left out default to the middle of the surface, 540 x 960, which is (320, 480) in
    // design units. The resize keeps the values given and fills only the missing ones.
    void begin(std::vector<int> ids, std::vector<float> xs = {}, std::vector<float> ys = {})
    {
        xs.resize(ids.size(), 540.0f);
        ys.resize(ids.size(), 960.0f);
        view.handleTouchesBegin(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void move(std::vector<int> ids, std::vector<float> xs = {}, std::vector<float> ys = {})
    {
        xs.resize(ids.size(), 540.0f);
        ys.resize(ids.size(), 960.0f);
        view.handleTouchesMove(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    // Ends at the surface middle whatever the earlier position was, so an end can also move the
    // touch.
    void end(std::vector<int> ids)
    {
        std::vector<float> xs(ids.size(), 540.0f), ys(ids.size(), 960.0f);
        view.handleTouchesEnd(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    TestView view;
    TouchRecorder recorder;
};

} // namespace

TEST_F(TouchTable, PointsBecomeDesignCoordinates)
{
    // show-all of 640 x 960 on 1080 x 1920: scale 1.6875, viewport y 150
    begin({ 7 }, { 540.0f }, { 960.0f });
    ASSERT_EQ(recorder.calls.size(), 1u);
    const TouchRecorder::Touch& t = recorder.calls[0].touches.at(0);
    EXPECT_NEAR(t.point.x, 320, kTol);
    EXPECT_NEAR(t.point.y, 480, kTol);
    // a new touch starts from (0, 0), its start point is where it began
    EXPECT_EQ(t.previous.x, 0);
    EXPECT_EQ(t.previous.y, 0);
    EXPECT_NEAR(t.start.x, 320, kTol);
    EXPECT_NEAR(t.start.y, 480, kTol);
    EXPECT_TRUE(recorder.calls[0].nullEvent);

    // the border above the design area is outside it
    move({ 7 }, { 0.0f }, { 150.0f + 1620.0f + 16.875f });
    // Subtracting the viewport origin gives 1636.875, and 1636.875 / 1.6875 = 970. That is past
    // the design height of 960, so points are not clamped. The previous point is now where the
    // touch began.
    const TouchRecorder::Touch& m = recorder.calls.at(1).touches.at(0);
    EXPECT_NEAR(m.point.x, 0, kTol);
    EXPECT_NEAR(m.point.y, 970, kTol);
    EXPECT_NEAR(m.previous.x, 320, kTol);
    EXPECT_NEAR(m.start.y, 480, kTol);
}

TEST_F(TouchTable, NoBorderCropsFromANegativeOrigin)
{
    view.setDesignResolutionSize(640, 960, kResolutionNoBorder);
    // scale 2, viewport x -100: the surface's left edge is design x 50
    begin({ 1 }, { 0.0f }, { 0.0f });
    // (0 - (-100)) / 2 = 50, the same as the visible origin x for this policy.
    const TouchRecorder::Touch& t = recorder.calls.at(0).touches.at(0);
    EXPECT_NEAR(t.point.x, 50, kTol);
    EXPECT_NEAR(t.point.y, 0, kTol);
}

TEST_F(TouchTable, FiveSlotsSixthTouchIgnoredFreedSlotReused)
{
    // Ids far above the slot count show that the delegate sees slot numbers, not the ids passed
    // in: A to E become 0 to 4.
    const int A = 1000, B = 1001, C = 1002, D = 1003, E = 1004, F = 1005, G = 1006;
    begin({ A, B, C, D, E, F });
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.ids(0), (std::vector<int>{ 0, 1, 2, 3, 4 }));

    // the sixth has no slot for its whole life
    move({ F });
    EXPECT_EQ(recorder.calls.size(), 1u);
    end({ F });
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kEnded);
    EXPECT_TRUE(recorder.calls[1].touches.empty());

    // ending C frees slot 2, the next new touch gets it
    end({ C });
    EXPECT_EQ(recorder.ids(2), (std::vector<int>{ 2 }));
    begin({ G });
    // Slots 0, 1, 3 and 4 are still held, so slot 2 is the only one G can get.
    EXPECT_EQ(recorder.ids(3), (std::vector<int>{ 2 }));

    // moves keep the slot numbers
    move({ G, A, E });
    EXPECT_EQ(recorder.calls.at(4).phase, TouchRecorder::kMoved);
    // G, A and E hold slots 2, 0 and 4; the expected list is in ascending slot order, not in the
    // order of the event.
    EXPECT_EQ(recorder.ids(4), (std::vector<int>{ 0, 2, 4 }));
}

TEST_F(TouchTable, RepeatedBeganMakesNothing)
{
    begin({ 5 });
    begin({ 5 });
    EXPECT_EQ(recorder.calls.size(), 1u);
    // the same id twice in one event: one touch
    begin({ 6, 6 });
    ASSERT_EQ(recorder.calls.size(), 2u);
    // Id 5 still holds slot 0, so the single touch for id 6 lands in slot 1.
    EXPECT_EQ(recorder.ids(1), (std::vector<int>{ 1 }));
}

// Ends and moves differ on purpose here: an end reaches the delegate even with no matching touch,
// so a delegate must cope with an empty set, while a move without a match is dropped.
TEST_F(TouchTable, EndOfUnknownIdsStillDispatchesAnEmptySet)
{
    end({ 42, 43 });
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].phase, TouchRecorder::kEnded);
    EXPECT_TRUE(recorder.calls[0].touches.empty());
    // moves of unknown ids dispatch nothing
    move({ 42 });
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(TouchTable, CancelFreesTheSlotLikeEnd)
{
    // Ids 1 and 2 take slots 0 and 1. Cancelling id 2 must report slot 1 and leave slot 0 held, so
    // id 3 then gets slot 1.
    begin({ 1, 2 });
    int ids[] = { 2 };
    float xs[] = { 0 }, ys[] = { 0 };
    view.handleTouchesCancel(1, ids, xs, ys);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kCancelled);
    EXPECT_EQ(recorder.ids(1), (std::vector<int>{ 1 }));
    begin({ 3 });
    EXPECT_EQ(recorder.ids(2), (std::vector<int>{ 1 }));
}

TEST_F(TouchTable, ATouchOutlivesItsEndWhileSomeoneHoldsIt)
{
    // a consumer that keeps the touch it was given
    struct Keeper : public EGLTouchDelegate {
        CCTouch* kept = nullptr;
        void touchesBegan(CCSet* s, CCEvent*) override
        {
            kept = static_cast<CCTouch*>(s->anyObject());
            // Without its own reference the pointer could dangle once the end drops the table's
            // hold on the touch.
            kept->retain();
        }
        void touchesMoved(CCSet*, CCEvent*) override {}
        void touchesEnded(CCSet*, CCEvent*) override {}
        void touchesCancelled(CCSet*, CCEvent*) override {}
    } keeper;
    // The keeper lives only as long as the test body. TearDown removes the delegate before it
    // cancels anything, so no call reaches the keeper after that.
    view.setTouchDelegate(&keeper);
    begin({ 9 }, { 540.0f }, { 150.0f });
    end({ 9 });
    ASSERT_NE(keeper.kept, nullptr);
    // Only the keeper's reference is left, so the release at the end of the test frees the touch.
    EXPECT_EQ(keeper.kept->retainCount(), 1u);
    // it began at the design area's bottom edge and ended in its middle
    EXPECT_NEAR(keeper.kept->getStartLocationInView().y, 0, kTol);
    // The end event's own position, (960 - 150) / 1.6875 = 480, is stored in the touch, while its
    // start point stays at 0.
    EXPECT_NEAR(keeper.kept->getLocationInView().y, 480, kTol);
    keeper.kept->release();
}

TEST_F(TouchTable, MissingArraysOrDelegateAreHarmless)
{
    view.handleTouchesBegin(3, nullptr, nullptr, nullptr);
    view.handleTouchesMove(3, nullptr, nullptr, nullptr);
    view.handleTouchesEnd(3, nullptr, nullptr, nullptr);
    view.handleTouchesCancel(-1, nullptr, nullptr, nullptr);
    // The two calls come from the end and the cancel, which dispatch even with nothing to report;
    // the begin and the move stay silent.
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_TRUE(recorder.calls[0].touches.empty());

    view.setTouchDelegate(nullptr);
    begin({ 1 });
    end({ 1 });
    view.setTouchDelegate(&recorder);
    // the touch came and went without a delegate: its slot is free again
    begin({ 2 });
    // Index 2 shows that nothing was recorded while the delegate was gone, and slot 0 shows that
    // the table was still kept up to date in the meantime.
    EXPECT_EQ(recorder.ids(2), (std::vector<int>{ 0 }));
}
