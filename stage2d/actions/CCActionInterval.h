#ifndef STAGE2D_ACTIONS_CCACTIONINTERVAL_H
#define STAGE2D_ACTIONS_CCACTIONINTERVAL_H

#include <cstdarg>

#include "actions/CCAction.h"
#include "ccTypes.h"

NS_CC_BEGIN

class CCArray;

// An action that runs for a duration and turns the frame deltas into a
// progress from 0 to 1 handed to update. The first step after a start only
// starts the clock: it gives update(0) whatever the delta.
class CC_DLL CCActionInterval : public CCFiniteTimeAction {
public:
    CCActionInterval();
    virtual ~CCActionInterval();

    // An action of duration d that changes nothing.
    static CCActionInterval* create(float d);
    // A duration of 0 (or not a number) is stored as FLT_EPSILON.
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

// ------------------------------------------------------------ composition
//
// Composites run their inner actions on their own target by calling update
// on them directly. Every factory answers null for a missing inner action,
// and every reverse answers null when an inner action has no reverse.

// One action after the other. The list and array forms fold from the left:
// (a, b, c) runs as ((a, b), c); a single action is padded with an
// ExtraAction.
class CC_DLL CCSequence : public CCActionInterval {
public:
    CCSequence();
    virtual ~CCSequence();

    // Ends at the first null argument; null when the first one is null.
    static CCSequence* create(CCFiniteTimeAction* pAction1, ...) __attribute__((sentinel));
    static CCSequence* createWithVariableList(CCFiniteTimeAction* pAction1, va_list args);
    // Null for a null or empty array, or one holding anything but actions.
    static CCSequence* create(CCArray* arrayOfActions);
    static CCSequence* createWithTwoActions(CCFiniteTimeAction* pActionOne,
                                            CCFiniteTimeAction* pActionTwo);
    bool initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    CCFiniteTimeAction* m_pActions[2];
    float m_split;
    int m_last;
};

// Runs its inner action a number of times. An instant inner action runs
// exactly that many times, all in the frame that completes the repeat; a
// count of 0 runs nothing.
class CC_DLL CCRepeat : public CCActionInterval {
public:
    CCRepeat();
    virtual ~CCRepeat();

    static CCRepeat* create(CCFiniteTimeAction* pAction, unsigned int times);
    bool initWithAction(CCFiniteTimeAction* pAction, unsigned int times);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    virtual bool isDone() override;
    virtual CCActionInterval* reverse() override;

    CCFiniteTimeAction* getInnerAction() const { return m_pInnerAction; }
    void setInnerAction(CCFiniteTimeAction* pAction);
    unsigned int getTimes() const { return m_uTimes; }

protected:
    unsigned int m_uTimes;
    unsigned int m_uTotal;
    float m_fNextDt;
    bool m_bActionInstant;
    CCFiniteTimeAction* m_pInnerAction;
};

// Restarts its inner action whenever it ends; never done.
class CC_DLL CCRepeatForever : public CCActionInterval {
public:
    CCRepeatForever();
    virtual ~CCRepeatForever();

    static CCRepeatForever* create(CCActionInterval* pAction);
    bool initWithAction(CCActionInterval* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void step(float dt) override;
    virtual bool isDone() override;
    virtual CCActionInterval* reverse() override;

    CCActionInterval* getInnerAction() const { return m_pInnerAction; }
    void setInnerAction(CCActionInterval* pAction);

protected:
    CCActionInterval* m_pInnerAction;
};

// Two actions together. The shorter one is followed by a delay so that
// both share the spawn's progress.
class CC_DLL CCSpawn : public CCActionInterval {
public:
    CCSpawn();
    virtual ~CCSpawn();

    static CCSpawn* create(CCFiniteTimeAction* pAction1, ...) __attribute__((sentinel));
    static CCSpawn* createWithVariableList(CCFiniteTimeAction* pAction1, va_list args);
    static CCSpawn* create(CCArray* arrayOfActions);
    static CCSpawn* createWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2);
    bool initWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    CCFiniteTimeAction* m_pOne;
    CCFiniteTimeAction* m_pTwo;
};

// A pause.
class CC_DLL CCDelayTime : public CCActionInterval {
public:
    static CCDelayTime* create(float d);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

// Runs its inner action backwards: update(t) gives it 1 - t.
class CC_DLL CCReverseTime : public CCActionInterval {
public:
    CCReverseTime();
    virtual ~CCReverseTime();

