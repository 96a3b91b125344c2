#ifndef STAGE2D_KEYPAD_DISPATCHER_CCKEYPADDELEGATE_H
#define STAGE2D_KEYPAD_DISPATCHER_CCKEYPADDELEGATE_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A receiver of the back and menu keys.
class CC_DLL CCKeypadDelegate {
public:
    virtual ~CCKeypadDelegate() {}

    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// One registration with the keypad dispatcher. It keeps the delegate alive
// (retaining the delegate's object part, when it is an engine object).
class CC_DLL CCKeypadHandler : public CCObject {
public:
    CCKeypadHandler();
    virtual ~CCKeypadHandler();

    CCKeypadDelegate* getDelegate() { return m_pDelegate; }
    void setDelegate(CCKeypadDelegate* pDelegate);

    virtual bool initWithDelegate(CCKeypadDelegate* pDelegate);

    // Autoreleased; null when init fails.
    static CCKeypadHandler* handlerWithDelegate(CCKeypadDelegate* pDelegate);

protected:
    CCKeypadDelegate* m_pDelegate;
};

NS_CC_END

#endif
