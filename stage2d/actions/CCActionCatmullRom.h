#ifndef STAGE2D_ACTIONS_CCACTIONCATMULLROM_H
#define STAGE2D_ACTIONS_CCACTIONCATMULLROM_H

#include <vector>

#include "actions/CCActionInterval.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCNode;

// An owned list of control points; each point is its own heap value.
class CC_DLL CCPointArray : public CCObject {
public:
    CCPointArray();
    virtual ~CCPointArray();

    // The capacity is not used.
    static CCPointArray* create(unsigned int capacity);
    bool initWithCapacity(unsigned int capacity);

    void addControlPoint(CCPoint controlPoint);
    // Before position index; an index past the count inserts nothing.
    void insertControlPoint(CCPoint& controlPoint, unsigned int index);
    // The point at min(index, count - 1); throws std::out_of_range when empty.
    CCPoint getControlPointAtIndex(unsigned int index);
    // Throws std::out_of_range for an index not below the count.
    void replaceControlPoint(CCPoint& controlPoint, unsigned int index);
    // An index not below the count removes nothing.
    void removeControlPointAtIndex(unsigned int index);
    unsigned int count();

    // A new autoreleased array with the points in reverse order.
    CCPointArray* reverse();
    void reverseInline();

    const std::vector<CCPoint*>* getControlPoints();
    // Takes ownership of the list (null leaves an empty one).
    void setControlPoints(std::vector<CCPoint*>* controlPoints);

    virtual CCObject* copyWithZone(CCZone* zone) override;

private:
    void deletePoints();

    std::vector<CCPoint*>* m_pControlPoints;
};

// The point at t (0..1) of the segment from p1 to p2 of a cardinal spline,
// p0 and p3 being the neighbours.
CCPoint CC_DLL ccCardinalSplineAt(CCPoint& p0, CCPoint& p1, CCPoint& p2, CCPoint& p3, float tension, float t);

// Moves the target along a cardinal spline through the points (positions in
// the parent's space). Fewer than two points move nothing.
class CC_DLL CCCardinalSplineTo : public CCActionInterval {
public:
    CCCardinalSplineTo();
    virtual ~CCCardinalSplineTo();

    static CCCardinalSplineTo* create(float duration, CCPointArray* points, float tension);
    bool initWithDuration(float duration, CCPointArray* points, float tension);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual CCActionInterval* reverse() override;
    virtual void updatePosition(CCPoint& newPos);

    CCPointArray* getPoints() { return m_pPoints; }
    void setPoints(CCPointArray* points)
    {
        CC_SAFE_RETAIN(points);
        CC_SAFE_RELEASE(m_pPoints);
        m_pPoints = points;
    }
    float getTension() const { return m_fTension; }

protected:
    CCPointArray* m_pPoints;
    float m_fDeltaT;
    float m_fTension;
    CCPoint m_previousPosition;
    CCPoint m_accumulatedDiff;
};

// The same with points relative to where the target stands at the start.
class CC_DLL CCCardinalSplineBy : public CCCardinalSplineTo {
public:
    CCCardinalSplineBy();
    virtual ~CCCardinalSplineBy();

    static CCCardinalSplineBy* create(float duration, CCPointArray* points, float tension);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual CCActionInterval* reverse() override;
    virtual void updatePosition(CCPoint& newPos) override;

protected:
    CCPoint m_startPosition;
};

// Catmull-Rom: the cardinal spline with tension 0.5.
class CC_DLL CCCatmullRomTo : public CCCardinalSplineTo {
public:
    virtual ~CCCatmullRomTo();
    static CCCatmullRomTo* create(float dt, CCPointArray* points);
    bool initWithDuration(float dt, CCPointArray* points);
    virtual CCObject* copyWithZone(CCZone* pZone) override;
};

class CC_DLL CCCatmullRomBy : public CCCardinalSplineBy {
public:
    virtual ~CCCatmullRomBy();
    static CCCatmullRomBy* create(float dt, CCPointArray* points);
    bool initWithDuration(float dt, CCPointArray* points);
    virtual CCObject* copyWithZone(CCZone* pZone) override;
};

NS_CC_END

#endif
