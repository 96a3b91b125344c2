#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCDeviceLinux.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCES2Renderer.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/EAGLView.h"
#include "support/LogCapture.h"
#include "support/TouchRecorder.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XMonitors.h"
#include "support/linux/XWindowDriver.h"
#include "stage2d/text_input_node/IMETestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

int s_drawScenes = 0;

// The test's own connection to the display, asked for the engine's way.
Display* openTestDisplay()
{
    return static_cast<Display*>(CCGLContextLinux::openDisplay(nullptr));
}

void countDrawScene()
{
    ++s_drawScenes;
}

// Every test makes its own view and takes it off the screen again; the GL
// view's touch table is left empty.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_drawScenes = 0;
        ccDirectorHooks().drawScene = &countDrawScene;
        CCEGLView::sharedOpenGLView()->setTouchDelegate(&recorder);
    }
    void TearDown() override
    {
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setTouchDelegate(nullptr);
        std::vector<int> ids;
        for (int id = 0; id < 200; ++id) {
            ids.push_back(id);
        }
        std::vector<float> zeros(ids.size(), 0.0f);
        for (size_t i = 0; i < ids.size(); i += 10) {
            pGLView->handleTouchesCancel(10, &ids[i], &zeros[i], &zeros[i]);
        }
        if (EAGLView::sharedEGLView()) {
            EAGLView::sharedEGLView()->removeFromSuperview();
        }
        // the views' creation references
        CCPoolManager::purgePoolManager();
        // A window a test closed or lost asked for a stop (its watcher, now
        // gone, handed the request to this thread): the next test has none.
        ccClearStopRequest();
        ccDirectorHooks().drawScene = nullptr;
        EAGLView::setWindowRequested(false);
        EAGLView::setDetectableKeyRepeatAsked(true);
        CCDeviceLinux::setScreenScale(1.0f);
    }

    // a view whose pixels are design units: scale 1, no offset
    EAGLView* makeView(float w, float h, const char* format = kEAGLColorFormatRGBA8,
                       GLuint depth = GL_DEPTH24_STENCIL8_OES)
    {
        EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, w, h), format, depth, false, nullptr, false, 0);
        keepWindowContents(pView);
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setFrameSize(static_cast<float>(pView->getWidth()), static_cast<float>(pView->getHeight()));
        pGLView->setDesignResolutionSize(static_cast<float>(pView->getWidth()),
                                         static_cast<float>(pView->getHeight()), kResolutionExactFit);
        return pView;
    }

    // A window keeps what was drawn into it while other windows (of tests
    // running beside this one, on the same display) cover it, so that it
    // reads back.
    static void keepWindowContents(EAGLView* pView)
    {
        if (!pView->hasWindow()) {
            return;
        }
        Display* display = static_cast<Display*>(pView->getContext()->xDisplay());
        XSetWindowAttributes attributes;
        attributes.backing_store = Always;
        XChangeWindowAttributes(display, pView->getContext()->xWindow(), CWBackingStore, &attributes);
        XSync(display, False);
    }

    int bits(GLenum which)
    {
        GLint value = -1;
        glGetIntegerv(which, &value);
        return value;
    }

    TouchRecorder recorder;
};

} // namespace

TEST_F(ViewTest, HeadlessViewDrawsSwapsAndReadsBack)
{
    EAGLView* pView = makeView(64, 96);
    EXPECT_EQ(EAGLView::sharedEGLView(), pView);
    EXPECT_TRUE(CCEGLView::sharedOpenGLView()->isOpenGLReady());
    EXPECT_FALSE(pView->hasWindow());
    EXPECT_EQ(pView->getSurfaceSize().width, 64);
    EXPECT_EQ(pView->getSurfaceSize().height, 96);
    // the screen holds the view; the autoreleased creator reference is the
    // pool's
    EXPECT_EQ(pView->retainCount(), 2u);

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    CCEGLView::sharedOpenGLView()->swapBuffers();
    std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 64u * 96 * 4);
    size_t mid = (48 * 64 + 32) * 4;
    EXPECT_EQ(pixels[mid + 0], 0);
    EXPECT_EQ(pixels[mid + 1], 255);
    EXPECT_EQ(pixels[mid + 2], 0);
    EXPECT_EQ(pixels[mid + 3], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    CCEGLView::sharedOpenGLView()->end();
    EXPECT_EQ(EAGLView::sharedEGLView(), nullptr);
    EXPECT_FALSE(CCEGLView::sharedOpenGLView()->isOpenGLReady());
    EXPECT_EQ(pView->retainCount(), 1u);
}

TEST_F(ViewTest, SurfaceFormatsFollowTheView)
{
    EAGLView* pView = makeView(16, 16, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES);
    EXPECT_EQ(bits(GL_ALPHA_BITS), 8);
    EXPECT_GE(bits(GL_DEPTH_BITS), 24);
    EXPECT_EQ(bits(GL_STENCIL_BITS), 8);
    EXPECT_EQ(pView->getRenderer()->getDefaultFrameBuffer(), 0u);
    EXPECT_EQ(pView->getRenderer()->getBackingWidth(), 16);

    // a depth buffer alone brings no stencil
    makeView(16, 16, kEAGLColorFormatRGBA8, GL_DEPTH_COMPONENT24_OES);
    EXPECT_GE(bits(GL_DEPTH_BITS), 24);
    EXPECT_EQ(bits(GL_STENCIL_BITS), 0);

    // the short initialisers: RGB565, no depth
    EAGLView* pShort = EAGLView::viewWithFrame(CCRect(0, 0, 16, 16));
    EXPECT_STREQ(pShort->getPixelFormat(), "EAGLColorFormat565");
    EXPECT_EQ(pShort->getDepthFormat(), 0u);
    EXPECT_EQ(bits(GL_DEPTH_BITS), 0);
    EXPECT_EQ(bits(GL_RED_BITS), 5);
    EXPECT_EQ(bits(GL_GREEN_BITS), 6);

    EXPECT_EQ(EAGLView::convertPixelFormat("EAGLColorFormat565"), static_cast<GLenum>(GL_RGB565));
    EXPECT_EQ(EAGLView::convertPixelFormat("anything"), static_cast<GLenum>(GL_RGBA8_OES));
    EXPECT_EQ(EAGLView::convertPixelFormat(nullptr), static_cast<GLenum>(GL_RGBA8_OES));
}

TEST_F(ViewTest, MultisamplingIsTheSurfacesOwnOrNone)
{
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 32, 32), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
                                              false, nullptr, true, 4);
    CCES2Renderer* pRenderer = pView->getRenderer();
    if (pRenderer->isMultiSampling()) {
        EXPECT_GT(bits(GL_SAMPLES), 1);
        EXPECT_LE(pRenderer->getSamplesToUse(), 4);
    } else {
        EXPECT_EQ(bits(GL_SAMPLES), 0);
    }
    EXPECT_EQ(pView->isMultiSampling(), pRenderer->isMultiSampling());
    // whatever the driver made of it, no GL error is left behind
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels = pView->readPixels();
    EXPECT_EQ(pixels[(16 * 32 + 16) * 4], 255);
}

TEST_F(ViewTest, BadFramesStillGetASurface)
{
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 0, -5), kEAGLColorFormatRGBA8, 0, false, nullptr, false, 0);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->getSurfaceSize().width, 1);
    EXPECT_EQ(pView->getSurfaceSize().height, 1);
    pView->setContentScaleFactor(NAN);
    pView->setContentScaleFactor(0);
    EXPECT_EQ(pView->getContentScaleFactor(), 1.0f);
}

TEST_F(ViewTest, LayoutFollowsFrameAndScaleAndDrawsAFrame)
{
    EAGLView* pView = makeView(40, 60);
    pView->setFrame(CCRect(0, 0, 50, 70));
    EXPECT_EQ(s_drawScenes, 0);
    pView->pollEvents();
    EXPECT_EQ(s_drawScenes, 1);
    EXPECT_EQ(pView->getSurfaceSize().width, 50);
    EXPECT_EQ(pView->getSurfaceSize().height, 70);

    pView->setContentScaleFactor(2.0f);
    pView->pollEvents();
    EXPECT_EQ(s_drawScenes, 2);
    EXPECT_EQ(pView->getWidth(), 100);
    EXPECT_EQ(pView->getSurfaceSize().height, 140);
    // the new surface is current and complete
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 100u * 140 * 4);
    EXPECT_EQ(pixels[(139 * 100 + 99) * 4 + 2], 255);

    // nothing pending: no layout
    pView->pollEvents();
    EXPECT_EQ(s_drawScenes, 2);

    EXPECT_EQ(pView->convertPointFromViewToSurface(CCPoint(10, 5)).x, 20);
    CCRect r = pView->convertRectFromViewToSurface(CCRect(1, 2, 3, 4));
    EXPECT_EQ(r.origin.y, 4);
    EXPECT_EQ(r.size.width, 6);
}

TEST_F(ViewTest, TouchPointsArriveInSurfacePixels)
{
    CCDeviceLinux::setScreenScale(2.0f);
    EAGLView* pView = makeView(160, 240);
    EXPECT_EQ(pView->getContentScaleFactor(), 2.0f);
    EXPECT_EQ(pView->getWidth(), 320);

    EAGLTouch touch = { 77, 100, 50 };
    pView->touchesBegan(&touch, 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].touches.at(0).point.x, 200);
    EXPECT_EQ(recorder.calls[0].touches.at(0).point.y, 100);
    EXPECT_EQ(recorder.calls[0].touches.at(0).id, 0);

    touch.x = 101;
    pView->touchesMoved(&touch, 1);
    pView->touchesEnded(&touch, 1);
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kMoved);
    EXPECT_EQ(recorder.calls[1].touches.at(0).point.x, 202);
    EXPECT_EQ(recorder.calls[2].phase, TouchRecorder::kEnded);

    pView->touchesBegan(&touch, 1);
    pView->touchesCancelled(&touch, 1);
    EXPECT_EQ(recorder.calls.back().phase, TouchRecorder::kCancelled);
    EXPECT_EQ(recorder.calls.back().touches.size(), 1u);
}

