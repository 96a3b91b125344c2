#include "platform/linux/CCGLContextLinux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstring>

#include "platform/CCGL.h"

NS_CC_BEGIN

static std::string s_lastError;

static bool fail(const char* what)
{
    char buf[160];
    snprintf(buf, sizeof(buf), "%s failed (EGL error 0x%04x)", what, eglGetError());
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

// EGL sorts deeper colour first, so a 565 request would get RGBA8: take the
// config whose sizes match exactly when there is one, else EGL's first.
static EGLConfig chooseConfig(EGLDisplay display, EGLint surfaceType, const CCGLSurfaceFormat& want)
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
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, 64, &count) || count < 1) {
        return nullptr;
    }
    for (EGLint i = 0; i < count; ++i) {
        CCGLSurfaceFormat got = formatOf(display, configs[i]);
        if (got.redBits == want.redBits && got.greenBits == want.greenBits && got.blueBits == want.blueBits &&
            got.alphaBits == want.alphaBits && got.depthBits == want.depthBits &&
            got.stencilBits == want.stencilBits && got.samples == want.samples) {
            return configs[i];
        }
    }
    return configs[0];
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
        fail("eglChooseConfig");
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
// to top, X's top to bottom).
struct CCGLContextLinux::SharedImage {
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
    std::vector<unsigned char> frame;
    // The last put request, whose copy the server may not have made yet.
    bool pending = false;
    unsigned long putRequest = 0;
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

static bool s_bXRequestFailed = false;

static int recordXError(Display*, XErrorEvent*)
{
    s_bXRequestFailed = true;
    return 0;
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

bool CCGLContextLinux::makeSharedImage(int width, int height)
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(xdpy, m_xWindow, &attributes)) {
        return false;
    }
    SharedImage* shm = new SharedImage();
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
        return false;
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
        s_bXRequestFailed = false;
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(recordXError);
        attached = XShmAttach(xdpy, &shm->segment) && (XSync(xdpy, False), !s_bXRequestFailed);
        XSetErrorHandler(previous);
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
        return false;
    }
    shm->gc = XCreateGC(xdpy, m_xWindow, 0, nullptr);
    shm->readFormat = hasGLExtension("GL_EXT_read_format_bgra") ? GL_BGRA_EXT : GL_RGBA;
    const int rowPixels = shm->image->bytes_per_line / 4;
    shm->direct = shm->readFormat == GL_BGRA_EXT && hasGLExtension("GL_ANGLE_pack_reverse_row_order") &&
                  (rowPixels == width || hasGLExtension("GL_NV_pack_subimage"));
    if (shm->direct) {
        shm->rowLength = rowPixels == width ? 0 : rowPixels;
    } else {
        shm->frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    m_pShm = shm;
    return true;
}

void CCGLContextLinux::freeSharedImage()
{
    if (!m_pShm) {
        return;
    }
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    XShmDetach(xdpy, &m_pShm->segment);
    XSync(xdpy, False);
    shmdt(m_pShm->segment.shmaddr);
    m_pShm->image->data = nullptr;
    XDestroyImage(m_pShm->image);
    XFreeGC(xdpy, m_pShm->gc);
    delete m_pShm;
    m_pShm = nullptr;
}

bool CCGLContextLinux::presentSharedImage()
{
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    SharedImage* shm = m_pShm;
    const int width = shm->image->width;
    const int height = shm->image->height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;

    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (shm->direct) {
        waitForSharedImage();
        // set for this read only: the engine's own reads stay bottom-up
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
        if (shm->rowLength) {
            glPixelStorei(GL_PACK_ROW_LENGTH_NV, shm->rowLength);
        }
        glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, shm->image->data);
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
        if (shm->rowLength) {
            glPixelStorei(GL_PACK_ROW_LENGTH_NV, 0);
        }
    } else {
        glReadPixels(0, 0, width, height, shm->readFormat, GL_UNSIGNED_BYTE, shm->frame.data());
        waitForSharedImage();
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
    }
    // The server's completion event for the put says when the segment may
    // be written again.
    shm->putRequest = NextRequest(xdpy);
    XShmPutImage(xdpy, m_xWindow, shm->gc, shm->image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), True);
    XFlush(xdpy);
    shm->pending = true;
    return true;
}

// The server copies a frame out of the segment as it handles the put
// request; once it has (its completion event, or any later answer, has
// come), the segment may be written. A round trip only when it has not.
void CCGLContextLinux::waitForSharedImage()
{
    SharedImage* shm = m_pShm;
    if (!shm->pending) {
        return;
    }
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    XEventsQueued(xdpy, QueuedAfterReading);
    if (LastKnownRequestProcessed(xdpy) < shm->putRequest) {
        XSync(xdpy, False);
    }
    shm->pending = false;
}

