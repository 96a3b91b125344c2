/*
 * Drives an inner interval action along a curve in place of linear progress. The create methods
 * build through makeEase; each update then computes an eased value and, in the curve classes,
 * passes it with the raw progress to updateInner. Start, stop, copy and reverse use the inner
 * action without a null check, so initWithAction must have succeeded first. Copies go through
 * copyEase, which carries no rate or period, so classes that have one assign it afterwards.
 * Reversing wraps the reversed inner action: sine, exponential, bounce, back and elastic swap In
 * for Out, while CCEaseIn and CCEaseOut keep their class and invert the rate.
 */
#include "actions/CCActionEase.h"

#include <cmath>

#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"

NS_CC_BEGIN

namespace {

const float kHalfPi = 1.5707964f;  // pi / 2 as a float
// Sets how far the back curves leave the 0..1 range: with 1.70158 the lowest value of CCEaseBackIn
// is about -0.1, reached near t = 0.42.
const float kBackOvershoot = 1.70158f;

// A new autoreleased ease of class T, or null when it cannot be made.
template <class T>
T* makeEase(CCActionInterval* pAction)
{
    T* pRet = new T();
    if (pRet->initWithAction(pAction)) {
        return autoreleased(pRet);
    }
    // A failed init has retained nothing and the object was never autoreleased, so it is deleted
    // directly.
    delete pRet;
    return nullptr;
}

// The same for classes whose initWithAction takes a rate or a period as second argument.
template <class T>
T* makeEase(CCActionInterval* pAction, float fParameter)
{
    T* pRet = new T();
    if (pRet->initWithAction(pAction, fParameter)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

// A copy of an ease as class T: the source's tag and duration, around a
// copy of its inner action.
template <class T>
T* copyEase(CCActionInterval* pSource, CCActionInterval* pInner, CCZone* pZone)
{
    CCZoneCopy<T> c(pZone);
    // The qualified call bypasses virtual dispatch; a plain copyWithZone would land in the
    // subclass override that called this helper.
    pSource->CCActionInterval::copyWithZone(c.zone);
    // The qualification is needed here too, because the two-argument initWithAction of the rate
    // and elastic classes hides this one. The autorelease gives up the reference that copy()
    // returned, leaving the one initWithAction retains.
    c.object->CCActionEase::initWithAction(static_cast<CCActionInterval*>(pInner->copy()->autorelease()));
    return c.object;
}

// (value × π) × 2 / period, the angle of the elastic curves
float elasticAngle(float value, float period)
{
    // One period spans a full turn: a value of period / 4 gives pi / 2. A period of 0 gives an
    // infinite or NaN angle, whose sine is NaN, which updateInner then replaces.
    return value * kActionPi * 2 / period;
}

}  // namespace

// ------------------------------------------------------------ CCActionEase

CCActionEase::CCActionEase()
    : m_pInner(nullptr)
{
}

// Gives up the reference taken in initWithAction; the pointer is still null if init never
// succeeded.
CCActionEase::~CCActionEase()
{
    CC_SAFE_RELEASE(m_pInner);
}

CCActionEase* CCActionEase::create(CCActionInterval* pAction)
{
    return makeEase<CCActionEase>(pAction);
}

// Takes the duration from the inner action and shares ownership of it. A null action fails before
// anything is changed, so an earlier inner action stays in place.
bool CCActionEase::initWithAction(CCActionInterval* pAction)
{
    if (!pAction) {
        return false;
    }
    CCActionInterval::initWithDuration(pAction->getDuration());
    // Retained before the old one is released, so that passing the action already held cannot
    // destroy it in between.
    pAction->retain();
    CC_SAFE_RELEASE(m_pInner);
    m_pInner = pAction;
    return true;
}

CCObject* CCActionEase::copyWithZone(CCZone* pZone)
{
    return copyEase<CCActionEase>(this, m_pInner, pZone);
}

// The base runs first because the inner action is started with m_pTarget, the member, and not with
// the parameter.
void CCActionEase::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pInner->startWithTarget(m_pTarget);
}

// Ends in the opposite order to startWithTarget: the inner action first, then the wrapper.
void CCActionEase::stop()
{
    m_pInner->stop();
    CCActionInterval::stop();
}

// Linear pass-through, inherited by the rate, elastic and bounce base classes, which define no
// curve of their own.
void CCActionEase::update(float t)
{
    m_pInner->update(t);
}

// Values outside 0..1 are passed on unclamped, since the back and elastic curves overshoot on
// purpose; just NaN and infinities are swapped for t.
void CCActionEase::updateInner(float f, float t)
{
    m_pInner->update(std::isfinite(f) ? f : t);
}

// If the inner action's reverse is null, create receives null and returns null, so no separate
// check is needed. The reverse methods of the curve classes rely on the same path.
CCActionInterval* CCActionEase::reverse()
{
    return CCActionEase::create(m_pInner->reverse());
}

// Returns a borrowed pointer without an extra retain; a caller that keeps it beyond the life of
// the ease must retain it.
CCActionInterval* CCActionEase::getInnerAction()
{
    return m_pInner;
}

// -------------------------------------------------------- CCEaseRateAction

CCEaseRateAction::CCEaseRateAction()
    : m_fRate(0)
{
}

CCEaseRateAction* CCEaseRateAction::create(CCActionInterval* pAction, float fRate)
{
    return makeEase<CCEaseRateAction>(pAction, fRate);
}

bool CCEaseRateAction::initWithAction(CCActionInterval* pAction, float fRate)
{
    if (!CCActionEase::initWithAction(pAction)) {
        return false;
    }
    m_fRate = fRate;
    return true;
}

CCObject* CCEaseRateAction::copyWithZone(CCZone* pZone)
{
    CCEaseRateAction* pCopy = copyEase<CCEaseRateAction>(this, m_pInner, pZone);
    // copyEase knows nothing of the rate, so without this line the copy would keep the
    // constructor's 0.
    pCopy->m_fRate = m_fRate;
    return pCopy;
}

// The zero test comes before the division. The result is a plain CCEaseRateAction, which is why
// the curve classes override this to keep their own type.
CCActionInterval* CCEaseRateAction::reverse()
{
    return m_fRate == 0 ? nullptr : create(m_pInner->reverse(), 1 / m_fRate);
}

// ---------------------------------------------------------------- CCEaseIn

CCEaseIn* CCEaseIn::create(CCActionInterval* pAction, float fRate)
{
    return makeEase<CCEaseIn>(pAction, fRate);
}

CCObject* CCEaseIn::copyWithZone(CCZone* pZone)
{
    CCEaseIn* pCopy = copyEase<CCEaseIn>(this, m_pInner, pZone);
    pCopy->m_fRate = m_fRate;
    return pCopy;
}

// With rate 2, t = 0.5 gives 0.25, a slow start. A negative rate makes powf infinite at t = 0, and
// updateInner then uses t.
void CCEaseIn::update(float t)
{
    updateInner(powf(t, m_fRate), t);
}

// Here create is CCEaseIn's own, so the class stays and the exponent is inverted: rate 2 becomes
// 0.5, turning t ^ 2 into t ^ 0.5.
CCActionInterval* CCEaseIn::reverse()
{
    return m_fRate == 0 ? nullptr : create(m_pInner->reverse(), 1 / m_fRate);
}

// --------------------------------------------------------------- CCEaseOut

CCEaseOut* CCEaseOut::create(CCActionInterval* pAction, float fRate)
{
    return makeEase<CCEaseOut>(pAction, fRate);
}

CCObject* CCEaseOut::copyWithZone(CCZone* pZone)
{
    CCEaseOut* pCopy = copyEase<CCEaseOut>(this, m_pInner, pZone);
    pCopy->m_fRate = m_fRate;
    return pCopy;
}

// With rate 2, t = 0.5 gives about 0.707, a fast start that slows down.
void CCEaseOut::update(float t)
{
    updateInner(powf(t, 1 / m_fRate), t);
}

CCActionInterval* CCEaseOut::reverse()
{
    return m_fRate == 0 ? nullptr : create(m_pInner->reverse(), 1 / m_fRate);
}

// ------------------------------------------------------------- CCEaseInOut

CCEaseInOut* CCEaseInOut::create(CCActionInterval* pAction, float fRate)
{
    return makeEase<CCEaseInOut>(pAction, fRate);
}

CCObject* CCEaseInOut::copyWithZone(CCZone* pZone)
{
    CCEaseInOut* pCopy = copyEase<CCEaseInOut>(this, m_pInner, pZone);
    pCopy->m_fRate = m_fRate;
    return pCopy;
}

// Each half of the time covers half of the distance, the second mirroring the first. With rate 2,
// t = 0.25 gives u = 0.5 and f = 0.125, and t = 0.75 gives u = 1.5 and f = 0.875. Using 2 - u
// keeps the base of powf from going negative for t up to 1.
void CCEaseInOut::update(float t)
{
    float u = t * 2;
    float f = u < 1 ? 0.5f * powf(u, m_fRate) : 1.0f - 0.5f * powf(2 - u, m_fRate);
    updateInner(f, t);
}

// The curve is symmetric, f(1 - t) = 1 - f(t), so the same rate serves in both directions.
CCActionInterval* CCEaseInOut::reverse()
{
    return create(m_pInner->reverse(), m_fRate);
}

// ----------------------------------------------------- CCEaseExponentialIn

CCEaseExponentialIn* CCEaseExponentialIn::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseExponentialIn>(pAction);
}

