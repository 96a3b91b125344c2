/*
 * Captures a node's drawing in a texture, then paints that texture as a triangle mesh that effects
 * can bend. Initialisation checks the grid size against 16-bit indices, takes or makes the
 * texture, attaches it to a grabber and builds the flat mesh through the virtual
 * calculateVertexPoints. In a frame, beforeDraw redirects drawing into the texture and afterDraw
 * must follow, restoring target and projection before it calls blit. CCGrid3D shares vertices
 * between neighbouring cells, so its surface stretches as one sheet; CCTiledGrid3D gives every
 * tile its own four, so tiles can move apart.
 */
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
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"
#include "support/ccUtils.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

namespace {

// Whole columns and rows; 0 for anything below 1 or not finite.
unsigned int cells(float f)
{
    // Written as a negated comparison so that NaN fails it too. Fractions are cut off afterwards:
    // 3.9 gives 3 cells.
    if (!(f >= 1) || !std::isfinite(f)) {
        return 0;
    }
    return static_cast<unsigned int>(f);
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
    , m_pTexCoordinates(nullptr)
    , m_pVertices(nullptr)
    , m_pOriginalVertices(nullptr)
    , m_pIndices(nullptr)
{
}

CCGridBase::~CCGridBase()
{
    freeMesh();
    CC_SAFE_RELEASE(m_pTexture);
    CC_SAFE_RELEASE(m_pGrabber);
}

// Replaces any earlier mesh, so pointers taken from the old one become invalid. The new arrays are
// uninitialised until calculateVertexPoints fills them.
bool CCGridBase::allocateMesh(unsigned int vertexCount, unsigned int indexCount)
{
    freeMesh();
    m_pVertices = malloc(vertexCount * sizeof(ccVertex3F));
    m_pOriginalVertices = malloc(vertexCount * sizeof(ccVertex3F));
    m_pTexCoordinates = malloc(vertexCount * sizeof(ccVertex2F));
    m_pIndices = static_cast<GLushort*>(malloc(indexCount * sizeof(GLushort)));
    // All four arrays exist or none does, which is why drawMesh and indexOf need to test only
    // m_pVertices.
    if (!m_pVertices || !m_pOriginalVertices || !m_pTexCoordinates || !m_pIndices) {
        freeMesh();
        return false;
    }
    return true;
}

void CCGridBase::freeMesh()
{
    // free accepts null, so this also cleans up after a partly failed allocateMesh. Clearing the
    // pointers afterwards lets it run again, as it does in the destructor.
    free(m_pVertices);
    free(m_pOriginalVertices);
    free(m_pTexCoordinates);
    free(m_pIndices);
    m_pVertices = m_pOriginalVertices = m_pTexCoordinates = nullptr;
    m_pIndices = nullptr;
}

// Divides by the full texture size, not the content size, because the picture may fill only part
// of a power-of-two texture. With 800 x 480 content in a 1024 x 512 texture, the point (800, 480)
// maps to (0.78125, 0.9375); flipped, y becomes 480 - 480 = 0 and the result is (0.78125, 0).
ccVertex2F CCGridBase::texCoordAt(float x, float y) const
{
    const float width = static_cast<float>(m_pTexture->getPixelsWide());
    const float height = static_cast<float>(m_pTexture->getPixelsHigh());
    if (m_bIsTextureFlipped) {
        y = m_pTexture->getContentSizeInPixels().height - y;
    }
    return vertex2(x / width, y / height);
}

void CCGridBase::keepOriginalVertices(unsigned int vertexCount)
{
    memcpy(m_pOriginalVertices, m_pVertices, vertexCount * sizeof(ccVertex3F));
}

void CCGridBase::reuseVertices(unsigned int vertexCount)
{
    // A count of 2 makes the next two calls adopt the deformed positions as the new starting
    // shape; the third call leaves the originals alone.
    if (m_nReuseGrid > 0) {
        keepOriginalVertices(vertexCount);
        --m_nReuseGrid;
    }
}

void CCGridBase::drawMesh(unsigned int indexCount)
{
    if (!m_pVertices) {
        return;
    }
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagTexCoords);
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();

    // These are client-memory pointers, read when glDrawElements runs. No array or element buffer
    // may be bound here, or GL would take the addresses as offsets into that buffer.
    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, 0, m_pVertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_pTexCoordinates);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, m_pIndices);
    ++g_uNumberOfDraws;
}

