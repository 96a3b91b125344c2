/*
 * Keeps an array of textured quads in main memory and draws runs of them with a single indexed GL
 * call from a vertex buffer that mirrors the array. Edits change the array and the flags, while
 * the copy to the GPU waits for the next draw or for uploadChangedQuads. Beside the quads runs a
 * cheap answer to whether the uploaded ones are all opaque white. The index buffer depends on the
 * capacity alone, so it is rebuilt only at set-up and on a resize. An init method must succeed
 * before the atlas is drawn.
 */
#include "textures/CCTextureAtlas.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CCDirector.h"
#include "platform/CCCommon.h"
#include "shaders/CCGLProgram.h"
#include "shaders/ccGLInterleavedAttribs.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

static const size_t kQuadBytes = sizeof(ccV3F_C4B_T2F_Quad);

// The null pointers and zero names let the destructor run on an atlas whose init failed, which
// create and createWithTexture rely on.
CCTextureAtlas::CCTextureAtlas()
    : m_pIndices(nullptr)
    , m_uVAOname(0)
    , m_bDirty(false)
    , m_bMaybeNotWhite(false)
    , m_uNotWhiteHint(0)
    , m_bUploadedOpaqueWhite(false)
    , m_uWhiteCheckedQuads(0)
    , m_uTotalQuads(0)
    , m_uCapacity(0)
    , m_pTexture(nullptr)
    , m_pQuads(nullptr)
    , m_bWideIndices(false)
    , m_uUploadedQuads(0)
{
    m_pBuffersVBO[0] = 0;
    m_pBuffersVBO[1] = 0;
}

CCTextureAtlas::~CCTextureAtlas()
{
    free(m_pQuads);
    free(m_pIndices);
    if (m_pBuffersVBO[0] || m_pBuffersVBO[1]) {
        glDeleteBuffers(2, m_pBuffersVBO);
    }
    if (m_uVAOname) {
        glDeleteVertexArraysOES(1, &m_uVAOname);
        // GL falls back to vertex array 0 when the bound one is deleted; binding 0 through the
        // state cache keeps both in step.
        ccGLBindVAO(0);
    }
    CC_SAFE_RELEASE(m_pTexture);
}

CCTextureAtlas* CCTextureAtlas::create(const char* file, unsigned int capacity)
{
    CCTextureAtlas* atlas = new CCTextureAtlas();
    if (atlas->initWithFile(file, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

CCTextureAtlas* CCTextureAtlas::createWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    CCTextureAtlas* atlas = new CCTextureAtlas();
    if (atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

bool CCTextureAtlas::initWithFile(const char* file, unsigned int capacity)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return texture ? initWithTexture(texture, capacity) : false;
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    if (capacity > kTextureAtlasMaxQuads) {
        return false;
    }
    m_uCapacity = capacity;
    m_uTotalQuads = 0;
    // Set before the index block is allocated, since the bytes per quad follow from the index
    // width. Four vertices per quad let a 16-bit index reach quad 16383, whose last vertex is
    // 65535.
    m_bWideIndices = capacity > kMaxQuadsFor16BitIndices;

    // Retaining first keeps the texture alive when the same one is passed again and the atlas
    // holds its last reference.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;

    // calloc checks the size product for overflow.
    m_pQuads = static_cast<ccV3F_C4B_T2F_Quad*>(calloc(capacity, kQuadBytes));
    m_pIndices = calloc(capacity, indexBytesPerQuad());
    // calloc may return null for a zero count, so null means failure only when quads were asked
    // for.
    if (capacity > 0 && (!m_pQuads || !m_pIndices)) {
        free(m_pQuads);
        free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        CC_SAFE_RELEASE_NULL(m_pTexture);
        m_uCapacity = 0;
        CCLog("texture atlas: no room for %u quads: %s", capacity, CCFailedContent::systemReason(ENOMEM).c_str());
        return false;
    }

    // The indices must be in place before the buffers are made, because setupVBOandVAO copies them
    // to the GPU.
    setupIndices();
    setupVBOandVAO();
    m_bDirty = true;
    return true;
}

// Writes six indices per quad over its four vertices; quad 1, for example, gets 4, 5, 6, 7, 6, 5.
// The pattern ignores the quads' contents, so edits never touch it.
void CCTextureAtlas::setupIndices()
{
    if (m_uCapacity == 0) {
        return;
    }
    // Triangles top-left, bottom-left, top-right and bottom-right, top-right,
    // bottom-left of each quad.
    if (m_bWideIndices) {
        GLuint* out = static_cast<GLuint*>(m_pIndices);
        for (GLuint i = 0; i < m_uCapacity; ++i) {
            out[i * 6 + 0] = i * 4 + 0;
            out[i * 6 + 1] = i * 4 + 1;
            out[i * 6 + 2] = i * 4 + 2;
            out[i * 6 + 3] = i * 4 + 3;
            out[i * 6 + 4] = i * 4 + 2;
            out[i * 6 + 5] = i * 4 + 1;
        }
    } else {
        GLushort* out = static_cast<GLushort*>(m_pIndices);
        for (unsigned int i = 0; i < m_uCapacity; ++i) {
            out[i * 6 + 0] = static_cast<GLushort>(i * 4 + 0);
            out[i * 6 + 1] = static_cast<GLushort>(i * 4 + 1);
            out[i * 6 + 2] = static_cast<GLushort>(i * 4 + 2);
            out[i * 6 + 3] = static_cast<GLushort>(i * 4 + 3);
            out[i * 6 + 4] = static_cast<GLushort>(i * 4 + 2);
            out[i * 6 + 5] = static_cast<GLushort>(i * 4 + 1);
        }
    }
}

void CCTextureAtlas::setupVBOandVAO()
{
    glGenVertexArraysOES(1, &m_uVAOname);
    ccGLBindVAO(m_uVAOname);

    glGenBuffers(2, m_pBuffersVBO);

    glBindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * m_uCapacity), m_pQuads, GL_DYNAMIC_DRAW);
    noteUpload(m_uCapacity);

    // Attribute pointers refer to the array buffer bound at this moment, so the quad buffer has to
    // be bound first. Later refills keep the same buffer name and leave the pointers valid.
    ccGLSetInterleavedAttribs<ccV3F_C4B_T2F>(3);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytesPerQuad() * m_uCapacity), m_pIndices,
                 GL_STATIC_DRAW);

    // The vertex array goes first: unbinding the element buffer while it is still bound would
    // erase the element binding stored in it.
    ccGLBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Sends both arrays again at full capacity after a resize, reusing the buffer names made at