CCObject* CCEaseExponentialIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialIn>(this, m_pInner, pZone);
}

void CCEaseExponentialIn::update(float t)
{
    // At t = 0 the formula would give 2^-10 - 0.001, slightly below 0, so that end is set exactly.
    // At t = 0.5 it gives 0.03125 - 0.001 = 0.03025.
    updateInner(t == 0 ? 0 : exp2f(10 * (t - 1)) - 0.001f, t);
}

CCActionInterval* CCEaseExponentialIn::reverse()
{
    return CCEaseExponentialOut::create(m_pInner->reverse());
}

// ---------------------------------------------------- CCEaseExponentialOut

CCEaseExponentialOut* CCEaseExponentialOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseExponentialOut>(pAction);
}

CCObject* CCEaseExponentialOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialOut>(this, m_pInner, pZone);
}

void CCEaseExponentialOut::update(float t)
{
    // At t = 1 the formula would stop at 1 - 2^-10, about 0.999, so the end is set to exactly 1
    // and the inner action finishes fully.
    updateInner(t == 1 ? 1 : 1 - exp2f(-10 * t), t);
}

CCActionInterval* CCEaseExponentialOut::reverse()
{
    return CCEaseExponentialIn::create(m_pInner->reverse());
}

// -------------------------------------------------- CCEaseExponentialInOut

