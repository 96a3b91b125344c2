#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLEVENTHANDLER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLEVENTHANDLER_H

#include "GUI/CCControlExtension/CCInvocation.h"

namespace stage2d {
namespace extension {

class CCControl;

// A listener object attached to a control as target-action entries, one per
// event; each entry keeps the handler alive until it is removed or the
// control goes.
class CCControlEventHandler : public CCObject {
public:
    virtual void HandleEvent(CCObject* sender, CCControlEvent controlEvent) = 0;

    void RegistControlEvents(CCControl* pControl, CCControlEvent controlEvents);
    void UnregistControlEvents(CCControl* pControl, CCControlEvent controlEvents);
};

} // namespace extension
} // namespace stage2d

#endif
