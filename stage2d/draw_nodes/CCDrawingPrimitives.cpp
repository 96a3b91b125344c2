/*
 * Converts the caller's points to packed float pairs in a temporary array, sets up the shared
 * program, draws straight from that array and frees it. The program, its uniform locations, the
 * colour and the point size are file-level state used by every call, with no locking. The program
 * is fetched on the first draw and kept until ccDrawFree, while colour and size persist until they
 * are set again. Curves are sampled into points first and then drawn as line strips.
 */
#include "draw_nodes/CCDrawingPrimitives.h"

#include <cmath>
#include <new>

#include "CCDirector.h"
#include "actions/CCActionCatmullRom.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

NS_CC_BEGIN

namespace {

bool s_bInitialized = false;
CCGLProgram* s_pShader = nullptr;
// GL's value for a uniform that was not found; setting a uniform at -1 is silently ignored.
GLint s_nColorLocation = -1;
ccColor4F s_tColor = {1.0f, 1.0f, 1.0f, 1.0f};
GLint s_nPointSizeLocation = -1;
GLfloat s_fPointSize = 1.0f;

void lazyInit()
{
    if (s_bInitialized) {
        return;
    }
    s_pShader = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
    // The flag stays false here, so a failed lookup is tried again at the next draw.
    if (!s_pShader) {
        return;
    }
    // Keeps the program alive independently of the shader cache; ccDrawFree gives this reference
    // back.
    s_pShader->retain();
    s_nColorLocation = glGetUniformLocation(s_pShader->getProgram(), "u_color");
    s_nPointSizeLocation = glGetUniformLocation(s_pShader->getProgram(), "u_pointSize");
    s_bInitialized = true;
}

// Program, built-in uniforms, colour and the position array: everything a
// draw call needs but the draw itself.
bool prepare(const ccColor4F& color, const ccVertex2F* vertices)
{
    lazyInit();
    if (!s_pShader) {
        return false;
    }
    // The program must be current before its uniforms are set, since GL applies them to the
    // program in use.
    s_pShader->use();
    s_pShader->setUniformsForBuiltins();
    s_pShader->setUniformLocationWith4fv(s_nColorLocation, &color.r, 1);
    ccGLEnableVertexAttribs(kCCAttribFlagPosition);
    // The address is taken as client memory only while no buffer is bound to GL_ARRAY_BUFFER. GL
    // reads the vertices at the draw call, so the array has to live until then. A stride of 0
    // means the pairs are tightly packed.
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    return true;
}

void drawArrays(GLenum mode, const ccColor4F& color, const ccVertex2F* vertices, size_t count)
{
    // prepare comes last in the condition, so an empty list changes no GL state.
    if (!vertices || count == 0 || !prepare(color, vertices)) {
        return;
    }
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    ++g_uNumberOfDraws;
}

// Vertex arrays of curves: null when the count cannot be allocated.
ccVertex2F* newVertices(size_t count)
{
    // Returns null instead of throwing, so each caller checks the result and skips its drawing.
    return new (std::nothrow) ccVertex2F[count];
}

ccVertex2F toVertex(const CCPoint& p)
{
    return vertex2(p.x, p.y);
}

} // namespace

void ccDrawInit()
{
    lazyInit();
}

void ccDrawFree()
{
    // Clearing the pointer and the flag together is what makes the next lazyInit fetch afresh. The
    // colour and point size survive.
    CC_SAFE_RELEASE_NULL(s_pShader);
    s_nColorLocation = -1;
    s_nPointSizeLocation = -1;
    s_bInitialized = false;
}

void ccDrawPoint(const CCPoint& point)
{
    ccDrawPoints(&point, 1);
}

void ccDrawPoints(const CCPoint* points, unsigned int numberOfPoints)
{
    if (!points || numberOfPoints == 0) {
        return;
    }
    ccVertex2F* vertices = newVertices(numberOfPoints);
    if (!vertices) {
        return;
    }
    for (unsigned int i = 0; i < numberOfPoints; ++i) {
        vertices[i] = toVertex(points[i]);
    }
    // Calls prepare directly and not drawArrays, because the point size has to be set between
    // activating the program and drawing.
    if (prepare(s_tColor, vertices)) {
        s_pShader->setUniformLocationWith1f(s_nPointSizeLocation, s_fPointSize);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(numberOfPoints));
        ++g_uNumberOfDraws;
    }
    delete[] vertices;
}

