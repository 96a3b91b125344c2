#include "effects/CCGrid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CCCamera.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrabber.h"
#include "kmath/kmath.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/ccUtils.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

namespace {

// Whole columns and rows; 0 for anything below 1 or not finite.
unsigned int cells(float f)
{
    if (!(f >= 1) || !std::isfinite(f)) {
        return 0;
    }
    return static_cast<unsigned int>(f);
}

template <class T>
T* autoreleasedOrNull(T* pGrid, bool ok)
{
    if (ok) {
        pGrid->autorelease();
        return pGrid;
    }
    delete pGrid;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- CCGridBase

CCGridBase::CCGridBase()
    : m_bActive(false)
    , m_nReuseGrid(0)
    , m_pTexture(nullptr)
    , m_pGrabber(nullptr)
    , m_bIsTextureFlipped(false)
    , m_pShaderProgram(nullptr)
    , m_directorProjection(kCCDirectorProjectionDefault)
{
}

CCGridBase::~CCGridBase()
{
    CC_SAFE_RELEASE(m_pTexture);
    CC_SAFE_RELEASE(m_pGrabber);
}

bool CCGridBase::fitsIndices(const CCSize& gridSize) const
{
    return cells(gridSize.width) > 0 && cells(gridSize.height) > 0;
}

bool CCGridBase::initWithSize(const CCSize& gridSize)
{
    if (!fitsIndices(gridSize)) {
        return false;
    }
    CCSize s = CCDirector::sharedDirector()->getWinSizeInPixels();
    unsigned int potWide = ccNextPOT(static_cast<unsigned int>(s.width));
    unsigned int potHigh = ccNextPOT(static_cast<unsigned int>(s.height));
    if (potWide == 0 || potHigh == 0) {
        return false;
    }

    void* data = calloc(static_cast<size_t>(potWide) * potHigh, 4);
    if (!data) {
        CCLog("Grid: not enough memory.");
        return false;
    }

    CCTexture2D* pTexture = new CCTexture2D();
    pTexture->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, potWide, potHigh, s);
    free(data);

    bool ok = initWithSize(gridSize, pTexture, false);
    pTexture->release();
    return ok;
}

bool CCGridBase::initWithSize(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped)
{
    if (!pTexture || !fitsIndices(gridSize)) {
        return false;
    }
    m_bActive = false;
    m_nReuseGrid = 0;
    m_sGridSize = CCSize(static_cast<float>(cells(gridSize.width)), static_cast<float>(cells(gridSize.height)));

    pTexture->retain();
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = pTexture;
    m_bIsTextureFlipped = bFlipped;

    CCSize texSize = m_pTexture->getContentSize();
    m_obStep.x = texSize.width / m_sGridSize.width;
    m_obStep.y = texSize.height / m_sGridSize.height;

    CC_SAFE_RELEASE(m_pGrabber);
    m_pGrabber = new CCGrabber();
    if (!m_pGrabber->grab(m_pTexture)) {
        return false;
    }

    m_pShaderProgram = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
    calculateVertexPoints();
    return true;
}

void CCGridBase::setActive(bool bActive)
{
    m_bActive = bActive;
    if (!bActive) {
        CCDirector* pDirector = CCDirector::sharedDirector();
        pDirector->setProjection(pDirector->getProjection());
    }
}

void CCGridBase::setTextureFlipped(bool bFlipped)
{
    if (m_bIsTextureFlipped != bFlipped) {
        m_bIsTextureFlipped = bFlipped;
        calculateVertexPoints();
    }
}

void CCGridBase::set2DProjection()
{
    CCSize size = CCDirector::sharedDirector()->getWinSizeInPixels();

    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadIdentity();

    kmMat4 orthoMatrix;
    kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1, 1);
    kmGLMultMatrix(&orthoMatrix);

    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();

    ccSetProjectionMatrixDirty();
}

void CCGridBase::beforeDraw()
{
    m_directorProjection = CCDirector::sharedDirector()->getProjection();
    set2DProjection();
    m_pGrabber->beforeRender(m_pTexture);
}

void CCGridBase::afterDraw(CCNode* pTarget)
{
    m_pGrabber->afterRender(m_pTexture);

    CCDirector::sharedDirector()->setProjection(m_directorProjection);

    if (pTarget && pTarget->getCamera()->isDirty()) {
        const CCPoint& offset = pTarget->getAnchorPointInPoints();
        kmGLTranslatef(offset.x, offset.y, 0);
        pTarget->getCamera()->locate();
        kmGLTranslatef(-offset.x, -offset.y, 0);
    }

    ccGLBindTexture2D(m_pTexture->getName());
    blit();
}

