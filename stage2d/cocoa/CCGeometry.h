#ifndef STAGE2D_COCOA_CCGEOMETRY_H
#define STAGE2D_COCOA_CCGEOMETRY_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCSize;

// A position or a 2D vector. Plain value: copied, never reference counted.
class CC_DLL CCPoint {
public:
    float x;
    float y;

    constexpr CCPoint() : x(0.0f), y(0.0f) {}
    constexpr CCPoint(float fx, float fy) : x(fx), y(fy) {}
    constexpr CCPoint(const CCPoint& other) : x(other.x), y(other.y) {}
    // width to x, height to y
    CCPoint(const CCSize& size);

    CCPoint& operator=(const CCPoint& other)
    {
        x = other.x;
        y = other.y;
        return *this;
    }
    CCPoint& operator=(const CCSize& size);

    CCPoint operator+(const CCPoint& right) const { return CCPoint(x + right.x, y + right.y); }
    CCPoint operator-(const CCPoint& right) const { return CCPoint(x - right.x, y - right.y); }
    CCPoint operator-() const { return CCPoint(-x, -y); }
    CCPoint operator*(float a) const { return CCPoint(x * a, y * a); }
    CCPoint operator/(float a) const { return CCPoint(x / a, y / a); }

    // Both components differ by less than FLT_EPSILON.
    bool equals(const CCPoint& target) const;
    // Both components of target lie within [this - variance, this + variance].
    bool fuzzyEquals(const CCPoint& target, float variance) const;
    // Signed angle in radians from this vector to other, in (-pi, pi];
    // positive when other is counter-clockwise from this one.
    float getAngle(const CCPoint& other) const;
    // This point rotated about pivot by angle radians, counter-clockwise.
    CCPoint rotateByAngle(const CCPoint& pivot, float angle) const;
};

class CC_DLL CCSize {
public:
    float width;
    float height;

    constexpr CCSize() : width(0.0f), height(0.0f) {}
    constexpr CCSize(float w, float h) : width(w), height(h) {}
    constexpr CCSize(const CCSize& other) : width(other.width), height(other.height) {}

    CCSize& operator=(const CCSize& other)
    {
        width = other.width;
        height = other.height;
        return *this;
    }

    void setSize(float w, float h)
    {
        width = w;
        height = h;
    }
    // Both components differ by less than FLT_EPSILON.
    bool equals(const CCSize& target) const;
};

// Spans origin to origin + size; a negative size is kept as it is.
class CC_DLL CCRect {
public:
    CCPoint origin;
    CCSize size;

    constexpr CCRect() : origin(), size() {}
    constexpr CCRect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr CCRect(const CCRect& other) : origin(other.origin), size(other.size) {}

    CCRect& operator=(const CCRect& other)
    {
        origin = other.origin;
        size = other.size;
        return *this;
    }

    void setRect(float x, float y, float width, float height)
    {
        origin.x = x;
        origin.y = y;
        size.width = width;
        size.height = height;
    }

    float getMinX() const { return origin.x; }
    float getMidX() const;
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const;
    float getMaxY() const { return origin.y + size.height; }

    // All four numbers differ by less than FLT_EPSILON.
    bool equals(const CCRect& rect) const;
    // Edges included.
    bool containsPoint(const CCPoint& point) const;
    // Rectangles that only touch count as intersecting.
    bool intersectsRect(const CCRect& rect) const;
};

inline CCPoint::CCPoint(const CCSize& size) : x(size.width), y(size.height) {}

inline CCPoint& CCPoint::operator=(const CCSize& size)
{
    x = size.width;
    y = size.height;
    return *this;
}

inline CCPoint CCPointMake(float x, float y) { return CCPoint(x, y); }
inline CCPoint ccp(float x, float y) { return CCPoint(x, y); }
inline CCSize CCSizeMake(float width, float height) { return CCSize(width, height); }
inline CCRect CCRectMake(float x, float y, float width, float height) { return CCRect(x, y, width, height); }

// Default values.
extern CC_DLL const CCPoint CCPointZero;
extern CC_DLL const CCSize CCSizeZero;
extern CC_DLL const CCRect CCRectZero;

NS_CC_END

#endif