void ccDrawLine(const CCPoint& origin, const CCPoint& destination)
{
    ccVertex2F vertices[2] = {toVertex(origin), toVertex(destination)};
    drawArrays(GL_LINES, s_tColor, vertices, 2);
}

void ccDrawRect(CCPoint origin, CCPoint destination)
{
    ccDrawLine(CCPoint(origin.x, origin.y), CCPoint(destination.x, origin.y));
    ccDrawLine(CCPoint(destination.x, origin.y), CCPoint(destination.x, destination.y));
    ccDrawLine(CCPoint(destination.x, destination.y), CCPoint(origin.x, destination.y));
    ccDrawLine(CCPoint(origin.x, destination.y), CCPoint(origin.x, origin.y));
}

void ccDrawSolidRect(CCPoint origin, CCPoint destination, ccColor4F color)
{
    // The corners go round the perimeter, as the fan requires: it forms the triangles 0-1-2 and
    // 0-2-3.
    CCPoint vertices[] = {origin, CCPoint(destination.x, origin.y), destination, CCPoint(origin.x, destination.y)};
    ccDrawSolidPoly(vertices, 4, color);
}

void ccDrawPoly(const CCPoint* poli, unsigned int numberOfPoints, bool closePolygon)
{
    if (!poli || numberOfPoints == 0) {
        return;
    }
    ccVertex2F* vertices = newVertices(numberOfPoints);
    if (!vertices) {
        return;
    }
    for (unsigned int i = 0; i < numberOfPoints; ++i) {
        vertices[i] = toVertex(poli[i]);
    }
    // The loop mode adds the closing edge itself, so the first point need not be repeated.
    drawArrays(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, s_tColor, vertices, numberOfPoints);
    delete[] vertices;
}

void ccDrawSolidPoly(const CCPoint* poli, unsigned int numberOfPoints, ccColor4F color)
{
    if (!poli || numberOfPoints == 0) {
        return;
    }
    ccVertex2F* vertices = newVertices(numberOfPoints);
    if (!vertices) {
        return;
    }
    for (unsigned int i = 0; i < numberOfPoints; ++i) {
        vertices[i] = toVertex(poli[i]);
    }
    // Every triangle shares the first point, so n points give n - 2 triangles and fewer than three
    // points fill nothing.
    drawArrays(GL_TRIANGLE_FAN, color, vertices, numberOfPoints);
    delete[] vertices;
}

void ccDrawCircle(const CCPoint& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                  float scaleX, float scaleY)
{
    // The step divides by the segment count.
    if (segments == 0) {
        return;
    }
    // Room for segments + 1 rim points and the centre, added in size_t so the largest segment
    // count does not wrap.
    const size_t count = static_cast<size_t>(segments) + 2;
    ccVertex2F* vertices = newVertices(count);
    if (!vertices) {
        return;
    }
    const float coef = 2.0f * static_cast<float>(M_PI) / static_cast<float>(segments);
    // The inclusive bound repeats the starting rim point and closes the outline. Four segments
    // give angles of 0, 90, 180, 270 and 360 degrees from the start, in slots 0 to 4.
    for (unsigned int i = 0; i <= segments; ++i) {
        const float rads = static_cast<float>(i) * coef;
        // The angle, in radians, is added before scaling, so with unequal scales it moves the
        // starting point along the ellipse and does not tilt the ellipse.
        vertices[i].x = center.x + scaleX * radius * cosf(rads + angle);
        vertices[i].y = center.y + scaleY * radius * sinf(rads + angle);
    }
    vertices[segments + 1] = toVertex(center);
    // The centre sits in the last slot, so leaving out the radius line only means drawing one
    // vertex fewer.
    drawArrays(GL_LINE_STRIP, s_tColor, vertices, drawLineToCenter ? count : count - 1);
    delete[] vertices;
}

void ccDrawCircle(const CCPoint& center, float radius, float angle, unsigned int segments, bool drawLineToCenter)
{
    ccDrawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f);
}

