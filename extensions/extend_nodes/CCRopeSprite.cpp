/*
 * Turns a stream of points into a textured ribbon drawn as one triangle strip. addPoint() filters
 * each point, merges it into a straight run where it can, then calls trim() to cut the tail and
 * updateVertices() to rebuild the arrays that draw() hands to the GL. m_pPoints runs from the tail
 * at index 0 to the head at the last index, and m_pPointColors stays parallel to it. The buffers
 * are sized once in initWithTexture(); until then the capacity is zero and points are ignored.
 */
#include "extend_nodes/CCRopeSprite.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <algorithm>

#include "CCDirector.h"
#include "platform/CCGL.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCVertex.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

namespace {
// Keeps a script's length/spacing ratio from asking for an absurd buffer.
const double kMaxRopeCapacity = 1 << 20;

bool sameColor(const ccColor4B& a, const ccColor4B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

float distance(const CCPoint& a, const CCPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}
} // namespace

CCRopeSprite::CCRopeSprite()
    : m_pTexture(nullptr)
    , m_fStroke(0)
    , m_fMinSeg(0)
    , m_fMaxLength(0)
    , m_fLength(0)
    , m_uCapacity(0)
    , m_uNuPoints(0)
    , m_pPoints(nullptr)
    , m_pPointColors(nullptr)
    , m_pVertices(nullptr)
    , m_pColors(nullptr)
    , m_pTexCoords(nullptr)
{
    m_tBlendFunc.src = GL_SRC_ALPHA;
    m_tBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
}

CCRopeSprite::~CCRopeSprite()
{
    CC_SAFE_RELEASE(m_pTexture);
    delete[] m_pPoints;
    delete[] m_pPointColors;
    delete[] m_pVertices;
    delete[] m_pColors;
    delete[] m_pTexCoords;
}

CCRopeSprite* CCRopeSprite::create(float minSeg, float maxLength, float stroke, const char* imagePath)
{
    if (!imagePath || !*imagePath) {
        CCLog("Invalid filename");
        return nullptr;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(imagePath);
    return create(minSeg, maxLength, stroke, texture);
}

CCRopeSprite* CCRopeSprite::create(float minSeg, float maxLength, float stroke, CCTexture2D* texture)
{
    CCRopeSprite* pRet = new CCRopeSprite();
    if (pRet->initWithTexture(minSeg, maxLength, stroke, texture)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCRopeSprite::initWithTexture(float minSeg, float maxLength, float stroke, CCTexture2D* texture)
{
    // The base version is named because this class's setPosition() appends a point instead of
    // moving the node.
    CCNode::setPosition(CCPointZero);
    setAnchorPoint(CCPointZero);
    ignoreAnchorPointForPosition(true);

    m_fStroke = stroke;
    // A spacing of exactly -1 asks for a fifth of the stroke: stroke 20 gives 4. A stroke of 0
    // then gives 0, which the check below refuses.
    m_fMinSeg = (minSeg == -1.0f) ? stroke / 5.0f : minSeg;
    m_fMaxLength = maxLength;
    // Script-supplied sizes: a spacing of zero would divide by zero and a
    // non-finite one would make the capacity meaningless.
    if (!std::isfinite(m_fStroke) || !std::isfinite(m_fMinSeg) || !std::isfinite(m_fMaxLength) ||
        m_fMinSeg <= 0 || m_fMaxLength <= 0 || m_fStroke < 0) {
        return false;
    }
    // A rope of n full segments has n + 1 points: length 100 with spacing 10 makes room for 11.
    // Dividing as double and comparing before the cast keeps a huge ratio from overflowing the
    // unsigned count.
    double capacity = std::floor(static_cast<double>(m_fMaxLength) / m_fMinSeg + 1);
    if (capacity > kMaxRopeCapacity) {
        return false;
    }
    m_uCapacity = static_cast<unsigned int>(capacity);
    m_uNuPoints = 0;
    m_fLength = 0;

    m_pPoints = new CCPoint[m_uCapacity];
    m_pPointColors = new ccColor4B[m_uCapacity];
    m_pVertices = new ccVertex2F[m_uCapacity * 2];
    m_pColors = new ccColor4B[m_uCapacity * 2];
    m_pTexCoords = new ccTex2F[m_uCapacity * 2];

    m_tBlendFunc.src = GL_SRC_ALPHA;
    m_tBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    setTexture(texture);
    return true;
}

void CCRopeSprite::setTexture(CCTexture2D* texture)
{
    if (m_pTexture == texture) {
        return;
    }
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
}

void CCRopeSprite::setPosition(const CCPoint& position)
{
    addPoint(position);
}

void CCRopeSprite::reset()
{
    m_uNuPoints = 0;
    m_fLength = 0;
}

void CCRopeSprite::addPoint(const CCPoint& p)
{
    // A full buffer or a non-finite coordinate drops the point; a NaN stored here would spread
    // into the length and the vertices.
    if (m_uNuPoints >= m_uCapacity || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        return;
    }
    if (m_uNuPoints > 0) {
        const CCPoint& last = m_pPoints[m_uNuPoints - 1];
        float dx = p.x - last.x;
        float dy = p.y - last.y;
        // Comparing squares avoids the root. With spacing 4, a move of (2, 3) gives 13 < 16 and is
        // skipped, so slow drags do not pile up points.
        if (dx * dx + dy * dy < m_fMinSeg * m_fMinSeg) {
            return;
        }
    }

    const ccColor3B& c = getColor();
    ccColor4B color = {c.r, c.g, c.b, getOpacity()};
    m_pPoints[m_uNuPoints] = p;
    m_pPointColors[m_uNuPoints] = color;
    ++m_uNuPoints;

    if (m_uNuPoints == 2) {
        if (m_pPoints[0].equals(m_pPoints[1]) && sameColor(m_pPointColors[0], m_pPointColors[1])) {
            --m_uNuPoints;
        }
    } else if (m_uNuPoints >= 3) {
        unsigned int i = m_uNuPoints - 1;
        const CCPoint& p0 = m_pPoints[i - 2];
        const CCPoint& p1 = m_pPoints[i - 1];
        float cross = (p.x - p1.x) * (p1.y - p0.y) - (p.y - p1.y) * (p1.x - p0.x);
        // The bend test is the cross product of the two segments; the dot product after it rejects
        // a rope that doubles back on itself. Equal colours are required because dropping a point
        // between differing ones would change the blend along the band.
        if (sameColor(m_pPointColors[i - 2], m_pPointColors[i - 1]) &&
            sameColor(m_pPointColors[i - 1], m_pPointColors[i]) && std::fabs(cross) < 1.1920929e-7f &&
            (p.x - p1.x) * (p1.x - p0.x) >= 0) {
            // The middle point lies on the straight line: drop it.
            m_fLength -= distance(p0, p1);
            // p1 refers to this slot, so its old distance had to be subtracted above before the
            // newest point overwrites it.
            m_pPoints[i - 1] = p;
            m_pPointColors[i - 1] = m_pPointColors[i];
            --m_uNuPoints;
        }
    }

    if (m_uNuPoints >= 2) {
        m_fLength += distance(m_pPoints[m_uNuPoints - 2], m_pPoints[m_uNuPoints - 1]);
    }

    trim();
    updateVertices();
}

// Shortens the rope from the tail. With a maximum of 100, a length of 115 and tail segments of 10,
// the loop drops two segments to reach 95; t is then 5 / 10, so the second point moves to the
// middle of its segment and the length is 100 again.
void CCRopeSprite::trim()
{
    if (m_fLength <= m_fMaxLength) {
        return;
    }
    float total = m_fLength;
    unsigned int passed = 0;
    float lastSeg = 0;
    // Stopping one short of the count keeps the head point, even when a single segment is longer
    // than the maximum.
    while (total > m_fMaxLength && passed + 1 < m_uNuPoints) {
        lastSeg = distance(m_pPoints[passed], m_pPoints[passed + 1]);
        total -= lastSeg;
        ++passed;
    }
    if (total < m_fMaxLength && lastSeg > 0) {
        // Give part of the last segment back so the rope is exactly max long.
        float t = (m_fMaxLength - total) / lastSeg;
        CCPoint& first = m_pPoints[passed - 1];
        const CCPoint& second = m_pPoints[passed];
        first = CCPoint(t * first.x + (1 - t) * second.x, t * first.y + (1 - t) * second.y);
        total = m_fMaxLength;
        --passed;
    }
    m_fLength = total;
    if (passed > 0) {
        m_uNuPoints -= passed;
        std::copy(m_pPoints + passed, m_pPoints + passed + m_uNuPoints, m_pPoints);
        std::copy(m_pPointColors + passed, m_pPointColors + passed + m_uNuPoints, m_pPointColors);
    }
}

void CCRopeSprite::updateVertices()
{
    if (m_uNuPoints < 2) {
        return;
    }
    ccVertexLineToPolygon(m_pPoints, m_fStroke, m_pVertices, 0, m_uNuPoints);
    float v = 1.0f;
    // Walks from the head, where v is 1, towards the tail, taking off each segment's share of the
    // maximum length. A rope at half its maximum ends at v = 0.5, so the image does not stretch as
    // the rope grows.
    for (unsigned int k = m_uNuPoints; k-- > 0;) {
        m_pTexCoords[2 * k] = tex2(0, v);
        m_pTexCoords[2 * k + 1] = tex2(1, v);
        m_pColors[2 * k] = m_pPointColors[k];
        m_pColors[2 * k + 1] = m_pPointColors[k];
        if (k > 0) {
            v -= distance(m_pPoints[k], m_pPoints[k - 1]) / m_fMaxLength;
        }
    }
}

void CCRopeSprite::draw()
{
    // Nothing to show without two points, nor without a texture (an image
    // that did not load).
    if (m_uNuPoints < 2 || !m_pTexture) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    CCGLProgram* program = getShaderProgram();
    if (!program) {
        CCLog("No shader program set for this node");
        return;
    }
    program->use();
    program->setUniformsForBuiltins();

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    ccGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    ccGLBindTexture2D(m_pTexture->getName());

    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, m_pVertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_pTexCoords);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, m_pColors);
    // Two vertices per point: 5 points give 10 vertices and 8 triangles.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(m_uNuPoints * 2));
    ++g_uNumberOfDraws;
}

} // namespace extension
} // namespace stage2d