TEST_F(ViewTest, OnlyTenTouchesOfAnEventAreTaken)
{
    EAGLView* pView = makeView(64, 64);
    // four live touches leave one slot
    EAGLTouch first[4] = { { 0, 1, 1 }, { 1, 1, 1 }, { 2, 1, 1 }, { 3, 1, 1 } };
    pView->touchesBegan(first, 4);
    ASSERT_EQ(recorder.calls.size(), 1u);

    // ten repeats of live touches, then a new one as the eleventh: it is
    // past the ten taken, so nothing begins
    EAGLTouch eleven[11];
    for (int i = 0; i < 10; ++i) {
        eleven[i] = EAGLTouch{ i % 4, 2, 2 };
    }
    eleven[10] = EAGLTouch{ 50, 3, 3 };
    pView->touchesBegan(eleven, 11);
    EXPECT_EQ(recorder.calls.size(), 1u);

    // the same touch within the first ten does begin
    eleven[9] = EAGLTouch{ 50, 3, 3 };
    pView->touchesBegan(eleven, 11);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.ids(1), (std::vector<int>{ 4 }));

    // bad counts and arrays are no events at all
    pView->touchesMoved(nullptr, 3);
    pView->touchesMoved(eleven, -2);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(ViewTest, KeyboardStateIsTheViewsFirstResponderStatus)
{
    EAGLView* pView = makeView(16, 16);
    EXPECT_FALSE(pView->isFirstResponder());
    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(true);
    EXPECT_TRUE(pView->isFirstResponder());
    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(false);
    EXPECT_FALSE(pView->isFirstResponder());
    EXPECT_FALSE(pView->isKeyboardShown());
}

TEST_F(ViewTest, ContentScaleOnlyBeforeADesignResolution)
{
    // the shared GL view keeps its policy across tests: the check runs in a
    // fresh process
    EXPECT_DEATH(
        {
            CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
            if (pGLView->getResolutionPolicy() == kResolutionUnKnown) {
                pGLView->setContentScaleFactor(2.0f);
                pGLView->setFrameSize(640, 960);
                pGLView->setDesignResolutionSize(640, 960, kResolutionShowAll);
            }
            pGLView->setContentScaleFactor(2.0f);
        },
        "m_eResolutionPolicy == kResolutionUnKnown");
}

TEST_F(ViewTest, EndStopsTheFrameClock)
{
    makeView(16, 16);
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(1.0 / 60);
    CCEGLView::sharedOpenGLView()->end();
    EXPECT_EQ(CCDirectorCaller::existingDirectorCaller(), nullptr);
    EXPECT_EQ(EAGLView::sharedEGLView(), nullptr);
}

// ---------------------------------------------------------------- X11

namespace {

// Sends a pointer event to the window through a connection of its own, as
// another client (a test driver) would.
void sendPointerEvent(Display* display, Window window, int type, int x, int y, unsigned int state,
                      unsigned int button = Button1)
{
    XEvent event = {};
    if (type == MotionNotify) {
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
        XSendEvent(display, window, True, Button1MotionMask, &event);
    } else {
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.state = state;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush(display);
}

// Sends a key's press and its release to the window the same way.
void sendKeyPress(Display* display, Window window, KeySym keysym, unsigned int state)
{
    XEvent event = {};
    event.xkey.type = KeyPress;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    event.xkey.state = state;
    event.xkey.same_screen = True;
    XSendEvent(display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
    XFlush(display);
}

template <typename Pred>
bool pumpUntil(EAGLView* pView, Pred pred)
{
    return stage2d_test::waitUntil(
        [&] {
            pView->pollEvents();
            return pred();
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
}

} // namespace

TEST_F(ViewTest, WindowOnARealDisplay)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView::setWindowTitle("stage2d test");
    EAGLView* pView = makeView(120, 200);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    CCGLContextLinux* pContext = pView->getContext();
    EXPECT_EQ(pContext->getWidth(), 120);
    EXPECT_EQ(pContext->getHeight(), 200);

    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 120u * 200 * 4);
    EXPECT_EQ(pixels[(100 * 120 + 60) * 4 + 0], 255);
    EXPECT_EQ(pixels[(100 * 120 + 60) * 4 + 1], 0);
    pView->swapBuffers();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    Display* driver = openTestDisplay();
    ASSERT_NE(driver, nullptr);
    Window window = pContext->xWindow();
    sendPointerEvent(driver, window, ButtonPress, 30, 40, 0);
    sendPointerEvent(driver, window, MotionNotify, 35, 44, Button1Mask);
    sendPointerEvent(driver, window, ButtonRelease, 36, 45, Button1Mask);
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 3; }));
    EXPECT_EQ(recorder.calls[0].phase, TouchRecorder::kBegan);
    EXPECT_EQ(recorder.calls[0].touches.at(0).id, 0);
    EXPECT_EQ(recorder.calls[0].touches.at(0).point.x, 30);
    EXPECT_EQ(recorder.calls[0].touches.at(0).point.y, 40);
    EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kMoved);
    EXPECT_EQ(recorder.calls[1].touches.at(0).point.x, 35);
    EXPECT_EQ(recorder.calls[2].phase, TouchRecorder::kEnded);
    EXPECT_EQ(recorder.calls[2].touches.at(0).point.y, 45);

    // the window manager's close button
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(driver, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(pContext->xDeleteWindowAtom());
    XSendEvent(driver, window, False, NoEventMask, &close);
    XFlush(driver);
    EXPECT_TRUE(pumpUntil(pView, [&] { return pView->isCloseRequested(); }));
    XCloseDisplay(driver);
}

namespace {

// Where each Back key fell among the touch calls: the number of calls
// recorded before it.
std::vector<size_t>* s_pBackKeysAfter = nullptr;
const TouchRecorder* s_pKeyedRecorder = nullptr;
void recordBackKeyPlace(int type)
{
    if (type == 1) {
        s_pBackKeysAfter->push_back(s_pKeyedRecorder->calls.size());
    }
}

} // namespace

// The pointer's moves read in one poll reach the touch table as one move per
// touch, to the newest position, before the touch ends (and a press starts
// a new one). Presses, releases and keys are all handed on, in order, none
// merged; keys, as a phone's, do not wait for the moves read before them,
// nor do the events the game does not hear wait for them; moves while no
// button is down are nobody's.
TEST_F(ViewTest, PointerMovesOfOnePollAreOneMoveToTheNewestPlace)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(120, 200);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    std::vector<size_t> backKeys;
    s_pBackKeysAfter = &backKeys;
    s_pKeyedRecorder = &recorder;
    ccDirectorHooks().keypadKey = &recordBackKeyPlace;
    Display* driver = openTestDisplay();
    ASSERT_NE(driver, nullptr);
    Window window = pView->getContext()->xWindow();
    // what the window had to say of its own showing
    Display* own = static_cast<Display*>(pView->getContext()->xDisplay());
    XSync(own, False);
    pView->pollEvents();
    ASSERT_TRUE(recorder.calls.empty());

    auto drag = [&](int fromX, int fromY, int steps) {
        for (int i = 1; i <= steps; ++i) {
            sendPointerEvent(driver, window, MotionNotify, fromX + i, fromY + 2 * i, Button1Mask);
        }
    };
    sendPointerEvent(driver, window, ButtonPress, 10, 10, 0);
    drag(10, 10, 30);  // to (40, 70)
    sendKeyPress(driver, window, XK_Escape, 0);
    sendKeyPress(driver, window, XK_Escape, 0);
    // a wheel's clicks and an exposure, which the game does not hear, let
    // the move wait on
    drag(40, 70, 5);  // to (45, 80)
    sendPointerEvent(driver, window, ButtonPress, 45, 80, Button1Mask, Button4);
    drag(45, 80, 5);  // to (50, 90)
    sendPointerEvent(driver, window, ButtonRelease, 50, 90, Button1Mask, Button4);
    drag(50, 90, 5);  // to (55, 100)
    XEvent exposed = {};
    exposed.xexpose.type = Expose;
    exposed.xexpose.window = window;
    exposed.xexpose.width = 10;
    exposed.xexpose.height = 10;
    XSendEvent(driver, window, False, ExposureMask, &exposed);
    drag(55, 100, 5);  // to (60, 110)
    sendPointerEvent(driver, window, ButtonRelease, 60, 110, Button1Mask);
    sendPointerEvent(driver, window, MotionNotify, 90, 20, 0);
    sendPointerEvent(driver, window, ButtonPress, 90, 20, 0);
    drag(90, 20, 25);  // to (115, 70)
    sendPointerEvent(driver, window, ButtonRelease, 115, 70, Button1Mask);
    // Every event sent is with the window's connection once a round trip of
    // its own has come back: the server answered the driver's requests
    // before it, and a connection's events come before the reply.
    XSync(driver, False);
    XSync(own, False);
    pView->pollEvents();

    const struct {
        TouchRecorder::Phase phase;
        float x;
        float y;
    } expected[] = {
        { TouchRecorder::kBegan, 10, 10 },  { TouchRecorder::kMoved, 60, 110 }, { TouchRecorder::kEnded, 60, 110 },
        { TouchRecorder::kBegan, 90, 20 },  { TouchRecorder::kMoved, 115, 70 }, { TouchRecorder::kEnded, 115, 70 },
    };
    ASSERT_EQ(recorder.calls.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < recorder.calls.size(); ++i) {
        const TouchRecorder::Call& call = recorder.calls[i];
        EXPECT_EQ(call.phase, expected[i].phase) << "call " << i;
        ASSERT_EQ(call.touches.size(), 1u) << "call " << i;
        EXPECT_EQ(call.touches[0].id, 0) << "call " << i;
        EXPECT_EQ(call.touches[0].point.x, expected[i].x) << "call " << i;
        EXPECT_EQ(call.touches[0].point.y, expected[i].y) << "call " << i;
    }
    // both keys, after the press
    EXPECT_EQ(backKeys, (std::vector<size_t>{ 1, 1 }));

    XCloseDisplay(driver);
    ccDirectorHooks().keypadKey = nullptr;
    s_pBackKeysAfter = nullptr;
    s_pKeyedRecorder = nullptr;
}