void ccDrawQuadBezier(const CCPoint& origin, const CCPoint& control, const CCPoint& destination,
                      unsigned int segments)
{
    const size_t count = static_cast<size_t>(segments) + 1;
    ccVertex2F* vertices = newVertices(count);
    if (!vertices) {
        return;
    }
    // Zero segments would divide by zero; the strip then holds the destination alone, and a single
    // point makes no line.
    const float step = segments ? 1.0f / static_cast<float>(segments) : 0.0f;
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1 - t;
        // The weights of the three points sum to 1; at t = 0.5 they are 0.25, 0.5 and 0.25.
        vertices[i].x = u * u * origin.x + 2.0f * u * t * control.x + t * t * destination.x;
        vertices[i].y = u * u * origin.y + 2.0f * u * t * control.y + t * t * destination.y;
        t += step;
    }
    // Stored exactly, so rounding in the accumulated t cannot leave the curve short of its end.
    vertices[segments] = toVertex(destination);
    drawArrays(GL_LINE_STRIP, s_tColor, vertices, count);
    delete[] vertices;
}

void ccDrawCubicBezier(const CCPoint& origin, const CCPoint& control1, const CCPoint& control2,
                       const CCPoint& destination, unsigned int segments)
{
    const size_t count = static_cast<size_t>(segments) + 1;
    ccVertex2F* vertices = newVertices(count);
    if (!vertices) {
        return;
    }
    const float step = segments ? 1.0f / static_cast<float>(segments) : 0.0f;
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1 - t;
        // The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        vertices[i].x = powf(u, 3) * origin.x + 3.0f * powf(u, 2) * t * control1.x +
                        3.0f * u * t * t * control2.x + t * t * t * destination.x;
        vertices[i].y = powf(u, 3) * origin.y + 3.0f * powf(u, 2) * t * control1.y +
                        3.0f * u * t * t * control2.y + t * t * t * destination.y;
        t += step;
    }
    vertices[segments] = toVertex(destination);
    drawArrays(GL_LINE_STRIP, s_tColor, vertices, count);
    delete[] vertices;
}

void ccDrawCatmullRom(CCPointArray* points, unsigned int segments)
{
    ccDrawCardinalSpline(points, 0.5f, segments);
}

void ccDrawCardinalSpline(CCPointArray* config, float tension, unsigned int segments)
{
    if (!config || config->count() == 0 || segments == 0) {
        return;
    }
    const size_t count = static_cast<size_t>(segments) + 1;
    ccVertex2F* vertices = newVertices(count);
    if (!vertices) {
        return;
    }
    const unsigned int n = config->count();
    // The range 0 to 1 is split into one span per control point. With 4 points and 8 segments, i =
    // 3 gives dt = 0.375, hence span p = 1 and lt = 0.5 within it.
    const float deltaT = 1.0f / static_cast<float>(n);
    // Clamps the index, so the first and last points stand in for neighbours beyond the ends. The
    // index is signed because p - 1 is -1 in the first span.
    auto at = [config, n](long long i) {
        const long long last = static_cast<long long>(n) - 1;
        return config->getControlPointAtIndex(static_cast<unsigned int>(i < 0 ? 0 : (i > last ? last : i)));
    };
    for (unsigned int i = 0; i < count; ++i) {
        const float dt = static_cast<float>(i) / static_cast<float>(segments);
        long long p;
        float lt;
        // At the very end the division would give p = n, one past the last span, so the end of
        // span n - 1 is used.
        if (dt == 1) {
            p = n - 1;
            lt = 1;
        } else {
            p = static_cast<long long>(dt / deltaT);
            lt = (dt - deltaT * static_cast<float>(p)) / deltaT;
        }
        CCPoint pp0 = at(p - 1);
        CCPoint pp1 = at(p);
        CCPoint pp2 = at(p + 1);
        CCPoint pp3 = at(p + 2);
        CCPoint newPos = ccCardinalSplineAt(pp0, pp1, pp2, pp3, tension, lt);
        vertices[i] = toVertex(newPos);
    }
    drawArrays(GL_LINE_STRIP, s_tColor, vertices, count);
    delete[] vertices;
}

void ccDrawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    s_tColor = ccc4f(r, g, b, a);
}

void ccDrawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    // Maps bytes to the range 0 to 1: 255 becomes 1 and 51 becomes 0.2.
    s_tColor = ccc4f(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

void ccPointSize(GLfloat pointSize)
{
    // Scaled once, when set: a size of 3 at scale factor 2 is stored as 6, and a later change of
    // the factor does not alter it.
    s_fPointSize = pointSize * CCDirector::sharedDirector()->getContentScaleFactor();
}

ccColor4F ccDrawGetColor()
{
    return s_tColor;
}

GLfloat ccDrawGetPointSize()
{
    // Already scaled, so handing this value back to ccPointSize multiplies it by the factor again.
    return s_fPointSize;
}

NS_CC_END