    static CCReverseTime* create(CCFiniteTimeAction* pAction);
    bool initWithAction(CCFiniteTimeAction* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    // A copy of the inner action.
    virtual CCActionInterval* reverse() override;

protected:
    CCFiniteTimeAction* m_pOther;
};

// Runs its inner action on another node than the one it was run on. With
// no forced target it runs as a plain delay.
class CC_DLL CCTargetedAction : public CCActionInterval {
public:
    CCTargetedAction();
    virtual ~CCTargetedAction();

    static CCTargetedAction* create(CCNode* pTarget, CCFiniteTimeAction* pAction);
    bool initWithTarget(CCNode* pTarget, CCFiniteTimeAction* pAction);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    // Stops the inner action only; this action's own target stays set.
    virtual void stop() override;
    virtual void update(float t) override;

    CCNode* getForcedTarget() const { return m_pForcedTarget; }
    void setForcedTarget(CCNode* pForcedTarget);

protected:
    CCNode* m_pForcedTarget;
    CCFiniteTimeAction* m_pAction;
};

// Does nothing and takes no time: the filler of a sequence or spawn made
// from a single action.
class CC_DLL ExtraAction : public CCFiniteTimeAction {
public:
    static ExtraAction* create();

    // Always a new, caller-owned object.
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual void step(float dt) override;
    virtual ExtraAction* reverse() override;
};

// ------------------------------------------------------- property actions
//
// Each drives one property of its target from a start value, read when it
// starts, to an end value. The position actions stack: each update first
// shifts its path by whatever moved the node since its own last update.

// Turns the shorter way round to an absolute angle.
class CC_DLL CCRotateTo : public CCActionInterval {
public:
    CCRotateTo();

    static CCRotateTo* create(float fDuration, float fDeltaAngle);
    bool initWithDuration(float fDuration, float fDeltaAngle);
    virtual bool initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    float m_fDstAngleX;
    float m_fStartAngleX;
    float m_fDiffAngleX;
    float m_fDstAngleY;
    float m_fStartAngleY;
    float m_fDiffAngleY;
};

class CC_DLL CCRotateBy : public CCActionInterval {
public:
    CCRotateBy();

    static CCRotateBy* create(float fDuration, float fDeltaAngle);
    static CCRotateBy* create(float fDuration, float fDeltaAngleX, float fDeltaAngleY);
    bool initWithDuration(float fDuration, float fDeltaAngle);
    bool initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    float m_fAngleX;
    float m_fStartAngleX;
    float m_fAngleY;
    float m_fStartAngleY;
};

class CC_DLL CCMoveBy : public CCActionInterval {
public:
    CCMoveBy();

    static CCMoveBy* create(float duration, const CCPoint& deltaPosition);
    bool initWithDuration(float duration, const CCPoint& deltaPosition);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    CCPoint m_positionDelta;
    CCPoint m_startPosition;
    CCPoint m_previousPosition;
};

// Reverses to a move by the offset measured at its last start.
class CC_DLL CCMoveTo : public CCMoveBy {
public:
    static CCMoveTo* create(float duration, const CCPoint& position);
    bool initWithDuration(float duration, const CCPoint& position);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;

protected:
    CCPoint m_endPosition;
};

// Skews the shorter way round to absolute angles. The start skew X is taken
// modulo 180, the start skew Y modulo 360.
class CC_DLL CCSkewTo : public CCActionInterval {
public:
    CCSkewTo();

    static CCSkewTo* create(float t, float sx, float sy);
    virtual bool initWithDuration(float t, float sx, float sy);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    float m_fSkewX;
    float m_fSkewY;
    float m_fStartSkewX;
    float m_fStartSkewY;
    float m_fEndSkewX;
    float m_fEndSkewY;
    float m_fDeltaX;
    float m_fDeltaY;
};

class CC_DLL CCSkewBy : public CCSkewTo {
public:
    static CCSkewBy* create(float t, float deltaSkewX, float deltaSkewY);
    virtual bool initWithDuration(float t, float sx, float sy) override;

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual CCActionInterval* reverse() override;
};

// Jumps along arcs of the given height, `jumps` of them over the duration,
// while moving by the offset.
class CC_DLL CCJumpBy : public CCActionInterval {
public:
    CCJumpBy();

