#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"

#include <cstring>

#include "CCDirector.h"
#include "cocoa/CCAffineTransform.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/linux/EAGLView.h"
#include "script_support/CCScriptSupport.h"
#include "text_input_node/CCIMEDispatcher.h"

namespace stage2d {
namespace extension {

namespace {

// The text field's own font when none is named.
const char* const kSystemFontName = "Helvetica";

CCEGLView* editBoxView()
{
    CCEGLView* pView = CCDirector::sharedDirector()->getOpenGLView();
    return pView ? pView : CCEGLView::sharedOpenGLView();
}

// Length in UTF-16 units of valid UTF-8 text.
int utf16Length(const char* text, size_t len)
{
    int n = 0;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            n += c >= 0xF0 ? 2 : 1;
        }
    }
    return n;
}

bool acceptableText(const char* text, int len)
{
    return text && len >= 0 && std::memchr(text, '\0', static_cast<size_t>(len)) == nullptr &&
        (len == 0 || CCIMEDispatcher::isValidUTF8(text, len));
}

} // namespace

// ------------------------------------------------------------ CustomUITextField

float CustomUITextField::padding()
{
    EAGLView* pView = EAGLView::sharedEGLView();
    float scale = pView ? pView->getContentScaleFactor() : 1.0f;
    if (scale == 0.0f) {
        scale = 1.0f;
    }
    return 5.0f * editBoxView()->getScaleX() / scale;
}

CCRect CustomUITextField::textRectForBounds(const CCRect& bounds) const
{
    float p = padding();
    return CCRect(bounds.origin.x + p, bounds.origin.y + p, bounds.size.width - 2 * p, bounds.size.height - 2 * p);
}

// ------------------------------------------------------------ EditBoxImplIOS

EditBoxImplIOS::EditBoxImplIOS(const CCRect& frame, CCEditBoxImplIOS* editBox)
    : m_pEditBox(editBox)
{
    m_textField.frame = frame;
    m_textField.textColor = ccWHITE;
    m_textField.fontName = kSystemFontName;
    m_textField.fontSize = frame.size.height * 2 / 3;
    m_textField.hidden = true;
    m_textField.returnKeyType = CustomUITextField::kReturnDefault;
}

EditBoxImplIOS::~EditBoxImplIOS()
{
    // going away quietly: the owner is being destroyed, nobody is told
    m_bEditState = false;
    if (m_bFirstResponder) {
        m_bFirstResponder = false;
        m_bResigning = true;
        CCIMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
        m_bResigning = false;
        if (!CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate()) {
            editBoxView()->setIMEKeyboardState(false);
        }
    }
    leaveSuperview();
}

void EditBoxImplIOS::leaveSuperview()
{
    m_textField.inSuperview = false;
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->removeSubview(this);
    }
}

void EditBoxImplIOS::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance)
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->doAnimationWhenKeyboardMove(duration, distance);
    }
}

void EditBoxImplIOS::openKeyboard()
{
    m_textField.inSuperview = true;
    // over the view, a touch beside it while it has the keyboard ends its editing
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->addSubview(this);
    }
    becomeFirstResponder();
}

void EditBoxImplIOS::closeKeyboard()
{
    resignFirstResponder();
    leaveSuperview();
}

void EditBoxImplIOS::animationSelector()
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->doAnimationWhenAnotherEditBeClicked();
    }
}

bool EditBoxImplIOS::becomeFirstResponder()
{
    if (m_bFirstResponder) {
        return true;
    }
    if (!textFieldShouldBeginEditing()) {
        return false;
    }
    EAGLView* pView = EAGLView::sharedEGLView();
    bool bKeyboardWasShown = pView && pView->isKeyboardShown();
    // another field that holds the keyboard ends its editing here
    if (!attachWithIME()) {
        m_bEditState = false;
        return false;
    }
    m_bFirstResponder = true;
    editBoxView()->setIMEKeyboardState(true);
    if (bKeyboardWasShown) {
        // the keyboard stays up: check this box against it
        animationSelector();
    }
    return true;
}

bool EditBoxImplIOS::resignFirstResponder()
{
    if (!m_bFirstResponder) {
        return true;
    }
    m_bFirstResponder = false;
    m_bResigning = true;
    detachWithIME();
    m_bResigning = false;
    textFieldShouldEndEditing();
    if (!CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate()) {
        editBoxView()->setIMEKeyboardState(false);
    }
    return true;
}

void EditBoxImplIOS::didDetachWithIME()
{
    // another field took the keyboard
    if (m_bResigning || !m_bFirstResponder) {
        return;
    }
    m_bFirstResponder = false;
    textFieldShouldEndEditing();
}

void EditBoxImplIOS::sendScriptEvent(const char* name)
{
    CCEditBox* pEditBox = m_pEditBox->getCCEditBox();
    int handler = pEditBox ? pEditBox->getScriptEditBoxHandler() : 0;
    if (handler == 0) {
        return;
    }
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (pEngine) {
        pEngine->executeEvent(handler, name, static_cast<CCObject*>(pEditBox), nullptr);
    }
}

bool EditBoxImplIOS::textFieldShouldBeginEditing()
{
    CCLog("textFieldShouldBeginEditing...");
    m_bEditState = true;
    CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate();
    if (pDelegate) {
        pDelegate->onEditBoxBegan(m_pEditBox->getCCEditBox());
    }
    sendScriptEvent("began");
    return true;
}

