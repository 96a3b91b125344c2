#include "platform/linux/CCXTextInputLinux.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <clocale>

#include <vector>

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

void CCXTextInput::open(Display* display, Window window)
{
    m_bTried = true;
    m_pDisplay = display;
    m_window = window;
    // The input method of the user's locale (its compose table), whatever
    // locale the program runs in; the program's own is put back at once.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string programLocale = current ? current : "C";
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) {
            std::setlocale(LC_CTYPE, "C");
        }
    }
    // the one XMODIFIERS names; where that is not running, the built-in one
    if (XSetLocaleModifiers("")) {
        m_im = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    if (!m_im && XSetLocaleModifiers("@im=none")) {
        m_im = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    if (m_im) {
        m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                         XNFocusWindow, window, nullptr);
        if (!m_ic) {
            XCloseIM(m_im);
            m_im = nullptr;
        }
    }
    std::setlocale(LC_CTYPE, programLocale.c_str());
    if (m_ic) {
        XSetICFocus(m_ic);
    }
}

void CCXTextInput::close(bool displayUsable)
{
    if (displayUsable) {
        if (m_ic) {
            XDestroyIC(m_ic);
        }
        if (m_im) {
            XCloseIM(m_im);
        }
    }
    m_ic = nullptr;
    m_im = nullptr;
    m_pDisplay = nullptr;
    m_window = 0;
    m_bTried = false;
}

bool CCXTextInput::filter(XEvent* event)
{
    if (event->type == KeyPress && !m_bTried) {
        open(event->xkey.display, event->xkey.window);
    }
    return m_ic && XFilterEvent(event, None);
}

std::string CCXTextInput::lookup(XKeyEvent* key, KeySym* keysym)
{
    *keysym = NoSymbol;
    if (!m_ic) {
        char buffer[32];
        XLookupString(key, buffer, sizeof(buffer), keysym, nullptr);
        return ccKeySymText(*keysym);
    }
    std::vector<char> buffer(64);
    Status status = 0;
    int len = Xutf8LookupString(m_ic, key, buffer.data(), static_cast<int>(buffer.size()), keysym, &status);
    if (status == XBufferOverflow && len > 0) {
        buffer.resize(static_cast<size_t>(len) + 1);
        len = Xutf8LookupString(m_ic, key, buffer.data(), static_cast<int>(buffer.size()), keysym, &status);
    }
    if (status != XLookupKeySym && status != XLookupBoth) {
        *keysym = NoSymbol;
    }
    if ((status == XLookupChars || status == XLookupBoth) && len > 0) {
        return xTextPrintable(buffer.data(), len);
    }
    return std::string();
}

void CCXTextInput::setFocus(bool focused)
{
    if (m_ic) {
        if (focused) {
            XSetICFocus(m_ic);
        } else {
            XUnsetICFocus(m_ic);
        }
    }
}

void CCXTextInput::refreshMapping(XEvent* event)
{
    if (event->type == MappingNotify && event->xmapping.request != MappingPointer) {
        XRefreshKeyboardMapping(&event->xmapping);
    }
}

NS_CC_END