CCEaseExponentialInOut* CCEaseExponentialInOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseExponentialInOut>(pAction);
}

CCObject* CCEaseExponentialInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialInOut>(this, m_pInner, pZone);
}

// The halves meet at 0.5 when t = 0.5; t = 0.25 gives 0.5 * 2^-5 = 0.015625.
void CCEaseExponentialInOut::update(float t)
{
    float u = t * 2;
    float f = u < 1 ? 0.5f * exp2f(10 * (u - 1)) : 0.5f * (2 - exp2f(-10 * (u - 1)));
    updateInner(f, t);
}

CCActionInterval* CCEaseExponentialInOut::reverse()
{
    return create(m_pInner->reverse());
}

// ------------------------------------------------------------ CCEaseSineIn

CCEaseSineIn* CCEaseSineIn::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseSineIn>(pAction);
}

CCObject* CCEaseSineIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineIn>(this, m_pInner, pZone);
}

void CCEaseSineIn::update(float t)
{
    // A quarter of a cosine wave: t = 0.5 gives about 0.293, against 0.707 for the sine of
    // CCEaseSineOut.
    updateInner(1 - cosf(t * kHalfPi), t);
}

CCActionInterval* CCEaseSineIn::reverse()
{
    return CCEaseSineOut::create(m_pInner->reverse());
}

