#ifndef STAGE2D_TEXTURES_CCTEXTUREATLAS_H
#define STAGE2D_TEXTURES_CCTEXTUREATLAS_H

#include "ccTypes.h"
#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCTexture2D;

// A growable array of textured quads on one texture, kept in client memory
// and mirrored into a GPU vertex buffer with a fixed index buffer; any run
// of quads draws with one indexed call.
//
// Indices and counts are not checked: callers keep every index below the
// capacity and the total within it (resize first).
class CC_DLL CCTextureAtlas : public CCObject {
public:
    // Quads up to which 16-bit indices reach (4 vertices a quad); larger
    // atlases index with 32 bits.
    static const unsigned int kMaxQuadsFor16BitIndices = 16384;

    CCTextureAtlas();
    virtual ~CCTextureAtlas();

    // Texture through the texture cache; null when the image cannot be had.
    static CCTextureAtlas* create(const char* file, unsigned int capacity);
    bool initWithFile(const char* file, unsigned int capacity);

    static CCTextureAtlas* createWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);

    // Copies the quad to index; the total grows to cover it. Inline: batched
    // sprites call it for every quad that changes.
    void updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned int index)
    {
        if (index >= m_uTotalQuads) {
            // quads skipped over come into use as they are
            m_bMaybeNotWhite |= index > m_uTotalQuads;
            m_uTotalQuads = index + 1;
        }
        m_pQuads[index] = *quad;
        m_bDirty = true;
        if (!m_bMaybeNotWhite) {
            m_bMaybeNotWhite = !ccQuadsAreOpaqueWhite(quad, 1);
        }
    }
    // Shifts the quads from index up by one and puts the quad there; a
    // full atlas (one whose growth was refused) or an index past the quads
    // in use takes nothing.
    void insertQuad(ccV3F_C4B_T2F_Quad* quad, unsigned int index);
    // Moves one quad from oldIndex to newIndex, shifting those between.
    void insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex);
    void removeQuadAtIndex(unsigned int index);
    void removeQuadsAtIndex(unsigned int index, unsigned int amount);
    // The total becomes 0; the data stays.
    void removeAllQuads();

    // False, the atlas unchanged, past kTextureAtlasMaxQuads or when memory
    // cannot be had (then said to be the system's failure).
    bool resizeCapacity(unsigned int newCapacity);

    void increaseTotalQuadsWith(unsigned int amount);
    // Moves a block of amount quads from oldIndex to newIndex, shifting the
    // quads between.
    void moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex);
    // Moves every quad from index to the end so that it starts at newIndex;
    // the ranges may overlap. Not marked dirty.
    void moveQuadsFromIndex(unsigned int index, unsigned int newIndex);
    // Zeroes amount quads from index. Not marked dirty.
    void fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount);

    void drawQuads();
    void drawNumberOfQuads(unsigned int n);
    // Draws quads start to start + n - 1 with one call; uploads the client
    // quads first when they changed.
    void drawNumberOfQuads(unsigned int n, unsigned int start);

    virtual unsigned int getTotalQuads();
    virtual unsigned int getCapacity();
    virtual CCTexture2D* getTexture();
    virtual void setTexture(CCTexture2D* texture);
    // Marks the atlas dirty: the caller is taken to change the quads.
    virtual ccV3F_C4B_T2F_Quad* getQuads();
    // Replaces the pointer only.
    virtual void setQuads(ccV3F_C4B_T2F_Quad* quads);

    // Sends the quads in use to the GPU now when they changed since they were
    // last sent (a draw would send them). True when every quad last sent has
    // opaque white vertex colours.
    bool uploadChangedQuads();

    bool isDirty() const { return m_bDirty; }
    void setDirty(bool dirty) { m_bDirty = dirty; }

    // GL_UNSIGNED_SHORT up to kMaxQuadsFor16BitIndices quads of capacity,
    // GL_UNSIGNED_INT above; getIndices points at 6 indices a quad of that
    // type.
    GLenum getIndexType() const { return m_bWideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }
    const void* getIndices() const { return m_pIndices; }

    GLuint getVAO() const { return m_uVAOname; }
    GLuint getVertexBuffer() const { return m_pBuffersVBO[0]; }
    GLuint getIndexBuffer() const { return m_pBuffersVBO[1]; }

private:
    CCTextureAtlas(const CCTextureAtlas&) = delete;
    CCTextureAtlas& operator=(const CCTextureAtlas&) = delete;

    void setupIndices();
    void setupVBOandVAO();
    void mapBuffers();
    void uploadQuads(unsigned int count);
    void noteUpload(unsigned int count);
    unsigned int indexBytesPerQuad() const { return m_bWideIndices ? 24u : 12u; }

    void* m_pIndices;
    GLuint m_uVAOname;
    GLuint m_pBuffersVBO[2];
    bool m_bDirty;
    // Set by every change that may bring a quad short of opaque white into
    // use; cleared when a look through the quads in use finds none.
    bool m_bMaybeNotWhite;
    // Where such a quad was last found: looked at first next time.
    unsigned int m_uNotWhiteHint;
    bool m_bUploadedOpaqueWhite;
    unsigned int m_uWhiteCheckedQuads;
    unsigned int m_uTotalQuads;
    unsigned int m_uCapacity;
    CCTexture2D* m_pTexture;
    ccV3F_C4B_T2F_Quad* m_pQuads;

    bool m_bWideIndices;
    // Quads the vertex buffer holds since the last upload.
    unsigned int m_uUploadedQuads;
};

NS_CC_END

#endif
