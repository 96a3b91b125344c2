// The system control behind an edit box: its keyboard, and the handlers and
// delegate calls its editing runs. Each of those may remove, hide, move or
// reopen the box, so every entry holds the box and looks again after each
// call. The box's own labels, font and placement are in CCEditBoxImplIOS.cpp.
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"

#include <cstring>

#include "GUI/CCEditBox/linux/EditBoxImplShared.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/linux/EAGLView.h"
#include "script_support/CCScriptSupport.h"
#include "text_input_node/CCIMEDispatcher.h"

namespace stage2d {
namespace extension {

namespace {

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

void EditBoxImplIOS::endEditingAtTheEnd()
{
    if (!m_bBeginning || m_bFirstResponder) {
        resignFirstResponder();
        return;
    }
    // Opening: its "began" was heard, and the game ends before it holds the
    // keyboard (a handler of the field it takes the keyboard from ended the
    // game). Its end is heard now; the opening is then refused.
    m_bCloseAsked = true;
    if (m_bEditState) {
        textFieldShouldEndEditing();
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
    // open where nobody sees it; one never placed yet (a script's) may. Nor
    // does one once the game ends: its end was heard.
    CCEditBox* pEditBox = box();
    EAGLView* pGameView = EAGLView::sharedEGLView();
    if (m_bSwitchedAway || (pGameView && pGameView->isEditingEnded()) ||
        (pEditBox && pEditBox->hasEntered() && !pEditBox->isShownOnScreen())) {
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
        // (unless the game's end ended it already)
        if (m_bEditState) {
            textFieldShouldEndEditing();
        } else if (!m_bFirstResponder) {
            m_pEditBox->onEndEditing();
        }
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

} // namespace extension
} // namespace stage2d
