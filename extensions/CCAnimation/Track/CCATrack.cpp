/*
 * Holds the shared part of a track and of the prototype that builds tracks. A track passes entry
 * and exit on to the affecter it retains, and reaches its time line through a pointer that it does
 * not retain. The prototype collects property objects through its Add methods; CreateInstance then
 * makes a track with CreateTrack and hands both to BindMemberAndApply.
 */
#include "CCAnimation/Track/CCATrack.h"

#include "CCAnimation/Affecter/CCAAffecter.h"
#include "CCAnimation/CCATimeLine.h"
#include "support/CCScopeExit.h"
#include "cocoa/CCArray.h"

namespace stage2d {
namespace extension {

CCATrack::CCATrack() : m_pTimeLine(nullptr), m_pAffecter(nullptr), m_fRatio(0.0f) {}

CCATrack::~CCATrack()
{
    CC_SAFE_RELEASE(m_pAffecter);
}

void CCATrack::Enter()
{
    if (CCAAffecter* affecter = m_pAffecter) {
        // OnTrackEnter may replace the affecter or drop this track, so both are held until the
        // call returns.
        CCObjectHold self(this);
        CCObjectHold held(affecter);
        affecter->OnTrackEnter(this);
    }
}

void CCATrack::Leave()
{
    if (CCAAffecter* affecter = m_pAffecter) {
        CCObjectHold self(this);
        CCObjectHold held(affecter);
        affecter->OnTrackLeave(this);
    }
}

void CCATrack::SetAffecter(CCAAffecter* affecter)
{
    // Retaining first matters when the same affecter is set again: releasing a sole reference
    // first would destroy it.
    CC_SAFE_RETAIN(affecter);
    CC_SAFE_RELEASE(m_pAffecter);
    m_pAffecter = affecter;
}

float CCATrack::GetCurTime() const
{
    return m_pTimeLine ? m_pTimeLine->GetCurTime() : 0.0f;
}

void CCATrack::RemoveFromTimeLine(bool cleanup)
{
    if (m_pTimeLine) {
        m_pTimeLine->RemoveTrack(this, cleanup);
    }
}

// ------------------------------------------------------------ class

CCATrackClass::AffecterProp::AffecterProp(CCAAffecterClass* affecterClass) : m_pAffecterClass(affecterClass)
{
    CC_SAFE_RETAIN(m_pAffecterClass);
}

CCATrackClass::AffecterProp::~AffecterProp()
{
    CC_SAFE_RELEASE(m_pAffecterClass);
}

void CCATrackClass::AffecterProp::Apply(CCObject* target, CCObject* param)
{
    CCATrack* track = dynamic_cast<CCATrack*>(target);
    if (!track || !m_pAffecterClass) {
        return;
    }
    // The track takes its own reference in SetAffecter. A null or foreign instance leaves the
    // affecter as it was.
    if (CCAAffecter* affecter = dynamic_cast<CCAAffecter*>(m_pAffecterClass->CreateInstance(param))) {
        track->SetAffecter(affecter);
    }
}

CCATrackClass::CCATrackClass() : m_pProps(nullptr) {}

CCATrackClass::~CCATrackClass()
{
    CC_SAFE_RELEASE(m_pProps);
}

CCObject* CCATrackClass::CreateInstance(CCObject* param)
{
    CCATrack* track = CreateTrack();
    if (track) {
        BindMemberAndApply(track, param, m_strId, GetClassType(), m_pProps);
    }
    return track;
}

void CCATrackClass::AddProp(CCCustomProp* prop)
{
    AppendProp(m_pProps, prop);
}

void CCATrackClass::AddNameProp(const std::string& name)
{
    NameProp* prop = new NameProp(name);
    // Gives up the reference that came with new, leaving the property to the array.
    prop->autorelease();
    AddProp(prop);
}

void CCATrackClass::AddAffecterProp(CCAAffecterClass* affecterClass)
{
    AffecterProp* prop = new AffecterProp(affecterClass);
    prop->autorelease();
    AddProp(prop);
}

void CCATrackClass::AddRatioProp(float ratio)
{
    RatioProp* prop = new RatioProp(ratio);
    prop->autorelease();
    AddProp(prop);
}

} // namespace extension
} // namespace stage2d
