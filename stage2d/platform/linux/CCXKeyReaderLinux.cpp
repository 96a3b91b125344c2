#include "platform/linux/CCXKeyReaderLinux.h"

#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// (Xlibint.h's)
#undef min
#undef max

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

namespace {

// Messages Xlib's waits for an input method server's answer take for one:
// the refusal of the server's selection (to each window the waiting
// connection made on the root, one of which asked for it); and those of the
// X transport, to `stamp`, a window of that connection: the connection's
// reply, naming the root window as the server's (what is sent there reaches
// no one), and a packet left in a property that is not there. The exchange
// fails as one with a lost answer, and nothing more is waited for.
void sendServerWaitEnds(Display* display, Window stamp, XID resourceBase, XID resourceMask)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if ((children[i] & ~resourceMask) == resourceBase) {
                XEvent refused;
                memset(&refused, 0, sizeof(refused));
                refused.xselection.type = SelectionNotify;
                refused.xselection.requestor = children[i];
                refused.xselection.property = None;
                XSendEvent(display, children[i], False, NoEventMask, &refused);
            }
        }
        if (children) {
            XFree(children);
        }
    }
    XEvent end;
    memset(&end, 0, sizeof(end));
    end.xclient.type = ClientMessage;
    end.xclient.window = stamp;
    end.xclient.format = 32;
    end.xclient.message_type = XInternAtom(display, "_XIM_XCONNECT", False);
    end.xclient.data.l[0] = static_cast<long>(DefaultRootWindow(display));
    XSendEvent(display, stamp, False, NoEventMask, &end);
    end.xclient.message_type = XInternAtom(display, "_XIM_PROTOCOL", False);
    end.xclient.data.l[0] = 1;
    end.xclient.data.l[1] = static_cast<long>(end.xclient.message_type);
    XSendEvent(display, stamp, False, NoEventMask, &end);
    XFlush(display);
}

} // namespace

CCXKeyReader::~CCXKeyReader()
{
    for (int& fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void CCXKeyReader::wake()
{
    const char c = 0;
    (void)!write(m_wake[1], &c, 1);
}

void CCXKeyReader::giveLocaleBack()
{
    if (m_bLocaleLent) {
        m_bLocaleLent = false;
        std::setlocale(LC_CTYPE, m_programLocale.c_str());
    }
}

void CCXKeyReader::endServerWait(Display* display)
{
    Window stamp = None;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stamp = m_bReady ? m_stamp : None;
    }
    if (stamp != None) {
        sendServerWaitEnds(display, stamp, m_resourceBase, m_resourceMask);
    }
}

void CCXKeyReader::asking(bool begins)
{
    m_bExchanging = begins;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAsking = begins;
    m_askedAt = std::chrono::steady_clock::now();
    if (!begins) {
        // (the window's thread may be waiting for it to answer again)
        m_changed.notify_all();
    }
}

namespace {

// the reader whose thread reads its first connection (the one the events
// of which are converted there)
thread_local CCXKeyReader* t_reader = nullptr;

} // namespace

CCXKeyReader::WireToEvent CCXKeyReader::convertOffTheWire(int type)
{
    t_reader = this;
    return XESetWireToEvent(m_pDisplay, type, &CCXKeyReader::wireToEvent);
}

void CCXKeyReader::watchServerEnd()
{
    // (the messages that end a wait go over the second connection: Xlib
    // holds the first while it waits)
    if (!m_pMapDisplay) {
        return;
    }
    t_reader = this;
    m_destroyWire = XESetWireToEvent(m_pDisplay, DestroyNotify, &CCXKeyReader::wireToEvent);
}

Bool CCXKeyReader::destroyedOffTheWire(Display* display, XEvent* event, xEvent* wire)
{
    const Bool queued = m_destroyWire ? m_destroyWire(display, event, wire) : False;
    if (queued && event->type == DestroyNotify && m_serverWindow != None &&
        event->xdestroywindow.window == m_serverWindow) {
        // the server has ended: an answer waited for now never comes
        m_bServerGone = true;
        if (m_bExchanging && !m_bWaitEndsSent) {
            m_bWaitEndsSent = true;
            sendServerWaitEnds(m_pMapDisplay, m_stamp, m_resourceBase, m_resourceMask);
        }
    }
    return queued;
}

bool CCXKeyReader::letGoOfAGoneServer()
{
    if (!m_bServerGone) {
        return false;
    }
    m_bServerGone = false;
    letGoOfMethod();
    return true;
}

void CCXKeyReader::letGoOfMethod()
{
    if (m_im && m_serverWindow != None) {
        // as Xlib lets a method go when it hears its server's window end:
        // the method and its contexts freed, nothing sent to the server
        XEvent ended;
        memset(&ended, 0, sizeof(ended));
        ended.xdestroywindow.type = DestroyNotify;
        ended.xdestroywindow.display = m_pDisplay;
        ended.xdestroywindow.event = m_serverWindow;
        ended.xdestroywindow.window = m_serverWindow;
        XFilterEvent(&ended, None);
    }
    if (m_im) {
        // (not Xlib's to let go: left as it is)
        m_im = nullptr;
        m_ic = nullptr;
        serverEnded();
    }
    m_serverWindow = None;
}

void CCXKeyReader::serverEnded()
{
    m_bAfterEnd = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bMethodEnded = true;
    ++m_serverEnds;
}

void CCXKeyReader::dropWaitEnds()
{
    if (!m_bWaitEndsSent) {
        return;
    }
    m_bWaitEndsSent = false;
    // (all sent have come once the second connection's requests are done
    // and the first has heard back since)
    XSync(m_pMapDisplay, False);
    XSync(m_pDisplay, False);
    XEvent end;
    while (XCheckIfEvent(m_pDisplay, &end, &CCXKeyReader::isWaitEnd, reinterpret_cast<XPointer>(this))) {
    }
}

void CCXKeyReader::resetIfOwed()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bResetOwed) {
            return;
        }
        m_bResetOwed = false;
    }
    if (!m_ic || letGoOfAGoneServer()) {
        return;
    }
    // what it was composing began with keys read without it: dropped, so
    // that none of them types twice
    asking(true);
    char* composing = Xutf8ResetIC(m_ic);
    asking(false);
    if (composing) {
        XFree(composing);
    }
}

