/*
 * Joins a tappable button to a platform text field: the box forwards settings and node changes to
 * the field, and the editing itself happens there. Initialisation builds the button first and the
 * implementation second; until then the setters touch only the box's own state, hence the null
 * checks. A tap opens the keyboard, and hiding the box or taking it out of the scene closes it.
 * When the keyboard is about to appear, the box works out how far the view must move to uncover
 * it, and sends the same distance negated when the keyboard goes.
 */
#include "GUI/CCEditBox/CCEditBox.h"

#include "GUI/CCControlExtension/CCControlUtils.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "cocoa/CCAffineTransform.h"
#include "platform/CCCommon.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

CCEditBox::CCEditBox()
    : m_colText(ccWHITE)
    , m_colPlaceHolder(ccc3(166, 166, 166))
{
}

CCEditBox::~CCEditBox()
{
    delete m_pEditBoxImpl;
    m_pEditBoxImpl = nullptr;
    unregisterScriptEditBoxHandler();
    // the input-method dispatcher lets go in CCIMEDelegate's destructor
}

CCEditBox* CCEditBox::create(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg, CCScale9Sprite* pPressed9SpriteBg,
                             CCScale9Sprite* pDisabled9SpriteBg)
{
    std::unique_ptr<CCEditBox> pRet(new CCEditBox());
    CCEditBox* box = ccAutoreleasedIfInitialised(pRet, pRet->initWithSizeAndBackgroundSprite(size, pNormal9SpriteBg));
    // The box is null when initialisation failed, and the state sprites are then left unused.
    if (box && pPressed9SpriteBg) {
        box->setBackgroundSpriteForState(pPressed9SpriteBg, CCControlStateHighlighted);
    }
    if (box && pDisabled9SpriteBg) {
        box->setBackgroundSpriteForState(pDisabled9SpriteBg, CCControlStateDisabled);
    }
    return box;
}

bool CCEditBox::initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg)
{
    if (!CCControlButton::initWithBackgroundSprite(pNormal9SpriteBg)) {
        return false;
    }
    // Made after the button is initialised, because the implementation works on the box as a node:
    // the Linux one adds its label children to it in initWithSize.
    m_pEditBoxImpl = __createSystemEditBox(this);
    m_pEditBoxImpl->initWithSize(size);

    setZoomOnTouchDown(false);
    setPreferredSize(size);
    // With the implementation in place, this goes through the override below and gives the field
    // its first position too.
    setPosition(ccp(0, 0));
    addTargetWithActionForControlEvent(this, cccontrol_selector(CCEditBox::touchDownAction),
                                       CCControlEventTouchUpInside);
    return true;
}

// Despite its name, this runs when a touch is released inside the box, as registered in
// initWithSizeAndBackgroundSprite.
void CCEditBox::touchDownAction(CCObject* sender, CCControlEvent controlEvent)
{
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->openKeyboard();
    }
}

bool CCEditBox::isShownOnScreen()
{
    if (!isRunning()) {
        return false;
    }
    // Starts at the box itself, so its own flag counts as well as its ancestors'.
    for (CCNode* pNode = this; pNode; pNode = pNode->getParent()) {
        if (!pNode->isVisible()) {
            return false;
        }
    }
    return true;
}

void CCEditBox::watchWhileEditing(bool bWatch)
{
    if (bWatch) {
        // Hiding an ancestor does not call this box's setVisible, so the state has to be polled.
        schedule(schedule_selector(CCEditBox::endEditingWhenHidden));
    } else {
        unschedule(schedule_selector(CCEditBox::endEditingWhenHidden));
    }
}

void CCEditBox::endEditingWhenHidden(float dt)
{
    // keys must not reach a box the player cannot see
    if (m_pEditBoxImpl && m_pEditBoxImpl->isEditing() && !isShownOnScreen()) {
        m_pEditBoxImpl->closeKeyboard();
    }
}

// Both sides keep the bare pointer, so a delegate that dies before the box must first be replaced,
// for instance by null.
void CCEditBox::setDelegate(CCEditBoxDelegate* pDelegate)
{
    m_pDelegate = pDelegate;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setDelegate(pDelegate);
    }
}

void CCEditBox::registerScriptEditBoxHandler(int handler)
{
    // The previous handler is released first, so the box holds at most one.
    unregisterScriptEditBoxHandler();
    m_nScriptEditBoxHandler = handler;
}

