/*
 * Keeps values sorted by time and hands them to an affecter as the clock moves. One track blends
 * between neighbouring frames; the other applies the values of frames as they are reached. Both
 * find their place with GetKeyFrameIndexAtTime, which searches from the index the previous call
 * left, and Enter resets that index together with the state of the last pass. A frame owns its
 * value and the track holds a reference to each frame. The classes at the end keep times and texts
 * as props that add frames to a new track.
 */
#include "CCAnimation/Track/CCATKeyFrame.h"

#include <new>

#include "CCAnimation/Affecter/CCAAffecter.h"
#include "support/CCScopeExit.h"
#include "CCExtCore/CCValue.h"
#include "platform/CCPlatformAssert.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ key frame

CCAKeyFrame::~CCAKeyFrame()
{
    delete m_pValue;
}

void CCAKeyFrame::SetValue(CCValue* value)
{
    // Without this check, setting the value the frame already has would delete it and keep a
    // dangling pointer. Any other value is taken over and deleted by the frame.
    if (value == m_pValue) {
        return;
    }
    delete m_pValue;
    m_pValue = value;
}

void CCAKeyFrame::SetValueFromString(const std::string& text)
{
    // The text is parsed into the existing value, which fixes the type; a frame without a value
    // ignores the text.
    if (m_pValue) {
        m_pValue->FromString(text);
    }
}

// ------------------------------------------------------------ base

namespace {

// The registered prototype is shared, so the track gets a copy of its own, which its destructor
// deletes. The value type must be registered already.
CCValue* prototypeOf(char valueType)
{
    CCValue* prototype = CCValueManager::SharedManager()->GetValue(valueType);
    CC_PLATFORM_ASSERT(prototype);
    return prototype->Copy(nullptr);
}

} // namespace

CCATKeyFrameBase::CCATKeyFrameBase(char valueType) : m_pValueType(prototypeOf(valueType)), m_uCacheIndex(0) {}

CCATKeyFrameBase::~CCATKeyFrameBase()
{
    RemoveAllKeyFrame();
    delete m_pValueType;
}

void CCATKeyFrameBase::Enter()
{
    CCATrack::Enter();
    m_uCacheIndex = 0;
}

char CCATKeyFrameBase::GetValueType() const
{
    return m_pValueType->GetType();
}

CCAKeyFrame* CCATKeyFrameBase::GetKeyFrame(unsigned int index)
{
    return index < m_frames.size() ? m_frames[index] : nullptr;
}

// Takes over the value. The track keeps the reference from new, so the returned frame is borrowed
// and lasts until it is removed, unless the caller retains it.
CCAKeyFrame* CCATKeyFrameBase::AddKeyFrame(float time, CCValue* pValue)
{
    if (!pValue) {
        return nullptr;
    }
    CC_PLATFORM_ASSERT(pValue->GetType() == m_pValueType->GetType());
    size_t at = m_frames.size();
    // The strict comparison puts a frame after those of equal time. With frames at 0, 1, 1 and 2,
    // a new one at 1 goes to index 3.
    while (at > 0 && m_frames[at - 1]->m_fTime > time) {
        --at;
    }
    CCAKeyFrame* frame = new CCAKeyFrame(time, pValue);
    m_frames.insert(m_frames.begin() + static_cast<std::ptrdiff_t>(at), frame);
    return frame;
}

CCAKeyFrame* CCATKeyFrameBase::CreateKeyFrame(float time)
{
    return AddKeyFrame(time, m_pValueType->Copy(nullptr));
}

CCAKeyFrame* CCATKeyFrameBase::AddKeyFrameFromString(float time, const std::string& text)
{
    CCValue* value = m_pValueType->Copy(nullptr);
    value->FromString(text);
    return AddKeyFrame(time, value);
}

void CCATKeyFrameBase::RemoveKeyFrame(unsigned int index)
{
    if (index >= m_frames.size()) {
        return;
    }
    CCAKeyFrame* frame = m_frames[index];
    m_frames.erase(m_frames.begin() + index);
    frame->release();
}

void CCATKeyFrameBase::RemoveAllKeyFrame()
{
    // The list is emptied before the frames are released, so whatever a release sets off sees a
    // track without frames.
    std::vector<CCAKeyFrame*> frames;
    frames.swap(m_frames);
    for (CCAKeyFrame* frame : frames) {
        frame->release();
    }
}

