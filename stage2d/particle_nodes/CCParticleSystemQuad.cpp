/*
 * Keeps one textured quad per particle in an array and draws the live ones with a single indexed
 * GL call. Set-up allocates the quads and indices, fills the indices and then builds the GL
 * buffers from both, so that order matters. While the system runs, updateQuadWithParticle writes
 * corners and colours into the array, postStep uploads it, and draw renders as many quads as
 * m_uParticleIdx counts. Joining a batch node moves the quads into the batch's texture atlas, from
 * m_uAtlasIndex on, and gives up the system's own arrays and GL objects; leaving the batch builds
 * them again.
 */
#include "particle_nodes/CCParticleSystemQuad.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "CCDirector.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLInterleavedAttribs.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

NS_CC_BEGIN

namespace {

// Maps 0..1 to 0..255. Nothing is clamped here, so a component outside that range is left to the
// cast.
inline GLubyte colorByte(float component)
{
    return ccSaturateCast<GLubyte>(component * 255.0f);
}

}  // namespace

CCParticleSystemQuad::CCParticleSystemQuad()
    : m_pQuads(nullptr)
    , m_pIndices(nullptr)
    , m_uVAOname(0)
{
    // Zero stands for "no GL object"; releaseGLObjects, postStep and draw all test for it.
    m_pBuffersVBO[0] = 0;
    m_pBuffersVBO[1] = 0;
}

CCParticleSystemQuad::~CCParticleSystemQuad()
{
    free(m_pQuads);
    free(m_pIndices);
    m_pQuads = nullptr;
    m_pIndices = nullptr;
    releaseGLObjects();
}

// Can be called repeatedly, with or without GL objects: the names are zeroed as they are deleted,
// so a second call does nothing.
void CCParticleSystemQuad::releaseGLObjects()
{
    if (m_pBuffersVBO[0] || m_pBuffersVBO[1]) {
        glDeleteBuffers(2, m_pBuffersVBO);
        m_pBuffersVBO[0] = 0;
        m_pBuffersVBO[1] = 0;
    }
    if (m_uVAOname) {
        glDeleteVertexArraysOES(1, &m_uVAOname);
        m_uVAOname = 0;
        // GL drops its own binding when the bound array is deleted. Binding 0 through the state
        // cache keeps the cache in step, so that a later array given the same name is really
        // bound.
        ccGLBindVAO(0);
    }
}

// ---------------------------------------------------------------- creation

CCParticleSystemQuad* CCParticleSystemQuad::create()
{
    CCParticleSystemQuad* system = new CCParticleSystemQuad();
    return createdOrNull(system, system->init());
}

CCParticleSystemQuad* CCParticleSystemQuad::create(const char* plistFile)
{
    CCParticleSystemQuad* system = new CCParticleSystemQuad();
    return createdOrNull(system, system->initWithFile(plistFile));
}

CCParticleSystemQuad* CCParticleSystemQuad::createWithTotalParticles(unsigned int numberOfParticles)
{
    CCParticleSystemQuad* system = new CCParticleSystemQuad();
    return createdOrNull(system, system->initWithTotalParticles(numberOfParticles));
}

namespace {

// What the quads of `count` particles take: the quads and their indices,
// and the GL buffers' copies of both. Charged before they are made.
bool chargeQuads(uint64_t count, unsigned int total)
{
    // With a 96-byte quad and 12 bytes of indices, one particle takes 108 bytes, doubled to 216
    // for the GL copies; 100 particles make 21600. The charge rounds up, so a part of a unit costs
    // a whole one.
    const uint64_t bytes = count * (sizeof(ccV3F_C4B_T2F_Quad) + 6 * sizeof(GLushort)) * 2;
    return CCCostBudget::charge((bytes + kCostParticleBytesPerUnit - 1) / kCostParticleBytesPerUnit,
                                "the quads of a particle system of %u particles", total);
}

} // namespace

