/*
 * Draws and runs a button whose title, title colour, label and background sit in four tables keyed
 * by control state. A change to the entry on show, to the state or to the sizing rule leads to
 * needsLayout, which picks the entries for m_eState, shows that one label and background and sizes
 * the button round them. The touch methods drive the state through setHighlighted and send the
 * control events, while m_isPushed and the base's touch bookkeeping decide whether a touch still
 * counts. Nothing is laid out until an init method has got past the base init, which
 * m_bParentInited records.
 */
#include "GUI/CCControlExtension/CCControlButton.h"

#include "GUI/CCControlExtension/CCControlUtils.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "actions/CCActionInterval.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelProtocol.h"
#include "label_nodes/CCLabelTTF.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSpriteFrame.h"

namespace stage2d {
namespace extension {

// The tables stay null until an init method makes them, which is why the per-state getters and
// setters test for null first.
CCControlButton::CCControlButton()
    : m_currentTitle(nullptr)
    , m_currentTitleColor(ccWHITE)
    , m_doesAdjustBackgroundImage(false)
    , m_titleLabel(nullptr)
    , m_backgroundSprite(nullptr)
    , m_preferredSize(CCSizeZero)
    , m_zoomOnTouchDown(false)
    , m_labelAnchorPoint(CCPointZero)
    , m_isPushed(false)
    , m_bParentInited(false)
    , m_titleDispatchTable(nullptr)
    , m_titleColorDispatchTable(nullptr)
    , m_titleLabelDispatchTable(nullptr)
    , m_backgroundSpriteDispatchTable(nullptr)
    , m_marginV(2)
    , m_marginH(8)
{
}

CCControlButton::~CCControlButton()
{
    CC_SAFE_RELEASE(m_currentTitle);
    CC_SAFE_RELEASE(m_titleLabel);
    CC_SAFE_RELEASE(m_backgroundSprite);
    CC_SAFE_RELEASE(m_titleDispatchTable);
    CC_SAFE_RELEASE(m_titleColorDispatchTable);
    CC_SAFE_RELEASE(m_titleLabelDispatchTable);
    CC_SAFE_RELEASE(m_backgroundSpriteDispatchTable);
}

// ---- creation

bool CCControlButton::init()
{
    return initWithLabelAndBackgroundSprite(CCLabelTTF::create(), CCScale9Sprite::create());
}

bool CCControlButton::initWithLabelAndBackgroundSprite(CCNode* label, CCScale9Sprite* backgroundSprite)
{
    if (!CCControl::init()) {
        return false;
    }
    CCScriptAssert(label != nullptr, "Label must not be nil.");
    CCScriptAssert(backgroundSprite != nullptr, "Background sprite must not be nil.");
    // One object is seen through both interfaces, so both casts must succeed. The test comes
    // before any table is made or any child is added.
    CCLabelProtocol* labelText = dynamic_cast<CCLabelProtocol*>(label);
    CCRGBAProtocol* labelColour = dynamic_cast<CCRGBAProtocol*>(label);
    if (!labelText || !labelColour) {
        // the button reads the label's string and colour: nothing else serves
        return false;
    }

    // Must be set before the setters below, whose calls to needsLayout would otherwise return at
    // once. While the tables are still empty, those layouts simply find no entries to show.
    m_bParentInited = true;
    setTitleDispatchTable(CCDictionary::create());
    setTitleColorDispatchTable(CCDictionary::create());
    setTitleLabelDispatchTable(CCDictionary::create());
    setBackgroundSpriteDispatchTable(CCDictionary::create());

    setTouchEnabled(true);
    m_isPushed = false;
    m_zoomOnTouchDown = true;
    CC_SAFE_RELEASE_NULL(m_currentTitle);
    setAdjustBackgroundImage(true);
    // A zero size also turns the adjusting flag on, so the background follows the title until a
    // caller gives a real size.
    setPreferredSize(CCSizeZero);
    m_zoomOnTouchDown = true;
    // With the anchor point heeded and set to the middle, the button's position means its centre,
    // and the press zoom grows evenly to all sides.
    ignoreAnchorPointForPosition(false);
    setAnchorPoint(CCPoint(0.5f, 0.5f));

    setTitleLabel(label);
    setBackgroundSprite(backgroundSprite);
    // The background table is still empty here, so the loops in setColor and setOpacity visit no
    // sprite.
    setColor(ccc3(255, 255, 255));
    setOpacity(255);
    setOpacityModifyRGB(true);

    // The label's own text and colour become the Normal entries, on which every state without its
    // own falls back. A null text is stored as an empty string, so that Normal does have a title
    // entry.
    const char* text = labelText->getString();
    setTitleForState(CCString::create(text ? text : ""), CCControlStateNormal);
    setTitleColorForState(labelColour->getColor(), CCControlStateNormal);
    setTitleLabelForState(label, CCControlStateNormal);
    setBackgroundSpriteForState(backgroundSprite, CCControlStateNormal);

    // Layouts up to here worked with the constructor's (0, 0) anchor, so the label is anchored at
    // its middle and the button laid out once more.
    setLabelAnchorPoint(CCPoint(0.5f, 0.5f));
    needsLayout();
    return true;
}

bool CCControlButton::initWithTitleAndFontNameAndFontSize(std::string title, const char* fontName, float fontSize)
{
    CCLabelTTF* label = CCLabelTTF::create(title.c_str(), fontName, fontSize);
    return initWithLabelAndBackgroundSprite(label, CCScale9Sprite::create());
}

bool CCControlButton::initWithBackgroundSprite(CCScale9Sprite* sprite)
{
    // The empty label settles the font: needsLayout later writes whatever title the button is
    // given into this same label.
    CCLabelTTF* label = CCLabelTTF::create("", "Arial", 30);
    return initWithLabelAndBackgroundSprite(label, sprite);
}

CCControlButton* CCControlButton::create()
{
    // The unique_ptr owns the button while init runs; the helper is entered only afterwards, with
    // the result of init in hand. The other create methods follow the same pattern.
    std::unique_ptr<CCControlButton> button(new CCControlButton());
    return ccAutoreleasedIfInitialised(button, button->init());
}

CCControlButton* CCControlButton::create(CCNode* label, CCScale9Sprite* backgroundSprite)
{
    std::unique_ptr<CCControlButton> button(new CCControlButton());
    return ccAutoreleasedIfInitialised(button, button->initWithLabelAndBackgroundSprite(label, backgroundSprite));
}

CCControlButton* CCControlButton::create(std::string title, const char* fontName, float fontSize)
{
    std::unique_ptr<CCControlButton> button(new CCControlButton());
    return ccAutoreleasedIfInitialised(button, button->initWithTitleAndFontNameAndFontSize(title, fontName, fontSize));
}

CCControlButton* CCControlButton::create(CCScale9Sprite* sprite)
{
    std::unique_ptr<CCControlButton> button(new CCControlButton());
    return ccAutoreleasedIfInitialised(button, button->initWithBackgroundSprite(sprite));
}

// ---- state

void CCControlButton::setEnabled(bool enabled)
{
    // The base goes first because the layout reads m_eState and must see whatever the call has
    // made of it.
    CCControl::setEnabled(enabled);
    needsLayout();
}

void CCControlButton::setSelected(bool enabled)
{
    CCControl::setSelected(enabled);
    needsLayout();
}

void CCControlButton::setHighlighted(bool enabled)
{
    // The zoom action may hold the last reference to this button: stopping
    // it must not free the button while this call still uses it. (Not while
    // the button is being destroyed: nothing may keep it then.)
    if (retainCount() > 0) {
        // The extra reference is paid back when the autorelease pool drains, so the count ends up
        // where it was.
        retain();
        autorelease();
    }
    // Written before the base call and the layout, since needsLayout picks its entries by
    // m_eState.
    m_eState = enabled ? CCControlStateHighlighted : CCControlStateNormal;
    CCControl::setHighlighted(enabled);

    // A zoom still under way from the last change is stopped first, or two scale actions would
    // pull the button towards different sizes.
    if (getActionByTag(kZoomActionTag)) {
        stopActionByTag(kZoomActionTag);
    }
    needsLayout();
    if (m_zoomOnTouchDown) {
        // Only a highlighted, enabled and unselected button grows. A press runs to 1.1 and the
        // release back to 1.0, each in 0.05 seconds. Both are absolute scales, not factors of the
        // current one.
        const float scale = (isHighlighted() && isEnabled() && !isSelected()) ? 1.1f : 1.0f;
        CCAction* zoom = CCScaleTo::create(0.05f, scale);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
}

void CCControlButton::setAdjustBackgroundImage(bool adjustBackgroundImage)
{
    m_doesAdjustBackgroundImage = adjustBackgroundImage;
    needsLayout();
}

bool CCControlButton::doesAdjustBackgroundImage()
{
    return m_doesAdjustBackgroundImage;
}

// Each margin is added on both sides of the title, so 8 and 2 make the background 16 wider and 4
// taller. They count only while the background adjusts to the title.
void CCControlButton::setMargins(int marginH, int marginV)
{
    m_marginV = marginV;
    m_marginH = marginH;
    needsLayout();
}

void CCControlButton::setPreferredSize(CCSize size)
{
    // Only a size of zero both ways means "follow the title". With one side set, say 120 by 0, the
    // button keeps to the preferred size, and needsLayout fills a missing side from the title.
    if (size.width == 0 && size.height == 0) {
        m_doesAdjustBackgroundImage = true;
    } else {
        m_doesAdjustBackgroundImage = false;
        CCDictElement* item = nullptr;
        // Every state's sprite gets the size, including the hidden ones, so that a later change of
        // state shows a background that already fits.
        CCDICT_FOREACH(m_backgroundSpriteDispatchTable, item)
        {
            static_cast<CCScale9Sprite*>(item->getObject())->setPreferredSize(size);
        }
    }
    m_preferredSize = size;
    needsLayout();
}

void CCControlButton::setLabelAnchorPoint(CCPoint labelAnchorPoint)
{
    // Kept even when there is no label, because needsLayout passes the stored value back in here.
    m_labelAnchorPoint = labelAnchorPoint;
    if (m_titleLabel) {
        m_titleLabel->setAnchorPoint(labelAnchorPoint);
    }
}

void CCControlButton::setTitleLabel(CCNode* label)
{
    // The new label is retained before the old one is released: when both are the same object, the
    // other order could free it in between.
    CC_SAFE_RETAIN(label);
    CC_SAFE_RELEASE(m_titleLabel);
    m_titleLabel = label;
}

void CCControlButton::setBackgroundSprite(CCScale9Sprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_backgroundSprite);
    m_backgroundSprite = sprite;
}

// Each setter generated here swaps only the reference, again retaining before it releases. It
// moves no child nodes and runs no layout.
#define STAGE2D_BUTTON_TABLE_SETTER(name, field) \
    void CCControlButton::name(CCDictionary* var) \
    {                                            \
        CC_SAFE_RETAIN(var);                     \
        CC_SAFE_RELEASE(field);                  \
        field = var;                             \
    }

STAGE2D_BUTTON_TABLE_SETTER(setTitleDispatchTable, m_titleDispatchTable)
STAGE2D_BUTTON_TABLE_SETTER(setTitleColorDispatchTable, m_titleColorDispatchTable)
STAGE2D_BUTTON_TABLE_SETTER(setTitleLabelDispatchTable, m_titleLabelDispatchTable)
STAGE2D_BUTTON_TABLE_SETTER(setBackgroundSpriteDispatchTable, m_backgroundSpriteDispatchTable)

#undef STAGE2D_BUTTON_TABLE_SETTER

// ---- per-state tables

CCString* CCControlButton::getTitleForState(CCControlState state)
{
    if (!m_titleDispatchTable) {
        return CCString::create("");
    }
    // The state is matched as a whole key, not bit by bit. Highlighted is 2 and Selected is 8, but
    // 2 | 8 = 10 matches neither entry and gets Normal's unless 10 was set itself.
    CCString* title = static_cast<CCString*>(m_titleDispatchTable->objectForKey(static_cast<int>(state)));
    if (title) {
        return title;
    }
    // This is null when Normal has no title either; needsLayout then leaves the label's text as it
    // is.
    return static_cast<CCString*>(m_titleDispatchTable->objectForKey(static_cast<int>(CCControlStateNormal)));
}

void CCControlButton::setTitleForState(CCString* title, CCControlState state)
{
    if (!m_titleDispatchTable) {
        return;
    }
    // Held across the removal, because the title passed in may be the very object in the table,
    // with the table's reference its last. A null title just clears the state's own entry, so the
    // state falls back to Normal's.
    CC_SAFE_RETAIN(title);
    m_titleDispatchTable->removeObjectForKey(static_cast<int>(state));
    if (title) {
        m_titleDispatchTable->setObject(title, static_cast<int>(state));
    }
    CC_SAFE_RELEASE(title);
    // A title for another state waits in the table until a layout asks for it.
    if (getState() == state) {
        needsLayout();
    }
}

const ccColor3B CCControlButton::getTitleColorForState(CCControlState state)
{
    if (!m_titleColorDispatchTable) {
        return ccWHITE;
    }
    CCColor3bObject* colour =
        static_cast<CCColor3bObject*>(m_titleColorDispatchTable->objectForKey(static_cast<int>(state)));
    if (colour) {
        return colour->value;
    }
    colour = static_cast<CCColor3bObject*>(
        m_titleColorDispatchTable->objectForKey(static_cast<int>(CCControlStateNormal)));
    // White is the last resort, both here and when there is no table, so a caller always gets a
    // usable colour.
    return colour ? colour->value : ccWHITE;
}

void CCControlButton::setTitleColorForState(ccColor3B color, CCControlState state)
{
    if (!m_titleColorDispatchTable) {
        return;
    }
    // The dictionary holds objects, so the colour is boxed. Autorelease gives up the reference
    // from new and leaves the table's own to keep it.
    CCColor3bObject* colour = new CCColor3bObject(color);
    colour->autorelease();
    m_titleColorDispatchTable->setObject(colour, static_cast<int>(state));
    if (getState() == state) {
        needsLayout();
    }
}

CCNode* CCControlButton::getTitleLabelForState(CCControlState state)
{
    if (!m_titleLabelDispatchTable) {
        return nullptr;
    }
    CCNode* label = static_cast<CCNode*>(m_titleLabelDispatchTable->objectForKey(static_cast<int>(state)));
    if (label) {
        return label;
    }
    return static_cast<CCNode*>(m_titleLabelDispatchTable->objectForKey(static_cast<int>(CCControlStateNormal)));
}

void CCControlButton::setTitleLabelForState(CCNode* titleLabel, CCControlState state)
{
    // A null label is ignored, so this cannot clear a state's entry the way a null title does.
    if (!m_titleLabelDispatchTable || !titleLabel) {
        return;
    }
    // the new label may be the one it replaces
    titleLabel->retain();
    // Looked up directly and not through getTitleLabelForState, whose fallback would return
    // Normal's label for a state without one and so take that label off the button.
    if (CCNode* previous = static_cast<CCNode*>(m_titleLabelDispatchTable->objectForKey(static_cast<int>(state)))) {
        removeChild(previous, true);
        m_titleLabelDispatchTable->removeObjectForKey(static_cast<int>(state));
    }
    m_titleLabelDispatchTable->setObject(titleLabel, static_cast<int>(state));
    // Hidden until a layout picks it, or the labels of several states would show on top of each
    // other.
    titleLabel->setVisible(false);
    titleLabel->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // Backgrounds are added without a z-order of their own choosing here; the 1 keeps titles in
    // front of them, whichever is set first.
    addChild(titleLabel, 1);
    titleLabel->release();

    if (getState() == state) {
        needsLayout();
    }
}

void CCControlButton::setTitleTTFForState(const char* fntFile, CCControlState state)
{
    CCString* title = getTitleForState(state);
    const char* text = title ? title->getCString() : "";
    // The new label starts at size 12 whatever the old one had, so the font must be set before the
    // size: setting size 30 and then the font ends at 12.
    setTitleLabelForState(CCLabelTTF::create(text, fntFile, 12), state);
}

const char* CCControlButton::getTitleTTFForState(CCControlState state)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(getTitleLabelForState(state))) {
        return label->getFontName();
    }
    return "";
}

