#ifndef STAGE2D_TESTS_SUPPORT_LINUX_XWINDOWDRIVER_H
#define STAGE2D_TESTS_SUPPORT_LINUX_XWINDOWDRIVER_H

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "support/EventWait.h"

// A test's hands on a window, through a connection of the test's own to the
// window's X server.

// The one top-level window of the server's screen once it is shown; 0 when
// there is not exactly one shown within the time.
inline Window waitForShownWindow(Display* display,
                                 int seconds = static_cast<int>(stage2d_test::kEventDeadline.count()))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        Window root = 0, parent = 0, window = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && count == 1) {
            window = children[0];
        }
        if (children) {
            XFree(children);
        }
        XWindowAttributes attributes;
        if (window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

// The colour (0xRRGGBB) at each point of the window once every point shows
// the colour wanted, or after the time: a frame reaches the window a little
// after its swap.
inline std::vector<unsigned long> readWindowColours(Display* display, Window window,
                                                    const std::vector<std::pair<int, int>>& points,
                                                    const std::vector<unsigned long>& wanted,
                                                    std::chrono::milliseconds wait = stage2d_test::kEventDeadline)
{
    std::vector<unsigned long> colours(points.size(), 0);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            for (size_t i = 0; i < points.size(); ++i) {
                colours[i] = XGetPixel(image, points[i].first, points[i].second) & 0xffffff;
            }
            XDestroyImage(image);
        }
        if (colours == wanted) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return colours;
}

// The server's own pointer (XTest), driven over a window as a user's mouse
// would be: the server delivers what it does to whatever window is there.
// Its requests go out with the connection's next flush.
class FakePointer {
public:
    FakePointer(Display* display, Window window) : m_display(display)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        m_available = XTestQueryExtension(display, &event, &error, &major, &minor);
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &m_originX, &m_originY, &child);
    }

    // False when the server has no XTest.
    bool available() const { return m_available; }
    // To the point of the window.
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_originX + x, m_originY + y, CurrentTime);
    }
    // The first button, where the pointer is.
    void press() { XTestFakeButtonEvent(m_display, 1, True, CurrentTime); }
    void release() { XTestFakeButtonEvent(m_display, 1, False, CurrentTime); }
    // A key pressed and released.
    void type(KeySym keysym)
    {
        keyDown(keysym);
        keyUp(keysym);
    }
    // A key pressed, to be held: the server repeats it until it is released,
    // as its keyboard's auto-repeat says.
    void keyDown(KeySym keysym)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), True, CurrentTime);
    }
    void keyUp(KeySym keysym)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, CurrentTime);
    }

private:
    Display* m_display;
    bool m_available = false;
    int m_originX = 0;
    int m_originY = 0;
};

// The server's keyboard repeats a held key after `delayMs`, `perSecond`
// times a second, for every client (as `xset r rate` does). False when the
// server has no XKB.
inline bool setKeyRepeat(Display* display, unsigned int delayMs, unsigned int perSecond)
{
    if (!XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delayMs, 1000 / perSecond)) {
        return false;
    }
    XAutoRepeatOn(display);
    XSync(display, False);
    return true;
}

// Presses and releases the pointer over the point of the window. False when
// the server has no XTest.
inline bool clickInWindow(Display* display, Window window, int x, int y)
{
    FakePointer pointer(display, window);
    if (!pointer.available()) {
        return false;
    }
    pointer.moveTo(x, y);
    pointer.press();
    pointer.release();
    XFlush(display);
    return true;
}

// Gives the window the keyboard and presses and releases the key (XTest),
// as a user's keyboard would. False when the server has no XTest.
inline bool pressKeyInWindow(Display* display, Window window, KeySym keysym)
{
    FakePointer keyboard(display, window);
    if (!keyboard.available()) {
        return false;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    keyboard.type(keysym);
    XFlush(display);
    return true;
}

// Closes the window as a window manager does when its user closes it: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS, sent to the client that made
// the window.
inline void closeWindowAsTheWindowManagerDoes(Display* display, Window window)
{
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

// The 640 x 960 design area shown whole in a window of w x h, as large as
// it fits and centred (the show-all fit), with the picture the window tests
// draw in it: green along its top 120 units, red along its bottom 120, blue
// between, black beside it. Points of the window to read (in its strips,
// at its sides and, where there is room, beside it) with their colours.
struct ShownDesign {
    double scale;
    // where the design area starts in the window
    double left;
    double top;
    std::vector<std::pair<int, int>> points;
    std::vector<unsigned long> colours;

    // the window's point over a design point (from the bottom left)
    std::pair<int, int> at(double x, double y) const
    {
        return { static_cast<int>(std::lround(left + x * scale)),
                 static_cast<int>(std::lround(top + (960 - y) * scale)) };
    }
};

inline ShownDesign shownStripes(int w, int h)
{
    ShownDesign d;
    d.scale = std::min(w / 640.0, h / 960.0);
    d.left = (w - 640 * d.scale) / 2;
    d.top = (h - 960 * d.scale) / 2;
    const int x0 = static_cast<int>(d.left);
    const int y0 = static_cast<int>(d.top);
    const int x1 = static_cast<int>(d.left + 640 * d.scale);
    const int y1 = static_cast<int>(d.top + 960 * d.scale);
    d.points = { { w / 2, y0 + 3 }, { x0 + 3, h / 2 }, { w / 2, h / 2 }, { x1 - 4, h / 2 }, { w / 2, y1 - 4 } };
    d.colours = { 0x00ff00u, 0x0000ffu, 0x0000ffu, 0x0000ffu, 0xff0000u };
    if (x0 > 4) {
        d.points.insert(d.points.end(), { { x0 / 2, h / 2 }, { (x1 + w) / 2, h / 2 } });
        d.colours.insert(d.colours.end(), { 0u, 0u });
    }
    if (y0 > 4) {
        d.points.insert(d.points.end(), { { w / 2, y0 / 2 }, { w / 2, (y1 + h) / 2 } });
        d.colours.insert(d.colours.end(), { 0u, 0u });
    }
    return d;
}

#endif
