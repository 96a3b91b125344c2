#include "platform/linux/CCGLContextLinux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

// (Xlibint.h's)
#undef min
#undef max

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/CCGL.h"

NS_CC_BEGIN

static std::string s_lastError;

// A call that failed, with EGL's reason when it gave one (a call may fail
// without an EGL error, as a config search that finds nothing).
static bool fail(const char* what)
{
    char buf[160];
    const EGLint error = eglGetError();
    if (error == EGL_SUCCESS) {
        snprintf(buf, sizeof(buf), "%s failed", what);
    } else {
        snprintf(buf, sizeof(buf), "%s failed (EGL error 0x%04x)", what, error);
    }
    s_lastError = buf;
    return false;
}

const std::string& CCGLContextLinux::lastError()
{
    return s_lastError;
}

static PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction()
{
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

static EGLDisplay openSurfacelessDisplay()
{
    auto getPlatformDisplay = platformDisplayFunction();
    if (!getPlatformDisplay) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

static int configAttrib(EGLDisplay display, EGLConfig config, EGLint attrib)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attrib, &value);
    return value;
}

static CCGLSurfaceFormat formatOf(EGLDisplay display, EGLConfig config)
{
    CCGLSurfaceFormat f;
    f.redBits = configAttrib(display, config, EGL_RED_SIZE);
    f.greenBits = configAttrib(display, config, EGL_GREEN_SIZE);
    f.blueBits = configAttrib(display, config, EGL_BLUE_SIZE);
    f.alphaBits = configAttrib(display, config, EGL_ALPHA_SIZE);
    f.depthBits = configAttrib(display, config, EGL_DEPTH_SIZE);
    f.stencilBits = configAttrib(display, config, EGL_STENCIL_SIZE);
    f.samples = configAttrib(display, config, EGL_SAMPLE_BUFFERS) ? configAttrib(display, config, EGL_SAMPLES) : 0;
    return f;
}

// The configs of at least the sizes asked for, EGL's best first; their
// number.
static EGLint findConfigs(EGLDisplay display, EGLint surfaceType, const CCGLSurfaceFormat& want, EGLConfig* configs,
                          EGLint capacity)
{
    const EGLint attribs[] = {
        EGL_SURFACE_TYPE, surfaceType,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, want.redBits, EGL_GREEN_SIZE, want.greenBits,
        EGL_BLUE_SIZE, want.blueBits, EGL_ALPHA_SIZE, want.alphaBits,
        EGL_DEPTH_SIZE, want.depthBits, EGL_STENCIL_SIZE, want.stencilBits,
        EGL_SAMPLE_BUFFERS, want.samples > 0 ? 1 : 0,
        EGL_SAMPLES, want.samples > 0 ? want.samples : 0,
        EGL_NONE
    };
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, capacity, &count)) {
        return 0;
    }
    return count;
}

// EGL sorts deeper colour first, so a 565 request would get RGBA8: take the
// config whose sizes match exactly when there is one, else EGL's first.
static EGLConfig chooseConfig(EGLDisplay display, EGLint surfaceType, const CCGLSurfaceFormat& want)
{
    EGLConfig configs[64];
    const EGLint count = findConfigs(display, surfaceType, want, configs, 64);
    for (EGLint i = 0; i < count; ++i) {
        CCGLSurfaceFormat got = formatOf(display, configs[i]);
        if (got.redBits == want.redBits && got.greenBits == want.greenBits && got.blueBits == want.blueBits &&
            got.alphaBits == want.alphaBits && got.depthBits == want.depthBits &&
            got.stencilBits == want.stencilBits && got.samples == want.samples) {
            return configs[i];
        }
    }
    return count > 0 ? configs[0] : nullptr;
}

// A window config in the colour of the X screen itself (a 16- or 30-bit
// screen has no window config of 8-bit channels on its own visuals), with
// the depth, stencil and samples asked for. Its 32-bit visuals are left
// out: their fourth byte is alpha, which a compositor would show through.
static EGLConfig chooseScreenColourConfig(EGLDisplay display, Display* xdpy, const CCGLSurfaceFormat& want)
{
    CCGLSurfaceFormat anyColour = want;
    anyColour.redBits = anyColour.greenBits = anyColour.blueBits = 1;
    anyColour.alphaBits = 0;
    EGLConfig configs[256];
    const EGLint count = findConfigs(display, EGL_WINDOW_BIT, anyColour, configs, 256);
    const int screenDepth = DefaultDepth(xdpy, DefaultScreen(xdpy));
    for (EGLint i = 0; i < count; ++i) {
        XVisualInfo visualTemplate;
        visualTemplate.visualid = static_cast<VisualID>(configAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID));
        int visualCount = 0;
        XVisualInfo* visual = XGetVisualInfo(xdpy, VisualIDMask, &visualTemplate, &visualCount);
        const bool screenColour = visual && visualCount > 0 && visual->depth == screenDepth;
        if (visual) {
            XFree(visual);
        }
        if (screenColour) {
            return configs[i];
        }
    }
    return nullptr;
}

// A search that found no config is no EGL error: the refusal names what was
// asked for.
static void refuseFormat(const char* surface, const CCGLSurfaceFormat& want)
{
    char buf[200];
    snprintf(buf, sizeof(buf),
             "EGL has no config for %s with red, green, blue and alpha of %d, %d, %d and %d bits, %d-bit depth, "
             "%d-bit stencil and %d samples",
             surface, want.redBits, want.greenBits, want.blueBits, want.alphaBits, want.depthBits, want.stencilBits,
             want.samples);
    s_lastError = buf;
}