// ----------------------------------------------------------- CCEaseSineOut

CCEaseSineOut* CCEaseSineOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseSineOut>(pAction);
}

CCObject* CCEaseSineOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineOut>(this, m_pInner, pZone);
}

void CCEaseSineOut::update(float t)
{
    updateInner(sinf(t * kHalfPi), t);
}

CCActionInterval* CCEaseSineOut::reverse()
{
    return CCEaseSineIn::create(m_pInner->reverse());
}

// --------------------------------------------------------- CCEaseSineInOut

CCEaseSineInOut* CCEaseSineInOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseSineInOut>(pAction);
}

CCObject* CCEaseSineInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineInOut>(this, m_pInner, pZone);
}

void CCEaseSineInOut::update(float t)
{
    // Half a cosine wave, shifted and scaled to run from 0 to 1: t = 0.25 gives about 0.146 and t
    // = 0.5 gives 0.5.
    updateInner(-0.5f * (cosf(kActionPi * t) - 1), t);
}

CCActionInterval* CCEaseSineInOut::reverse()
{
    return create(m_pInner->reverse());
}

// ----------------------------------------------------------- CCEaseElastic

CCEaseElastic::CCEaseElastic()
    : m_fPeriod(0.3f)
{
}

CCEaseElastic* CCEaseElastic::create(CCActionInterval* pAction, float fPeriod)
{
    return makeEase<CCEaseElastic>(pAction, fPeriod);
}

bool CCEaseElastic::initWithAction(CCActionInterval* pAction, float fPeriod)
{
    if (!CCActionEase::initWithAction(pAction)) {
        return false;
    }
    m_fPeriod = fPeriod;
    return true;
}

CCObject* CCEaseElastic::copyWithZone(CCZone* pZone)
{
    CCEaseElastic* pCopy = copyEase<CCEaseElastic>(this, m_pInner, pZone);
    pCopy->m_fPeriod = m_fPeriod;
    return pCopy;
}

// This base has no In or Out counterpart to switch to; the derived elastic classes override it.
CCActionInterval* CCEaseElastic::reverse()
{
    return nullptr;
}

// --------------------------------------------------------- CCEaseElasticIn

CCEaseElasticIn* CCEaseElasticIn::create(CCActionInterval* pAction, float fPeriod)
{
    return makeEase<CCEaseElasticIn>(pAction, fPeriod);
}

CCObject* CCEaseElasticIn::copyWithZone(CCZone* pZone)
{
    CCEaseElasticIn* pCopy = copyEase<CCEaseElasticIn>(this, m_pInner, pZone);
    pCopy->m_fPeriod = m_fPeriod;
    return pCopy;
}

// A sine wave whose swing grows by 2^(10u) towards the end. The quarter-period shift s puts the
// sine at -1 when u = 0, so the curve arrives at 1. With period 0.3, t = 0.5 gives u = -0.5, a
// sine of 0.5 and f = -0.015625. Both ends bypass the formula to stay exact.
void CCEaseElasticIn::update(float t)
{
    float f = t;
    if (t != 0 && t != 1) {
        float s = m_fPeriod * 0.25f;
        float u = t - 1;
        f = -exp2f(10 * u) * sinf(elasticAngle(u - s, m_fPeriod));
    }
    updateInner(f, t);
}

CCActionInterval* CCEaseElasticIn::reverse()
{
    return CCEaseElasticOut::create(m_pInner->reverse(), m_fPeriod);
}

// -------------------------------------------------------- CCEaseElasticOut

