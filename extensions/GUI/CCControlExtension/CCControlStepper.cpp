/*
 * Steps a number up or down when one of two halves is pressed, and keeps stepping while the finger
 * stays down. A press marks the half under the finger and starts a timer; update then steps by the
 * marked half, and the release adds one step of its own. These steps and the value and limit
 * setters meet in setValueWithSendingEvent, which clamps or wraps, recolours the labels and
 * notifies. Leaving the control stops the timer, and coming back starts it afresh.
 */
#include "GUI/CCControlExtension/CCControlStepper.h"

#include <cmath>

#include "CCScheduler.h"
#include "GUI/CCControlExtension/CCControlUtils.h"
#include "label_nodes/CCLabelTTF.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

namespace {
const ccColor3B kLabelEnabled = { 55, 55, 55 };
const ccColor3B kLabelDisabled = { 147, 147, 147 };
// Tints for the two halves: grey marks the pressed one, white lets a picture show its own colours
// again.
const ccColor3B kGrey = { 166, 166, 166 };
const ccColor3B kWhite = { 255, 255, 255 };
const float kAutorepeatDelta = 0.15f;
// Number of ticks after which the repeat steps on each tick instead of on each third.
const int kAutorepeatIncreaseTimeIncrement = 12;

// Scripts can hand in any number: a bad range or step is reported (as a
// script error when an engine takes it) and refused instead of stopping.
void refuse(const char* msg)
{
    if (!cc_assert_script_compatible(msg)) {
        CCLog("Assert failed: %s", msg);
    }
}
} // namespace

CCControlStepper::CCControlStepper()
    : m_pMinusSprite(nullptr)
    , m_pPlusSprite(nullptr)
    , m_pMinusLabel(nullptr)
    , m_pPlusLabel(nullptr)
    , m_dValue(0)
    , m_bContinuous(false)
    , m_bAutorepeat(false)
    , m_bWraps(false)
    , m_dMinimumValue(0)
    , m_dMaximumValue(0)
    , m_dStepValue(0)
    , m_bTouchInsideFlag(false)
    , m_eTouchedPart(kCCControlStepperPartNone)
    , m_nAutorepeatCount(0)
{
}

CCControlStepper::~CCControlStepper()
{
    unscheduleAllSelectors();
    CC_SAFE_RELEASE(m_pMinusSprite);
    CC_SAFE_RELEASE(m_pPlusSprite);
    CC_SAFE_RELEASE(m_pMinusLabel);
    CC_SAFE_RELEASE(m_pPlusLabel);
}

CCControlStepper* CCControlStepper::create(CCSprite* minusSprite, CCSprite* plusSprite)
{
    std::unique_ptr<CCControlStepper> stepper(new CCControlStepper());
    return ccAutoreleasedIfInitialised(stepper, stepper->initWithMinusSpriteAndPlusSprite(minusSprite, plusSprite));
}

