#include "platform/linux/CCXTextInputLinux.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <system_error>
#include <thread>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCXKeyReaderLinux.h"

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

namespace {

// The window's connection and the last request with which Xlib read its
// mapping when a change was heard (XKB's Xlib reads the changes at once).
Display* s_refreshedDisplay = nullptr;
unsigned long s_refreshedBy = 0;

} // namespace

CCXTypedKey ccXPlainKey(XKeyEvent* key)
{
    CCXTypedKey typed;
    char buffer[32];
    // (Xlib reads the mapping anew at a key after a change, or at the
    // change: a change made after the key, before that reading, would have
    // it read as another; an event's serial is the last request of its
    // connection the server had handled when it was made)
    const unsigned long before = NextRequest(key->display);
    XLookupString(key, buffer, sizeof(buffer), &typed.keysym, nullptr);
    const unsigned long after = NextRequest(key->display);
    unsigned long readBy = after != before ? after - 1 : 0;
    if (key->display == s_refreshedDisplay) {
        readBy = std::max(readBy, s_refreshedBy);
    }
    if (readBy != 0 && ccXMappingChangedBefore(key->display, key->keycode, readBy)) {
        return CCXTypedKey();
    }
    typed.text = ccKeySymText(typed.keysym);
    return typed;
}

namespace {

// How long a poll waits for a key's reading at most before it leaves the
// key for the next (the reading thread still working through the keys
// before it).
const std::chrono::milliseconds kReadingSlice(10);

// (under the reader's lock) What the reading thread read `key` as at its
// press, taken with the keys read before it: false when it has not.
bool takeReadAtPress(CCXKeyReader& reader, const XKeyEvent& key, CCXTypedKey* typed)
{
    std::deque<CCXReadKey>& read = reader.m_readAtPress;
    auto found = std::find_if(read.begin(), read.end(), [&key](const CCXReadKey& entry) {
        return entry.time == key.time && entry.keycode == key.keycode;
    });
    if (found == read.end()) {
        // (those of keys before it are wanted no more)
        while (!read.empty() && ccXTimeAfter(key.time, read.front().time)) {
            read.pop_front();
        }
        return false;
    }
    *typed = found->pieces.empty() ? CCXTypedKey() : found->pieces.front();
    read.erase(read.begin(), found + 1);
    return true;
}

} // namespace

const std::chrono::milliseconds CCXTextInput::kReadingWait(500);

CCXTypedKey CCXTextInput::readHere(XKeyEvent* key)
{
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        std::lock_guard<std::mutex> lock(reader->m_mutex);
        CCXTypedKey typed;
        if (takeReadAtPress(*reader, *key, &typed)) {
            return typed;
        }
    }
    return ccXPlainKey(key);
}

bool CCXTextInput::awaitsReadingAtPress(const CCXKeyReader& reader, const XKeyEvent& key,
                                        std::chrono::steady_clock::time_point now,
                                        std::chrono::steady_clock::time_point* until)
{
    if (!reader.m_bReadsAtPress || reader.m_keysReadAtPress == m_readAtPressWhenLate) {
        return false;
    }
    if (key.time != m_awaitedTime || key.keycode != m_awaitedKeycode) {
        m_awaitedTime = key.time;
        m_awaitedKeycode = key.keycode;
        m_awaitedSince = now;
    }
    if (now - m_awaitedSince >= kReadingWait) {
        // (not waited for again before it reads another)
        m_readAtPressWhenLate = reader.m_keysReadAtPress;
        return false;
    }
    *until = std::min(*until, m_awaitedSince + kReadingWait);
    return true;
}

CCXTextInput::CCXTextInput() {}

CCXTextInput::~CCXTextInput()
{
    close();
}

void CCXTextInput::start(Display* display, Window window)
{
    if (display == s_refreshedDisplay) {
        // (a connection made anew at the place of one closed)
        s_refreshedDisplay = nullptr;
    }
    m_pDisplay = display;
    m_window = window;
    // XKB's Xlib hears of the mapping's changes once it has read the mapping
    // itself (at its first key otherwise: a change made before that key's
    // reading took effect would not be heard, and the keys after it read
    // with the mapping before it)
    XKeysymToKeycode(display, XK_space);
    XSync(display, False);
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
    m_started = std::chrono::steady_clock::now();
}

