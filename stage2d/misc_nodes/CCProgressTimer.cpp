/*
 * Draws part of a sprite in proportion to a percentage, either as a pie sweep around a midpoint or
 * as a growing rectangle. setPercentage() rebuilds the geometry through updateProgress(), which
 * picks updateRadial() or updateBar(), and draw() submits the result with the sprite's texture and
 * blending. Shapes are worked out in a unit square with (0, 0) at the bottom left, then mapped
 * onto the sprite's quad by two interpolating helpers. The vertex buffer is kept between updates,
 * and changing the sprite, type or direction drops it, since its layout depends on them.
 */
#include "misc_nodes/CCProgressTimer.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCPointExtension.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

// Two bits per corner of the forward sweep: top-right, bottom-right,
// bottom-left, top-left.
static const char kProgressTextureCoords = 0x4b;

CCProgressTimer::CCProgressTimer()
    : m_eType(kCCProgressTimerTypeRadial)
    , m_fPercentage(0.0f)
    , m_pSprite(nullptr)
    , m_nVertexDataCount(0)
    , m_pVertexData(nullptr)
    , m_tMidpoint(0, 0)
    , m_tBarChangeRate(0, 0)
    , m_bReverseDirection(false)
{
}

CCProgressTimer::~CCProgressTimer()
{
    free(m_pVertexData);
    CC_SAFE_RELEASE(m_pSprite);
}

