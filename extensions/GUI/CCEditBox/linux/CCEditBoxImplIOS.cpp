// The edit box's side on this system: its idle labels, font, input traits
// and where the system control's field lies over it. The control itself,
// with its keyboard and handlers, is in EditBoxImplIOS.cpp.
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"

#include <cstring>
#include <new>

#include "CCDirector.h"
#include "GUI/CCEditBox/linux/EditBoxImplShared.h"
#include "cocoa/CCAffineTransform.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/linux/EAGLView.h"
#include "text_input_node/CCIMEDispatcher.h"

namespace stage2d {
namespace extension {

// The text field's own font when none is named.
const char* const kSystemFontName = "Helvetica";

CCEGLView* editBoxView()
{
    CCEGLView* pView = CCDirector::sharedDirector()->getOpenGLView();
    return pView ? pView : CCEGLView::sharedOpenGLView();
}

bool acceptableText(const char* text, int len)
{
    return text && len >= 0 && std::memchr(text, '\0', static_cast<size_t>(len)) == nullptr &&
        (len == 0 || CCIMEDispatcher::isValidUTF8(text, len));
}

// ------------------------------------------------------------ CCEditBoxImplIOS

CCEditBoxImpl* __createSystemEditBox(CCEditBox* pEditBox)
{
    return new CCEditBoxImplIOS(pEditBox);
}

CCEditBoxImplIOS::CCEditBoxImplIOS(CCEditBox* pEditText)
    : CCEditBoxImpl(pEditText)
    , m_obPosition(0, 0)
    , m_obAnchorPoint(0.5f, 0.5f)
{
    EAGLView* pView = EAGLView::sharedEGLView();
    m_bInRetinaMode = pView && pView->getContentScaleFactor() == 2.0f;
}

CCEditBoxImplIOS::~CCEditBoxImplIOS()
{
    delete m_systemControl;
    m_systemControl = nullptr;
}

CCSize CCEditBoxImplIOS::nativeSize(const CCSize& size) const
{
    CCEGLView* pGLView = editBoxView();
    CCSize out(size.width * pGLView->getScaleX(), size.height * pGLView->getScaleY());
    if (m_bInRetinaMode) {
        out.width /= 2.0f;
        out.height /= 2.0f;
    }
    return out;
}

bool CCEditBoxImplIOS::initWithSize(const CCSize& size)
{
    CCSize native = nativeSize(size);
    m_systemControl = new EditBoxImplIOS(CCRect(0, 0, native.width, native.height), this);
    initInactiveLabels(size);
    setContentSize(size);
    return true;
}

void CCEditBoxImplIOS::initInactiveLabels(const CCSize& size)
{
    const char* pDefaultFontName = m_systemControl->textField()->fontName.c_str();

    m_pLabel = CCLabelTTF::create("", "", 10.0f);
    m_pLabel->setAnchorPoint(ccp(0, 0.5f));
    m_pLabel->setColor(ccWHITE);
    m_pLabel->setVisible(false);
    m_pEditBox->addChild(m_pLabel, 9999);

    m_pLabelPlaceHolder = CCLabelTTF::create("", "", 10.0f);
    m_pLabelPlaceHolder->setAnchorPoint(ccp(0, 0.5f));
    m_pLabelPlaceHolder->setColor(ccc3(166, 166, 166));
    m_pEditBox->addChild(m_pLabelPlaceHolder, 9999);

    m_fieldView.init(m_pEditBox, pDefaultFontName, 10.0f);

    std::string fontName = pDefaultFontName;
    int fontSize = static_cast<int>(size.height * 2 / 3);
    setFont(fontName.c_str(), fontSize);
    setPlaceholderFont(fontName.c_str(), fontSize);
}

void CCEditBoxImplIOS::placeInactiveLabels()
{
    m_pLabel->setPosition(ccp(5, m_tContentSize.height / 2.0f));
    m_pLabelPlaceHolder->setPosition(ccp(5, m_tContentSize.height / 2.0f));
}

void CCEditBoxImplIOS::setInactiveText(const char* pText)
{
    // one bullet a letter, as the open field shows
    const bool secure = m_systemControl->textField()->secureTextEntry;
    m_bInactiveOwed = showOnIdleLabel(m_pLabel, m_bInactiveOwed, secure ? pText : getText(), secure);
}

void CCEditBoxImplIOS::showPlaceHolder()
{
    const char* pText = m_systemControl->textField()->placeholder.c_str();
    m_bPlaceHolderOwed = showOnIdleLabel(m_pLabelPlaceHolder, m_bPlaceHolderOwed, pText, false);
}

bool CCEditBoxImplIOS::showOnIdleLabel(CCLabelTTF* pLabel, bool owed, const char* pText, bool bullets)
{
    try {
        // (the rendering held for a shortage, below, is done here)
        if (owed) {
            owed = false;
            pLabel->releaseRendering();
        }
        setEditBoxLabelText(pLabel, bullets ? editBoxBullets(editBoxLetterCount(pText)) : std::string(pText), false);
    } catch (const std::bad_alloc&) {
        // refused midway (the text, the label's rendering, or its cut):
        // owed as below
        owed = true;
    }
    keepInside(pLabel);

    // Refused for a moment's shortage: the whole text is owed, and shown
    // (and kept inside the box) by the box at a later frame; the label,
    // held, does not render it on its own meanwhile.
    // (the hold above was let go first thing)
    if (owed || pLabel->isRenderingOwedForShortage()) {
        owed = true;
        pLabel->holdRendering();
    }
    return owed;
}

void CCEditBoxImplIOS::keepInside(CCLabelTTF* pLabel)
{
    float maxWidth = m_pEditBox->getContentSize().width - 10;
    CCRect clippingRect = pLabel->getTextureRect();
    if (clippingRect.size.width > maxWidth) {
        clippingRect.size.width = maxWidth < 0 ? 0 : maxWidth;
        pLabel->setTextureRect(clippingRect);
    }
}

void CCEditBoxImplIOS::setFont(const char* pFontName, int fontSize)
{
    CustomUITextField* pField = m_systemControl->textField();
    // a named font the system lacks falls back to the system font when drawn
    // (made first: refused memory, nothing changed)
    std::string name = pFontName && *pFontName ? pFontName : kSystemFontName;
    pField->fontName.swap(name);
    pField->fontSize = fontSize * editBoxView()->getScaleX() / (m_bInRetinaMode ? 2.0f : 1.0f);
    m_fLabelFontSize = static_cast<float>(fontSize);
    m_bFontOwed = true;
    showFont();
}

void CCEditBoxImplIOS::showFont()
{
    // The labels take the field's font; what a moment's shortage refuses
    // of it is taken again at the next frame (visit), before they draw.
    const CustomUITextField* pField = m_systemControl->textField();
    try {
        const char* pLabelFont = pField->fontName.c_str();
        m_pLabel->setFontName(pLabelFont);
        m_pLabel->setFontSize(m_fLabelFontSize);
        m_pLabelPlaceHolder->setFontName(pLabelFont);
        m_pLabelPlaceHolder->setFontSize(m_fLabelFontSize);
        m_fieldView.setFont(pLabelFont, m_fLabelFontSize);
        m_bFontOwed = false;
    } catch (const std::bad_alloc&) {
    }
    // the idle texts drawn anew in the font, inside the box
    if (pField->hidden && !pField->text.empty()) {
        setInactiveText(getText());
    }
    showPlaceHolder();
    updateTextField();
}

void CCEditBoxImplIOS::setFontColor(const ccColor3B& color)
{
    m_systemControl->textField()->textColor = color;
    m_pLabel->setColor(color);
    updateTextField();
}

void CCEditBoxImplIOS::setPlaceholderFont(const char* pFontName, int fontSize)
{
    // the placeholder label keeps the text font on this platform
}

void CCEditBoxImplIOS::setPlaceholderFontColor(const ccColor3B& color)
{
    m_pLabelPlaceHolder->setColor(color);
}

void CCEditBoxImplIOS::setInputMode(EditBoxInputMode inputMode)
{
    CustomUITextField* pField = m_systemControl->textField();
    switch (inputMode) {
    case kEditBoxInputModeEmailAddr: pField->keyboardType = CustomUITextField::kKeyboardEmailAddress; break;
    case kEditBoxInputModeNumeric: pField->keyboardType = CustomUITextField::kKeyboardNumbersAndPunctuation; break;
    case kEditBoxInputModePhoneNumber: pField->keyboardType = CustomUITextField::kKeyboardPhonePad; break;
    case kEditBoxInputModeUrl: pField->keyboardType = CustomUITextField::kKeyboardURL; break;
    case kEditBoxInputModeDecimal: pField->keyboardType = CustomUITextField::kKeyboardDecimalPad; break;
    default: pField->keyboardType = CustomUITextField::kKeyboardDefault; break;
    }
}

void CCEditBoxImplIOS::setInputFlag(EditBoxInputFlag inputFlag)
{
    CustomUITextField* pField = m_systemControl->textField();
    switch (inputFlag) {
    case kEditBoxInputFlagPassword: pField->secureTextEntry = true; break;
    case kEditBoxInputFlagSensitive: pField->autocorrection = false; break;
    case kEditBoxInputFlagInitialCapsWord: pField->autocapitalization = CustomUITextField::kCapsWords; break;
    case kEditBoxInputFlagInitialCapsSentence: pField->autocapitalization = CustomUITextField::kCapsSentences; break;
    case kEditBoxInputFlagInitialCapsAllCharacters:
        pField->autocapitalization = CustomUITextField::kCapsAllCharacters;
        break;
    default: break;
    }
    // (a password's idle text is its bullets)
    if (pField->hidden && !pField->text.empty()) {
        setInactiveText(getText());
    }
    updateTextField();
}

void CCEditBoxImplIOS::setMaxLength(int maxLength)
{
    m_nMaxTextLength = maxLength;
}

int CCEditBoxImplIOS::getMaxLength()
{
    return m_nMaxTextLength;
}

void CCEditBoxImplIOS::setReturnType(KeyboardReturnType returnType)
{
    CustomUITextField* pField = m_systemControl->textField();
    switch (returnType) {
    case kKeyboardReturnTypeDone: pField->returnKeyType = CustomUITextField::kReturnDone; break;
    case kKeyboardReturnTypeSend: pField->returnKeyType = CustomUITextField::kReturnSend; break;
    case kKeyboardReturnTypeSearch: pField->returnKeyType = CustomUITextField::kReturnSearch; break;
    case kKeyboardReturnTypeGo: pField->returnKeyType = CustomUITextField::kReturnGo; break;
    default: pField->returnKeyType = CustomUITextField::kReturnDefault; break;
    }
}

bool CCEditBoxImplIOS::isEditing()
{
    return m_systemControl->isEditState();
}

void CCEditBoxImplIOS::setText(const char* pText)
{
    // text that is not UTF-8 cannot be shown: the field keeps its text
    if (!pText || !acceptableText(pText, static_cast<int>(std::strlen(pText)))) {
        return;
    }
    // Refused memory before the text is the field's, nothing changed; after
    // it, what a moment's shortage refuses of its showing is owed to the
    // next frame: the box never shows another text than getText gives.
    CustomUITextField* pField = m_systemControl->textField();
    pField->text = pText;
    if (pField->hidden) {
        const bool empty = pField->text.empty();
        m_pLabelPlaceHolder->setVisible(empty);
        m_pLabel->setVisible(!empty);
        setInactiveText(getText());
    }
    updateTextField();
}

const char* CCEditBoxImplIOS::getText()
{
    return m_systemControl->textField()->text.c_str();
}

void CCEditBoxImplIOS::setPlaceHolder(const char* pText)
{
    if (!pText || !acceptableText(pText, static_cast<int>(std::strlen(pText)))) {
        return;
    }
    // (made first: refused memory, nothing changed)
    std::string placeholder(pText);
    m_systemControl->textField()->placeholder.swap(placeholder);
    showPlaceHolder();
    updateTextField();
}

void CCEditBoxImplIOS::doAnimationWhenKeyboardMove(float duration, float distance)
{
    if (m_systemControl->isEditState() || distance < 0.0f) {
        m_systemControl->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
    }
}

void CCEditBoxImplIOS::openKeyboard()
{
    // the began handlers may remove, hide or move the box
    CCObjectHold hold(m_pEditBox);
    m_pLabel->setVisible(false);
    m_pLabelPlaceHolder->setVisible(false);
    m_systemControl->textField()->hidden = false;
    adjustTextFieldPosition();
    m_systemControl->openKeyboard();
    if (m_systemControl->isFirstResponder()) {
        // where the box now is
        adjustTextFieldPosition();
        updateTextField();
    } else if (!m_systemControl->isBeginning() && !m_systemControl->isEditState()) {
        // not opened (and no "began" that ended): the idle labels again
        onEndEditing();
    }
}

void CCEditBoxImplIOS::closeKeyboard()
{
    m_systemControl->closeKeyboard();
}

void CCEditBoxImplIOS::setPosition(const CCPoint& pos)
{
    m_obPosition = pos;
    adjustTextFieldPosition();
}

void CCEditBoxImplIOS::setVisible(bool visible)
{
}

void CCEditBoxImplIOS::setContentSize(const CCSize& size)
{
    m_tContentSize = size;
    CCLog("[Edit text] content size = (%f, %f)", size.width, size.height);
    placeInactiveLabels();
    m_systemControl->setContentSize(nativeSize(size));
    updateTextField();
}

void CCEditBoxImplIOS::setAnchorPoint(const CCPoint& anchorPoint)
{
    CCLog("[Edit text] anchor point = (%f, %f)", anchorPoint.x, anchorPoint.y);
    m_obAnchorPoint = anchorPoint;
    setPosition(m_obPosition);
}

void CCEditBoxImplIOS::visit()
{
    // what a moment's shortage refused (the labels' own tries included:
    // they are kept inside the box)
    if (m_bFontOwed) {
        showFont();
    }
    if ((m_bInactiveOwed || m_pLabel->isRenderingOwedForShortage()) && m_systemControl->textField()->hidden) {
        setInactiveText(getText());
    }
    if (m_bPlaceHolderOwed || m_pLabelPlaceHolder->isRenderingOwedForShortage()) {
        showPlaceHolder();
    }
    if (m_bFieldOwed) {
        updateTextField();
    }
    m_fieldView.draw();
}

void CCEditBoxImplIOS::onEnter()
{
    m_systemControl->boxEntered();
    adjustTextFieldPosition();
    const char* pText = getText();
    if (pText) {
        setInactiveText(pText);
    }
}

void CCEditBoxImplIOS::adjustTextFieldPosition()
{
    CCSize contentSize = m_pEditBox->getContentSize();
    CCRect rect = CCRectApplyAffineTransform(CCRect(0, 0, contentSize.width, contentSize.height),
                                             m_pEditBox->nodeToWorldTransform());
    CCEGLView* pGLView = editBoxView();
    const CCRect& viewPort = pGLView->getViewPortRect();
    float x = rect.origin.x * pGLView->getScaleX() + viewPort.origin.x;
    float y = (rect.origin.y + rect.size.height) * pGLView->getScaleY() + viewPort.origin.y;
    CCLog("[EditBox] pos x = %f, y = %f", x, y);

    EAGLView* pView = EAGLView::sharedEGLView();
    float viewHeight = pView ? static_cast<float>(pView->getHeight()) : pGLView->getFrameSize().height;
    y = viewHeight - y;
    if (m_bInRetinaMode) {
        x /= 2.0f;
        y /= 2.0f;
    }
    m_systemControl->setPosition(ccp(x, y));
}

void CCEditBoxImplIOS::onEndEditing()
{
    CustomUITextField* pField = m_systemControl->textField();
    pField->hidden = true;
    m_fieldView.hide();
    if (!pField->text.empty()) {
        m_pLabel->setVisible(true);
        m_pLabelPlaceHolder->setVisible(false);
        setInactiveText(getText());
    } else {
        m_pLabel->setVisible(false);
        m_pLabelPlaceHolder->setVisible(true);
    }
}

void CCEditBoxImplIOS::updateTextField()
{
    const CustomUITextField* pField = m_systemControl ? m_systemControl->textField() : nullptr;
    if (!pField || pField->hidden) {
        return;
    }
    // the field lies over the box's content rectangle (refused memory, it
    // is shown at the next frame, as it then is)
    m_bFieldOwed = false;
    try {
        m_fieldView.show(*pField, m_pEditBox->getContentSize(), m_systemControl->isFirstResponder());
    } catch (const std::bad_alloc&) {
        m_bFieldOwed = true;
    }
}

} // namespace extension
} // namespace stage2d
