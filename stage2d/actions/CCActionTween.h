#ifndef STAGE2D_ACTIONS_CCACTIONTWEEN_H
#define STAGE2D_ACTIONS_CCACTIONTWEEN_H

#include <string>

#include "actions/CCActionInterval.h"

NS_CC_BEGIN

// A node that takes a named float value from a tween.
class CC_DLL CCActionTweenDelegate {
public:
    virtual ~CCActionTweenDelegate() {}
    virtual void updateTweenAction(float value, const char* key) = 0;
};

// Hands its target a named value running from `from` to `to`. Targets that
// are not tween delegates are left alone.
class CC_DLL CCActionTween : public CCActionInterval {
public:
    CCActionTween();

    // Null for a null key.
    static CCActionTween* create(float aDuration, const char* key, float from, float to);
    bool initWithDuration(float aDuration, const char* key, float from, float to);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    std::string m_strKey;
    float m_fFrom;
    float m_fTo;
    float m_fDelta;
};

NS_CC_END

#endif