// set-up.
void CCTextureAtlas::mapBuffers()
{
    ccGLBindVAO(0);

    glBindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * m_uCapacity), m_pQuads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    noteUpload(m_uCapacity);

    // The element binding belongs to the vertex array object.
    ccGLBindVAO(m_uVAOname);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytesPerQuad() * m_uCapacity), m_pIndices,
                 GL_STATIC_DRAW);
    ccGLBindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Inserts before index, or appends when index equals the total; a full atlas or a larger index is
// ignored. With 3 quads and index 1, the total becomes 4, remaining is 2, and quads 1 and 2 move
// to 2 and 3.
void CCTextureAtlas::insertQuad(ccV3F_C4B_T2F_Quad* quad, unsigned int index)
{
    if (m_uTotalQuads >= m_uCapacity || index > m_uTotalQuads) {
        return;
    }
    m_uTotalQuads++;
    const unsigned int remaining = m_uTotalQuads - 1 - index;
    if (remaining > 0) {
        memmove(&m_pQuads[index + 1], &m_pQuads[index], kQuadBytes * remaining);
    }
    m_pQuads[index] = *quad;
    m_bDirty = true;
    m_bMaybeNotWhite |= !ccQuadsAreOpaqueWhite(quad, 1);
}

// Moves one quad and closes the gap: from 3 to 1, quads 1 and 2 shift to 2 and 3 and the saved
// quad lands at 1. The set of colours is unchanged, so the white flag stays as it is.
void CCTextureAtlas::insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex)
{
    if (oldIndex == newIndex) {
        return;
    }
    const ccV3F_C4B_T2F_Quad saved = m_pQuads[oldIndex];
    if (newIndex < oldIndex) {
        memmove(&m_pQuads[newIndex + 1], &m_pQuads[newIndex], kQuadBytes * (oldIndex - newIndex));
    } else {
        memmove(&m_pQuads[oldIndex], &m_pQuads[oldIndex + 1], kQuadBytes * (newIndex - oldIndex));
    }
    m_pQuads[newIndex] = saved;
    m_bDirty = true;
}

void CCTextureAtlas::removeQuadAtIndex(unsigned int index)
{
    const unsigned int remaining = m_uTotalQuads - 1 - index;
    if (remaining > 0) {
        memmove(&m_pQuads[index], &m_pQuads[index + 1], kQuadBytes * remaining);
    }
    m_uTotalQuads--;
    m_bDirty = true;
}

