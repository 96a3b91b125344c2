/*
 * Maps a point on a round picture to a saturation and a brightness, and maps such a pair back to a
 * dragger position. Touches inside the disc go to updateSliderPosition, which places the dragger
 * and reads both values from a square box within the picture; the event follows. From code,
 * updateWithHSV tints the background and updateDraggerWithHSV feeds a computed point through the
 * same updateSliderPosition. These methods use the sprites without a null check, so initialisation
 * must have succeeded first.
 */
#include "GUI/CCControlExtension/CCControlSaturationBrightnessPicker.h"

#include <cmath>

#include "sprite_nodes/CCSprite.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCControlSaturationBrightnessPicker::CCControlSaturationBrightnessPicker()
    : m_saturation(0)
    , m_brightness(0)
    , m_background(nullptr)
    , m_overlay(nullptr)
    , m_shadow(nullptr)
    , m_slider(nullptr)
    , boxPos(0)
    , boxSize(0)
{
}

CCControlSaturationBrightnessPicker::~CCControlSaturationBrightnessPicker()
{
    CC_SAFE_RELEASE(m_background);
    CC_SAFE_RELEASE(m_overlay);
    CC_SAFE_RELEASE(m_shadow);
    CC_SAFE_RELEASE(m_slider);
}

CCControlSaturationBrightnessPicker* CCControlSaturationBrightnessPicker::create(CCNode* target, CCPoint pos)
{
    CCControlSaturationBrightnessPicker* picker = new CCControlSaturationBrightnessPicker();
    if (!picker->initWithTargetAndPos(target, pos)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool CCControlSaturationBrightnessPicker::initWithTargetAndPos(CCNode* target, CCPoint pos)
{
    if (!CCControl::init()) {
        return false;
    }
    setTouchEnabled(true);
    m_background =
        CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPickerBackground.png", target, pos, CCPoint(0, 0));
    m_overlay =
        CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPickerOverlay.png", target, pos, CCPoint(0, 0));
    m_shadow = CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPickerShadow.png", target, pos, CCPoint(0, 0));
    m_slider =
        CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPicker.png", target, pos, CCPoint(0.5f, 0.5f));
    // The retains run before the check below, so the destructor's releases balance even if one
    // sprite is missing; the macros skip null pointers.
    CC_SAFE_RETAIN(m_background);
    CC_SAFE_RETAIN(m_overlay);
    CC_SAFE_RETAIN(m_shadow);
    CC_SAFE_RETAIN(m_slider);
    if (!m_background || !m_overlay || !m_shadow || !m_slider) {
        return false;
    }
    m_startPos = pos;
    // The box starts this far from the picture's lower left corner on both axes.
    boxPos = 35;
    // Half the width, cut to a whole number: 201 gives 100.
    boxSize = static_cast<int>(m_background->getContentSize().width / 2);
    setContentSize(m_background->getContentSize());
    return true;
}

void CCControlSaturationBrightnessPicker::updateWithHSV(HSV hsv)
{
    HSV hsvTemp;
    // Saturation and brightness are held at 1, so the background shows the pure hue whatever the
    // picked colour is.
    hsvTemp.s = 1;
    hsvTemp.h = hsv.h;
    hsvTemp.v = 1;
    RGBA rgb = CCControlUtils::RGBfromHSV(hsvTemp);
    // Scales 0 to 1 up to 0 to 255 and drops the fraction, so 0.5 becomes 127.
    m_background->setColor(ccc3(static_cast<GLubyte>(rgb.r * 255.0f), static_cast<GLubyte>(rgb.g * 255.0f),
                                static_cast<GLubyte>(rgb.b * 255.0f)));
}

void CCControlSaturationBrightnessPicker::updateDraggerWithHSV(HSV hsv)
{
    // A non-finite part would make the position NaN, so it counts as 0.
    const double s = std::isfinite(hsv.s) ? hsv.s : 0.0;
    const double v = std::isfinite(hsv.v) ? hsv.v : 0.0;
    // Saturation runs from right to left, brightness upwards. With the start at 0 and a box of
    // 100, s 0.25 and v 0.5 give x = 35 + 75 = 110 and y = 35 + 50 = 85.
    CCPoint pos(static_cast<float>(m_startPos.x + boxPos + (boxSize * (1 - s))),
                static_cast<float>(m_startPos.y + boxPos + (boxSize * v)));
    updateSliderPosition(pos);
}

CCPoint CCControlSaturationBrightnessPicker::centre()
{
    const CCSize size = m_background->boundingBox().size;
    // The sprites are anchored at their lower left corner, so half the drawn size leads from
    // m_startPos to the middle.
    return CCPoint(m_startPos.x + size.width * 0.5f, m_startPos.y + size.height * 0.5f);
}

void CCControlSaturationBrightnessPicker::updateSliderPosition(CCPoint sliderPosition)
{
    // the dragger stays on the round part of the art
    const CCPoint c = centre();
    const float dx = sliderPosition.x - c.x;
    const float dy = sliderPosition.y - c.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    const float limit = m_background->boundingBox().size.width * 0.5f;
    // A point beyond the disc is pulled back to its rim in the same direction. Touches have
    // already passed this limit, so it matters for points computed from a colour.
    if (dist > limit) {
        sliderPosition.x = c.x + limit * std::cos(angle);
        sliderPosition.y = c.y + limit * std::sin(angle);
    }
    // Placed before the clamping to the box: the dragger may rest on the disc outside the box,
    // while the values come from the nearest point within it.
    m_slider->setPosition(sliderPosition);

    const float left = m_startPos.x + boxPos;
    const float bottom = m_startPos.y + boxPos;
    // On the right x stops one unit before the edge, so with a box of 100 the lowest saturation is
    // 0.01. Brightness has no such gap and reaches both 0 and 1.
    if (sliderPosition.x < left) {
        sliderPosition.x = left;
    } else if (sliderPosition.x > left + boxSize - 1) {
        sliderPosition.x = left + boxSize - 1;
    }
    if (sliderPosition.y < bottom) {
        sliderPosition.y = bottom;
    } else if (sliderPosition.y > bottom + boxSize) {
        sliderPosition.y = bottom + boxSize;
    }
    // A picture less than 2 wide gives a box of 0, which must not reach the divisions below.
    if (boxSize <= 0) {
        m_saturation = 0;
        m_brightness = 0;
        return;
    }
    // The inverse of updateDraggerWithHSV: x = 110 with left at 35 and a box of 100 gives 1 - 0.75
    // = 0.25.
    m_saturation = 1.0f - std::fabs((left - sliderPosition.x) / static_cast<float>(boxSize));
    m_brightness = std::fabs((bottom - sliderPosition.y) / static_cast<float>(boxSize));
}

bool CCControlSaturationBrightnessPicker::checkSliderPosition(CCPoint location)
{
    const CCPoint c = centre();
    const float dx = location.x - c.x;
    const float dy = location.y - c.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    if (dist <= m_background->boundingBox().size.width * 0.5f) {
        updateSliderPosition(location);
        // Sent here and not in updateSliderPosition, so moving the dragger from code notifies
        // nobody.
        sendActionsForControlEvents(CCControlEventValueChanged);
        return true;
    }
    return false;
}

void CCControlSaturationBrightnessPicker::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_slider) {
        m_slider->setOpacity(enabled ? 255 : 128);
    }
}

bool CCControlSaturationBrightnessPicker::hitTest(float x, float y)
{
    if (!m_background) {
        return false;
    }
    const CCPoint c = centre();
    const float dx = x - c.x;
    const float dy = y - c.y;
    const float radius = m_background->boundingBox().size.width * 0.5f;
    // Comparing squares spares the root; the rim counts as inside, as it does in
    // checkSliderPosition.
    return dx * dx + dy * dy <= radius * radius;
}

// Each value sent during a touch may turn the picker off (its colour
// picker's handler disabling, hiding or removing that): the touch picks
// nothing after that.
bool CCControlSaturationBrightnessPicker::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchBegins();
    if (!checkSliderPosition(getTouchLocation(pTouch))) {
        // Undoes touchBegins, because a refused touch brings no end call.
        touchEnds();
        return false;
    }
    touchActs();
    return true;
}

void CCControlSaturationBrightnessPicker::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        // Outside the disc this changes nothing, so the last pick stands until the finger returns.
        checkSliderPosition(getTouchLocation(pTouch));
        touchActs();
    }
}

} // namespace extension
} // namespace stage2d
