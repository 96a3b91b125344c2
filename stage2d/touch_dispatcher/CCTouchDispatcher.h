#ifndef STAGE2D_TOUCH_DISPATCHER_CCTOUCHDISPATCHER_H
#define STAGE2D_TOUCH_DISPATCHER_CCTOUCHDISPATCHER_H

#include "cocoa/CCObject.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

NS_CC_BEGIN

class CCArray;
class CCTouchHandler;
struct _ccCArray;

// Touch phases, as the dispatcher, the layers and the script engine number
// them.
enum {
    CCTOUCHBEGAN,
    CCTOUCHMOVED,
    CCTOUCHENDED,
    CCTOUCHCANCELLED,

    ccTouchMax,
};

struct ccTouchHandlerHelperData {
    // the phase handed to the delegates
    int m_type;
};

// Hands the view's touch sets to the registered delegates. Each touch is
// offered first to the targeted handlers, one touch at a time in ascending
// priority; the touches none of them swallowed then go to the standard
// handlers as a set. Registrations changed while a dispatch is under way
// (from a delegate's callback) take effect when it ends. A delegate that is
// a node of a scene a switch takes off the stage is passed over
// (ccTakesInput): the touches it claimed end without it.
class CC_DLL CCTouchDispatcher : public CCObject, public EGLTouchDelegate {
public:
    CCTouchDispatcher();
    virtual ~CCTouchDispatcher();

    bool init();

    bool isDispatchEvents() const { return m_bDispatchEvents; }
    // Off: the view's touches are dropped without any bookkeeping.
    void setDispatchEvents(bool bDispatchEvents) { m_bDispatchEvents = bDispatchEvents; }

    // A second registration of a delegate in the same list is ignored. Among
    // equal priorities the latest registration comes first.
    void addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority);
    void addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches);
    void removeDelegate(CCTouchDelegate* pDelegate);
    void removeAllDelegates();

    // Moves a registered delegate to a new priority; both lists are sorted
    // again, so equal priorities may change order.
    void setPriority(int nPriority, CCTouchDelegate* pDelegate);

    // The delegate's handler, targeted list first; null when not registered.
    CCTouchHandler* findHandler(CCTouchDelegate* pDelegate);

    // Dispatches one phase (CCTOUCHBEGAN ... CCTOUCHCANCELLED) of a set.
    void touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex);

    virtual void touchesBegan(CCSet* touches, CCEvent* pEvent) override;
    virtual void touchesMoved(CCSet* touches, CCEvent* pEvent) override;
    virtual void touchesEnded(CCSet* touches, CCEvent* pEvent) override;
    virtual void touchesCancelled(CCSet* touches, CCEvent* pEvent) override;

    // ---- inspection
    CCArray* getTargetedHandlers() { return m_pTargetedHandlers; }
    CCArray* getStandardHandlers() { return m_pStandardHandlers; }
    bool isLocked() const { return m_bLocked; }

protected:
    void forceRemoveDelegate(CCTouchDelegate* pDelegate);
    void forceAddHandler(CCTouchHandler* pHandler, CCArray* pArray);
    void forceRemoveAllDelegates();
    void rearrangeHandlers(CCArray* pArray);
    CCTouchHandler* findHandler(CCArray* pArray, CCTouchDelegate* pDelegate);

    CCArray* m_pTargetedHandlers;
    CCArray* m_pStandardHandlers;

    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    CCArray* m_pHandlersToAdd;
    // delegates, not retained: their handlers still hold them
    _ccCArray* m_pHandlersToRemove;
    bool m_bToQuit;
    bool m_bDispatchEvents;

    ccTouchHandlerHelperData m_sHandlerHelperData[ccTouchMax];
};

NS_CC_END

#endif