Bool CCXKeyReader::wireToEvent(Display* display, XEvent* event, xEvent* wire)
{
    CCXKeyReader* self = t_reader;
    const int type = wire->u.u.type & 0x7F;
    if (type == DestroyNotify) {
        return self->destroyedOffTheWire(display, event, wire);
    }
    return self->readOffTheWire(display, event, wire, type);
}

void CCXKeyReader::useUserLocale()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    m_programLocale = current ? current : "C";
    m_bLocaleLent = true;
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) {
            std::setlocale(LC_CTYPE, "C");
        }
    }
}

void CCXKeyReader::openMethod()
{
    asking(true);
    useUserLocale();
    // the one XMODIFIERS names; where that is not running, the built-in one
    // until a server comes
    m_bLocalMethod = false;
    dropWaitEnds();
    m_bServerGone = false;
    m_bLocalComposing = false;
    m_serverWindow = None;
    if (m_server != None) {
        Window owner = XGetSelectionOwner(m_pDisplay, m_server);
        // its end heard from now on (Xlib waits for it inside the opening
        // already): the owner the same after its end is listened for
        for (int tries = 0; owner != None && m_serverWindow == None && tries < 3; ++tries) {
            XSelectInput(m_pDisplay, owner, StructureNotifyMask);
            const Window again = XGetSelectionOwner(m_pDisplay, m_server);
            if (again == owner) {
                m_serverWindow = owner;
            }
            owner = again;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serverSelection = m_server;
        m_serverOwner = owner;
    }
    if (XSetLocaleModifiers("")) {
        m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
        createContext();
    }
    if (m_im && !m_ic) {
        // (a server that ended while it was opened, or whose wait the end
        // ended, would be waited for at the close for good: let go as at its
        // end)
        if (m_bServerGone || waitEnded()) {
            m_bServerGone = false;
            letGoOfMethod();
        } else {
            XCloseIM(m_im);
        }
        m_im = nullptr;
    } else if (!m_im && m_bServerGone) {
        // it ended while it was opened: said as the end of a method's
        m_bServerGone = false;
        m_serverWindow = None;
        serverEnded();
    }
    if (!m_im && XSetLocaleModifiers("@im=none")) {
        m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
        m_bLocalMethod = m_im != nullptr;
        createContext();
        if (m_im && !m_ic) {
            XCloseIM(m_im);
            m_im = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        giveLocaleBack();
    }
    m_bOpenFailed = !m_ic;
    if (m_ic && m_bFocusShown && !m_bServerGone) {
        XSetICFocus(m_ic);
    }
    asking(false);
}

void CCXKeyReader::createContext()
{
    if (!m_im) {
        return;
    }
    XIMCallback destroyed = { reinterpret_cast<XPointer>(this), &CCXKeyReader::methodDestroyed };
    XSetIMValues(m_im, XNDestroyCallback, &destroyed, nullptr);
    m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, m_window, XNFocusWindow,
                     m_window, nullptr);
}

bool CCXKeyReader::serverCame()
{
    // (its selection owned again: looked for when a server registers, else
    // a second apart at most)
    const auto now = std::chrono::steady_clock::now();
    if (m_server == None || (!m_bServersChanged && now - m_serverLookedFor < std::chrono::seconds(1))) {
        return false;
    }
    m_bServersChanged = false;
    m_serverLookedFor = now;
    return XGetSelectionOwner(m_pDisplay, m_server) != None;
}

bool CCXKeyReader::waitEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bWaitEnded;
}