static EGLContext makeContext(EGLDisplay display, EGLConfig config, void* shareContext)
{
    const EGLint contextAttribs[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    return eglCreateContext(display, config, shareContext ? static_cast<EGLContext>(shareContext) : EGL_NO_CONTEXT,
                            contextAttribs);
}

CCGLContextLinux* CCGLContextLinux::createHeadless(int width, int height)
{
    return createHeadless(width, height, CCGLSurfaceFormat(), nullptr);
}

CCGLContextLinux* CCGLContextLinux::createHeadless(int width, int height, const CCGLSurfaceFormat& format,
                                                   void* shareContext)
{
    if (width <= 0 || height <= 0) {
        s_lastError = "surface size must be positive";
        return nullptr;
    }
    EGLDisplay display = openSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        fail("eglGetPlatformDisplayEXT(surfaceless)");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        fail("eglInitialize");
        return nullptr;
    }
    // The surfaceless display is shared by every headless context of the
    // process, so it is never terminated here.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail("eglBindAPI");
        return nullptr;
    }
    EGLConfig config = chooseConfig(display, EGL_PBUFFER_BIT, format);
    if (!config) {
        refuseFormat("an off-screen surface", format);
        return nullptr;
    }
    const EGLint surfaceAttribs[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        fail("eglCreatePbufferSurface");
        return nullptr;
    }
    EGLContext context = makeContext(display, config, shareContext);
    if (context == EGL_NO_CONTEXT) {
        fail("eglCreateContext(ES2)");
        eglDestroySurface(display, surface);
        return nullptr;
    }

    CCGLContextLinux* pContext = new CCGLContextLinux();
    pContext->m_display = display;
    pContext->m_config = config;
    pContext->m_context = context;
    pContext->m_surface = surface;
    pContext->m_nWidth = width;
    pContext->m_nHeight = height;
    pContext->m_format = formatOf(display, config);
    pContext->m_format.retainedBacking = format.retainedBacking;
    if (!pContext->makeCurrent()) {
        delete pContext;
        return nullptr;
    }
    glDispatchLoadExtensions();
    return pContext;
}

#ifndef GL_PACK_ROW_LENGTH_NV
#define GL_PACK_ROW_LENGTH_NV 0x0D02
#endif

// The shared-memory image a window's frames go through (GL's rows run bottom
// to top, X's top to bottom), on one X connection.
struct CCGLContextLinux::SharedImage {
    Display* display = nullptr;
    Window window = 0;
    XShmSegmentInfo segment;
    XImage* image = nullptr;
    GC gc = nullptr;
    // GL_BGRA_EXT when the driver reads in the window's byte order, else
    // GL_RGBA (swapped while copying).
    GLenum readFormat = GL_RGBA;
    // The driver reads the frame straight into the image, top row first;
    // otherwise into `frame`, copied from there row by row.
    bool direct = false;
    // The image's row length in pixels when it is not the frame's width.
    GLint rowLength = 0;
    // A 32-bit window's fourth byte is its alpha, which a compositor shows
    // through: the frame's is made opaque.
    bool opaque = false;
    // the type of the server's completion events on this connection
    int completionEvent = 0;
    std::vector<unsigned char> frame;
    // The last put request, whose copy the server may not have made yet.
    bool pending = false;
    unsigned long putRequest = 0;

    // The server copies a frame out of the segment as it handles the put
    // request; once it has (its completion event, or any later answer, has
    // come), the segment may be written. A round trip only when it has not.
    void waitForPut()
    {
        if (!pending) {
            return;
        }
        XEventsQueued(display, QueuedAfterReading);
        if (LastKnownRequestProcessed(display) < putRequest) {
            XSync(display, False);
        }
        // Their request numbers are all they tell: they go, or they would
        // pile up on a connection whose events nobody else reads.
        XEvent event;
        while (XCheckTypedEvent(display, completionEvent, &event)) {
        }
        pending = false;
    }

    // The current read framebuffer into the image, when `direct`.
    void readDirect()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // set for this read only: the engine's own reads stay bottom-up
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
        if (rowLength) {
            glPixelStorei(GL_PACK_ROW_LENGTH_NV, rowLength);
        }
        glReadPixels(0, 0, image->width, image->height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image->data);
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
        if (rowLength) {
            glPixelStorei(GL_PACK_ROW_LENGTH_NV, 0);
        }
        makeOpaque();
    }

    void makeOpaque()
    {
        if (!opaque) {
            return;
        }
        for (int y = 0; y < image->height; ++y) {
            unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                                 static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
            for (int x = 0; x < image->width; ++x) {
                row[x * 4 + 3] = 0xff;
            }
        }
    }

    void put()
    {
        // The server's completion event for the put says when the segment
        // may be written again.
        putRequest = NextRequest(display);
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                     static_cast<unsigned>(image->height), True);
        XFlush(display);
        pending = true;
    }
};

// The surface has the size the game asked for; the window manager is asked
// not to change it.
static void setFixedSize(Display* xdpy, Window window, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(xdpy, window, hints);
        XFree(hints);
    }
}

