#ifndef STAGE2D_TESTS_SUPPORT_LINUX_XMONITORS_H
#define STAGE2D_TESTS_SUPPORT_LINUX_XMONITORS_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A monitor's place on the screen, in pixels.
struct XMonitor {
    int x;
    int y;
    int width;
    int height;
};

// The monitors a screen is shown on, set from outside as a desktop's
// display settings would (RandR's monitors, on an Xvfb of the test's own,
// whose screen is one monitor of its own size besides). False when the
// server has no RandR 1.5.
inline bool setMonitors(Display* display, const std::vector<XMonitor>& monitors)
{
    int major = 0, minor = 0;
    if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    for (size_t i = 0; i < monitors.size(); ++i) {
        XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);
        const std::string name = "test-monitor-" + std::to_string(i);
        info->name = XInternAtom(display, name.c_str(), False);
        info->primary = i == 0;
        info->x = monitors[i].x;
        info->y = monitors[i].y;
        info->width = monitors[i].width;
        info->height = monitors[i].height;
        info->mwidth = monitors[i].width / 4;
        info->mheight = monitors[i].height / 4;
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
    }
    XSync(display, False);
    return true;
}

// A window manager of a test's own as far as frames go: it says it tells
// the frame it would put around a window (_NET_REQUEST_FRAME_EXTENTS) and,
// asked, sets that window's _NET_FRAME_EXTENTS (left, right, top, bottom).
// It manages nothing else.
class FrameTellingWindowManager {
public:
    FrameTellingWindowManager(const std::string& display, const std::vector<long>& frame) : m_frame(frame)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display) {
            return;
        }
        const Window root = DefaultRootWindow(m_display);
        m_request = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
        // (made before the support is said: a client looks the atom up only
        // if it exists)
        m_extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        const long supported[] = { static_cast<long>(m_request) };
        XChangeProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 1);
        XSelectInput(m_display, root, SubstructureNotifyMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { run(); });
    }

    ~FrameTellingWindowManager()
    {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }

    FrameTellingWindowManager(const FrameTellingWindowManager&) = delete;
    FrameTellingWindowManager& operator=(const FrameTellingWindowManager&) = delete;

    bool running() const { return m_display != nullptr; }
    int told() const { return m_told; }

private:
    void run()
    {
        while (!m_stopping) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == m_request) {
                    XChangeProperty(m_display, event.xclient.window, m_extents, XA_CARDINAL, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(m_frame.data()),
                                    static_cast<int>(m_frame.size()));
                    XFlush(m_display);
                    ++m_told;
                }
            }
            struct pollfd socket = { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&socket, 1, 20);
        }
    }

    std::vector<long> m_frame;
    Display* m_display = nullptr;
    Atom m_request = None;
    Atom m_extents = None;
    std::atomic<bool> m_stopping{ false };
    std::atomic<int> m_told{ 0 };
    std::thread m_thread;
};

#endif
