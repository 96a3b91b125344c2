#include "platform/linux/CCXKeyReaderLinux.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/CCCommon.h"
#include "platform/linux/CCXConnectionLinux.h"

NS_CC_BEGIN

namespace {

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

// The most read keys kept for the window's thread (it takes them at once).
const size_t kMostReadKeys = 4096;

} // namespace

void CCXKeyReader::wake()
{
    const char c = 0;
    (void)!write(m_wake[1], &c, 1);
}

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
        return ccXPlainKey(key);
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

NS_CC_END
