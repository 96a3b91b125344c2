#include "touch_dispatcher/CCTouch.h"

#include "platform/CCDirectorHooks.h"

NS_CC_BEGIN

static CCPoint toGL(const CCPoint& uiPoint)
{
    CCPoint (*convert)(const CCPoint&) = ccDirectorHooks().convertToGL;
    return convert ? convert(uiPoint) : uiPoint;
}

CCPoint CCTouch::getLocation() const
{
    return toGL(m_point);
}

CCPoint CCTouch::getPreviousLocation() const
{
    return toGL(m_prevPoint);
}

CCPoint CCTouch::getStartLocation() const
{
    return toGL(m_startPoint);
}

CCPoint CCTouch::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

NS_CC_END