CCEaseElasticOut* CCEaseElasticOut::create(CCActionInterval* pAction, float fPeriod)
{
    return makeEase<CCEaseElasticOut>(pAction, fPeriod);
}

CCObject* CCEaseElasticOut::copyWithZone(CCZone* pZone)
{
    CCEaseElasticOut* pCopy = copyEase<CCEaseElasticOut>(this, m_pInner, pZone);
    pCopy->m_fPeriod = m_fPeriod;
    return pCopy;
}

// Mirror of the In curve: the swing decays around 1 and starts from 0 because the shift makes the
// sine -1 at t = 0. With period 0.3, t = 0.5 gives 1.015625.
void CCEaseElasticOut::update(float t)
{
    float f = t;
    if (t != 0 && t != 1) {
        float s = m_fPeriod * 0.25f;
        f = exp2f(-10 * t) * sinf(elasticAngle(t - s, m_fPeriod)) + 1;
    }
    updateInner(f, t);
}

CCActionInterval* CCEaseElasticOut::reverse()
{
    return CCEaseElasticIn::create(m_pInner->reverse(), m_fPeriod);
}

// ------------------------------------------------------ CCEaseElasticInOut

CCEaseElasticInOut* CCEaseElasticInOut::create(CCActionInterval* pAction, float fPeriod)
{
    return makeEase<CCEaseElasticInOut>(pAction, fPeriod);
}

CCObject* CCEaseElasticInOut::copyWithZone(CCZone* pZone)
{
    CCEaseElasticInOut* pCopy = copyEase<CCEaseElasticInOut>(this, m_pInner, pZone);
    pCopy->m_fPeriod = m_fPeriod;
    return pCopy;
}

void CCEaseElasticInOut::update(float t)
{
    float f = t;
    if (t != 0 && t != 1) {
        if (m_fPeriod == 0) {
            // Written to the member and not to a local, so getPeriod, later copies and reverse see
            // 0.45 from then on.
            m_fPeriod = 0.3f * 1.5f;
        }
        float u = t * 2 - 1;
        float s = m_fPeriod * 0.25f;
        // The first half is the growing wave, the second the decaying one, each at half height. At
        // t = 0.5, u is 0 and the second branch gives -1 * 0.5 + 1 = 0.5, where the first one also
        // ends.
        if (u < 0) {
            f = -0.5f * exp2f(10 * u) * sinf(elasticAngle(u - s, m_fPeriod));
        } else {
            f = exp2f(-10 * u) * sinf(elasticAngle(u - s, m_fPeriod)) * 0.5f + 1;
        }
    }
    updateInner(f, t);
}

CCActionInterval* CCEaseElasticInOut::reverse()
{
    return create(m_pInner->reverse(), m_fPeriod);
}

// ------------------------------------------------------------ CCEaseBounce

CCEaseBounce* CCEaseBounce::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBounce>(pAction);
}

// The factor 7.5625 is 2.75 squared, so the first arc reaches 1 at t = 1 / 2.75. Later arcs are
// centred on their offset and raised by 0.75, 0.9375 and 0.984375, making each rebound shallower.
// For example, t = 0.5 takes the second arc: t becomes about -0.0455 and the result is 0.765625.
float CCEaseBounce::bounceTime(float t)
{
    // the bounds compare in double precision, the offsets are floats
    if (t < 1 / 2.75) {
        return 7.5625f * t * t;
    } else if (t < 2 / 2.75) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    } else if (t < 2.5 / 2.75) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

CCObject* CCEaseBounce::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounce>(this, m_pInner, pZone);
}

CCActionInterval* CCEaseBounce::reverse()
{
    return create(m_pInner->reverse());
}

// ---------------------------------------------------------- CCEaseBounceIn

CCEaseBounceIn* CCEaseBounceIn::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBounceIn>(pAction);
}

CCObject* CCEaseBounceIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceIn>(this, m_pInner, pZone);
}

void CCEaseBounceIn::update(float t)
{
    updateInner(1 - bounceTime(1 - t), t);
}

