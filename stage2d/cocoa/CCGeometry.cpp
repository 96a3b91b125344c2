/*
 * Compares, rotates and hit-tests points, sizes and rectangles. Rectangle equality is built from
 * point and size equality, and the angle work from the ccp vector helpers; operands are left
 * unchanged.
 */
#include "cocoa/CCGeometry.h"

#include <cfloat>
#include <cmath>

#include "support/CCPointExtension.h"

NS_CC_BEGIN

const CCPoint CCPointZero;
const CCSize CCSizeZero;
const CCRect CCRectZero;

bool CCPoint::equals(const CCPoint& target) const
{
    // The tolerance is absolute, so from magnitude 2 up, where neighbouring floats lie further
    // apart, only identical values pass.
    return fabsf(x - target.x) < FLT_EPSILON && fabsf(y - target.y) < FLT_EPSILON;
}

bool CCPoint::fuzzyEquals(const CCPoint& target, float variance) const
{
    return x - variance <= target.x && target.x <= x + variance && y - variance <= target.y &&
           target.y <= y + variance;
}

float CCPoint::getAngle(const CCPoint& other) const
{
    CCPoint a = ccpNormalize(*this);
    CCPoint b = ccpNormalize(other);
    // Cross and dot act as sine and cosine: from (1,0) to (0,1) they are 1 and 0, giving pi/2.
    float angle = atan2f(ccpCross(a, b), ccpDot(a, b));
    if (fabsf(angle) < FLT_EPSILON) {
        return 0.0f;
    }
    return angle;
}

CCPoint CCPoint::rotateByAngle(const CCPoint& pivot, float angle) const
{
    // Rotation works about the origin, hence the shift by pivot and back: (2,0) about (1,0) by
    // pi/2 gives roughly (1,1).
    return ccpAdd(pivot, ccpRotate(ccpSub(*this, pivot), ccpForAngle(angle)));
}

bool CCSize::equals(const CCSize& target) const
{
    return fabsf(width - target.width) < FLT_EPSILON && fabsf(height - target.height) < FLT_EPSILON;
}

float CCRect::getMidX() const
{
    return static_cast<float>(origin.x + size.width * 0.5);
}

float CCRect::getMidY() const
{
    return static_cast<float>(origin.y + size.height * 0.5);
}

bool CCRect::equals(const CCRect& rect) const
{
    return origin.equals(rect.origin) && size.equals(rect.size);
}

bool CCRect::containsPoint(const CCPoint& point) const
{
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool CCRect::intersectsRect(const CCRect& rect) const
{
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

NS_CC_END