// The base class builds no mesh, so one whole cell each way is enough; the subclasses override
// this with their index limits.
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

    // The picture the node is drawn into, as large as the window: its
    // pixels here and the texture's copy.
    const uint64_t bytes = static_cast<uint64_t>(potWide) * potHigh * 4;
    // The division rounds up, so a partly used unit is charged as a whole one, and the factor 2
    // covers both copies. An 800 x 480 window needs 1024 x 512 pixels, or 2097152 bytes a copy.
    // The charge comes before the allocation, so a refused picture takes no memory.
    if (!CCCostBudget::charge(kCostOfTexture + 2 * ((bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit),
                              "the picture of a grid of %u x %u pixels", potWide, potHigh)) {
        return false;
    }
    // Zeroed memory makes the texture start out fully transparent.
    void* data = calloc(static_cast<size_t>(potWide) * potHigh, 4);
    if (!data) {
        CCLog("Grid: not enough memory.");
        return false;
    }

    CCTexture2D* pTexture = new CCTexture2D();
    pTexture->initWithData(data, kCCTexture2DPixelFormat_RGBA8888, potWide, potHigh, s);
    free(data);

    bool ok = initWithSize(gridSize, pTexture, false);
    // The other initWithSize took its own reference, so the one from new is given up here whether
    // or not it succeeded.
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
    // Stores whole numbers, so that the later casts, the step and the index arithmetic all agree
    // on the cell count. A request for 4.7 x 3.2 becomes 4 x 3.
    m_sGridSize = CCSize(static_cast<float>(cells(gridSize.width)), static_cast<float>(cells(gridSize.height)));

    // Retaining first matters when the grid is initialised again with the texture it already
    // holds: releasing first could destroy it.
    pTexture->retain();
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = pTexture;
    m_bIsTextureFlipped = bFlipped;

    CCSize texSize = m_pTexture->getContentSize();
    // The size of one cell: content of 800 x 480 on a 4 x 3 grid gives steps of 200 and 160. It
    // must be set before calculateVertexPoints, which multiplies it by the column and row.
    m_obStep.x = texSize.width / m_sGridSize.width;
    m_obStep.y = texSize.height / m_sGridSize.height;

    CC_SAFE_RELEASE(m_pGrabber);
    m_pGrabber = new CCGrabber();
    if (!m_pGrabber->grab(m_pTexture)) {
        return false;
    }

    m_pShaderProgram = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
    // Reaches the subclass's mesh builder, because initialisation runs after construction and not
    // inside the constructor.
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
        // Rebuilds the whole mesh, not just the texture coordinates, so any deformation and the
        // kept originals go back to the flat grid.
        calculateVertexPoints();
    }
}

// Makes one unit equal one window pixel with the origin at the bottom left. It overwrites the top
// of both the projection and modelview stacks without pushing, and leaves modelview as the current
// mode.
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
    // Remembered because set2DProjection replaces the matrices; afterDraw hands this value back to
    // the director.
    m_directorProjection = CCDirector::sharedDirector()->getProjection();
    set2DProjection();
    m_pGrabber->beforeRender(m_pTexture);
}

void CCGridBase::afterDraw(CCNode* pTarget)
{
    // The caller's framebuffer must be bound again before the mesh is drawn, since GL leaves it
    // undefined to sample a texture while rendering into it.
    m_pGrabber->afterRender(m_pTexture);

    CCDirector::sharedDirector()->setProjection(m_directorProjection);

    if (pTarget && pTarget->getCamera()->isDirty()) {
        // The two translations make the camera act about the node's anchor point instead of the
        // origin. Matrices apply to a vertex in reverse order of these calls: minus the offset,
        // then the camera, then plus the offset.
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
    // Counts vertices, one more than the cells each way. 255 x 255 cells need 256 * 256 = 65536
    // vertices, whose last index 65535 just fits a GLushort; 256 x 255 would need 65792 and is
    // refused.
    return w > 0 && h > 0 && (w + 1) * (h + 1) <= 65536;
}

unsigned int CCGrid3D::getVertexCount() const
{
    return (static_cast<unsigned int>(m_sGridSize.width) + 1) * (static_cast<unsigned int>(m_sGridSize.height) + 1);
}

int CCGrid3D::indexOf(const CCPoint& pos) const
{
    // The upper bounds are inclusive because W cells have W + 1 columns of vertices. The negated
    // test also turns away NaN.
    if (!m_pVertices || !(pos.x >= 0 && pos.y >= 0 && pos.x <= m_sGridSize.width && pos.y <= m_sGridSize.height)) {
        return -1;
    }
    // Columns are stored one after another. On a 4 x 3 grid each holds 4 vertices, so (2, 1) is at
    // 1 + 2 * 4 = 9.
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
    // Two triangles, hence six indices, a cell. The float product is exact for the sizes
    // fitsIndices accepts.
    drawMesh(static_cast<unsigned int>(m_sGridSize.width * m_sGridSize.height) * 6);
}

void CCGrid3D::reuse()
{
    reuseVertices(getVertexCount());
}

// A 4 x 3 grid gets 5 * 4 = 20 vertices and 4 * 3 * 6 = 72 indices. The vertex numbering here must
// stay the same as in indexOf, or effects would move the wrong points.
void CCGrid3D::calculateVertexPoints()
{
    unsigned int gw = static_cast<unsigned int>(m_sGridSize.width);
    unsigned int gh = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int numVertices = (gw + 1) * (gh + 1);
    if (!allocateMesh(numVertices, gw * gh * 6)) {
        return;
    }

    ccVertex3F* vertices = static_cast<ccVertex3F*>(m_pVertices);
    ccVertex2F* texCoords = static_cast<ccVertex2F*>(m_pTexCoordinates);
    for (unsigned int x = 0; x < gw; ++x) {
        for (unsigned int y = 0; y < gh; ++y) {
            GLfloat x1 = x * m_obStep.x;
            GLfloat x2 = x1 + m_obStep.x;
            GLfloat y1 = y * m_obStep.y;
            GLfloat y2 = y1 + m_obStep.y;

            // the cell's corners, counter-clockwise from the bottom left
            GLushort a = static_cast<GLushort>(x * (gh + 1) + y);
            GLushort b = static_cast<GLushort>((x + 1) * (gh + 1) + y);
            GLushort c = static_cast<GLushort>((x + 1) * (gh + 1) + (y + 1));
            GLushort d = static_cast<GLushort>(x * (gh + 1) + (y + 1));

            // Two triangles sharing the diagonal b-d. Cell (1, 0) of a 4 x 3 grid has a = 4, b =
            // 8, c = 9, d = 5, giving 4 8 5 and 8 9 5.
            const GLushort cellIndices[6] = {a, b, d, b, c, d};
            // Index groups go row by row although vertices go column by column; this changes only
            // the drawing order of the cells.
            memcpy(&m_pIndices[6 * (y * gw + x)], cellIndices, sizeof(cellIndices));

            const GLushort corner[4] = {a, b, c, d};
            const CCPoint point[4] = {CCPoint(x1, y1), CCPoint(x2, y1), CCPoint(x2, y2), CCPoint(x1, y2)};
            for (int i = 0; i < 4; ++i) {
                // An inner vertex is written by each of the four cells around it, and the last
                // write stays.
                vertices[corner[i]] = vertex3(point[i].x, point[i].y, 0);
                texCoords[corner[i]] = texCoordAt(point[i].x, point[i].y);
            }
        }
    }

    keepOriginalVertices(numVertices);
}

// ------------------------------------------------------------- CCTiledGrid3D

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
    // Each tile takes four vertices, so 128 x 128 = 16384 tiles use 65536 of them and reach the
    // last index a GLushort can hold.
    return w > 0 && h > 0 && w * h <= 16384;
}