namespace {

// The colour (0xRRGGBB) at each point of the context's window, read through
// a connection of its own once every point shows the colour wanted, or after
// the event deadline. The wait lends GL to the frame pipeline, as the event
// loop's wait for the next frame does.
std::vector<unsigned long> windowColours(CCGLContextLinux* context, const std::vector<std::pair<int, int>>& points,
                                         const std::vector<unsigned long>& wanted)
{
    Display* reader = openTestDisplay();
    if (!reader) {
        return std::vector<unsigned long>(points.size(), 0);
    }
    context->lendGL();
    const std::vector<unsigned long> colours = readWindowColours(reader, context->xWindow(), points, wanted);
    context->takeBackGL();
    XCloseDisplay(reader);
    return colours;
}

void clearTo(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The design area in blue, with its top 120 units green and its bottom 120
// units red (in design units, from the bottom left), drawn through the GL
// view's design resolution; the rest of the surface black, or blue too.
void drawStripes(bool blackAround)
{
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    clearTo(0, 0, blackAround ? 0 : 1);
    glEnable(GL_SCISSOR_TEST);
    pGLView->setScissorInPoints(0, 0, 640, 960);
    clearTo(0, 0, 1);
    pGLView->setScissorInPoints(0, 840, 640, 120);
    clearTo(0, 1, 0);
    pGLView->setScissorInPoints(0, 0, 640, 120);
    clearTo(1, 0, 0);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

TEST_F(ViewTest, ASwapShowsTheFrameUprightInTheWindow)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 48);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    CCGLContextLinux* pContext = pView->getContext();
    if (pContext->isSharedMemoryWindow()) {
        // a plain RGBA8 window draws by turns while its last frame is shown
        EXPECT_TRUE(pContext->isPipelined());
    }

    // red below, blue in the top 8 rows (GL counts rows from the bottom)
    clearTo(1, 0, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 40, 64, 8);
    clearTo(0, 0, 1);
    glDisable(GL_SCISSOR_TEST);
    // the engine's own reads run bottom to top, before the swap
    const std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(pixels[0], 255) << "red in the first row read";
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[pixels.size() - 2], 255) << "blue in the last";
    pView->swapBuffers();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<unsigned long> upright = { 0x0000ffu, 0xff0000u };
    EXPECT_EQ(windowColours(pContext, { { 32, 2 }, { 32, 45 } }, upright), upright)
        << "blue at the top, red at the bottom";

    // each swap shows its own frame, however soon after the last one, and
    // drawing goes on while it is shown
    const GLfloat colours[4][3] = { { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 1 }, { 0, 1, 1 } };
    const unsigned long shown[4] = { 0x00ff00u, 0xffff00u, 0xff00ffu, 0x00ffffu };
    for (int i = 0; i < 4; ++i) {
        clearTo(colours[i][0], colours[i][1], colours[i][2]);
        pView->swapBuffers();
        const std::vector<unsigned long> wanted(2, shown[i]);
        EXPECT_EQ(windowColours(pContext, { { 5, 5 }, { 60, 44 } }, wanted), wanted) << i;
    }

    // many frames in a row, each drawn whole: the last one stays
    for (int i = 0; i < 20; ++i) {
        clearTo(i % 2 ? 1.0f : 0.0f, 0, i % 2 ? 0.0f : 1.0f);
        pView->swapBuffers();
    }
    const std::vector<unsigned long> last(1, 0xff0000u);
    EXPECT_EQ(windowColours(pContext, { { 10, 10 } }, last), last);
}

TEST_F(ViewTest, AWindowsFramebufferSwitchSurvivesTheEnginesOwnTargets)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(32, 32);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    for (int frame = 0; frame < 3; ++frame) {
        // a render target of the game's, bound and put back the engine's way
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint texture = 0, target = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        clearTo(0, 0, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &target);
        glDeleteTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, 0);

        clearTo(frame == 1 ? 1.0f : 0.0f, frame == 1 ? 0.0f : 1.0f, 0);
        // the stencil buffer comes with every frame's buffer
        EXPECT_EQ(bits(GL_STENCIL_BITS), 8);
        pView->swapBuffers();
        const std::vector<unsigned long> wanted(1, frame == 1 ? 0xff0000u : 0x00ff00u);
        EXPECT_EQ(windowColours(pView->getContext(), { { 16, 16 } }, wanted), wanted) << frame;
    }
}

TEST_F(ViewTest, RetainedBackingKeepsTheFrameAfterASwap)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView =
        EAGLView::viewWithFrame(CCRect(0, 0, 24, 24), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES, true, nullptr,
                                false, 0);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    keepWindowContents(pView);
    EXPECT_FALSE(pView->getContext()->isPipelined());
    clearTo(1, 0, 1);
    pView->swapBuffers();
    pView->swapBuffers();
    const std::vector<unsigned char> pixels = pView->readPixels();
    ASSERT_EQ(pixels.size(), 24u * 24u * 4u);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    const std::vector<unsigned long> wanted(1, 0xff00ffu);
    EXPECT_EQ(windowColours(pView->getContext(), { { 12, 12 } }, wanted), wanted);
}

TEST_F(ViewTest, AResizedWindowShowsFramesOfTheNewSize)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(40, 30);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    const bool pipelined = pView->getContext()->isPipelined();
    // frames in flight when the size changes
    clearTo(0, 0, 1);
    pView->swapBuffers();
    clearTo(0, 1, 0);
    pView->swapBuffers();
    pView->setFrame(CCRect(0, 0, 60, 50));
    pView->pollEvents();
    ASSERT_EQ(pView->getSurfaceSize().width, 60);
    EXPECT_EQ(pView->getContext()->isPipelined(), pipelined);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    clearTo(1, 0, 0);
    pView->swapBuffers();
    const std::vector<unsigned long> wanted(2, 0xff0000u);
    EXPECT_EQ(windowColours(pView->getContext(), { { 2, 2 }, { 58, 48 } }, wanted), wanted);
}

namespace {

// The X server's size of a window, seen from another connection.
std::pair<int, int> serverWindowSize(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return { -1, -1 };
    }
    return { attributes.width, attributes.height };
}

// Runs once, on the calling thread, at the next glDeleteFramebuffers: the
// view is in the middle of rebuilding its surface there.
struct DuringTheRebuild {
    static std::function<void()> s_action;
    static decltype(g_gl.DeleteFramebuffers) s_real;

    explicit DuringTheRebuild(std::function<void()> action)
    {
        s_action = std::move(action);
        s_real = g_gl.DeleteFramebuffers;
        g_gl.DeleteFramebuffers = &call;
    }
    ~DuringTheRebuild()
    {
        glDispatchReset();
        s_action = nullptr;
    }
    static void call(GLsizei n, const GLuint* framebuffers)
    {
        std::function<void()> action = std::move(s_action);
        s_action = nullptr;
        if (action) {
            action();
        }
        s_real(n, framebuffers);
    }
};
std::function<void()> DuringTheRebuild::s_action;
decltype(g_gl.DeleteFramebuffers) DuringTheRebuild::s_real = nullptr;

} // namespace

// Another client (a window manager's drag) resizes the window again and
// again: the view's event handling takes the newest size only (one layout
// however many sizes came, the newest even when it is the size the surface
// has), and never asks the window for a size it was given: a size given
// while the view rebuilds its surface for an older one stays the window's.
// On a server of the test's own, where no window manager answers requests.
TEST_F(ViewTest, AWindowResizedFromOutsideTakesTheNewestSizeAndNeverImposesAnOlderOne)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(40, 30);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    Display* viewDisplay = static_cast<Display*>(pView->getContext()->xDisplay());
    const Window window = pView->getContext()->xWindow();
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    auto resize = [&](int w, int h) {
        XResizeWindow(other, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(other, False);
    };
    // The view's event handling, once the events of what the other client
    // did have reached its connection (they come before the answer to a
    // request it makes after).
    auto handleEvents = [&] {
        XSync(viewDisplay, False);
        pView->pollEvents();
    };
    auto surfaceSize = [&] {
        return std::make_pair(static_cast<int>(pView->getSurfaceSize().width),
                              static_cast<int>(pView->getSurfaceSize().height));
    };
    const std::pair<int, int> start(40, 30);
    ASSERT_EQ(serverWindowSize(other, window), start);

    // many sizes, the last of them the surface's own
    s_drawScenes = 0;
    for (int i = 0; i < 100; ++i) {
        resize(41 + i % 37, 31 + i % 23);
    }
    resize(start.first, start.second);
    handleEvents();
    EXPECT_LE(s_drawScenes, 1);
    EXPECT_EQ(surfaceSize(), start);
    EXPECT_EQ(serverWindowSize(other, window), start);

    // many sizes: one layout, of the last
    s_drawScenes = 0;
    for (int i = 0; i < 100; ++i) {
        resize(41 + i % 37, 31 + i % 23);
    }
    resize(64, 48);
    handleEvents();
    EXPECT_EQ(s_drawScenes, 1);
    EXPECT_EQ(surfaceSize(), std::make_pair(64, 48));
    EXPECT_EQ(serverWindowSize(other, window), std::make_pair(64, 48));

    // two sizes with the view's handling between them
    resize(50, 40);
    handleEvents();
    EXPECT_EQ(surfaceSize(), std::make_pair(50, 40));
    resize(70, 60);
    handleEvents();
    EXPECT_EQ(surfaceSize(), std::make_pair(70, 60));
    EXPECT_EQ(serverWindowSize(other, window), std::make_pair(70, 60));

    // a size given while the view makes its surface of the one before
    resize(56, 44);
    {
        DuringTheRebuild during([&] { resize(72, 52); });
        handleEvents();
    }
    EXPECT_EQ(serverWindowSize(other, window), std::make_pair(72, 52));
    handleEvents();
    EXPECT_EQ(surfaceSize(), std::make_pair(72, 52));
    EXPECT_EQ(serverWindowSize(other, window), std::make_pair(72, 52));

    // frames of the size the window has reach it
    clearTo(1, 0, 0);
    pView->swapBuffers();
    pView->getContext()->finishPresenting();
    XImage* image = XGetImage(other, window, 0, 0, 72, 52, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 70, 50) & 0xffffff, 0xff0000u);
    XDestroyImage(image);
    XCloseDisplay(other);
}

