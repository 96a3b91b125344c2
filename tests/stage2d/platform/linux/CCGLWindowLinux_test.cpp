// The GL context of an X11 window, on real X servers: the one the test run
// shares (DISPLAY), and servers of a test's own for what would harm a shared
// one (killing it) or needs another set-up (a 16- or 30-bit screen, no
// shared memory). What each frame leaves behind, what reaches the window,
// and how a lost server ends.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CCGL.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCGLContextLinux.h"
#include "support/EventWait.h"
#include "support/HeapInUse.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XProxy.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace stage2d;

namespace {

bool glWindowDisplayPresent()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

// A window context on DISPLAY: RGBA8 with depth and stencil unless told
// otherwise. Its window keeps what was drawn into it while other windows
// (of tests running beside this one) cover it, so it reads back.
std::unique_ptr<CCGLContextLinux> makeGLWindow(int width, int height, const CCGLSurfaceFormat& format = {})
{
    std::unique_ptr<CCGLContextLinux> context(
        CCGLContextLinux::createWindow(width, height, "stage2d test", format, nullptr));
    if (context) {
        Display* xdpy = static_cast<Display*>(context->xDisplay());
        XSetWindowAttributes attributes;
        attributes.backing_store = Always;
        XChangeWindowAttributes(xdpy, context->xWindow(), CWBackingStore, &attributes);
        XSync(xdpy, False);
    }
    return context;
}

void glWindowClear(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// One pixel of the window as the X server holds it now, read once through a
// connection of the test's own, with the window's depth.
struct GLWindowPixel {
    unsigned long value = 0;
    int depth = 0;
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

GLWindowPixel readGLWindowPixel(unsigned long window, int x, int y)
{
    GLWindowPixel pixel;
    Display* reader = static_cast<Display*>(CCGLContextLinux::openDisplay(nullptr));
    if (!reader) {
        return pixel;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(reader, window, &attributes)) {
        pixel.depth = attributes.depth;
        pixel.redMask = attributes.visual->red_mask;
        pixel.greenMask = attributes.visual->green_mask;
        pixel.blueMask = attributes.visual->blue_mask;
        XImage* image = XGetImage(reader, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image) {
            pixel.value = XGetPixel(image, 0, 0);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(reader);
    return pixel;
}

// What the frame pipeline's thread asks of the GL, counted through the
// dispatch table: textures attached to its framebuffer and frames read.
struct PresentThreadCalls {
    static std::thread::id s_mainThread;
    static std::atomic<int> s_attaches;
    static std::atomic<int> s_reads;
    static decltype(g_gl.FramebufferTexture2D) s_realAttach;
    static decltype(g_gl.ReadPixels) s_realRead;

    PresentThreadCalls()
    {
        s_mainThread = std::this_thread::get_id();
        s_attaches = 0;
        s_reads = 0;
        s_realAttach = g_gl.FramebufferTexture2D;
        s_realRead = g_gl.ReadPixels;
        g_gl.FramebufferTexture2D = &attach;
        g_gl.ReadPixels = &read;
    }
    ~PresentThreadCalls() { glDispatchReset(); }

    static void attach(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
    {
        if (std::this_thread::get_id() != s_mainThread) {
            ++s_attaches;
        }
        s_realAttach(target, attachment, textarget, texture, level);
    }
    static void read(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
    {
        if (std::this_thread::get_id() != s_mainThread) {
            ++s_reads;
        }
        s_realRead(x, y, width, height, format, type, pixels);
    }
};
std::thread::id PresentThreadCalls::s_mainThread;
std::atomic<int> PresentThreadCalls::s_attaches{ 0 };
std::atomic<int> PresentThreadCalls::s_reads{ 0 };
decltype(g_gl.FramebufferTexture2D) PresentThreadCalls::s_realAttach = nullptr;
decltype(g_gl.ReadPixels) PresentThreadCalls::s_realRead = nullptr;

// Whether a GL call of the pipeline's thread began while one of the main
// thread's was under way, through the dispatch entries both use: the driver
// takes calls on one context of a share group at a time.
struct OverlappingGLCalls {
    static std::thread::id s_mainThread;
    static std::atomic<int> s_mainInCall;
    static std::atomic<int> s_threadCalls;
    static std::atomic<int> s_overlaps;

    template <auto Entry>
    struct Hook;
    template <typename R, typename... A, R (*GLDispatch::*Entry)(A...)>
    struct Hook<Entry> {
        static inline R (*s_real)(A...) = nullptr;
        static void install()
        {
            s_real = g_gl.*Entry;
            g_gl.*Entry = &call;
        }
        static R call(A... args)
        {
            if (std::this_thread::get_id() != s_mainThread) {
                ++s_threadCalls;
                if (s_mainInCall > 0) {
                    ++s_overlaps;
                }
                return s_real(args...);
            }
            // (a main-thread call lasts long enough to be met)
            ++s_mainInCall;
            std::this_thread::yield();
            struct Leave {
                ~Leave() { --s_mainInCall; }
            } leave;
            return s_real(args...);
        }
    };

    OverlappingGLCalls()
    {
        s_mainThread = std::this_thread::get_id();
        s_mainInCall = 0;
        s_threadCalls = 0;
        s_overlaps = 0;
        Hook<&GLDispatch::ReadPixels>::install();
        Hook<&GLDispatch::PixelStorei>::install();
        Hook<&GLDispatch::BindFramebuffer>::install();
        Hook<&GLDispatch::FramebufferTexture2D>::install();
        Hook<&GLDispatch::GenTextures>::install();
        Hook<&GLDispatch::BindTexture>::install();
        Hook<&GLDispatch::TexImage2D>::install();
        Hook<&GLDispatch::DeleteTextures>::install();
        Hook<&GLDispatch::Clear>::install();
    }
    ~OverlappingGLCalls() { glDispatchReset(); }
};
std::thread::id OverlappingGLCalls::s_mainThread;
std::atomic<int> OverlappingGLCalls::s_mainInCall{ 0 };
std::atomic<int> OverlappingGLCalls::s_threadCalls{ 0 };
std::atomic<int> OverlappingGLCalls::s_overlaps{ 0 };

} // namespace

// Once finishPresenting says so, the frame is in the window: one read, no
// waiting. Through the frame pipeline, the shared-memory image without it
// (retained backing), and an image sent through the connection (a server
// without shared memory), by the pipeline or without it.
TEST(GLWindowContext, AFramePresentedIsInTheWindow)
{
    if (!glWindowDisplayPresent()) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    PrivateXServer noSharedMemory({ "-extension", "MIT-SHM" });
    ASSERT_TRUE(noSharedMemory.available());
    CCGLSurfaceFormat retained;
    retained.retainedBacking = true;
    const struct {
        const char* name;
        const char* display;
        CCGLSurfaceFormat format;
        bool pipelined;
        bool sharedMemory;
    } cases[] = {
        { "pipelined", getenv("DISPLAY"), CCGLSurfaceFormat(), true, true },
        { "shared memory", getenv("DISPLAY"), retained, false, true },
        { "no shared memory", noSharedMemory.display().c_str(), CCGLSurfaceFormat(), true, false },
        { "no shared memory, retained", noSharedMemory.display().c_str(), retained, false, false },
    };
    for (const auto& c : cases) {
        ScopedDisplay display(c.display);
        std::unique_ptr<CCGLContextLinux> context = makeGLWindow(48, 32, c.format);
        ASSERT_TRUE(context) << c.name << ": " << CCGLContextLinux::lastError();
        EXPECT_EQ(context->isPipelined(), c.pipelined) << c.name;
        EXPECT_EQ(context->isSharedMemoryWindow(), c.sharedMemory) << c.name;
        const float colours[3][3] = { { 1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } };
        const unsigned long shown[3] = { 0xff0000u, 0x0000ffu, 0x00ff00u };
        for (int i = 0; i < 3; ++i) {
            glWindowClear(colours[i][0], colours[i][1], colours[i][2]);
            ASSERT_TRUE(context->swapBuffers()) << c.name << ": " << CCGLContextLinux::lastError();
            ASSERT_TRUE(context->finishPresenting()) << c.name;
            EXPECT_EQ(readGLWindowPixel(context->xWindow(), 24, 16).value & 0xffffff, shown[i]) << c.name << " " << i;
        }
    }
}

// The pipeline's thread reads a frame's texture through a framebuffer of
// its own context: changes made by another context are only certain to be
// seen once the texture is attached again, so it is, for every frame.
TEST(GLWindowContext, ThePresentThreadAttachesEveryFrameAgain)
{
    if (!glWindowDisplayPresent()) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    PresentThreadCalls calls;
    std::unique_ptr<CCGLContextLinux> context = makeGLWindow(16, 16);
    ASSERT_TRUE(context) << CCGLContextLinux::lastError();
    ASSERT_TRUE(context->isPipelined());
    glWindowClear(0, 0, 0);
    context->swapBuffers();
    ASSERT_TRUE(context->finishPresenting());
    const int before = PresentThreadCalls::s_attaches;
    for (int i = 0; i < 6; ++i) {
        glWindowClear(1, 1, 0);
        context->swapBuffers();
    }
    ASSERT_TRUE(context->finishPresenting());
    EXPECT_GE(PresentThreadCalls::s_attaches - before, 6);
    context.reset();
}

// A frame handed over just before the window goes is still read and put in
// the window, every time: the pipeline stops only once it has shown it.
TEST(GLWindowContext, TheFrameHeldWhenThePipelineStopsIsShown)
{
    if (!glWindowDisplayPresent()) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    PresentThreadCalls calls;
    for (int run = 0; run < 3; ++run) {
        std::unique_ptr<CCGLContextLinux> context = makeGLWindow(16, 16);
        ASSERT_TRUE(context) << CCGLContextLinux::lastError();
        ASSERT_TRUE(context->isPipelined());
        PresentThreadCalls::s_reads = 0;
        glWindowClear(0, 1, 1);
        ASSERT_TRUE(context->swapBuffers());
        context.reset();
        EXPECT_EQ(PresentThreadCalls::s_reads, 1) << run;
    }
}

// The pipeline's thread uses GL only while the main thread lends it, in its
// waits (the hand-over, finishPresenting, the wait for the next frame, the
// end): frames drawn with textures made and deleted while the last is read
// (an edit box opening does so), a resize and the end between them.
TEST(GLWindowContext, ThePresentThreadsGLCallsNeverOverlapTheMainThreads)
{
    if (!glWindowDisplayPresent()) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    OverlappingGLCalls calls;
    std::unique_ptr<CCGLContextLinux> context = makeGLWindow(64, 48);
    ASSERT_TRUE(context) << CCGLContextLinux::lastError();
    ASSERT_TRUE(context->isPipelined());
    const std::vector<unsigned char> pixels(32 * 32 * 4, 0x80);
    for (int frame = 0; frame < 24; ++frame) {
        if (frame == 12) {
            ASSERT_TRUE(context->resize(48, 64)) << CCGLContextLinux::lastError();
            ASSERT_TRUE(context->isPipelined());
        }
        glWindowClear(0, 0, 1);
        // until the thread has begun on the last frame, or long enough for
        // it to have done so were it allowed
        const int threadCalls = OverlappingGLCalls::s_threadCalls;
        for (int i = 0; i < 16 || (i < 96 && OverlappingGLCalls::s_threadCalls == threadCalls); ++i) {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &texture);
        }
        ASSERT_TRUE(context->swapBuffers()) << CCGLContextLinux::lastError();
        // the event loop's wait for the next frame
        context->lendGL();
        context->takeBackGL();
    }
    ASSERT_TRUE(context->finishPresenting());
    glWindowClear(0, 1, 0);
    ASSERT_TRUE(context->swapBuffers());
    context.reset();
    EXPECT_GT(OverlappingGLCalls::s_threadCalls, 24);
    EXPECT_EQ(OverlappingGLCalls::s_overlaps, 0);
}

// Every put of a frame brings the server's completion event; read and left
// in the queue of the pipeline's connection, they added 200 bytes a frame
// (13 KB a second at 60 frames a second), for ever.
TEST(GLWindowContext, ManyFramesLeaveTheHeapAsItWas)
{
    if (!glWindowDisplayPresent()) {
        GTEST_SKIP() << "no DISPLAY: the window path runs only on a display";
    }
    CCGLSurfaceFormat retained;
    retained.retainedBacking = true;
    for (const CCGLSurfaceFormat& format : { CCGLSurfaceFormat(), retained }) {
        std::unique_ptr<CCGLContextLinux> context = makeGLWindow(16, 16, format);
        ASSERT_TRUE(context) << CCGLContextLinux::lastError();
        ASSERT_TRUE(context->isSharedMemoryWindow());
        auto swapFrames = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                glWindowClear(i % 2 ? 1.0f : 0.0f, 0, 0);
                context->swapBuffers();
                // The software GL driver takes a 64 KB block for every frame
                // in flight, and one more for good whenever frames pile up
                // (a busy machine): finished frames keep that pool as it is.
                glFinish();
            }
            context->finishPresenting();
        };
        // A block the driver has not given back yet can still be caught by
        // one reading: the lowest of a few is what stays.
        auto lowestHeap = [&]() {
            size_t lowest = SIZE_MAX;
            for (int i = 0; i < 5; ++i) {
                swapFrames(2);
                lowest = std::min(lowest, test::heapBytesInUse());
            }
            return lowest;
        };
        swapFrames(50);
        const size_t before = lowestHeap();
        swapFrames(600);
        const size_t after = lowestHeap();
        // the events of 600 frames would be over 100 KB
        EXPECT_LT(after, before + 16 * 1024) << "pipelined: " << context->isPipelined();
    }
}

// A 16- or 30-bit screen still offers 32-bit visuals of 8-bit channels:
// the window takes one (and makes the frame opaque, as the fourth byte is
// alpha there), with shared memory or without. Without Composite, which
// brings those visuals, the window has the screen's own pixels (16 bits,
// 10 bits a channel), made from the frame's, and an 8-bit screen its 8-bit
// TrueColor visual: an image window all the same, never Mesa's window
// surface, and shown by the pipeline's thread as on a 24-bit screen (only
// retained backing presents on the calling thread). Each channel keeps its
// top bits, and a channel wider than 8 bits repeats them below: the exact
// colour at the screen's precision.
TEST(GLWindowContext, SixteenAndThirtyBitScreensGetAWindow)
{
    const struct {
        const char* name;
        const char* depth;
        bool sharedMemory;
        bool composite;
    } cases[] = {
        { "16 bits, shared memory", "16", true, true },
        { "16 bits", "16", false, true },
        { "30 bits, shared memory", "30", true, true },
        { "30 bits", "30", false, true },
        { "16 bits without Composite, shared memory", "16", true, false },
        { "16 bits without Composite", "16", false, false },
        { "30 bits without Composite, shared memory", "30", true, false },
        { "30 bits without Composite", "30", false, false },
        { "8 bits without Composite", "8", false, false },
        { "8 bits without Composite, shared memory", "8", true, false },
    };
    // the servers start side by side
    std::vector<std::unique_ptr<PrivateXServer>> servers;
    for (const auto& c : cases) {
        std::vector<std::string> args = { "-screen", "0", std::string("64x64x") + c.depth };
        if (!c.sharedMemory) {
            args.insert(args.end(), { "-extension", "MIT-SHM" });
        }
        if (!c.composite) {
            args.insert(args.end(), { "-extension", "Composite" });
        }
        servers.emplace_back(new PrivateXServer(args));
    }
    // a channel of 8 bits as the window's channel of that mask holds it
    auto channel = [](unsigned long value, unsigned long mask) {
        int shift = 0, bits = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
        const unsigned long scaled =
            bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
        return scaled << shift;
    };
    CCGLSurfaceFormat retained;
    retained.retainedBacking = true;
    for (size_t i = 0; i < servers.size(); ++i) {
        ASSERT_TRUE(servers[i]->available()) << cases[i].name;
        ScopedDisplay display(servers[i]->display());
        for (const CCGLSurfaceFormat& format : { CCGLSurfaceFormat(), retained }) {
            const std::string name = std::string(cases[i].name) + (format.retainedBacking ? ", retained" : "");
            std::unique_ptr<CCGLContextLinux> context = makeGLWindow(32, 32, format);
            ASSERT_TRUE(context) << name << ": " << CCGLContextLinux::lastError();
            EXPECT_EQ(context->isSharedMemoryWindow(), cases[i].sharedMemory) << name;
            EXPECT_EQ(context->isPipelined(), !format.retainedBacking) << name;
            const unsigned char colours[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 0xb7, 0x6d, 0x5a } };
            for (int colour = 0; colour < 4; ++colour) {
                const unsigned char* c = colours[colour];
                glWindowClear(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
                ASSERT_TRUE(context->swapBuffers()) << name;
                ASSERT_TRUE(context->finishPresenting()) << name;
                const GLWindowPixel pixel = readGLWindowPixel(context->xWindow(), 16, 16);
                ASSERT_NE(pixel.redMask, 0u) << name;
                if (!cases[i].composite) {
                    EXPECT_EQ(pixel.depth, atoi(cases[i].depth)) << name;
                }
                const unsigned long wanted = channel(c[0], pixel.redMask) | channel(c[1], pixel.greenMask) |
                                             channel(c[2], pixel.blueMask);
                EXPECT_EQ(pixel.value & (pixel.redMask | pixel.greenMask | pixel.blueMask), wanted)
                    << name << ", colour " << colour;
                if (pixel.depth == 32) {
                    EXPECT_EQ(pixel.value >> 24, 0xffu) << name << ": opaque";
                }
            }
        }
    }
}

// What cannot be had is refused with its cause, never as "EGL error
// 0x3000" (which is EGL_SUCCESS).
TEST(GLWindowContext, ARefusalNamesItsCause)
{
    PrivateXServer server({ "-extension", "MIT-SHM" });
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());
    CCGLSurfaceFormat deep;
    deep.depthBits = 64;
    EXPECT_EQ(CCGLContextLinux::createWindow(16, 16, "stage2d test", deep, nullptr), nullptr);
    const std::string& error = CCGLContextLinux::lastError();
    EXPECT_NE(error.find("EGL has no config for a window"), std::string::npos) << error;
    EXPECT_NE(error.find("64-bit depth"), std::string::npos) << error;
    EXPECT_NE(error.find("no window drawn off-screen: EGL has no config for an off-screen surface"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("0x3000"), std::string::npos) << error;

    EXPECT_EQ(CCGLContextLinux::createHeadless(16, 16, deep, nullptr), nullptr);
    EXPECT_NE(CCGLContextLinux::lastError().find("off-screen surface"), std::string::npos)
        << CCGLContextLinux::lastError();
    EXPECT_EQ(CCGLContextLinux::lastError().find("0x3000"), std::string::npos) << CCGLContextLinux::lastError();
}

// The X server goes away under a running window: whichever thread meets the
// loss, nothing ends the process. The context says the display is lost,
// takes no more frames, and goes without a request to the dead server.
TEST(GLWindowContext, ALostServerLeavesTheContextUsable)
{
    for (bool sharedMemory : { true, false }) {
        PrivateXServer server(sharedMemoryArgs(sharedMemory));
        ASSERT_TRUE(server.available());
        std::unique_ptr<CCGLContextLinux> context;
        {
            ScopedDisplay display(server.display());
            context = makeGLWindow(32, 32);
        }
        const char* name = sharedMemory ? "shared memory" : "no shared memory";
        ASSERT_TRUE(context) << name << ": " << CCGLContextLinux::lastError();
        EXPECT_TRUE(context->isPipelined()) << name;
        glWindowClear(0, 0, 1);
        ASSERT_TRUE(context->swapBuffers()) << name;
        ASSERT_TRUE(context->finishPresenting()) << name;
        EXPECT_FALSE(context->isDisplayLost());

        server.kill();
        // frames go on until one of the two connections meets the loss
        for (int i = 0; i < 500 && !context->isDisplayLost(); ++i) {
            glWindowClear(0, 1, 0);
            context->swapBuffers();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(context->isDisplayLost()) << name;
        EXPECT_FALSE(context->swapBuffers()) << name;
        EXPECT_NE(CCGLContextLinux::lastError().find("lost"), std::string::npos) << CCGLContextLinux::lastError();
        EXPECT_FALSE(context->finishPresenting()) << name;
        EXPECT_FALSE(context->resize(40, 40)) << name;
        context.reset();
    }
}

// A request of the window's that the X server refuses is reported where it
// happens, with the request and the server's error, never later under
// another cause (an image refused, EGL's surface): the window is known to
// exist before anything is drawn into it. A proxy in front of the server
// spoils the request. With shared memory and without.
TEST(GLWindowContext, ARefusedWindowRequestIsReportedWithItsError)
{
    const struct {
        int major;
        const char* request;
        int error;
    } cases[] = {
        { 78, "X_CreateColormap", BadIDChoice },
        { 1, "X_CreateWindow", BadIDChoice },
        { 18, "X_ChangeProperty", BadWindow },
        { 8, "X_MapWindow", BadWindow },
    };
    for (bool sharedMemory : { true, false }) {
        PrivateXServer server(sharedMemoryArgs(sharedMemory));
        ASSERT_TRUE(server.available());
        for (const auto& c : cases) {
            XProxy proxy(server.display(), -1, c.major);
            ASSERT_FALSE(proxy.display().empty());
            ScopedDisplay display(proxy.display());
            const std::string name = std::string(c.request) + (sharedMemory ? "" : ", no shared memory");
            std::unique_ptr<CCGLContextLinux> context = makeGLWindow(32, 32);
            EXPECT_FALSE(context) << name;
            const std::string& error = CCGLContextLinux::lastError();
            const std::string refusal = "the X server refused the window: X error " + std::to_string(c.error) + " (";
            EXPECT_EQ(error.compare(0, refusal.size(), refusal), 0) << name << ": " << error;
            EXPECT_NE(error.find("on request " + std::to_string(c.major) + " (" + c.request + ")"), std::string::npos)
                << name << ": " << error;
            EXPECT_FALSE(CCGLContextLinux::displayLostWhileOpening()) << name;
        }
    }
}

// A server that refuses the shared-memory segment (a server on another
// machine does) still gets the frames, sent through the pipeline's
// connection.
TEST(GLWindowContext, ARefusedSegmentSendsTheFramesThroughTheConnection)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    int shm = 0, event = 0, error = 0;
    {
        Display* probe = XOpenDisplay(server.display().c_str());
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(XQueryExtension(probe, "MIT-SHM", &shm, &event, &error));
        XCloseDisplay(probe);
    }
    // X_ShmAttach
    XProxy proxy(server.display(), -1, shm, 1);
    ScopedDisplay display(proxy.display());
    std::unique_ptr<CCGLContextLinux> context = makeGLWindow(48, 32);
    ASSERT_TRUE(context) << CCGLContextLinux::lastError();
    EXPECT_FALSE(context->isSharedMemoryWindow());
    EXPECT_TRUE(context->isPipelined());
    glWindowClear(1, 0, 0);
    ASSERT_TRUE(context->swapBuffers()) << CCGLContextLinux::lastError();
    ASSERT_TRUE(context->finishPresenting());
    EXPECT_EQ(readGLWindowPixel(context->xWindow(), 24, 16).value & 0xffffff, 0xff0000u);
}

// The X server goes away at any step of a window's life: while it is made,
// while frames are shown, while it is torn down (a proxy cuts every
// connection after the N-th request, for each N up to the last request of
// the whole life; a cut before the first connection's set-up request is
// answered is no server at all). Nothing crashes, nothing waits for ever,
// Mesa included. A window whose making meets the cut is not made and the
// loss is said as such; past the requests the making takes, the window is
// made and its next frame or its teardown meets the loss. With shared memory
// (and the pipeline's second connection), without, and on a 16-bit screen
// without Composite (no visual of the frame's own pixels), with and without
// shared memory.
TEST(GLWindowContext, AServerLostAtAnyStepOfAWindowsLifeIsALostDisplay)
{
    const struct {
        const char* mode;
        std::vector<std::string> args;
    } servers[] = {
        { "shared memory", sharedMemoryArgs(true) },
        { "no shared memory", sharedMemoryArgs(false) },
        { "16 bits without Composite", { "-screen", "0", "64x64x16", "-extension", "Composite" } },
        { "16 bits without Composite or shared memory",
          { "-screen", "0", "64x64x16", "-extension", "Composite", "-extension", "MIT-SHM" } },
    };
    for (const auto& s : servers) {
        PrivateXServer server(s.args);
        ASSERT_TRUE(server.available()) << s.mode;
        // Made, three frames shown, torn down: whether the window was made,
        // the requests up to then (when `proxy` counts them) and whether it
        // said its display was lost (after the first frame, and at the end).
        struct Life {
            bool made = false;
            long makingRequests = 0;
            bool lostAfterAFrame = false;
            bool lost = false;
        };
        auto live = [](XProxy* proxy) {
            Life life;
            std::unique_ptr<CCGLContextLinux> context(
                CCGLContextLinux::createWindow(32, 32, "stage2d test", CCGLSurfaceFormat(), nullptr));
            life.makingRequests = proxy->requests();
            if (!context) {
                life.lost = CCGLContextLinux::displayLostWhileOpening();
                return life;
            }
            life.made = true;
            for (int i = 0; i < 3; ++i) {
                glWindowClear(0, 1, 0);
                context->swapBuffers();
                context->finishPresenting();
                if (i == 0) {
                    life.lostAfterAFrame = context->isDisplayLost();
                }
            }
            life.lost = context->isDisplayLost();
            context.reset();
            return life;
        };
        long made = 0;
        long whole = 0;
        {
            XProxy counter(server.display(), -1);
            ScopedDisplay display(counter.display());
            const Life life = live(&counter);
            ASSERT_TRUE(life.made) << s.mode << ": " << CCGLContextLinux::lastError();
            EXPECT_FALSE(life.lost) << s.mode;
            made = life.makingRequests;
            // (how many a frame takes on the pipeline's connection depends
            // on when the server has taken the last one)
            whole = counter.requests();
        }
        ASSERT_GT(made, 10) << s.mode;
        ASSERT_GT(whole, made + 10) << s.mode;
        for (long n = 2; n <= whole; ++n) {
            XProxy proxy(server.display(), n);
            ScopedDisplay display(proxy.display());
            const std::string name = std::string(s.mode) + ", cut after request " + std::to_string(n);
            const Life life = live(&proxy);
            if (!life.made) {
                EXPECT_TRUE(life.lost) << name << ": " << CCGLContextLinux::lastError();
                EXPECT_NE(CCGLContextLinux::lastError().find("lost"), std::string::npos)
                    << name << ": " << CCGLContextLinux::lastError();
            } else if (n <= made + 1) {
                EXPECT_GE(n, made) << name;
                EXPECT_TRUE(life.lostAfterAFrame) << name;
            }
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    // nothing of the lost openings is left behind (libXext's records of a
    // lookup cut short are no leak of the engine's)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Another client destroys the window at any step of its making: a proxy in
// front of the server holds everything after the client's N-th request while
// a client beside it destroys the window, for each N from the window's
// creation to the making's end. Nothing is refused: no window is made and
// that is a close (a stop asked for, as for a window destroyed later), or
// the window is made and its close is heard (the stop), and its frames go
// nowhere without harm. With the frame pipeline's connection (shared
// memory) and without.
TEST(GLWindowContext, AWindowDestroyedAtAnyStepOfItsMakingIsAClose)
{
    for (bool sharedMemory : { true, false }) {
        const char* mode = sharedMemory ? "shared memory" : "no shared memory";
        PrivateXServer server(sharedMemoryArgs(sharedMemory));
        ASSERT_TRUE(server.available()) << mode;
        // the requests up to the window's creation (X_CreateWindow, where
        // the counting proxy holds for a moment) and to the making's end
        long created = 0;
        long making = 0;
        {
            XProxy counter(server.display(), -1, -1, -1, false, true);
            counter.cutAtRequest(1, -1);
            std::thread reader([&] {
                stage2d_test::waitUntil([&] { return counter.paused(); });
                created = counter.requests();
                counter.resume();
            });
            ScopedDisplay display(counter.display());
            std::unique_ptr<CCGLContextLinux> context(
                CCGLContextLinux::createWindow(32, 32, "stage2d test", CCGLSurfaceFormat(), nullptr));
            reader.join();
            ASSERT_TRUE(context) << mode << ": " << CCGLContextLinux::lastError();
            making = counter.requests();
        }
        ASSERT_GT(created, 1) << mode;
        ASSERT_GT(making, created + 5) << mode;
        long closedWhileMade = 0;
        for (long n = created; n <= making; ++n) {
            const std::string name = std::string(mode) + ", destroyed after request " + std::to_string(n);
            ccClearStopRequest();
            XProxy proxy(server.display(), n, -1, -1, false, true);
            ASSERT_FALSE(proxy.display().empty()) << name;
            Display* beside = XOpenDisplay(server.display().c_str());
            ASSERT_NE(beside, nullptr) << name;
            XSelectInput(beside, DefaultRootWindow(beside), SubstructureNotifyMask);
            XSync(beside, False);
            bool destroyed = false;
            bool paused = false;
            std::thread destroyer([&] {
                paused = stage2d_test::waitUntil([&] { return proxy.paused(); });
                // (two round trips: the server has handled what the proxy
                // let through before it held, as the second comes after it)
                XSync(beside, False);
                XSync(beside, False);
                XEvent event;
                while (XCheckTypedEvent(beside, CreateNotify, &event)) {
                    XDestroyWindow(beside, event.xcreatewindow.window);
                    destroyed = true;
                }
                XSync(beside, False);
                proxy.resume();
            });
            std::unique_ptr<CCGLContextLinux> context;
            {
                ScopedDisplay display(proxy.display());
                context.reset(CCGLContextLinux::createWindow(32, 32, "stage2d test", CCGLSurfaceFormat(), nullptr));
            }
            const std::string error = CCGLContextLinux::lastError();
            const bool closed = CCGLContextLinux::windowClosedWhileMade();
            if (context) {
                // (its teardown may be what the proxy holds)
                for (int i = 0; i < 2; ++i) {
                    glWindowClear(0, 1, 0);
                    context->swapBuffers();
                }
                context->finishPresenting();
            }
            destroyer.join();
            ASSERT_TRUE(paused) << name;
            EXPECT_FALSE(CCGLContextLinux::displayLostWhileOpening()) << name;
            if (!context) {
                EXPECT_TRUE(destroyed) << name << ": " << error;
                EXPECT_TRUE(closed) << name << ": " << error;
                EXPECT_EQ(error, "another client destroyed the window while it was made") << name;
                EXPECT_TRUE(ccStopRequested()) << name;
                closedWhileMade += closed;
            } else {
                EXPECT_FALSE(closed) << name;
                EXPECT_FALSE(context->isDisplayLost()) << name;
                if (destroyed) {
                    EXPECT_TRUE(stage2d_test::waitUntil([] { return ccStopRequested(); })) << name;
                }
                context.reset();
            }
            XCloseDisplay(beside);
        }
        // (the destruction met the making's requests, not only its end)
        EXPECT_GT(closedWhileMade, 3) << mode;
    }
    ccClearStopRequest();
}
