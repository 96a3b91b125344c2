// The key reader's readings of the keyboard's mapping: each key is read with
// the mapping of its press, as it comes off the reader's connection.

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/linux/CCXConnectionLinux.h"
#include "platform/linux/CCXKeyReaderLinux.h"

NS_CC_BEGIN

namespace {

// The most keys read off the wire kept for the window's thread (it takes
// them as it reads keys itself; else they are left behind).
const size_t kMostReadAtPress = 4096;

struct MappingChange {
    unsigned keycode;
    unsigned long readBy;
    bool found;
};

Bool isMappingChangeBefore(Display*, XEvent* event, XPointer arg)
{
    MappingChange* change = reinterpret_cast<MappingChange*>(arg);
    if (event->type == MappingNotify && event->xmapping.serial < change->readBy &&
        ccXKeysChanged(event->xmapping).test(change->keycode & 0xFF)) {
        change->found = true;
    }
    // (looked at, never taken)
    return False;
}

void freeKeymap(XkbDescPtr* keymap)
{
    if (*keymap) {
        XkbFreeKeyboard(*keymap, 0, True);
        *keymap = nullptr;
    }
}

} // namespace

bool ccXMappingChangedBefore(Display* display, unsigned keycode, unsigned long readBy)
{
    MappingChange change = {keycode, readBy, false};
    XEvent unused;
    XCheckIfEvent(display, &unused, &isMappingChangeBefore, reinterpret_cast<XPointer>(&change));
    return change.found;
}

std::bitset<256> ccXKeysChanged(const XMappingEvent& mapping)
{
    std::bitset<256> keys;
    if (mapping.request == MappingModifier) {
        keys.set();
    } else if (mapping.request == MappingKeyboard) {
        for (int code = std::max(mapping.first_keycode, 0); code < mapping.first_keycode + mapping.count && code < 256;
             ++code) {
            keys.set(static_cast<size_t>(code));
        }
    }
    return keys;
}

void CCXKeyReader::readKeymap(bool anew)
{
    const unsigned long first = NextRequest(m_pDisplay);
    if (anew || !m_keymap || XkbGetUpdatedMap(m_pDisplay, XkbAllClientInfoMask, m_keymap) != Success) {
        freeKeymap(&m_keymap);
        m_keymap = XkbGetMap(m_pDisplay, XkbAllClientInfoMask, XkbUseCoreKbd);
    }
    // (a change the server made before any of these requests is in it)
    m_keymapRead = std::max(first + 1, static_cast<unsigned long>(NextRequest(m_pDisplay)));
}

void CCXKeyReader::hearMappingChanges()
{
    m_pMapDisplay = openFurtherXConnection(m_displayName.c_str(), &m_mapLost);
    if (!m_pMapDisplay) {
        return;
    }
    // (Xlib hears of changes once it has read the mapping itself; the same
    // changes as the first hears, from the same readings)
    XKeysymToKeycode(m_pMapDisplay, XK_space);
    if (XkbDescPtr keymap = XkbGetMap(m_pMapDisplay, XkbAllClientInfoMask, XkbUseCoreKbd)) {
        XkbFreeKeyboard(keymap, 0, True);
    }
    XSync(m_pMapDisplay, False);
    XEvent change;
    while (XCheckTypedEvent(m_pMapDisplay, MappingNotify, &change)) {
    }
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(m_pDisplay, &opcode, &m_xkbEvent, &error, &major, &minor)) {
        m_xkbWire = convertOffTheWire(m_xkbEvent);
    }
    m_coreWire = convertOffTheWire(MappingNotify);
    m_keyWire = convertOffTheWire(KeyPress);
    m_propertyWire = convertOffTheWire(PropertyNotify);
}

