/*
 * Records the path of a moving point and draws it as a triangle strip whose alpha falls with age.
 * The position setters only store the head; update() ages the recorded points, packs the survivors
 * to the front of the arrays, appends the head if it has moved far enough and refreshes the strip,
 * which draw() then submits. Five parallel arrays, allocated once by initWithFade(), share one
 * point index, with the oldest point at 0, and m_uNuPoints tells how much of them is valid.
 * update() does nothing until a position has been set.
 */
#include "misc_nodes/CCMotionStreak.h"

#include <cmath>
#include <cstdlib>

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCPointExtension.h"
#include "support/CCSaturate.h"
#include "support/CCVertex.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

CCMotionStreak::CCMotionStreak()
    : m_bFastMode(false)
    , m_bStartingPositionInitialized(false)
    , m_pTexture(nullptr)
    , m_tBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}
    , m_eBlendSrc(GL_SRC_ALPHA)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_tPositionR(CCPointZero)
    , m_fStroke(0.0f)
    , m_fFadeDelta(0.0f)
    , m_fMinSeg(0.0f)
    , m_uTextureDirection(3)
    , m_uMaxPoints(0)
    , m_uNuPoints(0)
    , m_uPreviousNuPoints(0)
    , m_pPointVertexes(nullptr)
    , m_pPointState(nullptr)
    , m_pVertices(nullptr)
    , m_pColorPointer(nullptr)
    , m_pTexCoords(nullptr)
{
}

CCMotionStreak::~CCMotionStreak()
{
    // free() accepts null, so this also cleans up after an initWithFade() that failed before or
    // during its allocations.
    CC_SAFE_RELEASE(m_pTexture);
    free(m_pPointState);
    free(m_pPointVertexes);
    free(m_pVertices);
    free(m_pColorPointer);
    free(m_pTexCoords);
}

