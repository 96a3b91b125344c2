#ifndef STAGE2D_KMATH_UTILITY_H
#define STAGE2D_KMATH_UTILITY_H

#ifdef __cplusplus
extern "C" {
#endif

typedef float kmScalar;

/* The float the library has always used for pi / 180; slightly small. */
#define kmPIOver180 0.017453f

kmScalar kmSQR(kmScalar s);
/* degrees × 0.017453 */
kmScalar kmDegreesToRadians(kmScalar degrees);

#ifdef __cplusplus
}
#endif

#endif
