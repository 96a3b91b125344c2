#ifndef STAGE2D_PLATFORM_LINUX_CCXKEYREADERLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCXKEYREADERLINUX_H

// The thread that reads a window's keys over a connection of its own, and
// talks to the input method's server there (the window's side is
// CCXTextInput).

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// Server times wrap after 49 days: `a` is later than `b`.
inline bool ccXTimeAfter(Time a, Time b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0;
}

// A key's text and symbol read with the connection's own mapping, without
// an input method; nothing (the key missed) when the mapping Xlib read for
// it may be later than the press.
CCXTypedKey ccXPlainKey(XKeyEvent* key);

// Whether a change of `keycode`'s mapping made before the request
// `readBy` (the reading of the mapping) waits in the queue: one made after
// the key that queued it, which that reading has.
bool ccXMappingChangedBefore(Display* display, unsigned keycode, unsigned long readBy);

// The keys whose symbols a change of the mapping may change (a modifier's
// change changes every key's levels; the pointer's, none).
std::bitset<256> ccXKeysChanged(const XMappingEvent& mapping);

// The reading thread and what it shares with the window's thread. The
// thread holds it too: one waiting on a server that does not answer lets it
// go when it ends, if ever; its pipe is closed with the last holder.
class CCXKeyReader {
public:
    CCXKeyReader() = default;
    ~CCXKeyReader();
    CCXKeyReader(const CCXKeyReader&) = delete;
    CCXKeyReader& operator=(const CCXKeyReader&) = delete;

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
    // the method's server ended, or one came after (each said once by the
    // window's thread)
    bool m_bMethodEnded = false;
    bool m_bServerCame = false;
    // in an exchange with the method's server since then (it has not
    // answered yet)
    bool m_bAsking = false;
    std::chrono::steady_clock::time_point m_askedAt;
    // the owner of the server's selection when the method was opened
    Atom m_serverSelection = None;
    Window m_serverOwner = None;
    // how often a server the method was opened on has ended (its method let
    // go), and whether the thread owes the server a reset of what it was
    // composing (the window's thread read keys of it meanwhile)
    unsigned m_serverEnds = 0;
    // how many servers came (taken up after an end, or in the built-in
    // method's place)
    unsigned m_serversCome = 0;
    bool m_bResetOwed = false;
    // what the keys the method took since it last typed typed at their
    // press (a composition under way): typed by the window's thread when it
    // gives the server up, as the server's composition is dropped then
    std::vector<CCXTypedKey> m_composing;
    // The keys the thread read off its connection with the mapping of their
    // press (each key's piece: nothing where it is missed), in the order
    // read, and how many: the window's thread reads a key itself with its
    // reading while the server does not answer (the thread reads the keys
    // off the connection inside that wait too). `m_bReadsAtPress` while the
    // readings are made (marked ones); how many readings of the mapping it
    // made.
    std::deque<CCXReadKey> m_readAtPress;
    unsigned long m_keysReadAtPress = 0;
    bool m_bReadsAtPress = false;
    unsigned long m_mappingReadings = 0;
    // the window's thread ended a wait for a server that did not answer by
    // the end: the thread lets the method go without a word to it
    bool m_bWaitEnded = false;
    // keys before this time the window's thread read itself (the server did
    // not answer): read without the method, their readings not wanted
    bool m_bSkipping = false;
    Time m_skipBefore = 0;
    // the process's character-type locale while the method opens, to be put
    // back by whichever thread comes first (the window's, when the opening
    // does not end)
    bool m_bLocaleLent = false;
    std::string m_programLocale;
    int m_wake[2] = { -1, -1 };

    // ---- set before the thread starts
    std::string m_displayName;
    Window m_window = 0;
    // ---- the thread's connection's ids (set before it is ready)
    XID m_resourceBase = 0;
    XID m_resourceMask = 0;

    // (from the window's thread) the thread looks at what changed
    void wake();
    // (either thread, under m_mutex) the process's locale as before the
    // opening, once
    void giveLocaleBack();
    // (from the window's thread, over its own connection, at the end) a wait
    // inside Xlib for the method's server ends, as if its answer were lost
    void endServerWait(Display* display);

