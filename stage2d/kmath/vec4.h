/*
 * Declares the four-component vector and its calls, callable from C and C++; kmMat4 is needed here
 * just as a pointer.
 */
#ifndef STAGE2D_KMATH_VEC4_H
#define STAGE2D_KMATH_VEC4_H

#include "kmath/utility.h"

#ifdef __cplusplus
extern "C" {
#endif

struct kmMat4;

typedef struct kmVec4 {
    kmScalar x;
    kmScalar y;
    kmScalar z;
    kmScalar w;
} kmVec4;

kmVec4* kmVec4Fill(kmVec4* pOut, kmScalar x, kmScalar y, kmScalar z, kmScalar w);
/* pOut = pM × pV */
kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const struct kmMat4* pM);

#ifdef __cplusplus
}
#endif

#endif
