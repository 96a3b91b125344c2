#ifndef STAGE2D_SUPPORT_CCVERTEX_H
#define STAGE2D_SUPPORT_CCVERTEX_H

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

// Turns points[offset .. offset + nuPoints - 1] of a polyline into a triangle
// strip of stroke width: vertices[2i] and vertices[2i + 1] for point i.
// points holds all offset + nuPoints points and vertices twice as many.
CC_DLL void ccVertexLineToPolygon(CCPoint* points, float stroke, ccVertex2F* vertices, unsigned int offset,
                                  unsigned int nuPoints);

// Where line CD crosses line AB, as T along AB (0 at A, 1 at B). False for
// a degenerate or a parallel pair.
CC_DLL bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy,
                                  float* T);

NS_CC_END

#endif
