// A GL context's X11 window: frames drawn off-screen and shown through an
// image (in shared memory where the server allows it), else, on a screen
// without a TrueColor visual, EGL's window surface; made, resized and freed.

#include "platform/linux/CCGLContextLinux.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/scrnsaver.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/CCGL.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCEGLConfigLinux.h"
#include "platform/linux/CCXConnectionLinux.h"

NS_CC_BEGIN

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

bool CCGLContextLinux::makeXWindow(void* visualInfo, int width, int height, const char* title,
                                   const std::atomic<bool>& lost)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    // (Mesa's requests may have had the connection last: the flush takes it
    // back, or meets its loss, before Xlib's own requests)
    XFlush(xdpy);
    if (lost) {
        return refuseLostDisplay();
    }
    resetFailedXRequests();
    XVisualInfo* visual = static_cast<XVisualInfo*>(visualInfo);
    m_nXScreen = visual->screen;
    Window root = RootWindow(xdpy, visual->screen);
    Colormap colormap = XCreateColormap(xdpy, root, visual->visual, AllocNone);
    m_xColormap = colormap;
    XSetWindowAttributes attributes;
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    // A window resized from outside keeps its picture where it was until
    // the frame of the new size arrives: touches are mapped by that picture
    // meanwhile, so it is what the player sees, not a cleared window.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask | StructureNotifyMask | ExposureMask;
    // The server answers a window it refuses with an error some time
    // later: the round trip below is where that is known.
    m_xWindow = XCreateWindow(xdpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                              visual->depth, InputOutput, visual->visual,
                              CWColormap | CWBorderPixel | CWBackPixel | CWBitGravity | CWEventMask, &attributes);
    XStoreName(xdpy, m_xWindow, title ? title : "stage2d");
    Atom deleteAtom = XInternAtom(xdpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(xdpy, m_xWindow, &deleteAtom, 1);
    m_xDeleteAtom = deleteAtom;
    setFixedSize(xdpy, m_xWindow, width, height);
    XMapWindow(xdpy, m_xWindow);
    if (!checkXRequests(xdpy, lost, "the window")) {
        return false;
    }
    // The screen stays awake while the game is shown. The suspension belongs
    // to this connection: closing it (at exit, or when the process dies)
    // gives the screen saver back. A server that refuses it still shows the
    // window.
    int saverEvent = 0, saverError = 0;
    if (XScreenSaverQueryExtension(xdpy, &saverEvent, &saverError)) {
        XScreenSaverSuspend(xdpy, True);
        m_bSaverSuspended = true;
    }
    XFlush(xdpy);
    return true;
}

// A request of the window's, or of its image's, refused because another
// client destroyed the window (it may, from the moment the window exists):
// the DestroyNotify the window asked for at its creation has come once the
// server has answered everything sent.
bool CCGLContextLinux::closedWhileMade(const std::atomic<bool>& lost)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    if (!m_xWindow || lost) {
        return false;
    }
    XSync(xdpy, False);
    XEvent destroyed;
    if (lost || !XCheckTypedWindowEvent(xdpy, m_xWindow, DestroyNotify, &destroyed)) {
        return false;
    }
    sm_bWindowClosedWhileMade = true;
    sm_strLastError = "another client destroyed the window while it was made";
    return true;
}

// The window, its colormap and the screen saver's suspension go; on a lost
// connection only Xlib's side (the server took them along).
void CCGLContextLinux::freeXWindow(bool connectionLost)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    if (!connectionLost) {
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
    m_bSaverSuspended = false;
    m_xWindow = 0;
    m_xColormap = 0;
}

// An image window's frames go through a new pbuffer and image of the new
// size. A size the window was given from outside is never asked for again:
// by the time it is handled the window may have a newer one.
bool CCGLContextLinux::resizeWindow(int width, int height, bool ask)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    if (m_bImageWindow) {
        freeSharedImage();
        if (!resizePbuffer(width, height)) {
            return false;
        }
    }
    if (ask) {
        resetFailedXRequests();
        setFixedSize(xdpy, m_xWindow, width, height);
        XResizeWindow(xdpy, m_xWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!checkXRequests(xdpy, m_bDisplayLost, "the window's new size")) {
            return false;
        }
    } else if (m_bDisplayLost) {
        return refuseLostDisplay();
    }
    m_nWidth = width;
    m_nHeight = height;
    if (m_bImageWindow && !makeSharedImage(width, height)) {
        sm_strLastError = m_bDisplayLost ? "the connection to the X server was lost"
                                         : "cannot make an image of the new size for the window";
        return false;
    }
    return makeCurrent();
}

