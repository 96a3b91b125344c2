#include "platform/linux/CCGLContextLinux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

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

static EGLDisplay openSurfacelessDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

CCGLContextLinux* CCGLContextLinux::createHeadless(int width, int height)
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
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail("eglBindAPI");
        eglTerminate(display);
        return nullptr;
    }

    const EGLint configAttribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
        EGL_SAMPLE_BUFFERS, 0,
        EGL_NONE
    };
    EGLConfig config = nullptr;
    EGLint numConfigs = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &numConfigs) || numConfigs < 1) {
        fail("eglChooseConfig(RGBA8, depth 24, stencil 8)");
        eglTerminate(display);
        return nullptr;
    }

    const EGLint surfaceAttribs[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        fail("eglCreatePbufferSurface");
        eglTerminate(display);
        return nullptr;
    }

    const EGLint contextAttribs[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        fail("eglCreateContext(ES2)");
        eglDestroySurface(display, surface);
        eglTerminate(display);
        return nullptr;
    }

    CCGLContextLinux* pContext = new CCGLContextLinux();
    pContext->m_display = display;
    pContext->m_context = context;
    pContext->m_surface = surface;
    pContext->m_nWidth = width;
    pContext->m_nHeight = height;
    if (!pContext->makeCurrent()) {
        delete pContext;
        return nullptr;
    }
    glDispatchLoadExtensions();
    return pContext;
}

CCGLContextLinux::~CCGLContextLinux()
{
    if (m_display) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context) {
            eglDestroyContext(m_display, m_context);
        }
        if (m_surface) {
            eglDestroySurface(m_display, m_surface);
        }
        // The display stays initialised: EGL displays are per process and
        // other contexts may still use it.
    }
}

bool CCGLContextLinux::makeCurrent()
{
    if (!eglMakeCurrent(m_display, m_surface, m_surface, m_context)) {
        return fail("eglMakeCurrent");
    }
    return true;
}

bool CCGLContextLinux::swapBuffers()
{
    if (!eglSwapBuffers(m_display, m_surface)) {
        return fail("eglSwapBuffers");
    }
    return true;
}

std::vector<unsigned char> CCGLContextLinux::readPixels(int x, int y, int width, int height) const
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

NS_CC_END