void CCEditBox::unregisterScriptEditBoxHandler()
{
    // Zero stands for no handler, which makes a repeated call do nothing, such as the destructor's
    // after an explicit unregister.
    if (m_nScriptEditBoxHandler != 0) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->removeScriptHandler(m_nScriptEditBoxHandler);
        }
        m_nScriptEditBoxHandler = 0;
    }
}

void CCEditBox::setText(const char* pText)
{
    if (pText) {
        // (whole or not at all: refused memory, the box is as it was)
        std::string text(pText);
        if (m_pEditBoxImpl) {
            m_pEditBoxImpl->setText(pText);
        }
        // The swap cannot throw, so once the implementation's call has returned the box's copy is
        // certain to follow.
        m_strText.swap(text);
    }
}

// Reads the implementation's text, not m_strText, as the two can differ: the Linux implementation
// keeps its old text when given something that is not valid UTF-8. The pointer there leads into
// the field's own string, so copy it before the text changes.
const char* CCEditBox::getText()
{
    if (m_pEditBoxImpl) {
        const char* pText = m_pEditBoxImpl->getText();
        if (pText) {
            return pText;
        }
    }
    return "";
}

// Each setter is whole or not at all: what it keeps is made first, and the
// system's side changes nothing when it throws (what it cannot draw for a
// moment's shortage it owes to a later frame).

void CCEditBox::setFont(const char* pFontName, int fontSize)
{
    // A null name is stored as empty and not sent on; the size is kept all the same, ready for a
    // later setFontName.
    std::string name = pFontName ? pFontName : "";
    if (pFontName && m_pEditBoxImpl) {
        m_pEditBoxImpl->setFont(pFontName, fontSize);
    }
    m_strFontName.swap(name);
    m_nFontSize = fontSize;
}

void CCEditBox::setFontName(const char* pFontName)
{
    std::string name = pFontName ? pFontName : "";
    // The field takes name and size together, so a name alone waits until a size is known (-1
    // means none). On a new box setFontSize(20) only stores 20, and a following setFontName with
    // Arial sends Arial at 20.
    if (m_pEditBoxImpl && m_nFontSize != -1) {
        m_pEditBoxImpl->setFont(name.c_str(), m_nFontSize);
    }
    m_strFontName.swap(name);
}

void CCEditBox::setFontSize(int fontSize)
{
    // The same wait in reverse: with no name stored, the size is only remembered.
    if (m_pEditBoxImpl && !m_strFontName.empty()) {
        m_pEditBoxImpl->setFont(m_strFontName.c_str(), fontSize);
    }
    m_nFontSize = fontSize;
}

void CCEditBox::setFontColor(const ccColor3B& color)
{
    m_colText = color;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setFontColor(color);
    }
}

// The Linux implementation ignores this font and draws the placeholder in the text font; the
// getters still return the values stored here.
void CCEditBox::setPlaceholderFont(const char* pFontName, int fontSize)
{
    std::string name = pFontName ? pFontName : "";
    if (pFontName && m_pEditBoxImpl) {
        m_pEditBoxImpl->setPlaceholderFont(pFontName, fontSize);
    }
    m_strPlaceholderFontName.swap(name);
    m_nPlaceholderFontSize = fontSize;
}

void CCEditBox::setPlaceholderFontName(const char* pFontName)
{
    std::string name = pFontName ? pFontName : "";
    if (m_pEditBoxImpl && m_nPlaceholderFontSize != -1) {
        m_pEditBoxImpl->setPlaceholderFont(name.c_str(), m_nPlaceholderFontSize);
    }
    m_strPlaceholderFontName.swap(name);
}

void CCEditBox::setPlaceholderFontSize(int fontSize)
{
    if (m_pEditBoxImpl && !m_strPlaceholderFontName.empty()) {
        m_pEditBoxImpl->setPlaceholderFont(m_strPlaceholderFontName.c_str(), fontSize);
    }
    m_nPlaceholderFontSize = fontSize;
}

void CCEditBox::setPlaceholderFontColor(const ccColor3B& color)
{
    m_colPlaceHolder = color;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setPlaceholderFontColor(color);
    }
}

void CCEditBox::setPlaceHolder(const char* pText)
{
    if (pText) {
        std::string text(pText);
        if (m_pEditBoxImpl) {
            m_pEditBoxImpl->setPlaceHolder(pText);
        }
        m_strPlaceHolder.swap(text);
    }
}

