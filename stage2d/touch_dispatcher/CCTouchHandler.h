#ifndef STAGE2D_TOUCH_DISPATCHER_CCTOUCHHANDLER_H
#define STAGE2D_TOUCH_DISPATCHER_CCTOUCHHANDLER_H

#include "cocoa/CCObject.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

NS_CC_BEGIN

class CCSet;

// One registration with the touch dispatcher: the delegate and its priority.
// The handler keeps the delegate alive (it retains the delegate's object part,
// when the delegate is an engine object) until it is removed.
class CC_DLL CCTouchHandler : public CCObject {
public:
    CCTouchHandler();
    virtual ~CCTouchHandler();

    CCTouchDelegate* getDelegate() { return m_pDelegate; }
    void setDelegate(CCTouchDelegate* pDelegate);

    int getPriority() const { return m_nPriority; }
    void setPriority(int nPriority) { m_nPriority = nPriority; }

    int getEnabledSelectors() const { return m_nEnabledSelectors; }
    void setEnabledSelectors(int nValue) { m_nEnabledSelectors = nValue; }

    virtual bool initWithDelegate(CCTouchDelegate* pDelegate, int nPriority);

    // Autoreleased.
    static CCTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority);

protected:
    CCTouchDelegate* m_pDelegate;
    int m_nPriority;
    int m_nEnabledSelectors;
};

// A handler that gets the touch set of each phase at once.
class CC_DLL CCStandardTouchHandler : public CCTouchHandler {
public:
    CCStandardTouchHandler();
    virtual ~CCStandardTouchHandler();

    // The touches handed to the delegate at their began that have not ended
    // yet: what a cancel of the delegate's touches ends.
    CCSet* getHeldTouches() { return m_pHeldTouches; }

    // Autoreleased; null when init fails.
    static CCStandardTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority);

protected:
    CCSet* m_pHeldTouches;
};

// A handler that is offered one touch at a time and gets the later phases of
// the touches it claimed on began. A swallowing handler keeps the touches it
// claims from the handlers after it.
class CC_DLL CCTargetedTouchHandler : public CCTouchHandler {
public:
    CCTargetedTouchHandler();
    virtual ~CCTargetedTouchHandler();

    bool isSwallowsTouches() const { return m_bSwallowsTouches; }
    void setSwallowsTouches(bool bSwallowsTouches) { m_bSwallowsTouches = bSwallowsTouches; }

    // The touches this handler claimed and that have not ended yet.
    CCSet* getClaimedTouches() { return m_pClaimedTouches; }

    bool initWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow);

    // Autoreleased; null when init fails.
    static CCTargetedTouchHandler* handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow);

protected:
    using CCTouchHandler::initWithDelegate;

    bool m_bSwallowsTouches;
    CCSet* m_pClaimedTouches;
};

NS_CC_END

#endif
