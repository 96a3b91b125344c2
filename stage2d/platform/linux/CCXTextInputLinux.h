#ifndef STAGE2D_PLATFORM_LINUX_CCXTEXTINPUTLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCXTEXTINPUTLINUX_H

#include <X11/Xlib.h>

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// What a window's key presses type, as other X clients on the display get
// it: through the X input method of the user's locale (dead keys and
// compose sequences give their letters, keypad digits their digits), or,
// where none opens, each key symbol's own character. Opened at the first
// key; closed before the window's display.
class CCXTextInput {
public:
    CCXTextInput() {}
    ~CCXTextInput() { close(); }
    CCXTextInput(const CCXTextInput&) = delete;
    CCXTextInput& operator=(const CCXTextInput&) = delete;

    // Whether the input method took the event (a key of a composition not
    // finished yet, or its own traffic): then it is nobody else's.
    bool filter(XEvent* event);
    // The printable text a key press types (UTF-8, possibly empty) and its
    // key symbol (NoSymbol for the text an input method composed).
    std::string lookup(XKeyEvent* key, KeySym* keysym);
    // The window took or lost the focus.
    void setFocus(bool focused);
    // A key mapping changed (another client, xmodmap, xdotool): read anew.
    static void refreshMapping(XEvent* event);
    // Lets go of the input method; `displayUsable` false when the
    // connection is lost (nothing is asked of it then).
    void close(bool displayUsable = true);

private:
    void open(Display* display, Window window);

    Display* m_pDisplay = nullptr;
    Window m_window = 0;
    XIM m_im = nullptr;
    XIC m_ic = nullptr;
    bool m_bTried = false;
};

// The text of a key symbol alone (its Unicode character as UTF-8; keypad
// keys their digit or sign), without an input method; empty when it types
// nothing.
std::string ccKeySymText(KeySym keysym);

NS_CC_END

#endif