// Finds c, the first frame later than t, and returns the time since the frame before it. With
// frames at 0, 1 and 2, t = 1.5 gives c = 2, first 1, second 2 and 0.5. Before the first frame
// both indices are 0 and the result is negative; at or past the last one both name the last. Of
// several frames at one time, the last counts as reached.
float CCATKeyFrameBase::GetKeyFrameIndexAtTime(float t, unsigned int* first, unsigned int* second)
{
    // The indices set here name no frame, so callers check for an empty list before using them.
    if (m_frames.empty()) {
        if (first) {
            *first = 0;
        }
        if (second) {
            *second = 0;
        }
        return t;
    }
    const unsigned int n = static_cast<unsigned int>(m_frames.size());
    unsigned int c = m_uCacheIndex;
    // The cached index may equal the frame count after a time past the end, or exceed it after
    // removals.
    if (c >= n) {
        c = n - 1;
    }
    if (m_frames[c]->m_fTime <= t) {
        while (c < n && m_frames[c]->m_fTime <= t) {
            ++c;
        }
    } else {
        while (c > 0 && m_frames[c - 1]->m_fTime > t) {
            --c;
        }
    }
    m_uCacheIndex = c;
    const unsigned int i = c == 0 ? 0 : c - 1;
    if (first) {
        *first = i;
    }
    if (second) {
        *second = c == n ? n - 1 : c;
    }
    return t - m_frames[i]->m_fTime;
}

// ------------------------------------------------------------ key-frame track

CCATKeyFrame::CCATKeyFrame(char valueType) : CCATKeyFrameBase(valueType), m_pInterpolationValue(nullptr) {}

CCATKeyFrame::~CCATKeyFrame()
{
    delete m_pInterpolationValue;
}

CCATKeyFrame* CCATKeyFrame::Create(char valueType)
{
    CCATKeyFrame* track = new CCATKeyFrame(valueType);
    track->autorelease();
    return track;
}

void CCATKeyFrame::Enter()
{
    CCATKeyFrameBase::Enter();
    // Drops the last pass's blend, so a track without frames has nothing to apply.
    delete m_pInterpolationValue;
    m_pInterpolationValue = nullptr;
}

void CCATKeyFrame::Leave()
{
    CCATrack::Leave();
}

// The passed value serves as a buffer for Copy, so the caller must go on with the returned
// pointer, as ElapseTime does.
CCValue* CCATKeyFrame::GetInterpolationValue(float t, CCValue* value)
{
    if (m_frames.empty()) {
        return value;
    }
    unsigned int i = 0;
    unsigned int j = 0;
    const float d = GetKeyFrameIndexAtTime(t, &i, &j);
    // A frame a script left without a value is skipped over.
    const CCAKeyFrame* from = m_frames[i];
    const CCAKeyFrame* to = m_frames[j];
    if (!from->m_pValue) {
        return value;
    }
    value = from->m_pValue->Copy(value);
    // Outside the frames' range the nearest frame's value holds unblended. Past this check the two
    // times differ, so the division below has a divisor above zero.
    if (i == j || d == 0.0f || !to->m_pValue) {
        return value;
    }
    std::vector<float> a = from->m_pValue->GetNumberList();
    // A value without numbers cannot be blended and holds until the next frame.
    if (a.empty()) {
        return value;
    }
    const std::vector<float> b = to->m_pValue->GetNumberList();
    // From 10 at time 1 to 20 at time 3, t = 1.5 gives d = 0.5, f = 0.25 and a result of 12.5.
    // Where the lists differ in length, the extra numbers of the earlier frame stay as they are.
    const float f = d / (to->m_fTime - from->m_fTime);
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        a[k] += f * (b[k] - a[k]);
    }
    value->SetNumberList(a);
    return value;
}

void CCATKeyFrame::ElapseTime(float cur, float delta)
{
    if (!m_pAffecter) {
        return;
    }
    // The affecter's handler may let the track or the affecter go.
    CCObjectHold self(this);
    CCObjectHold affecter(m_pAffecter);
    m_pInterpolationValue = GetInterpolationValue(cur, m_pInterpolationValue);
    if (m_pInterpolationValue) {
        m_pAffecter->ApplyValue(cur, *m_pInterpolationValue);
    }
}

// ------------------------------------------------------------ step-value track

CCATStepValue::CCATStepValue(char valueType)
    : CCATKeyFrameBase(valueType), m_nLastStepValue(-1), m_bContinous(false), m_pApplyValue(nullptr)
{
}

