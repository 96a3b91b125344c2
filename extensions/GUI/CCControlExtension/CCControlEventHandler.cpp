/*
 * Joins a handler to a control as a target-action pair and takes it off again. Both directions
 * name this object and the same HandleEvent selector, so a control's later notifications arrive at
 * the one virtual method a subclass fills in.
 */
#include "GUI/CCControlExtension/CCControlEventHandler.h"

#include "GUI/CCControlExtension/CCControl.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

void CCControlEventHandler::RegistControlEvents(CCControl* pControl, CCControlEvent controlEvents)
{
    CCScriptAssert(pControl != nullptr, "pControl must not null");
    // each entry keeps the handler alive: whoever made it may drop it
    pControl->addRetainedTargetWithActionForControlEvents(
        this, cccontrol_selector(CCControlEventHandler::HandleEvent), controlEvents);
}

void CCControlEventHandler::UnregistControlEvents(CCControl* pControl, CCControlEvent controlEvents)
{
    CCScriptAssert(pControl != nullptr, "pControl must not null");
    // Target and selector repeat those given when registering, so this names the handler's own
    // entries.
    pControl->removeTargetWithActionForControlEvents(this, cccontrol_selector(CCControlEventHandler::HandleEvent),
                                                     controlEvents);
}

} // namespace extension
} // namespace stage2d
