#ifndef STAGE2D_TESTS_SUPPORT_LINUX_XWINDOWDRIVER_H
#define STAGE2D_TESTS_SUPPORT_LINUX_XWINDOWDRIVER_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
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

// Presses and releases the server's own pointer (XTest) over the point of
// the window: the server delivers it to whatever window is there, as a
// user's mouse would be. False when the server has no XTest.
inline bool clickInWindow(Display* display, Window window, int x, int y)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        return false;
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return true;
}

// Gives the window the keyboard and presses and releases the key (XTest),
// as a user's keyboard would. False when the server has no XTest.
inline bool pressKeyInWindow(Display* display, Window window, KeySym keysym)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        return false;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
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

#endif
