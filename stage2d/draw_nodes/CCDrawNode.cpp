/*
 * Appends each shape as plain triangles to a growable array in main memory and marks it dirty; the
 * next draw uploads the array and issues one call for everything collected. Every shape method
 * reserves its room first, writes past the current count and only then raises the count, so a
 * refused reservation leaves the picture unchanged. Vertices stay until clear, so a shape added
 * once is drawn every frame. The GL objects come from init, which has to succeed before the node
 * is drawn.
 */
#include "draw_nodes/CCDrawNode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLInterleavedAttribs.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCPointExtension.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

namespace {

const unsigned int kInitialCapacity = 512;
// Vertex counts stay within what one draw call can name.
const uint64_t kMaxVertices = static_cast<uint64_t>(std::numeric_limits<GLsizei>::max());

// Channels times 255, truncated; out-of-range channels saturate.
ccColor4B toBytes(const ccColor4F& c)
{
    ccColor4B b = {ccSaturateCast<GLubyte>(c.r * 255.0f), ccSaturateCast<GLubyte>(c.g * 255.0f),
                   ccSaturateCast<GLubyte>(c.b * 255.0f), ccSaturateCast<GLubyte>(c.a * 255.0f)};
    return b;
}

ccV2F_C4B_T2F vertexAt(const CCPoint& p, const ccColor4B& color, const CCPoint& tex)
{
    ccV2F_C4B_T2F v = {vertex2(p.x, p.y), color, tex2(tex.x, tex.y)};
    return v;
}

// Per-corner data for drawPolygon: offset is the mitre vector that moves both edges meeting at the
// corner by one unit, and normal belongs to the edge that leaves the corner.
struct Extrude {
    CCPoint offset;
    CCPoint normal;
};

} // namespace

// Zero GL names and a null buffer let the destructor run correctly on a node whose init stopped
// early.
CCDrawNode::CCDrawNode()
    : m_uVao(0)
    , m_uVbo(0)
    , m_uBufferCapacity(0)
    , m_nBufferCount(0)
    , m_pBuffer(nullptr)
    , m_bDirty(false)
{
    // The program's output is already multiplied by alpha, so the source factor is one and not the
    // source alpha.
    m_sBlendFunc.src = GL_ONE;
    m_sBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
}

CCDrawNode::~CCDrawNode()
{
    free(m_pBuffer);
    m_pBuffer = nullptr;
    if (m_uVbo) {
        glDeleteBuffers(1, &m_uVbo);
        m_uVbo = 0;
    }
    if (m_uVao) {
        glDeleteVertexArraysOES(1, &m_uVao);
        ccGLBindVAO(0);
        m_uVao = 0;
    }
}

CCDrawNode* CCDrawNode::create()
{
    CCDrawNode* ret = new CCDrawNode();
    if (ret->init()) {
        ret->autorelease();
        return ret;
    }
    // Nobody else holds the node yet, so it is deleted directly, and the destructor frees whatever
    // init had managed to make.
    delete ret;
    return nullptr;
}

bool CCDrawNode::ensureCapacity(unsigned int count)
{
    // Summed in 64 bits, so a huge count cannot wrap round and appear to fit.
    const uint64_t needed = static_cast<uint64_t>(m_nBufferCount) + count;
    if (needed <= m_uBufferCapacity) {
        return true;
    }
    // Doubles the capacity, or adds count when that is larger. From 512, a request for 18 that
    // does not fit gives 1024, and one for 2000 gives 2512. Since the used part never exceeds the
    // old capacity, adding at least count is enough.
    const uint64_t capacity =
        static_cast<uint64_t>(m_uBufferCapacity) + std::max<uint64_t>(m_uBufferCapacity, count);
    if (capacity > kMaxVertices) {
        return false;
    }
    // On failure realloc leaves the old block valid, so the member is replaced only after the
    // check. On success the block may have moved: pointers into the buffer must be taken after
    // this method returns.
    void* grown = realloc(m_pBuffer, static_cast<size_t>(capacity) * sizeof(ccV2F_C4B_T2F));
    if (!grown) {
        return false;
    }
    m_pBuffer = static_cast<ccV2F_C4B_T2F*>(grown);
    // The whole buffer goes to the GPU: no stale bytes in the unused part.
    memset(m_pBuffer + m_uBufferCapacity, 0,
           static_cast<size_t>(capacity - m_uBufferCapacity) * sizeof(ccV2F_C4B_T2F));
    m_uBufferCapacity = static_cast<unsigned int>(capacity);
    return true;
}

bool CCDrawNode::init()
{
    m_sBlendFunc.src = GL_ONE;
    m_sBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;

    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionLengthTextureColor);
    if (!program) {
        return false;
    }
    setShaderProgram(program);

    if (!ensureCapacity(kInitialCapacity)) {
        return false;
    }

    // The vertex array must be bound before the attributes are set, because it records them
    // together with the vertex buffer bound at that moment. Later uploads keep the same buffer
    // name, so the recording stays valid when the buffer grows.
    glGenVertexArraysOES(1, &m_uVao);
    ccGLBindVAO(m_uVao);

    glGenBuffers(1, &m_uVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_uVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV2F_C4B_T2F) * m_uBufferCapacity), m_pBuffer,
                 GL_STREAM_DRAW);

    ccGLSetInterleavedAttribs<ccV2F_C4B_T2F>(2);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ccGLBindVAO(0);

    m_bDirty = true;
    return true;
}