    static void run(std::shared_ptr<CCXKeyReader> self) { self->read(); }

private:
    // ---- the thread's own
    Display* m_pDisplay = nullptr;
    Window m_stamp = 0;
    // (without marked readings) the keyboard's mapping as the first
    // connection read it, and the requests that read it last (a change the
    // server made before them is in it)
    XkbDescPtr m_keymap = nullptr;
    unsigned long m_keymapRead = 0;
    // A second connection reads the mapping the moment a change is read off
    // the first (also while that waits for the method's server, which may
    // take longer than a letter bound for a moment stays bound). Each reading
    // is marked: a property of the stamp changed on the second connection
    // just before it, whose event comes to the first in the server's order of
    // the changes and keys. Each key is read as it comes off the first
    // connection's wire: with the reading of the last mark before it where
    // no change of that key came since, else with that of the next mark where
    // none comes before it; in both, none may lie between the mark and the
    // reading (on the second connection). Else it is missed. A change read
    // off the wire before a mark still to come was made before that mark:
    // its reading has it, and none is made for the change.
    Display* m_pMapDisplay = nullptr;
    std::atomic<bool> m_mapLost{ false };
    struct MappingRead {
        // (null: not read)
        XkbDescPtr keymap;
        // the keys a change made between the mark and the reading
        std::bitset<256> changed;
    };
    // the readings whose marks have not come off the wire yet, in order
    std::deque<MappingRead> m_mappingReads;
    // the readings are marked (the stamp is there, the second connection
    // answers); else the first reads the mapping itself, as of its requests
    bool m_bMarking = false;
    bool m_bMarkingStopped = false;
    Atom m_markAtom = None;
    // the reading of the last mark off the wire, and the keys changed since
    // (or in its reading)
    XkbDescPtr m_wireKeymap = nullptr;
    std::bitset<256> m_wireChanged;
    // the keys read off the wire, in order, not yet handled; a key still
    // waiting for a mark is pending; those up to m_pressPublished are in
    // m_readAtPress
    struct PressReading {
        Time time;
        unsigned keycode;
        unsigned state;
        bool pending;
        CCXTypedKey typed;
    };
    std::deque<PressReading> m_pressReadings;
    size_t m_pressPublished = 0;
    using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
    WireToEvent m_coreWire = nullptr;
    WireToEvent m_xkbWire = nullptr;
    WireToEvent m_keyWire = nullptr;
    WireToEvent m_propertyWire = nullptr;
    int m_xkbEvent = -1;
    XIM m_im = nullptr;
    XIC m_ic = nullptr;
    // Xlib waits for the server's answers with no way out: when the
    // server's window ends (heard as it is read off the wire, also inside
    // such a wait), messages Xlib takes for a broken answer end the wait,
    // and the method is let go as Xlib lets it go at a server's end.
    WireToEvent m_destroyWire = nullptr;
    Window m_serverWindow = None;
    bool m_bExchanging = false;
    bool m_bServerGone = false;
    bool m_bWaitEndsSent = false;
    // the method was let go at its server's end: a server it is opened on
    // next is said to have come
    bool m_bAfterEnd = false;
    bool m_bLocalMethod = false;
    // the built-in method holds a dead key or a compose sequence's first
    // keys: a server that came takes over once it has typed them
    bool m_bLocalComposing = false;
    bool m_bOpenFailed = false;
    // the server XMODIFIERS names, and when it was last looked for while
    // the built-in method stood in; a server registered itself since (on
    // the root's list of servers, as each does once it serves)
    Atom m_server = None;
    std::chrono::steady_clock::time_point m_serverLookedFor;
    Atom m_serversAtom = None;
    bool m_bServersChanged = false;
    bool m_bFocusShown = false;
    std::vector<CCXReadKey> m_batch;
    // the keys the method took, which it may hand back (a server that
    // answers late after they were handed over), with what they typed at
    // their press (the mapping may have changed since); several presses of
    // a key may share a server time
    struct Taken {
        Time time;
        unsigned keycode;
        CCXTypedKey typed;
    };
    std::deque<Taken> m_awaitingBack;
    // the key being noted is one handed back
    bool m_bHandedBack = false;
    // (m_composing as of the keys read)
    std::vector<CCXTypedKey> m_composingNow;

