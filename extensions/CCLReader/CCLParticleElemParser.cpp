#include "CCLReader/CCLParticleElemParser.h"

#include "platform/CCCommon.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

// Noted for the making under way: a particle file whose systems were made
// empty.
const char* const kParticleFileSaid = "a particle file that did not load";

} // namespace

// ------------------------------------------------------------ systems

CCParticleSystemClass* CCParticleSystemClass::create()
{
    return CreateAutoreleased<CCParticleSystemClass>();
}

CCParticleSystem* CCParticleSystemClass::CreateFromFile(const char* file)
{
    return CCParticleSystem::create(file);
}

CCParticleSystem* CCParticleSystemClass::CreateWithTotal(unsigned int total)
{
    return CCParticleSystem::createWithTotalParticles(total);
}

CCNode* CCParticleSystemClass::CreateNode()
{
    if (!m_strParticleFile.empty()) {
        const uint64_t failuresBefore = CCFailedContent::failuresMet();
        if (CCParticleSystem* system = CreateFromFile(m_strParticleFile.c_str())) {
            return system;
        }
        // A file that failed on its own was said once for the run where it
        // failed; another failure (a file not there, a making refused) once
        // a making, however many of its systems name the file.
        if (CCFailedContent::failuresMet() == failuresBefore &&
            !CCCostBudget::noted(kParticleFileSaid, m_strParticleFile)) {
            CCCostBudget::note(kParticleFileSaid, m_strParticleFile);
            CCLog("the particle file %s failed to load; an empty particle system is made instead",
                  m_strParticleFile.c_str());
        }
    }
    return CreateWithTotal(m_uTotalParticles);
}

uint64_t CCParticleSystemClass::GetNodeCost()
{
    // a file's particles are charged when it is read
    const uint64_t particles = m_strParticleFile.empty() ? m_uTotalParticles : 0;
    return kCostOfNode + kLayoutParticleCost * particles;
}

void CCParticleSystemClass::AddAutoRemoveOnFinishProp(bool autoRemove)
{
    AddNewProp<AutoRemoveOnFinishProp>(autoRemove);
}

CCParticleSystemQuadClass* CCParticleSystemQuadClass::create()
{
    return CreateAutoreleased<CCParticleSystemQuadClass>();
}

CCParticleSystem* CCParticleSystemQuadClass::CreateFromFile(const char* file)
{
    return CCParticleSystemQuad::create(file);
}

CCParticleSystem* CCParticleSystemQuadClass::CreateWithTotal(unsigned int total)
{
    return CCParticleSystemQuad::createWithTotalParticles(total);
}

// ------------------------------------------------------------ batch node

CCParticleBatchNodeClass* CCParticleBatchNodeClass::create()
{
    return CreateAutoreleased<CCParticleBatchNodeClass>();
}

CCNode* CCParticleBatchNodeClass::CreateNode()
{
    return CCParticleBatchNode::createWithTexture(LoadTexture(), GetCapacity());
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLParticleSystemElemParser::CreateNode(CCPropList& props)
{
    return CCParticleSystemClass::create();
}

void CCLParticleSystemElemParser::ParseProp(CCProp& prop)
{
    CCParticleSystemClass* cls = dynamic_cast<CCParticleSystemClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    int total = 0;
    if (!cls) {
        CCLNodeElemParser::ParseProp(prop);
    } else if (name == "plist") {
        cls->SetParticleFile(prop.m_strValue);
    } else if (name == "total") {
        // Every particle is allocated at creation: no negative or huge
        // counts.
        if (ParseIntInRange(prop, 0, CCParticleSystem::kMaxParticlesFromFile, total)) {
            cls->SetTotalParticles(static_cast<unsigned int>(total));
        }
    } else if (name == "autoRemove") {
        cls->AddAutoRemoveOnFinishProp(ParseBool(prop.m_strValue));
    } else {
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLParticleSystemQuadElemParser::CreateNode(CCPropList& props)
{
    return CCParticleSystemQuadClass::create();
}

CCNodeClass* CCLParticleBatchNodeElemParser::CreateNode(CCPropList& props)
{
    return CCParticleBatchNodeClass::create();
}

void CCLParticleBatchNodeElemParser::ParseProp(CCProp& prop)
{
    CCParticleBatchNodeClass* cls = dynamic_cast<CCParticleBatchNodeClass*>(m_pNodeClass);
    if (!cls || !cls->CCBatchNodeParams::ParseProp(*this, prop)) {
        CCLNodeElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
