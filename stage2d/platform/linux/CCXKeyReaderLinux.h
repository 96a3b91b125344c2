#ifndef STAGE2D_PLATFORM_LINUX_CCXKEYREADERLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCXKEYREADERLINUX_H

// The thread that reads a window's keys over a connection of its own, and
// talks to the input method's server there (the window's side is
// CCXTextInput).

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/CCXTextInputLinux.h"

NS_CC_BEGIN

// One key press as the reading thread read it, or text the input method
// composed (`real` false).
struct CCXReadKey {
    Time time = 0;
    unsigned keycode = 0;
    bool real = false;
    std::vector<CCXTypedKey> pieces;
};

// A key's text and symbol read with the connection's own mapping, without
// an input method.
CCXTypedKey ccXPlainKey(XKeyEvent* key);

// The reading thread and what it shares with the window's thread. The
// thread holds it too: one given up (waiting for a server that does not
// answer) lets it go when it ends, if ever.
class CCXKeyReader {
public:
    // ---- shared, under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<CCXReadKey> m_keys;
    // the server time from which the thread reads every key, once known
    bool m_bReady = false;
    Time m_readyTime = 0;
    // the latest key it read
    bool m_bReadAny = false;
    Time m_latest = 0;
    bool m_bFinished = false;
    bool m_bQuit = false;
    bool m_bMethodWanted = false;
    bool m_bFocused = true;
    // the method's server ended (said once by the window's thread)
    bool m_bMethodEnded = false;
    int m_wake[2] = { -1, -1 };

    // ---- set before the thread starts
    std::string m_displayName;
    Window m_window = 0;

    // (from the window's thread) the thread looks at what changed
    void wake();

    static void run(std::shared_ptr<CCXKeyReader> self) { self->read(); }

private:
    // ---- the thread's own
    Display* m_pDisplay = nullptr;
    Window m_stamp = 0;
    // the keyboard's mapping as of the key being read
    XkbDescPtr m_keymap = nullptr;
    XIM m_im = nullptr;
    XIC m_ic = nullptr;
    bool m_bLocalMethod = false;
    bool m_bOpenFailed = false;
    // the server XMODIFIERS names, and when it was last looked for while
    // the built-in method stood in
    Atom m_server = None;
    std::chrono::steady_clock::time_point m_serverLookedFor;
    bool m_bFocusShown = false;
    std::vector<CCXReadKey> m_batch;
    // the keys the method took, which it may hand back (a server that
    // answers late after they were handed over); several presses of a key
    // may share a server time
    std::deque<std::pair<Time, unsigned>> m_awaitingBack;

    void read();
    bool quitAsked();
    // Until the server sends something, the window's thread wakes this one
    // or `milliseconds` pass (-1: no limit); false when it cannot wait.
    bool waitForTheServer(int milliseconds);
    void handle(XEvent& event, bool methodWanted);
    CCXTypedKey keyOfItsMoment(XKeyEvent* key);
    void note(XKeyEvent* key, const CCXTypedKey* typed);
    void handOver();
    void openMethod();
    void closeMethod();
    bool serverCame();
    // the user's locale while the method is opened or closed (Xlib takes
    // the process's); the program's put back after
    std::string useUserLocale();

    static void methodDestroyed(XIM, XPointer client, XPointer)
    {
        // Xlib frees the method and its contexts after this: nothing is
        // asked of them again
        CCXKeyReader* self = reinterpret_cast<CCXKeyReader*>(client);
        self->m_im = nullptr;
        self->m_ic = nullptr;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_bMethodEnded = true;
    }
    static Bool isStamp(Display*, XEvent* event, XPointer client)
    {
        return event->type == PropertyNotify &&
               event->xproperty.window == reinterpret_cast<CCXKeyReader*>(client)->m_stamp;
    }
};

NS_CC_END

#endif
