// The screen a window opens on, as far as the window's size goes: the area
// of it a window may take, and a view's frame fitted into that area.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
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
    // the screen's, or the monitor's the window opens on when the screen
    // spans several
    int64_t screenWidth = 0;
    int64_t screenHeight = 0;
    bool monitor = false;
    // the window manager's work area (the screen short of its panels and docks)
    bool workArea = false;
    // the window manager's frame around the window is off it
    bool frame = false;
};

struct Rectangle {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;

    bool holdsOrigin() const { return x <= 0 && y <= 0 && x + width > 0 && y + height > 0; }
};

Rectangle intersection(const Rectangle& a, const Rectangle& b)
{
    Rectangle r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    r.width = std::max<int64_t>(0, std::min(a.x + a.width, b.x + b.width) - r.x);
    r.height = std::max<int64_t>(0, std::min(a.y + a.height, b.y + b.height) - r.y);
    return r;
}

// A property of a window, of that type and format 32 (which comes as longs);
// empty when it is not set.
std::vector<long> windowLongs(Display* xdpy, Window window, const char* name, Atom wantedType)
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
    if (XGetWindowProperty(xdpy, window, atom, 0, 1024, False, wantedType, &type, &format, &count, &after, &data) ==
            Success &&
        type == wantedType && format == 32 && data) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) {
        XFree(data);
    }
    return values;
}

