#ifndef STAGE2D_KMATH_KMATH_H
#define STAGE2D_KMATH_KMATH_H

/* The engine's small matrix and vector library (C linkage), with the
 * software matrix stacks. */

#include "kmath/utility.h"
#include "kmath/vec3.h"
#include "kmath/vec4.h"
#include "kmath/mat4.h"
#include "kmath/GL/mat4stack.h"
#include "kmath/GL/matrix.h"

#endif