CCATStepValue::~CCATStepValue()
{
    delete m_pApplyValue;
}

CCATStepValue* CCATStepValue::Create(char valueType)
{
    CCATStepValue* track = new CCATStepValue(valueType);
    track->autorelease();
    return track;
}

void CCATStepValue::Enter()
{
    CCATKeyFrameBase::Enter();
    // -1 stands for no frame applied yet, so that frame 0 counts as new.
    m_nLastStepValue = -1;
}

void CCATStepValue::ElapseTime(float cur, float delta)
{
    if (!m_pAffecter || m_frames.empty()) {
        return;
    }
    unsigned int l = 0;
    const float d = GetKeyFrameIndexAtTime(cur, &l, nullptr);
    const int last = static_cast<int>(l);
    if (last < m_nLastStepValue) {
        // The frames changed under a running track (removed or moved): take
        // the current position as applied instead of stopping the program.
        m_nLastStepValue = last;
        return;
    }
    // A negative d means the clock is still before frame 0, although the index is already 0. An
    // index not above the last applied one has had its turn.
    if (d < 0.0f || last <= m_nLastStepValue) {
        return;
    }
    // The affecter's handler may change the track: walk the frames by
    // index, re-checking the bounds, with the affecter the track has at each
    // frame (none ends the walk), and hand over a copy of the frame's value
    // with its time. The frames count as applied from the start, so that a
    // handler that steps or enters the track again finds them so.
    CCObjectHold self(this);
    // If frame 1 was applied last and the clock has reached frame 4, the continuous track applies
    // 2, 3 and 4, the other only 4.
    const int from = m_bContinous ? m_nLastStepValue + 1 : last;
    m_nLastStepValue = last;
    int k = from;
    try {
        for (; k <= last && static_cast<size_t>(k) < m_frames.size() && m_pAffecter; ++k) {
            const CCAKeyFrame* frame = m_frames[static_cast<size_t>(k)];
            if (!frame->m_pValue) {
                continue;
            }
            m_pApplyValue = frame->m_pValue->Copy(m_pApplyValue);
            CCAAffecter* affecter = m_pAffecter;
            CCObjectHold held(affecter);
            affecter->ApplyValue(frame->m_fTime, *m_pApplyValue);
        }
    } catch (const std::bad_alloc&) {
        // A step refused memory (a picture that could not load for it): the
        // frame it met and those after it are applied at the next step,
        // unless the track was entered again meanwhile.
        if (m_nLastStepValue == last) {
            // If the walk to frame 4 fails at 3, this becomes 2, and the next step finds frames to
            // apply again. A failure at frame 0 gives -1.
            m_nLastStepValue = k - 1;
        }
        throw;
    }
}

// ------------------------------------------------------------ classes

void CCATKeyFrameBaseClass::KeyFrameProp::Apply(CCObject* target, CCObject* param)
{
    if (CCATKeyFrameBase* track = dynamic_cast<CCATKeyFrameBase*>(target)) {
        // The text is parsed anew for each track, in that track's value type, so instances of one
        // class share no values.
        track->AddKeyFrameFromString(m_fTime, m_strValue);
    }
}

const char* CCATKeyFrameBaseClass::GetClassType() const
{
    CC_PLATFORM_ASSERT(false);
    return "CCATKeyFrameBase";
}

CCATrack* CCATKeyFrameBaseClass::CreateTrack()
{
    CCATKeyFrameBase* track = new CCATKeyFrameBase(m_cValueType);
    track->autorelease();
    return track;
}

void CCATKeyFrameBaseClass::AddKeyFrameProp(float time, const std::string& text)
{
    KeyFrameProp* prop = new KeyFrameProp(time, text);
    prop->autorelease();
    AddProp(prop);
}

CCATrack* CCATKeyFrameClass::CreateTrack()
{
    return CCATKeyFrame::Create(m_cValueType);
}

CCATrack* CCATStepValueClass::CreateTrack()
{
    return CCATStepValue::Create(m_cValueType);
}

void CCATStepValueClass::AddContinousProp(bool continous)
{
    // A track without this prop keeps the constructor's false and skips frames that were passed
    // over within one step.
    ContinousProp* prop = new ContinousProp(continous);
    prop->autorelease();
    AddProp(prop);
}

} // namespace extension
} // namespace stage2d