bool CCControlStepper::initWithMinusSpriteAndPlusSprite(CCSprite* minusSprite, CCSprite* plusSprite)
{
    if (!CCControl::init()) {
        return false;
    }
    CCScriptAssert(minusSprite != nullptr, "Minus sprite must be not nil");
    CCScriptAssert(plusSprite != nullptr, "Plus sprite must be not nil");
    if (!minusSprite || !plusSprite) {
        return false;
    }
    setTouchEnabled(true);

    // Written straight to the fields: setMinimumValue(0) would be refused on the constructor's
    // range of 0 to 0, and the setters would send value events during the init.
    m_bAutorepeat = true;
    m_bContinuous = true;
    m_dMinimumValue = 0;
    m_dMaximumValue = 100;
    m_dValue = 0;
    m_dStepValue = 1;
    m_bWraps = false;
    ignoreAnchorPointForPosition(false);

    setMinusSprite(minusSprite);
    const CCSize minusSize = minusSprite->getContentSize();
    m_pMinusSprite->setPosition(CCPoint(minusSize.width / 2, minusSize.height / 2));
    addChild(m_pMinusSprite);

    setMinusLabel(CCLabelTTF::create("-", "CourierNewPSMT", 40));
    // The value starts at the minimum, so minus begins greyed out. It is coloured by hand because
    // no setValue runs in this method.
    m_pMinusLabel->setColor(kLabelDisabled);
    // The label is a child of the sprite, so its position is measured inside the sprite, not
    // inside the stepper.
    m_pMinusLabel->setPosition(CCPoint(minusSize.width / 2, minusSize.height / 2));
    m_pMinusSprite->addChild(m_pMinusLabel);

    setPlusSprite(plusSprite);
    const CCSize plusSize = plusSprite->getContentSize();
    // Plus starts where minus ends: with widths of 50 and 60 its centre is at x 80, and the
    // stepper is 110 wide. updateLayoutUsingTouchLocation relies on this when it splits the halves
    // at the width of minus.
    m_pPlusSprite->setPosition(CCPoint(minusSize.width + plusSize.width / 2, minusSize.height / 2));
    addChild(m_pPlusSprite);

    setPlusLabel(CCLabelTTF::create("+", "CourierNewPSMT", 40));
    m_pPlusLabel->setColor(kLabelEnabled);
    m_pPlusLabel->setPosition(CCPoint(plusSize.width / 2, plusSize.height / 2));
    m_pPlusSprite->addChild(m_pPlusLabel);

    CCRect maxRect = CCControlUtils::CCRectUnion(m_pMinusSprite->boundingBox(), m_pPlusSprite->boundingBox());
    setContentSize(CCSize(minusSize.width + plusSize.width, maxRect.size.height));
    return true;
}

void CCControlStepper::setMinusSprite(CCSprite* sprite)
{
    // Retaining first keeps the sprite alive when it is the one already held.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pMinusSprite);
    m_pMinusSprite = sprite;
}

void CCControlStepper::setPlusSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pPlusSprite);
    m_pPlusSprite = sprite;
}

void CCControlStepper::setMinusLabel(CCLabelTTF* label)
{
    CC_SAFE_RETAIN(label);
    CC_SAFE_RELEASE(m_pMinusLabel);
    m_pMinusLabel = label;
}

void CCControlStepper::setPlusLabel(CCLabelTTF* label)
{
    CC_SAFE_RETAIN(label);
    CC_SAFE_RELEASE(m_pPlusLabel);
    m_pPlusLabel = label;
}

// While wrapping, neither end is a dead end, so both labels look enabled and
// setValueWithSendingEvent leaves them alone. After wrapping is turned off, the setValue below
// greys the proper label again. A value event goes out either way.
void CCControlStepper::setWraps(bool wraps)
{
    m_bWraps = wraps;
    if (m_bWraps) {
        if (m_pMinusLabel) {
            m_pMinusLabel->setColor(kLabelEnabled);
        }
        if (m_pPlusLabel) {
            m_pPlusLabel->setColor(kLabelEnabled);
        }
    }
    setValue(m_dValue);
}

// The limits must stay apart, so an equal one is refused too and the old one stays. Order matters
// when both move: to go from 0 to 100 over to 200 to 300, raise the maximum first, as 200 is not
// below 100.
void CCControlStepper::setMinimumValue(double minimumValue)
{
    const bool valid = minimumValue < m_dMaximumValue; // false for NaN too
    if (!valid) {
        refuse("Must be numerically less than maximumValue.");
        return;
    }
    m_dMinimumValue = minimumValue;
    setValue(m_dValue);
}

// The mirror case: to go from 0 to 100 down to -20 to -10, lower the minimum first.
void CCControlStepper::setMaximumValue(double maximumValue)
{
    const bool valid = maximumValue > m_dMinimumValue;
    if (!valid) {
        refuse("Must be numerically greater than minimumValue.");
        return;
    }
    m_dMaximumValue = maximumValue;
    // Pulls a value now out of range back in, and notifies even if it was inside.
    setValue(m_dValue);
}

