#ifndef STAGE2D_TOUCH_DISPATCHER_CCTOUCH_H
#define STAGE2D_TOUCH_DISPATCHER_CCTOUCH_H

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// One finger, from the began that gave it a slot of the view's touch table to
// its end or cancel. Points are in the view's coordinates (design units, top-
// left origin); the GL-space getters flip them through the director.
class CC_DLL CCTouch : public CCObject {
public:
    CCTouch() : m_nId(0), m_startPointCaptured(false) {}

    CCPoint getLocation() const;
    CCPoint getPreviousLocation() const;
    CCPoint getStartLocation() const;
    // getLocation() - getPreviousLocation()
    CCPoint getDelta() const;

    CCPoint getLocationInView() const { return m_point; }
    CCPoint getPreviousLocationInView() const { return m_prevPoint; }
    CCPoint getStartLocationInView() const { return m_startPoint; }

    // Stores the id and the new point; the old point becomes the previous one.
    // The first call also fixes the start point.
    void setTouchInfo(int id, float x, float y)
    {
        m_nId = id;
        m_prevPoint = m_point;
        m_point.x = x;
        m_point.y = y;
        if (!m_startPointCaptured) {
            m_startPoint = m_point;
            m_startPointCaptured = true;
        }
    }

    // The slot number in the view's touch table: 0 to 4.
    int getID() const { return m_nId; }

private:
    int m_nId;
    bool m_startPointCaptured;
    CCPoint m_startPoint;
    CCPoint m_point;
    CCPoint m_prevPoint;
};

// The platform event a touch set came with. The view always passes null.
class CC_DLL CCEvent : public CCObject {
};

NS_CC_END

#endif
