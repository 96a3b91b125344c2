/*
 * Joins a hue picker and a saturation-brightness picker on one panel into a single control with
 * one colour. m_hsv is the value they share: a change in either picker writes its part there, the
 * layer's colour is worked out from it, and the change is sent on as this control's own value
 * event. setColor runs the other way, from RGB into m_hsv and out to both pickers. The control
 * claims no touches itself.
 */
#include "GUI/CCControlExtension/CCControlColourPicker.h"

#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrameCache.h"

namespace stage2d {
namespace extension {

CCControlColourPicker::CCControlColourPicker()
    : m_colourPicker(nullptr)
    , m_huePicker(nullptr)
    , m_background(nullptr)
{
    m_hsv.h = 0;
    m_hsv.s = 0;
    m_hsv.v = 0;
}

CCControlColourPicker::~CCControlColourPicker()
{
    // the pickers do not retain their targets: let go of this one
    if (m_huePicker) {
        // Done before the releases below: a picker that someone else still holds outlives this
        // object and would otherwise call a target that is gone.
        m_huePicker->removeTargetWithActionForControlEvents(
            this, cccontrol_selector(CCControlColourPicker::hueSliderValueChanged), CCControlEventValueChanged);
    }
    if (m_colourPicker) {
        m_colourPicker->removeTargetWithActionForControlEvents(
            this, cccontrol_selector(CCControlColourPicker::colourSliderValueChanged), CCControlEventValueChanged);
    }
    CC_SAFE_RELEASE(m_background);
    CC_SAFE_RELEASE(m_huePicker);
    CC_SAFE_RELEASE(m_colourPicker);
}

CCControlColourPicker* CCControlColourPicker::create()
{
    CCControlColourPicker* picker = new CCControlColourPicker();
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool CCControlColourPicker::init()
{
    if (!CCControl::init()) {
        return false;
    }
    setTouchEnabled(true);
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
        "extensions/CCControlColourPickerSpriteSheet.plist");
    CCSpriteBatchNode* spriteSheet = CCSpriteBatchNode::create("extensions/CCControlColourPickerSpriteSheet.png");
    if (!spriteSheet) {
        return false;
    }
    addChild(spriteSheet);

    m_hsv.h = 0;
    m_hsv.s = 0;
    m_hsv.v = 0;

    setBackground(CCControlUtils::addSpriteToTargetWithPosAndAnchor("menuColourPanelBackground.png", spriteSheet,
                                                                    CCPointZero, CCPoint(0.5f, 0.5f)));
    if (!m_background) {
        return false;
    }
    // The panel is anchored at its middle, so half its size is taken off to reach its lower left
    // corner. A panel of 200 by 200 at (0, 0) has its corner at (-100, -100), which puts the hue
    // picker at (-92, -92) and the square at (-72, -72).
    const CCSize size = m_background->getContentSize();
    const CCPoint origin(m_background->getPositionX() - size.width * 0.5f,
                         m_background->getPositionY() - size.height * 0.5f);

    setHuePicker(CCControlHuePicker::create(spriteSheet, CCPoint(origin.x + 8, origin.y + 8)));
    setcolourPicker(CCControlSaturationBrightnessPicker::create(spriteSheet, CCPoint(origin.x + 28, origin.y + 28)));
    if (!m_huePicker || !m_colourPicker) {
        return false;
    }
    m_huePicker->addTargetWithActionForControlEvents(
        this, cccontrol_selector(CCControlColourPicker::hueSliderValueChanged), CCControlEventValueChanged);
    m_colourPicker->addTargetWithActionForControlEvents(
        this, cccontrol_selector(CCControlColourPicker::colourSliderValueChanged), CCControlEventValueChanged);

    updateHueAndControlPicker();
    addChild(m_huePicker);
    addChild(m_colourPicker);
    setContentSize(size);
    return true;
}

bool CCControlColourPicker::hitTest(float x, float y)
{
    if (!m_background) {
        return false;
    }
    // The panel's box is in the sprite sheet's space and is carried through the sheet's transform,
    // so x and y are expected in this control's own space. The panel is centred on its position
    // and can reach into negative coordinates.
    CCRect panel = m_background->boundingBox();
    if (CCNode* sheet = m_background->getParent()) {
        panel = CCRectApplyAffineTransform(panel, sheet->nodeToParentTransform());
    }
    return panel.containsPoint(CCPoint(x, y));
}

void CCControlColourPicker::setcolourPicker(CCControlSaturationBrightnessPicker* picker)
{
    CC_SAFE_RETAIN(picker);
    CC_SAFE_RELEASE(m_colourPicker);
    m_colourPicker = picker;
}

void CCControlColourPicker::setHuePicker(CCControlHuePicker* picker)
{
    CC_SAFE_RETAIN(picker);
    CC_SAFE_RELEASE(m_huePicker);
    m_huePicker = picker;
}

void CCControlColourPicker::setBackground(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_background);
    m_background = sprite;
}

void CCControlColourPicker::setColor(const ccColor3B& color)
{
    CCLayerRGBA::setColor(color);
    RGBA rgba;
    // Channels go from 0..255 to 0..1, so 51 becomes 0.2.
    rgba.r = color.r / 255.0;
    rgba.g = color.g / 255.0;
    rgba.b = color.b / 255.0;
    rgba.a = 1.0;
    m_hsv = CCControlUtils::HSVfromRGB(rgba);
    updateHueAndControlPicker();
}

void CCControlColourPicker::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    // The pickers are controls with enabled flags of their own, so they must be switched along.
    // Either is null until init has made it.
    if (m_huePicker) {
        m_huePicker->setEnabled(enabled);
    }
    if (m_colourPicker) {
        m_colourPicker->setEnabled(enabled);
    }
}