void CCXKeyReader::startMarking()
{
    if (!m_pMapDisplay || m_mapLost) {
        return;
    }
    m_markAtom = XInternAtom(m_pMapDisplay, "_STAGE2D_KEYMAP_READ", False);
    m_bMarking = m_markAtom != None && !m_mapLost;
    if (!m_bMarking) {
        return;
    }
    // (the keys before the first mark wait for it)
    m_wireChanged.set();
    readMappingNow();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReadsAtPress = m_bMarking;
}

void CCXKeyReader::stopMarking()
{
    m_bMarking = false;
    m_bMarkingStopped = true;
    for (MappingRead& read : m_mappingReads) {
        freeKeymap(&read.keymap);
    }
    m_mappingReads.clear();
    freeKeymap(&m_wireKeymap);
    // (whether their marks come is not known)
    std::bitset<256> all;
    settlePending(all.set(), nullptr);
    publishReadAtPress();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReadsAtPress = false;
}

void CCXKeyReader::readMappingNow()
{
    if (!m_bMarking) {
        return;
    }
    resetFailedXRequests();
    const unsigned long mark = NextRequest(m_pMapDisplay);
    XChangeProperty(m_pMapDisplay, m_stamp, m_markAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    MappingRead reading = {XkbGetMap(m_pMapDisplay, XkbAllClientInfoMask, XkbUseCoreKbd), {}};
    const unsigned long last = NextRequest(m_pMapDisplay) - 1;
    if (m_mapLost || failedXRequests() > 0) {
        // whether the mark was made is not known: the first connection reads
        // the mapping itself from now on
        freeKeymap(&reading.keymap);
        stopMarking();
        return;
    }
    if (!reading.keymap) {
        reading.changed.set();
    }
    // the changes the server made after the mark and before the reading (an
    // event's serial is the last request of its connection the server had
    // handled when it was made)
    XEvent change;
    while (XCheckTypedEvent(m_pMapDisplay, MappingNotify, &change)) {
        if (change.xany.serial >= mark && change.xany.serial < last) {
            reading.changed |= ccXKeysChanged(change.xmapping);
        }
    }
    m_mappingReads.push_back(reading);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_mappingReadings;
}

bool CCXKeyReader::isMark(const XEvent& event) const
{
    return event.type == PropertyNotify && event.xproperty.window == m_stamp && m_markAtom != None &&
           event.xproperty.atom == m_markAtom;
}

Bool CCXKeyReader::readOffTheWire(Display* display, XEvent* event, xEvent* wire, int type)
{
    WireToEvent convert = type == MappingNotify    ? m_coreWire
                          : type == KeyPress       ? m_keyWire
                          : type == PropertyNotify ? m_propertyWire
                                                   : m_xkbWire;
    const Bool queued = convert ? convert(display, event, wire) : False;
    if (queued && m_bMarking) {
        heardOffTheWire(*event);
    }
    return queued;
}

void CCXKeyReader::heardOffTheWire(const XEvent& event)
{
    if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
        const std::bitset<256> changed = ccXKeysChanged(event.xmapping);
        settlePending(changed, nullptr);
        m_wireChanged |= changed;
        // (a reading whose mark is still to come has it: the server sent the
        // change before the mark)
        if (m_mappingReads.empty()) {
            readMappingNow();
        }
    } else if (isMark(event) && !m_mappingReads.empty()) {
        MappingRead read = m_mappingReads.front();
        m_mappingReads.pop_front();
        if (read.keymap) {
            settlePending(read.changed, read.keymap);
        }
        freeKeymap(&m_wireKeymap);
        m_wireKeymap = read.keymap;
        m_wireChanged = read.changed;
    } else if (event.type == KeyPress && event.xkey.window == m_window && event.xkey.keycode != 0) {
        PressReading press = {event.xkey.time, event.xkey.keycode, event.xkey.state, true, {}};
        if (m_wireKeymap && !m_wireChanged.test(press.keycode & 0xFF)) {
            press.typed = translate(m_wireKeymap, press.keycode, press.state);
            press.pending = false;
        }
        m_pressReadings.push_back(press);
    } else {
        return;
    }
    publishReadAtPress();
}

