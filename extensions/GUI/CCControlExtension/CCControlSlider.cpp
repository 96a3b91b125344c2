/*
 * Turns a horizontal drag into a number and shows that number as a thumb position and a cropped
 * progress bar. A touch goes through locationFromTouch and valueForLocation into setValue, which
 * clamps and stores the value, redraws through needsLayout and then tells the listeners. A change
 * of the minimum or maximum ends in setValue too, so value, picture and listeners move together.
 * Nothing is laid out until all three sprites are set, which initWithSprites does.
 */
#include "GUI/CCControlExtension/CCControlSlider.h"

#include <algorithm>
#include <cmath>

#include "GUI/CCControlExtension/CCControlUtils.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCControlSlider::CCControlSlider()
    : m_value(0)
    , m_minimumValue(0)
    , m_maximumValue(0)
    , m_minimumAllowedValue(0)
    , m_maximumAllowedValue(0)
    , m_thumbSprite(nullptr)
    , m_progressSprite(nullptr)
    , m_backgroundSprite(nullptr)
{
}

CCControlSlider::~CCControlSlider()
{
    CC_SAFE_RELEASE(m_thumbSprite);
    CC_SAFE_RELEASE(m_progressSprite);
    CC_SAFE_RELEASE(m_backgroundSprite);
}

CCControlSlider* CCControlSlider::create(const char* bgFile, const char* progressFile, const char* thumbFile)
{
    CCSprite* background = CCSprite::create(bgFile);
    CCSprite* progress = CCSprite::create(progressFile);
    CCSprite* thumb = CCSprite::create(thumbFile);
    // an image that does not load is a failed creation, not a stopped program
    if (!background || !progress || !thumb) {
        return nullptr;
    }
    return create(background, progress, thumb);
}

CCControlSlider* CCControlSlider::create(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite)
{
    // The unique_ptr owns the slider while its init runs; the outcome of the init is handed on
    // together with it.
    std::unique_ptr<CCControlSlider> slider(new CCControlSlider());
    return ccAutoreleasedIfInitialised(slider, slider->initWithSprites(backgroundSprite, progressSprite, thumbSprite));
}

bool CCControlSlider::initWithSprites(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite)
{
    if (!CCControl::init()) {
        return false;
    }
    CCScriptAssert(backgroundSprite != nullptr, "Background sprite must be not nil");
    CCScriptAssert(progressSprite != nullptr, "Progress sprite must be not nil");
    CCScriptAssert(thumbSprite != nullptr, "Thumb sprite must be not nil");
    // Needed for the case where the asserts report and let execution go on: the sprites are
    // dereferenced below.
    if (!backgroundSprite || !progressSprite || !thumbSprite) {
        return false;
    }

    ignoreAnchorPointForPosition(false);
    setTouchEnabled(true);
    setBackgroundSprite(backgroundSprite);
    setProgressSprite(progressSprite);
    setThumbSprite(thumbSprite);

    // The size covers both pictures, as a thumb is often taller than its bar: a 200x20 background
    // and a 40x40 thumb with the same centre give 200x40.
    CCRect maxRect = CCControlUtils::CCRectUnion(backgroundSprite->boundingBox(), thumbSprite->boundingBox());
    setContentSize(CCSize(maxRect.size.width, maxRect.size.height));

    const CCSize& size = getContentSize();
    m_backgroundSprite->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_backgroundSprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    addChild(m_backgroundSprite);

    // Anchored at its left edge, so that the width set in needsLayout grows to the right from x 0.
    m_progressSprite->setAnchorPoint(CCPoint(0.0f, 0.5f));
    m_progressSprite->setPosition(CCPoint(0.0f, size.height / 2));
    addChild(m_progressSprite);

    // The height is settled here for good: needsLayout moves the thumb in x only.
    m_thumbSprite->setPosition(CCPoint(0.0f, size.height / 2));
    addChild(m_thumbSprite);

    m_minimumValue = 0.0f;
    m_maximumValue = 1.0f;
    // Has to follow the sprite setters, since needsLayout returns early without them. It puts the
    // thumb at x 0 and crops the progress bar to no width.
    setValue(m_minimumValue);
    return true;
}

