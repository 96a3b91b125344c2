#ifndef STAGE2D_ACTIONS_CCACTION_H
#define STAGE2D_ACTIONS_CCACTION_H

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCActionInterval;
class CCNode;

// The tag of an action nobody tagged.
enum {
    kCCActionTagInvalid = -1,
};

// Changes a node over time or at once. The protocol: startWithTarget binds
// it and resets its state, step runs once per frame with the frame's delta,
// isDone is asked after every step, stop ends it. update applies the action
// at a progress from 0 to 1. Actions do not retain their target.
class CC_DLL CCAction : public CCObject {
public:
    CCAction();
    virtual ~CCAction();

    static CCAction* create();

    const char* description();

    // Copies only the tag.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    virtual bool isDone();
    virtual void startWithTarget(CCNode* pTarget);
    // Clears the target; the original target stays.
    virtual void stop();
    virtual void step(float dt);
    virtual void update(float time) override;

    CCNode* getTarget() const { return m_pTarget; }
    void setTarget(CCNode* pTarget) { m_pTarget = pTarget; }
    // The node given to the last startWithTarget, kept after stop.
    CCNode* getOriginalTarget() const { return m_pOriginalTarget; }
    void setOriginalTarget(CCNode* pOriginalTarget) { m_pOriginalTarget = pOriginalTarget; }
    int getTag() const { return m_nTag; }
    void setTag(int nTag) { m_nTag = nTag; }

protected:
    CCNode* m_pOriginalTarget;
    CCNode* m_pTarget;
    int m_nTag;
};

// An action with a duration in seconds and, for most kinds, a reverse.
class CC_DLL CCFiniteTimeAction : public CCAction {
public:
    CCFiniteTimeAction();
    virtual ~CCFiniteTimeAction();

    float getDuration() const { return m_fDuration; }
    void setDuration(float duration) { m_fDuration = duration; }

    // A new autoreleased action that undoes or mirrors this one; null when
    // there is none.
    virtual CCFiniteTimeAction* reverse();

protected:
    float m_fDuration;
};

// Runs an interval action with its time scaled by a factor.
class CC_DLL CCSpeed : public CCAction {
public:
    CCSpeed();
    virtual ~CCSpeed();

    // Null for a null action.
    static CCSpeed* create(CCActionInterval* pAction, float fSpeed);
    bool initWithAction(CCActionInterval* pAction, float fSpeed);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual bool isDone() override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void step(float dt) override;
    // Null when the inner action has no reverse.
    virtual CCSpeed* reverse();

    float getSpeed() const { return m_fSpeed; }
    void setSpeed(float fSpeed) { m_fSpeed = fSpeed; }
    CCActionInterval* getInnerAction() const { return m_pInnerAction; }

protected:
    float m_fSpeed;
    CCActionInterval* m_pInnerAction;
};

// Keeps a followed node centred on the screen by moving the node it runs on,
// optionally kept within a world rectangle. Done when the followed node
// stops running.
class CC_DLL CCFollow : public CCAction {
public:
    CCFollow();
    virtual ~CCFollow();

    // A zero rectangle means no boundary. Null for a null followed node.
    static CCFollow* create(CCNode* pFollowedNode, const CCRect& rect = CCRectZero);
    bool initWithTarget(CCNode* pFollowedNode, const CCRect& rect = CCRectZero);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual bool isDone() override;
    virtual void stop() override;
    virtual void step(float dt) override;

    bool isBoundarySet() const { return m_bBoundarySet; }
    void setBoudarySet(bool bValue) { m_bBoundarySet = bValue; }

protected:
    CCNode* m_pobFollowedNode;
    bool m_bBoundarySet;
    bool m_bBoundaryFullyCovered;
    CCPoint m_obHalfScreenSize;
    CCPoint m_obFullScreenSize;
    float m_fLeftBoundary;
    float m_fRightBoundary;
    float m_fTopBoundary;
    float m_fBottomBoundary;
};

NS_CC_END

#endif
