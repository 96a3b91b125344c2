/*
 * Widens a polyline into a triangle strip in two passes: the first puts two vertices on opposite
 * sides of each point, the second swaps pairs where a quad would fold. The second pass relies on
 * ccVertexLineIntersect to compare the diagonals of each quad.
 */
#include "support/CCVertex.h"

#include <cmath>

#include "support/CCPointExtension.h"

NS_CC_BEGIN

namespace {

const float kSharpJoint = 1.2217305f;    // 70 degrees
const float kObtuseJoint = 2.9670596f;   // 170 degrees

} // namespace

void ccVertexLineToPolygon(CCPoint* points, float stroke, ccVertex2F* vertices, unsigned int offset,
                           unsigned int nuPoints)
{
    // From here on nuPoints is the end index, not the count. A single point has no direction, so
    // nothing is written for it.
    nuPoints += offset;
    if (nuPoints <= 1) {
        return;
    }

    const float halfWidth = stroke * 0.5f;
    const unsigned int last = nuPoints - 1;

    for (unsigned int i = offset; i < nuPoints; i++) {
        const CCPoint p1 = points[i];
        CCPoint perpVector;

        // Both end points take their direction from their only neighbour, pointing back along the
        // line. For (0,0) to (10,0) with stroke 4 the offset is (0,-2), giving vertices (0,-2) and
        // (0,2).
        if (i == 0) {
            perpVector = ccpPerp(ccpNormalize(ccpSub(p1, points[i + 1])));
        } else if (i == last) {
            perpVector = ccpPerp(ccpNormalize(ccpSub(points[i - 1], p1)));
        } else {
            const CCPoint toNext = ccpNormalize(ccpSub(points[i + 1], p1));
            const CCPoint toPrev = ccpNormalize(ccpSub(points[i - 1], p1));
            const float angle = acosf(ccpDot(toNext, toPrev));

            if (angle < kSharpJoint) {
                perpVector = ccpPerp(ccpNormalize(ccpMidpoint(toNext, toPrev)));
            } else if (angle < kObtuseJoint) {
                // The bisector of the two neighbours' directions already points across the line at
                // such a corner, so it is not turned by 90 degrees as in the sharp case.
                perpVector = ccpNormalize(ccpMidpoint(toNext, toPrev));
            } else {
                // Nearly straight (or acos gave no value): use the chord.
                perpVector = ccpPerp(ccpNormalize(ccpSub(points[i + 1], points[i - 1])));
            }
        }

        perpVector = ccpMult(perpVector, halfWidth);
        vertices[i * 2] = vertex2(p1.x + perpVector.x, p1.y + perpVector.y);
        vertices[i * 2 + 1] = vertex2(p1.x - perpVector.x, p1.y - perpVector.y);
    }

    // Swap the far pair of any quad whose sides cross, so the strip does not
    // fold over itself.
    for (unsigned int i = offset == 0 ? 0 : offset - 1; i < last; i++) {
        const unsigned int idx = i * 2;
        const ccVertex2F p1 = vertices[idx];
        const ccVertex2F p2 = vertices[idx + 1];
        const ccVertex2F p3 = vertices[idx + 2];
        const ccVertex2F p4 = vertices[idx + 3];

        float s = 0.0f;
        bool fixVertex = !ccVertexLineIntersect(p1.x, p1.y, p4.x, p4.y, p2.x, p2.y, p3.x, p3.y, &s);
        if (!fixVertex && (s < 0.0f || s > 1.0f)) {
            fixVertex = true;
        }
        if (fixVertex) {
            vertices[idx + 2] = p4;
            vertices[idx + 3] = p3;
        }
    }
}

bool ccVertexLineIntersect(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy, float* T)
{
    if ((Ax == Bx && Ay == By) || (Cx == Dx && Cy == Dy)) {
        return false;
    }

    // A to the origin.
    Bx -= Ax;
    By -= Ay;
    Cx -= Ax;
    Cy -= Ay;
    Dx -= Ax;
    Dy -= Ay;

    // B onto the positive x axis.
    const float distAB = sqrtf(Bx * Bx + By * By);
    const float theCos = Bx / distAB;
    const float theSin = By / distAB;

    // Cx is still needed to work out Cy, so the rotated x waits in newX.
    float newX = Cx * theCos + Cy * theSin;
    Cy = Cy * theCos - Cx * theSin;
    Cx = newX;

    newX = Dx * theCos + Dy * theSin;
    Dy = Dy * theCos - Dx * theSin;
    Dx = newX;

    // Equal heights over AB mean CD is parallel to it, and the division below would be by zero.
    if (Cy == Dy) {
        return false;
    }

    *T = (Dx + (Cx - Dx) * Dy / (Dy - Cy)) / distAB;
    return true;
}

NS_CC_END