    void read();
    bool quitAsked();
    // Until the server sends something, the window's thread wakes this one
    // or `milliseconds` pass (-1: no limit); false when it cannot wait.
    bool waitForTheServer(int milliseconds);
    void handle(XEvent& event, bool methodWanted);
    // What a key off the wire typed at its press (nothing: missed, as the
    // mapping of its press could not be had).
    CCXTypedKey keyOfItsMoment(XKeyEvent* key);
    CCXTypedKey translate(XkbDescPtr keymap, unsigned keycode, unsigned state);
    void readKeymap(bool anew);
    void hearMappingChanges();
    void readMappingNow();
    void startMarking();
    // (marks lost: the first connection reads the mapping itself)
    void stopMarking();
    bool isMark(const XEvent& event) const;
    // ---- as events come off the first connection's wire (Xlib's lock held:
    // no request is made on it)
    Bool readOffTheWire(Display* display, XEvent* event, xEvent* wire, int type);
    void heardOffTheWire(const XEvent& event);
    // the pending keys `changed` changes missed; those read with `keymap`
    // (where `changed` leaves them) settled
    void settlePending(const std::bitset<256>& changed, XkbDescPtr keymap);
    // the keys settled, in order, handed to the window's thread
    void publishReadAtPress();
    // a key type's conversion off the wire is this reader's (the previous
    // conversion returned)
    WireToEvent convertOffTheWire(int type);
    static Bool wireToEvent(Display* display, XEvent* event, xEvent* wire);
    Bool destroyedOffTheWire(Display* display, XEvent* event, xEvent* wire);
    // an exchange with the method's server begins or ends
    void asking(bool begins);
    // `typed` null: the method took the key, which typed `atPress` then
    void note(XKeyEvent* key, const CCXTypedKey* typed, const CCXTypedKey* atPress = nullptr);
    bool isHandedBack(const XKeyEvent& key) const;
    bool takeHandedBack(const XKeyEvent& key, CCXTypedKey* typed);
    // the key just taken by the method is handed back next in the queue
    bool returnQueued();
    void handOver();
    void openMethod();
    // (on m_im; none when it cannot be had)
    void createContext();
    void closeMethod();
    // the window's thread ended a wait for the server (m_bWaitEnded)
    bool waitEnded();
    void watchServerEnd();
    // the server's end heard: the method let go (false: it is not gone)
    bool letGoOfAGoneServer();
    void letGoOfMethod();
    // (after wait-ending messages) those not taken taken out of the queue
    void dropWaitEnds();
    // the window's thread read keys while the server did not answer: what
    // the server was composing of them is dropped
    void resetIfOwed();
    bool serverCame();
    // the method's server ended (its method let go, or its opening failed
    // with it): said by the window's thread, and a server after it is said
    // to have come
    void serverEnded();
    // the user's locale while the method is opened (Xlib takes the
    // process's); the program's put back after (giveLocaleBack)
    void useUserLocale();

    static void methodDestroyed(XIM, XPointer client, XPointer)
    {
        // Xlib frees the method and its contexts after this: nothing is
        // asked of them again
        CCXKeyReader* self = reinterpret_cast<CCXKeyReader*>(client);
        self->m_im = nullptr;
        self->m_ic = nullptr;
        self->serverEnded();
    }
    static Bool isWaitEnd(Display*, XEvent* event, XPointer client)
    {
        return event->type == ClientMessage &&
               event->xclient.window == reinterpret_cast<CCXKeyReader*>(client)->m_stamp;
    }
    static Bool isStamp(Display*, XEvent* event, XPointer client)
    {
        return event->type == PropertyNotify &&
               event->xproperty.window == reinterpret_cast<CCXKeyReader*>(client)->m_stamp;
    }
};

NS_CC_END

#endif
