#ifndef STAGE2D_ACTIONS_CCACTIONPROGRESSTIMER_H
#define STAGE2D_ACTIONS_CCACTIONPROGRESSTIMER_H

#include "actions/CCActionInterval.h"

NS_CC_BEGIN

// The progress actions drive a progress timer's percentage; on any other
// node they do nothing.

// From the timer's percentage (100 counts as 0) to a percentage.
class CC_DLL CCProgressTo : public CCActionInterval {
public:
    CCProgressTo();

    static CCProgressTo* create(float duration, float fPercent);
    bool initWithDuration(float duration, float fPercent);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    float m_fTo;
    float m_fFrom;
    bool m_bTargetIsTimer;
};

class CC_DLL CCProgressFromTo : public CCActionInterval {
public:
    CCProgressFromTo();

    static CCProgressFromTo* create(float duration, float fFromPercentage, float fToPercentage);
    bool initWithDuration(float duration, float fFromPercentage, float fToPercentage);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    float m_fTo;
    float m_fFrom;
    bool m_bTargetIsTimer;
};

NS_CC_END

#endif
