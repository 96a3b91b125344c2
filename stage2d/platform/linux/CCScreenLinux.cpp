// The screen a window opens on, as far as the window's size goes: the area
// of it a window may take, and a view's frame fitted into that area.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/linux/CCDeviceLinux.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXConnectionLinux.h"
#include "platform/linux/EAGLView.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

namespace {

// In pixels.
struct UsableArea {
    int64_t width = 0;
    int64_t height = 0;
    int64_t screenWidth = 0;
    int64_t screenHeight = 0;
    // the window manager's work area (the screen short of its panels and docks)
    bool workArea = false;
};

// A CARDINAL property of the root window; empty when it is not set.
std::vector<long> rootCardinals(Display* xdpy, Window root, const char* name)
{
    std::vector<long> values;
    // (an atom nobody made names no property)
    Atom atom = XInternAtom(xdpy, name, True);
    if (atom == None) {
        return values;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xdpy, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && data) {
        // format 32 comes as longs
        const long* cardinals = reinterpret_cast<const long*>(data);
        values.assign(cardinals, cardinals + count);
    }
    if (data) {
        XFree(data);
    }
    return values;
}

// The default screen of the display new windows open on: its size, and the
// work area of the current desktop where a window manager sets one. Read
// through the connection the window is made on next (the one the display
// was checked with, or one opened here and kept for it), so that the server
// sees one client, not one going as the next comes; a loss meanwhile is the
// window's to report.
bool readUsableArea(UsableArea* area)
{
    XSigpipeGuard noSigpipe;
    bool lostBefore = false;
    Display* xdpy = takeCheckedXConnection(&lostBefore);
    if (lostBefore) {
        keepCheckedXConnection(nullptr, true);
        return false;
    }
    if (!xdpy) {
        xdpy = static_cast<Display*>(CCGLContextLinux::openDisplay(nullptr));
    }
    if (!xdpy) {
        return false;
    }
    std::atomic<bool> lost{ false };
    watchXConnection(xdpy, &lost);
    const int screen = DefaultScreen(xdpy);
    area->screenWidth = area->width = DisplayWidth(xdpy, screen);
    area->screenHeight = area->height = DisplayHeight(xdpy, screen);
    const Window root = RootWindow(xdpy, screen);
    // x, y, width and height for each desktop
    const std::vector<long> workAreas = rootCardinals(xdpy, root, "_NET_WORKAREA");
    const std::vector<long> current = rootCardinals(xdpy, root, "_NET_CURRENT_DESKTOP");
    size_t desktop = 0;
    if (!current.empty() && current[0] >= 0 && (static_cast<size_t>(current[0]) + 1) * 4 <= workAreas.size()) {
        desktop = static_cast<size_t>(current[0]);
    }
    if (workAreas.size() >= (desktop + 1) * 4) {
        const int64_t width = static_cast<uint32_t>(workAreas[desktop * 4 + 2]);
        const int64_t height = static_cast<uint32_t>(workAreas[desktop * 4 + 3]);
        if (width > 0 && height > 0) {
            area->width = std::min(width, area->screenWidth);
            area->height = std::min(height, area->screenHeight);
            area->workArea = true;
        }
    }
    // (a loss is the window's to report)
    watchXConnection(xdpy, nullptr);
    keepCheckedXConnection(xdpy, lost.load());
    return !lost.load() && area->width > 0 && area->height > 0;
}

} // namespace

CCRect EAGLView::frameFittingScreen(const CCRect& frame)
{
    if (!isWindowRequested()) {
        return frame;
    }
    // the pixels a view of this frame would have
    const double scale = CCDeviceLinux::getScreenScale();
    const int64_t wantedWidth = ccSaturateInt(static_cast<double>(frame.size.width) * scale);
    const int64_t wantedHeight = ccSaturateInt(static_cast<double>(frame.size.height) * scale);
    UsableArea area;
    if (wantedWidth < 1 || wantedHeight < 1 || !readUsableArea(&area) ||
        (wantedWidth <= area.width && wantedHeight <= area.height)) {
        return frame;
    }
    // whichever side is the tighter fills the area; the other keeps the
    // shape, rounded down
    int64_t width = area.width;
    int64_t height = area.width * wantedHeight / wantedWidth;
    if (height > area.height) {
        height = area.height;
        width = area.height * wantedWidth / wantedHeight;
    }
    // (both at most the screen's sides)
    const int w = static_cast<int>(std::max<int64_t>(width, 1));
    const int h = static_cast<int>(std::max<int64_t>(height, 1));
    const int wanted[2] = { static_cast<int>(wantedWidth), static_cast<int>(wantedHeight) };
    if (area.workArea) {
        CCLog("the window is scaled down to %d x %d to fit the screen: %d x %d is larger than its usable area of "
              "%d x %d (the window manager's work area of the %d x %d screen)",
              w, h, wanted[0], wanted[1], static_cast<int>(area.width), static_cast<int>(area.height),
              static_cast<int>(area.screenWidth), static_cast<int>(area.screenHeight));
    } else {
        CCLog("the window is scaled down to %d x %d to fit the screen: %d x %d is larger than the screen's %d x %d", w,
              h, wanted[0], wanted[1], static_cast<int>(area.width), static_cast<int>(area.height));
    }
    return CCRect(frame.origin.x, frame.origin.y, static_cast<float>(w / scale), static_cast<float>(h / scale));
}

NS_CC_END