void CCControlStepper::setValue(double value)
{
    setValueWithSendingEvent(value, true);
}

double CCControlStepper::getValue()
{
    return m_dValue;
}

void CCControlStepper::setStepValue(double stepValue)
{
    const bool valid = stepValue > 0; // false for NaN too
    if (!valid) {
        refuse("Must be numerically greater than 0.");
        return;
    }
    m_dStepValue = stepValue;
}

bool CCControlStepper::isContinuous()
{
    return m_bContinuous;
}

// Wrapping jumps to the opposite limit and drops the excess: on 0 to 100, 105 becomes 0, not 4,
// and -1 becomes 100. Without wrapping, 105 becomes 100. NaN has to be caught first, since it
// would pass both comparisons. The event is sent last, so handlers read the new value.
void CCControlStepper::setValueWithSendingEvent(double value, bool send)
{
    if (std::isnan(value)) {
        value = m_dValue;
    }
    if (value < m_dMinimumValue) {
        value = m_bWraps ? m_dMaximumValue : m_dMinimumValue;
    } else if (value > m_dMaximumValue) {
        value = m_bWraps ? m_dMinimumValue : m_dMaximumValue;
    }
    m_dValue = value;

    if (!m_bWraps) {
        if (m_pMinusLabel) {
            // An exact comparison is enough, because a value beyond a limit has just been replaced
            // by the limit itself.
            m_pMinusLabel->setColor(value == m_dMinimumValue ? kLabelDisabled : kLabelEnabled);
        }
        if (m_pPlusLabel) {
            m_pPlusLabel->setColor(value == m_dMaximumValue ? kLabelDisabled : kLabelEnabled);
        }
    }
    if (send) {
        sendActionsForControlEvents(CCControlEventValueChanged);
    }
}

void CCControlStepper::startAutorepeat()
{
    // Starts at -1 so that the first tick counts as 0 and takes a step. That tick comes after 0.45
    // seconds, three times the interval, which leaves room for a plain tap.
    m_nAutorepeatCount = -1;
    schedule(schedule_selector(CCControlStepper::update), kAutorepeatDelta, kCCRepeatForever,
             kAutorepeatDelta * 3);
}

void CCControlStepper::stopAutorepeat()
{
    unschedule(schedule_selector(CCControlStepper::update));
}

void CCControlStepper::update(float /*dt*/)
{
    // the game may have disabled, hidden or removed the stepper since the
    // last step: the repeat ends there (that of the touch held once the
    // touch acts no more; one the game started itself, once the stepper is
    // disabled, hidden or off the stage)
    const bool bGoesOn = m_bTouchHeld ? touchActs() : isEnabled() && isShownOnStage();
    if (!bGoesOn) {
        forgetTouch();
        return;
    }
    m_nAutorepeatCount++;
    // Counts 0, 3, 6 and 9 step and those between are skipped, so there is a step each 0.45
    // seconds; from count 12 on, each tick of 0.15 seconds steps.
    if (m_nAutorepeatCount < kAutorepeatIncreaseTimeIncrement && m_nAutorepeatCount % 3 != 0) {
        return;
    }
    if (m_eTouchedPart == kCCControlStepperPartMinus) {
        // m_bContinuous decides whether the steps of the repeat are announced; the step at the
        // release is announced in any case.
        setValueWithSendingEvent(m_dValue - m_dStepValue, m_bContinuous);
    } else if (m_eTouchedPart == kCCControlStepperPartPlus) {
        setValueWithSendingEvent(m_dValue + m_dStepValue, m_bContinuous);
    }
    // and so may the handler heard at this step: no step follows, at the
    // next tick or at the release
    touchActs();
}

// The sprites are missing on a stepper never initialised with them.
static void tint(CCSprite* sprite, const ccColor3B& colour)
{
    if (sprite) {
        sprite->setColor(colour);
    }
}