void CCControlButton::setTitleTTFSizeForState(float size, CCControlState state)
{
    // The label may be Normal's, reached by fallback. The new size then shows in every state that
    // shares that label.
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(getTitleLabelForState(state))) {
        label->setFontSize(size);
    }
}

float CCControlButton::getTitleTTFSizeForState(CCControlState state)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(getTitleLabelForState(state))) {
        return label->getFontSize();
    }
    // A label of another kind, such as a bitmap font one, has no size to report and gives 0.
    return 0;
}

void CCControlButton::setTitleBMFontForState(const char* fntFile, CCControlState state)
{
    CCString* title = getTitleForState(state);
    const char* text = title ? title->getCString() : "";
    setTitleLabelForState(CCLabelBMFont::create(text, fntFile), state);
}

const char* CCControlButton::getTitleBMFontForState(CCControlState state)
{
    if (CCLabelBMFont* label = dynamic_cast<CCLabelBMFont*>(getTitleLabelForState(state))) {
        return label->getFntFile();
    }
    return "";
}

CCScale9Sprite* CCControlButton::getBackgroundSpriteForState(CCControlState state)
{
    if (!m_backgroundSpriteDispatchTable) {
        return nullptr;
    }
    CCScale9Sprite* sprite =
        static_cast<CCScale9Sprite*>(m_backgroundSpriteDispatchTable->objectForKey(static_cast<int>(state)));
    if (sprite) {
        return sprite;
    }
    return static_cast<CCScale9Sprite*>(
        m_backgroundSpriteDispatchTable->objectForKey(static_cast<int>(CCControlStateNormal)));
}