void CCGridBase::blit()
{
}

void CCGridBase::reuse()
{
}

void CCGridBase::calculateVertexPoints()
{
}

// ------------------------------------------------------------------ CCGrid3D

CCGrid3D::CCGrid3D()
    : m_pTexCoordinates(nullptr)
    , m_pVertices(nullptr)
    , m_pOriginalVertices(nullptr)
    , m_pIndices(nullptr)
{
}

CCGrid3D::~CCGrid3D()
{
    free(m_pTexCoordinates);
    free(m_pVertices);
    free(m_pOriginalVertices);
    free(m_pIndices);
}

CCGrid3D* CCGrid3D::create(const CCSize& gridSize)
{
    CCGrid3D* pRet = new CCGrid3D();
    return autoreleasedOrNull(pRet, pRet->initWithSize(gridSize));
}

CCGrid3D* CCGrid3D::create(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped)
{
    CCGrid3D* pRet = new CCGrid3D();
    return autoreleasedOrNull(pRet, pRet->initWithSize(gridSize, pTexture, bFlipped));
}

bool CCGrid3D::fitsIndices(const CCSize& gridSize) const
{
    unsigned long w = cells(gridSize.width);
    unsigned long h = cells(gridSize.height);
    return w > 0 && h > 0 && (w + 1) * (h + 1) <= 65536;
}

unsigned int CCGrid3D::getVertexCount() const
{
    return (static_cast<unsigned int>(m_sGridSize.width) + 1) * (static_cast<unsigned int>(m_sGridSize.height) + 1);
}

int CCGrid3D::indexOf(const CCPoint& pos) const
{
    if (!m_pVertices || !(pos.x >= 0 && pos.y >= 0 && pos.x <= m_sGridSize.width && pos.y <= m_sGridSize.height)) {
        return -1;
    }
    return static_cast<int>(pos.y + pos.x * (m_sGridSize.height + 1));
}

ccVertex3F CCGrid3D::vertex(const CCPoint& pos)
{
    int index = indexOf(pos);
    if (index < 0) {
        return vertex3(0, 0, 0);
    }
    return static_cast<ccVertex3F*>(m_pVertices)[index];
}

ccVertex3F CCGrid3D::originalVertex(const CCPoint& pos)
{
    int index = indexOf(pos);
    if (index < 0) {
        return vertex3(0, 0, 0);
    }
    return static_cast<ccVertex3F*>(m_pOriginalVertices)[index];
}

void CCGrid3D::setVertex(const CCPoint& pos, const ccVertex3F& vertex)
{
    int index = indexOf(pos);
    if (index >= 0) {
        static_cast<ccVertex3F*>(m_pVertices)[index] = vertex;
    }
}

void CCGrid3D::blit()
{
    if (!m_pVertices) {
        return;
    }
    int n = static_cast<int>(m_sGridSize.width * m_sGridSize.height);

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagTexCoords);
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();

    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, 0, m_pVertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_pTexCoordinates);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, m_pIndices);
    ++g_uNumberOfDraws;
}

void CCGrid3D::reuse()
{
    if (m_nReuseGrid > 0) {
        memcpy(m_pOriginalVertices, m_pVertices, getVertexCount() * sizeof(ccVertex3F));
        --m_nReuseGrid;
    }
}

