#ifndef STAGE2D_COCOA_CCAFFINETRANSFORM_H
#define STAGE2D_COCOA_CCAFFINETRANSFORM_H

#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct CCAffineTransform {
    float a, b, c, d;
    float tx, ty;
};

// Inline: every node's transform is made through it each time the node moves.
inline CCAffineTransform __CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    CCAffineTransform t;
    t.a = a;
    t.b = b;
    t.c = c;
    t.d = d;
    t.tx = tx;
    t.ty = ty;
    return t;
}
// Products and sums in double precision, rounded once at the end.
CC_DLL CCPoint __CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t);
// As for a point, without the translation.
CC_DLL CCSize __CCSizeApplyAffineTransform(const CCSize& size, const CCAffineTransform& t);

inline CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return __CCAffineTransformMake(a, b, c, d, tx, ty);
}
inline CCPoint CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t)
{
    return __CCPointApplyAffineTransform(point, t);
}
inline CCSize CCSizeApplyAffineTransform(const CCSize& size, const CCAffineTransform& t)
{
    return __CCSizeApplyAffineTransform(size, t);
}

CC_DLL CCAffineTransform CCAffineTransformMakeIdentity();
// Bounding box of the four transformed corners.
CC_DLL CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& anAffineTransform);

// Each of these returns t with the operation applied first, i.e. in t's own
// coordinate space.
CC_DLL CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty);
CC_DLL CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& aTransform, float anAngle);
CC_DLL CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy);
// t1 followed by t2.
CC_DLL CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2);
// Exact comparison of all six numbers.
CC_DLL bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2);
// A singular transform gives infinities, as the float division does.
CC_DLL CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t);

// Writes t as a column-major 4x4 matrix into the 16 floats at m.
CC_DLL void CGAffineToGL(const CCAffineTransform* t, float* m);
inline void CGAffineToGL(const CCAffineTransform& t, float* m) { CGAffineToGL(&t, m); }

extern CC_DLL const CCAffineTransform CCAffineTransformIdentity;

NS_CC_END

#endif