// ---- failed requests and lost connections
//
// Xlib's own handlers end the process: on a failed request (one on a window
// another client has just destroyed, before its event has come) and on a
// lost connection, from whichever thread met it; the present thread's exit
// would tear the process down under the main thread. On the engine's
// connections a failed request is counted on the thread that made it, and a
// lost connection sets its context's flag; Xlib then returns from every
// later call on that connection at once, and the main thread ends the game.
// After a loss only the thread that met it may call Xlib on that connection
// (Xlib keeps it locked for that thread), so each connection has one thread.

static thread_local int t_failedXRequests = 0;

static int countFailedXRequest(Display*, XErrorEvent*)
{
    ++t_failedXRequests;
    return 0;
}

// Xlib's message would be one more line: the program says what ended it.
static int quietXIOError(Display*)
{
    return 0;
}

static void markConnectionLost(Display*, void* flag)
{
    if (flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
    }
}

// The loss of the connection sets `lost` (null: it only ends Xlib's calls).
static void watchConnection(Display* xdpy, std::atomic<bool>* lost)
{
    XSetIOErrorExitHandler(xdpy, markConnectionLost, lost);
}

// The server has gone, or closed this connection: the socket says so at
// once, events still unread or not, before Xlib or XCB has read it.
static bool connectionHungUp(Display* xdpy)
{
    struct pollfd socket = { ConnectionNumber(xdpy), POLLIN | POLLRDHUP, 0 };
    return poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Xlib lends its connection's socket to Mesa's window surface while that
// draws and takes it back at its next request; once the server is gone it
// cannot, and each request XCloseDisplay makes (freeing the screens' GCs, a
// sync) would print a warning. Room in Xlib's own buffer (never shorter
// than 2 KB) keeps the close quiet: the requests wait there, and sending
// them meets the loss, which Xlib then knows.
static void closeConnection(Display* xdpy, bool lost)
{
    if (lost && xdpy->bufmax == xdpy->buffer) {
        xdpy->bufmax = xdpy->buffer + 256;
    }
    XCloseDisplay(xdpy);
}

bool CCGLContextLinux::makeXWindow(void* visualInfo, int width, int height, const char* title)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    XVisualInfo* visual = static_cast<XVisualInfo*>(visualInfo);
    Window root = RootWindow(xdpy, visual->screen);
    Colormap colormap = XCreateColormap(xdpy, root, visual->visual, AllocNone);
    m_xColormap = colormap;
    XSetWindowAttributes attributes;
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask | StructureNotifyMask | ExposureMask;
    Window window = XCreateWindow(xdpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    if (!window) {
        s_lastError = "XCreateWindow failed";
        return false;
    }
    m_xWindow = window;
    XStoreName(xdpy, window, title ? title : "stage2d");
    Atom deleteAtom = XInternAtom(xdpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(xdpy, window, &deleteAtom, 1);
    m_xDeleteAtom = deleteAtom;
    setFixedSize(xdpy, window, width, height);
    XMapWindow(xdpy, window);
    // The screen stays awake while the game is shown. The suspension belongs
    // to this connection: closing it (at exit, or when the process dies)
    // gives the screen saver back.
    int saverEvent = 0, saverError = 0;
    if (XScreenSaverQueryExtension(xdpy, &saverEvent, &saverError)) {
        XScreenSaverSuspend(xdpy, True);
        m_bSaverSuspended = true;
    }
    XFlush(xdpy);
    return true;
}

bool CCGLContextLinux::hasGLExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t len = strlen(name);
    for (const char* p = extensions ? strstr(extensions, name) : nullptr; p; p = strstr(p + 1, name)) {
        if ((p == extensions || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) {
            return true;
        }
    }
    return false;
}

// The image and segment on one X connection: the window's own, or the
// pipeline's, whose thread alone uses it. Null when the server refuses it or
// the window's visual is not 32-bit B, G, R, X.
CCGLContextLinux::SharedImage* CCGLContextLinux::newSharedImage(void* connection, unsigned long window, int width,
                                                                 int height)
{
    Display* xdpy = static_cast<Display*>(connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(xdpy, window, &attributes)) {
        return nullptr;
    }
    SharedImage* shm = new SharedImage();
    shm->display = xdpy;
    shm->window = window;
    shm->segment.shmid = -1;
    shm->segment.shmaddr = nullptr;
    shm->image = XShmCreateImage(xdpy, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                                 &shm->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Four bytes a pixel in the order B, G, R, X: what the frame is copied as.
    if (!shm->image || shm->image->bits_per_pixel != 32 || shm->image->byte_order != LSBFirst ||
        shm->image->red_mask != 0xff0000 || shm->image->green_mask != 0xff00 || shm->image->blue_mask != 0xff) {
        if (shm->image) {
            XDestroyImage(shm->image);
        }
        delete shm;
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(shm->image->bytes_per_line) * static_cast<size_t>(height);
    shm->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm->segment.shmid >= 0) {
        shm->segment.shmaddr = static_cast<char*>(shmat(shm->segment.shmid, nullptr, 0));
        if (shm->segment.shmaddr == reinterpret_cast<char*>(-1)) {
            shm->segment.shmaddr = nullptr;
        }
    }
    bool attached = false;
    if (shm->segment.shmaddr) {
        shm->image->data = shm->segment.shmaddr;
        shm->segment.readOnly = False;
        // A server on another machine refuses the segment with an X error.
        XSync(xdpy, False);
        t_failedXRequests = 0;
        attached = XShmAttach(xdpy, &shm->segment) && (XSync(xdpy, False), t_failedXRequests == 0);
    }
    if (shm->segment.shmid >= 0) {
        // the segment goes once both sides have detached it
        shmctl(shm->segment.shmid, IPC_RMID, nullptr);
    }
    if (!attached) {
        if (shm->segment.shmaddr) {
            shmdt(shm->segment.shmaddr);
        }
        shm->image->data = nullptr;
        XDestroyImage(shm->image);
        delete shm;
        return nullptr;
    }
    shm->gc = XCreateGC(xdpy, window, 0, nullptr);
    shm->opaque = attributes.depth == 32;
    shm->completionEvent = XShmGetEventBase(xdpy) + ShmCompletion;
    shm->readFormat = hasGLExtension("GL_EXT_read_format_bgra") ? GL_BGRA_EXT : GL_RGBA;
    const int rowPixels = shm->image->bytes_per_line / 4;
    shm->direct = shm->readFormat == GL_BGRA_EXT && hasGLExtension("GL_ANGLE_pack_reverse_row_order") &&
                  (rowPixels == width || hasGLExtension("GL_NV_pack_subimage"));
    if (shm->direct) {
        shm->rowLength = rowPixels == width ? 0 : rowPixels;
    } else {
        shm->frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    return shm;
}

void CCGLContextLinux::deleteSharedImage(SharedImage* shm, bool connectionLost)
{
    if (!shm) {
        return;
    }
    // (an extension's request on a lost connection would crash in Xlib; the
    // server that held the segment is gone anyway)
    if (!connectionLost) {
        XShmDetach(shm->display, &shm->segment);
        XSync(shm->display, False);
    }
    shmdt(shm->segment.shmaddr);
    shm->image->data = nullptr;
    XDestroyImage(shm->image);
    XFreeGC(shm->display, shm->gc);
    delete shm;
}

bool CCGLContextLinux::makeSharedImage(int width, int height)
{
    if (startPipeline(width, height)) {
        return true;
    }
    m_pShm = newSharedImage(m_xDisplay, m_xWindow, width, height);
    return m_pShm != nullptr;
}

void CCGLContextLinux::freeSharedImage()
{
    stopPipeline();
    deleteSharedImage(m_pShm, m_bDisplayLost);
    m_pShm = nullptr;
}

bool CCGLContextLinux::presentSharedImage()
{
    SharedImage* shm = m_pShm;
    const int width = shm->image->width;
    const int height = shm->image->height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;

    if (!shm->direct) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, shm->readFormat, GL_UNSIGNED_BYTE, shm->frame.data());
    }
    shm->waitForPut();
    // (the wait may be what meets a lost server)
    if (m_bDisplayLost) {
        s_lastError = "the connection to the X server was lost";
        return false;
    }
    if (shm->direct) {
        shm->readDirect();
    } else {
        for (int y = 0; y < height; ++y) {
            const unsigned char* from = &shm->frame[static_cast<size_t>(height - 1 - y) * rowBytes];
            unsigned char* to = reinterpret_cast<unsigned char*>(shm->image->data) +
                                static_cast<size_t>(y) * static_cast<size_t>(shm->image->bytes_per_line);
            if (shm->readFormat == GL_BGRA_EXT) {
                memcpy(to, from, rowBytes);
            } else {
                for (int x = 0; x < width; ++x) {
                    to[x * 4 + 0] = from[x * 4 + 2];
                    to[x * 4 + 1] = from[x * 4 + 1];
                    to[x * 4 + 2] = from[x * 4 + 0];
                    to[x * 4 + 3] = from[x * 4 + 3];
                }
            }
        }
        shm->makeOpaque();
    }
    shm->put();
    return true;
}

// ---- the frame pipeline

// ES 3.0 fences, found at run time: the engine's GL table is ES 2.0's.
typedef GLsync (*FenceSyncFunction)(GLenum condition, GLbitfield flags);
typedef GLenum (*ClientWaitSyncFunction)(GLsync sync, GLbitfield flags, GLuint64 timeout);
typedef void (*DeleteSyncFunction)(GLsync sync);
static const GLenum kSyncGpuCommandsComplete = 0x9117;
static const GLenum kTimeoutExpired = 0x911B;
static const GLenum kWaitFailed = 0x911D;
// A tenth of a second a wait; a stopping pipeline waits at most a second
// for the frame it holds.
static const GLuint64 kFenceWaitNanoseconds = 100000000u;
static const int kFenceWaitsWhenStopping = 10;

// Two framebuffers drawn by turns. The context hands each finished frame
// over with a fence; the thread, on a context of the same share group and an
// X connection of its own, waits for the fence, reads the frame into the
// shared-memory image and puts it in the window. The context hands a frame
// over only once the thread has read the last one, so at most one is with
// the thread; a stopping pipeline still shows the one it holds.
struct CCGLContextLinux::FramePipeline {
    FenceSyncFunction fenceSync = nullptr;
    ClientWaitSyncFunction clientWaitSync = nullptr;
    DeleteSyncFunction deleteSync = nullptr;

    // the context's: textures and renderbuffers are shared, framebuffers not
    GLuint colour[2] = { 0, 0 };
    GLuint depthStencil = 0;
    GLuint framebuffers[2] = { 0, 0 };
    int drawing = 0;

    // The thread's once it runs, closed by it: the connection, and the image
    // on it.
    Display* connection = nullptr;
    SharedImage* shm = nullptr;
    // the context's flag, set when this connection is lost
    std::atomic<bool>* lost = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    // the buffer handed over and not read yet (-1: none), with its fence
    int handedOver = -1;
    GLsync fence = nullptr;
    // Frames handed over, and those of them the X server has taken (or
    // that were dropped); the context waits for the second to reach the
    // first while it asks for it (settleWanted).
    unsigned long handedOverFrames = 0;
    unsigned long settledFrames = 0;
    bool settleWanted = false;
    std::atomic<bool> stopping{ false };
    // the thread's context and framebuffers are made (or could not be)
    bool started = false;
    bool running = false;

    void run();
    bool readFrame(int buffer, GLsync frameFence, GLuint readFramebuffer);
};

void CCGLContextLinux::FramePipeline::run()
{
    GLuint readFramebuffer = 0;
    bool ok = eglMakeCurrent(eglDisplay, surface, surface, context);
    if (ok) {
        glGenFramebuffers(1, &readFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer);
        for (int i = 0; i < 2 && ok; ++i) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour[i], 0);
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    started = true;
    running = ok;
    changed.notify_all();
    unsigned long taken = 0;
    while (ok) {
        changed.wait(lock, [this] { return stopping || handedOver >= 0 || (settleWanted && shm->pending); });
        if (handedOver >= 0) {
            const int buffer = handedOver;
            GLsync frameFence = fence;
            lock.unlock();
            const bool read = readFrame(buffer, frameFence, readFramebuffer);
            lock.lock();
            deleteSync(frameFence);
            fence = nullptr;
            handedOver = -1;
            ++taken;
            changed.notify_all();
            if (read) {
                lock.unlock();
                shm->put();
                lock.lock();
            }
        } else if (stopping) {
            break;
        }
        // A stopping pipeline's last frame reaches the server before the
        // connection closes.
        if (*lost) {
            shm->pending = false;
        } else if ((settleWanted || stopping) && shm->pending) {
            lock.unlock();
            shm->waitForPut();
            lock.lock();
        }
        settledFrames = shm->pending ? taken - 1 : taken;
        changed.notify_all();
    }
    lock.unlock();
    if (readFramebuffer) {
        glDeleteFramebuffers(1, &readFramebuffer);
    }
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    deleteSharedImage(shm, *lost);
    shm = nullptr;
    closeConnection(connection, *lost);
    connection = nullptr;
}

// The handed-over frame into the image, once the driver has finished it;
// false when it is not shown (the driver cannot wait, or the server is gone).
bool CCGLContextLinux::FramePipeline::readFrame(int buffer, GLsync frameFence, GLuint readFramebuffer)
{
    // the context flushed the frame with its fence; a driver that cannot
    // wait leaves the frame unshown rather than torn
    GLenum waited = kTimeoutExpired;
    for (int waitsWhenStopping = 0; waited == kTimeoutExpired && waitsWhenStopping < kFenceWaitsWhenStopping;) {
        waited = clientWaitSync(frameFence, 0, kFenceWaitNanoseconds);
        if (stopping) {
            ++waitsWhenStopping;
        }
    }
    if (waited == kWaitFailed || waited == kTimeoutExpired || lost->load()) {
        return false;
    }
    shm->waitForPut();
    // Another context's changes to a shared texture are only certain to be
    // seen by this one once it is attached again.
    glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour[buffer], 0);
    shm->readDirect();
    return true;
}

// The context is current. False, with nothing left behind, when the surface
// format (retained backing, multisampling, not RGBA8), the driver or the X
// server does not allow it.
bool CCGLContextLinux::startPipeline(int width, int height)
{
    // fences need ES 3.0 (the driver hands out entry points it cannot serve)
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (m_format.retainedBacking || m_format.samples != 0 || m_format.redBits != 8 || m_format.greenBits != 8 ||
        m_format.blueBits != 8 || m_format.alphaBits != 8 || !version || strncmp(version, "OpenGL ES ", 10) != 0 ||
        atoi(version + 10) < 3) {
        return false;
    }
    FramePipeline* p = new FramePipeline();
    p->fenceSync = reinterpret_cast<FenceSyncFunction>(eglGetProcAddress("glFenceSync"));
    p->clientWaitSync = reinterpret_cast<ClientWaitSyncFunction>(eglGetProcAddress("glClientWaitSync"));
    p->deleteSync = reinterpret_cast<DeleteSyncFunction>(eglGetProcAddress("glDeleteSync"));
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    if (p->fenceSync && p->clientWaitSync && p->deleteSync) {
        p->connection = static_cast<Display*>(openDisplay(DisplayString(xdpy)));
    }
    p->lost = &m_bDisplayLost;
    if (p->connection) {
        watchConnection(p->connection, p->lost);
        p->shm = newSharedImage(p->connection, m_xWindow, width, height);
    }
    m_pPipeline = p;
    // (a connection lost here was met on this thread, which closes it)
    if (!p->shm || !p->shm->direct || m_bDisplayLost) {
        stopPipeline();
        return false;
    }

    GLint boundRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    glGenFramebuffers(2, p->framebuffers);
    GLenum depthFormat = 0;
    if (m_format.stencilBits > 0) {
        depthFormat = GL_DEPTH24_STENCIL8_OES;
    } else if (m_format.depthBits > 16) {
        depthFormat = GL_DEPTH_COMPONENT24_OES;
    } else if (m_format.depthBits > 0) {
        depthFormat = GL_DEPTH_COMPONENT16;
    }
    if (depthFormat) {
        glGenRenderbuffers(1, &p->depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, p->depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    }
    // Textures in the window's byte order: the thread's read is a plain copy
    // (an RGBA buffer would be converted pixel by pixel).
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGenTextures(2, p->colour);
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, p->colour[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->colour[i], 0);
        if (depthFormat) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, p->depthStencil);
        }
        if (depthFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, p->depthStencil);
        }
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(boundRenderbuffer));
    if (complete) {
        p->eglDisplay = m_display;
        p->context = makeContext(m_display, m_config, m_context);
        const EGLint surfaceAttribs[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        p->surface = eglCreatePbufferSurface(m_display, m_config, surfaceAttribs);
    }
    if (p->context != EGL_NO_CONTEXT && p->surface != EGL_NO_SURFACE) {
        p->thread = std::thread(&FramePipeline::run, p);
        std::unique_lock<std::mutex> lock(p->mutex);
        p->changed.wait(lock, [p] { return p->started; });
    }
    if (!p->running) {
        stopPipeline();
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[0]);
    return true;
}