// Another client makes the window far larger than its screen: the surface
// follows it only as far as the screen can show.
TEST_F(ViewTest, AWindowMadeLargerThanItsScreenKeepsItsSurfaceWithinIt)
{
    PrivateXServer server({ "-screen", "0", "320x240x24" });
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(40, 30);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    Display* viewDisplay = static_cast<Display*>(pView->getContext()->xDisplay());
    const Window window = pView->getContext()->xWindow();
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    const struct {
        int width, height;
        std::pair<int, int> surface;
    } sizes[] = {
        { 16384, 16384, { 320, 240 } },
        { 100, 5000, { 100, 240 } },
        { 300, 200, { 300, 200 } },
    };
    for (const auto& size : sizes) {
        XResizeWindow(other, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XSync(other, False);
        XSync(viewDisplay, False);
        pView->pollEvents();
        EXPECT_EQ(std::make_pair(static_cast<int>(pView->getSurfaceSize().width),
                                 static_cast<int>(pView->getSurfaceSize().height)),
                  size.surface)
            << size.width << " x " << size.height;
        EXPECT_EQ(std::make_pair(pView->getContext()->getWidth(), pView->getContext()->getHeight()), size.surface);
    }
    XCloseDisplay(other);
}

// After a stop nothing more reaches the game: input still queued is not
// handed on (a close still is: the test of a close while the main thread
// reads no events).
TEST_F(ViewTest, AfterAStopQueuedInputGoesNowhere)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 48);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    pView->pollEvents();
    Display* viewDisplay = static_cast<Display*>(pView->getContext()->xDisplay());
    const Window window = pView->getContext()->xWindow();
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    sendPointerEvent(other, window, ButtonPress, 10, 10, 0);
    sendPointerEvent(other, window, MotionNotify, 12, 12, Button1Mask);
    sendPointerEvent(other, window, ButtonRelease, 14, 14, Button1Mask);
    XSync(other, False);
    XSync(viewDisplay, False);
    ccRequestStop();
    pView->pollEvents();
    ccClearStopRequest();
    EXPECT_TRUE(recorder.calls.empty()) << recorder.calls.size() << " touch calls after the stop";
    // the same input without a stop reaches the game
    sendPointerEvent(other, window, ButtonPress, 10, 10, 0);
    sendPointerEvent(other, window, ButtonRelease, 14, 14, Button1Mask);
    XSync(other, False);
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 2; }));
    XCloseDisplay(other);
}

TEST_F(ViewTest, WindowAskedForWithoutADisplayDrawsOffScreen)
{
    const char* old = getenv("DISPLAY");
    std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(8, 8);
    if (old) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    EXPECT_FALSE(pView->hasWindow());
    EXPECT_EQ(pView->getSurfaceSize().width, 8);
}

// ------------------------------------------------------------------ screen size

namespace {

// A screen of a test's own (Xvfb's WxH), with the work areas a window
// manager would set on it (x, y, width and height for each desktop; none
// when empty) and its current desktop.
struct ScreenCase {
    const char* screen;
    std::vector<long> workAreas;
    long currentDesktop;
    float screenScale;
    // the window's pixels
    int width;
    int height;
    // the log line's reason; null: no line
    const char* why;
};

// What a window manager says of the desktops' free areas, set from outside.
void setWorkAreas(Display* display, const std::vector<long>& areas, long desktop)
{
    Window root = DefaultRootWindow(display);
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(areas.data()), static_cast<int>(areas.size()));
    XChangeProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
    XSync(display, False);
}

std::string sizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

// A window for the phone's 640 x 960 frame on a screen too small for it is
// the largest of that shape, in whole pixels, that fits the screen's usable
// area (the work area of the current desktop where a window manager sets
// one), and one line says why; where the frame fits, the window keeps it
// without a word. Every screen is a server of its own.
TEST_F(ViewTest, AWindowTooLargeForItsScreenIsScaledToFit)
{
    const ScreenCase cases[] = {
        { "800x600", {}, 0, 1, 400, 600, "640 x 960 is larger than the screen's 800 x 600" },
        { "640x480", {}, 0, 1, 320, 480, "640 x 960 is larger than the screen's 640 x 480" },
        { "1366x768", {}, 0, 1, 512, 768, "640 x 960 is larger than the screen's 1366 x 768" },
        // narrower than the frame: the width is the tighter side
        { "600x1200", {}, 0, 1, 600, 900, "640 x 960 is larger than the screen's 600 x 1200" },
        // a panel along the top on the second desktop, the current one
        { "1366x768",
          { 0, 0, 1366, 768, 0, 40, 1366, 728 },
          1,
          1,
          485,
          728,
          "640 x 960 is larger than its usable area of 1366 x 728 (the window manager's work area of the 1366 x 768 "
          "screen)" },
        // a screen tall enough, but not once the panels are off it
        { "1280x1024",
          { 0, 24, 1280, 900 },
          0,
          1,
          600,
          900,
          "640 x 960 is larger than its usable area of 1280 x 900 (the window manager's work area of the 1280 x 1024 "
          "screen)" },
        // a double-scale screen: the frame's points are two pixels each
        { "800x600", {}, 0, 2, 400, 600, "1280 x 1920 is larger than the screen's 800 x 600" },
        { "1280x1024", {}, 0, 1, 640, 960, nullptr },
        { "2000x1200", {}, 0, 1, 640, 960, nullptr },
        { "2000x1200", { 0, 30, 2000, 1170 }, 0, 1, 640, 960, nullptr },
    };
    std::vector<std::unique_ptr<PrivateXServer>> servers;
    for (const ScreenCase& c : cases) {
        servers.emplace_back(new PrivateXServer({ "-screen", "0", std::string(c.screen) + "x24" }));
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        const ScreenCase& c = cases[i];
        const std::string name = std::string(c.screen) + (c.workAreas.empty() ? "" : " with a work area") +
                                 ", scale " + std::to_string(c.screenScale);
        ASSERT_TRUE(servers[i]->available()) << name;
        ScopedDisplay display(servers[i]->display());
        Display* other = openTestDisplay();
        ASSERT_NE(other, nullptr) << name;
        if (!c.workAreas.empty()) {
            setWorkAreas(other, c.workAreas, c.currentDesktop);
        }
        CCDeviceLinux::setScreenScale(c.screenScale);
        EAGLView::setWindowRequested(true);
        LogCapture log;
        const CCRect frame = EAGLView::frameFittingScreen(CCRect(0, 0, 640, 960));
        EXPECT_FLOAT_EQ(frame.size.width, c.width / c.screenScale) << name;
        EXPECT_FLOAT_EQ(frame.size.height, c.height / c.screenScale) << name;
        EAGLView* pView =
            EAGLView::viewWithFrame(frame, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
        ASSERT_TRUE(pView->hasWindow()) << name << ": " << CCGLContextLinux::lastError();
        // as the server has it
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(other, pView->getContext()->xWindow(), &attributes)) << name;
        EXPECT_EQ(sizeText(attributes.width, attributes.height), sizeText(c.width, c.height)) << name;
        EXPECT_EQ(sizeText(pView->getWidth(), pView->getHeight()), sizeText(c.width, c.height)) << name;
        if (c.why) {
            EXPECT_EQ(log.count("scaled"), 1) << name << "\n" << log.joined();
            EXPECT_EQ(log.count("the window is scaled down to " + sizeText(c.width, c.height) +
                                " to fit the screen: " + c.why),
                      1)
                << name << "\n"
                << log.joined();
        } else {
            EXPECT_EQ(log.count("scaled"), 0) << name << "\n" << log.joined();
        }
        pView->removeFromSuperview();
        CCPoolManager::sharedPoolManager()->pop();
        CCDeviceLinux::setScreenScale(1.0f);
        XCloseDisplay(other);
    }

    // off-screen, the frame is the frame, whatever the display's screen
    ScopedDisplay display(servers[0]->display());
    EAGLView::setWindowRequested(false);
    LogCapture log;
    EXPECT_TRUE(EAGLView::frameFittingScreen(CCRect(0, 0, 640, 960)).equals(CCRect(0, 0, 640, 960)));
    EXPECT_TRUE(log.all().empty()) << log.joined();
}

// A screen shown on several monitors: the window is fitted to the monitor
// it opens on (the one at the screen's origin, where it is made; the
// smallest of mirrored ones), within the window manager's work area there,
// less the frame the window manager says it puts around the window. Every
// case a server of its own; the line names the monitor.
TEST_F(ViewTest, AWindowOnAScreenOfSeveralMonitorsFitsTheOneItOpensOn)
{
    const XMonitor panel = { 0, 0, 1366, 768 };
    const struct {
        const char* name;
        const char* screen;
        std::vector<XMonitor> monitors;
        std::vector<long> workArea;
        std::vector<long> frame;
        int width;
        int height;
        const char* why;
    } cases[] = {
        { "a panel beside a larger monitor", "3286x1080", { panel, { 1366, 0, 1920, 1080 } }, {}, {}, 512, 768,
          "to fit the monitor it opens on: 640 x 960 is larger than the monitor's 1366 x 768" },
        { "a larger monitor beside a panel", "3286x1080", { { 0, 0, 1920, 1080 }, { 1920, 0, 1366, 768 } }, {}, {},
          640, 960, nullptr },
        { "a panel above a larger monitor", "1920x1848", { panel, { 0, 768, 1920, 1080 } }, {}, {}, 512, 768,
          "to fit the monitor it opens on: 640 x 960 is larger than the monitor's 1366 x 768" },
        { "a panel mirrored on a larger monitor", "1920x1080", { { 0, 0, 1920, 1080 }, { 0, 0, 1024, 768 } }, {},
          {}, 512, 768, "to fit the monitor it opens on: 640 x 960 is larger than the monitor's 1024 x 768" },
        { "a desktop panel across both", "3286x1080", { panel, { 1366, 0, 1920, 1080 } }, { 0, 30, 3286, 1050 }, {},
          492, 738,
          "to fit the monitor it opens on: 640 x 960 is larger than its usable area of 1366 x 738 (the window "
          "manager's work area of the 1366 x 768 monitor)" },
        { "a frame on one monitor", "800x600", {}, {}, { 4, 4, 24, 4 }, 381, 572,
          "to fit the screen: 640 x 960 is larger than its usable area of 792 x 572 (the 800 x 600 screen less the "
          "window manager's frame)" },
        { "a frame on a panel beside a larger monitor", "3286x1080", { panel, { 1366, 0, 1920, 1080 } },
          { 0, 30, 3286, 1050 }, { 2, 2, 20, 2 }, 477, 716,
          "to fit the monitor it opens on: 640 x 960 is larger than its usable area of 1362 x 716 (the window "
          "manager's work area of the 1366 x 768 monitor less the window manager's frame)" },
    };
    for (const auto& c : cases) {
        PrivateXServer server({ "-screen", "0", std::string(c.screen) + "x24" });
        ASSERT_TRUE(server.available()) << c.name;
        ScopedDisplay display(server.display());
        Display* other = openTestDisplay();
        ASSERT_NE(other, nullptr) << c.name;
        if (!c.monitors.empty()) {
            ASSERT_TRUE(setMonitors(other, c.monitors)) << c.name << ": the X server has no RandR 1.5";
        }
        if (!c.workArea.empty()) {
            setWorkAreas(other, c.workArea, 0);
        }
        std::unique_ptr<FrameTellingWindowManager> manager;
        if (!c.frame.empty()) {
            manager.reset(new FrameTellingWindowManager(server.display(), c.frame));
            ASSERT_TRUE(manager->running()) << c.name;
        }
        EAGLView::setWindowRequested(true);
        LogCapture log;
        const CCRect frame = EAGLView::frameFittingScreen(CCRect(0, 0, 640, 960));
        EAGLView* pView =
            EAGLView::viewWithFrame(frame, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
        ASSERT_TRUE(pView->hasWindow()) << c.name << ": " << CCGLContextLinux::lastError();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(other, pView->getContext()->xWindow(), &attributes)) << c.name;
        EXPECT_EQ(sizeText(attributes.width, attributes.height), sizeText(c.width, c.height)) << c.name;
        if (c.why) {
            EXPECT_EQ(log.count("scaled"), 1) << c.name << "\n" << log.joined();
            EXPECT_EQ(log.count("the window is scaled down to " + sizeText(c.width, c.height) + " " + c.why), 1)
                << c.name << "\n"
                << log.joined();
        } else {
            EXPECT_EQ(log.count("scaled"), 0) << c.name << "\n" << log.joined();
        }
        if (manager) {
            EXPECT_EQ(manager->told(), 1) << c.name;
        }
        pView->removeFromSuperview();
        CCPoolManager::sharedPoolManager()->pop();
        manager.reset();
        XCloseDisplay(other);
    }
}

