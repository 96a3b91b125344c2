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

CCEditBox* EditBoxImplIOS::box() const
{
    return m_pEditBox->getCCEditBox();
}

// Every entry that may run a handler holds the box, and with it this
// control: a handler may remove, hide, move or reopen the box, and what
// follows it looks again.

void EditBoxImplIOS::openKeyboard()
{
    CCObjectHold hold(box());
    m_textField.inSuperview = true;
    // over the view, a touch beside it while it has the keyboard ends its editing
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->addSubview(this);
    }
    if (!becomeFirstResponder() && !m_bBeginning) {
        leaveSuperview();
    }
}

void EditBoxImplIOS::closeKeyboard()
{
    CCObjectHold hold(box());
    resignFirstResponder();
    // unless its handlers opened it again
    if (!m_bFirstResponder && !m_bBeginning) {
        leaveSuperview();
    }
}

void EditBoxImplIOS::animationSelector()
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->doAnimationWhenAnotherEditBeClicked();
    }
}

void EditBoxImplIOS::boxEntered()
{
    if (m_bBeginning) {
        m_bCloseAsked = false;
    }
}

bool EditBoxImplIOS::stillShown()
{
    // a box opened where nobody sees it (a script's, off the scene) is
    // not held to it
    CCEditBox* pEditBox = box();
    return !m_bShownWhenOpened || (pEditBox && pEditBox->isShownOnScreen());
}

bool EditBoxImplIOS::openingStillWanted()
{
    return !m_bCloseAsked && stillShown();
}

bool EditBoxImplIOS::becomeFirstResponder()
{
    // an opening under way (its handlers open it again) or a field taking
    // the keyboard from this one (its handlers reopen it) goes on alone
    if (m_bFirstResponder || m_bBeginning) {
        return m_bFirstResponder;
    }
    // A box taken off the scene or hidden (its editing ended then) does not
    // open where nobody sees it; one never placed yet (a script's) may.
    CCEditBox* pEditBox = box();
    if (m_bSwitchedAway || (pEditBox && pEditBox->hasEntered() && !pEditBox->isShownOnScreen())) {
        return false;
    }
    CCObjectHold hold(pEditBox);
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    CCIMEDelegate* pHolderBefore = pDispatcher ? pDispatcher->getAttachedDelegate() : nullptr;
    m_bBeginning = true;
    m_bCloseAsked = false;
    m_bShownWhenOpened = box() && box()->isShownOnScreen();
    textFieldShouldBeginEditing();
    // Another field that holds the keyboard ends its editing first, outside
    // the dispatcher's switch, so that its handlers meet a keyboard held by
    // nobody. A field the handlers opened meanwhile keeps it: this one
    // yields.
    for (int round = 0; pDispatcher && openingStillWanted(); ++round) {
        CCIMEDelegate* pHolder = pDispatcher->getAttachedDelegate();
        if (!pHolder || pHolder == this || round == 8) {
            break;
        }
        if (pHolder != pHolderBefore) {
            m_bCloseAsked = true;
            break;
        }
        pHolderBefore = nullptr;
        pDispatcher->detachDelegateWithIME(pHolder);
        if (pDispatcher->getAttachedDelegate() == pHolder) {
            break; // it keeps the keyboard
        }
    }
    m_bBeginning = false;
    // "began" was heard: a box closed, hidden or gone from the scene by the
    // handlers (or one another field will not let go for) hears its end
    bool bOpened = openingStillWanted() && pDispatcher &&
        (!pDispatcher->getAttachedDelegate() || pDispatcher->getAttachedDelegate() == this) && attachWithIME();
    if (!bOpened) {
        textFieldShouldEndEditing();
        // unless its handlers opened it again
        if (!m_bFirstResponder) {
            leaveSuperview();
        }
        // a field this one took the keyboard from let it go
        if (pDispatcher && !pDispatcher->getAttachedDelegate()) {
            editBoxView()->setIMEKeyboardState(false);
        }
        return m_bFirstResponder;
    }
    m_bFirstResponder = true;
    // a box moved by its handlers left the view's fields: it is over the view again
    m_textField.inSuperview = true;
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->addSubview(this);
    }
    bool bKeyboardWasShown = pView && pView->isKeyboardShown();
    editBoxView()->setIMEKeyboardState(true);
    if (bKeyboardWasShown) {
        // the keyboard stays up: check this box against it
        animationSelector();
    }
    return true;
}