void CCGLContextLinux::stopPipeline()
{
    FramePipeline* p = m_pPipeline;
    if (!p) {
        return;
    }
    if (p->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            p->stopping = true;
        }
        p->changed.notify_all();
        p->thread.join();
    }
    if (p->context != EGL_NO_CONTEXT) {
        eglDestroyContext(p->eglDisplay, p->context);
    }
    if (p->surface != EGL_NO_SURFACE) {
        eglDestroySurface(p->eglDisplay, p->surface);
    }
    // what a thread that never ran left (it closes its own)
    deleteSharedImage(p->shm, m_bDisplayLost);
    if (p->connection) {
        closeConnection(p->connection, m_bDisplayLost);
    }
    // The buffers go with the context when it is not current; drawing goes
    // to the surface again.
    if (isCurrent() && p->framebuffers[0]) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, p->framebuffers);
        glDeleteTextures(2, p->colour);
        if (p->depthStencil) {
            glDeleteRenderbuffers(1, &p->depthStencil);
        }
    }
    delete p;
    m_pPipeline = nullptr;
}

// The frame goes to the thread and drawing moves to the other buffer, once
// the thread has read the last frame, drawn there.
bool CCGLContextLinux::handOverFrame()
{
    FramePipeline* p = m_pPipeline;
    {
        // The last frame is read before this one goes to the rasteriser: a
        // read made while it draws would wait for it to finish.
        std::unique_lock<std::mutex> lock(p->mutex);
        p->changed.wait(lock, [p] { return p->handedOver < 0; });
    }
    GLsync fence = p->fenceSync(kSyncGpuCommandsComplete, 0);
    // the rasteriser starts on the frame now
    glFlush();
    if (!fence) {
        s_lastError = "glFenceSync failed";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->fence = fence;
        p->handedOver = p->drawing;
        ++p->handedOverFrames;
    }
    p->changed.notify_all();
    p->drawing ^= 1;
    glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[p->drawing]);
    return true;
}

