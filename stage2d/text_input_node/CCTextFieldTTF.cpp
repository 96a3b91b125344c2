/*
 * An editable label that stores the typed text apart from what it displays. Keyboard text arrives
 * through insertText and deleteBackward, which let the field's delegate veto the edit and then
 * normally hand the new text to setString. That method stores the input, chooses between
 * placeholder, bullets and plain text for the label, and recounts the characters. Attaching and
 * detaching run through CCIMEDelegate and switch the view's keyboard when they succeed. The stored
 * input is kept as valid UTF-8, because deleting backward steps over whole characters.
 */
#include "text_input_node/CCTextFieldTTF.h"

#include <cstring>

#include "CCDirector.h"
#include "platform/CCEGLView.h"
#include "text_input_node/CCIMEDispatcher.h"

NS_CC_BEGIN

// U+2022, shown for each byte of a secure entry
static const char kBullet[] = "\xE2\x80\xA2";

// Counts the bytes that are not continuation bytes, which for valid UTF-8 gives the code points:
// 61 C3 A9 has three bytes and counts 2.
static int utf8CharCount(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

// Both strings must exist before any init runs, since the label's init reaches the overridden
// setString, which writes to them.
CCTextFieldTTF::CCTextFieldTTF()
    : m_pInputText(new std::string())
    , m_pPlaceHolder(new std::string())
    , m_ColorSpaceHolder(ccc3(127, 127, 127))
{
}

CCTextFieldTTF::~CCTextFieldTTF()
{
    delete m_pInputText;
    delete m_pPlaceHolder;
}

CCTextFieldTTF* CCTextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const CCSize& dimensions,
                                                         CCTextAlignment alignment, const char* fontName,
                                                         float fontSize)
{
    CCTextFieldTTF* pRet = new CCTextFieldTTF();
    // Starts with an empty label; the input is still empty afterwards, so setPlaceHolder below
    // both stores the placeholder and shows it.
    if (pRet->initWithPlaceHolder("", dimensions, alignment, fontName, fontSize)) {
        pRet->autorelease();
        if (placeholder) {
            pRet->setPlaceHolder(placeholder);
        }
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCTextFieldTTF* CCTextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const char* fontName,
                                                         float fontSize)
{
    CCTextFieldTTF* pRet = new CCTextFieldTTF();
    // Calls the label's init directly. Its text is empty, so nothing can end up in the input and
    // no clearing is needed.
    if (pRet->CCLabelTTF::initWithString("", fontName, fontSize)) {
        pRet->autorelease();
        if (placeholder) {
            pRet->setPlaceHolder(placeholder);
        }
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCTextFieldTTF::initWithPlaceHolder(const char* placeholder, const CCSize& dimensions,
                                         CCTextAlignment alignment, const char* fontName, float fontSize)
{
    if (placeholder) {
        *m_pPlaceHolder = placeholder;
    }
    if (!CCLabelTTF::initWithString(m_pPlaceHolder->c_str(), fontName, fontSize, dimensions, alignment)) {
        return false;
    }
    clearInputAfterLabelInit();
    return true;
}

bool CCTextFieldTTF::initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize)
{
    if (placeholder) {
        *m_pPlaceHolder = placeholder;
    }
    if (!CCLabelTTF::initWithString(m_pPlaceHolder->c_str(), fontName, fontSize)) {
        return false;
    }
    clearInputAfterLabelInit();
    return true;
}

void CCTextFieldTTF::clearInputAfterLabelInit()
{
    // The label's init shows its text through the virtual setString, which
    // here would take the placeholder for typed text; the label keeps
    // showing it, the input starts empty.
    m_pInputText->clear();
    // Reset together with the input, since setString would have counted the placeholder's
    // characters.
    m_nCharCount = 0;
}

// ------------------------------------------------------------------ IME

bool CCTextFieldTTF::attachWithIME()
{
    bool bRet = CCIMEDelegate::attachWithIME();
    // A refusal by the dispatcher or a veto leaves the keyboard as it is.
    if (bRet) {
        CCEGLView* pGLView = CCDirector::sharedDirector()->getOpenGLView();
        if (pGLView) {
            pGLView->setIMEKeyboardState(true);
        }
    }
    return bRet;
}

bool CCTextFieldTTF::detachWithIME()
{
    bool bRet = CCIMEDelegate::detachWithIME();
    if (bRet) {
        CCEGLView* pGLView = CCDirector::sharedDirector()->getOpenGLView();
        if (pGLView) {
            pGLView->setIMEKeyboardState(false);
        }
    }
    return bRet;
}

bool CCTextFieldTTF::canAttachWithIME()
{
    return m_pDelegate ? !m_pDelegate->vetoAttachWithIME(this) : true;
}

bool CCTextFieldTTF::canDetachWithIME()
{
    return m_pDelegate ? !m_pDelegate->vetoDetachWithIME(this) : true;
}

// Appends the text up to the first newline and treats the newline as the return key. With
// "ab\ncd", "ab" is appended, "cd" is dropped, and "\n" is then offered to the delegate; unless it
// is vetoed, the field detaches.
void CCTextFieldTTF::insertText(const char* text, int len)
{
    if (!text || len <= 0) {
        return;
    }
    std::string inserted(text, static_cast<size_t>(len));
    bool bNewline = false;
    size_t pos = inserted.find('\n');
    if (pos != std::string::npos) {
        inserted.resize(pos);
        bNewline = true;
    }
    // checked after the cut: what follows the newline is dropped anyway
    if (!CCIMEDispatcher::isValidUTF8(inserted.data(), static_cast<int>(inserted.size()))) {
        return;
    }

    int nInsert = static_cast<int>(inserted.size());
    // A lone newline leaves nothing to append and goes straight on to the return key handling.
    if (nInsert > 0) {
        if (m_pDelegate && m_pDelegate->vetoInsertText(this, inserted.c_str(), nInsert)) {
            return;
        }
        std::string text2 = *m_pInputText + inserted;
        setString(text2.c_str());
    }

    if (!bNewline) {
        return;
    }
    if (m_pDelegate && m_pDelegate->vetoInsertText(this, "\n", 1)) {
        return;
    }
    detachWithIME();
}

void CCTextFieldTTF::deleteBackward()
{
    size_t nLen = m_pInputText->size();
    if (nLen == 0) {
        return;
    }
    // the last character: its lead byte and the continuation bytes after it
    size_t nDelete = 1;
    // For 61 C3 A9 the count starts at 1 on A9, a continuation byte, and stops at 2 on the lead
    // C3, so both bytes go. The bound keeps the index inside the string.
    while (nDelete < nLen && ((*m_pInputText)[nLen - nDelete] & 0xC0) == 0x80) {
        ++nDelete;
    }
    // The pointer leads into the stored input, so the delegate may use it only until that input
    // changes.
    if (m_pDelegate && m_pDelegate->vetoDeleteBackward(this, m_pInputText->c_str() + nLen - nDelete,
                                                       static_cast<int>(nDelete))) {
        return;
    }
    // The last character was the whole input, so the field is emptied and the placeholder comes
    // back.
    if (nDelete >= nLen) {
        m_pInputText->clear();
        m_nCharCount = 0;
        CCLabelTTF::setString(m_pPlaceHolder->c_str());
        return;
    }
    std::string text = m_pInputText->substr(0, nLen - nDelete);
    setString(text.c_str());
}

const char* CCTextFieldTTF::getContentText()
{
    return m_pInputText->c_str();
}

// ------------------------------------------------------------------ display

void CCTextFieldTTF::setString(const char* text)
{
    // the text may be this field's own input: copy it before replacing
    std::string copy = text ? text : "";
    // deleting backward relies on whole characters
    if (!CCIMEDispatcher::isValidUTF8(copy.data(), static_cast<int>(copy.size()))) {
        // Leaves the input, the label and the count as they were.
        return;
    }
    *m_pInputText = copy;

    std::string display;
    if (m_bSecureTextEntry) {
        // Each bullet takes three bytes in UTF-8, so this is the exact final size.
        display.reserve(copy.size() * 3);
        for (size_t i = 0; i < copy.size(); ++i) {
            display += kBullet;
        }
    } else {
        display = copy;
    }

    if (m_pInputText->empty()) {
        CCLabelTTF::setString(m_pPlaceHolder->c_str());
    } else {
        CCLabelTTF::setString(display.c_str());
    }
    // Counted from the input, so neither bullets nor the placeholder affect it.
    m_nCharCount = utf8CharCount(*m_pInputText);
}

const char* CCTextFieldTTF::getString()
{
    return m_pInputText->c_str();
}

void CCTextFieldTTF::setPlaceHolder(const char* text)
{
    *m_pPlaceHolder = text ? text : "";
    if (m_pInputText->empty()) {
        CCLabelTTF::setString(m_pPlaceHolder->c_str());
    }
}

const char* CCTextFieldTTF::getPlaceHolder()
{
    return m_pPlaceHolder->c_str();
}

void CCTextFieldTTF::setSecureTextEntry(bool value)
{
    if (m_bSecureTextEntry != value) {
        m_bSecureTextEntry = value;
        // Setting the same text again rebuilds the label in the new mode, with the input itself
        // unchanged.
        setString(getString());
    }
}

void CCTextFieldTTF::draw()
{
    if (m_pDelegate && m_pDelegate->vetoDraw(this)) {
        return;
    }
    if (!m_pInputText->empty()) {
        CCSprite::draw();
        return;
    }
    // the placeholder shows in its own colour; the label keeps its colour
    ccColor3B color = getColor();
    // The colour is swapped just for this draw, so getColor returns the label's own colour outside
    // it.
    setColor(m_ColorSpaceHolder);
    CCSprite::draw();
    setColor(color);
}

NS_CC_END