// In a window scaled to fit, the design resolution shows the whole 640 x
// 960 design area, and a press of the X server's pointer reaches the engine
// at the design point under it: the spot of the sample's Quit button, near
// the bottom, where a 640 x 960 window on this screen could not be pressed.
TEST_F(ViewTest, AFittedWindowShowsTheWholeDesignAndTakesTouchesInDesignUnits)
{
    PrivateXServer server({ "-screen", "0", "800x600x24" });
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = EAGLView::viewWithFrame(EAGLView::frameFittingScreen(CCRect(0, 0, 640, 960)),
                                              kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    ASSERT_EQ(pView->getWidth(), 400);
    ASSERT_EQ(pView->getHeight(), 600);
    keepWindowContents(pView);
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    pGLView->setFrameSize(static_cast<float>(pView->getWidth()), static_cast<float>(pView->getHeight()));
    pGLView->setDesignResolutionSize(640, 960, kResolutionShowAll);

    drawStripes(false);
    pView->swapBuffers();
    // 120 design units are 75 of the window's rows
    const std::vector<std::pair<int, int>> points = { { 200, 3 },   { 200, 70 },  { 200, 80 }, { 3, 300 },
                                                      { 396, 300 }, { 200, 519 }, { 200, 530 }, { 200, 596 } };
    const std::vector<unsigned long> wanted = { 0x00ff00u, 0x00ff00u, 0x0000ffu, 0x0000ffu,
                                                0x0000ffu, 0x0000ffu, 0xff0000u, 0xff0000u };
    EXPECT_EQ(windowColours(pView->getContext(), points, wanted), wanted);

    Display* pointer = openTestDisplay();
    ASSERT_NE(pointer, nullptr);
    const Window window = pView->getContext()->xWindow();
    XWindowAttributes attributes;
    ASSERT_TRUE(pumpUntil(pView, [&] {
        return XGetWindowAttributes(pointer, window, &attributes) && attributes.map_state == IsViewable;
    }));
    ASSERT_TRUE(clickInWindow(pointer, window, 275, 562)) << "the X server has no XTest";
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 2; }));
    EXPECT_EQ(recorder.calls[0].phase, TouchRecorder::kBegan);
    EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kEnded);
    for (const TouchRecorder::Call& call : recorder.calls) {
        ASSERT_EQ(call.touches.size(), 1u);
        // 275 / 0.625 and 562 / 0.625: 60.8 units above the design's
        // bottom, where the sample's menu is
        EXPECT_NEAR(call.touches[0].point.x, 440.0f, 0.01f);
        EXPECT_NEAR(call.touches[0].point.y, 899.2f, 0.01f);
    }
    XCloseDisplay(pointer);
    // (before its server goes)
    pView->removeFromSuperview();
    CCPoolManager::sharedPoolManager()->pop();
}

// A window another client resizes (a window manager that ignores the size
// hints, xdotool's windowsize) is laid out for its new size as the fit at
// launch lays out a small one: the whole 640 x 960 design area, centred, as
// large as the window takes it, and a press of the X server's pointer
// reaches the engine at the design point drawn under it; the frame read
// back (the screenshot's) has the window's size. Through every way frames
// reach the window: the pipeline's thread and an image of the window's own
// (retained backing), each in shared memory and through the connection. A
// server of its own each.
TEST_F(ViewTest, AWindowResizedByAnotherClientShowsTheWholeDesignAndTakesTouchesWhereItIsDrawn)
{
    struct PresentPath {
        const char* name;
        bool retained;
        bool sharedMemory;
        std::unique_ptr<PrivateXServer> server;
    } paths[] = {
        { "pipelined, in shared memory", false, true, {} },
        { "pipelined, through the connection", false, false, {} },
        { "an image of its own, in shared memory", true, true, {} },
        { "an image of its own, through the connection", true, false, {} },
    };
    for (PresentPath& path : paths) {
        path.server.reset(new PrivateXServer(sharedMemoryArgs(path.sharedMemory, "1280x1024x24")));
    }
    for (PresentPath& path : paths) {
        ASSERT_TRUE(path.server->available()) << path.name;
        ScopedDisplay display(path.server->display());
        EAGLView::setWindowRequested(true);
        EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 640, 960), kEAGLColorFormatRGBA8,
                                                  GL_DEPTH24_STENCIL8_OES, path.retained, nullptr, false, 0);
        ASSERT_TRUE(pView->hasWindow()) << path.name << ": " << CCGLContextLinux::lastError();
        EXPECT_EQ(pView->getContext()->isPipelined(), !path.retained) << path.name;
        EXPECT_EQ(pView->getContext()->isSharedMemoryWindow(), path.sharedMemory) << path.name;
        keepWindowContents(pView);
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setFrameSize(640, 960);
        pGLView->setDesignResolutionSize(640, 960, kResolutionShowAll);
        Display* viewDisplay = static_cast<Display*>(pView->getContext()->xDisplay());
        const Window window = pView->getContext()->xWindow();
        Display* other = openTestDisplay();
        ASSERT_NE(other, nullptr) << path.name;

        for (const std::pair<int, int>& size : { std::make_pair(900, 1000), std::make_pair(500, 800) }) {
            const int w = size.first;
            const int h = size.second;
            const std::string name = std::string(path.name) + ", " + sizeText(w, h);
            XResizeWindow(other, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XSync(other, False);
            XSync(viewDisplay, False);
            pView->pollEvents();
            ASSERT_EQ(sizeText(static_cast<int>(pView->getSurfaceSize().width),
                               static_cast<int>(pView->getSurfaceSize().height)),
                      sizeText(w, h))
                << name;
            // the design area, shown whole and centred
            const ShownDesign design = shownStripes(w, h);
            const float scale = static_cast<float>(design.scale);
            EXPECT_EQ(sizeText(static_cast<int>(pGLView->getFrameSize().width),
                               static_cast<int>(pGLView->getFrameSize().height)),
                      sizeText(w, h))
                << name;
            EXPECT_FLOAT_EQ(pGLView->getScaleX(), scale) << name;
            EXPECT_FLOAT_EQ(pGLView->getScaleY(), scale) << name;
            EXPECT_EQ(pGLView->getDesignResolutionSize().width, 640) << name;
            EXPECT_EQ(pGLView->getDesignResolutionSize().height, 960) << name;

            drawStripes(true);
            EXPECT_EQ(pView->readPixels().size(), static_cast<size_t>(w) * h * 4) << name;
            pView->swapBuffers();
            // (once the frame is in the window: no waiting for a picture
            // that may never come)
            ASSERT_TRUE(pView->getContext()->finishPresenting()) << name;
            EXPECT_EQ(readWindowColours(other, window, design.points, design.colours, std::chrono::milliseconds(0)),
                      design.colours)
                << name;

            // the design point (440, 60) from the bottom, where the sample's
            // menu is
            recorder.calls.clear();
            const std::pair<int, int> press = design.at(440, 60);
            ASSERT_TRUE(clickInWindow(other, window, press.first, press.second)) << "the X server has no XTest";
            ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 2; })) << name;
            EXPECT_EQ(recorder.calls[0].phase, TouchRecorder::kBegan) << name;
            EXPECT_EQ(recorder.calls[1].phase, TouchRecorder::kEnded) << name;
            for (const TouchRecorder::Call& call : recorder.calls) {
                ASSERT_EQ(call.touches.size(), 1u) << name;
                EXPECT_NEAR(call.touches[0].point.x, 440.0f, 1.0f) << name;
                EXPECT_NEAR(call.touches[0].point.y, 900.0f, 1.0f) << name;
            }

            // the window is the screen: the keyboard slides up along its
            // new bottom edge, as wide as it
            std::vector<std::string> log;
            RecordingIMEDelegate listener("L", &log);
            pView->becomeFirstResponder();
            pView->resignFirstResponder();
            const float k = static_cast<float>(EAGLView::kKeyboardHeight);
            EXPECT_NEAR(listener.lastInfo.begin.origin.y, 0.0f, 0.01f) << name;
            EXPECT_NEAR(listener.lastInfo.begin.size.height, k / scale, 0.01f) << name;
            EXPECT_NEAR(listener.lastInfo.begin.size.width, w / scale, 0.01f) << name;
        }
        XCloseDisplay(other);
        // (before its server goes)
        pView->removeFromSuperview();
        CCPoolManager::sharedPoolManager()->pop();
    }
}

// ------------------------------------------------------------------ hooks

namespace {

struct Presented {
    int frames = 0;
    std::vector<unsigned char> last;

    static void hook(EAGLView* pView, void* context)
    {
        Presented* self = static_cast<Presented*>(context);
        ++self->frames;
        self->last = pView->readPixels();
    }
};

class WindowRecorder : public EAGLWindowDelegate {
public:
    void windowDidHide() override { events.push_back("hide"); }
    void windowDidShow() override { events.push_back("show"); }
    void windowDidLoseFocus() override { events.push_back("focus out"); }
    void windowDidGainFocus() override { events.push_back("focus in"); }
    std::vector<std::string> events;
};

} // namespace

