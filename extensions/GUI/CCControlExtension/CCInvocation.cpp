/*
 * Stores a target, a member function and an event, and makes that call when invoked.
 */
#include "GUI/CCControlExtension/CCInvocation.h"

namespace stage2d {
namespace extension {

CCInvocation::CCInvocation(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent,
                           bool retainTarget)
    : m_action(action)
    , m_target(target)
    , m_controlEvent(controlEvent)
    , m_bRetainsTarget(retainTarget && target)
{
    // The flag is fixed at construction and is false for a null target, so the destructor releases
    // exactly what was retained here.
    if (m_bRetainsTarget) {
        m_target->retain();
    }
}

CCInvocation::~CCInvocation()
{
    if (m_bRetainsTarget) {
        m_target->release();
    }
}

CCInvocation* CCInvocation::create(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent,
                                   bool retainTarget)
{
    CCInvocation* invocation = new CCInvocation(target, action, controlEvent, retainTarget);
    // The caller gets no reference of its own and must retain the entry to keep it.
    invocation->autorelease();
    return invocation;
}

void CCInvocation::invoke(CCObject* sender)
{
    if (m_target && m_action) {
        (m_target->*m_action)(sender, m_controlEvent);
    }
}

} // namespace extension
} // namespace stage2d
