/*
 * Computes lengths, angles, blends and line crossings for 2D points, building on the inline
 * arithmetic of its header. The functions share no state and return by value, apart from
 * ccpLineIntersect, which writes S and T through pointers. The segment test and the intersection
 * point both start from it: one holds S and T to 0..1, the other walks S along AB.
 */
#include "support/CCPointExtension.h"

#include <cfloat>
#include <cmath>
#include <utility>

NS_CC_BEGIN

float ccpLength(const CCPoint& v)
{
    return sqrtf(ccpLengthSQ(v));
}

float ccpDistance(const CCPoint& v1, const CCPoint& v2)
{
    return ccpLength(ccpSub(v1, v2));
}

CCPoint ccpNormalize(const CCPoint& v)
{
    float length = ccpLength(v);
    // Dividing by a zero length would give NaN, so the zero vector gets a fixed direction instead.
    if (length == 0.0f) {
        return CCPoint(1.0f, 0.0f);
    }
    return CCPoint(v.x / length, v.y / length);
}

CCPoint ccpForAngle(float a)
{
    return CCPoint(cosf(a), sinf(a));
}

float ccpToAngle(const CCPoint& v)
{
    return atan2f(v.y, v.x);
}

float clampf(float value, float min_inclusive, float max_inclusive)
{
    // Limits given in the wrong order are swapped: clampf(12, 10, 0) gives 10. A NaN value fails
    // both comparisons below and comes out as the upper limit.
    if (min_inclusive > max_inclusive) {
        std::swap(min_inclusive, max_inclusive);
    }
    if (value < min_inclusive) {
        return min_inclusive;
    }
    return value < max_inclusive ? value : max_inclusive;
}

CCPoint ccpClamp(const CCPoint& p, const CCPoint& min_inclusive, const CCPoint& max_inclusive)
{
    return CCPoint(clampf(p.x, min_inclusive.x, max_inclusive.x), clampf(p.y, min_inclusive.y, max_inclusive.y));
}

CCPoint ccpFromSize(const CCSize& s)
{
    return CCPoint(s.width, s.height);
}

// Alpha 0 gives a and 1 gives b; it is not clamped, so values outside that range extrapolate.
CCPoint ccpLerp(const CCPoint& a, const CCPoint& b, float alpha)
{
    return ccpAdd(ccpMult(a, 1.0f - alpha), ccpMult(b, alpha));
}

bool ccpFuzzyEqual(const CCPoint& a, const CCPoint& b, float variance)
{
    return a.fuzzyEquals(b, variance);
}

CCPoint ccpCompMult(const CCPoint& a, const CCPoint& b)
{
    return CCPoint(a.x * b.x, a.y * b.y);
}

float ccpAngleSigned(const CCPoint& a, const CCPoint& b)
{
    return a.getAngle(b);
}

float ccpAngle(const CCPoint& a, const CCPoint& b)
{
    // Rounding can push the dot product of two unit vectors just past 1,
    // where acos has no value; clamp so parallel vectors give 0 (or pi).
    float dot = ccpDot(ccpNormalize(a), ccpNormalize(b));
    float angle = acosf(clampf(dot, -1.0f, 1.0f));
    if (fabsf(angle) < FLT_EPSILON) {
        return 0.0f;
    }
    return angle;
}

CCPoint ccpRotateByAngle(const CCPoint& v, const CCPoint& pivot, float angle)
{
    return v.rotateByAngle(pivot, angle);
}

bool ccpLineIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D, float* S, float* T)
{
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }

    const float BAx = B.x - A.x;
    const float BAy = B.y - A.y;
    const float DCx = D.x - C.x;
    const float DCy = D.y - C.y;
    const float ACx = A.x - C.x;
    const float ACy = A.y - C.y;

    // The cross product of AB and CD, zero when they are parallel. For A(0,0), B(4,0), C(1,-1),
    // D(1,1) it is 8, with numerators 2 and 4, so S = 0.25, T = 0.5 and the hit is (1,0).
    const float denom = DCy * BAx - DCx * BAy;

    *S = DCx * ACy - DCy * ACx;
    *T = BAx * ACy - BAy * ACx;

    if (denom == 0.0f) {
        // Parallel: the lines coincide when either numerator vanishes too.
        return *S == 0.0f || *T == 0.0f;
    }

    *S = *S / denom;
    *T = *T / denom;
    return true;
}

bool ccpSegmentIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D)
{
    float S = 0.0f;
    float T = 0.0f;
    return ccpLineIntersect(A, B, C, D, &S, &T) && S >= 0.0f && S <= 1.0f && T >= 0.0f && T <= 1.0f;
}

CCPoint ccpIntersectPoint(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D)
{
    float S = 0.0f;
    float T = 0.0f;
    if (ccpLineIntersect(A, B, C, D, &S, &T)) {
        return CCPoint(A.x + S * (B.x - A.x), A.y + S * (B.y - A.y));
    }
    return CCPointZero;
}

NS_CC_END