// The monitor the window opens on (at the screen's origin, where it is
// made): of those that hold that point, the smallest (mirrored monitors show
// it on each); none holding it, the nearest. The whole screen when the
// server tells of no monitors (RandR before 1.5).
Rectangle monitorOfWindow(Display* xdpy, Window root, const Rectangle& screen)
{
    int major = 0, minor = 0;
    if (!XRRQueryVersion(xdpy, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        return screen;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(xdpy, root, True, &count);
    Rectangle chosen = screen;
    bool found = false;
    int64_t nearest = INT64_MAX;
    for (int i = 0; i < count; ++i) {
        const Rectangle m = { monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height };
        if (m.width <= 0 || m.height <= 0) {
            continue;
        }
        if (m.holdsOrigin()) {
            if (!found || m.width * m.height < chosen.width * chosen.height) {
                chosen = m;
            }
            found = true;
        } else if (!found) {
            const int64_t dx = m.x > 0 ? m.x : (m.x + m.width <= 0 ? -(m.x + m.width) + 1 : 0);
            const int64_t dy = m.y > 0 ? m.y : (m.y + m.height <= 0 ? -(m.y + m.height) + 1 : 0);
            if (dx * dx + dy * dy < nearest) {
                nearest = dx * dx + dy * dy;
                chosen = m;
            }
        }
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    return chosen;
}

// The frame a window manager that says it can tell puts around a window
// (left, right, top and bottom), asked for on a window of the same kind
// that is never shown: empty when it has not told within a quarter of a
// second, or has no frame to tell of.
std::vector<long> windowManagerFrame(Display* xdpy, Window root, const std::atomic<bool>& lost)
{
    const Atom request = XInternAtom(xdpy, "_NET_REQUEST_FRAME_EXTENTS", True);
    const Atom extents = XInternAtom(xdpy, "_NET_FRAME_EXTENTS", True);
    if (request == None || extents == None) {
        return {};
    }
    const std::vector<long> supported = windowLongs(xdpy, root, "_NET_SUPPORTED", XA_ATOM);
    if (std::find(supported.begin(), supported.end(), static_cast<long>(request)) == supported.end()) {
        return {};
    }
    const Window probe = XCreateSimpleWindow(xdpy, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(xdpy, probe, PropertyChangeMask);
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = probe;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    XSendEvent(xdpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(xdpy);
    std::vector<long> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!lost && frame.empty()) {
        XEvent event;
        while (!lost && XCheckTypedWindowEvent(xdpy, probe, PropertyNotify, &event)) {
            if (event.xproperty.atom == extents) {
                frame = windowLongs(xdpy, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!frame.empty() || lost || left.count() <= 0) {
            break;
        }
        struct pollfd socket = { ConnectionNumber(xdpy), POLLIN, 0 };
        poll(&socket, 1, static_cast<int>(left.count()));
    }
    XDestroyWindow(xdpy, probe);
    XSync(xdpy, False);
    XEvent event;
    while (!lost && XCheckWindowEvent(xdpy, probe, PropertyChangeMask, &event)) {
    }
    if (frame.size() < 4) {
        return {};
    }
    frame.resize(4);
    for (long side : frame) {
        if (side < 0 || side > 4096) {
            return {};
        }
    }
    return frame;
}

// The default screen of the display new windows open on: the monitor the
// window opens on, the work area of the current desktop there where a
// window manager sets one, less the frame it puts around the window where
// it tells. Read through the connection the window is made on next (the one
// the display was checked with, or one opened here and kept for it), so that
// the server sees one client, not one going as the next comes; a loss
// meanwhile is the window's to report.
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
    const Window root = RootWindow(xdpy, screen);
    const Rectangle whole = { 0, 0, DisplayWidth(xdpy, screen), DisplayHeight(xdpy, screen) };
    const Rectangle monitor = monitorOfWindow(xdpy, root, whole);
    area->monitor = monitor.width < whole.width || monitor.height < whole.height;
    area->screenWidth = monitor.width;
    area->screenHeight = monitor.height;
    Rectangle usable = monitor;
    // x, y, width and height for each desktop
    const std::vector<long> workAreas = windowLongs(xdpy, root, "_NET_WORKAREA", XA_CARDINAL);
    const std::vector<long> current = windowLongs(xdpy, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    size_t desktop = 0;
    if (!current.empty() && current[0] >= 0 && (static_cast<size_t>(current[0]) + 1) * 4 <= workAreas.size()) {
        desktop = static_cast<size_t>(current[0]);
    }
    if (workAreas.size() >= (desktop + 1) * 4) {
        const Rectangle work = { static_cast<int32_t>(workAreas[desktop * 4]),
                                 static_cast<int32_t>(workAreas[desktop * 4 + 1]),
                                 static_cast<uint32_t>(workAreas[desktop * 4 + 2]),
                                 static_cast<uint32_t>(workAreas[desktop * 4 + 3]) };
        const Rectangle onMonitor = intersection(monitor, work);
        if (onMonitor.width > 0 && onMonitor.height > 0) {
            usable = onMonitor;
            area->workArea = true;
        }
    }
    area->width = usable.width;
    area->height = usable.height;
    const std::vector<long> frame = windowManagerFrame(xdpy, root, lost);
    if (!frame.empty() && frame[0] + frame[1] < area->width && frame[2] + frame[3] < area->height &&
        frame[0] + frame[1] + frame[2] + frame[3] > 0) {
        area->width -= frame[0] + frame[1];
        area->height -= frame[2] + frame[3];
        area->frame = true;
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
    const char* place = area.monitor ? "monitor" : "screen";
    const std::string target = area.monitor ? "the monitor it opens on" : "the screen";
    if (area.workArea || area.frame) {
        const std::string whose = std::string(area.workArea ? "the window manager's work area of the " : "the ") +
                                  std::to_string(area.screenWidth) + " x " + std::to_string(area.screenHeight) + " " +
                                  place + (area.frame ? " less the window manager's frame" : "");
        CCLog("the window is scaled down to %d x %d to fit %s: %d x %d is larger than its usable area of %d x %d (%s)",
              w, h, target.c_str(), wanted[0], wanted[1], static_cast<int>(area.width), static_cast<int>(area.height),
              whose.c_str());
    } else {
        CCLog("the window is scaled down to %d x %d to fit %s: %d x %d is larger than the %s's %d x %d", w, h,
              target.c_str(), wanted[0], wanted[1], place, static_cast<int>(area.width),
              static_cast<int>(area.height));
    }
    return CCRect(frame.origin.x, frame.origin.y, static_cast<float>(w / scale), static_cast<float>(h / scale));
}

NS_CC_END
