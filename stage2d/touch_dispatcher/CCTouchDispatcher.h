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
// handlers as a set, whose later phases each hears of the touches it was
// handed at their began. Registrations changed while a dispatch is under way
// (from a delegate's callback) take effect when it ends. A delegate that is
// a node of a scene a switch takes off the stage is passed over
// (ccTakesInput), and the touches it holds end for it with their cancel,
// once: when the director asks (cancelSilencedTouches), else when they end.
// A delegate removed while it holds touches hears them cancelled too.
class CC_DLL CCTouchDispatcher : public CCObject, public EGLTouchDelegate {
public:
    CCTouchDispatcher();
    virtual ~CCTouchDispatcher();

    bool init();

    bool isDispatchEvents() const { return m_bDispatchEvents; }
    // Off: the view's touches are dropped, but for the end of a touch a
    // delegate took before, which it hears as cancelled.
    void setDispatchEvents(bool bDispatchEvents) { m_bDispatchEvents = bDispatchEvents; }

    // A second registration of a delegate in the same list is ignored. Among
    // equal priorities the latest registration comes first.
    void addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority);
    void addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches);
    void removeDelegate(CCTouchDelegate* pDelegate);
    // Drops every registration without a cancel (the director's purge).
    void removeAllDelegates();

    // Every touch a delegate holds (claimed, or handed to it at its began)
    // while it takes no input ends for it now with its cancel. Asked for
    // during a dispatch, it is done when the dispatch ends.
    void cancelSilencedTouches();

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
    // The handler's touches end for its delegate, cancelled; run locked.
    void cancelTouchesOf(CCTouchHandler* pHandler);
    // The changes deferred while locked, until none is left; run unlocked.
    void applyDeferredChanges();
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
    bool m_bToCancel;
    bool m_bDispatchEvents;

    ccTouchHandlerHelperData m_sHandlerHelperData[ccTouchMax];
};

NS_CC_END

#endif
