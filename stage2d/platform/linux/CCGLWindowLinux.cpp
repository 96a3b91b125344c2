// A GL context's X11 window: the shared-memory way (the frame drawn
// off-screen, shown through an image) where the server allows it, else
// EGL's window surface; made, resized and freed.

#include "platform/linux/CCGLContextLinux.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

#include "platform/CCGL.h"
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
        sm_strLastError = "XCreateWindow failed";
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

// A shared-memory window's frames go through a new pbuffer and image of
// the new size.
bool CCGLContextLinux::resizeWindow(int width, int height)
{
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
        sm_strLastError = "cannot make a shared-memory image of the new size";
        return false;
    }
    return makeCurrent();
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
        sm_strLastError = "the X server offers no shared memory (MIT-SHM)";
        return nullptr;
    }
    XVisualInfo visual;
    if (!findFrameVisual(xdpy, &visual)) {
        sm_strLastError = "the X screen has no 24- or 32-bit TrueColor visual with 8-bit red, green and blue";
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
            sm_strLastError = "the X server refused a shared-memory image for the window";
        }
        pContext->freeXWindow(*lost);
        // the caller keeps the X display for its other attempt
        pContext->m_xDisplay = nullptr;
        delete pContext;
        return nullptr;
    }
    return pContext;
}

CCGLContextLinux* CCGLContextLinux::createWindow(int width, int height, const char* title,
                                                 const CCGLSurfaceFormat& format, void* shareContext)
{
    if (width <= 0 || height <= 0) {
        sm_strLastError = "surface size must be positive";
        return nullptr;
    }
    XSigpipeGuard noSigpipe;
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        sm_strLastError = "no X display to open a window on";
        return nullptr;
    }
    // the context's own flag once there is a context
    std::atomic<bool> lost{ false };
    watchXConnection(xdpy, &lost);
    CCGLContextLinux* pContext = createSharedMemoryWindow(xdpy, width, height, title, format, shareContext, &lost);
    if (!pContext) {
        const std::string sharedMemoryRefusal = sm_strLastError;
        pContext = createEGLWindow(xdpy, width, height, title, format, shareContext, &lost);
        if (!pContext) {
            sm_strLastError += "; and no shared-memory window: " + sharedMemoryRefusal;
            return nullptr;
        }
    }
    pContext->m_bDisplayLost = lost.load();
    watchXConnection(xdpy, &pContext->m_bDisplayLost);
    if (pContext->m_bDisplayLost) {
        sm_strLastError = "the connection to the X server was lost while the window was made";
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
    return pContext;
}

NS_CC_END
