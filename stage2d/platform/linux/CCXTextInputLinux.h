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
// Until a text field first holds the keyboard, the window's thread reads
// each key itself, as without an input method. From then on the keys are
// read on a thread of their own, over a connection of their own, the moment
// the server sends them, as any other client reads them: a key bound for one
// letter just before its press and unbound right after (xdotool, on-screen
// keyboards) is read with the mapping of its press (read on a second
// connection the moment the change is heard), also when the input method's
// server hands it back later; where that mapping could not be had in time,
// the key is missed rather than typed as another. Every exchange with that server
// happens there, and each reading reaches the window's thread as it is
// made; a key whose reading is still to come waits for it, in its order,
// without holding the frame. Only when the server has not answered what it
// was sent for a while is it given up: the window's thread reads the keys
// itself, each with the mapping of its press as the reading thread read it
// off its connection inside its wait (its own where that thread lags), and
// the same reader is taken up again at the first key after it
// answers (one reader at most waits on a server). The method lives as long
// as its server: when that ends the method is let go (Xlib frees it) and
// opened again when a server comes back (the keys after the server's
// registration go to it).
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
    // on). False, with nothing typed, while its reading is still to come
    // (the reading thread works through keys before it, or waits a moment
    // for the method's server): the key is asked for again later, before
    // whatever came after it.
    bool keyPress(XKeyEvent* key, std::vector<CCXTypedKey>* typed);
    // The same, its reading waited for until `until` at the most, after
    // which the key is read here as without an input method (the game ends).
    bool keyPressBefore(XKeyEvent* key, std::vector<CCXTypedKey>* typed,
                        std::chrono::steady_clock::time_point until);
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

    // Whether keys are read on their own thread now (from the first text
    // field that holds the keyboard on).
    bool isReading() const;
    // Whether the reading thread waits for the method's server now.
    bool isAskingTheServer() const;
    // How many readings wait for the window's thread.
    size_t readingsWaiting() const;
    // How many keys the reading thread read with the mapping of their press
    // (or missed), and how many readings of the mapping it made.
    struct MappingCounts {
        unsigned long keysReadAtPress = 0;
        unsigned long readings = 0;
    };
    MappingCounts mappingCounts() const;

    // How long the method's server may leave what it was sent unanswered
    // before the window's thread reads the keys itself.
    static const std::chrono::milliseconds kReadingWait;

private:
    void startReading();
    // A key read here: with the mapping of its press where the reading
    // thread read it so, else with the connection's own.
    CCXTypedKey readHere(XKeyEvent* key);
    // (under the reader's lock) Whether a key read here waits for the reading
    // thread's reading of its press (a moment after the window's, or it
    // lags: then it is not waited for again until it reads one); `until`
    // brought forward to the end of the wait.
    bool awaitsReadingAtPress(const CCXKeyReader& reader, const XKeyEvent& key,
                              std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point* until);

    std::shared_ptr<CCXKeyReader> m_reader;
    Display* m_pDisplay = nullptr;
    Window m_window = 0;
    bool m_bKeyboardShown = false;
    bool m_bFocused = true;
    std::chrono::steady_clock::time_point m_started;
    // the reader's server stopped answering: keys are read here until it
    // answers again (or the reader reads them without it, as it ended), and
    // how many servers had ended and come then
    bool m_bGivenUp = false;
    unsigned m_serverEndsAtGiveUp = 0;
    unsigned m_serversComeAtGiveUp = 0;
    // the key whose reading at its press is waited for, since when, and how
    // many the thread had read when such a wait last ran out
    Time m_awaitedTime = 0;
    unsigned m_awaitedKeycode = 0;
    std::chrono::steady_clock::time_point m_awaitedSince;
    unsigned long m_readAtPressWhenLate = ~0UL;
};

// The text of a key symbol alone (its Unicode character as UTF-8; keypad
// keys their digit or sign), without an input method; empty when it types
// nothing.
std::string ccKeySymText(KeySym keysym);

NS_CC_END

#endif
