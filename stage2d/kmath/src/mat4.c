/* The library's assertions stop the program in every build. */
#undef NDEBUG
#include <assert.h>

#include "kmath/mat4.h"

#include <math.h>
#include <string.h>

#include "kmath/vec3.h"

kmMat4* kmMat4Identity(kmMat4* pOut)
{
    memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = pOut->mat[5] = pOut->mat[10] = pOut->mat[15] = 1.0f;
    return pOut;
}

kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn)
{
    /* memcpy needs regions that do not overlap, so passing the same matrix twice stops the program
       here. */
    assert(pOut != pIn && "You have tried to self-assign!!");
    memcpy(pOut->mat, pIn->mat, sizeof(pOut->mat));
    return pOut;
}

kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2)
{
    const kmScalar* a = pM1->mat;
    const kmScalar* b = pM2->mat;
    /* Built apart from pOut because pOut may be pM1 or pM2: writing straight into it would change
       elements that later columns still read. */
    kmScalar product[16];
    int c;
    int r;

    /* Column c of the product is m1 times column c of m2. */
    for (c = 0; c < 4; ++c) {
        /* For c = 3, r = 0 and two translations by x = 2 and x = 3, the sum is 1·3 + 0·0 + 0·0 +
           2·1 = 5, stored at index 12. */
        for (r = 0; r < 4; ++r) {
            product[c * 4 + r] =
                a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
        }
    }

    memcpy(pOut->mat, product, sizeof(product));
    return pOut;
}

/* Element (row, col) of a column-major matrix. */
static kmScalar* at(kmMat4* m, int row, int col)
{
    return &m->mat[row + 4 * col];
}

static void swapScalars(kmScalar* x, kmScalar* y)
{
    kmScalar t = *x;
    *x = *y;
    *y = t;
}

/* Gauss-Jordan elimination with full pivoting, in place. Returns 0 when the
 * matrix is singular (its contents are then partly reduced). */
static int gaussj(kmMat4* a)
{
    int indxc[4];
    int indxr[4];
    /* ipiv[k] becomes 1 once column k has held a pivot. Its row is then done too, since the swap
       below puts the pivot row at the same index. */
    int ipiv[4] = {0, 0, 0, 0};
    int i;
    int j;
    int k;
    int l;
    int ll;

    for (i = 0; i < 4; i++) {
        int irow = 0;
        int icol = 0;
        /* Starting from 0 with ">=" means a remaining block of zeros still yields a candidate,
           which the zero test below then turns into a failure. */
        kmScalar big = 0.0f;
        kmScalar pivinv;

        for (j = 0; j < 4; j++) {
            if (ipiv[j] == 1) {
                continue;
            }
            for (k = 0; k < 4; k++) {
                /* ">=" so the last of equal candidates wins. */
                if (ipiv[k] == 0 && fabsf(*at(a, j, k)) >= big) {
                    big = fabsf(*at(a, j, k));
                    irow = j;
                    icol = k;
                }
            }
        }
        ++(ipiv[icol]);

        if (irow != icol) {
            for (l = 0; l < 4; l++) {
                swapScalars(at(a, irow, l), at(a, icol, l));
            }
        }
        /* The swap is recorded per step, for the column swaps at the end. */
        indxr[i] = irow;
        indxc[i] = icol;

        /* The test is for exactly 0, so a nearly singular matrix still goes through and gives very
           large elements. */
        if (*at(a, icol, icol) == 0.0f) {
            return 0;
        }

        /* The inverse grows in the same storage: the pivot cell is set to 1 before its row is
           scaled, so a pivot of 4 leaves 0.25 there. */
        pivinv = 1.0f / *at(a, icol, icol);
        *at(a, icol, icol) = 1.0f;
        for (l = 0; l < 4; l++) {
            *at(a, icol, l) *= pivinv;
        }

        for (ll = 0; ll < 4; ll++) {
            if (ll != icol) {
                /* Saved before the cell is cleared, as the subtraction below needs the old factor
                   for the whole row. */
                kmScalar dum = *at(a, ll, icol);
                *at(a, ll, icol) = 0.0f;
                for (l = 0; l < 4; l++) {
                    *at(a, ll, l) -= *at(a, icol, l) * dum;
                }
            }
        }
    }

    /* Undo the column permutation. */
    for (l = 3; l >= 0; l--) {
        /* Rows swapped in the input show up as columns swapped in the inverse; the latest swap is
           undone first. */
        if (indxr[l] != indxc[l]) {
            for (k = 0; k < 4; k++) {
                swapScalars(at(a, k, indxr[l]), at(a, k, indxc[l]));
            }
        }
    }
    return 1;
}

kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM)
{
    /* Working on a copy keeps pOut unchanged on failure and lets pOut be pM. */
    kmMat4 inv = *pM;

    if (!gaussj(&inv)) {
        return NULL;
    }

    *pOut = inv;
    return pOut;
}

kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    kmMat4Identity(pOut);
    pOut->mat[12] = x;
    pOut->mat[13] = y;
    pOut->mat[14] = z;
    return pOut;
}

kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = x;
    pOut->mat[5] = y;
    pOut->mat[10] = z;
    pOut->mat[15] = 1.0f;
    return pOut;
}

kmMat4* kmMat4RotationAxisAngle(kmMat4* pOut, const kmVec3* axis, kmScalar radians)
{
    kmScalar rcos = cosf(radians);
    kmScalar rsin = sinf(radians);
    kmScalar t = 1.0f - rcos;
    kmVec3 n;
    kmVec3Normalize(&n, axis);

    memset(pOut->mat, 0, sizeof(pOut->mat));

    /* The formula holds for a unit axis. About (0, 0, 1) by 90 degrees, cosine 0 and sine 1 give
       mat[1] = 1 and mat[4] = -1, so x turns into y. */
    pOut->mat[0] = rcos + n.x * n.x * t;
    pOut->mat[1] = n.z * rsin + n.y * n.x * t;
    pOut->mat[2] = -n.y * rsin + n.z * n.x * t;

    pOut->mat[4] = -n.z * rsin + n.x * n.y * t;
    pOut->mat[5] = rcos + n.y * n.y * t;
    pOut->mat[6] = n.x * rsin + n.z * n.y * t;

    pOut->mat[8] = n.y * rsin + n.x * n.z * t;
    pOut->mat[9] = -n.x * rsin + n.y * n.z * t;
    pOut->mat[10] = rcos + n.z * n.z * t;

    pOut->mat[15] = 1.0f;
    return pOut;
}

kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, kmScalar fovY, kmScalar aspect, kmScalar zNear, kmScalar zFar)
{
    kmScalar r = kmDegreesToRadians(fovY / 2);
    kmScalar deltaZ = zFar - zNear;
    double s = sin(r);
    kmScalar cotangent;

    if (deltaZ == 0 || s == 0 || aspect == 0) {
        return NULL;
    }

    cotangent = (kmScalar)(cos(r) / s);

    memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = cotangent / aspect;
    pOut->mat[5] = cotangent;
    /* With zNear 1 and zFar 3 this is -2 and mat[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3
       gives 3 / 3 = 1. */
    pOut->mat[10] = -(zFar + zNear) / deltaZ;
    /* Makes the resulting w equal to -z, which the later division uses to shrink distant points. */
    pOut->mat[11] = -1.0f;
    pOut->mat[14] = -2 * zNear * zFar / deltaZ;
    return pOut;
}

kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom, kmScalar top,
                                     kmScalar nearVal, kmScalar farVal)
{
    /* With left 0 and right 480, tx is -1 and mat[0] is 2 / 480, so x = 0 lands on -1 and x = 480
       on 1. */
    kmScalar tx = -((right + left) / (right - left));
    kmScalar ty = -((top + bottom) / (top - bottom));
    kmScalar tz = -((farVal + nearVal) / (farVal - nearVal));

    kmMat4Identity(pOut);
    pOut->mat[0] = 2 / (right - left);
    pOut->mat[5] = 2 / (top - bottom);
    pOut->mat[10] = -2 / (farVal - nearVal);
    pOut->mat[12] = tx;
    pOut->mat[13] = ty;
    pOut->mat[14] = tz;
    return pOut;
}

kmMat4* kmMat4LookAt(kmMat4* pOut, const kmVec3* pEye, const kmVec3* pCenter, const kmVec3* pUp)
{
    kmVec3 f;
    kmVec3 up;
    kmVec3 s;
    kmVec3 u;
    kmMat4 translate;

    kmVec3Subtract(&f, pCenter, pEye);
    kmVec3Normalize(&f, &f);

    kmVec3Assign(&up, pUp);
    kmVec3Normalize(&up, &up);

    kmVec3Cross(&s, &f, &up);
    kmVec3Normalize(&s, &s);

    /* s and f are already perpendicular unit vectors, so u needs no normalising. */
    kmVec3Cross(&u, &s, &f);

    kmMat4Identity(pOut);

    /* The axes go in as rows, which turns world directions into view directions; f is negated so
       that the view looks along -z. */
    pOut->mat[0] = s.x;
    pOut->mat[4] = s.y;
    pOut->mat[8] = s.z;

    pOut->mat[1] = u.x;
    pOut->mat[5] = u.y;
    pOut->mat[9] = u.z;

    pOut->mat[2] = -f.x;
    pOut->mat[6] = -f.y;
    pOut->mat[10] = -f.z;

    /* As the right-hand factor, the translation acts first: the eye moves to the origin before the
       rotation. */
    kmMat4Translation(&translate, -pEye->x, -pEye->y, -pEye->z);
    kmMat4Multiply(pOut, pOut, &translate);
    return pOut;
}
