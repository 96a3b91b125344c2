#include "GUI/CCControlExtension/CCInvocation.h"

namespace stage2d {
namespace extension {

CCInvocation::CCInvocation(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent)
    : m_action(action)
    , m_target(target)
    , m_controlEvent(controlEvent)
{
}

CCInvocation* CCInvocation::create(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvent)
{
    CCInvocation* invocation = new CCInvocation(target, action, controlEvent);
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
