/*
 * Drives the director frame by frame with an injected clock and a recording view, and checks the
 * scene stack, time step, projections, GL state and shutdown. Scene changes are requests: they
 * take effect inside the next main loop, after the scheduler tick and before the draw, which fixes
 * the order of the expected logs. Ending works the same way, with end() or an emptied stack
 * marking the director and the following mainLoop() destroying it. After that a test may touch
 * only the death watches, the view and the log, not the director pointer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCArray.h"
#include "kmath/GL/matrix.h"
#include "kmath/vec3.h"
#include "platform/CCDirectorHooks.h"
#include "support/CCNotificationCenter.h"
#include "support/DirectorTestSupport.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCString.h"
#include "textures/CCTexture2D.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only when the address sanitizer is compiled in, because the leak check in the purge test
// calls into its runtime.
#define STAGE2D_HAVE_LSAN 1
#endif

using namespace stage2d;
using namespace stage2d::test;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;
using stage2d_test::LoggingScene;

namespace {

using Log = std::vector<std::string>;

const RGBA kBlack{ 0, 0, 0, 255 };
const RGBA kRed{ 255, 0, 0, 255 };

} // namespace

// ------------------------------------------------------------ scene stack

TEST_F(DirectorTest, PushReplaceAndPopGiveTheLifeCycleInOrderAtTheNextFrame)
{
    LoggingScene* a = LoggingScene::create("A", &log);
    a->scheduleUpdate();
    EXPECT_EQ(director->getSceneStackSize(), 0u);
    director->runWithScene(a);
    // The stack already holds A while no scene runs yet, so the stack size and the running scene
    // can disagree between frames.
    EXPECT_EQ(director->getRunningScene(), nullptr) << "the switch waits for the frame";
    EXPECT_EQ(director->getSceneStackSize(), 1u);

    frame();
    // the scheduler ticked before A entered, so A had no update yet
    EXPECT_EQ(takeLog(), (Log{ "A:enter", "A:enterDone", "A:draw" }));
    EXPECT_EQ(director->getRunningScene(), a);

    LoggingScene* b = LoggingScene::create("B", &log);
    director->pushScene(b);
    // A pushed-over scene stays on the stack and will come back, so it gets its exit calls but no
    // cleanup.
    EXPECT_FALSE(director->isSendCleanupToScene());
    EXPECT_EQ(director->getSceneStackSize(), 2u);
    frame();
    // One frame in order: the scheduler ticks A, A leaves, B enters, B draws. A therefore still
    // gets its update in the frame that takes it off the stage.
    EXPECT_EQ(takeLog(), (Log{ "A:update", "A:exitStart", "A:exit", "B:enter", "B:enterDone", "B:draw" }));

    director->replaceScene(LoggingScene::create("C", &log));
    // Replacing drops B from the stack, so its exit is followed by a cleanup, and the release of
    // the last reference deallocates it before C enters.
    EXPECT_TRUE(director->isSendCleanupToScene());
    frame();
    EXPECT_EQ(takeLog(),
              (Log{ "B:exitStart", "B:exit", "B:cleanup", "B:dealloc", "C:enter", "C:enterDone", "C:draw" }));

    // C goes for good and A, kept below it since the push, is shown again without being created
    // anew.
    director->popScene();
    frame();
    // A's update was left paused by its exit and resumes with its enter,
    // after this frame's tick
    EXPECT_EQ(takeLog(),
              (Log{ "C:exitStart", "C:exit", "C:cleanup", "C:dealloc", "A:enter", "A:enterDone", "A:draw" }));
    frame();
    EXPECT_EQ(takeLog(), (Log{ "A:update", "A:draw" }));
    // Five calls of frame() were made above, and each counted once whether or not it switched
    // scenes.
    EXPECT_EQ(director->getTotalFrames(), 5u);
    EXPECT_EQ(view.swaps, 5) << "every frame is presented";
}

// The scenes popped off the stage leave for good at once, the one on stage
// with the switch at the next frame, like a pop.
TEST_F(DirectorTest, PopToSceneStackLevelSendsTheRunningSceneOneExit)
{
    // Each scene gets a frame of its own so that A and B have really entered and exited before the
    // pop; otherwise the log would not show which calls the pop itself makes.
    director->runWithScene(LoggingScene::create("A", &log));
    frame();
    director->pushScene(LoggingScene::create("B", &log));
    frame();
    director->pushScene(LoggingScene::create("C", &log));
    frame();
    takeLog();

    // The stack holds three scenes, so level 5 removes nothing and must not disturb the running
    // one.
    director->popToSceneStackLevel(5); // above the stack: nothing
    EXPECT_TRUE(takeLog().empty());

    // B had its exit when C was pushed over it, so only the cleanup and the release remain, and
    // they happen inside this call. C is on stage and has to wait for the frame.
    director->popToRootScene();
    // the one below the running scene never enters again
    EXPECT_EQ(takeLog(), (Log{ "B:cleanup", "B:dealloc" }));
    frame();
    EXPECT_EQ(takeLog(),
              (Log{ "C:exitStart", "C:exit", "C:cleanup", "C:dealloc", "A:enter", "A:enterDone", "A:draw" }));

    director->popToSceneStackLevel(0);
    // The director has to survive its own call here, because the caller is still using it; the
    // next main loop takes it down.
    EXPECT_FALSE(*directorGone);
    director->mainLoop();
    EXPECT_TRUE(*directorGone) << "level 0 ends the director";
    EXPECT_EQ(takeLog(), (Log{ "A:exitStart", "A:exit", "A:cleanup", "A:dealloc" }));
}

TEST_F(DirectorTest, PoppingTheLastSceneEndsTheDirectorWithoutAnotherFrame)
{
    {
        stage2d::test::LogCapture logged;
        // An empty stack is accepted: the call logs and returns, and the code below goes on to run
        // a scene on the same director.
        director->popScene();
        EXPECT_EQ(logged.all(),
                  (std::vector<std::string>{ "Stage2d: popScene: the scene stack is empty, there is no scene to pop" }))
            << "nothing to pop: one line, and the director goes on";
    }
    director->runWithScene(LoggingScene::create("A", &log));
    frame();
    takeLog();

    // Unlike the pop on an empty stack above, removing the last real scene leaves nothing to show
    // and so ends the director.
    director->popScene();
    director->mainLoop();
    EXPECT_TRUE(*directorGone);
    EXPECT_EQ(takeLog(), (Log{ "A:exitStart", "A:exit", "A:cleanup", "A:dealloc" })) << "no draw";
    // The one swap is from A's first frame; the loop that ends the director presents nothing.
    EXPECT_EQ(view.swaps, 1);
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller(), nullptr) << "the view's end stops the frame clock";
}

TEST_F(DirectorTest, FramesDrawTheSceneThenTheNotificationNodeOverACleanScreen)
{
    CCScene* scene = CCScene::create();
    // A scene takes the size of the window when it is created, so the director must already have
    // its view.
    EXPECT_EQ(scene->getContentSize().width, 640);
    EXPECT_EQ(scene->getContentSize().height, 960);
    // The anchor is the centre but is ignored for positioning, so a scene at (0, 0) covers the
    // window from its lower left corner instead of being shifted by half its size.
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(scene->getAnchorPoint().x, 0.5f);

    ColourQuad* quad = ColourQuad::create(ccc4f(1, 0, 0, 1), CCSizeMake(100, 100));
    // The red quad covers 50 to 150 on both axes and the blue overlay 130 to 170. The pixel (145,
    // 145) lies in both, so its colour tells which was drawn last, while (100, 100) lies in the
    // red one alone.
    quad->setPosition(ccp(50, 50));
    scene->addChild(quad);
    // the notification node draws last, over the scene
    ColourQuad* overlay = ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(40, 40));
    overlay->setPosition(ccp(130, 130));
    director->setNotificationNode(overlay);
    // One reference belongs to the autorelease pool and one to the director. The pool gives up its
    // own during the frame below.
    EXPECT_EQ(overlay->retainCount(), 2u);

    // Fills the screen with green, so that a frame which failed to clear would show it at (300,
    // 600), where nothing is drawn. The clear colour goes back to black before the frame.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);

    g_uNumberOfDraws = 0; // only the statistics reset it
    director->runWithScene(scene);
    frame();
    EXPECT_PIXEL_NEAR(100, 100, kRed, 3);
    EXPECT_PIXEL_NEAR(145, 145, (RGBA{ 0, 0, 255, 255 }), 3);
    EXPECT_PIXEL_NEAR(300, 600, kBlack, 3);
    // One draw call each for the quad and the overlay; the scene itself adds none.
    EXPECT_EQ(g_uNumberOfDraws, 2u);

    // the director's reference is the last one
    std::shared_ptr<bool> overlayGone = DeathWatch::attach(overlay);
    director->setNotificationNode(nullptr);
    EXPECT_TRUE(*overlayGone);
}

// ------------------------------------------------------------ delta time

TEST_F(DirectorTest, DeltaTimeFollowsTheInjectedClock)
{
    LoggingScene* scene = LoggingScene::create("A", &log);
    scene->scheduleUpdate();
    director->runWithScene(scene);

    // starting the animation read the clock: the first frame's step is the
    // time since then
    frame(0.02);
    EXPECT_NEAR(director->getDeltaTime(), 0.02f, 1e-6);

    // The rows run in order on one clock, so each step is measured from the row before. After the
    // jump of -3 s the next step is 0.05 and not -2.95, which shows that the earlier time was
    // taken over as the new starting point.
    struct Case {
        const char* what;
        double step;
        float expected;
    };
    const Case cases[] = {
        { "one display refresh", 1.0 / 60, 1.0f / 60 },
        { "the clock went back", -3.0, 0.0f },
        { "resuming after the jump back", 0.05, 0.05f },
        { "a long stall is not clamped", 7.5, 7.5f },
        { "a clock that stood still", 0.0, 0.0f },
    };
    // The step is compared twice: with the expected time, and with what the scene's update
    // received, so the director and the scheduler cannot disagree unnoticed.
    for (const Case& c : cases) {
        frame(c.step);
        EXPECT_NEAR(director->getDeltaTime(), c.expected, 1e-5) << c.what;
        ASSERT_FALSE(scene->deltas.empty());
        EXPECT_EQ(scene->deltas.back(), director->getDeltaTime()) << c.what << ": the scheduler gets the step";
    }

    // The flag works for one frame: the 2 s that pass are reported as 0, and the flag clears
    // itself.
    director->setNextDeltaTimeZero(true);
    frame(2.0);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_FALSE(director->isNextDeltaTimeZero());
    frame(0.25);
    EXPECT_NEAR(director->getDeltaTime(), 0.25f, 1e-6) << "measured from the zeroed frame";

    {
        LogCapture logs;
        // With the clock failing, the frame gets a step of 0 and logs the error, yet still runs.
        // The last update time stays where it was, so the next good read covers both steps: 1.0 +
        // 0.1 = 1.1.
        clockFails = true;
        frame(1.0);
        EXPECT_EQ(director->getDeltaTime(), 0.0f);
        EXPECT_TRUE(logs.contains("error in gettimeofday"));
    }
    clockFails = false;
    frame(0.1);
    EXPECT_NEAR(director->getDeltaTime(), 1.1f, 1e-5) << "the failed read did not move the last update";
}

TEST_F(DirectorTest, PauseTwiceThenResumeRestoresTheInterval)
{
    director->resume(); // not paused: nothing
    EXPECT_FALSE(director->isPaused());

    director->setAnimationInterval(1.0 / 30);
    // The caller counts display refreshes at 60 a second, so 1/30 s is every second refresh; the
    // paused interval of 0.25 s below becomes 15.
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller()->getInterval(), 2);

    LoggingScene* scene = LoggingScene::create("A", &log);
    scene->scheduleUpdate();
    director->runWithScene(scene);
    frame();
    takeLog();

    director->pause();
    // The second pause must not save the slowed interval over the real one. If it did, resume()
    // would restore 0.25 instead of 1/30.
    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(director->getAnimationInterval(), 0.25);
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller()->getInterval(), 15) << "4 frames a second";

    frame(0.25);
    EXPECT_EQ(takeLog(), (Log{ "A:draw" })) << "drawn, but no scheduler tick";

    // Moves the clock without running a frame. Had resume() not restarted the measurement, the
    // next update would get a step of about 60 s.
    advance(60.0); // the time spent in the background
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(director->getAnimationInterval(), 1.0 / 30);
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller()->getInterval(), 2);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);

    frame(1.0 / 30);
    EXPECT_EQ(takeLog(), (Log{ "A:update", "A:draw" }));
    EXPECT_NEAR(scene->deltas.back(), 1.0f / 30, 1e-5) << "no jump over the pause";
}

TEST_F(DirectorTest, TheFrameClockRunsTheMainLoop)
{
    director->runWithScene(LoggingScene::create("A", &log));
    // A has no scheduled update, so after entering it logs just one draw for each of the three
    // frames.
    EXPECT_EQ(application->runEventLoop(3), 3u);
    EXPECT_EQ(director->getTotalFrames(), 3u);
    EXPECT_EQ(takeLog(), (Log{ "A:enter", "A:enterDone", "A:draw", "A:draw", "A:draw" }));

    director->stopAnimation();
    // Calling the main loop directly shows that the director itself skips the frame, not merely
    // that the clock stopped calling it.
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 3u) << "no frames while stopped";

    director->end();
    // Ten turns are more than the ending needs; the purge happens in an early one, and the later
    // ones must cope with the director being gone.
    application->runEventLoop(10);
    EXPECT_TRUE(*directorGone);
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller(), nullptr);
}

// ------------------------------------------------------- projections and points

TEST_F(DirectorTest, ThreeDProjectionLooksFromTheEyeDistance)
{
    director->setProjection(kCCDirectorProjection3D);
    // About 830.02 for the window height of 960.
    const float zeye = 960 / 1.1566f;
    EXPECT_FLOAT_EQ(director->getZEye(), zeye);

    kmMat4 mv, p;
    kmGLGetMatrix(KM_GL_MODELVIEW, &mv);
    kmGLGetMatrix(KM_GL_PROJECTION, &p);
    // looking down from (320, 480, zeye) at the window's centre
    EXPECT_NEAR(mv.mat[12], -320, 1e-3);
    EXPECT_NEAR(mv.mat[13], -480, 1e-3);
    EXPECT_NEAR(mv.mat[14], -zeye, 1e-2);
    // near 0.1, far twice the eye distance
    const float nearZ = 0.1f, farZ = 2 * zeye;
    // The two depth terms of a standard OpenGL perspective matrix, in which near maps to -1 and
    // far to 1.
    EXPECT_NEAR(p.mat[10], (farZ + nearZ) / (nearZ - farZ), 1e-5);
    EXPECT_NEAR(p.mat[14], 2 * farZ * nearZ / (nearZ - farZ), 1e-4);
    // This element is the cotangent of half the field of view: 1 / tan(30 degrees) is about 1.732.
    EXPECT_NEAR(p.mat[5], 1 / std::tan(30 * M_PI / 180), 1e-4) << "a 60 degree field of view";

    // the z = 0 plane fills the window
    kmMat4 clip;
    // The projection goes on the left, because points are column vectors and pass through the
    // modelview first.
    kmMat4Multiply(&clip, &p, &mv);
    kmVec3 corner, out;
    kmVec3Fill(&corner, 640, 960, 0);
    kmVec3TransformCoord(&out, &corner, &clip);
    // The top right corner should land on (1, 1) in normalised coordinates. At this eye distance
    // half the visible height is 830.02 x tan(30 degrees), about 479.2, so 480 comes out as
    // 1.0016, hence the loose tolerance.
    EXPECT_NEAR(out.x, 1.0f, 0.005f);
    EXPECT_NEAR(out.y, 1.0f, 0.005f);
}

TEST_F(DirectorTest, ConvertingToGlAndBackReturnsThePoint)
{
    // The last point lies outside the window: conversion has to extrapolate, not clamp.
    const CCPoint points[] = { ccp(0, 0), ccp(640, 960), ccp(320, 480), ccp(12.5f, 900.25f), ccp(-40, 1200) };
    // The 3D eye distance (height / 1.1566) shows slightly more than the
    // design area, so in 3D a UI point lands about 0.16% of its distance from
    // the centre away from the same GL point; the round trip stays exact.
    const struct {
        ccDirectorProjection projection;
        float mapping;
        float roundTrip;
    } cases[] = { { kCCDirectorProjection2D, 0.01f, 0.01f }, { kCCDirectorProjection3D, 1.5f, 0.01f } };
    for (const auto& c : cases) {
        director->setProjection(c.projection);
        EXPECT_EQ(director->getProjection(), c.projection);
        // The point (-40, 1200) sets the 3D tolerance. It is 720 from the centre in y, and 0.16%
        // of that is about 1.2, inside the allowed 1.5.
        for (const CCPoint& ui : points) {
            CCPoint gl = director->convertToGL(ui);
            EXPECT_NEAR(gl.x, ui.x, c.mapping) << c.projection;
            EXPECT_NEAR(gl.y, 960 - ui.y, c.mapping) << c.projection << ": UI y runs down, GL y up";
            CCPoint back = director->convertToUI(gl);
            EXPECT_NEAR(back.x, ui.x, c.roundTrip) << c.projection << " " << ui.x << "," << ui.y;
            EXPECT_NEAR(back.y, ui.y, c.roundTrip) << c.projection << " " << ui.x << "," << ui.y;
        }
    }

    // the touch conversion goes through the director
    director->setProjection(kCCDirectorProjection2D);
    // Platform code reaches the director through this hook table. UI y = 20 from the top becomes
    // 960 - 20 = 940 from the bottom.
    CCPoint viaHook = ccDirectorHooks().convertToGL(ccp(10, 20));
    EXPECT_NEAR(viaHook.x, 10, 1e-3);
    EXPECT_NEAR(viaHook.y, 940, 1e-3);
}

TEST_F(DirectorTest, CustomProjectionIsTheDelegates)
{
    struct Delegate : CCDirectorDelegate {
        void updateProjection() override { ++calls; }
        int calls = 0;
    } delegate;
    // No delegate is set yet, so this call has nobody to ask and must simply pass. The count of 1
    // below also shows that setting the delegate does not trigger an update by itself.
    director->setProjection(kCCDirectorProjectionCustom);
    director->setDelegate(&delegate);
    director->setProjection(kCCDirectorProjectionCustom);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(director->getProjection(), kCCDirectorProjectionCustom);
    // The delegate is a local of this test, so the director must let go of it before it goes out
    // of scope.
    director->setDelegate(nullptr);
}

TEST_F(DirectorTest, DesignResolutionSetsTheWindowAndTheViewport)
{
    EXPECT_EQ(director->getWinSize().width, 640);
    EXPECT_EQ(director->getVisibleSize().height, 960);

    director->setContentScaleFactor(2);
    // The size in pixels is the design size times the content scale: 640 x 2 = 1280.
    EXPECT_EQ(director->getWinSizeInPixels().width, 1280);
    director->setContentScaleFactor(1);

    // a half-size design on the same frame: scale 2, same viewport
    view.setDesignResolutionSize(320, 480, kResolutionShowAll);
    EXPECT_EQ(director->getWinSize().width, 320);
    EXPECT_EQ(director->getWinSize().height, 480);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport is in frame pixels as x, y, width and height. 320 x 480 at scale 2 fills the
    // 640 x 960 frame again.
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 960);

    // a design narrower than the frame: borders left and right
    view.setDesignResolutionSize(480, 960, kResolutionShowAll);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Show-all takes the smaller of 640 / 480 and 960 / 960, so the scale is 1. The picture is 480
    // wide, and the remaining 160 pixels are split into 80 on each side.
    EXPECT_EQ(viewport[0], 80);
    EXPECT_EQ(viewport[2], 480);

    // a UI point on the design area, in 2D
    director->setProjection(kCCDirectorProjection2D);
    CCPoint gl = director->convertToGL(ccp(0, 0));
    // The borders do not enter the result: UI (0, 0) is the top left of the design area, not of
    // the frame.
    EXPECT_NEAR(gl.x, 0, 1e-3);
    EXPECT_NEAR(gl.y, 960, 1e-3);
}

// ------------------------------------------------------------ GL state

TEST_F(DirectorTest, GlDefaultsBlendPremultipliedWithoutDepth)
{
    // GL_LEQUAL lets a fragment at the same depth pass, so nodes sharing one z still draw over
    // each other in order.
    director->setDepthTest(true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);

    director->setAlphaBlending(false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Depth testing on, blending off and a white clear colour are all the opposite of the
    // defaults, so setGLDefaultValues() has to change each of them to pass.
    glClearColor(1, 1, 1, 1);
    director->setGLDefaultValues();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    // With premultiplied alpha the source colour already contains its alpha, so it is added with
    // factor one.
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
}

TEST_F(DirectorTest, TimeUniformsFollowTheFrameCount)
{
    director->setAnimationInterval(1.0 / 30);
    director->runWithScene(CCScene::create());
    // The shader time comes from the frame count and the interval, not from the clock: 15 x 1/30 =
    // 0.5 s.
    for (int i = 0; i < 15; ++i) {
        frame();
    }

    CCGLProgram* program = new CCGLProgram();
    // The sources use the CC_ names without declaring them, so the program class has to add the
    // declarations. All three time uniforms enter the output colour, since a linker may drop a
    // uniform that has no effect, leaving nothing to read back.
    ASSERT_TRUE(program->initWithVertexShaderByteArray(
        "attribute vec4 a_position;\nvoid main() { gl_Position = CC_MVPMatrix * a_position; }\n",
        "void main() { gl_FragColor = CC_Time + CC_SinTime + CC_CosTime; }\n"));
    // An attribute binding takes effect at the next link, so it has to come before link().
    program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    // glUniform calls write to the program in use, so it must be current before the built-in
    // values are set.
    program->use();
    program->setUniformsForBuiltins();

    GLfloat time[4];
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(kCCUniformTime), time);
    EXPECT_FLOAT_EQ(time[1], 0.5f) << "15 frames at 1/30 s";
    // The vector holds the time at several speeds: a tenth of 0.5 is 0.05, and four times 0.5 is
    // 2.
    EXPECT_FLOAT_EQ(time[0], 0.05f);
    EXPECT_FLOAT_EQ(time[3], 2.0f);
    program->release();
}

// ------------------------------------------------------------ purge

TEST_F(DirectorTest, PurgeLeavesNoSingletonBehind)
{
    director->runWithScene(LoggingScene::create("A", &log));
    ColourQuad* overlay = ColourQuad::create(ccc4f(1, 1, 1, 1), CCSizeMake(4, 4));
    director->setNotificationNode(overlay);
    // Puts the scene on stage; until a frame has run getRunningScene() is null and there would be
    // nothing to watch.
    frame();

    // everything the purge must take down with the director
    std::vector<std::pair<const char*, std::shared_ptr<bool>>> watched = {
        { "scheduler", DeathWatch::attach(director->getScheduler()) },
        { "action manager", DeathWatch::attach(director->getActionManager()) },
        { "running scene", DeathWatch::attach(director->getRunningScene()) },
        { "notification node", DeathWatch::attach(overlay) },
        { "shader cache", DeathWatch::attach(CCShaderCache::sharedShaderCache()) },
        { "configuration", DeathWatch::attach(CCConfiguration::sharedConfiguration()) },
        { "notification centre", DeathWatch::attach(CCNotificationCenter::sharedNotificationCenter()) },
        { "autorelease pool", DeathWatch::attach(CCPoolManager::sharedPoolManager()->currentPool()) },
    };
    // something autoreleased in the last frame goes with the pools
    std::shared_ptr<bool> pending = DeathWatch::attach(CCArray::create());

    // Everything to be watched is attached by now, as the singletons cannot be asked for after the
    // purge without creating them again.
    director->end();
    EXPECT_FALSE(*directorGone) << "the purge waits for the main loop";
    director->mainLoop();

    EXPECT_TRUE(*directorGone);
    // The table keeps names and flags but no references of its own, so watching an object does not
    // prolong its life.
    for (const auto& w : watched) {
        EXPECT_TRUE(*w.second) << w.first << " outlived the purge";
    }
    EXPECT_TRUE(*pending);
    EXPECT_EQ(view.ends, 1);
    // The hooks would otherwise still lead into a destroyed director at the next resize or frame.
    EXPECT_EQ(ccDirectorHooks().mainLoop, nullptr) << "the platform no longer reaches the director";
    EXPECT_EQ(ccDirectorHooks().designResolutionChanged, nullptr);

#ifdef STAGE2D_HAVE_LSAN
    // Looks for unreachable memory at this point and reports it without ending the process, so a
    // leak fails this test and the others still run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the purge orphaned memory";
#endif

    // the next director is a new one
    CCDirector* next = CCDirector::sharedDirector();
    std::shared_ptr<bool> nextGone = DeathWatch::attach(next);
    // Creating a director installs the hooks again.
    EXPECT_NE(ccDirectorHooks().mainLoop, nullptr);
    // The creation reference is the only one left, so a single release destroys it, without end()
    // or a main loop.
    next->release();
    EXPECT_TRUE(*nextGone);
}

// ------------------------------------------------------------ identity

TEST_F(DirectorTest, TypeInfoIsTheHashOfTheDirectorsTypeName)
{
    // Recomputes the hash on its own: for each character multiply, then xor with the upper-case
    // code, wrapping at 32 bits. The first character 'N' leaves 78, since the start value is 0.
    // The casts to unsigned char matter because toupper is undefined for negative values other
    // than EOF.
    unsigned int h = 0;
    for (const char* p = typeid(CCDirector).name(); *p; ++p) {
        h = (h * 16777619u) ^ static_cast<unsigned char>(toupper(static_cast<unsigned char>(*p)));
    }
    // The hash depends on the mangled name the compiler gives the type, so the name is pinned too:
    // if it changes, this line fails and explains why the hash differs.
    EXPECT_EQ(std::string(typeid(CCDirector).name()), "N7stage2d10CCDirectorE");
    EXPECT_EQ(director->getClassTypeInfo(), static_cast<long>(h));
    // Asks again through the TypeInfo base, the way code that does not know the concrete class
    // would.
    EXPECT_EQ(dynamic_cast<TypeInfo*>(director)->getClassTypeInfo(), static_cast<long>(h));
}

namespace {
// Reads the configuration's defaults again without a new director.
class DefaultsProbe : public CCDisplayLinkDirector {
public:
    using CCDirector::setDefaultValues;
};
} // namespace

TEST_F(DirectorTest, TextureDefaultsComeFromTheConfiguration)
{
    DefaultsProbe probe;
    // Hides the fixture's director of the same name, so the calls below go to the local probe,
    // which lives on the stack and goes away with the test.
    DefaultsProbe* director = &probe;
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->setObject("stage2d.texture.pixel_format_for_png", CCString::create("rgba4444"));
    conf->setObject("stage2d.texture.pvrv2_has_alpha_premultiplied", CCBool::create(true));
    // The configuration is read only during this call, so each change of a key needs another one
    // to show.
    director->setDefaultValues();
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA4444);

    conf->setObject("stage2d.texture.pixel_format_for_png", CCString::create("rgba5551"));
    director->setDefaultValues();
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGB5A1);

    // An unknown name is logged and changes nothing.
    conf->setObject("stage2d.texture.pixel_format_for_png", CCString::create("bgra"));
    director->setDefaultValues();
    // The format stays at the RGB5A1 of the previous step rather than going back to a default.
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGB5A1);

    // The default format belongs to CCTexture2D as a whole and outlives this test, so the usual
    // value is put back for the tests that run later.
    conf->setObject("stage2d.texture.pixel_format_for_png", CCString::create("rgba8888"));
    conf->setObject("stage2d.texture.pvrv2_has_alpha_premultiplied", CCBool::create(false));
    director->setDefaultValues();
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
}
