#ifndef STAGE2D_DRAW_NODES_CCDRAWINGPRIMITIVES_H
#define STAGE2D_DRAW_NODES_CCDRAWINGPRIMITIVES_H

// Immediate-mode drawing of untextured shapes in one process-wide colour and
// point size, for debug drawing, stencils and scripts. Each call draws at
// once through the uniform-colour program; blending is left as it is.
// Null or empty point lists and zero segment counts draw nothing.

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCPointArray;

// Fetches the program and its uniform locations (done on first use).
void CC_DLL ccDrawInit();
// Releases the program; the next draw fetches it again.
void CC_DLL ccDrawFree();

void CC_DLL ccDrawPoint(const CCPoint& point);
void CC_DLL ccDrawPoints(const CCPoint* points, unsigned int numberOfPoints);
void CC_DLL ccDrawLine(const CCPoint& origin, const CCPoint& destination);
void CC_DLL ccDrawRect(CCPoint origin, CCPoint destination);
void CC_DLL ccDrawSolidRect(CCPoint origin, CCPoint destination, ccColor4F color);
void CC_DLL ccDrawPoly(const CCPoint* vertices, unsigned int numOfVertices, bool closePolygon);
// A triangle fan in the given colour; the draw colour stays as it is.
void CC_DLL ccDrawSolidPoly(const CCPoint* poli, unsigned int numberOfPoints, ccColor4F color);
void CC_DLL ccDrawCircle(const CCPoint& center, float radius, float angle, unsigned int segments,
                         bool drawLineToCenter, float scaleX, float scaleY);
void CC_DLL ccDrawCircle(const CCPoint& center, float radius, float angle, unsigned int segments,
                         bool drawLineToCenter);
void CC_DLL ccDrawQuadBezier(const CCPoint& origin, const CCPoint& control, const CCPoint& destination,
                             unsigned int segments);
void CC_DLL ccDrawCubicBezier(const CCPoint& origin, const CCPoint& control1, const CCPoint& control2,
                              const CCPoint& destination, unsigned int segments);
void CC_DLL ccDrawCatmullRom(CCPointArray* arrayOfControlPoints, unsigned int segments);
void CC_DLL ccDrawCardinalSpline(CCPointArray* config, float tension, unsigned int segments);

void CC_DLL ccDrawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void CC_DLL ccDrawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
// In points: scaled by the director's content scale factor.
void CC_DLL ccPointSize(GLfloat pointSize);

// The current draw colour and point size (pixels).
ccColor4F CC_DLL ccDrawGetColor();
GLfloat CC_DLL ccDrawGetPointSize();

NS_CC_END

#endif
