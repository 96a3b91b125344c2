#ifndef STAGE2D_SUPPORT_CCPOINTEXTENSION_H
#define STAGE2D_SUPPORT_CCPOINTEXTENSION_H

// Free point maths. Points double as 2D vectors throughout.

#include "cocoa/CCGeometry.h"

#include <cmath>

NS_CC_BEGIN

inline CCPoint ccpNeg(const CCPoint& v) { return CCPoint(-v.x, -v.y); }
inline CCPoint ccpAdd(const CCPoint& v1, const CCPoint& v2) { return CCPoint(v1.x + v2.x, v1.y + v2.y); }
inline CCPoint ccpSub(const CCPoint& v1, const CCPoint& v2) { return CCPoint(v1.x - v2.x, v1.y - v2.y); }
inline CCPoint ccpMult(const CCPoint& v, float s) { return CCPoint(v.x * s, v.y * s); }
inline CCPoint ccpMidpoint(const CCPoint& v1, const CCPoint& v2) { return ccpMult(ccpAdd(v1, v2), 0.5f); }
inline float ccpDot(const CCPoint& v1, const CCPoint& v2) { return v1.x * v2.x + v1.y * v2.y; }
inline float ccpCross(const CCPoint& v1, const CCPoint& v2) { return v1.x * v2.y - v1.y * v2.x; }
// Rotated by +90 degrees.
inline CCPoint ccpPerp(const CCPoint& v) { return CCPoint(-v.y, v.x); }
// Rotated by -90 degrees.
inline CCPoint ccpRPerp(const CCPoint& v) { return CCPoint(v.y, -v.x); }
// Projection of v1 onto v2; the zero vector when v2 is zero (or so small or
// large that the ratio is not finite) rather than NaN.
inline CCPoint ccpProject(const CCPoint& v1, const CCPoint& v2)
{
    const float lengthSQ = ccpDot(v2, v2);
    const float ratio = lengthSQ == 0.0f ? 0.0f : ccpDot(v1, v2) / lengthSQ;
    if (!std::isfinite(ratio)) {
        return CCPoint(0.0f, 0.0f);
    }
    return ccpMult(v2, ratio);
}
// Complex multiplication: v1 rotated by the angle of v2 and scaled by its length.
inline CCPoint ccpRotate(const CCPoint& v1, const CCPoint& v2)
{
    return CCPoint(v1.x * v2.x - v1.y * v2.y, v1.x * v2.y + v1.y * v2.x);
}
// Inverse of ccpRotate for a unit v2.
inline CCPoint ccpUnrotate(const CCPoint& v1, const CCPoint& v2)
{
    return CCPoint(v1.x * v2.x + v1.y * v2.y, v1.y * v2.x - v1.x * v2.y);
}
inline float ccpLengthSQ(const CCPoint& v) { return ccpDot(v, v); }
inline float ccpDistanceSQ(const CCPoint& p1, const CCPoint& p2) { return ccpLengthSQ(ccpSub(p1, p2)); }

float CC_DLL ccpLength(const CCPoint& v);
float CC_DLL ccpDistance(const CCPoint& v1, const CCPoint& v2);
// Unit vector; (1, 0) for the zero vector.
CCPoint CC_DLL ccpNormalize(const CCPoint& v);
// (cos a, sin a)
CCPoint CC_DLL ccpForAngle(float a);
// atan2(y, x) in radians
float CC_DLL ccpToAngle(const CCPoint& v);
float CC_DLL clampf(float value, float min_inclusive, float max_inclusive);
CCPoint CC_DLL ccpClamp(const CCPoint& p, const CCPoint& min_inclusive, const CCPoint& max_inclusive);
CCPoint CC_DLL ccpFromSize(const CCSize& s);
CCPoint CC_DLL ccpLerp(const CCPoint& a, const CCPoint& b, float alpha);
bool CC_DLL ccpFuzzyEqual(const CCPoint& a, const CCPoint& b, float variance);
CCPoint CC_DLL ccpCompMult(const CCPoint& a, const CCPoint& b);
// Signed angle from a to b in radians.
float CC_DLL ccpAngleSigned(const CCPoint& a, const CCPoint& b);
// Unsigned angle between a and b, 0 to pi.
float CC_DLL ccpAngle(const CCPoint& a, const CCPoint& b);
CCPoint CC_DLL ccpRotateByAngle(const CCPoint& v, const CCPoint& pivot, float angle);

// Lines AB and CD. On success the hit is A + S(B - A) = C + T(D - C).
// False for a degenerate line (S, T untouched) or parallel distinct lines;
// coincident lines give true with S and T left undivided.
bool CC_DLL ccpLineIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D,
                             float* S, float* T);
// The segments AB and CD cross (ends included).
bool CC_DLL ccpSegmentIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D);
// Where lines AB and CD cross; the zero point when they do not.
CCPoint CC_DLL ccpIntersectPoint(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D);

NS_CC_END

#endif