void CCDrawNode::render()
{
    // The upload covers the full capacity and replaces the store, so growth needs no other GL
    // work. Frames in which nothing was added or cleared skip it.
    if (m_bDirty) {
        glBindBuffer(GL_ARRAY_BUFFER, m_uVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV2F_C4B_T2F) * m_uBufferCapacity),
                     m_pBuffer, GL_STREAM_DRAW);
        m_bDirty = false;
    }
    ccGLBindVAO(m_uVao);
    glDrawArrays(GL_TRIANGLES, 0, m_nBufferCount);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++g_uNumberOfDraws;
}

void CCDrawNode::draw()
{
    ccGLEnable(m_eGLServerState);
    CCGLProgram* program = getShaderProgram();
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins();
    ccGLBlendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);
    render();
}

// A square of side 2 * radius whose texture corners are at plus and minus 1, so the unit circle
// falls exactly at the radius. For a dot at (10, 10) with radius 4 the corners lie at 6 and 14; a
// corner has texture length 1.41 and is cut away, while an edge midpoint has length 1.
void CCDrawNode::drawDot(const CCPoint& pos, float radius, const ccColor4F& color)
{
    const unsigned int vertexCount = 2 * 3;
    if (!ensureCapacity(vertexCount)) {
        return;
    }
    const ccColor4B c = toBytes(color);
    const float r = radius;
    ccV2F_C4B_T2F a = vertexAt(CCPoint(pos.x - r, pos.y - r), c, CCPoint(-1, -1));
    ccV2F_C4B_T2F b = vertexAt(CCPoint(pos.x - r, pos.y + r), c, CCPoint(-1, 1));
    ccV2F_C4B_T2F d = vertexAt(CCPoint(pos.x + r, pos.y + r), c, CCPoint(1, 1));
    ccV2F_C4B_T2F e = vertexAt(CCPoint(pos.x + r, pos.y - r), c, CCPoint(1, -1));

    ccV2F_C4B_T2F* out = m_pBuffer + m_nBufferCount;
    // The two triangles share the diagonal from a to d.
    out[0] = a;
    out[1] = b;
    out[2] = d;
    out[3] = a;
    out[4] = d;
    out[5] = e;

    m_nBufferCount += vertexCount;
    m_bDirty = true;
}

void CCDrawNode::drawSegment(const CCPoint& from, const CCPoint& to, float radius, const ccColor4F& color)
{
    const unsigned int vertexCount = 6 * 3;
    if (!ensureCapacity(vertexCount)) {
        return;
    }
    const ccColor4B c = toBytes(color);
    const CCPoint a = from;
    const CCPoint b = to;

    // n is the unit normal and t points back along the segment. From (0, 0) to (10, 0) with radius
    // 2, n is (0, 1) and t is (-1, 0). Then v0 and v1 are (12, -2) and (12, 2), v2 to v5 are the
    // body's corners at x 10 and 0, and v6 and v7 are (-2, -2) and (-2, 2).
    const CCPoint n = ccpNormalize(ccpPerp(ccpSub(b, a)));
    const CCPoint t = ccpPerp(n);
    const CCPoint nw = ccpMult(n, radius);
    const CCPoint tw = ccpMult(t, radius);

    const CCPoint v0 = ccpSub(b, ccpAdd(nw, tw));
    const CCPoint v1 = ccpAdd(b, ccpSub(nw, tw));
    const CCPoint v2 = ccpSub(b, nw);
    const CCPoint v3 = ccpAdd(b, nw);
    const CCPoint v4 = ccpSub(a, nw);
    const CCPoint v5 = ccpAdd(a, nw);
    const CCPoint v6 = ccpSub(a, ccpSub(nw, tw));
    const CCPoint v7 = ccpAdd(a, ccpAdd(nw, tw));

    const CCPoint negN = ccpNeg(n);
    ccV2F_C4B_T2F* out = m_pBuffer + m_nBufferCount;
    // Round cap at the end.
    out[0] = vertexAt(v0, c, ccpNeg(ccpAdd(n, t)));
    out[1] = vertexAt(v1, c, ccpSub(n, t));
    out[2] = vertexAt(v2, c, negN);

    out[3] = vertexAt(v3, c, n);
    out[4] = vertexAt(v1, c, ccpSub(n, t));
    out[5] = vertexAt(v2, c, negN);

    // The body, kept whole across its width.
    out[6] = vertexAt(v3, c, n);
    out[7] = vertexAt(v4, c, negN);
    out[8] = vertexAt(v2, c, negN);

    out[9] = vertexAt(v3, c, n);
    out[10] = vertexAt(v4, c, negN);
    out[11] = vertexAt(v5, c, n);

    // Round cap at the start.
    out[12] = vertexAt(v6, c, ccpSub(t, n));
    out[13] = vertexAt(v4, c, negN);
    out[14] = vertexAt(v5, c, n);

    out[15] = vertexAt(v6, c, ccpSub(t, n));
    out[16] = vertexAt(v7, c, ccpAdd(n, t));
    out[17] = vertexAt(v5, c, n);

    m_nBufferCount += vertexCount;
    m_bDirty = true;
}

