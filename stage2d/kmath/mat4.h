#ifndef STAGE2D_KMATH_MAT4_H
#define STAGE2D_KMATH_MAT4_H

#include "kmath/utility.h"

#ifdef __cplusplus
extern "C" {
#endif

struct kmVec3;

/* Column-major: element (row r, column c) at mat[c * 4 + r]; the translation
 * at 12, 13, 14. */
typedef struct kmMat4 {
    kmScalar mat[16];
} kmMat4;

kmMat4* kmMat4Identity(kmMat4* pOut);
/* pOut and pIn must differ. */
kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn);
/* pOut = pM1 × pM2; pOut may be either input. */
kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2);
/* Null, with pOut untouched, for a singular matrix. */
kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM);
kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
/* Right-handed rotation about the normalised axis. */
kmMat4* kmMat4RotationAxisAngle(kmMat4* pOut, const struct kmVec3* axis, kmScalar radians);
/* Null, with pOut untouched, when zNear equals zFar or fovY or aspect is 0. */
kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, kmScalar fovY, kmScalar aspect, kmScalar zNear, kmScalar zFar);
kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom, kmScalar top,
                                     kmScalar nearVal, kmScalar farVal);
kmMat4* kmMat4LookAt(kmMat4* pOut, const struct kmVec3* pEye, const struct kmVec3* pCenter,
                     const struct kmVec3* pUp);

#ifdef __cplusplus
}
#endif

#endif