bool EditBoxImplIOS::resignFirstResponder()
{
    if (m_bBeginning) {
        // the opening ends once its handlers are done
        m_bCloseAsked = true;
        return true;
    }
    if (!m_bFirstResponder) {
        return true;
    }
    CCObjectHold hold(box());
    m_bFirstResponder = false;
    m_bResigning = true;
    detachWithIME();
    m_bResigning = false;
    textFieldShouldEndEditing();
    // the handlers may have opened a field again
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
    CCObjectHold hold(box());
    m_bFirstResponder = false;
    // the dispatcher hands the keyboard on once this returns: the handlers
    // cannot reopen this box meanwhile
    m_bSwitchedAway = true;
    textFieldShouldEndEditing();
    m_bSwitchedAway = false;
}

void EditBoxImplIOS::sendScriptEvent(const char* name)
{
    CCEditBox* pEditBox = box();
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
    CCObjectHold hold(box());
    m_bEditState = true;
    if (m_bShownWhenOpened) {
        box()->watchWhileEditing(true);
    }
    CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate();
    if (pDelegate) {
        pDelegate->onEditBoxBegan(box());
    }
    sendScriptEvent("began");
    return true;
}

bool EditBoxImplIOS::textFieldShouldEndEditing()
{
    CCLog("textFieldShouldEndEditing...");
    CCObjectHold hold(box());
    m_bEditState = false;
    if (CCEditBox* pEditBox = box()) {
        pEditBox->watchWhileEditing(false);
    }
    std::string text = m_pEditBox->getText();
    m_pEditBox->setText(text.c_str());

    // each listener is looked up again after the last one's handler, which
    // may have replaced or removed it
    if (CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate()) {
        pDelegate->onEditBoxEnded(box());
    }
    if (CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate()) {
        pDelegate->onEditBoxReturn(box());
    }
    sendScriptEvent("ended");
    sendScriptEvent("return");
    // a box its handlers opened again keeps its field over it, unless they
    // hid it after
    if (m_bFirstResponder && !stillShown()) {
        resignFirstResponder();
    }
    if (!m_bFirstResponder && !m_bBeginning && !m_bEditState) {
        m_pEditBox->onEndEditing();
    }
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
    CCObjectHold hold(box());
    // the field shows the new text before anyone hears of it
    m_pEditBox->updateTextField();
    CCEditBoxDelegate* pDelegate = m_pEditBox->getDelegate();
    if (pDelegate) {
        // a copy: the delegate may set the box's text
        std::string text = m_pEditBox->getText();
        pDelegate->onEditBoxChanged(box(), text);
    }
    sendScriptEvent("changed");
    if (m_bFirstResponder && !stillShown()) {
        resignFirstResponder();
    }
}

bool EditBoxImplIOS::takesKeys()
{
    if (!m_bFirstResponder) {
        return false;
    }
    if (!stillShown()) {
        resignFirstResponder();
        return false;
    }
    return true;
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
    CCObjectHold hold(box());
    if (!acceptableText(text, len) || !takesKeys()) {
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
    CCObjectHold hold(box());
    std::string& text = m_textField.text;
    if (!takesKeys() || text.empty()) {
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
    // one bullet a letter, as the open field shows
    if (pField->secureTextEntry) {
        setEditBoxLabelText(m_pLabel, editBoxBullets(editBoxLetterCount(pText)), false);
    } else {
        setEditBoxLabelText(m_pLabel, getText(), false);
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
    // the field lies over the box's content rectangle
    m_fieldView.show(*pField, m_pEditBox->getContentSize(), m_systemControl->isFirstResponder());
}

} // namespace extension
} // namespace stage2d
