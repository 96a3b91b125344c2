/*
 * Drives scene transitions frame by frame through a director and checks what each one does to the
 * scene leaving and the scene coming in. The fixture starts with A running and B waiting, and both
 * scenes write their life cycle calls and draws to one shared log. A typical test hands a
 * transition to the director, steps its actions to a chosen time, reads positions, scales, grids
 * or pixels there, then runs on until the incoming scene runs alone. Reading the log also empties
 * it, so each expected list covers only the calls since the last read. Frame order matters
 * throughout: one frame enters the transition, a zero step starts its actions, and the switch to
 * the incoming scene comes a frame after the actions finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CCCamera.h"
#include "CCDirector.h"
#include "effects/CCGrid.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "layers_scenes_transitions_nodes/CCTransitionPageTurn.h"
#include "layers_scenes_transitions_nodes/CCTransitionProgress.h"
#include "misc_nodes/CCProgressTimer.h"
#include "misc_nodes/CCRenderTexture.h"
#include "cocoa/CCArray.h"
#include "sprite_nodes/CCSprite.h"
#include "support/DirectorTestSupport.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

using namespace stage2d;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;
using stage2d_test::LoggingScene;

namespace {

using Log = std::vector<std::string>;

// The expected positions, grid sizes and pixel boundaries are worked out from this window size. It
// is taller than wide, and the tile and page grids depend on that.
const float kW = 640;
const float kH = 960;
// EaseOut with rate 2 at half time
const float kEasedHalf = std::sqrt(0.5f);

// Keeps the order of the remaining entries, so a test can compare life cycle calls exactly without
// knowing how many frames were drawn in between. Any entry containing ":draw" is dropped,
// whichever scene wrote it.
Log withoutDraws(const Log& log)
{
    Log out;
    for (const std::string& entry : log) {
        if (entry.find(":draw") == std::string::npos) {
            out.push_back(entry);
        }
    }
    return out;
}

// A director running scene A, with scene B ready to come in.
class TransitionTest : public DirectorTest {
protected:
    // B is retained straight after its creation, before any further frame, since nothing else
    // holds it until a test puts it in a transition. The closing takeLog throws away the entries
    // of A's own start, so every test begins with an empty log.
    void SetUp() override
    {
        DirectorTest::SetUp();
        a = LoggingScene::create("A", &log);
        director->runWithScene(a);
        frame();
        a->retain();
        b = LoggingScene::create("B", &log);
        b->retain();
        takeLog();
    }

    // Both scenes are released before the base class takes the director down. A is skipped when a
    // test has already given up its hold, because a second release would be one too many.
    void TearDown() override
    {
        if (holdA) {
            a->release();
        }
        b->release();
        DirectorTest::TearDown();
    }

    // Replaces A with the transition and runs it to time t of its actions:
    // the frame that enters it, the actions' first (zero) step, then t.
    void enterAndRunTo(CCTransitionScene* transition, float t)
    {
        // A fatal gtest assertion leaves only the function it stands in, and that function must
        // return void. This is why the helper has no result and the transition is checked before
        // it is handed over.
        ASSERT_NE(transition, nullptr);
        director->replaceScene(transition);
        frame();
        ASSERT_EQ(director->getRunningScene(), transition);
        // The actions take their first step as time zero, so this frame uses that step up. Without
        // it the following frame would be the first step, and the scenes would not yet stand at t.
        frame(0);
        if (t > 0) {
            frame(t);
        }
    }

    // Frames until B runs on its own; false if that never happens.
    bool runToEnd(int maxFrames = 200) { return runUntilRunning(b, maxFrames); }

    // Frames until the scene runs on its own.
    bool runUntilRunning(CCScene* scene, int maxFrames = 200)
    {
        // The default limit of 200 frames at 0.05 seconds gives ten seconds, well beyond the
        // longest duration used here, which is two. The limit keeps a transition that never hands
        // over from hanging the test. The loop also covers the extra frame between the end of the
        // actions and the switch.
        for (int i = 0; i < maxFrames && director->getRunningScene() != scene; ++i) {
            frame(0.05);
        }
        return director->getRunningScene() == scene;
    }

    bool dispatching() { return director->getTouchDispatcher()->isDispatchEvents(); }

    // a and b are held by the test, so they outlive the transitions
    LoggingScene* a = nullptr;
    LoggingScene* b = nullptr;
    // Cleared by a test that releases A itself, so that TearDown leaves A alone.
    bool holdA = true;
};

} // namespace

// ------------------------------------------------------------ life cycle

TEST_F(TransitionTest, ReplaceSceneLetsTheTransitionEnterAndExitBothScenesAndEndsWithTheInScene)
{
    // Dropping the test's own hold lets A really die in the switch, which is what puts "A:dealloc"
    // in the log below. From here on A is alive only as long as the director or the transition
    // keeps it.
    a->release();
    holdA = false;
    CCTransitionScene* t = CCTransitionMoveInL::create(0.5f, b);
    // The watches are read after the objects may be gone, when the raw pointers can no longer be
    // used to ask.
    auto transitionGone = DeathWatch::attach(t);
    auto outGone = DeathWatch::attach(a);

    director->replaceScene(t);
    frame();
    EXPECT_EQ(director->getRunningScene(), t);
    EXPECT_EQ(t->getOutScene(), a);
    EXPECT_EQ(t->getInScene(), b);
    // the director sends A nothing; the transition leaves A and brings B in,
    // then draws A under B
    EXPECT_EQ(takeLog(), (Log{ "A:exitStart", "B:enter", "A:draw", "B:draw" }));
    EXPECT_FALSE(dispatching()) << "no touches reach any scene during a transition";

    // finish hides the out scene; the replacement waits for the next tick
    for (int i = 0; i < 100 && a->isVisible(); ++i) {
        frame(0.05);
    }
    ASSERT_FALSE(a->isVisible());
    EXPECT_EQ(director->getRunningScene(), t) << "never replaced within the tick that finished";
    EXPECT_EQ(withoutDraws(takeLog()), Log{});

    frame(0.05);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(*transitionGone);
    EXPECT_TRUE(*outGone);
    EXPECT_EQ(withoutDraws(takeLog()), (Log{ "A:exit", "B:enterDone", "A:cleanup", "A:dealloc" }))
        << "B gets no second enter";
    EXPECT_TRUE(dispatching());
    EXPECT_TRUE(b->isRunning());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->getPosition().x, 0);
    EXPECT_EQ(b->getPosition().y, 0);

    frame();
    EXPECT_EQ(takeLog(), Log{ "B:draw" });
}

TEST_F(TransitionTest, PushedTransitionLeavesTheOutSceneForAPop)
{
    // Pushing instead of replacing keeps A on the stack under the transition. A therefore gets its
    // exit but no cleanup, and it must be visible again although the fade hid it halfway.
    director->pushScene(CCTransitionFade::create(0.2f, b));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(withoutDraws(takeLog()), (Log{ "A:exitStart", "B:enter", "A:exit", "B:enterDone" }))
        << "no cleanup for the scene below";
    EXPECT_TRUE(a->isVisible()) << "shown again for the pop";

    director->popScene();
    frame();
    EXPECT_EQ(director->getRunningScene(), a);
    // B was on top and is popped for good, so it is cleaned up before A enters. A then gets a full
    // enter and enterDone, like any scene that is returned to.
    EXPECT_EQ(withoutDraws(takeLog()), (Log{ "B:exitStart", "B:exit", "B:cleanup", "A:enter", "A:enterDone" }));
}

TEST_F(TransitionTest, EndingTheDirectorMidTransitionExitsTheAbandonedInScene)
{
    CCTransitionScene* t = CCTransitionSlideInL::create(1, b);
    auto transitionGone = DeathWatch::attach(t);
    enterAndRunTo(t, 0.5f);
    takeLog();

    // The call to end only asks for the shutdown; the main loop that follows carries it out. A's
    // "exitStart" is absent from the expected list because it was logged when the transition
    // entered, and that part of the log has already been taken. B has entered but never got its
    // "enterDone", yet it still leaves with both exit calls.
    director->end();
    director->mainLoop();
    EXPECT_TRUE(*transitionGone) << "its actions no longer hold it";
    const Log expected{ "A:exit", "B:exitStart", "B:exit", "A:cleanup", "B:cleanup" };
    EXPECT_EQ(withoutDraws(takeLog()), expected);
    EXPECT_FALSE(b->isRunning());
}

// The same with a transition into a transition: each scene the two show
// leaves once, and both transitions go.
TEST_F(TransitionTest, EndingTheDirectorMidNestedTransitionExitsEachSceneOnce)
{
    // Both transitions are created while A runs, so A is the out scene of each of them. If each
    // one sent A away on its own, "A:exit" would appear twice.
    CCTransitionScene* inner = CCTransitionSlideInL::create(2, b);
    auto innerGone = DeathWatch::attach(inner);
    CCTransitionScene* outer = CCTransitionFade::create(1, inner);
    auto outerGone = DeathWatch::attach(outer);
    // A quarter of the outer fade's time lies in its first half, when the inner transition has
    // entered but is not yet shown. B has therefore entered through the inner one and has to be
    // taken out through it as well.
    enterAndRunTo(outer, 0.25f);
    takeLog();

    director->end();
    director->mainLoop();
    EXPECT_TRUE(*outerGone);
    EXPECT_TRUE(*innerGone);
    const Log expected{ "A:exit", "B:exitStart", "B:exit", "A:cleanup", "B:cleanup" };
    EXPECT_EQ(withoutDraws(takeLog()), expected);
    EXPECT_FALSE(b->isRunning());
}

// A switch asked for while a transition is under way first brings it to its
// end, as its own end would, in the order its end has: pushed over it, the
// scene pushed goes over its in scene, which a pop brings back; put in its
// place, the scene replaces the in scene.
TEST_F(TransitionTest, AScenePushedOverOrPutInPlaceOfATransitionUnderWayFollowsItsEnd)
{
    LoggingScene* c = LoggingScene::create("C", &log);
    // C is pushed, popped and later used as a replacement, so the test holds it itself to keep it
    // alive between those uses.
    c->retain();
    CCTransitionScene* t = CCTransitionMoveInL::create(1, b);
    auto transitionGone = DeathWatch::attach(t);
    enterAndRunTo(t, 0.5f);
    takeLog();

    director->pushScene(c);
    frame();
    EXPECT_EQ(director->getRunningScene(), c);
    // The first three entries are the transition's normal end, which makes B the settled scene.
    // Only then does B leave for C. B gets no cleanup, since it stays on the stack under C, which
    // the stack size of two confirms.
    EXPECT_EQ(withoutDraws(takeLog()),
              (Log{ "A:exit", "B:enterDone", "A:cleanup", "B:exitStart", "B:exit", "C:enter", "C:enterDone" }));
    EXPECT_TRUE(*transitionGone);
    EXPECT_EQ(director->getSceneStackSize(), 2u);
    EXPECT_TRUE(c->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_FALSE(a->isRunning());
    EXPECT_EQ(b->getPosition().x, 0) << "where the transition's end puts it";

    director->popScene();
    frame();
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(withoutDraws(takeLog()), (Log{ "C:exitStart", "C:exit", "C:cleanup", "B:enter", "B:enterDone" }));
    EXPECT_TRUE(b->isRunning());
    EXPECT_FALSE(c->isRunning());
    EXPECT_TRUE(dispatching());

    CCTransitionScene* back = CCTransitionMoveInL::create(1, a);
    director->replaceScene(back);
    frame();
    // Half a second is less than the transition's one second, so it is still under way when C is
    // put in its place.
    frame(0.5f);
    EXPECT_TRUE(a->isRunning());
    takeLog();
    director->replaceScene(c);
    frame();
    EXPECT_EQ(director->getRunningScene(), c);
    // Here A is the incoming scene of the interrupted transition. It first gets its "enterDone"
    // and then leaves at once. Unlike B in the push above, it is also cleaned up, because a
    // replaced scene does not stay on the stack.
    EXPECT_EQ(withoutDraws(takeLog()), (Log{ "B:exit", "A:enterDone", "B:cleanup", "A:exitStart", "A:exit",
                                             "A:cleanup", "C:enter", "C:enterDone" }));
    EXPECT_TRUE(c->isRunning());
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(a->getPosition().x, 0);
    c->release();
}

// A node that runs a call when it exits or is cleaned up.
class ActingNode : public CCNode {
public:
    static ActingNode* create()
    {
        // Follows the usual two-step creation: the caller gets an autoreleased node and must add
        // it to a parent before the pool drains if it is to live on.
        ActingNode* node = new ActingNode();
        node->init();
        node->autorelease();
        return node;
    }
    void onExit() override
    {
        // The base class goes first, so the node has already left the stage when the call runs and
        // asks the director for another scene.
        CCNode::onExit();
        if (onExitCall) {
            // Moving the call into a local keeps the callable alive on the stack until it returns,
            // even if what it does affects the node that held it.
            std::function<void()> call = std::move(onExitCall);
            call();
        }
    }
    void cleanup() override
    {
        CCNode::cleanup();
        if (onCleanupCall) {
            std::function<void()> call = std::move(onCleanupCall);
            call();
        }
    }
    std::function<void()> onExitCall;
    std::function<void()> onCleanupCall;
};

// A scene asked for by a handler the director's switch runs (the leaving
// scene's exit or cleanup) takes the stage on the next frame, from the scene
// the switch brought in: that one runs a frame, and no scene runs but the
// running one.
TEST_F(TransitionTest, ASceneAskedForWhileTheDirectorSwitchesScenesComesAFrameLater)
{
    // The two flags span four cases: the switch is either a plain replace or the hand-over at a
    // transition's end, and the request comes either from the leaving scene's exit or from its
    // later cleanup.
    struct Case {
        const char* name;
        bool throughTransition;
        bool fromCleanup;
    };
    for (const Case& c : { Case{ "a plain replace, from an exit", false, false },
                           Case{ "a plain replace, from a cleanup", false, true },
                           Case{ "a transition handing over, from an exit", true, false },
                           Case{ "a transition handing over, from a cleanup", true, true } }) {
        SCOPED_TRACE(c.name);
        LoggingScene* pushed = LoggingScene::create("C", &log);
        pushed->retain();
        ActingNode* node = ActingNode::create();
        a->addChild(node);
        (c.fromCleanup ? node->onCleanupCall : node->onExitCall) = [this, pushed] { director->pushScene(pushed); };
        if (c.throughTransition) {
            // With 0.5 and then 0.6 seconds the actions pass their one second. The transition has
            // finished by then, but the switch to B is left for the frame below, so both kinds of
            // case reach that frame with B about to take over.
            enterAndRunTo(CCTransitionMoveInL::create(1, b), 0.5f);
            frame(0.6f); // the transition's end, which asks for B
        } else {
            director->replaceScene(b);
        }
        takeLog();
        frame();
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_TRUE(b->isRunning());
        EXPECT_FALSE(a->isRunning());
        EXPECT_FALSE(pushed->isRunning());
        // This log is only searched for A's cleanup and not compared whole, because the plain
        // replace and the hand-over log different entries during this frame.
        const Log cleaned = withoutDraws(takeLog());
        EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), "A:cleanup"), cleaned.end()) << "A left for good";
        frame();
        EXPECT_EQ(director->getRunningScene(), pushed);
        EXPECT_TRUE(pushed->isRunning());
        EXPECT_FALSE(b->isRunning());
        // The pushed scene gets an ordinary switch from B, with no cleanup for B. The push was
        // thus kept until B had settled, and was not worked into the switch that was still going
        // on.
        EXPECT_EQ(withoutDraws(takeLog()), (Log{ "B:exitStart", "B:exit", "C:enter", "C:enterDone" }));
        director->popScene();
        frame();
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_TRUE(b->isRunning());
        EXPECT_FALSE(pushed->isRunning());
        pushed->release();
        // the next case starts from A again
        director->replaceScene(a);
        frame();
        ASSERT_TRUE(a->isRunning());
        takeLog();
    }
}

TEST_F(TransitionTest, TransitionsIntoANullOrTheRunningSceneAreRefused)
{
    // One creator for each of several kinds of transition, including ones with extra arguments
    // such as a colour, an orientation or a direction, so that the refusal is checked through
    // different create functions.
    const std::vector<std::function<CCTransitionScene*(CCScene*)>> creators = {
        [](CCScene* s) { return CCTransitionScene::create(1, s); },
        [](CCScene* s) { return CCTransitionMoveInR::create(1, s); },
        [](CCScene* s) { return CCTransitionSlideInB::create(1, s); },
        [](CCScene* s) { return CCTransitionCrossFade::create(1, s); },
        [](CCScene* s) { return CCTransitionFadeDown::create(1, s); },
        [](CCScene* s) { return CCTransitionSplitRows::create(1, s); },
        [](CCScene* s) { return CCTransitionFade::create(1, s, ccRED); },
        [](CCScene* s) { return CCTransitionSceneOriented::create(1, s, kCCTransitionOrientationRightOver); },
        [](CCScene* s) { return CCTransitionZoomFlipAngular::create(1, s, kCCTransitionOrientationLeftOver); },
        [](CCScene* s) { return CCTransitionProgressRadialCW::create(1, s); },
        [](CCScene* s) { return CCTransitionProgressInOut::create(1, s); },
        [](CCScene* s) { return CCTransitionPageTurn::create(1, s, true); },
    };
    // The count is taken before any attempt. A refused transition that had kept hold of A would
    // show up as a higher count in the same round.
    const unsigned int held = a->retainCount();
    for (size_t i = 0; i < creators.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(creators[i](nullptr), nullptr);
        EXPECT_EQ(creators[i](a), nullptr) << "the running scene cannot come in again";
        EXPECT_EQ(a->retainCount(), held) << "a refused transition keeps nothing";
        EXPECT_NE(creators[i](b), nullptr);
        // Drains the autorelease pool so that the accepted transition into B goes away now.
        // Otherwise a hold it has on A could still count when the next round compares A's retain
        // count.
        CCPoolManager::sharedPoolManager()->pop();
    }
}

TEST_F(TransitionTest, WithoutARunningSceneTheOutSceneIsANewEmptyScene)
{
    director->popScene(); // the stack empties: the director ends
    director->mainLoop();
    // The main loop has torn the old director down, so the fixture's pointer and its death watch
    // are moved to the new one before anything else uses them.
    director = CCDirector::sharedDirector();
    directorGone = DeathWatch::attach(director);
    takeLog();

    CCTransitionScene* t = CCTransitionScene::create(1, b);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getOutScene(), nullptr);
    EXPECT_NE(t->getOutScene(), b);
    EXPECT_FALSE(t->getOutScene()->isRunning());
    EXPECT_EQ(t->getOutScene()->getChildrenCount(), 0u);
    EXPECT_TRUE(t->isInSceneOnTop());
}

TEST_F(TransitionTest, DurationsThatAreNotFiniteAndPositiveMakeACut)
{
    // The unusable values all become a duration of zero, whether they are no number, endless or
    // negative. None of them may reach the actions, which divide the elapsed time by their
    // duration.
    for (float d : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2.0f }) {
        SCOPED_TRACE(d);
        CCTransitionScene* t = CCTransitionShrinkGrow::create(d, b);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getDuration(), 0.0f);
    }

    // Checks the effect and not only the stored number: the fade has to hand over to B within five
    // frames, and no NaN may have found its way into B's scale.
    director->replaceScene(CCTransitionFade::create(std::numeric_limits<float>::quiet_NaN(), b));
    EXPECT_TRUE(runToEnd(5));
    EXPECT_TRUE(std::isfinite(b->getScale()));
}

// ------------------------------------------------------------ geometry at mid-time

TEST_F(TransitionTest, MovesAndSlidesPlaceTheScenesAlongTheirEasedPathsAtMidTime)
{
    // The expected positions are those of each scene at half the duration, and inOnTop tells which
    // of the two scenes is drawn last.
    struct Case {
        const char* name;
        std::function<CCTransitionScene*(CCScene*)> create;
        CCPoint in;
        CCPoint out;
        bool inOnTop;
    };
    // About 0.7071, the share of the way covered at half time. A move from the left starts at -640
    // and then stands at -640 x 0.2929, about -187.5, while the scene leaving stays at 0.
    const float e = kEasedHalf;
    // Slides travel half a point less than the window. The tolerance of 0.05 is tight enough to
    // notice: with the full width the scene leaving would be off by 0.5 x 0.7071, about 0.35.
    const float sw = kW - 0.5f;
    const float sh = kH - 0.5f;
    const std::vector<Case> cases = {
        { "move in L", [](CCScene* s) { return CCTransitionMoveInL::create(1, s); }, ccp(-kW * (1 - e), 0), ccp(0, 0), true },
        { "move in R", [](CCScene* s) { return CCTransitionMoveInR::create(1, s); }, ccp(kW * (1 - e), 0), ccp(0, 0), true },
        { "move in T", [](CCScene* s) { return CCTransitionMoveInT::create(1, s); }, ccp(0, kH * (1 - e)), ccp(0, 0), true },
        { "move in B", [](CCScene* s) { return CCTransitionMoveInB::create(1, s); }, ccp(0, -kH * (1 - e)), ccp(0, 0), true },
        { "slide in L", [](CCScene* s) { return CCTransitionSlideInL::create(1, s); }, ccp(-sw * (1 - e), 0), ccp(sw * e, 0), false },
        { "slide in R", [](CCScene* s) { return CCTransitionSlideInR::create(1, s); }, ccp(sw * (1 - e), 0), ccp(-sw * e, 0), true },
        { "slide in T", [](CCScene* s) { return CCTransitionSlideInT::create(1, s); }, ccp(0, sh * (1 - e)), ccp(0, -sh * e), false },
        { "slide in B", [](CCScene* s) { return CCTransitionSlideInB::create(1, s); }, ccp(0, -sh * (1 - e)), ccp(0, sh * e), true },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh running scene, since the scene before it still carries the
        // last case's transition. Passing a null log keeps these scenes out of the fixture's log.
        LoggingScene* out = LoggingScene::create("out", nullptr);
        director->replaceScene(out);
        frame();
        LoggingScene* in = LoggingScene::create("in", nullptr);
        CCTransitionScene* t = c.create(in);
        enterAndRunTo(t, 0.5f);
        EXPECT_EQ(t->isInSceneOnTop(), c.inOnTop);
        EXPECT_NEAR(in->getPosition().x, c.in.x, 0.05);
        EXPECT_NEAR(in->getPosition().y, c.in.y, 0.05);
        EXPECT_NEAR(out->getPosition().x, c.out.x, 0.05);
        EXPECT_NEAR(out->getPosition().y, c.out.y, 0.05);
        // Reaching the end here settles the director before the next case replaces the running
        // scene. Only the incoming scene is looked at from now on, because the outgoing one may be
        // gone.
        EXPECT_TRUE(runUntilRunning(in));
    }
}

TEST_F(TransitionTest, SlideInLDrawsTheInSceneBelowAndSlideInRAbove)
{
    enterAndRunTo(CCTransitionSlideInL::create(1, b), 0.1f);
    takeLog();
    // A zero step draws the scenes once more without moving them, so the log holds exactly one
    // frame in drawing order. The later entry lies on top.
    frame(0);
    EXPECT_EQ(takeLog(), (Log{ "B:draw", "A:draw" }));
    ASSERT_TRUE(runToEnd());

    LoggingScene* c = LoggingScene::create("C", &log);
    director->replaceScene(CCTransitionSlideInR::create(1, c));
    frame();
    takeLog();
    frame(0);
    EXPECT_EQ(takeLog(), (Log{ "B:draw", "C:draw" }));
}

TEST_F(TransitionTest, ShrinkGrowScalesBothScenesAboutTheirThirds)
{
    enterAndRunTo(CCTransitionShrinkGrow::create(1, b), 0.5f);
    // B grows from 0.001 to 1 and stands at about 0.707, while A shrinks from 1 to 0.01 and stands
    // at about 0.3. Both follow the same eased time.
    EXPECT_NEAR(b->getScale(), 0.001f + 0.999f * kEasedHalf, 1e-4);
    EXPECT_NEAR(a->getScale(), 1.0f - 0.99f * kEasedHalf, 1e-4);
    EXPECT_NEAR(b->getAnchorPoint().x, 2 / 3.0f, 1e-6);
    EXPECT_NEAR(a->getAnchorPoint().x, 1 / 3.0f, 1e-6);

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(b->getScale(), 1.0f) << "finish resets the in scene";
}

TEST_F(TransitionTest, FadeRaisesItsColourLayerThenSwapsTheScenesAndLowersIt)
{
    CCTransitionScene* t = CCTransitionFade::create(1, b, ccc3(10, 20, 30));
    enterAndRunTo(t, 0.25f);
    // The tag is above the largest signed int when written in hex, so it needs the cast to match
    // the int that getChildByTag takes.
    CCLayerColor* layer = dynamic_cast<CCLayerColor*>(t->getChildByTag(static_cast<int>(0xFADEFADE)));
    ASSERT_NE(layer, nullptr);
    auto layerGone = DeathWatch::attach(layer);
    EXPECT_EQ(layer->getZOrder(), 2);
    EXPECT_EQ(layer->getColor().r, 10);
    EXPECT_EQ(layer->getColor().b, 30);
    // The fade spends half its time going up, so a quarter of a second is halfway through that:
    // 255 / 2, about 127. At three quarters the layer is halfway down again and shows the same
    // value, which is why the visibility of the scenes is needed to tell the two apart.
    EXPECT_NEAR(layer->getOpacity(), 127, 1);
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(a->isVisible());

    frame(0.5f); // three quarters
    EXPECT_NEAR(layer->getOpacity(), 127, 1);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());

    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(*layerGone) << "the colour layer leaves with the transition";
}

namespace {

// Position of a node's camera eye. The tests use the ratio of its parts, which gives the angle of
// the turn without depending on the camera's distance.
struct TransitionEye {
    float x, y, z;
};

TransitionEye transitionEyeOf(CCNode* node)
{
    TransitionEye e{};
    node->getCamera()->getEyeXYZ(&e.x, &e.y, &e.z);
    return e;
}

} // namespace

TEST_F(TransitionTest, FlipsTurnTheOutSceneTheWayTheirOrientationSays)
{
    // A quarter of the time is half of the outgoing scene's turn of 90 degrees, so its eye stands
    // at 45 degrees. The sideways part then equals the depth and the ratio is 1 or -1, with the
    // sign giving the direction. The angular flip splits the same tilt over x and y, about 0.707
    // each.
    struct Case {
        const char* name;
        std::function<CCTransitionScene*(CCScene*)> create;
        float xOverZ; // the out camera's eye at a quarter of the time
        float yOverZ;
    };
    const std::vector<Case> cases = {
        { "flip X right over", [](CCScene* s) { return CCTransitionFlipX::create(1, s, kCCTransitionOrientationRightOver); }, 1, 0 },
        { "flip X left over", [](CCScene* s) { return CCTransitionFlipX::create(1, s, kCCTransitionOrientationLeftOver); }, -1, 0 },
        { "flip Y up over", [](CCScene* s) { return CCTransitionFlipY::create(1, s, kCCTransitionOrientationUpOver); }, 0, 1 },
        { "flip Y down over", [](CCScene* s) { return CCTransitionFlipY::create(1, s, kCCTransitionOrientationDownOver); }, 0, -1 },
        { "zoom flip X right over", [](CCScene* s) { return CCTransitionZoomFlipX::create(1, s, kCCTransitionOrientationRightOver); }, 1, 0 },
        { "zoom flip Y down over", [](CCScene* s) { return CCTransitionZoomFlipY::create(1, s, kCCTransitionOrientationDownOver); }, 0, -1 },
        { "flip angular left over", [](CCScene* s) { return CCTransitionFlipAngular::create(1, s, kCCTransitionOrientationLeftOver); },
          -std::cos(0.785398f), -std::sin(0.785398f) },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingScene* out = LoggingScene::create("out", nullptr);
        director->replaceScene(out);
        frame();
        LoggingScene* in = LoggingScene::create("in", nullptr);
        enterAndRunTo(c.create(in), 0.25f);

        TransitionEye e = transitionEyeOf(out);
        // Checked first because the ratios below divide by z, and a positive z also means the
        // camera is still in front of the scene.
        ASSERT_GT(e.z, 0);
        EXPECT_NEAR(e.x / e.z, c.xOverZ, 1e-3);
        EXPECT_NEAR(e.y / e.z, c.yOverZ, 1e-3);
        EXPECT_FALSE(in->isVisible()) << "the in scene waits for the second half";
        EXPECT_TRUE(out->isVisible());

        frame(0.5f);
        EXPECT_TRUE(in->isVisible());
        EXPECT_FALSE(out->isVisible());

        ASSERT_TRUE(runUntilRunning(in));
        TransitionEye rest = transitionEyeOf(in);
        EXPECT_EQ(rest.x, 0.0f) << "finish restores the cameras";
        EXPECT_EQ(in->getScale(), 1.0f);
    }
}

TEST_F(TransitionTest, ZoomFlipShrinksTheOutSceneAndGrowsTheInScene)
{
    enterAndRunTo(CCTransitionZoomFlipAngular::create(1, b, kCCTransitionOrientationRightOver), 0.25f);
    // The outgoing scene shrinks from 1 to 0.5 during the first half and is midway at 0.75. The
    // incoming one waits at 0.5 and then grows to 1, so at three quarters of the time it reads
    // 0.75 too.
    EXPECT_NEAR(a->getScale(), 0.75f, 1e-4);
    EXPECT_NEAR(b->getScale(), 0.5f, 1e-6);
    frame(0.5f);
    EXPECT_NEAR(b->getScale(), 0.75f, 1e-4);
    EXPECT_TRUE(b->isVisible());
}

// ------------------------------------------------------------ grid transitions

TEST_F(TransitionTest, TileTransitionsRunOnTheOutSceneWithSquareTilesAndDropTheGridAtTheEnd)
{
    CCTransitionScene* t = CCTransitionTurnOffTiles::create(1, b);
    EXPECT_FALSE(t->isInSceneOnTop());
    enterAndRunTo(t, 0.5f);
    ASSERT_NE(a->getGrid(), nullptr);
    EXPECT_TRUE(a->getGrid()->isActive());
    EXPECT_EQ(a->getGrid()->getGridSize().width, 8) << "640 / 960 x 12";
    EXPECT_EQ(a->getGrid()->getGridSize().height, 12);
    // The grid belongs to the scene the action runs on, so the incoming scene must have none.
    EXPECT_EQ(b->getGrid(), nullptr);
    ASSERT_TRUE(runToEnd());

    LoggingScene* c = LoggingScene::create("C", &log);
    director->replaceScene(CCTransitionFadeUp::create(1, c));
    frame();
    frame(0);
    frame(0.5f);
    ASSERT_NE(b->getGrid(), nullptr);
    EXPECT_TRUE(b->getGrid()->isActive());
    EXPECT_EQ(b->getGrid()->getGridSize().width, 8);
    ASSERT_TRUE(runUntilRunning(c));
    // The grid object may stay on the scene after the effect, so the test asks whether it is
    // active and not whether it exists. B is still held by the fixture and can be asked after it
    // has left.
    EXPECT_FALSE(b->getGrid()->isActive()) << "stopped after finish";
}

TEST_F(TransitionTest, SplitColsRunsItsGridOnTheTransitionItself)
{
    CCTransitionScene* t = CCTransitionSplitCols::create(1, b);
    enterAndRunTo(t, 0.25f);
    // Splitting works on the picture of whichever scene is showing, so the grid sits on the
    // transition and neither scene needs one. This lets the scenes be swapped while the effect
    // goes on.
    ASSERT_NE(t->getGrid(), nullptr);
    EXPECT_TRUE(t->getGrid()->isActive());
    EXPECT_EQ(t->getGrid()->getGridSize().width, 3);
    EXPECT_EQ(a->getGrid(), nullptr);
    EXPECT_FALSE(b->isVisible());
    frame(0.5f);
    EXPECT_TRUE(b->isVisible()) << "swapped at the split's turn";
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(runToEnd());
}

TEST_F(TransitionTest, PageTurnCurlsTheOutSceneOnAGrid)
{
    CCTransitionPageTurn* t = CCTransitionPageTurn::create(1, b, false);
    EXPECT_FALSE(t->isInSceneOnTop());
    enterAndRunTo(t, 0.5f);
    ASSERT_NE(a->getGrid(), nullptr);
    EXPECT_TRUE(a->getGrid()->isActive());
    EXPECT_EQ(a->getGrid()->getGridSize().width, 12) << "a tall window";
    EXPECT_EQ(a->getGrid()->getGridSize().height, 16);
    EXPECT_EQ(b->getGrid(), nullptr);
    ASSERT_TRUE(runToEnd());
    // Accepts both a grid that was removed and one that was only switched off.
    EXPECT_FALSE(a->getGrid() && a->getGrid()->isActive());
}

TEST_F(TransitionTest, BackwardsPageTurnHidesTheInSceneUntilItsFirstStep)
{
    CCTransitionPageTurn* t = CCTransitionPageTurn::create(1, b, true);
    EXPECT_TRUE(t->isInSceneOnTop());
    director->replaceScene(t);
    frame();
    // After the entering frame the actions have not started, so the uncurled page would cover
    // everything if it were shown. The zero step puts the grid in place and shows the scene in the
    // same frame.
    EXPECT_FALSE(b->isVisible());
    frame(0);
    EXPECT_TRUE(b->isVisible());
    ASSERT_NE(b->getGrid(), nullptr);
    EXPECT_TRUE(b->getGrid()->isActive());
    // Backwards, the page that turns is the incoming one, so the grid is on B and A stays flat,
    // the reverse of the forward turn.
    EXPECT_EQ(a->getGrid(), nullptr);
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(b->getGrid()->isActive());
}

// ------------------------------------------------------------ progress transitions

TEST_F(TransitionTest, ProgressTransitionsWipeACapturedPictureThroughATimer)
{
    // Most wipes capture the outgoing scene and run from 100 down to 0 percent, which gives 75
    // after a quarter. The in-out wipe captures the incoming scene and runs up from 0, which gives
    // 25. Midpoint and rate are compared only for the bar types.
    struct Case {
        const char* name;
        std::function<CCTransitionScene*(CCScene*)> create;
        CCProgressTimerType type;
        bool reverse;
        CCPoint midpoint;
        CCPoint rate;
        float quarterPercentage;
        bool capturesOut;
    };
    const std::vector<Case> cases = {
        { "radial CCW", [](CCScene* s) { return CCTransitionProgressRadialCCW::create(1, s); }, kCCProgressTimerTypeRadial, false, ccp(0.5f, 0.5f), ccp(1, 1), 75, true },
        { "radial CW", [](CCScene* s) { return CCTransitionProgressRadialCW::create(1, s); }, kCCProgressTimerTypeRadial, true, ccp(0.5f, 0.5f), ccp(1, 1), 75, true },
        { "horizontal", [](CCScene* s) { return CCTransitionProgressHorizontal::create(1, s); }, kCCProgressTimerTypeBar, false, ccp(1, 0), ccp(1, 0), 75, true },
        { "vertical", [](CCScene* s) { return CCTransitionProgressVertical::create(1, s); }, kCCProgressTimerTypeBar, false, ccp(0, 0), ccp(0, 1), 75, true },
        { "in-out", [](CCScene* s) { return CCTransitionProgressInOut::create(1, s); }, kCCProgressTimerTypeBar, false, ccp(0.5f, 0.5f), ccp(1, 1), 25, false },
        { "out-in", [](CCScene* s) { return CCTransitionProgressOutIn::create(1, s); }, kCCProgressTimerTypeBar, false, ccp(0.5f, 0.5f), ccp(1, 1), 75, true },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingScene* out = LoggingScene::create("out", nullptr);
        director->replaceScene(out);
        frame();
        LoggingScene* in = LoggingScene::create("in", nullptr);
        CCTransitionScene* t = c.create(in);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->isInSceneOnTop());
        enterAndRunTo(t, 0.25f);

        CCProgressTimer* timer = dynamic_cast<CCProgressTimer*>(t->getChildByTag(0xc001));
        ASSERT_NE(timer, nullptr);
        auto timerGone = DeathWatch::attach(timer);
        EXPECT_EQ(timer->getZOrder(), 2);
        EXPECT_EQ(timer->getType(), c.type);
        EXPECT_EQ(timer->isReverseDirection(), c.reverse);
        if (c.type == kCCProgressTimerTypeBar) {
            EXPECT_EQ(timer->getMidpoint().x, c.midpoint.x);
            EXPECT_EQ(timer->getMidpoint().y, c.midpoint.y);
            EXPECT_EQ(timer->getBarChangeRate().x, c.rate.x);
            EXPECT_EQ(timer->getBarChangeRate().y, c.rate.y);
        }
        EXPECT_NEAR(timer->getPercentage(), c.quarterPercentage, 0.01);
        EXPECT_EQ(timer->getPosition().x, kW / 2);
        EXPECT_EQ(timer->getPosition().y, kH / 2);
        // A render texture holds its rows bottom up compared with a loaded image, so the timer's
        // sprite has to be flipped to show the picture upright.
        EXPECT_TRUE(timer->getSprite()->isFlipY());
        // the picture stands for the captured out scene
        EXPECT_EQ(out->isVisible(), !c.capturesOut);
        EXPECT_TRUE(in->isVisible());

        ASSERT_TRUE(runUntilRunning(in));
        EXPECT_TRUE(*timerGone) << "the timer leaves with the transition";
    }
}

TEST_F(TransitionTest, ZoomsSpinAndJumpTheScenesInTurn)
{
    enterAndRunTo(CCTransitionRotoZoom::create(1, b), 0.25f);
    // The spin out takes the first half of the time. A quarter is midway through it, with the
    // scale at about 0.5 and one full turn of 360 degrees done.
    EXPECT_NEAR(a->getScale(), 1 - 0.999f / 2, 1e-4);
    EXPECT_NEAR(a->getRotation(), 360, 1e-3);
    EXPECT_NEAR(b->getScale(), 0.001f, 1e-6) << "the in scene waits out the delay";
    frame(0.5f);
    EXPECT_NEAR(b->getScale(), 0.001f + 0.999f / 2, 1e-3);
    EXPECT_NEAR(b->getRotation(), -360, 1e-2);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(b->getRotation(), 0);

    LoggingScene* c = LoggingScene::create("C", &log);
    director->replaceScene(CCTransitionJumpZoom::create(1, c));
    frame();
    // The incoming scene waits one window width to the right at half size, so it is placed before
    // the actions take their first step.
    EXPECT_EQ(c->getPosition().x, kW);
    EXPECT_EQ(c->getScale(), 0.5f);
    frame(0);
    // The duration falls into four quarters: A shrinks to half size, A jumps one width to the
    // left, C jumps in from the right, and C grows to full size. Each frame below ends on one of
    // these boundaries.
    frame(0.25f);
    EXPECT_NEAR(b->getScale(), 0.5f, 1e-6);
    frame(0.25f);
    EXPECT_NEAR(b->getPosition().x, -kW, 1e-3) << "the out scene jumped away";
    frame(0.25f);
    EXPECT_NEAR(c->getPosition().x, 0, 1e-3) << "the same jump brought the in scene";
    EXPECT_NEAR(c->getScale(), 0.5f, 1e-6);
    ASSERT_TRUE(runUntilRunning(c));
    EXPECT_EQ(c->getScale(), 1.0f);
}

TEST_F(TransitionTest, CrossFadeFadesAStillPictureOfTheOutSceneOverOneOfTheInScene)
{
    CCTransitionScene* t = CCTransitionCrossFade::create(1, b);
    enterAndRunTo(t, 0.5f);
    CCNode* layer = t->getChildByTag(static_cast<int>(0xFADEFADE));
    ASSERT_NE(layer, nullptr);
    auto layerGone = DeathWatch::attach(layer);
    ASSERT_EQ(layer->getChildrenCount(), 2u);
    // Children are drawn in order, so index 0 is the lower picture, the incoming scene, and index
    // 1 lies over it. Only the upper one fades; the lower stays at 255.
    CCRenderTexture* inPicture = dynamic_cast<CCRenderTexture*>(layer->getChildren()->objectAtIndex(0));
    CCRenderTexture* outPicture = dynamic_cast<CCRenderTexture*>(layer->getChildren()->objectAtIndex(1));
    ASSERT_NE(inPicture, nullptr);
    ASSERT_NE(outPicture, nullptr);
    EXPECT_EQ(inPicture->getSprite()->getOpacity(), 255);
    EXPECT_NEAR(outPicture->getSprite()->getOpacity(), 127, 1);
    EXPECT_EQ(inPicture->getSprite()->getBlendFunc().dst, static_cast<GLenum>(GL_ONE));

    takeLog();
    // Both scenes log when they are drawn, so an empty log after a drawn frame shows that only the
    // captured pictures reached the screen.
    frame(0);
    EXPECT_EQ(takeLog(), Log{}) << "the live scenes are not drawn, only their pictures";

    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(*layerGone);
}

TEST_F(TransitionTest, HorizontalProgressKeepsTheRightHandPartOfTheOutScene)
{
    using stage2d_test::ColourQuad;
    using stage2d::test::RGBA;
    // A flat projection without perspective, so that the quads filling the window can be checked
    // at pixel positions.
    director->setProjection(kCCDirectorProjection2D);
    a->addChild(ColourQuad::create(ccc4f(1, 0, 0, 1), CCSizeMake(kW, kH)));
    b->addChild(ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(kW, kH)));

    enterAndRunTo(CCTransitionProgressHorizontal::create(1, b), 0.5f);
    const RGBA red{ 255, 0, 0, 255 };
    const RGBA blue{ 0, 0, 255, 255 };
    // At half time 50 percent is left, kept at the right edge, so the border stands at x = 320.
    // The samples at 280 and 360 lie 40 to either side of it, and their different heights show
    // that the border is upright.
    EXPECT_PIXEL_NEAR(100, 480, blue, 3);
    EXPECT_PIXEL_NEAR(280, 300, blue, 3);
    EXPECT_PIXEL_NEAR(360, 700, red, 3);
    EXPECT_PIXEL_NEAR(600, 480, red, 3);

    // Now 25 percent is left and the border has moved to 640 - 160 = 480. The pixel at 400 has
    // changed sides and the one at 600 has not.
    frame(0.25f);
    EXPECT_PIXEL_NEAR(400, 480, blue, 3);
    EXPECT_PIXEL_NEAR(600, 480, red, 3);
}

TEST_F(TransitionTest, RadialWipesTurnFromTwelveTheWayTheirNamesSay)
{
    using stage2d_test::ColourQuad;
    using stage2d::test::RGBA;
    const RGBA red{ 255, 0, 0, 255 };
    const RGBA blue{ 0, 0, 255, 255 };
    director->setProjection(kCCDirectorProjection2D);
    a->addChild(ColourQuad::create(ccc4f(1, 0, 0, 1), CCSizeMake(kW, kH)));
    b->addChild(ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(kW, kH)));

    // a quarter of the way: the out picture has lost one quadrant
    enterAndRunTo(CCTransitionProgressRadialCCW::create(1, b), 0.25f);
    // The wipe turns about the centre at (320, 480), with y counting upwards. Each sample lies
    // well inside one quadrant, away from the border lines.
    EXPECT_PIXEL_NEAR(200, 800, blue, 3); // top left
    EXPECT_PIXEL_NEAR(440, 800, red, 3);
    EXPECT_PIXEL_NEAR(200, 160, red, 3);
    ASSERT_TRUE(runToEnd());

    LoggingScene* c = LoggingScene::create("C", &log);
    c->addChild(ColourQuad::create(ccc4f(0, 1, 0, 1), CCSizeMake(kW, kH)));
    // B is now the outgoing scene, so blue is the colour that loses a quadrant and green the one
    // that appears.
    director->replaceScene(CCTransitionProgressRadialCW::create(1, c));
    frame();
    frame(0);
    frame(0.25f);
    const RGBA green{ 0, 255, 0, 255 };
    EXPECT_PIXEL_NEAR(440, 800, green, 3); // top right
    EXPECT_PIXEL_NEAR(200, 800, blue, 3);
    EXPECT_PIXEL_NEAR(440, 160, blue, 3);
}

TEST_F(TransitionTest, AWideWindowGivesWideTileAndPageGrids)
{
    // Changes the window to a wide one before any transition is created, since the grid sizes are
    // taken from the window size.
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    ASSERT_EQ(director->getWinSize().width, 480);

    enterAndRunTo(CCTransitionTurnOffTiles::create(1, b), 0.5f);
    ASSERT_NE(a->getGrid(), nullptr);
    // The shorter side gets 12 tiles and the longer one follows the aspect ratio: 480 / 320 x 12 =
    // 18, which keeps the tiles square.
    EXPECT_EQ(a->getGrid()->getGridSize().width, 18);
    EXPECT_EQ(a->getGrid()->getGridSize().height, 12);
    ASSERT_TRUE(runToEnd());

    LoggingScene* c = LoggingScene::create("C", &log);
    director->replaceScene(CCTransitionPageTurn::create(1, c, false));
    frame();
    frame(0);
    ASSERT_NE(b->getGrid(), nullptr);
    // The page grid is 12 by 16 in a tall window and swaps its sides here, so the finer division
    // runs along the longer side.
    EXPECT_EQ(b->getGrid()->getGridSize().width, 16);
    EXPECT_EQ(b->getGrid()->getGridSize().height, 12);
    EXPECT_TRUE(runUntilRunning(c));
}
