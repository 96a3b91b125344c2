#include "platform/linux/CCGLContextLinux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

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
    Window root = RootWindow(xdpy, visual->screen);
    Colormap colormap = XCreateColormap(xdpy, root, visual->visual, AllocNone);
    pContext->m_xColormap = colormap;
    XSetWindowAttributes attributes;
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask | StructureNotifyMask | ExposureMask;
    Window window = XCreateWindow(xdpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    pContext->m_xWindow = window;
    XStoreName(xdpy, window, title ? title : "stage2d");
    Atom deleteAtom = XInternAtom(xdpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(xdpy, window, &deleteAtom, 1);
    pContext->m_xDeleteAtom = deleteAtom;
    // The surface has the size the game asked for; the window manager is asked
    // not to change it.
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(xdpy, window, hints);
        XFree(hints);
    }
    XMapWindow(xdpy, window);
    XFlush(xdpy);

    EGLSurface surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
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
        if (m_xDisplay) {
            eglTerminate(m_display);
        }
    }
    if (m_xDisplay) {
        Display* xdpy = static_cast<Display*>(m_xDisplay);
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
        XSizeHints* hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            XSetWMNormalHints(xdpy, m_xWindow, hints);
            XFree(hints);
        }
        XResizeWindow(xdpy, m_xWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(xdpy, False);
        m_nWidth = width;
        m_nHeight = height;
        return makeCurrent();
    }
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
