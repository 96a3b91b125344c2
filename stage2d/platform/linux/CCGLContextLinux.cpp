// The GL context: made headless, made current, presenting its frames (each
// way to a window has a file of its own), resized, read back.

#include "platform/linux/CCGLContextLinux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/CCGL.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCEGLConfigLinux.h"
#include "platform/linux/CCSharedImageLinux.h"
#include "platform/linux/CCXConnectionLinux.h"
#include "support/CCFailedContent.h"

NS_CC_BEGIN

std::string CCGLContextLinux::sm_strLastError;
bool CCGLContextLinux::sm_bDisplayLostWhileOpening = false;
bool CCGLContextLinux::sm_bWindowClosedWhileMade = false;

namespace {
CCThreadIds s_driverThreads;
}

const CCThreadIds& CCGLContextLinux::driverThreads()
{
    return s_driverThreads;
}

// A call that failed, with EGL's reason when it gave one (a call may fail
// without an EGL error, as a config search that finds nothing).
bool CCGLContextLinux::fail(const char* what)
{
    char buf[160];
    const EGLint error = eglGetError();
    if (error == EGL_SUCCESS) {
        snprintf(buf, sizeof(buf), "%s failed", what);
    } else {
        snprintf(buf, sizeof(buf), "%s failed (EGL error 0x%04x)", what, error);
    }
    sm_strLastError = buf;
    return false;
}

const std::string& CCGLContextLinux::lastError()
{
    return sm_strLastError;
}

// A search that found no config is no EGL error: the refusal names what was
// asked for.
void CCGLContextLinux::refuseFormat(const char* surface, const CCGLSurfaceFormat& want)
{
    char buf[200];
    snprintf(buf, sizeof(buf),
             "EGL has no config for %s with red, green, blue and alpha of %d, %d, %d and %d bits, %d-bit depth, "
             "%d-bit stencil and %d samples",
             surface, want.redBits, want.greenBits, want.blueBits, want.alphaBits, want.depthBits, want.stencilBits,
             want.samples);
    sm_strLastError = buf;
}

bool CCGLContextLinux::refuseLostDisplay()
{
    sm_strLastError = "the connection to the X server was lost";
    return false;
}

bool CCGLContextLinux::awaitLibrary()
{
    if (!awaitDriverList()) {
        sm_strLastError = "the GL library's driver list was not made: " + CCFailedContent::systemReason(ENOMEM);
        return false;
    }
    return true;
}

CCGLContextLinux* CCGLContextLinux::createHeadless(int width, int height)
{
    return createHeadless(width, height, CCGLSurfaceFormat(), nullptr);
}

CCGLContextLinux* CCGLContextLinux::createHeadless(int width, int height, const CCGLSurfaceFormat& format,
                                                   void* shareContext)
{
    if (width <= 0 || height <= 0) {
        sm_strLastError = "surface size must be positive";
        return nullptr;
    }
    if (!awaitLibrary()) {
        return nullptr;
    }
    EGLDisplay display = openSurfacelessEGLDisplay();
    if (display == EGL_NO_DISPLAY) {
        fail("eglGetPlatformDisplayEXT(surfaceless)");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    bool initialized = false;
    {
        // the driver's threads (the rasteriser's) take no signals
        CCSignalsToMainThread signalsToMain;
        CCThreadsStarted started;
        initialized = eglInitialize(display, &major, &minor);
        s_driverThreads.add(started.ids());
    }
    if (!initialized) {
        fail("eglInitialize");
        return nullptr;
    }
    // The surfaceless display is shared by every headless context of the
    // process, so it is never terminated here.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail("eglBindAPI");
        return nullptr;
    }
    EGLConfig config = chooseEGLConfig(display, EGL_PBUFFER_BIT, format);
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
    CCThreadsStarted started;
    EGLContext context = makeES2Context(display, config, shareContext);
    s_driverThreads.add(started.ids());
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
    pContext->m_format = surfaceFormatOf(display, config);
    pContext->m_format.retainedBacking = format.retainedBacking;
    if (!pContext->makeCurrent()) {
        delete pContext;
        return nullptr;
    }
    glDispatchLoadExtensions();
    return pContext;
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

CCGLContextLinux::~CCGLContextLinux()
{
    XSigpipeGuard noSigpipe;
    const bool ownsDisplay = m_xDisplay && !m_bImageWindow;
    // EGL's window surface meets a server's end on its own requests, which
    // Xlib does not hear of: the socket tells before the teardown's requests.
    if (ownsDisplay && xConnectionHungUp(static_cast<Display*>(m_xDisplay))) {
        m_bDisplayLost = true;
    }
    stopCloseWatcher();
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
        freeXWindow(m_bDisplayLost);
        closeXConnection(static_cast<Display*>(m_xDisplay), m_bDisplayLost);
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
        return refuseLostDisplay();
    }
    // The pipeline's thread writes to the X server, under a guard of its
    // own; this thread only does when it presents itself.
    if (m_pPipeline) {
        return handOverFrame();
    }
    if (!m_xDisplay) {
        // A pbuffer's swap does nothing, not even the flush a window's swap
        // does: unflushed, the driver keeps every frame's commands for good.
        glFlush();
        return eglSwapBuffers(m_display, m_surface) ? true : fail("eglSwapBuffers");
    }
    XSigpipeGuard noSigpipe;
    if (m_bImageWindow) {
        if (!m_pShm) {
            sm_strLastError = "no image to present";
            return false;
        }
        return presentSharedImage();
    }
    // Mesa's window surface sends the frame in pieces as long as the
    // connection's largest request, which is 0 once the connection is known
    // to be broken: it would loop for ever. The socket tells first.
    if (xConnectionHungUp(static_cast<Display*>(m_xDisplay))) {
        m_bDisplayLost = true;
        return refuseLostDisplay();
    }
    if (!eglSwapBuffers(m_display, m_surface)) {
        return fail("eglSwapBuffers");
    }
    return true;
}

bool CCGLContextLinux::finishPresenting()
{
    XSigpipeGuard noSigpipe;
    if (m_bDisplayLost) {
        return false;
    }
    if (m_pPipeline) {
        waitForPipeline();
    } else if (m_pShm && m_pShm->shared) {
        m_pShm->waitForPut();
    } else if (m_pShm) {
        // the server has copied an image sent whole once it has answered
        XSync(m_pShm->display, False);
    } else if (m_xDisplay) {
        // EGL's window surface draws through this connection
        Display* xdpy = static_cast<Display*>(m_xDisplay);
        if (xConnectionHungUp(xdpy)) {
            m_bDisplayLost = true;
        } else {
            XSync(xdpy, False);
        }
    }
    return !m_bDisplayLost;
}

bool CCGLContextLinux::resize(int width, int height)
{
    return resizeSurface(width, height, true);
}

bool CCGLContextLinux::followWindowSize(int width, int height)
{
    return resizeSurface(width, height, false);
}

bool CCGLContextLinux::resizeSurface(int width, int height, bool askWindow)
{
    if (width <= 0 || height <= 0) {
        sm_strLastError = "surface size must be positive";
        return false;
    }
    if (width == m_nWidth && height == m_nHeight) {
        return makeCurrent();
    }
    if (m_bDisplayLost) {
        return refuseLostDisplay();
    }
    XSigpipeGuard noSigpipe;
    return m_xDisplay ? resizeWindow(width, height, askWindow) : resizePbuffer(width, height);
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