bool EditBoxImplIOS::textFieldShouldEndEditing()
{
    CCLog("textFieldShouldEndEditing...");
    m_bEditState = false;
    std::string text = m_pEditBox->getText();
    m_pEditBox->setText(text.c_str());

    CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate();
    if (pDelegate) {
        pDelegate->onEditBoxEnded(m_pEditBox->getCCEditBox());
        pDelegate->onEditBoxReturn(m_pEditBox->getCCEditBox());
    }
    sendScriptEvent("ended");
    sendScriptEvent("return");
    m_pEditBox->onEndEditing();
    return true;
}

bool EditBoxImplIOS::textFieldShouldReturn()
{
    resignFirstResponder();
    return false;
}

bool EditBoxImplIOS::shouldChangeCharactersInRange(int location16, int length16, const char* replacement,
                                                   int replacementLen)
{
    int maxLength = m_pEditBox->getMaxLength();
    if (maxLength < 0) {
        return true;
    }
    const std::string& text = m_textField.text;
    long long newLength = static_cast<long long>(utf16Length(text.data(), text.size())) - length16 +
        utf16Length(replacement, static_cast<size_t>(replacementLen));
    return newLength <= maxLength;
}

void EditBoxImplIOS::textChanged()
{
    // the field shows the new text before anyone hears of it
    m_pEditBox->updateTextField();
    CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate();
    if (pDelegate) {
        pDelegate->onEditBoxChanged(m_pEditBox->getCCEditBox(), m_pEditBox->getText());
    }
    sendScriptEvent("changed");
}

void EditBoxImplIOS::insertPlain(const char* text, int len)
{
    if (len <= 0) {
        return;
    }
    int location = utf16Length(m_textField.text.data(), m_textField.text.size());
    if (!shouldChangeCharactersInRange(location, 0, text, len)) {
        return;
    }
    m_textField.text.append(text, static_cast<size_t>(len));
    textChanged();
}

void EditBoxImplIOS::insertText(const char* text, int len)
{
    if (!m_bFirstResponder || !acceptableText(text, len)) {
        return;
    }
    const void* pNewline = std::memchr(text, '\n', static_cast<size_t>(len));
    if (!pNewline) {
        insertPlain(text, len);
        return;
    }
    // the return key: what came before it is typed, then editing ends
    insertPlain(text, static_cast<int>(static_cast<const char*>(pNewline) - text));
    if (m_bFirstResponder) {
        textFieldShouldReturn();
    }
}

void EditBoxImplIOS::deleteBackward()
{
    std::string& text = m_textField.text;
    if (!m_bFirstResponder || text.empty()) {
        return;
    }
    size_t nDelete = 1;
    while (nDelete < text.size() && (static_cast<unsigned char>(text[text.size() - nDelete]) & 0xC0) == 0x80) {
        ++nDelete;
    }
    size_t from = text.size() - nDelete;
    int removed16 = utf16Length(text.data() + from, nDelete);
    int location = utf16Length(text.data(), from);
    if (!shouldChangeCharactersInRange(location, removed16, "", 0)) {
        return;
    }
    text.erase(from);
    textChanged();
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
    CustomUITextField* pField = m_systemControl->textField();
    if (pField->secureTextEntry) {
        m_pLabel->setString(editBoxBullets(pText ? std::strlen(pText) : 0).c_str());
    } else {
        m_pLabel->setString(getText());
    }

    // keep the text inside the box
    float maxWidth = m_pEditBox->getContentSize().width - 10;
    CCRect clippingRect = m_pLabel->getTextureRect();
    if (clippingRect.size.width > maxWidth) {
        clippingRect.size.width = maxWidth < 0 ? 0 : maxWidth;
        m_pLabel->setTextureRect(clippingRect);
    }
}

void CCEditBoxImplIOS::setFont(const char* pFontName, int fontSize)
{
    CustomUITextField* pField = m_systemControl->textField();
    std::string name = pFontName ? pFontName : "";
    float nativeFontSize = fontSize * editBoxView()->getScaleX() / (m_bInRetinaMode ? 2.0f : 1.0f);
    // a named font the system lacks falls back to the system font when drawn
    pField->fontName = name.empty() ? kSystemFontName : name;
    pField->fontSize = nativeFontSize;

    const char* pLabelFont = name.empty() ? kSystemFontName : name.c_str();
    m_pLabel->setFontName(pLabelFont);
    m_pLabel->setFontSize(static_cast<float>(fontSize));
    m_pLabelPlaceHolder->setFontName(pLabelFont);
    m_pLabelPlaceHolder->setFontSize(static_cast<float>(fontSize));
    m_fieldView.setFont(pLabelFont, static_cast<float>(fontSize));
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
    CustomUITextField* pField = m_systemControl->textField();
    pField->text = pText;
    if (pField->hidden) {
        setInactiveText(pText);
        if (pField->text.empty()) {
            m_pLabelPlaceHolder->setVisible(true);
            m_pLabel->setVisible(false);
        } else {
            m_pLabelPlaceHolder->setVisible(false);
            m_pLabel->setVisible(true);
        }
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
    m_systemControl->textField()->placeholder = pText;
    m_pLabelPlaceHolder->setString(pText);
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
    m_pLabel->setVisible(false);
    m_pLabelPlaceHolder->setVisible(false);
    m_systemControl->textField()->hidden = false;
    adjustTextFieldPosition();
    m_systemControl->openKeyboard();
    updateTextField();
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
}

void CCEditBoxImplIOS::onEnter()
{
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
    // the field lies over the box's content rectangle
    m_fieldView.show(*pField, m_pEditBox->getContentSize(), m_systemControl->isFirstResponder());
}

} // namespace extension
} // namespace stage2d