CCActionInterval* CCEaseBounceIn::reverse()
{
    return CCEaseBounceOut::create(m_pInner->reverse());
}

// --------------------------------------------------------- CCEaseBounceOut

CCEaseBounceOut* CCEaseBounceOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBounceOut>(pAction);
}

CCObject* CCEaseBounceOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceOut>(this, m_pInner, pZone);
}

void CCEaseBounceOut::update(float t)
{
    updateInner(bounceTime(t), t);
}

CCActionInterval* CCEaseBounceOut::reverse()
{
    return CCEaseBounceIn::create(m_pInner->reverse());
}

// ------------------------------------------------------- CCEaseBounceInOut

CCEaseBounceInOut* CCEaseBounceInOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBounceInOut>(pAction);
}

CCObject* CCEaseBounceInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceInOut>(this, m_pInner, pZone);
}

void CCEaseBounceInOut::update(float t)
{
    // The In curve squeezed into the first half and the Out curve into the second: t = 0.25 gives
    // 0.1171875 and t = 0.75 gives 0.8828125.
    float f = t < 0.5f ? (1 - bounceTime(1 - t * 2)) * 0.5f : bounceTime(t * 2 - 1) * 0.5f + 0.5f;
    updateInner(f, t);
}

CCActionInterval* CCEaseBounceInOut::reverse()
{
    return create(m_pInner->reverse());
}

// ------------------------------------------------------------ CCEaseBackIn

CCEaseBackIn* CCEaseBackIn::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBackIn>(pAction);
}

CCObject* CCEaseBackIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackIn>(this, m_pInner, pZone);
}

void CCEaseBackIn::update(float t)
{
    const float overshoot = kBackOvershoot;
    // Negative while t is below overshoot / (overshoot + 1), about 0.63; t = 0.5 gives about
    // -0.088.
    updateInner(t * t * ((overshoot + 1) * t - overshoot), t);
}

CCActionInterval* CCEaseBackIn::reverse()
{
    return CCEaseBackOut::create(m_pInner->reverse());
}

// ----------------------------------------------------------- CCEaseBackOut

CCEaseBackOut* CCEaseBackOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBackOut>(pAction);
}

CCObject* CCEaseBackOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackOut>(this, m_pInner, pZone);
}

// The In curve mirrored by way of u = t - 1, which runs from -1 to 0: t = 0.5 gives about 1.088,
// and t = 1 gives exactly 1.
void CCEaseBackOut::update(float t)
{
    const float overshoot = kBackOvershoot;
    float u = t - 1;
    updateInner(u * u * ((overshoot + 1) * u + overshoot) + 1, t);
}

CCActionInterval* CCEaseBackOut::reverse()
{
    return CCEaseBackIn::create(m_pInner->reverse());
}

// --------------------------------------------------------- CCEaseBackInOut

CCEaseBackInOut* CCEaseBackInOut::create(CCActionInterval* pAction)
{
    return makeEase<CCEaseBackInOut>(pAction);
}

CCObject* CCEaseBackInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackInOut>(this, m_pInner, pZone);
}

void CCEaseBackInOut::update(float t)
{
    // Each half is scaled by 0.5, which would halve the dip as well; the larger overshoot keeps it
    // at about 0.1 beyond either end.
    const float overshoot = kBackOvershoot * 1.525f;
    float u = t * 2;
    float f;
    if (u < 1) {
        f = (u * u * ((overshoot + 1) * u - overshoot)) * 0.5f;
    } else {
        // v runs from -1 to 0 over the second half. At t = 0.5 it is -1 and f is 0.5, which joins
        // the first half without a jump.
        float v = u - 2;
        f = (v * v * ((overshoot + 1) * v + overshoot)) * 0.5f + 1;
    }
    updateInner(f, t);
}

CCActionInterval* CCEaseBackInOut::reverse()
{
    return create(m_pInner->reverse());
}

NS_CC_END
