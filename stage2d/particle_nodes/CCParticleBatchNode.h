/*
 * Gathers the quads of its child particle systems in one texture atlas and draws them together, so
 * the systems run the simulation while this node holds what is rendered. A child finds its quads
 * by adding the start of its range to a particle's own index, so those starts must be renewed
 * whenever a child is added, removed or reordered. The systems' own transforms are not applied
 * here: CCParticleSystem::update adds the system's position to each particle before the quad is
 * written.
 */
#ifndef STAGE2D_PARTICLE_NODES_CCPARTICLEBATCHNODE_H
#define STAGE2D_PARTICLE_NODES_CCPARTICLEBATCHNODE_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCTextureProtocol.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCParticleSystem;
class CCTexture2D;
class CCTextureAtlas;

// Draws the quads of many particle systems sharing one texture in one call.
// Its children's quad ranges lie in its atlas in child order, without gaps.
class CC_DLL CCParticleBatchNode : public CCNode, public CCTextureProtocol {
public:
    static const unsigned int kDefaultCapacity = 500;

    CCParticleBatchNode();
    virtual ~CCParticleBatchNode();

    static CCParticleBatchNode* createWithTexture(CCTexture2D* texture, unsigned int capacity = kDefaultCapacity);
    static CCParticleBatchNode* create(const char* fileImage, unsigned int capacity = kDefaultCapacity);

    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* fileImage, unsigned int capacity);

    virtual void addChild(CCNode* child) override;
    virtual void addChild(CCNode* child, int zOrder) override;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;
    virtual void removeChild(CCNode* child, bool cleanup) override;
    virtual void removeAllChildrenWithCleanup(bool cleanup) override;
    virtual void reorderChild(CCNode* child, int zOrder) override;
    void removeChildAtIndex(unsigned int index, bool doCleanup);

    void insertChild(CCParticleSystem* system, unsigned int index);
    // The index counts quads across the whole atlas, not within one system. When a particle dies,
    // CCParticleSystem::update passes the system's start plus the particle's atlasIndex: 100 + 12
    // gives 112.
    void disableParticle(unsigned int particleIndex);

    virtual void draw() override;
    virtual void visit() override;

    virtual CCTexture2D* getTexture() override;
    virtual void setTexture(CCTexture2D* texture) override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    virtual ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }
    virtual CCTextureAtlas* getTextureAtlas() { return m_pTextureAtlas; }
    virtual void setTextureAtlas(CCTextureAtlas* atlas) { m_pTextureAtlas = atlas; }

    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }
    GLenum getEffectiveBlendSrc() const { return m_eBlendSrc; }

private:
    CCParticleBatchNode(const CCParticleBatchNode&) = delete;
    CCParticleBatchNode& operator=(const CCParticleBatchNode&) = delete;

    // One change moves the starts of the children after it: capacities of 100, 50 and 200 start at
    // 0, 100 and 150, and without the first, the other two start at 0 and 50.
    void updateAllAtlasIndexes();
    unsigned int addChildHelper(CCParticleSystem* child, int z, int tag);
    unsigned int searchNewPositionInChildrenForZ(int z);
    void getCurrentIndex(unsigned int* oldIndex, unsigned int* newIndex, CCNode* child, int z);
    void updateBlendFunc();

    CCTextureAtlas* m_pTextureAtlas;
    ccBlendFunc m_tBlendFunc;
    GLenum m_eBlendEquation;
    GLenum m_eBlendSrc;
};

NS_CC_END

#endif
