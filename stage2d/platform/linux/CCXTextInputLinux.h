#ifndef STAGE2D_PLATFORM_LINUX_CCXTEXTINPUTLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCXTEXTINPUTLINUX_H

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// What one key press gave: its printable text (UTF-8, possibly empty) and
// its key symbol (NoSymbol for text an input method composed).
struct CCXTypedKey {
    std::string text;
    KeySym keysym = NoSymbol;
};

class CCXKeyReader;

// What a window's key presses type, as other X clients on the display get
// it: through the X input method of the user's locale (dead keys and
// compose sequences give their letters, keypad digits their digits), or,
// where none opens, each key symbol's own character.
//
// From the first text field that holds the keyboard on, the keys are read
// on a thread of their own, over a connection of their own, the moment the
// server sends them, as any other client reads them: a
// key bound for one letter just before its press and unbound right after
// (xdotool, on-screen keyboards) is read with the mapping of its moment, and
// the input method's server sees it at once too. Every exchange with that
// server happens there; the window's thread waits for a key's reading a
// moment at most, and then reads keys itself, without the method, giving up
// a server that does not answer. The method lives as long as its server:
// when that ends the method is let go (Xlib frees it) and opened again when a
// server comes back.
class CCXTextInput {
public:
    CCXTextInput();
    ~CCXTextInput();
    CCXTextInput(const CCXTextInput&) = delete;
    CCXTextInput& operator=(const CCXTextInput&) = delete;

    // The window whose keys are read. The reading starts once a text field
    // holds the keyboard (until then each key is read here, as without an
    // input method), and goes on after.
    void start(Display* display, Window window);
    // What a key press of the window's types: the pieces an input method
    // handed on before it and the key's own (none while a composition goes
    // on).
    std::vector<CCXTypedKey> keyPress(XKeyEvent* key);
    // What the input method composed since, after the keys read.
    std::vector<CCXTypedKey> takeComposed();
    // Keys go through the input method only while a text field holds the
    // keyboard; the method is opened the first time one does.
    void setKeyboardShown(bool shown);
    // The window took or lost the focus.
    void setFocus(bool focused);
    // A key mapping changed (another client, xmodmap, xdotool): read anew.
    static void refreshMapping(XEvent* event);
    // Lets go of the reading and its input method; `displayUsable` false
    // when the connection is lost (nothing is asked of the server then).
    void close(bool displayUsable = true);

    // Whether keys are read on their own thread now (it starts with the
    // window's first events).
    bool isReading() const;

    // How long the window's thread waits for a key's reading.
    static const std::chrono::milliseconds kReadingWait;

private:
    void startReading();

    std::shared_ptr<CCXKeyReader> m_reader;
    Display* m_pDisplay = nullptr;
    Window m_window = 0;
    bool m_bKeyboardShown = false;
    bool m_bFocused = true;
    // when the last reader was given up (a new one waits a while)
    std::chrono::steady_clock::time_point m_givenUp;
    bool m_bGivenUp = false;
};

// The text of a key symbol alone (its Unicode character as UTF-8; keypad
// keys their digit or sign), without an input method; empty when it types
// nothing.
std::string ccKeySymText(KeySym keysym);

NS_CC_END

#endif