// Minus covers x below its width and plus the rest: with 50, x 49 is minus and x 50 is plus. A
// half whose limit is reached counts as none and is not greyed, so a repeat has nothing to do
// there.
void CCControlStepper::updateLayoutUsingTouchLocation(CCPoint location)
{
    const float minusWidth = m_pMinusSprite ? m_pMinusSprite->getContentSize().width : 0.0f;
    if (location.x < minusWidth && m_dValue > m_dMinimumValue) {
        m_eTouchedPart = kCCControlStepperPartMinus;
        tint(m_pMinusSprite, kGrey);
        tint(m_pPlusSprite, kWhite);
    } else if (location.x >= minusWidth && m_dValue < m_dMaximumValue) {
        m_eTouchedPart = kCCControlStepperPartPlus;
        tint(m_pMinusSprite, kWhite);
        tint(m_pPlusSprite, kGrey);
    } else {
        m_eTouchedPart = kCCControlStepperPartNone;
        tint(m_pMinusSprite, kWhite);
        tint(m_pPlusSprite, kWhite);
    }
}

// The press itself changes no value. A tap steps at the release; a hold of one second steps at
// 0.45 and 0.9 seconds and once more at the release.
bool CCControlStepper::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchBegins();
    updateLayoutUsingTouchLocation(getTouchLocation(pTouch));
    m_bTouchInsideFlag = true;
    if (m_bAutorepeat) {
        startAutorepeat();
    }
    return true;
}

void CCControlStepper::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (!touchActs()) {
        return;
    }
    if (isTouchInside(pTouch)) {
        updateLayoutUsingTouchLocation(getTouchLocation(pTouch));
        // Only a return from outside restarts the repeat. Restarting on each move would reset the
        // count and the delay, and a trembling finger would never get a step.
        if (!m_bTouchInsideFlag) {
            m_bTouchInsideFlag = true;
            if (m_bAutorepeat) {
                startAutorepeat();
            }
        }
    } else {
        m_bTouchInsideFlag = false;
        m_eTouchedPart = kCCControlStepperPartNone;
        tint(m_pMinusSprite, kWhite);
        tint(m_pPlusSprite, kWhite);
        if (m_bAutorepeat) {
            stopAutorepeat();
        }
    }
}

void CCControlStepper::ccTouchEnded(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    // a touch let go of (the stepper left the stage, or was disabled or
    // hidden since the press) takes no last step
    const bool bActs = touchActs();
    // Follows the touchActs call above, whose answer concerns the touch that is closed here.
    touchEnds();
    tint(m_pMinusSprite, kWhite);
    tint(m_pPlusSprite, kWhite);
    if (m_bAutorepeat) {
        stopAutorepeat();
    }
    if (bActs && isTouchInside(pTouch)) {
        CCPoint location = getTouchLocation(pTouch);
        const float minusWidth = m_pMinusSprite ? m_pMinusSprite->getContentSize().width : 0.0f;
        // Goes by the finger's place, not by m_eTouchedPart, so the limits are left to setValue:
        // at 100 of 0 to 100 with wrapping, plus asks for 101 and gets 0.
        setValue(m_dValue + (location.x < minusWidth ? -m_dStepValue : m_dStepValue));
    }
}

void CCControlStepper::ccTouchCancelled(CCTouch* /*pTouch*/, CCEvent* /*pEvent*/)
{
    // No step is taken here, in contrast to ccTouchEnded.
    touchEnds();
    forgetTouch();
}

void CCControlStepper::forgetTouch()
{
    // no step, and no repeat going on by itself once the stepper is back
    stopAutorepeat();
    m_bTouchInsideFlag = false;
    m_eTouchedPart = kCCControlStepperPartNone;
    tint(m_pMinusSprite, kWhite);
    tint(m_pPlusSprite, kWhite);
}

} // namespace extension
} // namespace stage2d
