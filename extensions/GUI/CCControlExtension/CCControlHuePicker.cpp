/*
 * Turns a touch on a ring into a hue in degrees, and a hue into a slider position on that ring. A
 * touch that lands in the ring's band becomes an angle about the centre, setHue stores it through
 * setHuePercentage, which also moves the slider, and then the value-changed event goes out. A hue
 * set from code takes the same path but sends no event. Positions are in the target node's space,
 * offset by m_startPos.
 */
#include "GUI/CCControlExtension/CCControlHuePicker.h"

#include <cmath>

#include "GUI/CCControlExtension/CCControlUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCControlHuePicker::CCControlHuePicker()
    : m_hue(0)
    , m_huePercentage(0)
    , m_background(nullptr)
    , m_slider(nullptr)
{
}

CCControlHuePicker::~CCControlHuePicker()
{
    CC_SAFE_RELEASE(m_background);
    CC_SAFE_RELEASE(m_slider);
}

CCControlHuePicker* CCControlHuePicker::create(CCNode* target, CCPoint pos)
{
    CCControlHuePicker* picker = new CCControlHuePicker();
    if (!picker->initWithTargetAndPos(target, pos)) {
        // Not yet autoreleased, so it is deleted directly; the destructor releases whichever
        // sprite was found.
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool CCControlHuePicker::initWithTargetAndPos(CCNode* target, CCPoint pos)
{
    if (!CCControl::init()) {
        return false;
    }
    setTouchEnabled(true);
    setBackground(
        CCControlUtils::addSpriteToTargetWithPosAndAnchor("huePickerBackground.png", target, pos, CCPoint(0, 0)));
    setSlider(CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPicker.png", target, pos, CCPoint(0.5f, 0.5f)));
    // the frames belong to the application's sheet; without them there is no picker
    if (!m_background || !m_slider) {
        return false;
    }
    // The middle of the left edge is the side where hue 0 lies; a later setHue moves the slider
    // inward onto its circle.
    m_slider->setPosition(CCPoint(pos.x, pos.y + m_background->boundingBox().size.height * 0.5f));
    setContentSize(m_background->getContentSize());
    m_startPos = pos;
    m_hue = 0.0f;
    m_huePercentage = 0.0f;
    return true;
}

void CCControlHuePicker::setBackground(CCSprite* sprite)
{
    // Retaining before releasing keeps the sprite alive when the one already held is set again.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_background);
    m_background = sprite;
}

void CCControlHuePicker::setSlider(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_slider);
    m_slider = sprite;
}

CCPoint CCControlHuePicker::ringCentre()
{
    const CCSize size = m_background ? m_background->boundingBox().size : CCSizeZero;
    return CCPoint(m_startPos.x + size.width * 0.5f, m_startPos.y + size.height * 0.5f);
}

void CCControlHuePicker::setHue(float hueValue)
{
    m_hue = hueValue;
    // The percentage setter writes m_hue again, so a non-finite hue ends up stored as 0.
    setHuePercentage(m_hue / 360.0f);
}

void CCControlHuePicker::setHuePercentage(float hueValueInPercent)
{
    // an undefined hue (a grey) puts the slider at the ring's start
    if (!std::isfinite(hueValueInPercent)) {
        hueValueInPercent = 0.0f;
    }
    m_huePercentage = hueValueInPercent;
    m_hue = m_huePercentage * 360.0f;
    if (!m_background || !m_slider) {
        return;
    }
    // Hue 0 lies on the left, at -180 degrees, and the half turn undoes the one added in
    // updateSliderPosition. Hue 270 is 0.75 here and gives 90 degrees, straight above the centre.
    const float angleDeg = m_huePercentage * 360.0f - 180.0f;
    const float angle = angleDeg * 0.017453292f;
    const CCPoint centre = ringCentre();
    // The slider's circle is 15 units inside the picture's edge: a picture 200 wide gives a radius
    // of 85.
    const float limit = m_background->boundingBox().size.width * 0.5f - 15.0f;
    m_slider->setPosition(CCPoint(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle)));
}

void CCControlHuePicker::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_slider) {
        m_slider->setOpacity(enabled ? 255 : 128);
    }
}

void CCControlHuePicker::updateSliderPosition(CCPoint location)
{
    const CCPoint centre = ringCentre();
    const float angle = std::atan2(location.y - centre.y, location.x - centre.x);
    // atan2 yields -180 to 180 degrees, so the sum is a hue from 0 to 360. A touch straight above
    // the centre is 90 and becomes 270.
    setHue(angle * 57.29578f + 180.0f);
    // Sent last, so a listener reads the new hue.
    sendActionsForControlEvents(CCControlEventValueChanged);
}

bool CCControlHuePicker::checkSliderPosition(CCPoint location)
{
    const float dx = location.x + 10.0f;
    const float dy = location.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Both ends of the band are open: a distance of 59 or 80 misses, 60 hits.
    if (80 > distance && distance > 59) {
        updateSliderPosition(location);
        return true;
    }
    return false;
}

// The picture lies in the target node, whose space the picker shares (both
// sit at the colour picker's origin).
bool CCControlHuePicker::hitTest(float x, float y)
{
    return m_background && m_background->boundingBox().containsPoint(CCPoint(x, y));
}

// Each value sent during a touch may turn the picker off (its colour
// picker's handler disabling, hiding or removing that): the touch picks
// nothing after that.
bool CCControlHuePicker::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchBegins();
    if (!checkSliderPosition(getTouchLocation(pTouch))) {
        // A refused touch gets no later calls, so the begin is undone here.
        touchEnds();
        return false;
    }
    touchActs();
    return true;
}

void CCControlHuePicker::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        // The result is ignored: a finger that leaves the band changes nothing, and picking goes
        // on when it comes back.
        checkSliderPosition(getTouchLocation(pTouch));
        touchActs();
    }
}

} // namespace extension
} // namespace stage2d