void CCControlButton::setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state)
{
    if (!m_backgroundSpriteDispatchTable || !sprite) {
        return;
    }
    // The same steps as for labels: hold the newcomer, drop only this state's own entry, then add
    // it hidden.
    sprite->retain();
    if (CCNode* previous =
            static_cast<CCNode*>(m_backgroundSpriteDispatchTable->objectForKey(static_cast<int>(state)))) {
        removeChild(previous, true);
        m_backgroundSpriteDispatchTable->removeObjectForKey(static_cast<int>(state));
    }
    m_backgroundSpriteDispatchTable->setObject(sprite, static_cast<int>(state));
    sprite->setVisible(false);
    sprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addChild(sprite);
    sprite->release();

    // setPreferredSize reaches only the sprites in the table at the time, so one that arrives
    // later is given the size here.
    if (m_preferredSize.width != 0 || m_preferredSize.height != 0) {
        // a different size first, so the sprite lays itself out anew
        sprite->setPreferredSize(CCSize(m_preferredSize.width + 1, m_preferredSize.height + 1));
        sprite->setPreferredSize(m_preferredSize);
    }
    if (getState() == state) {
        needsLayout();
    }
}

void CCControlButton::setBackgroundSpriteFrameForState(CCSpriteFrame* spriteFrame, CCControlState state)
{
    // If no sprite can be made from the frame, the setter ignores the null and the state keeps its
    // background.
    setBackgroundSpriteForState(CCScale9Sprite::createWithSpriteFrame(spriteFrame), state);
}