void CCGrid3D::calculateVertexPoints()
{
    float width = static_cast<float>(m_pTexture->getPixelsWide());
    float height = static_cast<float>(m_pTexture->getPixelsHigh());
    float imageH = m_pTexture->getContentSizeInPixels().height;

    unsigned int gw = static_cast<unsigned int>(m_sGridSize.width);
    unsigned int gh = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int numVertices = (gw + 1) * (gh + 1);

    free(m_pVertices);
    free(m_pOriginalVertices);
    free(m_pTexCoordinates);
    free(m_pIndices);

    m_pVertices = malloc(numVertices * sizeof(ccVertex3F));
    m_pOriginalVertices = malloc(numVertices * sizeof(ccVertex3F));
    m_pTexCoordinates = malloc(numVertices * sizeof(ccVertex2F));
    m_pIndices = static_cast<GLushort*>(malloc(gw * gh * 6 * sizeof(GLushort)));
    if (!m_pVertices || !m_pOriginalVertices || !m_pTexCoordinates || !m_pIndices) {
        // no mesh: the grid draws nothing and its vertices read as zeros
        free(m_pVertices);
        free(m_pOriginalVertices);
        free(m_pTexCoordinates);
        free(m_pIndices);
        m_pVertices = m_pOriginalVertices = m_pTexCoordinates = nullptr;
        m_pIndices = nullptr;
        return;
    }

    GLfloat* vertArray = static_cast<GLfloat*>(m_pVertices);
    GLfloat* texArray = static_cast<GLfloat*>(m_pTexCoordinates);
    GLushort* idxArray = m_pIndices;

    for (unsigned int x = 0; x < gw; ++x) {
        for (unsigned int y = 0; y < gh; ++y) {
            unsigned int idx = (y * gw) + x;

            GLfloat x1 = x * m_obStep.x;
            GLfloat x2 = x1 + m_obStep.x;
            GLfloat y1 = y * m_obStep.y;
            GLfloat y2 = y1 + m_obStep.y;

            GLushort a = static_cast<GLushort>(x * (gh + 1) + y);
            GLushort b = static_cast<GLushort>((x + 1) * (gh + 1) + y);
            GLushort c = static_cast<GLushort>((x + 1) * (gh + 1) + (y + 1));
            GLushort d = static_cast<GLushort>(x * (gh + 1) + (y + 1));

            GLushort tempidx[6] = {a, b, d, b, c, d};
            memcpy(&idxArray[6 * idx], tempidx, 6 * sizeof(GLushort));

            unsigned int l1[4] = {a * 3u, b * 3u, c * 3u, d * 3u};
            ccVertex3F l2[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            for (int i = 0; i < 4; ++i) {
                vertArray[l1[i]] = l2[i].x;
                vertArray[l1[i] + 1] = l2[i].y;
                vertArray[l1[i] + 2] = l2[i].z;
            }

            unsigned int tex1[4] = {a * 2u, b * 2u, c * 2u, d * 2u};
            CCPoint tex2[4] = {CCPoint(x1, y1), CCPoint(x2, y1), CCPoint(x2, y2), CCPoint(x1, y2)};
            for (int i = 0; i < 4; ++i) {
                texArray[tex1[i]] = tex2[i].x / width;
                if (m_bIsTextureFlipped) {
                    texArray[tex1[i] + 1] = (imageH - tex2[i].y) / height;
                } else {
                    texArray[tex1[i] + 1] = tex2[i].y / height;
                }
            }
        }
    }

    memcpy(m_pOriginalVertices, m_pVertices, numVertices * sizeof(ccVertex3F));
}

// ------------------------------------------------------------- CCTiledGrid3D

CCTiledGrid3D::CCTiledGrid3D()
    : m_pTexCoordinates(nullptr)
    , m_pVertices(nullptr)
    , m_pOriginalVertices(nullptr)
    , m_pIndices(nullptr)
{
}

CCTiledGrid3D::~CCTiledGrid3D()
{
    free(m_pTexCoordinates);
    free(m_pVertices);
    free(m_pOriginalVertices);
    free(m_pIndices);
}

CCTiledGrid3D* CCTiledGrid3D::create(const CCSize& gridSize)
{
    CCTiledGrid3D* pRet = new CCTiledGrid3D();
    return autoreleasedOrNull(pRet, pRet->initWithSize(gridSize));
}

CCTiledGrid3D* CCTiledGrid3D::create(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped)
{
    CCTiledGrid3D* pRet = new CCTiledGrid3D();
    return autoreleasedOrNull(pRet, pRet->initWithSize(gridSize, pTexture, bFlipped));
}

bool CCTiledGrid3D::fitsIndices(const CCSize& gridSize) const
{
    unsigned long w = cells(gridSize.width);
    unsigned long h = cells(gridSize.height);
    return w > 0 && h > 0 && w * h <= 16384;
}

unsigned int CCTiledGrid3D::getTileCount() const
{
    return static_cast<unsigned int>(m_sGridSize.width) * static_cast<unsigned int>(m_sGridSize.height);
}

int CCTiledGrid3D::indexOf(const CCPoint& pos) const
{
    if (!m_pVertices || !(pos.x >= 0 && pos.y >= 0 && pos.x < m_sGridSize.width && pos.y < m_sGridSize.height)) {
        return -1;
    }
    return static_cast<int>(pos.y + m_sGridSize.height * pos.x);
}

ccQuad3 CCTiledGrid3D::tile(const CCPoint& pos)
{
    int index = indexOf(pos);
    ccQuad3 q;
    if (index < 0) {
        memset(&q, 0, sizeof(q));
        return q;
    }
    memcpy(&q, static_cast<ccQuad3*>(m_pVertices) + index, sizeof(q));
    return q;
}

ccQuad3 CCTiledGrid3D::originalTile(const CCPoint& pos)
{
    int index = indexOf(pos);
    ccQuad3 q;
    if (index < 0) {
        memset(&q, 0, sizeof(q));
        return q;
    }
    memcpy(&q, static_cast<ccQuad3*>(m_pOriginalVertices) + index, sizeof(q));
    return q;
}

void CCTiledGrid3D::setTile(const CCPoint& pos, const ccQuad3& coords)
{
    int index = indexOf(pos);
    if (index >= 0) {
        memcpy(static_cast<ccQuad3*>(m_pVertices) + index, &coords, sizeof(ccQuad3));
    }
}

void CCTiledGrid3D::blit()
{
    if (!m_pVertices) {
        return;
    }
    int n = static_cast<int>(getTileCount());

    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagTexCoords);

    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, 0, m_pVertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_pTexCoordinates);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, m_pIndices);
    ++g_uNumberOfDraws;
}

