/*
 * Keeps the list of objects that take keyboard text and lets at most one of them hold the input.
 * Each delegate enters the list in its base constructor and leaves it in its base destructor, so
 * the raw pointers stay valid without ownership. Attach and detach requests go from the delegate
 * to the shared dispatcher, which asks the can... hooks before it touches m_pAttached and calls
 * the did... hooks as the change is made. Typed text and deletions reach the attached delegate,
 * keyboard notifications the whole list.
 */
#include "text_input_node/CCIMEDispatcher.h"

#include <algorithm>

NS_CC_BEGIN

// Set once the shared dispatcher is torn down at exit, so that delegates
// destroyed later do not reach into it.
static bool s_bDispatcherGone = false;

CCIMEDelegate::CCIMEDelegate()
{
    CCIMEDispatcher::sharedDispatcher()->addDelegate(this);
}

CCIMEDelegate::~CCIMEDelegate()
{
    // Null after the dispatcher's own destruction, which a delegate with static storage may
    // outlive; there is then no list left to leave.
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    if (pDispatcher) {
        pDispatcher->removeDelegate(this);
    }
}

bool CCIMEDelegate::attachWithIME()
{
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    return pDispatcher && pDispatcher->attachDelegateWithIME(this);
}

bool CCIMEDelegate::detachWithIME()
{
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    return pDispatcher && pDispatcher->detachDelegateWithIME(this);
}

CCIMEDispatcher* CCIMEDispatcher::sharedDispatcher()
{
    if (s_bDispatcherGone) {
        return nullptr;
    }
    // Built on the first call. The flag has to be tested before this, because after exit-time
    // destruction the address would still be returned.
    static CCIMEDispatcher s_dispatcher;
    return &s_dispatcher;
}

CCIMEDispatcher::~CCIMEDispatcher()
{
    s_bDispatcherGone = true;
}

bool CCIMEDispatcher::hasDelegate(CCIMEDelegate* pDelegate) const
{
    return pDelegate && std::find(m_delegates.begin(), m_delegates.end(), pDelegate) != m_delegates.end();
}

void CCIMEDispatcher::addDelegate(CCIMEDelegate* pDelegate)
{
    if (!pDelegate || hasDelegate(pDelegate)) {
        return;
    }
    m_delegates.insert(m_delegates.begin(), pDelegate);
}

void CCIMEDispatcher::removeDelegate(CCIMEDelegate* pDelegate)
{
    if (!hasDelegate(pDelegate)) {
        return;
    }
    // Dropped without didDetachWithIME: the call comes from the base destructor, when the derived
    // part that would answer is already destroyed.
    if (m_pAttached == pDelegate) {
        m_pAttached = nullptr;
    }
    m_delegates.erase(std::find(m_delegates.begin(), m_delegates.end(), pDelegate));
}

bool CCIMEDispatcher::attachDelegateWithIME(CCIMEDelegate* pDelegate)
{
    if (!hasDelegate(pDelegate)) {
        return false;
    }
    if (m_pAttached) {
        // the old one must let go and the new one must accept
        if (!m_pAttached->canDetachWithIME() || !pDelegate->canAttachWithIME()) {
            return false;
        }
        // The old delegate hears its detachment while nothing is attached, and the new one is
        // already recorded when it hears its attachment, so getAttachedDelegate agrees with each
        // callback. A delegate that attaches again while attached also takes this path and gets
        // both calls.
        CCIMEDelegate* pOld = m_pAttached;
        m_pAttached = nullptr;
        pOld->didDetachWithIME();
        m_pAttached = pDelegate;
        pDelegate->didAttachWithIME();
        return true;
    }
    if (!pDelegate->canAttachWithIME()) {
        return false;
    }
    m_pAttached = pDelegate;
    pDelegate->didAttachWithIME();
    return true;
}

bool CCIMEDispatcher::detachDelegateWithIME(CCIMEDelegate* pDelegate)
{
    // The null test comes first because with nothing attached a null argument would equal
    // m_pAttached and be called through.
    if (!pDelegate || pDelegate != m_pAttached || !pDelegate->canDetachWithIME()) {
        return false;
    }
    m_pAttached = nullptr;
    pDelegate->didDetachWithIME();
    return true;
}

// Decodes each sequence to its code point and checks the result. Zero bytes of text count as
// valid, which the text field relies on for an empty string.
bool CCIMEDispatcher::isValidUTF8(const char* pText, int nLen)
{
    if (!pText || nLen < 0) {
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
    int i = 0;
    while (i < nLen) {
        unsigned char c = p[i];
        int extra;
        unsigned int cp;
        unsigned int min;
        if (c == 0) {
            return false;
        } else if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            // For E2 80 A2 the lead leaves cp = 2; the two continuation bytes make it 0x80 and
            // then 0x2022, which is above min and so accepted.
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            // A continuation byte where a lead is due, or a byte from 0xF8 up.
            return false;
        }
        // The sequence would run past nLen; tested before the loop below reads those bytes.
        if (nLen - i - 1 < extra) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A value below min was written with more bytes than it needs: C0 AF decodes to 0x2F,
        // under 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

void CCIMEDispatcher::dispatchInsertText(const char* pText, int nLen)
{
    if (!pText || nLen <= 0 || !m_pAttached) {
        return;
    }
    if (!isValidUTF8(pText, nLen)) {
        return;
    }
    m_pAttached->insertText(pText, nLen);
}

void CCIMEDispatcher::dispatchDeleteBackward()
{
    if (m_pAttached) {
        m_pAttached->deleteBackward();
    }
}

const char* CCIMEDispatcher::getContentText()
{
    return m_pAttached ? m_pAttached->getContentText() : nullptr;
}

// The handler points to a virtual member, so each call lands on the delegate's own override.
void CCIMEDispatcher::broadcast(KeyboardHandler handler, CCIMEKeyboardNotificationInfo& info)
{
    // by index: a delegate that adds or removes another one during the
    // broadcast shifts the list but never leaves it dangling
    for (size_t i = 0; i < m_delegates.size(); ++i) {
        (m_delegates[i]->*handler)(info);
    }
}

void CCIMEDispatcher::dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo& info)
{
    broadcast(&CCIMEDelegate::keyboardWillShow, info);
}

void CCIMEDispatcher::dispatchKeyboardDidShow(CCIMEKeyboardNotificationInfo& info)
{
    broadcast(&CCIMEDelegate::keyboardDidShow, info);
}

void CCIMEDispatcher::dispatchKeyboardWillHide(CCIMEKeyboardNotificationInfo& info)
{
    broadcast(&CCIMEDelegate::keyboardWillHide, info);
}

void CCIMEDispatcher::dispatchKeyboardDidHide(CCIMEKeyboardNotificationInfo& info)
{
    broadcast(&CCIMEDelegate::keyboardDidHide, info);
}

NS_CC_END