// A TrueColor visual whose pixels are the four bytes B, G, R and X (or A),
// the order frames are read in: a 24-bit one where the screen has it, else a
// 32-bit one, which 16- and 30-bit screens offer too.
static bool findFrameVisual(Display* xdpy, XVisualInfo* found)
{
    for (int depth : { 24, 32 }) {
        XVisualInfo want;
        want.screen = DefaultScreen(xdpy);
        want.depth = depth;
        want.c_class = TrueColor;
        int count = 0;
        XVisualInfo* visuals =
            XGetVisualInfo(xdpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &count);
        for (int i = 0; i < count; ++i) {
            if (visuals[i].red_mask == 0xff0000 && visuals[i].green_mask == 0xff00 && visuals[i].blue_mask == 0xff) {
                *found = visuals[i];
                XFree(visuals);
                return true;
            }
        }
        if (visuals) {
            XFree(visuals);
        }
    }
    return false;
}

// The frame is drawn off-screen on the process's surfaceless display and
// shown through a shared-memory image; null, with the reason in lastError(),
// when the server or its visuals do not allow it.
CCGLContextLinux* CCGLContextLinux::createSharedMemoryWindow(void* display, int width, int height, const char* title,
                                                             const CCGLSurfaceFormat& format, void* shareContext,
                                                             std::atomic<bool>* lost)
{
    Display* xdpy = static_cast<Display*>(display);
    if (!XShmQueryExtension(xdpy)) {
        s_lastError = "the X server offers no shared memory (MIT-SHM)";
        return nullptr;
    }
    XVisualInfo visual;
    if (!findFrameVisual(xdpy, &visual)) {
        s_lastError = "the X screen has no 24- or 32-bit TrueColor visual with 8-bit red, green and blue";
        return nullptr;
    }
    CCGLContextLinux* pContext = createHeadless(width, height, format, shareContext);
    if (!pContext) {
        return nullptr;
    }
    pContext->m_xDisplay = xdpy;
    pContext->m_bSharedMemory = true;
    if (!pContext->makeXWindow(&visual, width, height, title) || !pContext->makeSharedImage(width, height)) {
        if (pContext->m_xWindow) {
            s_lastError = "the X server refused a shared-memory image for the window";
        }
        // the caller keeps the X display for its other attempt
        pContext->m_xDisplay = nullptr;
        if (!*lost) {
            if (pContext->m_bSaverSuspended) {
                XScreenSaverSuspend(xdpy, False);
            }
            if (pContext->m_xWindow) {
                XDestroyWindow(xdpy, pContext->m_xWindow);
            }
            if (pContext->m_xColormap) {
                XFreeColormap(xdpy, pContext->m_xColormap);
            }
        }
        delete pContext;
        return nullptr;
    }
    return pContext;
}

