/*
 * Fills four-component vectors and multiplies them by column-major matrices, the step behind
 * kmVec3TransformCoord.
 */
#include "kmath/vec4.h"

#include "kmath/mat4.h"

kmVec4* kmVec4Fill(kmVec4* pOut, kmScalar x, kmScalar y, kmScalar z, kmScalar w)
{
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    pOut->w = w;
    return pOut;
}

kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM)
{
    const kmScalar* m = pM->mat;
    /* Collected here first, so pOut may be pV: the four sums read the old components. */
    kmVec4 v;
    v.x = pV->x * m[0] + pV->y * m[4] + pV->z * m[8] + pV->w * m[12];
    v.y = pV->x * m[1] + pV->y * m[5] + pV->z * m[9] + pV->w * m[13];
    v.z = pV->x * m[2] + pV->y * m[6] + pV->z * m[10] + pV->w * m[14];
    v.w = pV->x * m[3] + pV->y * m[7] + pV->z * m[11] + pV->w * m[15];
    *pOut = v;
    return pOut;
}