// The highest corner index is 4 * count - 1, so 16 bits reach at most 16384 particles (index
// 65535). The base class comes first because allocMemory and the later steps read
// m_uTotalParticles, and the cost is charged before anything is allocated for the quads.
bool CCParticleSystemQuad::initWithTotalParticles(unsigned int numberOfParticles)
{
    // Quads are addressed with 16-bit indices.
    if (numberOfParticles > kMaxParticlesFromFile) {
        return false;
    }
    if (!CCParticleSystem::initWithTotalParticles(numberOfParticles) ||
        !chargeQuads(numberOfParticles, numberOfParticles) || !allocMemory()) {
        return false;
    }
    initIndices();
    setupVBOandVAO();
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

// Replaces both arrays with zeroed ones. Either both exist afterwards or both are null, so no
// caller meets one without the other.
bool CCParticleSystemQuad::allocMemory()
{
    free(m_pQuads);
    free(m_pIndices);
    // calloc may return null for a size of zero, which would look like a failure below; an empty
    // system therefore gets room for one quad.
    const size_t count = m_uTotalParticles > 0 ? m_uTotalParticles : 1;
    m_pQuads = static_cast<ccV3F_C4B_T2F_Quad*>(calloc(count, sizeof(ccV3F_C4B_T2F_Quad)));
    m_pIndices = static_cast<GLushort*>(calloc(count * 6, sizeof(GLushort)));
    if (!m_pQuads || !m_pIndices) {
        free(m_pQuads);
        free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    return true;
}

// Each quad is two triangles sharing the edge between corners 1 and 2: particle 0 gets 0,1,2 and
// 3,2,1, particle 1 gets 4,5,6 and 7,6,5. The pattern depends only on the position in the array,
// so it needs writing again only when the array is replaced or cleared.
void CCParticleSystemQuad::initIndices()
{
    for (unsigned int i = 0; i < m_uTotalParticles; ++i) {
        const unsigned int i6 = i * 6;
        const unsigned int i4 = i * 4;
        m_pIndices[i6 + 0] = static_cast<GLushort>(i4 + 0);
        m_pIndices[i6 + 1] = static_cast<GLushort>(i4 + 1);
        m_pIndices[i6 + 2] = static_cast<GLushort>(i4 + 2);
        m_pIndices[i6 + 3] = static_cast<GLushort>(i4 + 3);
        m_pIndices[i6 + 4] = static_cast<GLushort>(i4 + 2);
        m_pIndices[i6 + 5] = static_cast<GLushort>(i4 + 1);
    }
}

// Builds the buffers at the size of m_uTotalParticles from the current arrays, which must be
// filled by then. Old objects are released first, so this also serves to rebuild after growth.
void CCParticleSystemQuad::setupVBOandVAO()
{
    releaseGLObjects();
    ccGLBindVAO(0);

    glGenVertexArraysOES(1, &m_uVAOname);
    ccGLBindVAO(m_uVAOname);

    glGenBuffers(2, m_pBuffersVBO);

    glBindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * m_uTotalParticles), m_pQuads,
                 GL_DYNAMIC_DRAW);

    // Particle quads never carry a z: only x and y reach the shader.
    ccGLSetInterleavedAttribs<ccV3F_C4B_T2F>(2);

    // Bound while the vertex array is bound, which records it; draw then needs only the vertex
    // array to find its indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * m_uTotalParticles),
                 m_pIndices, GL_STATIC_DRAW);

    // The vertex array is unbound before the index buffer: the other way round, it would record
    // index buffer 0 and draw would have no indices.
    ccGLBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---------------------------------------------------------------- texture

void CCParticleSystemQuad::initTexCoordsWithRect(const CCRect& pointRect)
{
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    const CCRect rect(pointRect.origin.x * scale, pointRect.origin.y * scale, pointRect.size.width * scale,
                      pointRect.size.height * scale);

    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (m_pTexture) {
        wide = static_cast<float>(m_pTexture->getPixelsWide());
        high = static_cast<float>(m_pTexture->getPixelsHigh());
    }
    // Guards the divisions below; the coordinates then stay as they were.
    if (wide == 0 || high == 0) {
        return;
    }

    const float left = rect.origin.x / wide;
    const float bottom = rect.origin.y / high + rect.size.height / high;
    const float right = left + rect.size.width / wide;
    const float top = rect.origin.y / high;

    ccV3F_C4B_T2F_Quad* quads = nullptr;
    unsigned int start = 0;
    // In a batch the quads belong to the shared atlas, and this system's run begins at
    // m_uAtlasIndex.
    if (m_pBatchNode) {
        quads = m_pBatchNode->getTextureAtlas()->getQuads();
        start = m_uAtlasIndex;
    } else {
        quads = m_pQuads;
    }
    if (!quads) {
        return;
    }
    const unsigned int end = start + m_uTotalParticles;
    for (unsigned int i = start; i < end; ++i) {
        quads[i].tl.texCoords.u = left;
        quads[i].tl.texCoords.v = top;
        quads[i].bl.texCoords.u = left;
        quads[i].bl.texCoords.v = bottom;
        quads[i].tr.texCoords.u = right;
        quads[i].tr.texCoords.v = top;
        quads[i].br.texCoords.u = right;
        quads[i].br.texCoords.v = bottom;
    }
}