// A server that is slow to accept (busy, or closing many connections) turns
// connections away with EAGAIN, for a tenth of a second at times, and one
// that resets itself after its last client left drops new ones: asked again
// within a second, it takes them.
void* CCGLContextLinux::openDisplay(const char* name)
{
    static std::once_flag s_handlersSet;
    std::call_once(s_handlersSet, [] {
        XSetErrorHandler(countFailedXRequest);
        XSetIOErrorHandler(quietXIOError);
    });
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        Display* xdpy = XOpenDisplay(name);
        if (xdpy) {
            watchConnection(xdpy, nullptr);
        }
        if (xdpy || (errno != EAGAIN && errno != ECONNRESET) || attempt == 100) {
            return xdpy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CCGLContextLinux::canOpenDisplay()
{
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        return false;
    }
    XCloseDisplay(xdpy);
    return true;
}

CCGLContextLinux* CCGLContextLinux::createWindow(int width, int height, const char* title,
                                                 const CCGLSurfaceFormat& format, void* shareContext)
{
    if (width <= 0 || height <= 0) {
        s_lastError = "surface size must be positive";
        return nullptr;
    }
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        s_lastError = "no X display to open a window on";
        return nullptr;
    }
    // the context's own flag once there is a context
    std::atomic<bool> lost{ false };
    watchConnection(xdpy, &lost);
    CCGLContextLinux* pContext = createSharedMemoryWindow(xdpy, width, height, title, format, shareContext, &lost);
    if (!pContext) {
        const std::string sharedMemoryRefusal = s_lastError;
        pContext = createEGLWindow(xdpy, width, height, title, format, shareContext, &lost);
        if (!pContext) {
            s_lastError += "; and no shared-memory window: " + sharedMemoryRefusal;
            return nullptr;
        }
    }
    pContext->m_bDisplayLost = lost.load();
    watchConnection(xdpy, &pContext->m_bDisplayLost);
    if (pContext->m_bDisplayLost) {
        s_lastError = "the connection to the X server was lost while the window was made";
        delete pContext;
        return nullptr;
    }
    return pContext;
}