// ---- layout

void CCControlButton::needsLayout()
{
    if (!m_bParentInited) {
        return;
    }
    // The old pair is hidden before the tables are read, since the new state may pick other nodes
    // and the old ones would stay on show.
    if (m_titleLabel) {
        m_titleLabel->setVisible(false);
    }
    if (m_backgroundSprite) {
        m_backgroundSprite->setVisible(false);
    }
    setLabelAnchorPoint(m_labelAnchorPoint);

    CCString* title = getTitleForState(m_eState);
    // The state may pick the same string as before, so it is retained before the current one is
    // released.
    CC_SAFE_RETAIN(title);
    CC_SAFE_RELEASE(m_currentTitle);
    m_currentTitle = title;
    m_currentTitleColor = getTitleColorForState(m_eState);
    setTitleLabel(getTitleLabelForState(m_eState));

    const CCSize& size = getContentSize();
    // Text comes before any measuring, as the label's size depends on it. The position set here
    // uses the old content size, and it is set again once the new size is known.
    if (m_titleLabel) {
        CCLabelProtocol* text = dynamic_cast<CCLabelProtocol*>(m_titleLabel);
        if (text && m_currentTitle) {
            text->setString(m_currentTitle->getCString());
        }
        if (CCRGBAProtocol* colour = dynamic_cast<CCRGBAProtocol*>(m_titleLabel)) {
            colour->setColor(m_currentTitleColor);
        }
        m_titleLabel->setPosition(CCPoint(size.width / 2, size.height / 2));
    }

    setBackgroundSprite(getBackgroundSpriteForState(m_eState));
    if (m_backgroundSprite) {
        m_backgroundSprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    }

    CCSize titleLabelSize;
    if (m_titleLabel) {
        // The bounding box is the label's size in the button's space, so a scaled label counts as
        // large as it looks.
        titleLabelSize = m_titleLabel->boundingBox().size;
    }

    if (m_backgroundSprite) {
        if (m_doesAdjustBackgroundImage) {
            // A title of 60 by 20 with margins 8 and 2 gives a background of 76 by 24.
            m_backgroundSprite->setContentSize(
                CCSize(titleLabelSize.width + m_marginH * 2.0f, titleLabelSize.height + m_marginV * 2.0f));
        } else {
            // A side that is not positive is taken from the title: where the sprite reports 120 by
            // 0 and the title is 20 high, the background becomes 120 by 20.
            CCSize preferred = m_backgroundSprite->getPreferredSize();
            if (preferred.width <= 0) {
                preferred.width = titleLabelSize.width;
            }
            if (preferred.height <= 0) {
                preferred.height = titleLabelSize.height;
            }
            m_backgroundSprite->setContentSize(preferred);
        }
    }

    // The button covers both parts. With both centred on one point, a title of 150 by 20 over a
    // background of 120 by 40 makes a button of 150 by 40.
    const CCRect labelRect = m_titleLabel ? m_titleLabel->boundingBox() : CCRectZero;
    const CCRect backgroundRect = m_backgroundSprite ? m_backgroundSprite->boundingBox() : CCRectZero;
    const CCRect maxRect = CCControlUtils::CCRectUnion(labelRect, backgroundRect);
    setContentSize(CCSize(maxRect.size.width, maxRect.size.height));

    // The content size has just changed, so both parts are centred again before they are shown.
    const CCSize& newSize = getContentSize();
    if (m_titleLabel) {
        m_titleLabel->setPosition(CCPoint(newSize.width / 2, newSize.height / 2));
        m_titleLabel->setVisible(true);
    }
    if (m_backgroundSprite) {
        m_backgroundSprite->setPosition(CCPoint(newSize.width / 2, newSize.height / 2));
        m_backgroundSprite->setVisible(true);
    }
}