void CCParticleSystemQuad::setTextureWithRect(CCTexture2D* texture, const CCRect& rect)
{
    // Textures are compared by GL name. A null texture leaves a present one in place, and the
    // coordinates are computed again either way because the rectangle may differ. The call names
    // the base class, as the override here would call back into this method.
    if (!m_pTexture || (texture && texture->getName() != m_pTexture->getName())) {
        CCParticleSystem::setTexture(texture);
    }
    initTexCoordsWithRect(rect);
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture)
{
    if (!texture) {
        return;
    }
    const CCSize size = texture->getContentSize();
    setTextureWithRect(texture, CCRect(0, 0, size.width, size.height));
}

// Takes only the frame's texture, which setTexture then spans whole; a frame on the current
// texture changes nothing.
void CCParticleSystemQuad::setDisplayFrame(CCSpriteFrame* spriteFrame)
{
    if (!spriteFrame || !spriteFrame->getTexture()) {
        return;
    }
    if (!m_pTexture || spriteFrame->getTexture()->getName() != m_pTexture->getName()) {
        setTexture(spriteFrame->getTexture());
    }
}

// ---------------------------------------------------------------- quads

void CCParticleSystemQuad::updateQuadWithParticle(sCCParticle* particle, const CCPoint& newPosition)
{
    ccV3F_C4B_T2F_Quad* quad = nullptr;
    if (m_pBatchNode) {
        ccV3F_C4B_T2F_Quad* batchQuads = m_pBatchNode->getTextureAtlas()->getQuads();
        quad = &batchQuads[m_uAtlasIndex + particle->atlasIndex];
    } else {
        quad = &m_pQuads[m_uParticleIdx];
    }

    const ccColor4F& c = particle->color;
    ccColor4B color;
    // Multiplies the colour by alpha for blending that expects it: red 1 at alpha 0.5 is stored as
    // half red.
    if (m_bOpacityModifyRGB) {
        color = ccc4(colorByte(c.r * c.a), colorByte(c.g * c.a), colorByte(c.b * c.a), colorByte(c.a));
    } else {
        color = ccc4(colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a));
    }
    quad->bl.colors = color;
    quad->br.colors = color;
    quad->tl.colors = color;
    quad->tr.colors = color;

    const float x = newPosition.x;
    const float y = newPosition.y;
    const float h = particle->size / 2;

    // Rotation is in degrees, clockwise, while the formula turns counter-clockwise, hence the
    // minus sign. With size 10 and rotation 90, h is 5, cr 0 and sr -1, so the bottom left corner
    // (-5, -5) moves to (-5, 5). Without rotation the sine and cosine are skipped.
    if (particle->rotation) {
        const float r = -particle->rotation * 0.0174532924f;
        const float cr = cosf(r);
        const float sr = sinf(r);
        const float x1 = -h;
        const float y1 = -h;
        const float x2 = h;
        const float y2 = h;
        quad->bl.vertices.x = x1 * cr - y1 * sr + x;
        quad->bl.vertices.y = x1 * sr + y1 * cr + y;
        quad->br.vertices.x = x2 * cr - y1 * sr + x;
        quad->br.vertices.y = x2 * sr + y1 * cr + y;
        quad->tr.vertices.x = x2 * cr - y2 * sr + x;
        quad->tr.vertices.y = x2 * sr + y2 * cr + y;
        quad->tl.vertices.x = x1 * cr - y2 * sr + x;
        quad->tl.vertices.y = x1 * sr + y2 * cr + y;
    } else {
        quad->bl.vertices.x = x - h;
        quad->bl.vertices.y = y - h;
        quad->br.vertices.x = x + h;
        quad->br.vertices.y = y - h;
        quad->tl.vertices.x = x - h;
        quad->tl.vertices.y = y + h;
        quad->tr.vertices.x = x + h;
        quad->tr.vertices.y = y + h;
    }
}

// Uploads the quads for the full m_uTotalParticles, live or not; draw limits what is shown. With
// no vertex buffer, as after joining a batch, there is nothing to upload to.
void CCParticleSystemQuad::postStep()
{
    if (!m_pBuffersVBO[0]) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * m_uTotalParticles),
                    m_pQuads);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCParticleSystemQuad::draw()
{
    CCGLProgram* program = getShaderProgram();
    // a system made without init has no program and no buffers to draw from
    if (!program || !m_pBuffersVBO[0]) {
        return;
    }
    if (m_bRunning) {
        scheduleUpdateIfPending();
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();

    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(m_eBlendEquation);
    }

    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);
    ccGLBlendFunc(m_eBlendSrc, m_tBlendFunc.dst);

    ccGLBindVAO(m_uVAOname);
    // Six indices per live particle, so 10 particles draw 60. The null pointer is an offset of 0
    // into the index buffer the vertex array recorded.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_uParticleIdx * 6), GL_UNSIGNED_SHORT, nullptr);
    ccGLBindVAO(0);

    // The blend equation is shared GL state, so it goes back to addition for whatever is drawn
    // next.
    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }

    ++g_uNumberOfDraws;
}