CCMotionStreak* CCMotionStreak::create(float fade, float minSeg, float stroke, const ccColor3B& color,
                                       const char* path)
{
    CCMotionStreak* pRet = new CCMotionStreak();
    if (pRet->initWithFade(fade, minSeg, stroke, color, path)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCMotionStreak* CCMotionStreak::create(float fade, float minSeg, float stroke, const ccColor3B& color,
                                       CCTexture2D* texture)
{
    CCMotionStreak* pRet = new CCMotionStreak();
    if (pRet->initWithFade(fade, minSeg, stroke, color, texture)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  const char* path)
{
    // The texture may come back null; the overload below accepts that and the streak is then drawn
    // with texture 0 bound.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(path);
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  CCTexture2D* texture)
{
    // the fade time divides; a streak that never fades has no size
    if (!(fade > 0.0f) || !std::isfinite(fade)) {
        return false;
    }
    // The base class is called directly because this class's own setPosition() would only move the
    // head and mark the start as known.
    CCNode::setPosition(CCPointZero);
    setAnchorPoint(CCPointZero);
    ignoreAnchorPointForPosition(true);
    m_bStartingPositionInitialized = false;

    m_tPositionR = CCPointZero;
    m_bFastMode = true;
    // A minSeg of -1 asks for a fifth of the stroke. The value is then squared to compare with
    // squared distances: a stroke of 10 gives 2, stored as 4.
    m_fMinSeg = (minSeg == -1.0f) ? stroke / 5.0f : minSeg;
    m_fMinSeg *= m_fMinSeg;

    m_fStroke = stroke;
    m_fFadeDelta = 1.0f / fade;

    // Room for 60 points per second of fade, plus two: a fade of 0.5 gives 30 and so 32 slots. The
    // upper limit is tested before the sizes are multiplied up.
    const int points = ccSaturateInt(static_cast<double>(fade) * 60.0);
    if (points > 1 << 24) {
        return false;
    }
    m_uMaxPoints = static_cast<unsigned int>(points + 2);
    m_uNuPoints = 0;
    m_uPreviousNuPoints = 0;
    m_pPointState = static_cast<float*>(malloc(sizeof(float) * m_uMaxPoints));
    m_pPointVertexes = static_cast<CCPoint*>(malloc(sizeof(CCPoint) * m_uMaxPoints));
    // The strip has two vertices per point, one on either side of the path, hence the doubled
    // sizes here and four colour bytes for each vertex.
    m_pVertices = static_cast<ccVertex2F*>(malloc(sizeof(ccVertex2F) * m_uMaxPoints * 2));
    m_pTexCoords = static_cast<ccTex2F*>(malloc(sizeof(ccTex2F) * m_uMaxPoints * 2));
    m_pColorPointer = static_cast<GLubyte*>(malloc(sizeof(GLubyte) * m_uMaxPoints * 2 * 4));
    if (!m_pPointState || !m_pPointVertexes || !m_pVertices || !m_pTexCoords || !m_pColorPointer) {
        return false;
    }

    m_tBlendFunc.src = GL_SRC_ALPHA;
    m_tBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
    // Needed even though setTexture() does the same, because setTexture() returns early when the
    // texture is null and equal to the current one.
    updateBlend();

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));

    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

void CCMotionStreak::setPosition(const CCPoint& position)
{
    // Lets update() start recording. Without this flag the ribbon would begin at the origin and
    // stretch to the first real position.
    m_bStartingPositionInitialized = true;
    m_tPositionR = position;
}

void CCMotionStreak::setPosition(float x, float y)
{
    m_bStartingPositionInitialized = true;
    m_tPositionR.x = x;
    m_tPositionR.y = y;
}

const CCPoint& CCMotionStreak::getPosition()
{
    return m_tPositionR;
}

void CCMotionStreak::getPosition(float* x, float* y)
{
    *x = m_tPositionR.x;
    *y = m_tPositionR.y;
}

float CCMotionStreak::getPositionX()
{
    return m_tPositionR.x;
}

void CCMotionStreak::setPositionX(float x)
{
    m_bStartingPositionInitialized = true;
    m_tPositionR.x = x;
}

float CCMotionStreak::getPositionY()
{
    return m_tPositionR.y;
}

void CCMotionStreak::setPositionY(float y)
{
    m_bStartingPositionInitialized = true;
    m_tPositionR.y = y;
}

void CCMotionStreak::tintWithColor(ccColor3B colors)
{
    setColor(colors);
    // Recolours the vertices already recorded but leaves their alpha, which belongs to update().
    // Points added later take the displayed colour instead.
    for (unsigned int i = 0; i < m_uNuPoints * 2; ++i) {
        *(m_pColorPointer + i * 4) = colors.r;
        *(m_pColorPointer + i * 4 + 1) = colors.g;
        *(m_pColorPointer + i * 4 + 2) = colors.b;
    }
}

CCTexture2D* CCMotionStreak::getTexture()
{
    return m_pTexture;
}

void CCMotionStreak::setTexture(CCTexture2D* texture)
{
    if (m_pTexture != texture) {
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pTexture);
        m_pTexture = texture;
        updateBlend();
    }
}

void CCMotionStreak::setBlendFunc(ccBlendFunc blendFunc)
{
    m_tBlendFunc = blendFunc;
    updateBlend();
}

ccBlendFunc CCMotionStreak::getBlendFunc()
{
    return m_tBlendFunc;
}

void CCMotionStreak::updateBlend()
{
    if (m_pTexture) {
        // The setter is an empty override in this class, so in effect only the source blend factor
        // depends on the texture.
        setOpacityModifyRGB(m_pTexture->hasPremultipliedAlpha());
        m_eBlendSrc = m_pTexture->mapBlendSrc(m_tBlendFunc.src);
    } else {
        m_eBlendSrc = m_tBlendFunc.src;
    }
}

// Opacity is ignored because the alpha of a vertex comes from the remaining life of its point.
void CCMotionStreak::setOpacity(GLubyte opacity)
{
}

GLubyte CCMotionStreak::getOpacity()
{
    return 0;
}

void CCMotionStreak::setOpacityModifyRGB(bool bValue)
{
}

bool CCMotionStreak::isOpacityModifyRGB()
{
    return false;
}

void CCMotionStreak::update(float delta)
{
    if (!m_bStartingPositionInitialized) {
        return;
    }

    // Turns seconds into a share of the lifetime: with a fade of 2 seconds, a step of 0.5 takes
    // 0.25 from each point's state, which starts at 1.
    delta *= m_fFadeDelta;

    unsigned int newIdx, newIdx2, i, i2;
    unsigned int mov = 0;

    // age the points, dropping the expired ones and closing the gaps
    for (i = 0; i < m_uNuPoints; i++) {
        m_pPointState[i] -= delta;

        if (m_pPointState[i] <= 0) {
            mov++;
        } else {
            // mov counts the expired points so far. If the first of three has expired, the second
            // moves to slot 0 and the third to slot 1; copying downwards never overwrites a point
            // still to be read.
            newIdx = i - mov;

            if (mov > 0) {
                m_pPointState[newIdx] = m_pPointState[i];
                m_pPointVertexes[newIdx] = m_pPointVertexes[i];

                i2 = i * 2;
                newIdx2 = newIdx * 2;
                m_pVertices[newIdx2] = m_pVertices[i2];
                m_pVertices[newIdx2 + 1] = m_pVertices[i2 + 1];

                // From here the indices count colour bytes, eight per point. The alpha bytes at 3
                // and 7 are not copied, as both are written afresh below.
                i2 *= 4;
                newIdx2 *= 4;
                m_pColorPointer[newIdx2 + 0] = m_pColorPointer[i2 + 0];
                m_pColorPointer[newIdx2 + 1] = m_pColorPointer[i2 + 1];
                m_pColorPointer[newIdx2 + 2] = m_pColorPointer[i2 + 2];
                m_pColorPointer[newIdx2 + 4] = m_pColorPointer[i2 + 4];
                m_pColorPointer[newIdx2 + 5] = m_pColorPointer[i2 + 5];
                m_pColorPointer[newIdx2 + 6] = m_pColorPointer[i2 + 6];
            } else {
                // Brings the index to the same byte unit as in the branch above, since the alpha
                // writes below serve both.
                newIdx2 = newIdx * 8;
            }

            // A point with half its life left gets 127, the fraction being cut off.
            const GLubyte op = static_cast<GLubyte>(m_pPointState[newIdx] * 255.0f);
            m_pColorPointer[newIdx2 + 3] = op;
            m_pColorPointer[newIdx2 + 7] = op;
        }
    }
    m_uNuPoints -= mov;

    // append the head when it has moved far enough
    bool appendNewPoint = true;
    // With no free slot the head is not recorded until an old point expires.
    if (m_uNuPoints >= m_uMaxPoints) {
        appendNewPoint = false;
    } else if (m_uNuPoints > 0) {
        // The head must also clear the point before last, by about 1.41 times the minimum. With a
        // stored value of 4 that means at least 2 from the last point and 2.83 from the one
        // before, which rejects a head that doubles back.
        const bool a1 = ccpDistanceSQ(m_pPointVertexes[m_uNuPoints - 1], m_tPositionR) < m_fMinSeg;
        const bool a2 =
            (m_uNuPoints == 1) ? false : (ccpDistanceSQ(m_pPointVertexes[m_uNuPoints - 2], m_tPositionR) < (m_fMinSeg * 2));
        if (a1 || a2) {
            appendNewPoint = false;
        }
    }

    if (appendNewPoint) {
        m_pPointVertexes[m_uNuPoints] = m_tPositionR;
        m_pPointState[m_uNuPoints] = 1.0f;

        const unsigned int offset = m_uNuPoints * 8;
        const ccColor3B& colour = getDisplayedColor();
        m_pColorPointer[offset + 0] = colour.r;
        m_pColorPointer[offset + 1] = colour.g;
        m_pColorPointer[offset + 2] = colour.b;
        m_pColorPointer[offset + 3] = 255;
        m_pColorPointer[offset + 4] = colour.r;
        m_pColorPointer[offset + 5] = colour.g;
        m_pColorPointer[offset + 6] = colour.b;
        m_pColorPointer[offset + 7] = 255;

        // only the newest segment's strip vertices need computing
        if (m_uNuPoints > 0 && m_bFastMode) {
            // m_uNuPoints is still the index of the new point here. The second point computes the
            // vertices of both, because the first had no direction to be widened across when it
            // was added.
            if (m_uNuPoints > 1) {
                ccVertexLineToPolygon(m_pPointVertexes, m_fStroke, m_pVertices, m_uNuPoints, 1);
            } else {
                ccVertexLineToPolygon(m_pPointVertexes, m_fStroke, m_pVertices, 0, 2);
            }
        }

        m_uNuPoints++;
    }

    // Outside fast mode the whole strip is recomputed on each update rather than just its newest
    // end.
    if (!m_bFastMode) {
        ccVertexLineToPolygon(m_pPointVertexes, m_fStroke, m_pVertices, 0, m_uNuPoints);
    }

    // The coordinates depend on slot and count, not on which point fills the slot, so they stay
    // valid when one point expires as another is added.
    if (m_uNuPoints && m_uPreviousNuPoints != m_uNuPoints) {
        // With four points t runs 0, 0.25, 0.5, 0.75 from the oldest on, so it stops short of 1 at
        // the head.
        const float texDelta = 1.0f / m_uNuPoints;
        for (i = 0; i < m_uNuPoints; i++) {
            const float t = texDelta * i;
            ccTex2F& first = m_pTexCoords[i * 2];
            ccTex2F& second = m_pTexCoords[i * 2 + 1];
            switch (m_uTextureDirection) {
            case 0:
                first = {1 - t, 0};
                second = {1 - t, 1};
                break;
            case 1:
                first = {0, 1 - t};
                second = {1, 1 - t};
                break;
            case 2:
                first = {t, 0};
                second = {t, 1};
                break;
            default:
                first = {0, t};
                second = {1, t};
                break;
            }
        }
        m_uPreviousNuPoints = m_uNuPoints;
    }
}

void CCMotionStreak::reset()
{
    // Dropping the count is enough: the arrays stay allocated and their contents are overwritten
    // as new points arrive.
    m_uNuPoints = 0;
}

void CCMotionStreak::draw()
{
    // One point gives two vertices, too few for a triangle, and its vertices may not have been
    // computed yet.
    if (m_uNuPoints <= 1) {
        return;
    }

    ccGLEnable(m_eGLServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();

    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(m_eBlendEquation);
    }

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    ccGLBlendFunc(m_eBlendSrc, m_tBlendFunc.dst);
    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);

    // These are tightly packed client-side arrays, so no buffer object may be bound to
    // GL_ARRAY_BUFFER.
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, m_pVertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_pTexCoords);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, m_pColorPointer);

    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(m_uNuPoints * 2));

    if (m_eBlendEquation != GL_FUNC_ADD) {
        // The blend equation is set directly on GL, so it is put back to the additive one that the
        // test above takes as the default.
        glBlendEquation(GL_FUNC_ADD);
    }
    ++g_uNumberOfDraws;
}

NS_CC_END
