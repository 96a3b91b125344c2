#ifndef STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATKEYFRAME_H
#define STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATKEYFRAME_H

#include <string>
#include <vector>

#include "CCAnimation/Track/CCATrack.h"

namespace stage2d {
namespace extension {

class CCValue;

// One key frame: a time in the track's time and a value of the track's
// kind, owned by the frame. Changing the time does not re-sort the track.
// A frame is an object of its own that its track holds: adding or removing
// other frames leaves it where it is, and a frame the track drops dies
// with its value (a script's handle on it empties then).
class CCAKeyFrame : public CCObject {
public:
    CCAKeyFrame(float time, CCValue* value) : m_fTime(time), m_pValue(value) {}
    virtual ~CCAKeyFrame();

    float GetTime() const { return m_fTime; }
    void SetTime(float time) { m_fTime = time; }
    CCValue* GetValue() const { return m_pValue; }
    // Deletes the old value and takes the new one.
    void SetValue(CCValue* value);
    void SetValueFromString(const std::string& text);

    float m_fTime;
    CCValue* m_pValue;
};

// A track holding key frames sorted by time (equal times in the order they
// were added). Searches start where the last one ended, so a track playing
// forward finds its place in constant time.
class CCATKeyFrameBase : public CCATrack {
public:
    // `valueType` is a kind the shared value manager knows.
    explicit CCATKeyFrameBase(char valueType);
    virtual ~CCATKeyFrameBase();

    virtual void Enter() override;

    char GetValueType() const;
    unsigned int GetKeyFrameNum() const { return static_cast<unsigned int>(m_frames.size()); }
    // Held by the track until it is removed; null out of range.
    CCAKeyFrame* GetKeyFrame(unsigned int index);
    // Takes the value, which must be of the track's kind; inserted after
    // every frame whose time is not later.
    CCAKeyFrame* AddKeyFrame(float time, CCValue* value);
    CCAKeyFrame* CreateKeyFrame(float time);
    CCAKeyFrame* AddKeyFrameFromString(float time, const std::string& text);
    void RemoveKeyFrame(unsigned int index);
    void RemoveAllKeyFrame();

    // `first` gets the last frame at or before t (the first frame when t is
    // earlier), `second` the frame after it (the last frame when there is
    // none). Returns t minus first's time; t and both 0 without frames.
    float GetKeyFrameIndexAtTime(float t, unsigned int* first, unsigned int* second);

protected:
    // A copy of the value manager's prototype of the kind, so the track
    // does not depend on the manager keeping it.
    CCValue* m_pValueType;
    std::vector<CCAKeyFrame*> m_frames;
    unsigned int m_uCacheIndex;
};

// Applies the value at the current time, interpolated linearly between the
// frames around it, on every step.
class CCATKeyFrame : public CCATKeyFrameBase {
public:
    explicit CCATKeyFrame(char valueType);
    virtual ~CCATKeyFrame();

    static CCATKeyFrame* Create(char valueType);

    virtual void Enter() override;
    virtual void Leave() override;
    virtual void ElapseTime(float cur, float delta) override;

    // Writes the value at t into `value` (a new value when null) and returns
    // it; with no frames `value` comes back unchanged.
    CCValue* GetInterpolationValue(float t, CCValue* value);

private:
    CCValue* m_pInterpolationValue;
};

// Applies each frame's value once, when the time passes the frame. The
// affecter gets a copy, so a modifier cannot change the stored frames from
// loop to loop. A frame whose applying was refused memory (std::bad_alloc,
// passed on) is not applied yet: the next step applies it.
class CCATStepValue : public CCATKeyFrameBase {
public:
    explicit CCATStepValue(char valueType);
    virtual ~CCATStepValue();

    static CCATStepValue* Create(char valueType);

    virtual void Enter() override;
    virtual void ElapseTime(float cur, float delta) override;

    // Continuous: every frame passed since the last step is applied, in
    // order; otherwise only the latest.
    void SetContinous(bool continous) { m_bContinous = continous; }
    bool IsContinous() const { return m_bContinous; }
    int GetLastStepValue() const { return m_nLastStepValue; }

private:
    int m_nLastStepValue;
    bool m_bContinous;
    // Reused from value to value.
    CCValue* m_pApplyValue;
};

// Prototype of the key-frame tracks: the value kind and the frames, kept as
// text until a track is made.
class CCATKeyFrameBaseClass : public CCATrackClass {
public:
    class KeyFrameProp : public CCCustomProp {
    public:
        KeyFrameProp(float time, const std::string& text) : m_fTime(time), m_strValue(text) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        float m_fTime;
        std::string m_strValue;
    };

    CCATKeyFrameBaseClass() : m_cValueType(6) {}

    // Only the concrete classes name a type.
    virtual const char* GetClassType() const override;
    virtual CCATrack* CreateTrack() override;

    void AddValueTypeProp(char valueType) { m_cValueType = valueType; }
    char GetValueType() const { return m_cValueType; }
    void AddKeyFrameProp(float time, const std::string& text);

protected:
    char m_cValueType;
};

class CCATKeyFrameClass : public CCATKeyFrameBaseClass {
public:
    virtual const char* GetClassType() const override { return "CCATKeyFrame"; }
    virtual CCATrack* CreateTrack() override;
};

class CCATStepValueClass : public CCATKeyFrameBaseClass {
public:
    typedef CCSetterProp<CCATStepValue, bool, bool, &CCATStepValue::SetContinous> ContinousProp;

    virtual const char* GetClassType() const override { return "CCATStepValue"; }
    virtual CCATrack* CreateTrack() override;

    void AddContinousProp(bool continous);
};

} // namespace extension
} // namespace stage2d

#endif