bool CCXTextInput::keyPress(XKeyEvent* key, std::vector<CCXTypedKey>* typed)
{
    typed->clear();
    // (what the reading thread read the key as at its press, where the key
    // is read here)
    CCXTypedKey atPress;
    bool readAtPress = false;
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        std::unique_lock<std::mutex> lock(reader->m_mutex);
        const auto sliceEnd = std::chrono::steady_clock::now() + kReadingSlice;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto found = std::find_if(reader->m_keys.begin(), reader->m_keys.end(), [key](const CCXReadKey& entry) {
                return entry.real && entry.time == key->time && entry.keycode == key->keycode;
            });
            if (found != reader->m_keys.end()) {
                // what the method handed on before the key, then the key's
                // own; after a give-up, what came before belongs to keys
                // read here meanwhile
                if (m_bGivenUp) {
                    m_bGivenUp = false;
                    reader->m_bSkipping = false;
                    // (a server that ended meanwhile, and one that came,
                    // are said as such)
                    if (reader->m_serverEnds == m_serverEndsAtGiveUp &&
                        reader->m_serversCome == m_serversComeAtGiveUp) {
                        lock.unlock();
                        CCLog("input method: its server answers again; keys are read through it");
                        lock.lock();
                    }
                } else {
                    for (auto it = reader->m_keys.begin(); it != found; ++it) {
                        if (!it->real) {
                            typed->insert(typed->end(), it->pieces.begin(), it->pieces.end());
                        }
                    }
                }
                typed->insert(typed->end(), found->pieces.begin(), found->pieces.end());
                reader->m_keys.erase(reader->m_keys.begin(), found + 1);
                CCXTypedKey unused;
                takeReadAtPress(*reader, *key, &unused);
                return true;
            }
            // a key from before the reading began, or one it did not get
            if (reader->m_bFinished || (reader->m_bReady && ccXTimeAfter(reader->m_readyTime, key->time)) ||
                (reader->m_bReadAny && ccXTimeAfter(reader->m_latest, key->time))) {
                readAtPress = takeReadAtPress(*reader, *key, &atPress);
                break;
            }
            auto until = sliceEnd;
            if (!reader->m_bReady) {
                if (now - m_started >= kReadingWait) {
                    // (still starting)
                    break;
                }
                until = std::min(until, m_started + kReadingWait);
            } else if (reader->m_bAsking && now - reader->m_askedAt < kReadingWait) {
                until = std::min(until, reader->m_askedAt + kReadingWait);
            } else if (reader->m_bAsking) {
                // its server has not answered what it was sent: the key is
                // read here, with the mapping of its press as the reading
                // thread read it (it reads the keys off its connection inside
                // its wait for the server, a moment after the window), and so
                // are the keys until it answers (which the reading thread
                // does not send it)
                readAtPress = takeReadAtPress(*reader, *key, &atPress);
                if (readAtPress || !awaitsReadingAtPress(*reader, *key, now, &until)) {
                    // (what the server was composing of keys read here is
                    // dropped when it answers; a server that ends meanwhile
                    // is let go by the reading thread, which hears it)
                    reader->m_bSkipping = true;
                    reader->m_skipBefore = key->time + 1;
                    reader->m_bResetOwed = true;
                    typed->swap(reader->m_composing);
                    reader->m_composing.clear();
                    reader->giveLocaleBack();
                    if (!m_bGivenUp) {
                        m_bGivenUp = true;
                        m_serverEndsAtGiveUp = reader->m_serverEnds;
                        m_serversComeAtGiveUp = reader->m_serversCome;
                        lock.unlock();
                        CCLog("input method: its server has not answered for %lld ms; keys are read without it",
                              static_cast<long long>(kReadingWait.count()));
                    } else {
                        lock.unlock();
                    }
                    break;
                }
            }
            if (now >= sliceEnd) {
                // the reading comes later: the key waits for it, in its
                // order
                return false;
            }
            reader->m_changed.wait_until(lock, until);
        }
    }
    typed->push_back(readAtPress ? atPress : ccXPlainKey(key));
    return true;
}

bool CCXTextInput::keyPressBefore(XKeyEvent* key, std::vector<CCXTypedKey>* typed,
                                  std::chrono::steady_clock::time_point until)
{
    while (!keyPress(key, typed)) {
        if (std::chrono::steady_clock::now() >= until) {
            typed->assign(1, readHere(key));
            break;
        }
    }
    return true;
}