TEST_F(ViewTest, TheFrameHookSeesEachFrameBeforeItIsPresented)
{
    EAGLView* pView = makeView(16, 16);
    Presented presented;
    EAGLView::setFrameHook(&Presented::hook, &presented);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    pView->swapBuffers();
    pView->swapBuffers();
    EAGLView::setFrameHook(nullptr, &presented);
    pView->swapBuffers();
    EXPECT_EQ(presented.frames, 2);
    ASSERT_EQ(presented.last.size(), 16u * 16 * 4);
    EXPECT_EQ(presented.last[2], 255);
}

TEST_F(ViewTest, AWindowReportsHidingShowingAndFocus)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    WindowRecorder windowRecorder;
    EAGLView::setWindowDelegate(&windowRecorder);
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(32, 32);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    Window window = pView->getContext()->xWindow();
    std::vector<std::string>& events = windowRecorder.events;

    // mapped the first time: that is no restore
    XWindowAttributes attributes;
    ASSERT_TRUE(pumpUntil(pView, [&] {
        return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
    }));
    pView->pollEvents();
    EXPECT_TRUE(events.empty());

    XSetInputFocus(other, window, RevertToPointerRoot, CurrentTime);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return events.size() >= 1; }));
    XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return events.size() >= 2; }));
    // minimised (a window manager unmaps it) and restored
    XUnmapWindow(other, window);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return events.size() >= 3; }));
    XMapWindow(other, window);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return events.size() >= 4; }));
    EXPECT_EQ(events, std::vector<std::string>({ "focus in", "focus out", "hide", "show" }));

    XCloseDisplay(other);
    EAGLView::setWindowDelegate(nullptr);
}

// The button held while the window hides, loses the keyboard focus, or
// loses the pointer to another client's grab: its touch is cancelled there,
// at the newest place, after the move still waiting; the release that
// follows is nobody's, and the next press starts a touch of its own.
TEST_F(ViewTest, AButtonHeldWhenTheWindowHidesOrLosesFocusOrThePointerIsCancelled)
{
    // (a server of its own: nobody else's pointer or focus)
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 64);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    Display* other = openTestDisplay();
    ASSERT_NE(other, nullptr);
    const Window window = pView->getContext()->xWindow();
    XWindowAttributes attributes;
    auto shown = [&] {
        return pumpUntil(pView, [&] {
            return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
        });
    };
    ASSERT_TRUE(shown());

    auto hide = [&] { XUnmapWindow(other, window); };
    auto loseFocus = [&] {
        XEvent event = {};
        event.xfocus.type = FocusOut;
        event.xfocus.window = window;
        event.xfocus.mode = NotifyNormal;
        event.xfocus.detail = NotifyNonlinear;
        XSendEvent(other, window, False, FocusChangeMask, &event);
    };
    auto grabAway = [&] {
        XEvent event = {};
        event.xcrossing.type = LeaveNotify;
        event.xcrossing.window = window;
        event.xcrossing.mode = NotifyGrab;
        event.xcrossing.detail = NotifyAncestor;
        event.xcrossing.same_screen = True;
        XSendEvent(other, window, False, LeaveWindowMask, &event);
    };
    const struct {
        const char* what;
        std::function<void()> lose;
        bool hidden;
    } ways[] = { { "hidden", hide, true }, { "focus lost", loseFocus, false }, { "pointer grabbed away", grabAway, false } };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        recorder.calls.clear();
        sendPointerEvent(other, window, ButtonPress, 10, 12, 0);
        sendPointerEvent(other, window, MotionNotify, 20, 22, Button1Mask);
        way.lose();
        XFlush(other);
        ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 3; }));
        // the release, if the window gets it at all, ends nothing
        sendPointerEvent(other, window, ButtonRelease, 24, 26, Button1Mask);
        if (way.hidden) {
            XMapWindow(other, window);
            XFlush(other);
            ASSERT_TRUE(shown());
        }
        sendPointerEvent(other, window, ButtonPress, 30, 32, 0);
        sendPointerEvent(other, window, ButtonRelease, 30, 32, Button1Mask);
        ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.calls.size() >= 5; }));
        XSync(other, False);
        XSync(static_cast<Display*>(pView->getContext()->xDisplay()), False);
        pView->pollEvents();

        const struct {
            TouchRecorder::Phase phase;
            float x;
            float y;
        } expected[] = { { TouchRecorder::kBegan, 10, 12 },     { TouchRecorder::kMoved, 20, 22 },
                         { TouchRecorder::kCancelled, 20, 22 }, { TouchRecorder::kBegan, 30, 32 },
                         { TouchRecorder::kEnded, 30, 32 } };
        ASSERT_EQ(recorder.calls.size(), sizeof(expected) / sizeof(expected[0]));
        for (size_t i = 0; i < recorder.calls.size(); ++i) {
            const TouchRecorder::Call& call = recorder.calls[i];
            EXPECT_EQ(call.phase, expected[i].phase) << "call " << i;
            ASSERT_EQ(call.touches.size(), 1u) << "call " << i;
            EXPECT_EQ(call.touches[0].point.x, expected[i].x) << "call " << i;
            EXPECT_EQ(call.touches[0].point.y, expected[i].y) << "call " << i;
        }
    }
    XCloseDisplay(other);
    // (before its server goes)
    pView->removeFromSuperview();
    CCPoolManager::sharedPoolManager()->pop();
}

// Another client destroys the window: the game ends as if it had been
// closed, not after a trip to the background (a destroyed window is
// unmapped first). With shared memory and without.
TEST_F(ViewTest, AWindowDestroyedByAnotherClientIsAClose)
{
    const char* shared = getenv("DISPLAY");
    if (!shared || !*shared) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    PrivateXServer noSharedMemory({ "-extension", "MIT-SHM" });
    ASSERT_TRUE(noSharedMemory.available());
    for (const std::string& name : { std::string(shared), noSharedMemory.display() }) {
        ScopedDisplay display(name);
        WindowRecorder windowRecorder;
        EAGLView::setWindowDelegate(&windowRecorder);
        EAGLView::setWindowRequested(true);
        EAGLView* pView = makeView(32, 32);
        ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
        Display* other = openTestDisplay();
        ASSERT_NE(other, nullptr);
        Window window = pView->getContext()->xWindow();
        XWindowAttributes attributes;
        ASSERT_TRUE(pumpUntil(pView, [&] {
            return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
        }));
        glClear(GL_COLOR_BUFFER_BIT);
        pView->swapBuffers();

        XDestroyWindow(other, window);
        XSync(other, False);
        EXPECT_TRUE(pumpUntil(pView, [&] { return pView->isCloseRequested(); })) << name;
        EXPECT_TRUE(windowRecorder.events.empty()) << name << ": " << windowRecorder.events.at(0);
        EXPECT_FALSE(pView->isDisplayLost()) << name;
        // a frame still drawn goes nowhere, and the view goes, without a
        // word (Xlib's own handler would have ended the process)
        LogCapture log;
        pView->swapBuffers();
        pView->removeFromSuperview();
        CCPoolManager::sharedPoolManager()->pop();
        EXPECT_FALSE(log.contains("cannot present")) << log.joined();
        XCloseDisplay(other);
        EAGLView::setWindowDelegate(nullptr);
        // (the destruction asked for a stop)
        ccClearStopRequest();
    }
}

// The window is closed (the window manager's WM_DELETE_WINDOW, sent here by
// another client as a window manager sends it) or destroyed while the main
// thread reads no event (a script that does not return): a stop is asked
// for all the same, and the event stays for the main thread's own handling,
// which then closes the view. With shared memory and without.
TEST_F(ViewTest, AWindowClosedWhileTheMainThreadReadsNoEventsAsksForAStop)
{
    PrivateXServer noSharedMemory({ "-extension", "MIT-SHM" });
    PrivateXServer sharedMemory;
    ASSERT_TRUE(noSharedMemory.available());
    ASSERT_TRUE(sharedMemory.available());
    for (PrivateXServer* server : { &sharedMemory, &noSharedMemory }) {
        for (bool destroyed : { false, true }) {
            const std::string name = server->display() + (destroyed ? ", destroyed" : ", closed");
            ScopedDisplay display(server->display());
            ccClearStopRequest();
            EAGLView::setWindowRequested(true);
            EAGLView* pView = makeView(32, 32);
            ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
            pView->pollEvents();
            Display* other = openTestDisplay();
            ASSERT_NE(other, nullptr);
            const Window window = pView->getContext()->xWindow();
            if (destroyed) {
                XDestroyWindow(other, window);
            } else {
                closeWindowAsTheWindowManagerDoes(other, window);
            }
            XSync(other, False);
            EXPECT_TRUE(stage2d_test::waitUntil([] { return ccStopRequested(); })) << name;
            EXPECT_FALSE(pView->isCloseRequested()) << name;
            pView->pollEvents();
            EXPECT_TRUE(pView->isCloseRequested()) << name;
            pView->removeFromSuperview();
            CCPoolManager::sharedPoolManager()->pop();
            XCloseDisplay(other);
            ccClearStopRequest();
        }
    }
}

// The X server goes away under the window: the view says so (the event
// loop ends on it), and presenting logs nothing more, as the program
// reports the loss once.
TEST_F(ViewTest, AViewWhoseServerIsLostSaysSo)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = nullptr;
    {
        ScopedDisplay display(server.display());
        pView = makeView(32, 32);
    }
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    EXPECT_FALSE(pView->isDisplayLost());
    pView->swapBuffers();

    server.kill();
    LogCapture log;
    EXPECT_TRUE(pumpUntil(pView, [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        pView->swapBuffers();
        return pView->isDisplayLost();
    }));
    EXPECT_FALSE(pView->isCloseRequested());
    pView->swapBuffers();
    EXPECT_FALSE(log.contains("cannot present")) << log.joined();
}

// ------------------------------------------------------------------ keyboard

namespace {

bool rectIs(const CCRect& r, float x, float y, float w, float h)
{
    return r.equals(CCRect(x, y, w, h));
}

} // namespace