// Answers from the box's own copy; the pointer holds until the next change of placeholder.
const char* CCEditBox::getPlaceHolder()
{
    return m_strPlaceHolder.c_str();
}

void CCEditBox::setInputMode(EditBoxInputMode inputMode)
{
    m_eEditBoxInputMode = inputMode;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setInputMode(inputMode);
    }
}

void CCEditBox::setInputFlag(EditBoxInputFlag inputFlag)
{
    m_eEditBoxInputFlag = inputFlag;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setInputFlag(inputFlag);
    }
}

void CCEditBox::setMaxLength(int maxLength)
{
    m_nMaxLength = maxLength;
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setMaxLength(maxLength);
    }
}

int CCEditBox::getMaxLength()
{
    return m_nMaxLength;
}

void CCEditBox::setReturnType(KeyboardReturnType returnType)
{
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setReturnType(returnType);
    }
}

void CCEditBox::setPosition(const CCPoint& pos)
{
    // The node moves first, because the Linux implementation works out the field's place from the
    // box's world transform.
    CCControlButton::setPosition(pos);
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setPosition(pos);
    }
}

void CCEditBox::setVisible(bool visible)
{
    CCControlButton::setVisible(visible);
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setVisible(visible);
        // a box hidden while it is edited ends its editing at once
        if (!visible && m_pEditBoxImpl->isEditing()) {
            m_pEditBoxImpl->closeKeyboard();
        }
    }
}

void CCEditBox::setContentSize(const CCSize& size)
{
    CCControlButton::setContentSize(size);
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setContentSize(size);
    }
}

void CCEditBox::setAnchorPoint(const CCPoint& anchorPoint)
{
    // Button first, as in setPosition: the anchor is part of the transform the implementation
    // reads back.
    CCControlButton::setAnchorPoint(anchorPoint);
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->setAnchorPoint(anchorPoint);
    }
}

void CCEditBox::visit()
{
    // A hidden box skips the implementation as well, so drawing it still owes waits until the box
    // is visible again.
    if (!isVisible()) {
        return;
    }
    // (the system's field is brought up to date before the box's nodes,
    // which show it, are drawn)
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->visit();
    }
    CCControlButton::visit();
}

void CCEditBox::onEnter()
{
    // Records that the box was ever in a scene, so onExit leaves it set.
    m_bHasEntered = true;
    CCControlButton::onEnter();
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->onEnter();
    }
}

void CCEditBox::onExit()
{
    CCControlButton::onExit();
    if (m_pEditBoxImpl) {
        // a box that leaves the scene must not keep the keyboard
        m_pEditBoxImpl->closeKeyboard();
    }
}

// The node's content rectangle in world space; for a rotated node, the upright rectangle that
// encloses it.
static CCRect getRect(CCNode* pNode)
{
    CCSize size = pNode->getContentSize();
    CCRect rect = CCRect(0, 0, size.width, size.height);
    return CCRectApplyAffineTransform(rect, pNode->nodeToWorldTransform());
}

void CCEditBox::keyboardWillShow(CCIMEKeyboardNotificationInfo& info)
{
    CCRect rectTracked = getRect(this);
    // leave a small gap between the box and the keyboard
    rectTracked.origin.y -= 4;

    if (!rectTracked.intersectsRect(info.end)) {
        CCLog("needn't to adjust view layout.");
        return;
    }

    // The distance from the box's lowered bottom edge up to the keyboard's top. With the box's
    // bottom at 100 the tracked edge is 96, and a keyboard reaching up to 250 gives 250 - 96 =
    // 154.
    m_fAdjustHeight = info.end.getMaxY() - rectTracked.getMinY();
    if (m_pEditBoxImpl) {
        m_pEditBoxImpl->doAnimationWhenKeyboardMove(info.duration, m_fAdjustHeight);
    }
}

void CCEditBox::keyboardDidShow(CCIMEKeyboardNotificationInfo& info)
{
}

void CCEditBox::keyboardWillHide(CCIMEKeyboardNotificationInfo& info)
{
    if (m_pEditBoxImpl) {
        // The negated distance undoes the move, so a shift of 154 goes back as -154. The Linux
        // implementation accepts a negative distance even when editing has already ended.
        m_pEditBoxImpl->doAnimationWhenKeyboardMove(info.duration, -m_fAdjustHeight);
    }
}

void CCEditBox::keyboardDidHide(CCIMEKeyboardNotificationInfo& info)
{
}

} // namespace extension
} // namespace stage2d
