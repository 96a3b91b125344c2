#ifndef STAGE2D_TOUCH_DISPATCHER_CCTOUCHDELEGATEPROTOCOL_H
#define STAGE2D_TOUCH_DISPATCHER_CCTOUCHDELEGATEPROTOCOL_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCTouch;
class CCEvent;
class CCSet;

// A receiver of single touches (targeted) and of touch sets (standard). A
// targeted receiver claims a touch by answering true to its began; only
// claimed touches bring it the later phases.
class CC_DLL CCTouchDelegate {
public:
    CCTouchDelegate() {}
    virtual ~CCTouchDelegate() {}

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) { return false; }
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) {}
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) {}
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) {}

    virtual void ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent) {}
    virtual void ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent) {}
    virtual void ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent) {}
    virtual void ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent) {}
};

// What the GL view hands its touch sets to, one call per phase; the touch
// dispatcher implements it. The event is always null.
class CC_DLL EGLTouchDelegate {
public:
    virtual void touchesBegan(CCSet* touches, CCEvent* pEvent) = 0;
    virtual void touchesMoved(CCSet* touches, CCEvent* pEvent) = 0;
    virtual void touchesEnded(CCSet* touches, CCEvent* pEvent) = 0;
    virtual void touchesCancelled(CCSet* touches, CCEvent* pEvent) = 0;

    virtual ~EGLTouchDelegate() {}
};

NS_CC_END

#endif