CCProgressTimer* CCProgressTimer::create(CCSprite* sp)
{
    CCProgressTimer* pRet = new CCProgressTimer();
    if (pRet->initWithSprite(sp)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCProgressTimer::initWithSprite(CCSprite* sp)
{
    setPercentage(0.0f);
    dropVertexData();
    setAnchorPoint(ccp(0.5f, 0.5f));
    m_eType = kCCProgressTimerTypeRadial;
    m_bReverseDirection = false;
    setMidpoint(ccp(0.5f, 0.5f));
    // A rate of 1 on both axes makes a bar grow in width and height together.
    setBarChangeRate(ccp(1, 1));
    setSprite(sp);
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

void CCProgressTimer::dropVertexData()
{
    // Null data tells the update methods to allocate again in the layout that the current settings
    // need. Until then draw() draws nothing.
    free(m_pVertexData);
    m_pVertexData = nullptr;
    m_nVertexDataCount = 0;
}

void CCProgressTimer::setPercentage(float fPercentage)
{
    if (m_fPercentage != fPercentage) {
        // The comparison above uses the raw argument and the stored value is clamped, so 150 is
        // kept as 100.
        m_fPercentage = clampf(fPercentage, 0, 100);
        updateProgress();
    }
}

void CCProgressTimer::setSprite(CCSprite* pSprite)
{
    if (m_pSprite != pSprite) {
        // The new sprite is retained first, in case releasing the old one would otherwise destroy
        // it too.
        CC_SAFE_RETAIN(pSprite);
        CC_SAFE_RELEASE(m_pSprite);
        m_pSprite = pSprite;
        // Clearing the sprite leaves the last content size in place.
        if (m_pSprite) {
            setContentSize(m_pSprite->getContentSize());
        }
        dropVertexData();
    }
}

void CCProgressTimer::setType(CCProgressTimerType type)
{
    if (type != m_eType) {
        // The fan and the strips use different vertex counts and orders, so data of one type must
        // not reach the other's drawing call.
        dropVertexData();
        m_eType = type;
    }
}

void CCProgressTimer::setReverseProgress(bool reverse)
{
    if (m_bReverseDirection != reverse) {
        m_bReverseDirection = reverse;
        dropVertexData();
    }
}

void CCProgressTimer::setReverseDirection(bool value)
{
    setReverseProgress(value);
}

void CCProgressTimer::setAnchorPoint(const CCPoint& anchorPoint)
{
    CCNode::setAnchorPoint(anchorPoint);
}

CCPoint CCProgressTimer::getMidpoint()
{
    return m_tMidpoint;
}

void CCProgressTimer::setMidpoint(CCPoint point)
{
    // Kept inside the unit square because the radial sweep looks for the nearest edge as seen from
    // within.
    m_tMidpoint = ccpClamp(point, CCPointZero, ccp(1, 1));
}

CCPoint CCProgressTimer::getBarChangeRate()
{
    return m_tBarChangeRate;
}

void CCProgressTimer::setBarChangeRate(CCPoint rate)
{
    m_tBarChangeRate = rate;
}

void CCProgressTimer::setOpacityModifyRGB(bool bValue)
{
}

bool CCProgressTimer::isOpacityModifyRGB()
{
    return false;
}

ccTex2F CCProgressTimer::textureCoordFromAlphaPoint(CCPoint alpha)
{
    ccTex2F ret = {0.0f, 0.0f};
    if (!m_pSprite) {
        return ret;
    }
    const ccV3F_C4B_T2F_Quad& quad = m_pSprite->getQuad();
    const CCPoint min = ccp(quad.bl.texCoords.u, quad.bl.texCoords.v);
    const CCPoint max = ccp(quad.tr.texCoords.u, quad.tr.texCoords.v);
    // a rotated frame stores its texels turned a quarter
    if (m_pSprite->isTextureRectRotated()) {
        // alpha is a by-value copy, so swapping its axes does not affect the caller.
        const float x = alpha.x;
        alpha.x = alpha.y;
        alpha.y = x;
    }
    // Linear interpolation between opposite corners: with u from 0.2 to 0.6, an alpha of 0.25
    // gives 0.15 + 0.15 = 0.3.
    ret.u = min.x * (1 - alpha.x) + max.x * alpha.x;
    ret.v = min.y * (1 - alpha.y) + max.y * alpha.y;
    return ret;
}

ccVertex2F CCProgressTimer::vertexFromAlphaPoint(CCPoint alpha)
{
    ccVertex2F ret = {0.0f, 0.0f};
    if (!m_pSprite) {
        return ret;
    }
    const ccV3F_C4B_T2F_Quad& quad = m_pSprite->getQuad();
    const CCPoint min = ccp(quad.bl.vertices.x, quad.bl.vertices.y);
    const CCPoint max = ccp(quad.tr.vertices.x, quad.tr.vertices.y);
    // There is no axis swap here as there is for texels, because a rotated frame is turned only in
    // the texture and not on screen.
    ret.x = min.x * (1 - alpha.x) + max.x * alpha.x;
    ret.y = min.y * (1 - alpha.y) + max.y * alpha.y;
    return ret;
}

void CCProgressTimer::updateColor()
{
    if (!m_pSprite || !m_pVertexData) {
        return;
    }
    // One corner's colour is used for all vertices, so colours that differ between the sprite's
    // corners are not carried over.
    const ccColor4B sc = m_pSprite->getQuad().tl.colors;
    for (int i = 0; i < m_nVertexDataCount; ++i) {
        m_pVertexData[i].colors = sc;
    }
}

void CCProgressTimer::updateProgress()
{
    switch (m_eType) {
    case kCCProgressTimerTypeRadial:
        updateRadial();
        break;
    case kCCProgressTimerTypeBar:
        updateBar();
        break;
    default:
        break;
    }
}

CCPoint CCProgressTimer::boundaryTexCoord(char index)
{
    if (index < 4) {
        // Reading the packed bits from the other end reverses the corner order: index 0 is the top
        // right (1, 1) going forward and the top left (0, 1) in reverse.
        if (m_bReverseDirection) {
            return ccp((kProgressTextureCoords >> (7 - (index << 1))) & 1,
                       (kProgressTextureCoords >> (7 - ((index << 1) + 1))) & 1);
        }
        return ccp((kProgressTextureCoords >> ((index << 1) + 1)) & 1, (kProgressTextureCoords >> (index << 1)) & 1);
    }
    return CCPointZero;
}

void CCProgressTimer::updateRadial()
{
    if (!m_pSprite) {
        return;
    }
    const float alpha = m_fPercentage / 100.f;
    // A positive angle turns counterclockwise, so the forward sweep uses the remainder. At 25% it
    // is 270 degrees counterclockwise, which points to 3 o'clock.
    const float angle = 2.f * static_cast<float>(M_PI) * (m_bReverseDirection ? alpha : 1.0f - alpha);

    // the sweep starts at 12 o'clock above the midpoint
    const CCPoint topMid = ccp(m_tMidpoint.x, 1.f);
    const CCPoint percentagePt = ccpRotateByAngle(topMid, m_tMidpoint, angle);

    int index = 0;
    CCPoint hit = CCPointZero;

    // Empty and full both end at 12 o'clock, where the direction alone cannot tell them apart, so
    // they are chosen by value: no corners passed or all four.
    if (alpha == 0.f) {
        hit = topMid;
        index = 0;
    } else if (alpha == 1.f) {
        hit = topMid;
        index = 4;
    } else {
        float min_t = FLT_MAX;
        // Five edges are tested because the top one counts twice, as the first stretch of the
        // sweep and as the last. The index found is also the number of corners already passed.
        for (int i = 0; i <= 4; ++i) {
            const int pIndex = (i + 3) % 4;
            CCPoint edgePtA = boundaryTexCoord(static_cast<char>(i % 4));
            CCPoint edgePtB = boundaryTexCoord(static_cast<char>(pIndex));

            // the top edge is split at 12 o'clock
            if (i == 0) {
                edgePtB = ccpLerp(edgePtA, edgePtB, 1 - m_tMidpoint.x);
            } else if (i == 4) {
                edgePtA = ccpLerp(edgePtA, edgePtB, 1 - m_tMidpoint.x);
            }

            float s = 0, t = 0;
            if (ccpLineIntersect(edgePtA, edgePtB, m_tMidpoint, percentagePt, &s, &t)) {
                // Both halves of the top edge lie on one line, so only s tells which half was hit.
                // Without this check the first would claim hits on the last.
                if ((i == 0 || i == 4) && !(0.f <= s && s <= 1.f)) {
                    continue;
                }
                // t measures along the ray from the midpoint; negative values lie behind it, and
                // the smallest of the rest is the edge reached first.
                if (t >= 0.f && t < min_t) {
                    min_t = t;
                    index = i;
                }
            }
        }
        hit = ccpAdd(m_tMidpoint, ccpMult(ccpSub(percentagePt, m_tMidpoint), min_t));
    }

    // midpoint, topMid, the corners passed, and the hit point
    bool sameIndexCount = true;
    // At 25% with a centred midpoint the right edge is hit at index 1, which makes 4 vertices: the
    // midpoint, 12 o'clock, the top right corner and the hit point. A full sweep has 7.
    if (m_nVertexDataCount != index + 3) {
        sameIndexCount = false;
        dropVertexData();
    }

    if (!m_pVertexData) {
        m_nVertexDataCount = index + 3;
        m_pVertexData = static_cast<ccV2F_C4B_T2F*>(calloc(m_nVertexDataCount, sizeof(ccV2F_C4B_T2F)));
        sameIndexCount = false;
    }
    updateColor();

    // While the number of corners stays the same only the last vertex moves, so the fixed ones are
    // written just after an allocation.
    if (!sameIndexCount) {
        m_pVertexData[0].texCoords = textureCoordFromAlphaPoint(m_tMidpoint);
        m_pVertexData[0].vertices = vertexFromAlphaPoint(m_tMidpoint);

        m_pVertexData[1].texCoords = textureCoordFromAlphaPoint(topMid);
        m_pVertexData[1].vertices = vertexFromAlphaPoint(topMid);

        for (int i = 0; i < index; ++i) {
            const CCPoint alphaPoint = boundaryTexCoord(static_cast<char>(i));
            m_pVertexData[i + 2].texCoords = textureCoordFromAlphaPoint(alphaPoint);
            m_pVertexData[i + 2].vertices = vertexFromAlphaPoint(alphaPoint);
        }
    }

    m_pVertexData[m_nVertexDataCount - 1].texCoords = textureCoordFromAlphaPoint(hit);
    m_pVertexData[m_nVertexDataCount - 1].vertices = vertexFromAlphaPoint(hit);
}

void CCProgressTimer::updateBar()
{
    if (!m_pSprite) {
        return;
    }
    const float alpha = m_fPercentage / 100.0f;
    // Half the size of the shown rectangle. An axis with rate 0 keeps its full extent, and one
    // with rate 1 scales with the percentage.
    const CCPoint alphaOffset = ccpMult(ccp(1.0f * (1.0f - m_tBarChangeRate.x) + alpha * m_tBarChangeRate.x,
                                            1.0f * (1.0f - m_tBarChangeRate.y) + alpha * m_tBarChangeRate.y),
                                        0.5f);
    CCPoint min = ccpSub(m_tMidpoint, alphaOffset);
    CCPoint max = ccpAdd(m_tMidpoint, alphaOffset);

    // shift the rectangle back inside the sprite
    if (min.x < 0.f) {
        // The far side moves by the overhang before the near side is reset, which keeps the size.
        // With midpoint x 0, rate 1 and 40%, -0.2 to 0.2 becomes 0 to 0.4, a bar growing from the
        // left.
        max.x += -min.x;
        min.x = 0.f;
    }
    if (max.x > 1.f) {
        min.x -= max.x - 1.f;
        max.x = 1.f;
    }
    if (min.y < 0.f) {
        max.y += -min.y;
        min.y = 0.f;
    }
    if (max.y > 1.f) {
        min.y -= max.y - 1.f;
        max.y = 1.f;
    }

    int base = 0;
    if (!m_bReverseDirection) {
        // Existing data can be reused without checking its size, because a change of type or
        // direction has already dropped it.
        if (!m_pVertexData) {
            m_nVertexDataCount = 4;
            m_pVertexData = static_cast<ccV2F_C4B_T2F*>(calloc(m_nVertexDataCount, sizeof(ccV2F_C4B_T2F)));
        }
    } else {
        if (!m_pVertexData) {
            m_nVertexDataCount = 8;
            m_pVertexData = static_cast<ccV2F_C4B_T2F*>(calloc(m_nVertexDataCount, sizeof(ccV2F_C4B_T2F)));
            // the sprite's outer edges stay fixed
            const CCPoint outer[4] = {ccp(0, 1), ccp(0, 0), ccp(1, 1), ccp(1, 0)};
            // Slots 0 and 1 hold the left edge of the sprite, 6 and 7 the right edge. The four
            // between them are for the moving rectangle.
            const int slots[4] = {0, 1, 6, 7};
            for (int i = 0; i < 4; ++i) {
                m_pVertexData[slots[i]].texCoords = textureCoordFromAlphaPoint(outer[i]);
                m_pVertexData[slots[i]].vertices = vertexFromAlphaPoint(outer[i]);
            }
        }
        // Places the rectangle's left side in slots 2 and 3, closing the first strip, and its
        // right side in 4 and 5, opening the second.
        base = 2;
    }

    // Top before bottom and left before right is the order a four-vertex triangle strip needs to
    // fill the rectangle.
    const CCPoint inner[4] = {ccp(min.x, max.y), ccp(min.x, min.y), ccp(max.x, max.y), ccp(max.x, min.y)};
    for (int i = 0; i < 4; ++i) {
        m_pVertexData[base + i].texCoords = textureCoordFromAlphaPoint(inner[i]);
        m_pVertexData[base + i].vertices = vertexFromAlphaPoint(inner[i]);
    }
    updateColor();
}

void CCProgressTimer::draw()
{
    if (!m_pVertexData || !m_pSprite) {
        return;
    }

    ccGLEnable(m_eGLServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();

    // Blending comes from the sprite, so a change made there shows without rebuilding the
    // vertices.
    const GLenum equation = m_pSprite->getBlendEquation();
    if (equation != GL_FUNC_ADD) {
        glBlendEquation(equation);
    }
    ccGLBlendFunc(m_pSprite->getEffectiveBlendSrc(), m_pSprite->getBlendFunc().dst);

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    ccGLBindTexture2D(m_pSprite->getTexture() ? m_pSprite->getTexture()->getName() : 0);

    const GLsizei stride = sizeof(ccV2F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(m_pVertexData);
    // Position, texture coordinates and colour are interleaved in one client-side array, so all
    // three pointers share the stride and differ only in their offset.
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV2F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV2F_C4B_T2F, texCoords));
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV2F_C4B_T2F, colors));

    if (m_eType == kCCProgressTimerTypeRadial) {
        // The fan turns around vertex 0, the midpoint, which is why updateRadial() stores it
        // first.
        glDrawArrays(GL_TRIANGLE_FAN, 0, m_nVertexDataCount);
    } else if (m_eType == kCCProgressTimerTypeBar) {
        if (!m_bReverseDirection) {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, m_nVertexDataCount);
        } else {
            // Two strips of four draw what lies to the left and right of the rectangle. In the 40%
            // example the left one has no width and the right one spans 0.4 to 1.
            glDrawArrays(GL_TRIANGLE_STRIP, 0, m_nVertexDataCount / 2);
            glDrawArrays(GL_TRIANGLE_STRIP, 4, m_nVertexDataCount / 2);
            // Accounts for the second strip; the increment at the end covers the first.
            ++g_uNumberOfDraws;
        }
    }

    if (equation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }
    ++g_uNumberOfDraws;
}

NS_CC_END