// A TrueColor visual whose pixels are the four bytes B, G, R and X (or A),
// the order frames are read in: a 24-bit one where the screen has it, else a
// 32-bit one, which 16- and 30-bit screens with Composite offer too.
// Failing that (a 16-bit screen without Composite), the screen's own
// TrueColor visual, or its deepest one, whose pixels are made from the
// frame's.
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
    XVisualInfo want;
    want.screen = DefaultScreen(xdpy);
    want.c_class = TrueColor;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(xdpy, VisualScreenMask | VisualClassMask, &want, &count);
    const VisualID screenVisual = XVisualIDFromVisual(DefaultVisual(xdpy, DefaultScreen(xdpy)));
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (visuals[i].visualid == screenVisual) {
            best = i;
            break;
        }
        if (best < 0 || visuals[i].depth > visuals[best].depth) {
            best = i;
        }
    }
    if (best >= 0) {
        *found = visuals[best];
    }
    if (visuals) {
        XFree(visuals);
    }
    return best >= 0;
}

// The frame is drawn off-screen on the process's surfaceless display and
// shown through an image; null, with the reason in lastError(), when the
// server or its visuals do not allow it.
CCGLContextLinux* CCGLContextLinux::createImageWindow(void* display, int width, int height, const char* title,
                                                      const CCGLSurfaceFormat& format, void* shareContext,
                                                      std::atomic<bool>* lost, bool* tryEGL)
{
    Display* xdpy = static_cast<Display*>(display);
    *tryEGL = false;
    XVisualInfo visual;
    if (!findFrameVisual(xdpy, &visual)) {
        sm_strLastError = "the X screen has no TrueColor visual";
        *tryEGL = true;
        return nullptr;
    }
    CCGLContextLinux* pContext = createHeadless(width, height, format, shareContext);
    if (!pContext) {
        *tryEGL = true;
        return nullptr;
    }
    pContext->m_xDisplay = xdpy;
    pContext->m_bImageWindow = true;
    pContext->m_bSharedMemory = XShmQueryExtension(xdpy);
    const bool made = pContext->makeXWindow(&visual, width, height, title, *lost);
    if (!made || !pContext->makeSharedImage(width, height)) {
        // (the pipeline's connection may be the one that met the loss)
        if (pContext->m_bDisplayLost) {
            *lost = true;
        }
        if (*lost) {
            refuseLostDisplay();
        } else if (pContext->closedWhileMade(*lost)) {
            // (no refusal: a close)
        } else if (made) {
            sm_strLastError = "the X server refused an image for the window";
        }
        pContext->freeXWindow(*lost);
        pContext->m_bDisplayLost = lost->load();
        // the caller keeps the X display
        pContext->m_xDisplay = nullptr;
        delete pContext;
        return nullptr;
    }
    return pContext;
}