void CCControlSlider::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_thumbSprite) {
        m_thumbSprite->setOpacity(enabled ? 255 : 128);
    }
}

// The value is stored before the event goes out, so a handler that calls getValue reads the new
// one. The event is sent even when the value did not change. An infinite value ends at one of the
// limits.
void CCControlSlider::setValue(float value)
{
    // a script may hand in NaN: keep the old value rather than store it
    if (std::isnan(value)) {
        value = m_value;
    }
    if (value < m_minimumValue) {
        value = m_minimumValue;
    }
    if (value > m_maximumValue) {
        value = m_maximumValue;
    }
    m_value = value;
    needsLayout();
    sendActionsForControlEvents(CCControlEventValueChanged);
}

// A minimum at or above the maximum pushes the maximum to one more: 5 on a range of 0 to 1 gives 5
// to 6. The allowed minimum is overwritten as well, so a narrower one must be set after this call.
// NaN and infinities are ignored, as they would spoil the division in needsLayout.
void CCControlSlider::setMinimumValue(float value)
{
    if (!std::isfinite(value)) {
        return;
    }
    m_minimumValue = value;
    m_minimumAllowedValue = value;
    if (m_minimumValue >= m_maximumValue) {
        m_maximumValue = m_minimumValue + 1.0f;
    }
    setValue(m_value);
}

void CCControlSlider::setMaximumValue(float value)
{
    if (!std::isfinite(value)) {
        return;
    }
    m_maximumValue = value;
    m_maximumAllowedValue = value;
    if (m_maximumValue <= m_minimumValue) {
        m_minimumValue = m_maximumValue - 1.0f;
    }
    setValue(m_value);
}

// Only values chosen by touch are held to this limit, in valueForLocation. The stored value is not
// checked again, and setValue does not look at it.
void CCControlSlider::setMinimumAllowedValue(float value)
{
    m_minimumAllowedValue = value;
}

void CCControlSlider::setMaximumAllowedValue(float value)
{
    m_maximumAllowedValue = value;
}

// Retains before it releases, so setting the sprite already held cannot destroy it. The child link
// and the position are the work of initWithSprites, not of this setter.
void CCControlSlider::setThumbSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_thumbSprite);
    m_thumbSprite = sprite;
}

void CCControlSlider::setProgressSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_progressSprite);
    m_progressSprite = sprite;
}

void CCControlSlider::setBackgroundSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_backgroundSprite);
    m_backgroundSprite = sprite;
}

bool CCControlSlider::isTouchInside(CCTouch* touch)
{
    CCPoint location = touch->getLocation();
    if (CCNode* parent = getParent()) {
        location = parent->convertToNodeSpace(location);
    }
    // The box is in the parent's space, hence the conversion above. It grows by half a thumb on
    // each side, because the thumb sticks out that far at both ends: 100 to 300 with a 40 wide
    // thumb becomes 80 to 320.
    CCRect rect = boundingBox();
    if (m_thumbSprite) {
        const float thumbWidth = m_thumbSprite->getContentSize().width;
        rect.size.width += thumbWidth;
        rect.origin.x -= thumbWidth / 2;
    }
    return rect.containsPoint(location);
}

// Holding x between 0 and the background's width keeps the share worked out in valueForLocation
// between 0 and 1, however far the finger strays.
CCPoint CCControlSlider::locationFromTouch(CCTouch* touch)
{
    CCPoint location = convertToNodeSpace(touch->getLocation());
    const float width = m_backgroundSprite ? m_backgroundSprite->getContentSize().width : 0.0f;
    if (location.x < 0) {
        location.x = 0;
    } else if (location.x > width) {
        location.x = width;
    }
    return location;
}

