// What the view reports beyond touches and keys: each frame just before it
// is presented, and a window's hiding, showing and focus changes.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/EAGLView.h"

// Drives a small view through its static hooks and checks what it calls back. One test registers a
// frame hook and counts swaps; the other makes a real window, acts on it from a second X
// connection and compares the recorded delegate events. Callbacks in the window test come out of
// pollEvents(), so it has to keep pumping the view while it waits. Hook, delegate and window
// request are set on the class, not on one view, so each test resets what it set.
USING_NS_CC;

namespace {

struct Presented {
    int frames = 0;
    std::vector<unsigned char> last;

    // Static, so the object to fill arrives through context; each call overwrites the pixels of
    // the one before.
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

// Polls before testing, so events already queued count on the first pass; gives up after 300
// rounds, at least three seconds of sleeping.
bool pumpUntil(EAGLView* pView, const std::function<bool()>& pred)
{
    for (int i = 0; i < 300; ++i) {
        pView->pollEvents();
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(EAGLViewHooks, TheFrameHookSeesEachFrameBeforeItIsPresented)
{
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 16, 16), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
                                              false, nullptr, false, 0);
    Presented presented;
    EAGLView::setFrameHook(&Presented::hook, &presented);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    pView->swapBuffers();
    pView->swapBuffers();
    // With the hook gone the third swap goes uncounted, which leaves frames at 2.
    EAGLView::setFrameHook(nullptr, &presented);
    pView->swapBuffers();
    EXPECT_EQ(presented.frames, 2);
    ASSERT_EQ(presented.last.size(), 16u * 16 * 4);
    // Byte 2 is the first pixel's blue in RGBA order, 255 from the clear to 1.0.
    EXPECT_EQ(presented.last[2], 255);
    pView->removeFromSuperview();
    CCPoolManager::purgePoolManager();
}

TEST(EAGLViewHooks, AWindowReportsHidingShowingAndFocus)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    WindowRecorder recorder;
    EAGLView::setWindowDelegate(&recorder);
    EAGLView::setWindowRequested(true);
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 32, 32), kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES,
                                              false, nullptr, false, 0);
    EAGLView::setWindowRequested(false);
    ASSERT_TRUE(pView->hasWindow()) << CCGLContextLinux::lastError();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window window = pView->getContext()->xWindow();

    // first mapped: that is no restore
    XWindowAttributes attributes;
    // Focus can only be set on a viewable window; X answers BadMatch otherwise.
    ASSERT_TRUE(pumpUntil(pView, [&] {
        return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
    }));
    pView->pollEvents();
    EXPECT_TRUE(recorder.events.empty());

    XSetInputFocus(other, window, RevertToPointerRoot, CurrentTime);
    // Xlib buffers requests, and pumpUntil polls only the view's connection, so without the flush
    // the request could stay unsent.
    XFlush(other);
    // Each wait checks only the count, keeping the steps in order; the comparison at the end
    // checks which events came.
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.events.size() >= 1; }));
    XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.events.size() >= 2; }));
    // minimised (a window manager unmaps it) and restored
    XUnmapWindow(other, window);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.events.size() >= 3; }));
    XMapWindow(other, window);
    XFlush(other);
    ASSERT_TRUE(pumpUntil(pView, [&] { return recorder.events.size() >= 4; }));
    EXPECT_EQ(recorder.events, std::vector<std::string>({ "focus in", "focus out", "hide", "show" }));

    XCloseDisplay(other);
    // The recorder lives on this stack frame, so it is detached before the view is torn down.
    EAGLView::setWindowDelegate(nullptr);
    pView->removeFromSuperview();
    CCPoolManager::purgePoolManager();
}