CCGLContextLinux* CCGLContextLinux::createWindow(int width, int height, const char* title,
                                                 const CCGLSurfaceFormat& format, void* shareContext)
{
    sm_bDisplayLostWhileOpening = false;
    sm_bWindowClosedWhileMade = false;
    if (width <= 0 || height <= 0) {
        sm_strLastError = "surface size must be positive";
        return nullptr;
    }
    if (!awaitLibrary()) {
        return nullptr;
    }
    XSigpipeGuard noSigpipe;
    bool lostBefore = false;
    Display* xdpy = takeCheckedXConnection(&lostBefore);
    if (lostBefore) {
        return lostWhileMade();
    }
    if (!xdpy) {
        const char* name = getenv("DISPLAY");
        xdpy = name && *name ? static_cast<Display*>(openDisplay(nullptr)) : nullptr;
        if (!xdpy) {
            sm_strLastError = std::string("no X display to open a window on") +
                              (name && *name ? ": " + sm_strLastError : std::string(" (DISPLAY is not set)"));
            return nullptr;
        }
    }
    // the context's own flag once there is a context
    std::atomic<bool> lost{ false };
    watchXConnection(xdpy, &lost);
    bool tryEGL = false;
    CCGLContextLinux* pContext =
        createImageWindow(xdpy, width, height, title, format, shareContext, &lost, &tryEGL);
    if (!pContext && tryEGL && !lost) {
        const std::string imageRefusal = sm_strLastError;
        pContext = createEGLWindow(xdpy, width, height, title, format, shareContext, &lost);
        if (!pContext && !lost && !sm_bWindowClosedWhileMade) {
            sm_strLastError += "; and no window drawn off-screen: " + imageRefusal;
            return nullptr;
        }
    } else if (!pContext) {
        closeXConnection(xdpy, lost);
    }
    if (pContext) {
        watchXConnection(xdpy, &pContext->m_bDisplayLost);
        if (lost) {
            pContext->m_bDisplayLost = true;
        }
        if (!pContext->m_bDisplayLost) {
            pContext->startCloseWatcher();
            return pContext;
        }
        delete pContext;
    }
    if (lost) {
        sm_bWindowClosedWhileMade = false;
        return lostWhileMade();
    }
    if (sm_bWindowClosedWhileMade) {
        // a close, as the window's watcher takes one once it is made
        ccRequestStop();
    }
    return nullptr;
}

CCGLContextLinux* CCGLContextLinux::lostWhileMade()
{
    sm_bDisplayLostWhileOpening = true;
    sm_strLastError = "the connection to the X server was lost while the window was made";
    return nullptr;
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
        closeXConnection(xdpy, *lost);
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
    EGLConfig config = chooseEGLConfig(display, EGL_WINDOW_BIT, format);
    if (!config) {
        config = chooseScreenColourEGLConfig(display, xdpy, format);
    }
    if (!config) {
        refuseFormat("a window on this X screen (not even in the screen's own colour)", format);
        return discard();
    }
    pContext->m_config = config;

    XVisualInfo visualTemplate;
    visualTemplate.visualid = static_cast<VisualID>(configValueOf(display, config, EGL_NATIVE_VISUAL_ID));
    int visualCount = 0;
    XVisualInfo* visual = XGetVisualInfo(xdpy, VisualIDMask, &visualTemplate, &visualCount);
    if (!visual || visualCount < 1) {
        sm_strLastError = "no X visual for the EGL config";
        if (visual) {
            XFree(visual);
        }
        return discard();
    }
    const bool made = pContext->makeXWindow(visual, width, height, title, *lost);
    XFree(visual);
    if (!made) {
        pContext->closedWhileMade(*lost);
        return discard();
    }

    // Mesa's window surface, when the server cannot tell it the window's
    // size (gone, or the window refused), frees a drawable it has not made
    // yet and crashes: the window is known to exist, and the connection is
    // asked right before.
    if (*lost || xConnectionHungUp(xdpy)) {
        *lost = true;
        refuseLostDisplay();
        return discard();
    }
    EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(pContext->m_xWindow), nullptr);
    if (surface == EGL_NO_SURFACE) {
        fail("eglCreateWindowSurface");
        return discard();
    }
    pContext->m_surface = surface;
    EGLContext context = makeES2Context(display, config, shareContext);
    if (context == EGL_NO_CONTEXT) {
        fail("eglCreateContext(ES2)");
        return discard();
    }
    pContext->m_context = context;
    pContext->m_nWidth = width;
    pContext->m_nHeight = height;
    pContext->m_format = surfaceFormatOf(display, config);
    pContext->m_format.retainedBacking = format.retainedBacking;
    if (!pContext->makeCurrent()) {
        return discard();
    }
    // The frame clock paces frames; the swap must not wait for a refresh too.
    eglSwapInterval(display, 0);
    glDispatchLoadExtensions();
    // (takes the connection back from Mesa, or meets its loss)
    XFlush(xdpy);
    return pContext;
}