void CCDrawNode::drawPolygon(CCPoint* verts, unsigned int count, const ccColor4F& fillColor, float borderWidth,
                             const ccColor4F& borderColor)
{
    if (!verts || count < 3) {
        return;
    }
    // The fill takes count - 2 triangles and the border two per edge. A quadrilateral needs 2 + 8
    // = 10 triangles, or 30 vertices. The 64-bit product is checked against the limit before it is
    // narrowed.
    const uint64_t triangleCount = 3 * static_cast<uint64_t>(count) - 2;
    const uint64_t vertexCount = 3 * triangleCount;
    if (vertexCount > kMaxVertices || !ensureCapacity(static_cast<unsigned int>(vertexCount))) {
        return;
    }

    std::vector<Extrude> extrude(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Adding count before subtracting keeps the unsigned index from wrapping: for i = 0 of 4
        // points it gives 3.
        const CCPoint v0 = verts[(i + count - 1) % count];
        const CCPoint v1 = verts[i];
        const CCPoint v2 = verts[(i + 1) % count];

        // The perpendicular is a left turn, so for points listed clockwise with y up the normals
        // face outwards.
        const CCPoint n1 = ccpNormalize(ccpPerp(ccpSub(v1, v0)));
        const CCPoint n2 = ccpNormalize(ccpPerp(ccpSub(v2, v1)));
        // A point where the outline turns straight back has no mitre.
        const double divisor = static_cast<double>(ccpDot(n1, n2)) + 1.0;
        // Scales the summed normals so the offset advances exactly one unit along each. With
        // normals (-1, 0) and (0, 1) the dot product is 0 and the offset is (-1, 1).
        const CCPoint offset =
            divisor != 0.0 ? ccpMult(ccpAdd(n1, n2), static_cast<float>(1.0 / divisor)) : CCPointZero;
        extrude[i].offset = offset;
        extrude[i].normal = n2;
    }

    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    // Without an outline the fill shrinks by half a unit, and the edge band below covers that
    // strip in the fill colour.
    const float inset = outline ? 0.0f : 0.5f;
    const ccColor4B fill = toBytes(fillColor);
    const ccColor4B border = toBytes(borderColor);
    const CCPoint zero = CCPointZero;

    ccV2F_C4B_T2F* out = m_pBuffer + m_nBufferCount;
    // A fan around the first point, which covers the shape properly only if it is convex. The zero
    // texture coordinate keeps every fill pixel.
    for (unsigned int i = 0; i + 2 < count; ++i) {
        const CCPoint a = ccpSub(verts[0], ccpMult(extrude[0].offset, inset));
        const CCPoint b = ccpSub(verts[i + 1], ccpMult(extrude[i + 1].offset, inset));
        const CCPoint c = ccpSub(verts[i + 2], ccpMult(extrude[i + 2].offset, inset));
        *out++ = vertexAt(a, fill, zero);
        *out++ = vertexAt(b, fill, zero);
        *out++ = vertexAt(c, fill, zero);
    }

    // The band reaches this far to both sides of the edge, so a border width of 3 paints a strip 6
    // wide. It follows the fill in the buffer and is therefore painted over it.
    const float w = outline ? borderWidth : 0.5f;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int j = (i + 1) % count;
        const CCPoint v0 = verts[i];
        const CCPoint v1 = verts[j];
        const CCPoint n0 = extrude[i].normal;
        const CCPoint offset0 = extrude[i].offset;
        const CCPoint offset1 = extrude[j].offset;

        // Each end uses its own corner's offset, so neighbouring bands meet along the mitre
        // without a gap.
        const CCPoint inner0 = ccpSub(v0, ccpMult(offset0, w));
        const CCPoint inner1 = ccpSub(v1, ccpMult(offset1, w));
        const CCPoint outer0 = ccpAdd(v0, ccpMult(offset0, w));
        const CCPoint outer1 = ccpAdd(v1, ccpMult(offset1, w));

        const ccColor4B colour = outline ? border : fill;
        const CCPoint innerTex = outline ? ccpNeg(n0) : zero;
        *out++ = vertexAt(inner0, colour, innerTex);
        *out++ = vertexAt(inner1, colour, innerTex);
        *out++ = vertexAt(outer1, colour, n0);

        *out++ = vertexAt(inner0, colour, innerTex);
        *out++ = vertexAt(outer0, colour, n0);
        *out++ = vertexAt(outer1, colour, n0);
    }

    m_nBufferCount += static_cast<GLsizei>(vertexCount);
    m_bDirty = true;
}

void CCDrawNode::clear()
{
    m_nBufferCount = 0;
    m_bDirty = true;
}

NS_CC_END
