/*
 * Turns a drag around a centre into a value within a range, shown by the thumb's rotation and the
 * timer's percentage. The start of a touch only stores its location; each move adds the angle
 * swept since the stored point, scaled to the range, so touching the dial does not make the value
 * jump. Changes of value and limits pass through setValue, which clamps, updates both sprites and
 * sends the event. The end or cancelling of a touch restores the thumb's colour and the selected
 * state.
 */
#include "GUI/CCControlExtension/CCControlPotentiometer.h"

#include <algorithm>
#include <cmath>

#include "misc_nodes/CCProgressTimer.h"
#include "sprite_nodes/CCSprite.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCControlPotentiometer::CCControlPotentiometer()
    : m_pThumbSprite(nullptr)
    , m_pProgressTimer(nullptr)
    , m_fValue(0)
    , m_fMinimumValue(0)
    , m_fMaximumValue(0)
{
}

CCControlPotentiometer::~CCControlPotentiometer()
{
    CC_SAFE_RELEASE(m_pThumbSprite);
    CC_SAFE_RELEASE(m_pProgressTimer);
}

CCControlPotentiometer* CCControlPotentiometer::create(const char* backgroundFile, const char* progressFile,
                                                       const char* thumbFile)
{
    CCSprite* track = CCSprite::create(backgroundFile);
    CCSprite* progress = CCSprite::create(progressFile);
    CCSprite* thumb = CCSprite::create(thumbFile);
    // Checked before the timer is made, so that it is never built from a missing sprite.
    if (!track || !progress || !thumb) {
        return nullptr;
    }
    CCProgressTimer* timer = CCProgressTimer::create(progress);
    CCControlPotentiometer* p = new CCControlPotentiometer();
    if (!timer || !p->initWithTrackSprite_ProgressTimer_ThumbSprite(track, timer, thumb)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool CCControlPotentiometer::initWithTrackSprite_ProgressTimer_ThumbSprite(CCSprite* trackSprite,
                                                                           CCProgressTimer* progressTimer,
                                                                           CCSprite* thumbSprite)
{
    if (!CCControl::init() || !trackSprite || !progressTimer || !thumbSprite) {
        return false;
    }
    setTouchEnabled(true);
    setProgressTimer(progressTimer);
    setThumbSprite(thumbSprite);
    // The thumb shares the timer's position, which is also the centre from which touches and
    // angles are measured.
    thumbSprite->setPosition(progressTimer->getPosition());

    // The z-orders decide the stacking, not the order of the calls: track at the bottom, timer
    // above it, thumb on top.
    addChild(thumbSprite, 2);
    addChild(progressTimer, 1);
    addChild(trackSprite);

    setContentSize(trackSprite->getContentSize());

    m_fMinimumValue = 0.0f;
    m_fMaximumValue = 1.0f;
    // Going through setValue brings the timer and thumb to their zero position as well.
    setValue(m_fMinimumValue);
    return true;
}

void CCControlPotentiometer::setEnabled(bool enabled)
{
    CCControl::setEnabled(enabled);
    if (m_pThumbSprite) {
        m_pThumbSprite->setOpacity(enabled ? 255 : 128);
    }
}

void CCControlPotentiometer::setValue(float value)
{
    // NaN would slip through both comparisons below, so the current value stands in for it.
    // Infinities need no such step, as the clamp takes them to a limit.
    if (std::isnan(value)) {
        value = m_fValue;
    }
    value = std::max(value, m_fMinimumValue);
    value = std::min(value, m_fMaximumValue);
    m_fValue = value;

    const float range = m_fMaximumValue - m_fMinimumValue;
    // The share of the range drives both sprites: 15 in a range of 10 to 20 is 0.5, so the timer
    // shows 50 and the thumb turns 180 degrees. An empty range, as before initialisation, gives 0
    // instead of a division by zero.
    const float percent = range > 0 ? (value - m_fMinimumValue) / range : 0.0f;
    if (m_pProgressTimer) {
        m_pProgressTimer->setPercentage(percent * 100.0f);
    }
    if (m_pThumbSprite) {
        m_pThumbSprite->setRotation(percent * 360.0f);
    }
    // Sent on each call, even when the clamped value equals the old one.
    sendActionsForControlEvents(CCControlEventValueChanged);
}

float CCControlPotentiometer::getValue()
{
    return m_fValue;
}

void CCControlPotentiometer::setMinimumValue(float minimumValue)
{
    if (!std::isfinite(minimumValue)) {
        return;
    }
    m_fMinimumValue = minimumValue;
    // Keeps the range from being empty or reversed by pushing the other limit: a minimum of 5
    // against a maximum of 1 makes the maximum 6.
    if (m_fMinimumValue >= m_fMaximumValue) {
        m_fMaximumValue = m_fMinimumValue + 1.0f;
    }
    // The value moves to the maximum here, and to the minimum in setMaximumValue, so a caller who
    // wants a particular value sets it after the limits.
    setValue(m_fMaximumValue);
}

float CCControlPotentiometer::getMinimumValue()
{
    return m_fMinimumValue;
}

void CCControlPotentiometer::setMaximumValue(float maximumValue)
{
    if (!std::isfinite(maximumValue)) {
        return;
    }
    m_fMaximumValue = maximumValue;
    // The mirror case: a maximum of -3 against a minimum of 0 makes the minimum -4.
    if (m_fMaximumValue <= m_fMinimumValue) {
        m_fMinimumValue = m_fMaximumValue - 1.0f;
    }
    setValue(m_fMinimumValue);
}

float CCControlPotentiometer::getMaximumValue()
{
    return m_fMaximumValue;
}

void CCControlPotentiometer::setThumbSprite(CCSprite* sprite)
{
    // Retain comes first so that setting the held sprite again cannot free it. The setter only
    // swaps the reference; it neither adds nor removes a child.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pThumbSprite);
    m_pThumbSprite = sprite;
}

void CCControlPotentiometer::setProgressTimer(CCProgressTimer* timer)
{
    CC_SAFE_RETAIN(timer);
    CC_SAFE_RELEASE(m_pProgressTimer);
    m_pProgressTimer = timer;
}

bool CCControlPotentiometer::isTouchInside(CCTouch* touch)
{
    if (!m_pProgressTimer) {
        return false; // never initialised with its sprites
    }
    CCPoint location = getTouchLocation(touch);
    const float distance = distanceBetweenPointAndPoint(m_pProgressTimer->getPosition(), location);
    const CCSize& size = getContentSize();
    // The dial is the circle that fits the content: a size of 100 by 80 gives a radius of 40, with
    // the edge itself outside.
    return distance < std::min(size.width / 2, size.height / 2);
}

bool CCControlPotentiometer::hitTest(float x, float y)
{
    if (!m_pProgressTimer) {
        return false;
    }
    const CCSize& size = getContentSize();
    return distanceBetweenPointAndPoint(m_pProgressTimer->getPosition(), CCPoint(x, y)) <
           std::min(size.width / 2, size.height / 2);
}

bool CCControlPotentiometer::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchBegins();
    // No value changes and no event is sent yet; that waits for the first move.
    potentiometerBegan(getTouchLocation(pTouch));
    return true;
}

// Each value sent during a touch may turn the potentiometer off: the touch
// turns it no more after that.
void CCControlPotentiometer::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        potentiometerMoved(getTouchLocation(pTouch));
        touchActs();
    }
}

