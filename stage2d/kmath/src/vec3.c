/*
 * Does the three-component vector arithmetic that the matrix code builds rotations and views from.
 * Results go to pOut, which is also returned so calls can be nested; the length is returned as a
 * plain scalar.
 */
#include "kmath/vec3.h"

#include <math.h>

#include "kmath/mat4.h"
#include "kmath/vec4.h"

kmVec3* kmVec3Fill(kmVec3* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    return pOut;
}

kmScalar kmVec3Length(const kmVec3* pIn)
{
    return sqrtf(kmSQR(pIn->x) + kmSQR(pIn->y) + kmSQR(pIn->z));
}

kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn)
{
    /* One division serves three products: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). */
    kmScalar l = 1.0f / kmVec3Length(pIn);
    kmVec3 v;
    v.x = pIn->x * l;
    v.y = pIn->y * l;
    v.z = pIn->z * l;
    *pOut = v;
    return pOut;
}

kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2)
{
    /* A local result lets pOut be one of the inputs, which are read until the last component. */
    kmVec3 v;
    v.x = (pV1->y * pV2->z) - (pV2->y * pV1->z);
    v.y = (pV2->x * pV1->z) - (pV2->z * pV1->x);
    v.z = (pV1->x * pV2->y) - (pV2->x * pV1->y);
    *pOut = v;
    return pOut;
}

kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2)
{
    kmVec3 v;
    v.x = pV1->x - pV2->x;
    v.y = pV1->y - pV2->y;
    v.z = pV1->z - pV2->z;
    *pOut = v;
    return pOut;
}

kmVec3* kmVec3Assign(kmVec3* pOut, const kmVec3* pIn)
{
    if (pOut != pIn) {
        *pOut = *pIn;
    }
    return pOut;
}

kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM)
{
    kmVec4 in;
    kmVec4 t;
    kmVec4Fill(&in, pV->x, pV->y, pV->z, 1.0f);
    kmVec4Transform(&t, &in, pM);
    /* Under a perspective matrix w varies with depth; under translation, rotation or scaling it
       stays 1. */
    pOut->x = t.x / t.w;
    pOut->y = t.y / t.w;
    pOut->z = t.z / t.w;
    return pOut;
}
