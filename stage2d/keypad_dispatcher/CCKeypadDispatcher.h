#ifndef STAGE2D_KEYPAD_DISPATCHER_CCKEYPADDISPATCHER_H
#define STAGE2D_KEYPAD_DISPATCHER_CCKEYPADDISPATCHER_H

#include <deque>

#include "cocoa/CCObject.h"
#include "keypad_dispatcher/CCKeypadDelegate.h"

NS_CC_BEGIN

class CCArray;

// The keys a keypad message names, as the layers pass them to scripts.
// (int-based: a key number from outside, checked by the dispatcher, is a
// value of the type whatever it is)
enum ccKeypadMSGType : int {
    kTypeBackClicked = 1,
    kTypeMenuClicked,
};

// The delegates that want the back and menu keys, in order of registration.
// The window's keys stand in for the phone's: Escape (and BackSpace while no
// text field has the keyboard) is Back, the Menu key and F1 are Menu.
class CC_DLL CCKeypadDispatcher : public CCObject {
public:
    CCKeypadDispatcher();
    virtual ~CCKeypadDispatcher();

    // Appends a handler; a delegate added twice has two.
    void addDelegate(CCKeypadDelegate* pDelegate);
    // Removes the delegate's first handler.
    void removeDelegate(CCKeypadDelegate* pDelegate);

    void forceAddDelegate(CCKeypadDelegate* pDelegate);
    void forceRemoveDelegate(CCKeypadDelegate* pDelegate);

    // Hands the key to every delegate, in order of registration. A delegate
    // removed by an earlier one's handler is skipped; one added meanwhile
    // waits for the next key; a node of a scene that a switch takes off the
    // stage does not hear it (ccTakesInput). False when no delegate got it.
    // While a scene switch waits for its frame (ccSwitchWaits), or keys
    // held before wait, the key is held (true) for the scene it brings in:
    // the player pressed it at what comes next.
    bool dispatchKeypadMSG(ccKeypadMSGType nMsgType);
    // The held keys, in order, once no switch waits; a key's handler that
    // asks for a switch holds the rest again. The director calls it each
    // frame after the switch.
    void deliverHeldKeys();

    // CCKeypadHandler entries.
    CCArray* getDelegates() { return m_pDelegates; }

protected:
    bool deliver(ccKeypadMSGType nMsgType);

    CCArray* m_pDelegates;
    std::deque<ccKeypadMSGType> m_heldKeys;
    bool m_bDeliveringHeld;
};

NS_CC_END

#endif
