#include "platform/linux/CCXTextInputLinux.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCXConnectionLinux.h"

NS_CC_BEGIN

namespace {

void xTextAppendUtf8(std::string* out, unsigned long cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool xTextTypedCodePoint(unsigned long cp)
{
    return cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0) && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Text an input method gave, its control characters (a return, a tab, an
// escape) left to the keys' own handling.
std::string xTextPrintable(const char* text, int len)
{
    std::string out;
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace

std::string ccKeySymText(KeySym keysym)
{
    // Latin-1 key symbols are their code points; others carry one in their
    // low 24 bits behind a 0x01 tag; the keypad's digits and signs are the
    // ASCII they stand for
    unsigned long cp = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        cp = keysym;
    } else if ((keysym & 0xFF000000UL) == 0x01000000UL) {
        cp = keysym & 0x00FFFFFFUL;
    } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        cp = '0' + (keysym - XK_KP_0);
    } else {
        switch (keysym) {
        case XK_KP_Space: cp = ' '; break;
        case XK_KP_Equal: cp = '='; break;
        case XK_KP_Multiply: cp = '*'; break;
        case XK_KP_Add: cp = '+'; break;
        case XK_KP_Separator: cp = ','; break;
        case XK_KP_Subtract: cp = '-'; break;
        case XK_KP_Decimal: cp = '.'; break;
        case XK_KP_Divide: cp = '/'; break;
        default: break;
        }
    }
    std::string out;
    if (xTextTypedCodePoint(cp)) {
        xTextAppendUtf8(&out, cp);
    }
    return out;
}

// ------------------------------------------------------------------ reading

// One key press as the reading thread read it, or text the input method
// composed (`real` false).
struct CCXReadKey {
    Time time = 0;
    unsigned keycode = 0;
    bool real = false;
    std::vector<CCXTypedKey> pieces;
};

namespace {

// Server times wrap after 49 days: `a` is later than `b`.
bool xTimeAfter(Time a, Time b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0;
}

CCXTypedKey xPlainKey(XKeyEvent* key)
{
    CCXTypedKey typed;
    char buffer[32];
    XLookupString(key, buffer, sizeof(buffer), &typed.keysym, nullptr);
    typed.text = ccKeySymText(typed.keysym);
    return typed;
}

// The most read keys kept for the window's thread (it takes them at once).
const size_t kMostReadKeys = 4096;
// How long after a reading given up the next may start.
const std::chrono::seconds kReadingRetry(10);

} // namespace

const std::chrono::milliseconds CCXTextInput::kReadingWait(500);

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

    void wake()
    {
        const char c = 0;
        (void)!write(m_wake[1], &c, 1);
    }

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

std::string CCXKeyReader::useUserLocale()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string program = current ? current : "C";
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) {
            std::setlocale(LC_CTYPE, "C");
        }
    }
    return program;
}

void CCXKeyReader::openMethod()
{
    const std::string program = useUserLocale();
    // the one XMODIFIERS names; where that is not running, the built-in one
    // until a server comes
    m_bLocalMethod = false;
    if (XSetLocaleModifiers("")) {
        m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
    }
    if (!m_im && XSetLocaleModifiers("@im=none")) {
        m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
        m_bLocalMethod = m_im != nullptr;
    }
    if (m_im) {
        XIMCallback destroyed = { reinterpret_cast<XPointer>(this), &CCXKeyReader::methodDestroyed };
        XSetIMValues(m_im, XNDestroyCallback, &destroyed, nullptr);
        m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, m_window,
                         XNFocusWindow, m_window, nullptr);
        if (!m_ic && m_im) {
            XCloseIM(m_im);
            m_im = nullptr;
        }
    }
    std::setlocale(LC_CTYPE, program.c_str());
    m_bOpenFailed = !m_ic;
    if (m_ic && m_bFocusShown) {
        XSetICFocus(m_ic);
    }
}

bool CCXKeyReader::serverCame()
{
    // (its selection owned again; looked for a second apart at most)
    const auto now = std::chrono::steady_clock::now();
    if (m_server == None || now - m_serverLookedFor < std::chrono::seconds(1)) {
        return false;
    }
    m_serverLookedFor = now;
    return XGetSelectionOwner(m_pDisplay, m_server) != None;
}

void CCXKeyReader::closeMethod()
{
    if (m_ic) {
        XDestroyIC(m_ic);
    }
    if (m_im) {
        XCloseIM(m_im);
    }
    m_ic = nullptr;
    m_im = nullptr;
}