TEST_F(ViewTest, KeyboardShowsAndHidesWithAFixedFrame)
{
    std::vector<std::string> log;
    RecordingIMEDelegate listener("L", &log);
    EAGLView* pView = makeView(320, 480);
    const float k = static_cast<float>(EAGLView::kKeyboardHeight);

    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(true);
    EXPECT_EQ(log, (std::vector<std::string>{ "L:willShow", "L:didShow" }));
    EXPECT_TRUE(pView->isKeyboardShown());
    EXPECT_FALSE(pView->isUseUITextField());
    // slides up from just below the view to its bottom edge
    EXPECT_TRUE(rectIs(listener.lastInfo.begin, 0, -k, 320, k));
    EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, 0, 320, k));
    EXPECT_FLOAT_EQ(listener.lastInfo.duration, EAGLView::kKeyboardAnimationDuration);
    EXPECT_TRUE(rectIs(pView->getCaretRect(), 0, 480 - (k + EAGLView::kSmallSystemFontSize), 320, 0));
    ASSERT_TRUE(pView->hasKeyboardShowNotification());
    EXPECT_EQ(pView->getKeyboardShowNotification().kind, EAGLKeyboardNotification::kWillShow);

    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(true);
    EXPECT_EQ(log.size(), 2u) << "an open keyboard does not open again";

    // another edit box asks for the keyboard: the kept notification again
    pView->doAnimationWhenAnotherEditBeClicked();
    EXPECT_EQ(log.back(), "L:willShow");

    log.clear();
    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(false);
    EXPECT_EQ(log, (std::vector<std::string>{ "L:willHide", "L:didHide" }));
    EXPECT_FALSE(pView->isKeyboardShown());
    EXPECT_TRUE(rectIs(listener.lastInfo.begin, 0, 0, 320, k));
    EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, -k, 320, k));
    EXPECT_TRUE(pView->getCaretRect().equals(CCRectZero));
    CCEGLView::sharedOpenGLView()->setIMEKeyboardState(false);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ViewTest, KeyboardFramesArriveInDesignUnitsInEveryOrientation)
{
    std::vector<std::string> log;
    RecordingIMEDelegate listener("L", &log);
    const float k = static_cast<float>(EAGLView::kKeyboardHeight);

    // a design resolution of half the surface doubles the frames
    EAGLView* pView = makeView(320, 480);
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(160, 240, kResolutionExactFit);
    pView->becomeFirstResponder();
    EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, 0, 160, k / 2));
    pView->resignFirstResponder();

    struct Case {
        int orientation;
        float width; // the interface's width: the frame's height in landscape
    };
    const Case cases[] = {
        { kCCInterfaceOrientationPortrait, 320 },
        { kCCInterfaceOrientationPortraitUpsideDown, 320 },
        { kCCInterfaceOrientationLandscapeRight, 480 },
        { kCCInterfaceOrientationLandscapeLeft, 480 },
    };
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(320, 480, kResolutionExactFit);
    for (const Case& c : cases) {
        CCDeviceLinux::setInterfaceOrientation(c.orientation);
        pView->becomeFirstResponder();
        EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, 0, c.width, k)) << "orientation " << c.orientation;
        EXPECT_TRUE(rectIs(listener.lastInfo.begin, 0, -k, c.width, k)) << "orientation " << c.orientation;
        pView->resignFirstResponder();
        EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, -k, c.width, k)) << "orientation " << c.orientation;
    }
    CCDeviceLinux::setInterfaceOrientation(kCCInterfaceOrientationPortrait);
}

TEST_F(ViewTest, AKeyboardInPointsIsDoubledOnADoubleScaleScreen)
{
    std::vector<std::string> log;
    RecordingIMEDelegate listener("L", &log);
    CCDeviceLinux::setScreenScale(2.0f);
    EAGLView* pView = makeView(160, 240);
    pView->becomeFirstResponder();
    const float k = static_cast<float>(EAGLView::kKeyboardHeight);
    EXPECT_TRUE(rectIs(listener.lastInfo.end, 0, 0, 320, 2 * k));
    pView->resignFirstResponder();
}

TEST_F(ViewTest, ATouchWhileTheKeyboardIsUpOnlyClosesIt)
{
    std::vector<std::string> log;
    RecordingIMEDelegate listener("L", &log);
    EAGLView* pView = makeView(64, 64);
    pView->becomeFirstResponder();
    log.clear();

    EAGLTouch touch = { 3, 10, 10 };
    pView->touchesMoved(&touch, 1);
    pView->touchesEnded(&touch, 1);
    pView->touchesCancelled(&touch, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(pView->isKeyboardShown()) << "only a touch that begins closes it";

    pView->touchesBegan(&touch, 1);
    EXPECT_TRUE(recorder.calls.empty()) << "the touch goes no further";
    EXPECT_FALSE(pView->isKeyboardShown());
    EXPECT_FALSE(pView->isFirstResponder());
    EXPECT_EQ(log, (std::vector<std::string>{ "L:willHide", "L:didHide" }));

    // its end, and every later touch, reach the engine again
    pView->touchesBegan(&touch, 1);
    pView->touchesEnded(&touch, 1);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].phase, TouchRecorder::kBegan);
}

TEST_F(ViewTest, TypedTextReachesTheAttachedDelegate)
{
    std::vector<std::string> log;
    RecordingIMEDelegate field("F", &log);
    RecordingIMEDelegate other("O", &log);
    EAGLView* pView = makeView(64, 64);
    ASSERT_TRUE(field.attachWithIME());
    pView->becomeFirstResponder();
    log.clear();

    pView->insertText("h\xC3\xA9");
    pView->insertText("\xC3(");          // not UTF-8: dropped
    pView->insertText(nullptr);
    pView->insertText("");
    pView->deleteBackward();
    pView->insertText("\n");
    EXPECT_EQ(log, (std::vector<std::string>{ "F:insert h\xC3\xA9", "F:delete", "F:insert \n" }));

    // composed text goes in when composition ends, and only then
    log.clear();
    pView->setMarkedText("a");
    pView->setMarkedText("ab");
    EXPECT_TRUE(log.empty());
    pView->unmarkText();
    pView->unmarkText();
    pView->setMarkedText("x");
    pView->deleteBackward();
    pView->unmarkText();
    pView->setMarkedText("y");
    pView->insertText("z");
    pView->unmarkText();
    pView->setMarkedText("w");
    EXPECT_TRUE(pView->canBecomeFirstResponder()) << "no platform text field has the keyboard";
    EXPECT_FALSE(pView->hasMarkedText()) << "asking drops the pending composition";
    EXPECT_EQ(log, (std::vector<std::string>{ "F:insert ab", "F:delete", "F:insert z" }));
    EXPECT_FALSE(pView->hasText());
    EXPECT_EQ(pView->getReturnKeyType(), EAGLView::kDefaultReturnKeyType);

    pView->resignFirstResponder();
    EXPECT_FALSE(pView->canBecomeFirstResponder());
    ASSERT_TRUE(field.detachWithIME());
}

TEST_F(ViewTest, TheViewMovesOutOfTheKeyboardsWayAndBack)
{
    EAGLView* pView = makeView(64, 64);
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(32, 32, kResolutionExactFit);
    pView->doAnimationWhenKeyboardMove(0.25f, 10);
    EXPECT_FLOAT_EQ(pView->getFrame().origin.y, -20) << "design units to points";
    EXPECT_FLOAT_EQ(pView->getFrame().size.height, 64);
    pView->doAnimationWhenKeyboardMove(0.25f, -5);
    EXPECT_FLOAT_EQ(pView->getFrame().origin.y, 0);
}

TEST_F(ViewTest, WindowKeysAreTypedWhileTheKeyboardIsUp)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 64);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    std::vector<std::string> log;
    RecordingIMEDelegate field("F", &log);
    ASSERT_TRUE(field.attachWithIME());

    Display* driver = openTestDisplay();
    ASSERT_NE(driver, nullptr);
    Window window = pView->getContext()->xWindow();
    auto press = [&](KeySym keysym, unsigned int state) { sendKeyPress(driver, window, keysym, state); };

    press(XK_a, 0); // keyboard down: not typed
    XSync(driver, False);
    for (int i = 0; i < 10; ++i) {
        pView->pollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pView->becomeFirstResponder();
    log.clear();
    press(XK_b, 0);
    press(XK_b, ShiftMask);
    press(XK_c, ControlMask); // a shortcut, not text
    press(XK_BackSpace, 0);
    press(XK_Return, 0);
    EXPECT_TRUE(pumpUntil(pView, [&] { return log.size() >= 4; }));
    for (int i = 0; i < 5; ++i) {
        pView->pollEvents();
    }
    EXPECT_EQ(log, (std::vector<std::string>{ "F:insert b", "F:insert B", "F:delete", "F:insert \n" }));
    XCloseDisplay(driver);
    ASSERT_TRUE(field.detachWithIME());
}

namespace {
std::vector<int>* s_pKeypadKeys = nullptr;
void recordKeypadKey(int type)
{
    s_pKeypadKeys->push_back(type);
}
} // namespace

// The phone's Back and Menu keys on the desktop: Escape and BackSpace are
// Back (BackSpace only while no text field has the keyboard), Menu and F1
// are Menu; with Control or Alt they are shortcuts and nothing.
TEST_F(ViewTest, WindowKeysStandInForThePhonesBackAndMenuKeys)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 64);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    std::vector<int> keys;
    s_pKeypadKeys = &keys;
    ccDirectorHooks().keypadKey = &recordKeypadKey;
    std::vector<std::string> log;
    RecordingIMEDelegate field("F", &log);

    Display* driver = openTestDisplay();
    ASSERT_NE(driver, nullptr);
    Window window = pView->getContext()->xWindow();
    auto press = [&](KeySym keysym, unsigned int state) { sendKeyPress(driver, window, keysym, state); };
    auto settle = [&](size_t count) {
        EXPECT_TRUE(pumpUntil(pView, [&] { return keys.size() >= count; })) << keys.size();
        for (int i = 0; i < 5; ++i) {
            pView->pollEvents();
        }
    };

    const struct {
        KeySym keysym;
        unsigned int state;
        std::vector<int> keys; // what the dispatcher gets
    } cases[] = {
        { XK_Escape, 0, { 1 } },        { XK_BackSpace, 0, { 1 } }, { XK_Menu, 0, { 2 } },
        { XK_F1, 0, { 2 } },            { XK_F1, ShiftMask, { 2 } }, { XK_Escape, ControlMask, {} },
        { XK_F1, Mod1Mask, {} },        { XK_a, 0, {} },
    };
    for (const auto& c : cases) {
        keys.clear();
        press(c.keysym, c.state);
        press(XK_Escape, 0); // a marker: every key before it has been handled
        settle(c.keys.size() + 1);
        std::vector<int> expected = c.keys;
        expected.push_back(1);
        EXPECT_EQ(keys, expected) << XKeysymToString(c.keysym) << " state " << c.state;
    }
    EXPECT_TRUE(log.empty());

    // with the keyboard up BackSpace deletes text, Escape is still Back
    ASSERT_TRUE(field.attachWithIME());
    pView->becomeFirstResponder();
    log.clear();
    keys.clear();
    press(XK_BackSpace, 0);
    press(XK_Escape, 0);
    settle(1);
    EXPECT_EQ(keys, std::vector<int>{ 1 });
    EXPECT_EQ(log, std::vector<std::string>{ "F:delete" });

    XCloseDisplay(driver);
    ASSERT_TRUE(field.detachWithIME());
    ccDirectorHooks().keypadKey = nullptr;
    s_pKeypadKeys = nullptr;
}