// The thread waits for the window's connection to have something to read
// and reads it into Xlib's queue, under the display's lock, looking at what
// came without taking it: the main thread's event handling still finds
// every event. A close asks the main thread for the stop, once, as does a
// connection that has hung up or is known to be lost (an xkill, a server
// gone), which the thread leaves to the main thread; the thread then only
// waits to be stopped. It touches nothing of the game's: a script that runs
// goes on until the stop ends or cuts it.
struct CCGLContextLinux::CloseWatcher {
    Display* display = nullptr;
    Window window = 0;
    Atom protocols = None;
    Atom deleteWindow = None;
    std::atomic<bool>* lost = nullptr;
    // the losses the main thread had met when the watcher started
    unsigned lossesMet = 0;
    int wake[2] = { -1, -1 };
    std::thread thread;
    bool closed = false;

    static Bool isClose(Display*, XEvent* event, XPointer arg)
    {
        CloseWatcher* w = reinterpret_cast<CloseWatcher*>(arg);
        if (event->type == ClientMessage && event->xclient.window == w->window &&
            event->xclient.message_type == w->protocols && event->xclient.format == 32 &&
            static_cast<Atom>(event->xclient.data.l[0]) == w->deleteWindow) {
            w->closed = true;
        } else if (event->type == DestroyNotify && event->xdestroywindow.window == w->window) {
            w->closed = true;
        }
        // nothing is taken
        return False;
    }

    void run()
    {
        XSigpipeGuard noSigpipe;
        while (!closed) {
            struct pollfd fds[2] = { { ConnectionNumber(display), POLLIN | POLLRDHUP, 0 }, { wake[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (fds[1].revents) {
                break;
            }
            if (*lost || (fds[0].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
                // (the server said it is gone: nothing more is sent to it)
                lost->store(true);
                ccRequestStop();
                break;
            }
            // (the hang-up may come after the poll, while reading)
            readBesideOwner(display, [this] {
                XEvent unused;
                XCheckIfEvent(display, &unused, &CloseWatcher::isClose, reinterpret_cast<XPointer>(this));
            });
            if (closed) {
                ccRequestStop();
            }
        }
        // (stopped, or the close heard: wait to be stopped)
        struct pollfd stop = { wake[0], POLLIN, 0 };
        while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
        }
    }
};

void CCGLContextLinux::startCloseWatcher()
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    CloseWatcher* w = new CloseWatcher();
    w->display = xdpy;
    w->lossesMet = xConnectionLossesMet();
    w->window = m_xWindow;
    w->deleteWindow = m_xDeleteAtom;
    w->lost = &m_bDisplayLost;
    XSigpipeGuard noSigpipe;
    w->protocols = XInternAtom(xdpy, "WM_PROTOCOLS", False);
    if (pipe2(w->wake, O_CLOEXEC) != 0) {
        delete w;
        return;
    }
    // A close that came while the window was made is read already: the
    // socket will not tell the thread of it.
    XEvent unused;
    XCheckIfEvent(xdpy, &unused, &CloseWatcher::isClose, reinterpret_cast<XPointer>(w));
    if (w->closed) {
        ccRequestStop();
    }
    {
        CCSignalsToMainThread signalsToMain;
        w->thread = std::thread(&CloseWatcher::run, w);
    }
    m_pCloseWatcher = w;
}

void CCGLContextLinux::stopCloseWatcher()
{
    CloseWatcher* w = m_pCloseWatcher;
    if (!w) {
        return;
    }
    const char stop = 0;
    (void)!write(w->wake[1], &stop, 1);
    // A thread that meets a lost connection keeps a hold of Xlib's lock of
    // it each time: when that was this one, the watcher may be waiting for
    // the lock, which it is given back to leave, by the count met since the
    // watcher started (as readBesideOwner does).
    for (unsigned n = xConnectionLossesMet(); n != w->lossesMet; --n) {
        XUnlockDisplay(w->display);
    }
    {
        CCStopAwaitThreads awaiting({ ccThreadId(w->thread) });
        w->thread.join();
    }
    close(w->wake[0]);
    close(w->wake[1]);
    delete w;
    m_pCloseWatcher = nullptr;
}

NS_CC_END
