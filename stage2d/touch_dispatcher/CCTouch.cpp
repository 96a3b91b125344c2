/*
 * Converts a touch's stored view points to GL space at each call; the delta is taken after
 * conversion, so upward movement gives positive y.
 */
#include "touch_dispatcher/CCTouch.h"

#include "platform/CCDirectorHooks.h"

NS_CC_BEGIN

CCPoint CCTouch::getLocation() const
{
    return ccConvertToGL(m_point);
}

CCPoint CCTouch::getPreviousLocation() const
{
    return ccConvertToGL(m_prevPoint);
}

CCPoint CCTouch::getStartLocation() const
{
    return ccConvertToGL(m_startPoint);
}

CCPoint CCTouch::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

NS_CC_END