void CCControlColourPicker::showPickedColour()
{
    // The casts cut off the fraction: 0.5 * 255 = 127.5 is stored as 127. A grey also carries no
    // hue at all, which is why m_hsv and not the layer's colour stays the reference.
    RGBA rgb = CCControlUtils::RGBfromHSV(m_hsv);
    // set straight on the layer: converting back would disturb the hue
    CCLayerRGBA::setColor(ccc3(static_cast<GLubyte>(rgb.r * 255.0f), static_cast<GLubyte>(rgb.g * 255.0f),
                               static_cast<GLubyte>(rgb.b * 255.0f)));
}

void CCControlColourPicker::hueSliderValueChanged(CCObject* sender, CCControlEvent /*controlEvent*/)
{
    // a script may call this with any sender
    CCControlHuePicker* picker = dynamic_cast<CCControlHuePicker*>(sender);
    if (!picker) {
        return;
    }
    // Only the hue is replaced; saturation and brightness stay as the square last set them.
    m_hsv.h = picker->getHue();
    showPickedColour();
    // its handler may let the picker go: the square follows the hue all the same
    CCObjectHold hold(this);
    sendActionsForControlEvents(CCControlEventValueChanged);
    // Comes after the event and reads m_hsv afresh, so a colour set by the handler is what the
    // pickers end up showing.
    updateControlPicker();
}

void CCControlColourPicker::colourSliderValueChanged(CCObject* sender, CCControlEvent /*controlEvent*/)
{
    CCControlSaturationBrightnessPicker* picker = dynamic_cast<CCControlSaturationBrightnessPicker*>(sender);
    if (!picker) {
        return;
    }
    m_hsv.s = picker->getSaturation();
    m_hsv.v = picker->getBrightness();
    showPickedColour();
    // The colour is already in place when handlers run. This method uses no member after the
    // event, so it needs no hold on the object.
    sendActionsForControlEvents(CCControlEventValueChanged);
}

// A picker made without init, or given null parts, has nothing to move.
void CCControlColourPicker::updateControlPicker()
{
    if (m_huePicker) {
        m_huePicker->setHue(static_cast<float>(m_hsv.h));
    }
    if (m_colourPicker) {
        m_colourPicker->updateWithHSV(m_hsv);
    }
}

void CCControlColourPicker::updateHueAndControlPicker()
{
    // Moving the hue leaves saturation and brightness alone, so updateControlPicker does not touch
    // the square's dragger. Here all three values may be new, and the dragger is moved as well.
    updateControlPicker();
    if (m_colourPicker) {
        m_colourPicker->updateDraggerWithHSV(m_hsv);
    }
}

bool CCControlColourPicker::ccTouchBegan(CCTouch* /*pTouch*/, CCEvent* /*pEvent*/)
{
    // Declines the touch, leaving the two child pickers to take their own.
    return false;
}

} // namespace extension
} // namespace stage2d