CCGLContextLinux* CCGLContextLinux::createEGLWindow(void* connection, int width, int height, const char* title,
                                                    const CCGLSurfaceFormat& format, void* shareContext,
                                                    std::atomic<bool>* lost)
{
    Display* xdpy = static_cast<Display*>(connection);
    auto getPlatformDisplay = platformDisplayFunction();
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_EXT, xdpy, nullptr)
                                            : eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(xdpy));
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fail("eglInitialize(X11)");
        closeConnection(xdpy, *lost);
        return nullptr;
    }
    // From here on, the context object owns the X and EGL displays and its
    // destructor undoes whatever was made.
    CCGLContextLinux* pContext = new CCGLContextLinux();
    pContext->m_xDisplay = xdpy;
    pContext->m_display = display;
    // (a connection lost meanwhile gets no more requests)
    auto discard = [pContext, lost]() -> CCGLContextLinux* {
        pContext->m_bDisplayLost = lost->load();
        delete pContext;
        return nullptr;
    };

    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail("eglBindAPI");
        return discard();
    }
    EGLConfig config = chooseConfig(display, EGL_WINDOW_BIT, format);
    if (!config) {
        config = chooseScreenColourConfig(display, xdpy, format);
    }
    if (!config) {
        refuseFormat("a window on this X screen (not even in the screen's own colour)", format);
        return discard();
    }
    pContext->m_config = config;

    XVisualInfo visualTemplate;
    visualTemplate.visualid = static_cast<VisualID>(configAttrib(display, config, EGL_NATIVE_VISUAL_ID));
    int visualCount = 0;
    XVisualInfo* visual = XGetVisualInfo(xdpy, VisualIDMask, &visualTemplate, &visualCount);
    if (!visual || visualCount < 1) {
        s_lastError = "no X visual for the EGL config";
        if (visual) {
            XFree(visual);
        }
        return discard();
    }
    const bool made = pContext->makeXWindow(visual, width, height, title);
    XFree(visual);
    if (!made) {
        return discard();
    }

    EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(pContext->m_xWindow), nullptr);
    if (surface == EGL_NO_SURFACE) {
        fail("eglCreateWindowSurface");
        return discard();
    }
    pContext->m_surface = surface;
    EGLContext context = makeContext(display, config, shareContext);
    if (context == EGL_NO_CONTEXT) {
        fail("eglCreateContext(ES2)");
        return discard();
    }
    pContext->m_context = context;
    pContext->m_nWidth = width;
    pContext->m_nHeight = height;
    pContext->m_format = formatOf(display, config);
    pContext->m_format.retainedBacking = format.retainedBacking;
    if (!pContext->makeCurrent()) {
        return discard();
    }
    // The frame clock paces frames; the swap must not wait for a refresh too.
    eglSwapInterval(display, 0);
    glDispatchLoadExtensions();
    return pContext;
}

