#ifndef STAGE2D_PLATFORM_LINUX_CCEGLCONFIGLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCEGLCONFIGLINUX_H

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include "platform/linux/CCGLContextLinux.h"

NS_CC_BEGIN

// EGL's side of a GL context, for the context's own files: the displays,
// the config that gives a surface format, and a context of it.

// Before the GL library's first call, which lists its drivers for the rest
// of the process: their folders can be read. Read refused memory, the start
// waits for it (ccMakeAtStart); false when it did not come back within the
// start's time or before a stop (said). True at once after the first call.
bool awaitDriverList();
// Mesa's eglGetPlatformDisplayEXT, or null. The GL library's first call
// (after awaitDriverList) is this one.
PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction();
// Mesa's surfaceless display, one for the process.
EGLDisplay openSurfacelessEGLDisplay();

int configValueOf(EGLDisplay display, EGLConfig config, EGLint attrib);
// What a config gives (retained backing is the surface's, not the config's).
CCGLSurfaceFormat surfaceFormatOf(EGLDisplay display, EGLConfig config);
// EGL sorts deeper colour first, so a 565 request would get RGBA8: the
// config whose sizes match exactly when there is one, else EGL's first of
// at least those sizes; null when there is none.
EGLConfig chooseEGLConfig(EGLDisplay display, EGLint surfaceType, const CCGLSurfaceFormat& want);
// A window config in the colour of the X screen itself (a 16- or 30-bit
// screen has no window config of 8-bit channels on its own visuals), with
// the depth, stencil and samples asked for. Its 32-bit visuals are left
// out: their fourth byte is alpha, which a compositor would show through.
EGLConfig chooseScreenColourEGLConfig(EGLDisplay display, Display* xdpy, const CCGLSurfaceFormat& want);

// An ES 2 context (ES 3.2 on Mesa), sharing objects with shareContext
// unless it is null.
EGLContext makeES2Context(EGLDisplay display, EGLConfig config, void* shareContext);

NS_CC_END

#endif
