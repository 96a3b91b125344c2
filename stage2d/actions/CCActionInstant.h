#ifndef STAGE2D_ACTIONS_CCACTIONINSTANT_H
#define STAGE2D_ACTIONS_CCACTIONINSTANT_H

#include "actions/CCAction.h"
#include "platform/CCTypeInfo.h"

NS_CC_BEGIN

// An action that takes no time: its step is a single update(1), and it is
// done at once. Sequences and repeats run it exactly when its moment comes.
class CC_DLL CCActionInstant : public CCFiniteTimeAction {
public:
    CCActionInstant();
    virtual ~CCActionInstant();

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual bool isDone() override;
    virtual void step(float dt) override;
    virtual void update(float t) override;
    // An autoreleased copy, unless a subclass knows better.
    virtual CCFiniteTimeAction* reverse() override;
};

class CC_DLL CCShow : public CCActionInstant {
public:
    static CCShow* create();

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCFiniteTimeAction* reverse() override;
};

class CC_DLL CCHide : public CCActionInstant {
public:
    static CCHide* create();

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
    virtual CCFiniteTimeAction* reverse() override;
};

// Its own reverse.
class CC_DLL CCToggleVisibility : public CCActionInstant {
public:
    static CCToggleVisibility* create();

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;
};

// The flips act on sprites only; on any other node they do nothing.
class CC_DLL CCFlipX : public CCActionInstant {
public:
    CCFlipX();

    static CCFlipX* create(bool x);
    bool initWithFlipX(bool x);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCFiniteTimeAction* reverse() override;

protected:
    bool m_bFlipX;
    bool m_bTargetIsSprite;
};

class CC_DLL CCFlipY : public CCActionInstant {
public:
    CCFlipY();

    static CCFlipY* create(bool y);
    bool initWithFlipY(bool y);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;
    virtual CCFiniteTimeAction* reverse() override;

protected:
    bool m_bFlipY;
    bool m_bTargetIsSprite;
};

class CC_DLL CCPlace : public CCActionInstant {
public:
    static CCPlace* create(const CCPoint& pos);
    bool initWithPosition(const CCPoint& pos);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;

protected:
    CCPoint m_tPosition;
};

// Calls a member function of a native object, a script function (by its
// handler id), or both, native first. The action owns the handler id: its
// copies get their own id from the script engine, and it gives its id back
// when destroyed. The script engine is called only when one is installed.
class CC_DLL CCCallFunc : public CCActionInstant {
public:
    CCCallFunc();
    virtual ~CCCallFunc();

    static CCCallFunc* create(CCObject* pSelectorTarget, SEL_CallFunc selector);
    static CCCallFunc* create(int nHandler);

    // Retains the new selector target and releases the old one.
    virtual bool initWithTarget(CCObject* pSelectorTarget);
    virtual void execute();

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float t) override;

    CCObject* getTargetCallback() const { return m_pSelectorTarget; }
    void setTargetCallback(CCObject* pSel);
    int getScriptHandler() const { return m_nScriptHandler; }

protected:
    // The handler id for a copy of this action: its own id for the same
    // script function, or 0.
    int copyScriptHandler() const;

    CCObject* m_pSelectorTarget;
    int m_nScriptHandler;
    SEL_CallFunc m_pCallFunc;
};

// As CCCallFunc, handing the action's target node to the callback.
class CC_DLL CCCallFuncN : public CCCallFunc, public TypeInfo {
public:
    CCCallFuncN();

    static CCCallFuncN* create(CCObject* pSelectorTarget, SEL_CallFuncN selector);
    static CCCallFuncN* create(int nHandler);

    using CCCallFunc::initWithTarget;
    virtual bool initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncN selector);
    virtual void execute() override;

    virtual CCObject* copyWithZone(CCZone* pZone) override;

    // A hash of CCCallFunc's run-time type name (its own name is not used).
    virtual long getClassTypeInfo() override;

protected:
    SEL_CallFuncN m_pCallFuncN;
};

NS_CC_END

#endif
