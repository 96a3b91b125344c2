// EGL's side of a GL context: displays, configs, contexts.

#include "platform/linux/CCEGLConfigLinux.h"

#include <X11/Xutil.h>

#include "platform/CCStopRequest.h"

NS_CC_BEGIN

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction()
{
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

EGLDisplay openSurfacelessEGLDisplay()
{
    auto getPlatformDisplay = platformDisplayFunction();
    if (!getPlatformDisplay) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

int configValueOf(EGLDisplay display, EGLConfig config, EGLint attrib)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attrib, &value);
    return value;
}

CCGLSurfaceFormat surfaceFormatOf(EGLDisplay display, EGLConfig config)
{
    CCGLSurfaceFormat f;
    f.redBits = configValueOf(display, config, EGL_RED_SIZE);
    f.greenBits = configValueOf(display, config, EGL_GREEN_SIZE);
    f.blueBits = configValueOf(display, config, EGL_BLUE_SIZE);
    f.alphaBits = configValueOf(display, config, EGL_ALPHA_SIZE);
    f.depthBits = configValueOf(display, config, EGL_DEPTH_SIZE);
    f.stencilBits = configValueOf(display, config, EGL_STENCIL_SIZE);
    f.samples = configValueOf(display, config, EGL_SAMPLE_BUFFERS) ? configValueOf(display, config, EGL_SAMPLES) : 0;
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

EGLConfig chooseEGLConfig(EGLDisplay display, EGLint surfaceType, const CCGLSurfaceFormat& want)
{
    EGLConfig configs[64];
    const EGLint count = findConfigs(display, surfaceType, want, configs, 64);
    for (EGLint i = 0; i < count; ++i) {
        CCGLSurfaceFormat got = surfaceFormatOf(display, configs[i]);
        if (got.redBits == want.redBits && got.greenBits == want.greenBits && got.blueBits == want.blueBits &&
            got.alphaBits == want.alphaBits && got.depthBits == want.depthBits &&
            got.stencilBits == want.stencilBits && got.samples == want.samples) {
            return configs[i];
        }
    }
    return count > 0 ? configs[0] : nullptr;
}

EGLConfig chooseScreenColourEGLConfig(EGLDisplay display, Display* xdpy, const CCGLSurfaceFormat& want)
{
    CCGLSurfaceFormat anyColour = want;
    anyColour.redBits = anyColour.greenBits = anyColour.blueBits = 1;
    anyColour.alphaBits = 0;
    EGLConfig configs[256];
    const EGLint count = findConfigs(display, EGL_WINDOW_BIT, anyColour, configs, 256);
    const int screenDepth = DefaultDepth(xdpy, DefaultScreen(xdpy));
    for (EGLint i = 0; i < count; ++i) {
        XVisualInfo visualTemplate;
        visualTemplate.visualid = static_cast<VisualID>(configValueOf(display, configs[i], EGL_NATIVE_VISUAL_ID));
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

EGLContext makeES2Context(EGLDisplay display, EGLConfig config, void* shareContext)
{
    const EGLint contextAttribs[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    // the driver's threads (the rasteriser's) take no signals
    CCSignalsToMainThread signalsToMain;
    return eglCreateContext(display, config, shareContext ? static_cast<EGLContext>(shareContext) : EGL_NO_CONTEXT,
                            contextAttribs);
}

NS_CC_END