// ---------------------------------------------------------------- capacity and batching

void CCParticleSystemQuad::setTotalParticles(unsigned int tp)
{
    if (tp > m_uAllocatedParticles) {
        if (tp > kMaxParticlesFromFile) {
            return;
        }
        // Only the growth is charged: going from 100 to 150 particles pays for 50.
        const uint64_t more = tp - m_uAllocatedParticles;
        const uint64_t recordBytes = more * sizeof(sCCParticle);
        if (!CCCostBudget::charge((recordBytes + kCostParticleBytesPerUnit - 1) / kCostParticleBytesPerUnit,
                                  "a particle system of %u particles", tp) ||
            !chargeQuads(more, tp)) {
            return;
        }
        sCCParticle* particles = static_cast<sCCParticle*>(realloc(static_cast<void*>(m_pParticles), tp * sizeof(sCCParticle)));
        // A successful realloc has already freed the old block, so each new pointer is stored at
        // once, even if a later one fails. The counts change only after all three succeed; until
        // then they describe the old, smaller size, which every block still holds.
        if (particles) {
            m_pParticles = particles;
        }
        ccV3F_C4B_T2F_Quad* quads =
            static_cast<ccV3F_C4B_T2F_Quad*>(realloc(m_pQuads, tp * sizeof(ccV3F_C4B_T2F_Quad)));
        if (quads) {
            m_pQuads = quads;
        }
        GLushort* indices = static_cast<GLushort*>(realloc(m_pIndices, tp * 6 * sizeof(GLushort)));
        if (indices) {
            m_pIndices = indices;
        }
        if (!particles || !quads || !indices) {
            CCFailedContent::systemFailed(ENOMEM);
            return;
        }

        memset(static_cast<void*>(m_pParticles), 0, tp * sizeof(sCCParticle));
        memset(m_pQuads, 0, tp * sizeof(ccV3F_C4B_T2F_Quad));
        memset(m_pIndices, 0, tp * 6 * sizeof(GLushort));
        m_uAllocatedParticles = tp;
        m_uTotalParticles = tp;

        if (m_pBatchNode) {
            // Clearing the records set every atlasIndex to 0; without new numbers all particles
            // would write to the same atlas quad.
            for (unsigned int i = 0; i < tp; ++i) {
                m_pParticles[i].atlasIndex = i;
            }
        }

        initIndices();
        // Clearing the quads dropped their texture coordinates; the current
        // texture covers them again.
        if (m_pTexture && !m_pBatchNode) {
            const CCSize size = m_pTexture->getContentSize();
            initTexCoordsWithRect(CCRect(0, 0, size.width, size.height));
        }
        setupVBOandVAO();
    } else {
        m_uTotalParticles = tp;
    }
    resetSystem();
}

// Leaving a batch rebuilds the system's own storage, and joining one from none hands its quads
// over. Going straight from one batch to another does neither.
void CCParticleSystemQuad::setBatchNode(CCParticleBatchNode* batchNode)
{
    if (m_pBatchNode == batchNode) {
        return;
    }
    CCParticleBatchNode* oldBatch = m_pBatchNode;
    CCParticleSystem::setBatchNode(batchNode);

    if (!batchNode) {
        // The texture is set after allocation, because the new quads have no coordinates yet, and
        // before the buffers are built, so that the first upload includes them.
        allocMemory();
        initIndices();
        setTexture(oldBatch->getTexture());
        setupVBOandVAO();
    } else if (!oldBatch) {
        ccV3F_C4B_T2F_Quad* batchQuads = m_pBatchNode->getTextureAtlas()->getQuads();
        if (m_pQuads && m_uTotalParticles > 0) {  // a system made without init has none
            // The copy carries the current quads, texture coordinates included, into the atlas
            // before the own array is freed.
            memcpy(&batchQuads[m_uAtlasIndex], m_pQuads, m_uTotalParticles * sizeof(ccV3F_C4B_T2F_Quad));
        }

        free(m_pQuads);
        free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        releaseGLObjects();
        ccGLBindVAO(0);
    }
}

NS_CC_END
