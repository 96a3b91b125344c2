#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCINVOCATION_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCINVOCATION_H

#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

typedef unsigned int CCControlEvent;
typedef void (CCObject::*SEL_CCControlHandler)(CCObject*, CCControlEvent);

#define cccontrol_selector(_SELECTOR) (::stage2d::extension::SEL_CCControlHandler)(&_SELECTOR)

// One target-action entry of a control, for one event. The target is not
// retained unless the entry is made to keep it: otherwise it must remove its
// actions before it dies.
class CCInvocation : public CCObject {
public:
    CCInvocation(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent,
                 bool retainTarget = false);
    virtual ~CCInvocation();

    static CCInvocation* create(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent,
                                bool retainTarget = false);

    virtual SEL_CCControlHandler getAction() { return m_action; }
    virtual CCObject* getTarget() { return m_target; }
    virtual CCControlEvent getControlEvent() { return m_controlEvent; }

    // Calls the action on the target with the sender and this entry's event;
    // nothing when either is missing.
    void invoke(CCObject* sender);

protected:
    SEL_CCControlHandler m_action;
    CCObject* m_target;
    CCControlEvent m_controlEvent;
    bool m_bRetainsTarget;
};

} // namespace extension
} // namespace stage2d

#endif