// Each value sent during a touch may turn the slider off: the touch sets
// no value after that.
bool CCControlSlider::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchBegins();
    sliderBegan(locationFromTouch(pTouch));
    touchActs();
    return true;
}

void CCControlSlider::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        sliderMoved(locationFromTouch(pTouch));
        touchActs();
    }
}

void CCControlSlider::ccTouchEnded(CCTouch* /*pTouch*/, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        touchEnds();
        // The point is a filler: sliderEnded reads the thumb's position instead.
        sliderEnded(CCPointZero);
    }
}

void CCControlSlider::ccTouchCancelled(CCTouch* /*pTouch*/, CCEvent* /*pEvent*/)
{
    // Unlike a release, a cancelled touch sends no last value; it only loses its tint and
    // selection.
    touchEnds();
    forgetTouch();
}

void CCControlSlider::forgetTouch()
{
    // the value stays where the touch left it
    if (isSelected()) {
        if (m_thumbSprite) {
            m_thumbSprite->setColor(ccc3(255, 255, 255));
        }
        setSelected(false);
    }
}

// With a range of 0 to 10, a value of 2.5 and a background 200 wide, the share is 0.25, so the
// thumb goes to x 50 and the progress bar is 50 wide. A range of zero, as after construction,
// counts as share 0 instead of dividing by it.
void CCControlSlider::needsLayout()
{
    if (!m_thumbSprite || !m_backgroundSprite || !m_progressSprite) {
        return;
    }
    const float range = m_maximumValue - m_minimumValue;
    const float percent = range != 0 ? (m_value - m_minimumValue) / range : 0.0f;
    CCPoint pos = m_thumbSprite->getPosition();
    pos.x = percent * m_backgroundSprite->getContentSize().width;
    m_thumbSprite->setPosition(pos);

    // The bar is cropped, not scaled, so its picture is not squeezed. The rotation flag is passed
    // back unchanged for a frame stored sideways in an atlas.
    CCRect textureRect = m_progressSprite->getTextureRect();
    textureRect = CCRect(textureRect.origin.x, textureRect.origin.y, pos.x, textureRect.size.height);
    m_progressSprite->setTextureRect(textureRect, m_progressSprite->isTextureRectRotated(), textureRect.size);
}

void CCControlSlider::sliderBegan(CCPoint location)
{
    // Set before the value is sent: forgetTouch takes the tint off only while the slider is
    // selected.
    setSelected(true);
    if (m_thumbSprite) {
        m_thumbSprite->setColor(ccc3(166, 166, 166));
    }
    setValue(valueForLocation(location));
}

void CCControlSlider::sliderMoved(CCPoint location)
{
    setValue(valueForLocation(location));
}

void CCControlSlider::sliderEnded(CCPoint /*location*/)
{
    if (isSelected() && m_thumbSprite) {
        // Sends the value once more at release, worked back from where the thumb stands.
        setValue(valueForLocation(m_thumbSprite->getPosition()));
    }
    if (m_thumbSprite) {
        m_thumbSprite->setColor(ccc3(255, 255, 255));
    }
    setSelected(false);
}

// The inverse of needsLayout, with the allowed limits on top. For a range of 0 to 10, allowed 2 to
// 8 and a width of 200, x 50 gives 2.5, x 190 gives 9.5 and is cut to 8, and x 10 gives 0.5 and is
// raised to 2.
float CCControlSlider::valueForLocation(CCPoint location)
{
    const float width = m_backgroundSprite ? m_backgroundSprite->getContentSize().width : 0.0f;
    // a background without width has no positions: it stands for the minimum
    const float percent = width > 0 ? location.x / width : 0.0f;
    float value = m_minimumValue + percent * (m_maximumValue - m_minimumValue);
    value = std::min(value, m_maximumAllowedValue);
    value = std::max(value, m_minimumAllowedValue);
    return value;
}

} // namespace extension
} // namespace stage2d