// The frame is drawn off-screen on the process's surfaceless display and
// shown through a shared-memory image; null when the server or the visual
// does not allow it.
CCGLContextLinux* CCGLContextLinux::createSharedMemoryWindow(void* display, int width, int height, const char* title,
                                                             const CCGLSurfaceFormat& format, void* shareContext)
{
    Display* xdpy = static_cast<Display*>(display);
    if (!XShmQueryExtension(xdpy)) {
        return nullptr;
    }
    XVisualInfo visual;
    if (!XMatchVisualInfo(xdpy, DefaultScreen(xdpy), 24, TrueColor, &visual)) {
        return nullptr;
    }
    CCGLContextLinux* pContext = createHeadless(width, height, format, shareContext);
    if (!pContext) {
        return nullptr;
    }
    pContext->m_xDisplay = xdpy;
    pContext->m_bSharedMemory = true;
    if (!pContext->makeXWindow(&visual, width, height, title) || !pContext->makeSharedImage(width, height)) {
        // the caller keeps the X display for its other attempt
        pContext->m_xDisplay = nullptr;
        if (pContext->m_bSaverSuspended) {
            XScreenSaverSuspend(xdpy, False);
        }
        if (pContext->m_xWindow) {
            XDestroyWindow(xdpy, pContext->m_xWindow);
        }
        if (pContext->m_xColormap) {
            XFreeColormap(xdpy, pContext->m_xColormap);
        }
        delete pContext;
        return nullptr;
    }
    return pContext;
}

bool CCGLContextLinux::canOpenDisplay()
{
    Display* xdpy = XOpenDisplay(nullptr);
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
    Display* xdpy = XOpenDisplay(nullptr);
    if (!xdpy) {
        s_lastError = "no X display to open a window on";
        return nullptr;
    }
    if (CCGLContextLinux* pShared = createSharedMemoryWindow(xdpy, width, height, title, format, shareContext)) {
        return pShared;
    }
    auto getPlatformDisplay = platformDisplayFunction();
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_EXT, xdpy, nullptr)
                                            : eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(xdpy));
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fail("eglInitialize(X11)");
        XCloseDisplay(xdpy);
        return nullptr;
    }
    // From here on, the context object owns the X and EGL displays and its
    // destructor undoes whatever was made.
    CCGLContextLinux* pContext = new CCGLContextLinux();
    pContext->m_xDisplay = xdpy;
    pContext->m_display = display;

    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail("eglBindAPI");
        delete pContext;
        return nullptr;
    }
    EGLConfig config = chooseConfig(display, EGL_WINDOW_BIT, format);
    if (!config) {
        fail("eglChooseConfig(window)");
        delete pContext;
        return nullptr;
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
        delete pContext;
        return nullptr;
    }
    const bool made = pContext->makeXWindow(visual, width, height, title);
    XFree(visual);
    if (!made) {
        delete pContext;
        return nullptr;
    }

    EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(pContext->m_xWindow), nullptr);
    if (surface == EGL_NO_SURFACE) {
        fail("eglCreateWindowSurface");
        delete pContext;
        return nullptr;
    }
    pContext->m_surface = surface;
    EGLContext context = makeContext(display, config, shareContext);
    if (context == EGL_NO_CONTEXT) {
        fail("eglCreateContext(ES2)");
        delete pContext;
        return nullptr;
    }
    pContext->m_context = context;
    pContext->m_nWidth = width;
    pContext->m_nHeight = height;
    pContext->m_format = formatOf(display, config);
    if (!pContext->makeCurrent()) {
        delete pContext;
        return nullptr;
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
        Display* xdpy = static_cast<Display*>(m_xDisplay);
        if (m_bSaverSuspended) {
            XScreenSaverSuspend(xdpy, False);
        }
        if (m_xWindow) {
            XDestroyWindow(xdpy, m_xWindow);
        }
        if (m_xColormap) {
            XFreeColormap(xdpy, m_xColormap);
        }
        XCloseDisplay(xdpy);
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
    if (m_bSharedMemory) {
        if (!m_pShm) {
            s_lastError = "no shared-memory image to present";
            return false;
        }
        return presentSharedImage();
    }
    if (!eglSwapBuffers(m_display, m_surface)) {
        return fail("eglSwapBuffers");
    }
    return true;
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
