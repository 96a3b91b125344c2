#ifndef STAGE2D_KMATH_VEC3_H
#define STAGE2D_KMATH_VEC3_H

#include "kmath/utility.h"

#ifdef __cplusplus
extern "C" {
#endif

struct kmMat4;

typedef struct kmVec3 {
    kmScalar x;
    kmScalar y;
    kmScalar z;
} kmVec3;

kmVec3* kmVec3Fill(kmVec3* pOut, kmScalar x, kmScalar y, kmScalar z);
kmScalar kmVec3Length(const kmVec3* pIn);
/* No guard for a zero vector. */
kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn);
kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
kmVec3* kmVec3Assign(kmVec3* pOut, const kmVec3* pIn);
/* pV as the point (x, y, z, 1) through pM, divided by the resulting w. */
kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const struct kmMat4* pM);

#ifdef __cplusplus
}
#endif

#endif