    static CCJumpBy* create(float duration, const CCPoint& position, float height, unsigned int jumps);
    bool initWithDuration(float duration, const CCPoint& position, float height, unsigned int jumps);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    CCPoint m_startPosition;
    CCPoint m_delta;
    float m_height;
    unsigned int m_nJumps;
    CCPoint m_previousPos;
};

// Reverses to a jump by the offset measured at its last start.
class CC_DLL CCJumpTo : public CCJumpBy {
public:
    CCJumpTo();

    static CCJumpTo* create(float duration, const CCPoint& position, float height, int jumps);
    bool initWithDuration(float duration, const CCPoint& position, float height, unsigned int jumps);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;

protected:
    CCPoint m_destination;
};

// A cubic Bézier path: relative to the start for the By form, absolute for
// the To form.
struct ccBezierConfig {
    CCPoint endPosition;
    CCPoint controlPoint_1;
    CCPoint controlPoint_2;
};

class CC_DLL CCBezierBy : public CCActionInterval {
public:
    CCBezierBy();

    static CCBezierBy* create(float t, const ccBezierConfig& c);
    bool initWithDuration(float t, const ccBezierConfig& c);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    ccBezierConfig m_sConfig;
    CCPoint m_startPosition;
    CCPoint m_previousPosition;
};

// Reverses along the relative path measured at its last start.
class CC_DLL CCBezierTo : public CCBezierBy {
public:
    static CCBezierTo* create(float t, const ccBezierConfig& c);
    bool initWithDuration(float t, const ccBezierConfig& c);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;

protected:
    ccBezierConfig m_sToConfig;
};

class CC_DLL CCScaleTo : public CCActionInterval {
public:
    CCScaleTo();

    static CCScaleTo* create(float duration, float s);
    static CCScaleTo* create(float duration, float sx, float sy);
    bool initWithDuration(float duration, float s);
    bool initWithDuration(float duration, float sx, float sy);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    float m_fStartScaleX;
    float m_fStartScaleY;
    float m_fEndScaleX;
    float m_fEndScaleY;
    float m_fDeltaX;
    float m_fDeltaY;
};

// Scales by factors; a factor of 0 has no reverse.
class CC_DLL CCScaleBy : public CCScaleTo {
public:
    static CCScaleBy* create(float duration, float s);
    static CCScaleBy* create(float duration, float sx, float sy);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual CCActionInterval* reverse() override;
};

// Blinks `times` times and leaves the node as visible as it found it.
class CC_DLL CCBlink : public CCActionInterval {
public:
    CCBlink();

    static CCBlink* create(float duration, unsigned int uBlinks);
    bool initWithDuration(float duration, unsigned int uBlinks);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void stop() override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    unsigned int m_nTimes;
    bool m_bOriginalState;
};

// The colour and opacity actions act only on nodes with a colour and an
// opacity (CCRGBAProtocol); on any other node they do nothing. Values go
// to the node as bytes: truncated to a 32-bit integer, low 8 bits kept, so
// an eased progress outside 0..1 wraps.

class CC_DLL CCFadeIn : public CCActionInterval {
public:
    static CCFadeIn* create(float d);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCFadeOut : public CCActionInterval {
public:
    static CCFadeOut* create(float d);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;
};

class CC_DLL CCFadeTo : public CCActionInterval {
public:
    CCFadeTo();

    static CCFadeTo* create(float duration, GLubyte opacity);
    bool initWithDuration(float duration, GLubyte opacity);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    GLubyte m_toOpacity;
    GLubyte m_fromOpacity;
};

class CC_DLL CCTintTo : public CCActionInterval {
public:
    CCTintTo();

    static CCTintTo* create(float duration, GLubyte red, GLubyte green, GLubyte blue);
    bool initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    ccColor3B m_to;
    ccColor3B m_from;
};

class CC_DLL CCTintBy : public CCActionInterval {
public:
    CCTintBy();

    static CCTintBy* create(float duration, GLshort deltaRed, GLshort deltaGreen, GLshort deltaBlue);
    bool initWithDuration(float duration, GLshort deltaRed, GLshort deltaGreen, GLshort deltaBlue);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCActionInterval* reverse() override;

protected:
    GLshort m_deltaR;
    GLshort m_deltaG;
    GLshort m_deltaB;
    GLshort m_fromR;
    GLshort m_fromG;
    GLshort m_fromB;
};

NS_CC_END

#endif