void CCXKeyReader::read()
{
    XSigpipeGuard noSigpipe;
    std::atomic<bool> lost(false);
    m_pDisplay = openFurtherXConnection(m_displayName.c_str(), &lost);
    if (m_pDisplay) {
        // the window's keys from now on; a property of a window of its own
        // stamped at once gives the server's time of that now
        XSelectInput(m_pDisplay, m_window, KeyPressMask);
        // Xlib hears of the mapping's changes once it has read the mapping
        // itself (at its first key otherwise, the change for that key missed)
        XKeysymToKeycode(m_pDisplay, XK_space);
        const char* modifiers = getenv("XMODIFIERS");
        const char* named = modifiers ? strstr(modifiers, "@im=") : nullptr;
        if (named) {
            std::string server = named + 4;
            server = "@server=" + server.substr(0, server.find('@'));
            m_server = XInternAtom(m_pDisplay, server.c_str(), False);
        }
        m_keymap = XkbGetMap(m_pDisplay, XkbAllClientInfoMask, XkbUseCoreKbd);
        XSetWindowAttributes attributes;
        attributes.event_mask = PropertyChangeMask;
        // (never shown, inside the game's: the screen keeps its one window)
        m_stamp = XCreateWindow(m_pDisplay, m_window, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                &attributes);
        XChangeProperty(m_pDisplay, m_stamp, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        // (not XIfEvent: on a connection lost meanwhile it never returns)
        XEvent stamped;
        bool isStamped = false;
        while (!lost && !quitAsked()) {
            if (XCheckIfEvent(m_pDisplay, &stamped, &CCXKeyReader::isStamp, reinterpret_cast<XPointer>(this))) {
                isStamped = true;
                break;
            }
            waitForTheServer(100);
        }
        if (isStamped && !lost) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bReady = true;
            m_readyTime = stamped.xproperty.time;
            m_changed.notify_all();
        }
    }
    while (m_pDisplay && !lost) {
        bool wanted = false;
        bool focused = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bQuit) {
                break;
            }
            wanted = m_bMethodWanted;
            focused = m_bFocused;
        }
        while (!lost && XPending(m_pDisplay) > 0) {
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            handle(event, wanted);
        }
        handOver();
        if (lost) {
            break;
        }
        // (after the keys read: those are read with the mapping of their
        // moment, which an exchange with the method's server would let pass)
        if (m_bLocalMethod && serverCame()) {
            // the server XMODIFIERS names is back: it takes over from the
            // built-in method
            closeMethod();
            m_bOpenFailed = false;
        }
        if (wanted && !m_ic && !m_bOpenFailed) {
            openMethod();
        }
        if (m_ic && focused != m_bFocusShown) {
            if (focused) {
                XSetICFocus(m_ic);
            } else {
                XUnsetICFocus(m_ic);
            }
        }
        m_bFocusShown = focused;
        if (XEventsQueued(m_pDisplay, QueuedAlready) > 0) {
            continue;
        }
        // the server XMODIFIERS names looked for now and then while the
        // built-in method stands in
        if (!waitForTheServer(m_bLocalMethod && m_server != None ? 1000 : -1)) {
            break;
        }
    }
    if (m_pDisplay) {
        if (!lost) {
            closeMethod();
        }
        if (m_keymap) {
            XkbFreeKeyboard(m_keymap, 0, True);
            m_keymap = nullptr;
        }
        closeXConnection(m_pDisplay, lost);
        m_pDisplay = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFinished = true;
    m_changed.notify_all();
}

bool CCXKeyReader::quitAsked()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bQuit;
}