// Needs index + amount to be no more than the total, as the subtraction is unsigned. With 10
// quads, index 2 and amount 3, the last 5 quads move from 5 to 2.
void CCTextureAtlas::removeQuadsAtIndex(unsigned int index, unsigned int amount)
{
    const unsigned int remaining = m_uTotalQuads - (index + amount);
    m_uTotalQuads -= amount;
    if (remaining > 0) {
        memmove(&m_pQuads[index], &m_pQuads[index + amount], kQuadBytes * remaining);
    }
    m_bDirty = true;
}

void CCTextureAtlas::removeAllQuads()
{
    m_uTotalQuads = 0;
    // With no quads in use there is no colour to doubt; insertQuad and increaseTotalQuadsWith
    // raise the flag again as quads come into use.
    m_bMaybeNotWhite = false;
}

bool CCTextureAtlas::resizeCapacity(unsigned int newCapacity)
{
    if (newCapacity == m_uCapacity) {
        return true;
    }
    if (newCapacity > kTextureAtlasMaxQuads || newCapacity > SIZE_MAX / kQuadBytes) {
        return false;
    }
    const unsigned int oldCapacity = m_uCapacity;
    const bool wide = newCapacity > kMaxQuadsFor16BitIndices;
    if (newCapacity == 0) {
        free(m_pQuads);
        free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
    } else {
        // Both blocks are had before the old ones are given up: a growth the
        // system refuses leaves the atlas as it was. The index pattern is
        // rewritten whole, so it is allocated afresh.
        void* indices = calloc(newCapacity, wide ? 24u : 12u);
        ccV3F_C4B_T2F_Quad* quads =
            indices ? static_cast<ccV3F_C4B_T2F_Quad*>(realloc(m_pQuads, kQuadBytes * newCapacity)) : nullptr;
        if (!quads) {
            free(indices);
            CCFailedContent::systemFailed(ENOMEM);
            return false;
        }
        // realloc leaves the added part undefined; clearing it matches the zeroed array that
        // calloc gives at init.
        if (newCapacity > oldCapacity) {
            memset(quads + oldCapacity, 0, kQuadBytes * (newCapacity - oldCapacity));
        }
        free(m_pIndices);
        m_pQuads = quads;
        m_pIndices = indices;
    }
    // Shrinking drops the quads past the new end: 10 quads cut to a capacity of 6 leave 6.
    m_uTotalQuads = std::min(m_uTotalQuads, newCapacity);
    m_uCapacity = newCapacity;
    m_bWideIndices = wide;

    setupIndices();
    mapBuffers();
    m_bDirty = true;
    return true;
}

// Takes quads into use that were written straight into the array, so their colours are unknown and
// the flag is raised. The caller sees to it that the capacity suffices.
void CCTextureAtlas::increaseTotalQuadsWith(unsigned int amount)
{
    m_uTotalQuads += amount;
    m_bMaybeNotWhite |= amount > 0;
}

// newIndex is where the block starts after the move. Moving 2 quads from 4 to 1 shifts quads 1 to
// 3 up to 3 to 5; moving 2 from 1 to 4 shifts quads 3 to 5 down to 1 to 3. If the temporary block
// can't be allocated, the order stays as it was.
void CCTextureAtlas::moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex)
{
    if (oldIndex == newIndex || amount == 0) {
        return;
    }
    ccV3F_C4B_T2F_Quad* block = static_cast<ccV3F_C4B_T2F_Quad*>(malloc(kQuadBytes * amount));
    if (!block) {
        return;
    }
    memcpy(block, &m_pQuads[oldIndex], kQuadBytes * amount);
    if (newIndex < oldIndex) {
        // The quads from newIndex up to the block move up behind it.
        memmove(&m_pQuads[newIndex + amount], &m_pQuads[newIndex], kQuadBytes * (oldIndex - newIndex));
    } else {
        // The quads after the block up to newIndex + amount move down into
        // its place.
        memmove(&m_pQuads[oldIndex], &m_pQuads[oldIndex + amount], kQuadBytes * (newIndex - oldIndex));
    }
    memcpy(&m_pQuads[newIndex], block, kQuadBytes * amount);
    free(block);
    m_bDirty = true;
}

// Shifts the whole tail and leaves the total alone: with 5 quads, index 2 and newIndex 4, quads 2
// to 4 land at 4 to 6, which must lie within the capacity.
void CCTextureAtlas::moveQuadsFromIndex(unsigned int index, unsigned int newIndex)
{
    if (index >= m_uTotalQuads) {
        return;
    }
    memmove(&m_pQuads[newIndex], &m_pQuads[index], kQuadBytes * (m_uTotalQuads - index));
}

void CCTextureAtlas::fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount)
{
    memset(&m_pQuads[index], 0, kQuadBytes * amount);
    // A zeroed quad is transparent black, so it counts as not opaque white.
    m_bMaybeNotWhite |= amount > 0;
}