void CCTiledGrid3D::reuse()
{
    if (m_nReuseGrid > 0) {
        memcpy(m_pOriginalVertices, m_pVertices, getTileCount() * sizeof(ccQuad3));
        --m_nReuseGrid;
    }
}

void CCTiledGrid3D::calculateVertexPoints()
{
    float width = static_cast<float>(m_pTexture->getPixelsWide());
    float height = static_cast<float>(m_pTexture->getPixelsHigh());
    float imageH = m_pTexture->getContentSizeInPixels().height;

    unsigned int gw = static_cast<unsigned int>(m_sGridSize.width);
    unsigned int gh = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int numQuads = gw * gh;

    free(m_pVertices);
    free(m_pOriginalVertices);
    free(m_pTexCoordinates);
    free(m_pIndices);

    m_pVertices = malloc(numQuads * 4 * sizeof(ccVertex3F));
    m_pOriginalVertices = malloc(numQuads * 4 * sizeof(ccVertex3F));
    m_pTexCoordinates = malloc(numQuads * 4 * sizeof(ccVertex2F));
    m_pIndices = static_cast<GLushort*>(malloc(numQuads * 6 * sizeof(GLushort)));
    if (!m_pVertices || !m_pOriginalVertices || !m_pTexCoordinates || !m_pIndices) {
        free(m_pVertices);
        free(m_pOriginalVertices);
        free(m_pTexCoordinates);
        free(m_pIndices);
        m_pVertices = m_pOriginalVertices = m_pTexCoordinates = nullptr;
        m_pIndices = nullptr;
        return;
    }

    GLfloat* vertArray = static_cast<GLfloat*>(m_pVertices);
    GLfloat* texArray = static_cast<GLfloat*>(m_pTexCoordinates);
    GLushort* idxArray = m_pIndices;

    for (unsigned int x = 0; x < gw; ++x) {
        for (unsigned int y = 0; y < gh; ++y) {
            float x1 = x * m_obStep.x;
            float x2 = x1 + m_obStep.x;
            float y1 = y * m_obStep.y;
            float y2 = y1 + m_obStep.y;

            *vertArray++ = x1;
            *vertArray++ = y1;
            *vertArray++ = 0;
            *vertArray++ = x2;
            *vertArray++ = y1;
            *vertArray++ = 0;
            *vertArray++ = x1;
            *vertArray++ = y2;
            *vertArray++ = 0;
            *vertArray++ = x2;
            *vertArray++ = y2;
            *vertArray++ = 0;

            float newY1 = m_bIsTextureFlipped ? imageH - y1 : y1;
            float newY2 = m_bIsTextureFlipped ? imageH - y2 : y2;

            *texArray++ = x1 / width;
            *texArray++ = newY1 / height;
            *texArray++ = x2 / width;
            *texArray++ = newY1 / height;
            *texArray++ = x1 / width;
            *texArray++ = newY2 / height;
            *texArray++ = x2 / width;
            *texArray++ = newY2 / height;
        }
    }

    for (unsigned int i = 0; i < numQuads; ++i) {
        idxArray[i * 6 + 0] = static_cast<GLushort>(i * 4 + 0);
        idxArray[i * 6 + 1] = static_cast<GLushort>(i * 4 + 1);
        idxArray[i * 6 + 2] = static_cast<GLushort>(i * 4 + 2);
        idxArray[i * 6 + 3] = static_cast<GLushort>(i * 4 + 1);
        idxArray[i * 6 + 4] = static_cast<GLushort>(i * 4 + 2);
        idxArray[i * 6 + 5] = static_cast<GLushort>(i * 4 + 3);
    }

    memcpy(m_pOriginalVertices, m_pVertices, numQuads * 4 * sizeof(ccVertex3F));
}

NS_CC_END
