/*
 * Declares a particle system that owns its quads, their indices and the GL objects drawn from
 * them. The virtual overrides are the points where the base class and a batch node reach this
 * storage, and the protected helpers allocate, upload and release it.
 */
#ifndef STAGE2D_PARTICLE_NODES_CCPARTICLESYSTEMQUAD_H
#define STAGE2D_PARTICLE_NODES_CCPARTICLESYSTEMQUAD_H

#include "particle_nodes/CCParticleSystem.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCSpriteFrame;

// A particle system drawn as one textured quad per particle, in one call.
class CC_DLL CCParticleSystemQuad : public CCParticleSystem {
public:
    CCParticleSystemQuad();
    virtual ~CCParticleSystemQuad();

    static CCParticleSystemQuad* create();
    static CCParticleSystemQuad* create(const char* plistFile);
    static CCParticleSystemQuad* createWithTotalParticles(unsigned int numberOfParticles);

    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;

    void initIndices();
    void initTexCoordsWithRect(const CCRect& rect);
    void setTextureWithRect(CCTexture2D* texture, const CCRect& rect);
    void setDisplayFrame(CCSpriteFrame* spriteFrame);

    virtual void setTexture(CCTexture2D* texture) override;
    virtual void updateQuadWithParticle(sCCParticle* particle, const CCPoint& newPosition) override;
    virtual void postStep() override;
    virtual void draw() override;
    virtual void setBatchNode(CCParticleBatchNode* batchNode) override;
    virtual void setTotalParticles(unsigned int count) override;

    // This pointer and the one from getIndices go stale when setTotalParticles grows the system or
    // setBatchNode frees the arrays.
    ccV3F_C4B_T2F_Quad* getQuads() { return m_pQuads; }
    GLushort* getIndices() { return m_pIndices; }
    GLuint getVAO() const { return m_uVAOname; }
    GLuint getVertexBuffer() const { return m_pBuffersVBO[0]; }
    GLuint getIndexBuffer() const { return m_pBuffersVBO[1]; }

protected:
    bool allocMemory();
    void setupVBOandVAO();
    void releaseGLObjects();

    ccV3F_C4B_T2F_Quad* m_pQuads;
    GLushort* m_pIndices;
    // Zero when there is no vertex array.
    GLuint m_uVAOname;
    // Element 0 holds the vertices, element 1 the indices.
    GLuint m_pBuffersVBO[2];

private:
    // A copy would share the arrays and GL names, and both destructors would free them.
    CCParticleSystemQuad(const CCParticleSystemQuad&) = delete;
    CCParticleSystemQuad& operator=(const CCParticleSystemQuad&) = delete;
};

NS_CC_END

#endif