void CCControlPotentiometer::ccTouchEnded(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (touchActs()) {
        touchEnds();
        potentiometerEnded(CCPointZero);
    }
}

void CCControlPotentiometer::ccTouchCancelled(CCTouch* /*pTouch*/, CCEvent* /*pEvent*/)
{
    touchEnds();
    // The reset goes through forgetTouch, which checks the selected state, so it does nothing when
    // no drag is under way.
    forgetTouch();
}

void CCControlPotentiometer::forgetTouch()
{
    // potentiometerBegan sets the selected state and potentiometerEnded clears it, so it marks a
    // drag in progress.
    if (isSelected()) {
        potentiometerEnded(CCPointZero);
    }
}

float CCControlPotentiometer::distanceBetweenPointAndPoint(CCPoint point1, CCPoint point2)
{
    const float dx = point1.x - point2.x;
    const float dy = point1.y - point2.y;
    return std::sqrt(dx * dx + dy * dy);
}

float CCControlPotentiometer::angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(
    CCPoint beginLineA, CCPoint endLineA, CCPoint beginLineB, CCPoint endLineB)
{
    const double a = endLineA.x - beginLineA.x;
    const double b = endLineA.y - beginLineA.y;
    const double c = endLineB.x - beginLineB.x;
    const double d = endLineB.y - beginLineB.y;
    // With x passed first, the angle is measured from straight up and grows clockwise. Turning
    // from up to right is 90 - 0 = 90, so a clockwise drag is positive. A line of no length counts
    // as 0.
    const double atanA = std::atan2(a, b);
    const double atanB = std::atan2(c, d);
    return static_cast<float>((atanA - atanB) * 180.0 / M_PI);
}

void CCControlPotentiometer::potentiometerBegan(CCPoint location)
{
    setSelected(true);
    if (m_pThumbSprite) {
        m_pThumbSprite->setColor(ccc3(166, 166, 166));
    }
    m_tPreviousLocation = location;
}

void CCControlPotentiometer::potentiometerMoved(CCPoint location)
{
    if (!m_pProgressTimer) {
        return;
    }
    const CCPoint centre = m_pProgressTimer->getPosition();
    float angle = angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(centre, location, centre,
                                                                                     m_tPreviousLocation);
    // The angles jump between 180 and -180 straight below the centre. A small clockwise step from
    // 170 to -170 comes out as -340, and adding 360 restores the true 20; the other direction is
    // treated alike.
    if (angle > 180) {
        angle -= 360;
    } else if (angle < -180) {
        angle += 360;
    }
    // A full turn covers the whole range: 90 degrees on a range of 0 to 1 adds 0.25. Turning past
    // a limit is clamped in setValue.
    setValue(m_fValue + angle / 360.0f * (m_fMaximumValue - m_fMinimumValue));
    // Stored even when the value was clamped, so turning back from a limit acts at once, without
    // first unwinding the excess.
    m_tPreviousLocation = location;
}

void CCControlPotentiometer::potentiometerEnded(CCPoint /*location*/)
{
    if (m_pThumbSprite) {
        m_pThumbSprite->setColor(ccc3(255, 255, 255));
    }
    setSelected(false);
}

} // namespace extension
} // namespace stage2d
