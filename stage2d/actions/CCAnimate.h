#ifndef STAGE2D_ACTIONS_CCANIMATE_H
#define STAGE2D_ACTIONS_CCANIMATE_H

#include <vector>

#include "actions/CCActionInterval.h"

NS_CC_BEGIN

class CCAnimation;
class CCSpriteFrame;

// Plays a frame animation on a sprite: each frame is shown once the progress
// within the current loop passes its start, as often as the animation loops.
// When the animation asks for it, the sprite's frame from the start is put
// back when the action stops. On any node but a sprite it does nothing.
class CC_DLL CCAnimate : public CCActionInterval {
public:
    CCAnimate();
    virtual ~CCAnimate();

    static CCAnimate* create(CCAnimation* pAnimation);
    // The start times are computed here, once: the animation's frame list
    // must not change while the action exists.
    bool initWithAnimation(CCAnimation* pAnimation);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    // Copies of the frames in reverse order.
    virtual CCActionInterval* reverse() override;

    virtual CCAnimation* getAnimation();
    virtual void setAnimation(CCAnimation* pAnimation);

    // The fraction of one loop at which each frame starts.
    const std::vector<float>& getSplitTimes() const { return m_splitTimes; }

protected:
    CCAnimation* m_pAnimation;
    std::vector<float> m_splitTimes;
    int m_nNextFrame;
    CCSpriteFrame* m_pOrigFrame;
    unsigned int m_uExecutedLoops;
    bool m_bTargetIsSprite;
};

NS_CC_END

#endif