// A key held down is one press however often the X server repeats it (here
// after 200 ms, 30 times a second): Escape, F1 and BackSpace held are one
// Back, one Menu and one Back, as the phone's keys are, also while the
// keyboard is up, while BackSpace and letters typed in a text field repeat.
// Pressed again after its release, a key is a press again, also when it
// was released while the window had lost the focus; one already down when
// the focus comes is held (no press). With the server's
// repeats as presses alone (XKB's detectable auto-repeat) and as a server
// without it sends them, a release and a press at one time.
TEST_F(ViewTest, AKeyHeldIsOnePressOfThePhonesKeys)
{
    // (a server of its own: its keyboard's repeat and focus are the test's)
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    Display* driver = openTestDisplay();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(setKeyRepeat(driver, 200, 30)) << "the X server has no XKB";
    std::vector<int> keys;
    s_pKeypadKeys = &keys;
    ccDirectorHooks().keypadKey = &recordKeypadKey;
    std::vector<std::string> log;
    RecordingIMEDelegate field("F", &log);
    EAGLView::setWindowRequested(true);
    for (const bool detectable : { true, false }) {
        SCOPED_TRACE(detectable ? "repeats as presses alone" : "repeats as a release and a press");
        EAGLView::setDetectableKeyRepeatAsked(detectable);
        EAGLView* pView = makeView(32, 32);
        ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
        Display* own = static_cast<Display*>(pView->getContext()->xDisplay());
        const Window window = pView->getContext()->xWindow();
        ASSERT_TRUE(pumpUntil(pView, [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(driver, window, &attributes) && attributes.map_state == IsViewable;
        }));
        FakePointer keyboard(driver, window);
        ASSERT_TRUE(keyboard.available()) << "the X server has no XTest";
        auto focus = [&](Window where) {
            XSetInputFocus(driver, where, RevertToPointerRoot, CurrentTime);
            XSync(driver, False);
        };
        // every event the server sent the window so far handled
        auto settle = [&] {
            XSync(driver, False);
            XSync(own, False);
            pView->pollEvents();
        };
        // the key down until the server has sent the window its press and
        // five repeats (as the test's own connection hears them: a server
        // the machine keeps waiting repeats late, not less), the window's
        // events read meanwhile as the frames read them
        auto hold = [&](KeySym keysym) {
            XSelectInput(driver, window, KeyPressMask);
            XSync(driver, False);
            keyboard.keyDown(keysym);
            XFlush(driver);
            int presses = 0;
            const auto repeated = [&] {
                XEvent event;
                XSync(driver, False);
                while (XCheckTypedWindowEvent(driver, window, KeyPress, &event)) {
                    ++presses;
                }
                return presses >= 6;
            };
            EXPECT_TRUE(pumpUntil(pView, repeated)) << "pressed " << presses << " times";
            keyboard.keyUp(keysym);
            XSelectInput(driver, window, NoEventMask);
            settle();
        };
        auto tap = [&](KeySym keysym) {
            keyboard.type(keysym);
            settle();
            // (apart, as a hand types: a server without detectable repeats
            // tells a repeat by its release and press at one time)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        focus(window);
        keys.clear();
        hold(XK_Escape);
        hold(XK_F1);
        hold(XK_BackSpace);
        tap(XK_Escape);
        tap(XK_Escape);
        EXPECT_EQ(keys, (std::vector<int>{ 1, 2, 1, 1, 1 }));

        // held while the focus goes, released elsewhere, pressed again
        keys.clear();
        keyboard.keyDown(XK_Escape);
        settle();
        focus(PointerRoot);
        settle();
        keyboard.keyUp(XK_Escape);
        focus(window);
        settle();
        tap(XK_Escape);
        EXPECT_EQ(keys, (std::vector<int>{ 1, 1 }));

        // A key already down when the focus comes is held: held across a
        // change of focus (to another window, to the root, the window hidden
        // and shown again as a minimised one is) it is one press; pressed
        // while another window had the focus, none. Its repeats reach the
        // window after the focus came back, then it is released; F1 marks
        // the end. (The pointer is kept off both windows: it would take the
        // root's keys.)
        enum Away { kOtherWindow, kRoot, kHidden };
        const struct {
            const char* name;
            bool pressedHere;
            Away away;
            std::vector<int> keys;
        } focusCases[] = {
            { "held across another window's focus", true, kOtherWindow, { 1, 2 } },
            { "held across the root's focus", true, kRoot, { 1, 2 } },
            { "held while hidden and shown again", true, kHidden, { 1, 2 } },
            { "pressed in another window", false, kOtherWindow, { 2 } },
            { "pressed with the focus on the root", false, kRoot, { 2 } },
        };
        const Window other =
            XCreateSimpleWindow(driver, DefaultRootWindow(driver), 100, 100, 16, 16, 0, 0, 0);
        XMapWindow(driver, other);
        XSelectInput(driver, window, KeyPressMask);
        keyboard.moveTo(300, 300);
        settle();
        auto viewable = [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(driver, window, &attributes) && attributes.map_state == IsViewable;
        };
        for (const auto& c : focusCases) {
            focus(window);
            settle();
            keys.clear();
            if (c.pressedHere) {
                keyboard.keyDown(XK_Escape);
                XFlush(driver);
                EXPECT_TRUE(pumpUntil(pView, [&] { return !keys.empty(); })) << c.name;
            }
            if (c.away == kHidden) {
                XUnmapWindow(driver, window);
            } else {
                focus(c.away == kOtherWindow ? other : DefaultRootWindow(driver));
            }
            settle();
            if (!c.pressedHere) {
                keyboard.keyDown(XK_Escape);
                settle();
            }
            if (c.away == kHidden) {
                XMapWindow(driver, window);
                XSync(driver, False);
                ASSERT_TRUE(pumpUntil(pView, viewable)) << c.name;
            }
            XSync(driver, False);
            XEvent event;
            while (XCheckTypedWindowEvent(driver, window, KeyPress, &event)) {
            }
            focus(window);
            int repeats = 0;
            EXPECT_TRUE(pumpUntil(pView, [&] {
                XSync(driver, False);
                while (XCheckTypedWindowEvent(driver, window, KeyPress, &event)) {
                    ++repeats;
                }
                return repeats >= 3;
            })) << c.name;
            keyboard.keyUp(XK_Escape);
            settle();
            tap(XK_F1);
            EXPECT_TRUE(pumpUntil(pView, [&] { return !keys.empty() && keys.back() == 2; })) << c.name;
            EXPECT_EQ(keys, c.keys) << c.name;
        }
        XSelectInput(driver, window, NoEventMask);
        XDestroyWindow(driver, other);
        focus(window);

        // with the keyboard up, text repeats and Escape is still one Back
        ASSERT_TRUE(field.attachWithIME());
        pView->becomeFirstResponder();
        keys.clear();
        log.clear();
        hold(XK_BackSpace);
        const long deleted = std::count(log.begin(), log.end(), "F:delete");
        hold(XK_a);
        const long typed = std::count(log.begin(), log.end(), "F:insert a");
        hold(XK_Escape);
        EXPECT_GE(deleted, 5);
        EXPECT_GE(typed, 5);
        EXPECT_EQ(static_cast<size_t>(deleted + typed), log.size());
        EXPECT_EQ(keys, std::vector<int>{ 1 });
        pView->resignFirstResponder();
        ASSERT_TRUE(field.detachWithIME());

        pView->removeFromSuperview();
        CCPoolManager::sharedPoolManager()->pop(); // the view and its window go
    }
    XCloseDisplay(driver);
    ccDirectorHooks().keypadKey = nullptr;
    s_pKeypadKeys = nullptr;
}

// On a server of its own: the screen saver's settings are the server's, and
// another test's window on a shared one would hold the saver off too.
TEST_F(ViewTest, TheScreenSaverIsHeldOffWhileTheWindowIsShown)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    Display* observer = openTestDisplay();
    ASSERT_NE(observer, nullptr);
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(observer, &event, &error)) {
        XCloseDisplay(observer);
        GTEST_SKIP() << "the display has no screen saver extension";
    }
    // a screen saver that comes on after a second of idleness
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(observer, &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(observer, 1, interval, blanking, exposures);
    // Judged by the server's own clock: once an answer says it was idle for
    // twice the timeout, the server has run its saver's timer before it
    // answers again (a server the machine kept waiting answers late, never
    // wrongly), and that answer says whether the saver came on.
    auto onAfterIdling = [&] {
        XForceScreenSaver(observer, ScreenSaverReset);
        XSync(observer, False);
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        const bool idled = stage2d_test::waitUntil(
            [&] {
                XScreenSaverQueryInfo(observer, DefaultRootWindow(observer), info);
                return info->idle >= 2000;
            },
            stage2d_test::kEventDeadline, std::chrono::milliseconds(20));
        XScreenSaverQueryInfo(observer, DefaultRootWindow(observer), info);
        const bool on = info->state == ScreenSaverOn;
        XFree(info);
        EXPECT_TRUE(idled) << "the server never said it was idle for two seconds";
        return on;
    };

    EAGLView::setWindowRequested(true);
    EAGLView* pView = makeView(64, 64);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    EXPECT_FALSE(onAfterIdling()) << "held off while the window is shown";
    pView->removeFromSuperview();
    CCPoolManager::sharedPoolManager()->pop(); // the view and its window go
    EXPECT_TRUE(onAfterIdling()) << "given back when the window goes";

    XForceScreenSaver(observer, ScreenSaverReset);
    XSetScreenSaver(observer, timeout, interval, blanking, exposures);
    XCloseDisplay(observer);
}