// ---- colour and opacity

void CCControlButton::setOpacity(GLubyte opacity)
{
    CCControl::setOpacity(opacity);
    // The sprites of hidden states are changed too, so that a press does not bring back the old
    // opacity.
    CCDictElement* item = nullptr;
    CCDICT_FOREACH(m_backgroundSpriteDispatchTable, item)
    {
        static_cast<CCScale9Sprite*>(item->getObject())->setOpacity(opacity);
    }
}

GLubyte CCControlButton::getOpacity()
{
    return m_cRealOpacity;
}

void CCControlButton::setColor(const ccColor3B& color)
{
    // As with opacity, all states' sprites are painted. Titles get their colour from their own
    // table at each layout.
    CCControl::setColor(color);
    CCDictElement* item = nullptr;
    CCDICT_FOREACH(m_backgroundSpriteDispatchTable, item)
    {
        static_cast<CCScale9Sprite*>(item->getObject())->setColor(color);
    }
}

const ccColor3B& CCControlButton::getColor()
{
    return m_tRealColor;
}

// ---- touches

bool CCControlButton::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    // There is no hit test here: the touch search has already picked this button.
    m_isPushed = true;
    // Notes whether the button is enabled and shown before any handler runs; touchActs compares
    // against this, and a handler may change either.
    touchBegins();
    setHighlighted(true);
    sendActionsForControlEvents(CCControlEventTouchDown);
    // a handler that turned the button off (a cool-down) ends the touch for it
    touchActs();
    // The layer's answer is not used: the button claims the touch whatever a script handler
    // returns.
    CCLayer::ccTouchBegan(pTouch, pEvent);
    return true;
}

