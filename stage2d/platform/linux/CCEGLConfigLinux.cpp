// EGL's side of a GL context: displays, configs, contexts.

#include "platform/linux/CCEGLConfigLinux.h"

#include <X11/Xutil.h>
#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CCStopRequest.h"
#include "support/CCStartShortage.h"

NS_CC_BEGIN

namespace {

// The GL library has listed its drivers: it does so once, at its first call.
std::atomic<bool> s_driversListed {false};
// A start waited for memory to list them, and gave up.
std::atomic<bool> s_waitedInVain {false};

// The folders the GL library (libglvnd) lists its drivers from, as it finds
// them; none when it is given its driver files by name.
std::vector<std::string> driverFolders()
{
    std::vector<std::string> folders;
    const char* files = secure_getenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    if (files && *files) {
        return folders;
    }
    const char* named = secure_getenv("__EGL_VENDOR_LIBRARY_DIRS");
    const std::string list = named && *named ? named : "/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d";
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(':', start);
        const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            folders.push_back(folder);
        }
        if (end == std::string::npos) {
            return folders;
        }
        start = end + 1;
    }
}

// Reads the folders as the library will: a folder's reading refused memory
// is a shortage (the library would keep no driver of it for the rest of the
// process); one missing or unreadable is the library's to pass over too.
CCStartStep readDriverFolders(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        errno = 0;
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            if (errno == ENOMEM) {
                return CCStartStep::kRefusedMemory;
            }
            continue;
        }
        while (readdir(dir)) {
        }
        closedir(dir);
    }
    return CCStartStep::kMade;
}

} // namespace

bool awaitDriverList()
{
    if (s_driversListed.load()) {
        return true;
    }
    const std::vector<std::string> folders = driverFolders();
    // (a start that gave up waits no more: each later one looks once)
    if (s_waitedInVain.load()) {
        return readDriverFolders(folders) == CCStartStep::kMade;
    }
    const bool listed = ccMakeAtStart("the GL library's driver list", "nothing can be drawn",
                                      [&folders] { return readDriverFolders(folders); }) == CCStartStep::kMade;
    if (!listed) {
        s_waitedInVain = true;
    }
    return listed;
}

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction()
{
    // (the library's first call: its drivers are listed for good, whatever
    // the list holds)
    s_driversListed = true;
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
