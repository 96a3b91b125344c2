/*
 * Builds, combines and applies 2D affine transforms, and expands them for OpenGL. A point maps to
 * x' = a*x + c*y + tx and y' = b*x + d*y + ty, and the other functions keep to that layout. Each
 * one works on its arguments alone and returns a new value, except the GL conversion, which fills
 * the caller's array.
 */
#include "cocoa/CCAffineTransform.h"

#include <algorithm>
#include <cmath>

NS_CC_BEGIN

// Aggregate initialisation keeps this a constant: other static initialisers
// may read it before any dynamic initialisation has run.
const CCAffineTransform CCAffineTransformIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

CCPoint __CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t)
{
    // Products and sums run in double, so rounding to float happens once, at the end.
    const double x = point.x;
    const double y = point.y;
    return CCPoint(static_cast<float>(static_cast<double>(t.a) * x + static_cast<double>(t.c) * y + t.tx),
                   static_cast<float>(static_cast<double>(t.b) * x + static_cast<double>(t.d) * y + t.ty));
}

// A size has no position, so tx and ty are left out; a rotation can make a side negative.
CCSize __CCSizeApplyAffineTransform(const CCSize& size, const CCAffineTransform& t)
{
    const double w = size.width;
    const double h = size.height;
    return CCSize(static_cast<float>(static_cast<double>(t.a) * w + static_cast<double>(t.c) * h),
                  static_cast<float>(static_cast<double>(t.b) * w + static_cast<double>(t.d) * h));
}

CCAffineTransform CCAffineTransformMakeIdentity()
{
    return __CCAffineTransformMake(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& anAffineTransform)
{
    const float top = rect.getMinY();
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMaxY();

    CCPoint topLeft = CCPointApplyAffineTransform(CCPoint(left, top), anAffineTransform);
    CCPoint topRight = CCPointApplyAffineTransform(CCPoint(right, top), anAffineTransform);
    CCPoint bottomLeft = CCPointApplyAffineTransform(CCPoint(left, bottom), anAffineTransform);
    CCPoint bottomRight = CCPointApplyAffineTransform(CCPoint(right, bottom), anAffineTransform);

    // Rotation can make any corner the extreme one, so all four are compared. A 4 x 2 rect at the
    // origin turned by 90 degrees becomes x -2, y 0, width 2, height 4.
    const float minX = std::min(std::min(topLeft.x, topRight.x), std::min(bottomLeft.x, bottomRight.x));
    const float maxX = std::max(std::max(topLeft.x, topRight.x), std::max(bottomLeft.x, bottomRight.x));
    const float minY = std::min(std::min(topLeft.y, topRight.y), std::min(bottomLeft.y, bottomRight.y));
    const float maxY = std::max(std::max(topLeft.y, topRight.y), std::max(bottomLeft.y, bottomRight.y));

    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

// The offset is applied before t, so t scales and turns it: with a = 2 and tx = 10, moving by 3
// gives tx = 16.
CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty)
{
    return __CCAffineTransformMake(t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty);
}

CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy)
{
    return __CCAffineTransformMake(t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty);
}

// The angle is in radians and the turn comes before t, leaving tx and ty unchanged.
CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float anAngle)
{
    const float fSin = static_cast<float>(sin(anAngle));
    const float fCos = static_cast<float>(cos(anAngle));

    return __CCAffineTransformMake(t.a * fCos + t.c * fSin, t.b * fCos + t.d * fSin, t.c * fCos - t.a * fSin,
                                   t.d * fCos - t.b * fSin, t.tx, t.ty);
}

// Applies t1 first, then t2; swapping them generally changes the result.
CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    return __CCAffineTransformMake(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                                   t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                                   t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

// Compares exactly, so a rounding difference makes two transforms unequal.
bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t)
{
    // Holds the reciprocal of the determinant; a*d - b*c must not be zero. Scale 2 with tx 10
    // inverts to scale 0.5 with tx -5.
    const float determinant = 1.0f / (t.a * t.d - t.b * t.c);

    return __CCAffineTransformMake(determinant * t.d, -determinant * t.b, -determinant * t.c, determinant * t.a,
                                   determinant * (t.c * t.ty - t.d * t.tx), determinant * (t.b * t.tx - t.a * t.ty));
}

// Writes 16 floats in column-major order, with the translation in m[12] and m[13]; z passes
// through unchanged.
void CGAffineToGL(const CCAffineTransform* t, float* m)
{
    m[2] = m[3] = m[6] = m[7] = m[8] = m[9] = m[11] = m[14] = 0.0f;
    m[10] = m[15] = 1.0f;
    m[0] = t->a;
    m[4] = t->c;
    m[12] = t->tx;
    m[1] = t->b;
    m[5] = t->d;
    m[13] = t->ty;
}

NS_CC_END