bool CCXKeyReader::waitForTheServer(int milliseconds)
{
    struct pollfd fds[2] = { { ConnectionNumber(m_pDisplay), POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
    if (poll(fds, 2, milliseconds) < 0 && errno != EINTR) {
        return false;
    }
    if (fds[1].revents) {
        char drained[64];
        (void)!::read(m_wake[0], drained, sizeof(drained));
    }
    return true;
}

void CCXKeyReader::handle(XEvent& event, bool methodWanted)
{
    if (event.type == MappingNotify) {
        // Read now, the changes queued together at once (each reading waits
        // for the server): the keys queued after them are read with what
        // they made, and not with a change that came later. (Xlib reads its
        // own when it next reads a key.)
        XEvent next;
        if (XEventsQueued(m_pDisplay, QueuedAlready) > 0 &&
            (XPeekEvent(m_pDisplay, &next), next.type == MappingNotify)) {
            return;
        }
        if (m_keymap && XkbGetUpdatedMap(m_pDisplay, XkbAllClientInfoMask, m_keymap) != Success) {
            XkbFreeKeyboard(m_keymap, 0, True);
            m_keymap = XkbGetMap(m_pDisplay, XkbAllClientInfoMask, XkbUseCoreKbd);
        }
        return;
    }
    const bool key = event.type == KeyPress && event.xkey.window == m_window;
    if (key && (!methodWanted || !m_ic)) {
        const CCXTypedKey typed = keyOfItsMoment(&event.xkey);
        note(&event.xkey, &typed);
        return;
    }
    // (the method's end comes here too: its server's window destroyed; and
    // the built-in method hands a composed letter back in the key itself)
    XKeyEvent pressed = event.xkey;
    if (XFilterEvent(&event, None)) {
        if (key && pressed.keycode != 0) {
            note(&pressed, nullptr);
        }
        return;
    }
    if (!key) {
        return;
    }
    CCXTypedKey typed;
    if (!m_ic || event.xkey.keycode != 0) {
        // a key the method hands back as it came
        typed = keyOfItsMoment(&event.xkey);
    } else {
        std::vector<char> buffer(64);
        Status status = 0;
        int len = Xutf8LookupString(m_ic, &event.xkey, buffer.data(), static_cast<int>(buffer.size()),
                                    &typed.keysym, &status);
        if (status == XBufferOverflow && len > 0) {
            buffer.resize(static_cast<size_t>(len) + 1);
            len = Xutf8LookupString(m_ic, &event.xkey, buffer.data(), static_cast<int>(buffer.size()),
                                    &typed.keysym, &status);
        }
        if (status != XLookupKeySym && status != XLookupBoth) {
            typed.keysym = NoSymbol;
        }
        if ((status == XLookupChars || status == XLookupBoth) && len > 0) {
            typed.text = xTextPrintable(buffer.data(), len);
        }
    }
    note(&event.xkey, &typed);
}

CCXTypedKey CCXKeyReader::keyOfItsMoment(XKeyEvent* key)
{
    if (!m_keymap) {
        return xPlainKey(key);
    }
    // as XLookupString reads it, with the mapping read at the last change
    // before the key rather than Xlib's, which follows the changes read off
    // the connection since, later ones too
    CCXTypedKey typed;
    unsigned int consumed = 0;
    XkbTranslateKeyCode(m_keymap, static_cast<KeyCode>(key->keycode), key->state, &consumed, &typed.keysym);
    char buffer[32];
    XkbTranslateKeySym(m_pDisplay, &typed.keysym, key->state, buffer, sizeof(buffer), nullptr);
    typed.text = ccKeySymText(typed.keysym);
    return typed;
}

void CCXKeyReader::note(XKeyEvent* key, const CCXTypedKey* typed)
{
    const std::pair<Time, unsigned> id(key->time, key->keycode);
    CCXReadKey entry;
    entry.time = key->time;
    entry.keycode = key->keycode;
    entry.real = key->keycode != 0;
    if (!typed) {
        // the method took the key: it may hand it back (the same key, at
        // once or later), or keep it
        if (entry.real) {
            m_batch.push_back(entry);
            m_awaitingBack.push_back(id);
            if (m_awaitingBack.size() > 16) {
                m_awaitingBack.pop_front();
            }
        }
        return;
    }
    auto back = std::find(m_awaitingBack.begin(), m_awaitingBack.end(), id);
    if (entry.real && back != m_awaitingBack.end()) {
        m_awaitingBack.erase(back);
        CCXReadKey* last = m_batch.empty() ? nullptr : &m_batch.back();
        if (last && last->real && last->time == key->time && last->keycode == key->keycode) {
            last->pieces.push_back(*typed);
            return;
        }
        // handed back after the key was handed over: what it types comes
        // with the text the method composed
        entry.real = false;
    }
    entry.pieces.push_back(*typed);
    m_batch.push_back(entry);
}

void CCXKeyReader::handOver()
{
    if (m_batch.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CCXReadKey& entry : m_batch) {
        if (entry.real) {
            m_bReadAny = true;
            m_latest = entry.time;
        }
        m_keys.push_back(std::move(entry));
    }
    while (m_keys.size() > kMostReadKeys) {
        m_keys.pop_front();
    }
    m_batch.clear();
    m_changed.notify_all();
}

// ------------------------------------------------------------------ window

CCXTextInput::CCXTextInput() {}

CCXTextInput::~CCXTextInput()
{
    close();
}

void CCXTextInput::start(Display* display, Window window)
{
    m_pDisplay = display;
    m_window = window;
    if (m_bKeyboardShown) {
        startReading();
    }
}

void CCXTextInput::startReading()
{
    std::shared_ptr<CCXKeyReader> reader = std::make_shared<CCXKeyReader>();
    if (pipe2(reader->m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    const char* name = DisplayString(m_pDisplay);
    reader->m_displayName = name ? name : "";
    reader->m_window = m_window;
    reader->m_bMethodWanted = m_bKeyboardShown;
    reader->m_bFocused = m_bFocused;
    try {
        CCSignalsToMainThread signalsToMain;
        std::thread(&CCXKeyReader::run, reader).detach();
    } catch (const std::system_error&) {
        return;
    }
    m_reader = reader;
}

std::vector<CCXTypedKey> CCXTextInput::keyPress(XKeyEvent* key)
{
    std::vector<CCXTypedKey> typed;
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        std::unique_lock<std::mutex> lock(reader->m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + kReadingWait;
        for (;;) {
            auto found = std::find_if(reader->m_keys.begin(), reader->m_keys.end(), [key](const CCXReadKey& entry) {
                return entry.real && entry.time == key->time && entry.keycode == key->keycode;
            });
            if (found != reader->m_keys.end()) {
                // what the method handed on before the key, then the key's own
                for (auto it = reader->m_keys.begin(); it != found; ++it) {
                    if (!it->real) {
                        typed.insert(typed.end(), it->pieces.begin(), it->pieces.end());
                    }
                }
                typed.insert(typed.end(), found->pieces.begin(), found->pieces.end());
                reader->m_keys.erase(reader->m_keys.begin(), found + 1);
                return typed;
            }
            // a key from before the reading began, or one it did not get
            if (reader->m_bFinished || (reader->m_bReady && xTimeAfter(reader->m_readyTime, key->time)) ||
                (reader->m_bReadAny && xTimeAfter(reader->m_latest, key->time))) {
                break;
            }
            if (reader->m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                if (!reader->m_bReady) {
                    // (still starting)
                    break;
                }
                // an exchange with the method's server that does not end
                lock.unlock();
                CCLog("input method: its server has not answered for %lld ms; keys are read without it",
                      static_cast<long long>(kReadingWait.count()));
                {
                    std::lock_guard<std::mutex> quit(reader->m_mutex);
                    reader->m_bQuit = true;
                }
                reader->wake();
                m_reader.reset();
                m_bGivenUp = true;
                m_givenUp = std::chrono::steady_clock::now();
                break;
            }
        }
    }
    typed.push_back(xPlainKey(key));
    return typed;
}

std::vector<CCXTypedKey> CCXTextInput::takeComposed()
{
    std::vector<CCXTypedKey> typed;
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    if (!reader) {
        return typed;
    }
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(reader->m_mutex);
        while (!reader->m_keys.empty() && !reader->m_keys.front().real) {
            CCXReadKey& entry = reader->m_keys.front();
            typed.insert(typed.end(), entry.pieces.begin(), entry.pieces.end());
            reader->m_keys.pop_front();
        }
        ended = reader->m_bMethodEnded;
        reader->m_bMethodEnded = false;
    }
    if (ended) {
        CCLog("input method: its server has ended; keys are read as without one until a server comes");
    }
    return typed;
}

bool CCXTextInput::isReading() const
{
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    if (!reader) {
        return false;
    }
    std::lock_guard<std::mutex> lock(reader->m_mutex);
    return reader->m_bReady && !reader->m_bFinished;
}

void CCXTextInput::setKeyboardShown(bool shown)
{
    m_bKeyboardShown = shown;
    // (the first box to hold the keyboard starts the reading; a server
    // given up may answer again a while later)
    if (shown && !m_reader && m_pDisplay &&
        (!m_bGivenUp || std::chrono::steady_clock::now() - m_givenUp >= kReadingRetry)) {
        m_bGivenUp = false;
        startReading();
    }
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        {
            std::lock_guard<std::mutex> lock(reader->m_mutex);
            reader->m_bMethodWanted = shown;
        }
        reader->wake();
    }
}

void CCXTextInput::setFocus(bool focused)
{
    m_bFocused = focused;
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        {
            std::lock_guard<std::mutex> lock(reader->m_mutex);
            reader->m_bFocused = focused;
        }
        reader->wake();
    }
}

void CCXTextInput::refreshMapping(XEvent* event)
{
    if (event->type == MappingNotify && event->xmapping.request != MappingPointer) {
        XRefreshKeyboardMapping(&event->xmapping);
    }
}

void CCXTextInput::close(bool displayUsable)
{
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    m_reader.reset();
    m_pDisplay = nullptr;
    m_window = 0;
    if (!reader) {
        return;
    }
    // (a lost display: the thread meets the loss on its own connection)
    (void)displayUsable;
    std::unique_lock<std::mutex> lock(reader->m_mutex);
    reader->m_bQuit = true;
    reader->wake();
    // the method's server says goodbye in a moment, or is left
    reader->m_changed.wait_for(lock, kReadingWait, [&] { return reader->m_bFinished; });
}

NS_CC_END