void CCXKeyReader::closeMethod()
{
    // (a server that ended, or did not answer by the end, is asked nothing)
    if (letGoOfAGoneServer()) {
        return;
    }
    if (waitEnded()) {
        letGoOfMethod();
        return;
    }
    asking(true);
    if (m_ic) {
        XDestroyIC(m_ic);
    }
    m_ic = nullptr;
    if (waitEnded() || m_bServerGone) {
        letGoOfMethod();
    } else if (m_im) {
        XCloseIM(m_im);
    }
    m_im = nullptr;
    asking(false);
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
        m_resourceBase = m_pDisplay->resource_base;
        m_resourceMask = m_pDisplay->resource_mask;
        // Xlib hears of the mapping's changes once it has read the mapping
        // itself (at its first key otherwise, the change for that key missed)
        XKeysymToKeycode(m_pDisplay, XK_space);
        const char* modifiers = getenv("XMODIFIERS");
        const char* named = modifiers ? strstr(modifiers, "@im=") : nullptr;
        if (named) {
            std::string server = named + 4;
            server = "@server=" + server.substr(0, server.find('@'));
            m_server = XInternAtom(m_pDisplay, server.c_str(), False);
            // (a server registers itself on the root's list once it serves)
            m_serversAtom = XInternAtom(m_pDisplay, "XIM_SERVERS", False);
            XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), PropertyChangeMask);
        }
        hearMappingChanges();
        watchServerEnd();
        readKeymap(true);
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
            startMarking();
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
            if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(m_pDisplay)) {
                // a server registered itself (or left): looked for at once
                m_bServersChanged = m_bServersChanged || event.xproperty.atom == m_serversAtom;
            } else {
                handle(event, wanted);
            }
            // each reading at once: a key is not held behind those queued
            // after it (but for the key the method hands back next)
            if (!returnQueued()) {
                handOver();
            } else {
                continue;
            }
            if (m_bServersChanged && m_bLocalMethod && !m_bLocalComposing) {
                // a server registered itself: the keys after it go to it
                break;
            }
        }
        if (lost) {
            break;
        }
        // (after the keys read: those are read with the mapping of their
        // moment, which an exchange with the method's server would let pass)
        letGoOfAGoneServer();
        bool came = m_bAfterEnd;
        if (m_bLocalMethod && !m_bLocalComposing && serverCame()) {
            // the server XMODIFIERS names is back: it takes over from the
            // built-in method
            closeMethod();
            m_bOpenFailed = false;
            came = true;
        }
        if (wanted && !m_ic && !m_bOpenFailed) {
            openMethod();
            if (came && m_ic && !m_bLocalMethod) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bServerCame = true;
                ++m_serversCome;
            }
            m_bAfterEnd = false;
        }
        if (m_ic && focused != m_bFocusShown) {
            asking(true);
            if (focused) {
                XSetICFocus(m_ic);
            } else {
                XUnsetICFocus(m_ic);
            }
            asking(false);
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
        for (XkbDescPtr* keymap : {&m_keymap, &m_wireKeymap}) {
            if (*keymap) {
                XkbFreeKeyboard(*keymap, 0, True);
                *keymap = nullptr;
            }
        }
        for (MappingRead& read : m_mappingReads) {
            if (read.keymap) {
                XkbFreeKeyboard(read.keymap, 0, True);
            }
        }
        m_mappingReads.clear();
        closeXConnection(m_pDisplay, lost);
        m_pDisplay = nullptr;
        if (m_pMapDisplay) {
            closeXConnection(m_pMapDisplay, m_mapLost);
            m_pMapDisplay = nullptr;
        }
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
    if (m_bMarkingStopped) {
        // (the second connection lost: the first reads the mapping itself)
        m_bMarkingStopped = false;
        readKeymap(true);
    }
    if (isMark(event)) {
        // (heard as it came off the wire)
        return;
    }
    if (event.type == MappingNotify) {
        if (m_bMarking) {
            return;
        }
        // Read now, the changes queued together at once (each reading waits
        // for the server): the keys queued after them are read with what
        // they made, and not with a change that came later. (Xlib reads its
        // own when it next reads a key.)
        XEvent next;
        if (XEventsQueued(m_pDisplay, QueuedAlready) > 0 &&
            (XPeekEvent(m_pDisplay, &next), next.type == MappingNotify)) {
            return;
        }
        if (m_keymap) {
            readKeymap(false);
        }
        return;
    }
    // (nothing more is asked of a server that ended)
    letGoOfAGoneServer();
    const bool key = event.type == KeyPress && event.xkey.window == m_window;
    bool skipped = false;
    if (key && event.xkey.keycode != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        skipped = m_bSkipping && ccXTimeAfter(m_skipBefore, event.xkey.time);
    }
    // (a key the method hands back goes through it: Xlib takes the next key
    // it is given for that one, and would not send it)
    if (key && (!methodWanted || !m_ic || skipped) && !(m_ic && isHandedBack(event.xkey))) {
        const CCXTypedKey typed = keyOfItsMoment(&event.xkey);
        note(&event.xkey, &typed);
        return;
    }
    // (the method's end comes here too: its server's window destroyed; and
    // the built-in method hands a composed letter back in the key itself)
    XKeyEvent pressed = event.xkey;
    // what a key types read at its press: the server may hand it back when
    // the key's mapping has changed
    CCXTypedKey atPress;
    const bool pressedKey = key && pressed.keycode != 0 && !isHandedBack(pressed);
    if (pressedKey) {
        atPress = keyOfItsMoment(&pressed);
        resetIfOwed();
    }
    // (a key, or a message of the server's that the method answers; nothing
    // is sent to a server heard ending meanwhile)
    asking(true);
    const bool filtered = !letGoOfAGoneServer() && XFilterEvent(&event, None);
    asking(false);
    if (pressedKey && m_bLocalMethod) {
        m_bLocalComposing = filtered;
    }
    if (filtered) {
        if (pressedKey) {
            note(&pressed, nullptr, &atPress);
        }
        return;
    }
    if (!key) {
        return;
    }
    CCXTypedKey typed;
    if (!m_ic || event.xkey.keycode != 0) {
        // a key the method hands back as it came: what it typed at its press
        // (read again only where the press was not seen)
        if (!takeHandedBack(event.xkey, &typed)) {
            typed = pressedKey ? atPress : keyOfItsMoment(&event.xkey);
        }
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

bool CCXKeyReader::isHandedBack(const XKeyEvent& key) const
{
    return std::any_of(m_awaitingBack.begin(), m_awaitingBack.end(), [&key](const Taken& taken) {
        return taken.time == key.time && taken.keycode == key.keycode;
    });
}

bool CCXKeyReader::takeHandedBack(const XKeyEvent& key, CCXTypedKey* typed)
{
    auto back = std::find_if(m_awaitingBack.begin(), m_awaitingBack.end(), [&key](const Taken& taken) {
        return taken.time == key.time && taken.keycode == key.keycode;
    });
    if (back == m_awaitingBack.end()) {
        return false;
    }
    *typed = back->typed;
    m_awaitingBack.erase(back);
    m_bHandedBack = true;
    return true;
}

bool CCXKeyReader::returnQueued()
{
    if (m_batch.empty() || !m_batch.back().real || !m_batch.back().pieces.empty() ||
        XEventsQueued(m_pDisplay, QueuedAlready) == 0) {
        return false;
    }
    XEvent next;
    XPeekEvent(m_pDisplay, &next);
    return next.type == KeyPress && next.xkey.window == m_window && next.xkey.time == m_batch.back().time &&
           next.xkey.keycode == m_batch.back().keycode;
}

void CCXKeyReader::note(XKeyEvent* key, const CCXTypedKey* typed, const CCXTypedKey* atPress)
{
    CCXReadKey entry;
    entry.time = key->time;
    entry.keycode = key->keycode;
    entry.real = key->keycode != 0;
    if (!typed) {
        // the method took the key: it may hand it back (the same key, at
        // once or later), or keep it
        if (entry.real) {
            m_batch.push_back(entry);
            m_composingNow.push_back(atPress ? *atPress : CCXTypedKey());
            m_awaitingBack.push_back(Taken{ key->time, key->keycode, atPress ? *atPress : CCXTypedKey() });
            if (m_awaitingBack.size() > 64) {
                m_awaitingBack.pop_front();
            }
        }
        return;
    }
    m_composingNow.clear();
    if (m_bHandedBack) {
        m_bHandedBack = false;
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
    m_composing = m_composingNow;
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
