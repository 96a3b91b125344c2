/*
 * Squares scalars and turns degrees into radians for the library.
 */
#include "kmath/utility.h"

kmScalar kmSQR(kmScalar s)
{
    return s * s;
}

kmScalar kmDegreesToRadians(kmScalar degrees)
{
    return degrees * kmPIOver180;
}