void CCTextureAtlas::drawQuads()
{
    drawNumberOfQuads(m_uTotalQuads, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n)
{
    drawNumberOfQuads(n, 0);
}

// Refills the vertex buffer with the first count quads in one call: a new
// store, so the GPU may still read the old one, filled as it is made. (A
// store made empty and then mapped costs a second pass: the software
// rasteriser zero-fills every new empty store, as much work as the copy.)
void CCTextureAtlas::uploadQuads(unsigned int count)
{
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(kQuadBytes * count);
    glBindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, bytes, m_pQuads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    noteUpload(count);
}

// Whether the quads sent are all opaque white is settled as they are sent:
// the quads in use then are what the GPU holds. They are looked through only
// after a change that may have brought in another colour.
void CCTextureAtlas::noteUpload(unsigned int count)
{
    m_uUploadedQuads = count;
    // An upload may reach past the quads in use, but only those in use are judged: 8 sent with 5
    // in use gives 5 checked.
    m_uWhiteCheckedQuads = std::min(count, m_uTotalQuads);
    if (m_bMaybeNotWhite) {
        const unsigned int n = m_uWhiteCheckedQuads;
        // The hint is where a coloured quad was last found. If that quad is still coloured, one
        // test settles the answer; if it has moved, changed or dropped out of range, the search
        // runs over all n quads. A result of n means none was found and clears the flag.
        if (m_uNotWhiteHint >= n || ccQuadsAreOpaqueWhite(&m_pQuads[m_uNotWhiteHint], 1)) {
            m_uNotWhiteHint = ccFindQuadNotOpaqueWhite(m_pQuads, n);
            m_bMaybeNotWhite = m_uNotWhiteHint < n;
        }
    }
    m_bUploadedOpaqueWhite = !m_bMaybeNotWhite;
}

bool CCTextureAtlas::uploadChangedQuads()
{
    if (m_bDirty || m_uTotalQuads > m_uUploadedQuads) {
        uploadQuads(std::min(m_uCapacity, m_uTotalQuads));
        m_bDirty = false;
    }
    // Quads taken into use since the last check make the answer false: with 8 uploaded and 5
    // checked, a total of 6 needs no upload but isn't known to be white.
    return m_bUploadedOpaqueWhite && m_uTotalQuads <= m_uWhiteCheckedQuads;
}

void CCTextureAtlas::drawNumberOfQuads(unsigned int n, unsigned int start)
{
    // a count past the quads the atlas holds (a node's quads-to-draw may be
    // set to anything) draws what there is
    if (start >= m_uCapacity) {
        return;
    }
    // With a capacity of 10 and start 8, a request for 5 draws 2. The clamp also keeps start + n
    // from overflowing.
    n = std::min(n, m_uCapacity - start);
    if (n == 0) {
        return;
    }
    ccGLBindTexture2D(m_pTexture ? m_pTexture->getName() : 0);

    // The upload covers every quad this draw reads, and all quads in use.
    const unsigned int end = start + n;
    if (m_bDirty || end > m_uUploadedQuads) {
        uploadQuads(std::min(m_uCapacity, std::max(end, m_uTotalQuads)));
        m_bDirty = false;
    }

    ccGLBindVAO(m_uVAOname);
    // The offset is in bytes into the index buffer: start 2 with 16-bit indices skips 2 * 12 = 24
    // bytes.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), getIndexType(),
                   reinterpret_cast<GLvoid*>(static_cast<uintptr_t>(start) * indexBytesPerQuad()));

    ++g_uNumberOfDraws;
}

unsigned int CCTextureAtlas::getTotalQuads()
{
    return m_uTotalQuads;
}

unsigned int CCTextureAtlas::getCapacity()
{
    return m_uCapacity;
}

CCTexture2D* CCTextureAtlas::getTexture()
{
    return m_pTexture;
}

void CCTextureAtlas::setTexture(CCTexture2D* texture)
{
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
}

// The caller can write anything through the pointer, so the quads count as changed and possibly
// coloured. Fetch it again for later edits: a draw clears the dirty flag, and resizeCapacity may
// move the array.
ccV3F_C4B_T2F_Quad* CCTextureAtlas::getQuads()
{
    m_bDirty = true;
    m_bMaybeNotWhite = true;
    return m_pQuads;
}

// The atlas takes over the block, which must come from malloc or its kin, since it is later passed
// to realloc or free, and must hold m_uCapacity quads.
void CCTextureAtlas::setQuads(ccV3F_C4B_T2F_Quad* quads)
{
    m_pQuads = quads;
    m_bMaybeNotWhite = true;
}

NS_CC_END