void CCXKeyReader::settlePending(const std::bitset<256>& changed, XkbDescPtr keymap)
{
    for (PressReading& press : m_pressReadings) {
        if (!press.pending) {
            continue;
        }
        const bool changedByIt = changed.test(press.keycode & 0xFF);
        if (!keymap && changedByIt) {
            // a change of the key before its mark: missed
            press.pending = false;
            press.typed = CCXTypedKey();
        } else if (keymap && !changedByIt) {
            press.pending = false;
            press.typed = translate(keymap, press.keycode, press.state);
        }
    }
}

void CCXKeyReader::publishReadAtPress()
{
    const size_t first = m_pressPublished;
    while (m_pressPublished < m_pressReadings.size() && !m_pressReadings[m_pressPublished].pending) {
        ++m_pressPublished;
    }
    if (m_pressPublished == first) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = first; i < m_pressPublished; ++i) {
        CCXReadKey read;
        read.time = m_pressReadings[i].time;
        read.keycode = m_pressReadings[i].keycode;
        read.real = true;
        read.pieces.push_back(m_pressReadings[i].typed);
        m_readAtPress.push_back(std::move(read));
    }
    m_keysReadAtPress += m_pressPublished - first;
    while (m_readAtPress.size() > kMostReadAtPress) {
        m_readAtPress.pop_front();
    }
    m_changed.notify_all();
}

CCXTypedKey CCXKeyReader::keyOfItsMoment(XKeyEvent* key)
{
    const auto same = [key](const PressReading& press) {
        return press.time == key->time && press.keycode == key->keycode;
    };
    auto press = std::find_if(m_pressReadings.begin(), m_pressReadings.end(), same);
    if (press != m_pressReadings.end()) {
        // (those before it were handled otherwise)
        const size_t before = static_cast<size_t>(press - m_pressReadings.begin());
        // its mark is on its way (made already, or the change that misses it
        // came): a round trip brings it
        for (int tries = 0; tries < 4 && press->pending && m_bMarking; ++tries) {
            XSync(m_pDisplay, False);
            press = m_pressReadings.begin() + static_cast<std::ptrdiff_t>(before);
        }
        for (auto it = m_pressReadings.begin(); it != press + 1; ++it) {
            if (it->pending) {
                it->pending = false;
                it->typed = CCXTypedKey();
            }
        }
        publishReadAtPress();
        const CCXTypedKey typed = press->typed;
        m_pressReadings.erase(m_pressReadings.begin(), press + 1);
        m_pressPublished -= std::min(m_pressPublished, before + 1);
        return typed;
    }
    if (m_bMarking) {
        // (read off the wire before the readings began)
        return CCXTypedKey();
    }
    if (!m_keymap) {
        return ccXPlainKey(key);
    }
    if (m_keymapRead != 0 && ccXMappingChangedBefore(m_pDisplay, key->keycode, m_keymapRead)) {
        // the mapping read since the key has a later change: the key is
        // missed rather than typed as another
        return CCXTypedKey();
    }
    return translate(m_keymap, key->keycode, key->state);
}

CCXTypedKey CCXKeyReader::translate(XkbDescPtr keymap, unsigned keycode, unsigned state)
{
    // as XLookupString reads it, with the given mapping rather than Xlib's,
    // which follows the changes read off the connection since, later ones
    // too
    CCXTypedKey typed;
    unsigned int consumed = 0;
    XkbTranslateKeyCode(keymap, static_cast<KeyCode>(keycode), state, &consumed, &typed.keysym);
    char buffer[32];
    XkbTranslateKeySym(m_pDisplay, &typed.keysym, state, buffer, sizeof(buffer), nullptr);
    typed.text = ccKeySymText(typed.keysym);
    return typed;
}

NS_CC_END
