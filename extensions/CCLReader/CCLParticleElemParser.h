#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLPARTICLEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLPARTICLEELEMPARSER_H

// Particle effects: "ParticleSystem" and "ParticleSystemQuad" (loaded from
// a particle file, or empty with a number of particles) and
// "ParticleBatchNode" (draws the systems among its children with one
// texture). File, number and texture are creation parameters of the
// prototype that names them; an inheriting prototype uses its own.

#include <string>

#include "CCLReader/CCLBlendFuncElemParser.h"
#include "CCLReader/CCLSpriteElemParser.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleSystemQuad.h"

namespace stage2d {
namespace extension {

class CCParticleSystemClass : public CCNodeClass,
                              public CCTextureProtocolInterface<CCParticleSystemClass, CCParticleSystem> {
public:
    typedef CCSetterProp<CCParticleSystem, bool, bool, &CCParticleSystem::setAutoRemoveOnFinish>
        AutoRemoveOnFinishProp;

    CCParticleSystemClass() : m_uTotalParticles(150) {}

    static CCParticleSystemClass* create();

    virtual const char* GetClassType() const override { return "CCParticleSystem"; }
    // The system and every particle it makes room for.
    virtual uint64_t GetNodeCost() override;
    // From the particle file; without one, an empty system of the given
    // size. A file that does not load is logged and the empty system made
    // instead, so the layout keeps its node.
    virtual CCNode* CreateNode() override;

    void AddAutoRemoveOnFinishProp(bool autoRemove);

    // (each changes what an instance costs)
    void SetParticleFile(const std::string& file)
    {
        m_strParticleFile = file;
        CCInstanceCount<CCNodeClass>::Invalidate();
    }
    const std::string& GetParticleFile() const { return m_strParticleFile; }
    void SetTotalParticles(unsigned int total)
    {
        m_uTotalParticles = total;
        CCInstanceCount<CCNodeClass>::Invalidate();
    }
    unsigned int GetTotalParticles() const { return m_uTotalParticles; }

protected:
    // The two ways of making a system of the prototype's kind.
    virtual CCParticleSystem* CreateFromFile(const char* file);
    virtual CCParticleSystem* CreateWithTotal(unsigned int total);

private:
    std::string m_strParticleFile;
    unsigned int m_uTotalParticles;
};

class CCParticleSystemQuadClass : public CCParticleSystemClass {
public:
    static CCParticleSystemQuadClass* create();

    virtual const char* GetClassType() const override { return "CCParticleSystemQuad"; }

protected:
    virtual CCParticleSystem* CreateFromFile(const char* file) override;
    virtual CCParticleSystem* CreateWithTotal(unsigned int total) override;
};

class CCParticleBatchNodeClass : public CCNodeClass,
                                 public CCTextureProtocolInterface<CCParticleBatchNodeClass, CCParticleBatchNode>,
                                 public CCBatchNodeParams {
public:
    CCParticleBatchNodeClass() : CCBatchNodeParams(CCParticleBatchNode::kDefaultCapacity) {}

    static CCParticleBatchNodeClass* create();

    virtual const char* GetClassType() const override { return "CCParticleBatchNode"; }
    // A texture that does not load gives a batch node without texture.
    virtual CCNode* CreateNode() override;
};

// "ParticleSystem": "plist", "total", "autoRemove", then the Node
// element's; children "Blend" and the Node element's.
class CCLParticleSystemElemParser : public CCLTextureProtocolElemParser<CCLNodeElemParser, CCParticleSystemClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLParticleSystemElemParser);

class CCLParticleSystemQuadElemParser : public CCLParticleSystemElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLParticleSystemQuadElemParser);

// "ParticleBatchNode": "texture", "capacity", then the Node element's;
// children "Blend" and the Node element's.
class CCLParticleBatchNodeElemParser
    : public CCLTextureProtocolElemParser<CCLNodeElemParser, CCParticleBatchNodeClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLParticleBatchNodeElemParser);

} // namespace extension
} // namespace stage2d

#endif