void CCControlButton::ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent)
{
    // A touch that no longer acts drops the highlight and goes no further, neither as an event nor
    // to the layer's handler.
    if (!isEnabled() || !m_isPushed || !touchActs() || isSelected()) {
        if (isHighlighted()) {
            setHighlighted(false);
        }
        return;
    }

    // The highlight remembers whether the touch was inside at the last move. Sliding out gives
    // DragExit, then DragOutside for each move out there; coming back gives DragEnter, then
    // DragInside. The highlight changes before the event is sent, so a handler sees the new look.
    const bool inside = isTouchInside(pTouch);
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForControlEvents(CCControlEventTouchDragEnter);
    } else if (inside && isHighlighted()) {
        sendActionsForControlEvents(CCControlEventTouchDragInside);
    } else if (!inside && isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(CCControlEventTouchDragExit);
    } else {
        sendActionsForControlEvents(CCControlEventTouchDragOutside);
    }
    // The handler may have disabled or hidden the button; asking now drops the touch at once
    // instead of at the next phase.
    touchActs();
    CCLayer::ccTouchMoved(pTouch, pEvent);
}

void CCControlButton::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    // A touch the button let go of (it left the stage, or was disabled or
    // hidden since the press) ends without an event: a script touch
    // handler sees it as a cancel.
    const bool bActs = m_isPushed && touchActs();
    // Cleared only once bActs is known, as it is judged from these very flags. Clearing comes
    // before the event, so a handler finds the button already at rest.
    touchEnds();
    m_isPushed = false;
    setHighlighted(false);
    if (bActs && isTouchInside(pTouch)) {
        sendActionsForControlEvents(CCControlEventTouchUpInside);
        CCLayer::ccTouchEnded(pTouch, pEvent);
    } else {
        if (bActs) {
            sendActionsForControlEvents(CCControlEventTouchUpOutside);
        }
        // a script touch handler sees a release outside as a cancel
        CCLayer::ccTouchCancelled(pTouch, pEvent);
    }
}

void CCControlButton::ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent)
{
    // A touch the button let go of ends without a word to its handlers.
    const bool bActs = m_isPushed && touchActs();
    // The same order as in ccTouchEnded: judge, clear, then tell.
    touchEnds();
    m_isPushed = false;
    setHighlighted(false);
    if (bActs) {
        sendActionsForControlEvents(CCControlEventTouchCancel);
    }
    CCLayer::ccTouchCancelled(pTouch, pEvent);
}

void CCControlButton::forgetTouch()
{
    // Without a push there is nothing to undo, so a highlight set by code stays. After this,
    // m_isPushed keeps later moves from acting and makes the end of the touch send no event.
    if (m_isPushed) {
        m_isPushed = false;
        setHighlighted(false);
    }
}

} // namespace extension
} // namespace stage2d