std::vector<CCXTypedKey> CCXTextInput::takeComposed()
{
    std::vector<CCXTypedKey> typed;
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    if (!reader) {
        return typed;
    }
    bool ended = false;
    bool came = false;
    {
        std::lock_guard<std::mutex> lock(reader->m_mutex);
        // (after a give-up, what the server composes belongs to keys read
        // here already)
        while (!m_bGivenUp && !reader->m_keys.empty() && !reader->m_keys.front().real) {
            CCXReadKey& entry = reader->m_keys.front();
            typed.insert(typed.end(), entry.pieces.begin(), entry.pieces.end());
            reader->m_keys.pop_front();
        }
        ended = reader->m_bMethodEnded;
        reader->m_bMethodEnded = false;
        came = reader->m_bServerCame;
        reader->m_bServerCame = false;
    }
    if (ended) {
        CCLog("input method: its server has ended; keys are read as without one until a server comes");
    }
    if (came) {
        CCLog("input method: a server has come; keys are read through it");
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

bool CCXTextInput::isAskingTheServer() const
{
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    if (!reader) {
        return false;
    }
    std::lock_guard<std::mutex> lock(reader->m_mutex);
    return reader->m_bAsking;
}

size_t CCXTextInput::readingsWaiting() const
{
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    if (!reader) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(reader->m_mutex);
    return reader->m_keys.size();
}

CCXTextInput::MappingCounts CCXTextInput::mappingCounts() const
{
    MappingCounts counts;
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        std::lock_guard<std::mutex> lock(reader->m_mutex);
        counts.keysReadAtPress = reader->m_keysReadAtPress;
        counts.readings = reader->m_mappingReadings;
    }
    return counts;
}

void CCXTextInput::setKeyboardShown(bool shown)
{
    m_bKeyboardShown = shown;
    // (the first box to hold the keyboard starts the reading; one waiting
    // on a server that does not answer stays the one, and is taken up again
    // when it answers)
    bool ended = false;
    if (std::shared_ptr<CCXKeyReader> reader = m_reader) {
        std::lock_guard<std::mutex> lock(reader->m_mutex);
        ended = reader->m_bFinished;
    }
    if (shown && (!m_reader || ended) && m_pDisplay) {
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
        Display* display = event->xmapping.display;
        // once for the same keys' changes queued together (the server tells
        // of each change for each of its keyboards): read at the last, still
        // before the next key
        XEvent next;
        if (XEventsQueued(display, QueuedAlready) > 0 && (XPeekEvent(display, &next), next.type == MappingNotify) &&
            next.xmapping.request == event->xmapping.request &&
            next.xmapping.first_keycode == event->xmapping.first_keycode &&
            next.xmapping.count == event->xmapping.count) {
            return;
        }
        const unsigned long before = NextRequest(display);
        XRefreshKeyboardMapping(&event->xmapping);
        const unsigned long after = NextRequest(display);
        if (after != before) {
            s_refreshedDisplay = display;
            s_refreshedBy = after - 1;
        }
    }
}

void CCXTextInput::close(bool displayUsable)
{
    std::shared_ptr<CCXKeyReader> reader = m_reader;
    Display* display = m_pDisplay;
    m_reader.reset();
    m_pDisplay = nullptr;
    m_window = 0;
    if (!reader) {
        return;
    }
    std::unique_lock<std::mutex> lock(reader->m_mutex);
    reader->m_bQuit = true;
    reader->wake();
    // the method's server says goodbye in a moment, or is left (at once
    // when it has not answered for long already)
    if (!reader->m_bAsking || std::chrono::steady_clock::now() - reader->m_askedAt < kReadingWait) {
        reader->m_changed.wait_for(lock, kReadingWait, [&] { return reader->m_bFinished; });
    }
    if (!reader->m_bFinished && reader->m_bAsking) {
        // its wait for the server ends, and nothing more is asked of it: the
        // thread ends on its own (a lost display: the thread meets the loss
        // on its own connection)
        reader->m_bWaitEnded = true;
        reader->giveLocaleBack();
        lock.unlock();
        if (displayUsable && display) {
            reader->endServerWait(display);
        }
    }
}

NS_CC_END
