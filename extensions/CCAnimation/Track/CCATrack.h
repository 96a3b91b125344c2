#ifndef STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATRACK_H
#define STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATRACK_H

#include <string>

#include "CCExtCore/CCCustomClass.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCAAffecter;
class CCAAffecterClass;
class CCATimeLine;

// The part of a time line that turns its clock into values for one
// affecter. The base forwards entry and exit and does nothing on a step.
class CCATrack : public CCObject {
public:
    CCATrack();
    virtual ~CCATrack();

    virtual void Cleanup() {}
    virtual void Enter();
    virtual void Leave();
    // `cur` and `delta` in the track's time, as the time line maps it.
    virtual void ElapseTime(float cur, float delta) {}

    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    // Written by the owning time line; not retained.
    void SetTimeLine(CCATimeLine* timeLine) { m_pTimeLine = timeLine; }
    CCATimeLine* GetTimeLine() const { return m_pTimeLine; }
    CCAAffecter* GetAffecter() const { return m_pAffecter; }
    // Null allowed.
    void SetAffecter(CCAAffecter* affecter);
    // When > 0 (and the time line has a duration) the time line's clock is
    // mapped onto 0..ratio for this track.
    void SetRatio(float ratio) { m_fRatio = ratio; }
    float GetRatio() const { return m_fRatio; }

    // The time line's own clock, 0 without a time line.
    float GetCurTime() const;
    void RemoveFromTimeLine(bool cleanup);

protected:
    CCATimeLine* m_pTimeLine;
    std::string m_strName;
    CCAAffecter* m_pAffecter;
    float m_fRatio;
};

// The prototype of a track: properties applied in order to each new
// track, and the member name under which it is published to the script
// object of its time line.
class CCATrackClass : public CCCustomClass {
public:
    typedef CCSetterProp<CCATrack, std::string, const std::string&, &CCATrack::SetName> NameProp;
    typedef CCSetterProp<CCATrack, float, float, &CCATrack::SetRatio> RatioProp;

    // Makes the track's affecter from an affecter prototype.
    class AffecterProp : public CCCustomProp {
    public:
        explicit AffecterProp(CCAAffecterClass* affecterClass);
        virtual ~AffecterProp();
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCAAffecterClass* m_pAffecterClass;
    };

    CCATrackClass();
    virtual ~CCATrackClass();

    virtual const char* GetClassType() const override { return "CCATrack"; }
    // `param` is the time line's script binding or null.
    virtual CCObject* CreateInstance(CCObject* param) override;
    // A new autoreleased track of the concrete kind.
    virtual CCATrack* CreateTrack() = 0;

    void AddProp(CCCustomProp* prop);
    void AddNameProp(const std::string& name);
    void AddAffecterProp(CCAAffecterClass* affecterClass);
    void AddRatioProp(float ratio);

    void SetId(const std::string& id) { m_strId = id; }
    const std::string& GetId() const { return m_strId; }

protected:
    CCArray* m_pProps;
    std::string m_strId;
};

} // namespace extension
} // namespace stage2d

#endif