CCGLContextLinux::~CCGLContextLinux()
{
    const bool ownsDisplay = m_xDisplay && !m_bSharedMemory;
    freeSharedImage();
    if (m_display) {
        if (isCurrent()) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (m_context) {
            eglDestroyContext(m_display, m_context);
        }
        if (m_surface) {
            eglDestroySurface(m_display, m_surface);
        }
        // A window's EGL display belongs to its own X connection and goes with
        // it; the surfaceless one is per process and stays for other contexts.
        if (ownsDisplay) {
            eglTerminate(m_display);
        }
    }
    if (m_xDisplay) {
        // a lost server took its window along; only Xlib's side is freed
        Display* xdpy = static_cast<Display*>(m_xDisplay);
        if (!m_bDisplayLost) {
            if (m_bSaverSuspended) {
                XScreenSaverSuspend(xdpy, False);
            }
            if (m_xWindow) {
                XDestroyWindow(xdpy, m_xWindow);
            }
            if (m_xColormap) {
                XFreeColormap(xdpy, m_xColormap);
            }
        }
        closeConnection(xdpy, m_bDisplayLost);
    }
}

bool CCGLContextLinux::makeCurrent()
{
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        return fail("eglMakeCurrent");
    }
    return true;
}

bool CCGLContextLinux::isCurrent() const
{
    return m_context && eglGetCurrentContext() == m_context;
}

void CCGLContextLinux::releaseCurrent()
{
    if (isCurrent()) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

bool CCGLContextLinux::swapBuffers()
{
    if (m_bDisplayLost) {
        s_lastError = "the connection to the X server was lost";
        return false;
    }
    if (m_bSharedMemory) {
        if (m_pPipeline) {
            return handOverFrame();
        }
        if (!m_pShm) {
            s_lastError = "no shared-memory image to present";
            return false;
        }
        return presentSharedImage();
    }
    // Mesa's window surface sends the frame in pieces as long as the
    // connection's largest request, which is 0 once the connection is known
    // to be broken: it would loop for ever. The socket tells first.
    if (m_xDisplay && connectionHungUp(static_cast<Display*>(m_xDisplay))) {
        m_bDisplayLost = true;
        s_lastError = "the connection to the X server was lost";
        return false;
    }
    if (!eglSwapBuffers(m_display, m_surface)) {
        return fail("eglSwapBuffers");
    }
    return true;
}

bool CCGLContextLinux::finishPresenting()
{
    if (m_bDisplayLost) {
        return false;
    }
    if (m_pPipeline) {
        FramePipeline* p = m_pPipeline;
        std::unique_lock<std::mutex> lock(p->mutex);
        p->settleWanted = true;
        p->changed.notify_all();
        p->changed.wait(lock, [p] { return p->settledFrames >= p->handedOverFrames || !p->running; });
        p->settleWanted = false;
    } else if (m_pShm) {
        m_pShm->waitForPut();
    } else if (m_xDisplay) {
        // EGL's window surface draws through this connection
        Display* xdpy = static_cast<Display*>(m_xDisplay);
        if (connectionHungUp(xdpy)) {
            m_bDisplayLost = true;
        } else {
            XSync(xdpy, False);
        }
    }
    return !m_bDisplayLost;
}

bool CCGLContextLinux::resize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        s_lastError = "surface size must be positive";
        return false;
    }
    if (width == m_nWidth && height == m_nHeight) {
        return makeCurrent();
    }
    if (m_bDisplayLost) {
        s_lastError = "the connection to the X server was lost";
        return false;
    }
    if (m_xDisplay) {
        Display* xdpy = static_cast<Display*>(m_xDisplay);
        if (m_bSharedMemory) {
            freeSharedImage();
            if (!resizePbuffer(width, height)) {
                return false;
            }
        }
        setFixedSize(xdpy, m_xWindow, width, height);
        XResizeWindow(xdpy, m_xWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(xdpy, False);
        m_nWidth = width;
        m_nHeight = height;
        if (m_bSharedMemory && !makeSharedImage(width, height)) {
            s_lastError = "cannot make a shared-memory image of the new size";
            return false;
        }
        return makeCurrent();
    }
    return resizePbuffer(width, height);
}

bool CCGLContextLinux::resizePbuffer(int width, int height)
{
    const EGLint surfaceAttribs[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    EGLSurface surface = eglCreatePbufferSurface(m_display, m_config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        return fail("eglCreatePbufferSurface");
    }
    if (!eglMakeCurrent(m_display, surface, surface, m_context)) {
        fail("eglMakeCurrent");
        eglDestroySurface(m_display, surface);
        return false;
    }
    eglDestroySurface(m_display, m_surface);
    m_surface = surface;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

void CCGLContextLinux::updateSize()
{
    EGLint w = 0, h = 0;
    if (eglQuerySurface(m_display, m_surface, EGL_WIDTH, &w) && eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &h) &&
        w > 0 && h > 0) {
        m_nWidth = w;
        m_nHeight = h;
    }
}

std::vector<unsigned char> CCGLContextLinux::readPixels(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0) {
        return {};
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

NS_CC_END