unsigned int CCTiledGrid3D::getTileCount() const
{
    return static_cast<unsigned int>(m_sGridSize.width) * static_cast<unsigned int>(m_sGridSize.height);
}

int CCTiledGrid3D::indexOf(const CCPoint& pos) const
{
    // Unlike the shared mesh, the upper bounds are exclusive: positions name tiles, so 4 columns
    // run from 0 to 3.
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
    // Treats the vertex array as an array of ccQuad3, which relies on calculateVertexPoints
    // storing a tile's four corners consecutively.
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
    drawMesh(getTileCount() * 6);
}

void CCTiledGrid3D::reuse()
{
    reuseVertices(getTileCount() * 4);
}

void CCTiledGrid3D::calculateVertexPoints()
{
    unsigned int gw = static_cast<unsigned int>(m_sGridSize.width);
    unsigned int gh = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int numQuads = gw * gh;
    if (!allocateMesh(numQuads * 4, numQuads * 6)) {
        return;
    }

    // every tile has its own four corners: bottom left, bottom right, top
    // left, top right
    ccVertex3F* vertices = static_cast<ccVertex3F*>(m_pVertices);
    ccVertex2F* texCoords = static_cast<ccVertex2F*>(m_pTexCoordinates);
    // Column by column, which puts tile (x, y) at the place indexOf computes: on a 4 x 3 grid,
    // tile (2, 1) is number 1 + 3 * 2 = 7.
    for (unsigned int x = 0; x < gw; ++x) {
        for (unsigned int y = 0; y < gh; ++y) {
            float x1 = x * m_obStep.x;
            float x2 = x1 + m_obStep.x;
            float y1 = y * m_obStep.y;
            float y2 = y1 + m_obStep.y;

            const CCPoint point[4] = {CCPoint(x1, y1), CCPoint(x2, y1), CCPoint(x1, y2), CCPoint(x2, y2)};
            for (int i = 0; i < 4; ++i) {
                *vertices++ = vertex3(point[i].x, point[i].y, 0);
                *texCoords++ = texCoordAt(point[i].x, point[i].y);
            }
        }
    }

    // The triangles share the edge between bottom right and top left. Tile 7 starts at vertex 28
    // and gets 28 29 30 and 29 30 31.
    for (unsigned int i = 0; i < numQuads; ++i) {
        const GLushort first = static_cast<GLushort>(i * 4);
        const GLushort tileIndices[6] = {first, static_cast<GLushort>(first + 1), static_cast<GLushort>(first + 2),
                                         static_cast<GLushort>(first + 1), static_cast<GLushort>(first + 2),
                                         static_cast<GLushort>(first + 3)};
        memcpy(&m_pIndices[6 * i], tileIndices, sizeof(tileIndices));
    }

    // Has to come last, once all positions are written, because it copies the finished array.
    keepOriginalVertices(numQuads * 4);
}

NS_CC_END
