#ifndef STAGE2D_ACTIONS_CCACTIONEASE_H
#define STAGE2D_ACTIONS_CCACTIONEASE_H

#include "actions/CCActionInterval.h"

NS_CC_BEGIN

// Wraps an interval action and changes its pace: update(t) hands the inner
// action update(f(t)) for the class's easing curve f. The ease lasts as long
// as its inner action. A curve value that is not finite (a rate or period a
// script made degenerate) is replaced by the plain progress t. Creating an
// ease around a null action, or reversing one whose inner action has no
// reverse, gives null.
class CC_DLL CCActionEase : public CCActionInterval {
public:
    CCActionEase();
    virtual ~CCActionEase();

    static CCActionEase* create(CCActionInterval* pAction);
    bool initWithAction(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual CCActionInterval* reverse() override;
    virtual CCActionInterval* getInnerAction();

protected:
    // The inner action's update at the eased progress f, or at t when f is
    // not finite.
    void updateInner(float f, float t);

    CCActionInterval* m_pInner;
};

// ---------------------------------------------------------------- rates

// The base of the power curves; its own curve is the plain progress.
class CC_DLL CCEaseRateAction : public CCActionEase {
public:
    CCEaseRateAction();

    static CCEaseRateAction* create(CCActionInterval* pAction, float fRate);
    bool initWithAction(CCActionInterval* pAction, float fRate);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    // 1 / rate: null for a rate of 0.
    virtual CCActionInterval* reverse() override;

    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }

protected:
    float m_fRate;
};

// t ^ rate
class CC_DLL CCEaseIn : public CCEaseRateAction {
public:
    static CCEaseIn* create(CCActionInterval* pAction, float fRate);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// t ^ (1 / rate)
class CC_DLL CCEaseOut : public CCEaseRateAction {
public:
    static CCEaseOut* create(CCActionInterval* pAction, float fRate);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseInOut : public CCEaseRateAction {
public:
    static CCEaseInOut* create(CCActionInterval* pAction, float fRate);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    // Keeps the rate.
    virtual CCActionInterval* reverse() override;
};

// ---------------------------------------------------------- exponential

// Does not reach 1: f(1) = 0.999.
class CC_DLL CCEaseExponentialIn : public CCActionEase {
public:
    static CCEaseExponentialIn* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseExponentialOut : public CCActionEase {
public:
    static CCEaseExponentialOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// Neither end is exact: f(0) = 2^-11, f(1) = 1 - 2^-11.
class CC_DLL CCEaseExponentialInOut : public CCActionEase {
public:
    static CCEaseExponentialInOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// ----------------------------------------------------------------- sine

class CC_DLL CCEaseSineIn : public CCActionEase {
public:
    static CCEaseSineIn* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseSineOut : public CCActionEase {
public:
    static CCEaseSineOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseSineInOut : public CCActionEase {
public:
    static CCEaseSineInOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// -------------------------------------------------------------- elastic

// The base of the spring curves; its own curve is the plain progress and it
// has no reverse.
class CC_DLL CCEaseElastic : public CCActionEase {
public:
    CCEaseElastic();

    static CCEaseElastic* create(CCActionInterval* pAction, float fPeriod = 0.3f);
    bool initWithAction(CCActionInterval* pAction, float fPeriod = 0.3f);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual CCActionInterval* reverse() override;

    float getPeriod() const { return m_fPeriod; }
    void setPeriod(float fPeriod) { m_fPeriod = fPeriod; }

protected:
    float m_fPeriod;
};

class CC_DLL CCEaseElasticIn : public CCEaseElastic {
public:
    static CCEaseElasticIn* create(CCActionInterval* pAction, float fPeriod = 0.3f);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseElasticOut : public CCEaseElastic {
public:
    static CCEaseElasticOut* create(CCActionInterval* pAction, float fPeriod = 0.3f);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// A period of 0 becomes 0.45 (and stays so) on the first eased update.
class CC_DLL CCEaseElasticInOut : public CCEaseElastic {
public:
    static CCEaseElasticInOut* create(CCActionInterval* pAction, float fPeriod = 0.3f);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// --------------------------------------------------------------- bounce

// The base of the bouncing curves; its own curve is the plain progress.
class CC_DLL CCEaseBounce : public CCActionEase {
public:
    static CCEaseBounce* create(CCActionInterval* pAction);

    // Four falling parabolas that meet 1 at their tops.
    float bounceTime(float t);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseBounceIn : public CCEaseBounce {
public:
    static CCEaseBounceIn* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseBounceOut : public CCEaseBounce {
public:
    static CCEaseBounceOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseBounceInOut : public CCEaseBounce {
public:
    static CCEaseBounceInOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// ----------------------------------------------------------------- back

// Dips below 0 before it starts.
class CC_DLL CCEaseBackIn : public CCActionEase {
public:
    static CCEaseBackIn* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// Overshoots 1 before it settles.
class CC_DLL CCEaseBackOut : public CCActionEase {
public:
    static CCEaseBackOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCEaseBackInOut : public CCActionEase {
public:
    static CCEaseBackInOut* create(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

NS_CC_END

#endif
