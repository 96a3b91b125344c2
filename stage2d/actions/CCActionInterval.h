#ifndef STAGE2D_ACTIONS_CCACTIONINTERVAL_H
#define STAGE2D_ACTIONS_CCACTIONINTERVAL_H

#include "actions/CCAction.h"

NS_CC_BEGIN

// An action that runs for a duration and turns the frame deltas into a
// progress from 0 to 1 handed to update. The first step after a start only
// starts the clock: it gives update(0) whatever the delta.
class CC_DLL CCActionInterval : public CCFiniteTimeAction {
public:
    CCActionInterval();
    virtual ~CCActionInterval();

    // An action of duration d that changes nothing.
    static CCActionInterval* create(float d);
    // A duration of 0 is stored as FLT_EPSILON.
    bool initWithDuration(float d);

    float getElapsed() const { return m_elapsed; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual bool isDone() override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void step(float dt) override;
    // Null: a plain interval action has no reverse.
    virtual CCActionInterval* reverse() override;

    // For actions without an amplitude the rate is ignored and reads 0.
    virtual void setAmplitudeRate(float amp);
    virtual float getAmplitudeRate();

protected:
    float m_elapsed;
    bool m_bFirstTick;
};

NS_CC_END

#endif
