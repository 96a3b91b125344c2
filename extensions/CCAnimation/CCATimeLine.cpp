/*
 * Plays a tree of time lines: a step of time is turned into a line's own time and given to its
 * tracks, then to its children, which are entered, left and looped as the step crosses their
 * starts and ends. A line goes from idle through Enter to running, through Leave to ended, and
 * through Reset back to idle. Callbacks may change the tree in mid-walk, so a line being walked
 * points to an iteration record that adding and removing correct. CCAStepBudget spans the
 * outermost step and limits what one tree may play and make in it, with counters kept at the
 * tree's root.
 */
#include "CCAnimation/CCATimeLine.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "CCAnimation/Binder/CCABinder.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Creater/CCACreater.h"
#include "CCAnimation/Track/CCATrack.h"
#include "support/CCScopeExit.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

// Calls fn on each element the array holds now, each kept alive for its
// call: for lists walked without an iteration record, whose elements may
// drop themselves from inside the call.
template <class T, class Fn>
void forEachHeld(CCArray* array, Fn fn)
{
    // All elements are retained before the first call, so fn may change the array. Elements added
    // meanwhile are not visited and removed ones still are, which is why Enter and Leave test the
    // owner again inside fn.
    if (!array || array->count() == 0) {
        return;
    }
    // A line's lists hold a few elements, walked on every pass of a loop:
    // those are held on the stack.
    const unsigned int count = array->count();
    T* few[4];
    std::vector<T*> many;
    T** held = few;
    if (count > sizeof(few) / sizeof(few[0])) {
        many.resize(count);
        held = many.data();
    }
    for (unsigned int i = 0; i < count; ++i) {
        held[i] = static_cast<T*>(array->objectAtIndex(i));
        held[i]->retain();
    }
    CCScopeExit letGo([held, count] {
        for (unsigned int i = 0; i < count; ++i) {
            held[i]->release();
        }
    });
    for (unsigned int i = 0; i < count; ++i) {
        fn(held[i]);
    }
}

CCArray* createHeldArray()
{
    CCArray* array = CCArray::createWithCapacity(2);
    array->retain();
    return array;
}

} // namespace

// Marks a walk over the line's tracks (phase 0) or children (1) for a scope
// and clears the mark however the scope is left: a callback that throws
// must not leave the line pointing into a dead frame. An element a callback
// removed while it was visited goes then, as the walk would have removed it.
class CCATimeLine::WalkMark {
public:
    explicit WalkMark(CCATimeLine* line) : iter{0, 0, 0, 0}, m_pLine(line) { line->m_pIterData = &iter; }
    ~WalkMark()
    {
        // Cleared first: with the mark still set, the removal below would be deferred once more
        // instead of done.
        m_pLine->m_pIterData = nullptr;
        if (iter.removedCurrent) {
            const unsigned int index = static_cast<unsigned int>(iter.index);
            if (iter.phase == 0) {
                m_pLine->RemoveTrackByIndex(index, false);
            } else {
                m_pLine->RemoveChildByIndex(index, false);
            }
        }
    }
    WalkMark(const WalkMark&) = delete;
    WalkMark& operator=(const WalkMark&) = delete;

    IterData iter;

private:
    CCATimeLine* m_pLine;
};

// A pass step of 0 matches no step, since the step number is raised to at least 1 before a step's
// work begins.
CCATimeLine::CCATimeLine()
    : m_pChildren(nullptr)
    , m_pTracks(nullptr)
    , m_pCreaters(nullptr)
    , m_pBinder(nullptr)
    , m_fTimeStart(0.0f)
    , m_fDuration(0.0f)
    , m_fCurTime(0.0f)
    , m_fSpeed(1.0f)
    , m_state(EState_Idle)
    , m_bEnable(true)
    , m_bLoop(false)
    , m_bRemoveOnFinish(false)
    , m_bPause(false)
    , m_bPlay(false)
    , m_pParent(nullptr)
    , m_pIterData(nullptr)
    , m_bLeaving(false)
    , m_bInCleanup(false)
    , m_bCleanupPending(false)
    , m_nPassStep(0)
    , m_fOwedTime(0.0f)
{
}

CCATimeLine::~CCATimeLine()
{
    // Elements still held elsewhere must not point back at a dead line.
    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            CCATimeLine* child = static_cast<CCATimeLine*>(m_pChildren->objectAtIndex(i));
            // An element that has since been given to another line keeps its pointer to that line.
            if (child->m_pParent == this) {
                child->m_pParent = nullptr;
            }
        }
        m_pChildren->release();
    }
    if (m_pTracks) {
        for (unsigned int i = 0; i < m_pTracks->count(); ++i) {
            CCATrack* track = static_cast<CCATrack*>(m_pTracks->objectAtIndex(i));
            if (track->GetTimeLine() == this) {
                track->SetTimeLine(nullptr);
            }
        }
        m_pTracks->release();
    }
    if (m_pCreaters) {
        for (unsigned int i = 0; i < m_pCreaters->count(); ++i) {
            CCACreater* creater = static_cast<CCACreater*>(m_pCreaters->objectAtIndex(i));
            if (creater->GetTimeLine() == this) {
                creater->SetTimeLine(nullptr);
            }
        }
        m_pCreaters->release();
    }
    CC_SAFE_RELEASE(m_pBinder);
}

CCATimeLine* CCATimeLine::Create()
{
    CCATimeLine* timeLine = new CCATimeLine();
    timeLine->autorelease();
    return timeLine;
}

CCATimeLine* CCATimeLine::CreateChild()
{
    CCATimeLine* child = Create();
    AddChild(child);
    return child;
}

// ------------------------------------------------------------ scale

float CCATimeLine::GetScale() const
{
    return InverseSpeed();
}

float CCATimeLine::GetScaleDuration() const
{
    return m_fDuration * InverseSpeed();
}

// Adds the unscaled duration. For a start of 1, a duration of 2 and a scale of 4 this gives 3,
// while GetScaleTimeEnd gives 9.
float CCATimeLine::GetTimeEnd() const
{
    return m_fTimeStart + m_fDuration;
}

float CCATimeLine::GetScaleTimeEnd() const
{
    return m_fTimeStart + m_fDuration * InverseSpeed();
}

float CCATimeLine::GetScaleRecurse() const
{
    float scale = 1.0f;
    for (const CCATimeLine* line = this; line; line = line->m_pParent) {
        scale *= line->GetScale();
    }
    return scale;
}

// The speed is kept as the reciprocal, so scale 4 stores 0.25. A scale of zero or less stores
// speed 0, with which ElapseTime passes no time on.
void CCATimeLine::SetScale(float scale)
{
    m_fSpeed = scale > 0.0f ? 1.0f / scale : 0.0f;
}

// Picks the speed that makes the line last the given time: a duration of 2 stretched to 8 gives q
// = 4 and speed 0.25. A line without length gets speed 0.
void CCATimeLine::ScaleWithDuration(float duration)
{
    const float q = m_fDuration > 0.0f ? duration / m_fDuration : 0.0f;
    m_fSpeed = q > 0.0f ? 1.0f / q : 0.0f;
}

// ------------------------------------------------------------ binder

void CCATimeLine::SetBinder(CCABinder* binder)
{
    CC_SAFE_RETAIN(binder);
    CC_SAFE_RELEASE(m_pBinder);
    m_pBinder = binder;
}

void CCATimeLine::SetBinderObject(CCObject* object)
{
    CCScriptAssert(m_pBinder, "CCATimeLine::SetBinderObject Need Create Binder First");
    if (m_pBinder) {
        m_pBinder->SetBindObject(object);
    }
}

CCObject* CCATimeLine::GetBinderObject() const
{
    return m_pBinder ? m_pBinder->GetBindObject() : nullptr;
}

CCABinder* CCATimeLine::GetValidBinder(const char* type) const
{
    if (!type) {
        return nullptr;
    }
    // The nearest matching binder wins, this line's own first; a binder of another type on the way
    // does not end the search.
    for (const CCATimeLine* line = this; line; line = line->m_pParent) {
        if (line->m_pBinder && strcmp(line->m_pBinder->GetType(), type) == 0) {
            return line->m_pBinder;
        }
    }
    return nullptr;
}

const std::shared_ptr<CCATimeLine::TreeBudget>& CCATimeLine::GetTreeBudget()
{
    // The budget belongs to the root and is made on first use, so the lines of one tree count
    // against the same one. A line moved to another tree uses that tree's budget from then on.
    CCATimeLine* root = this;
    while (root->m_pParent) {
        root = root->m_pParent;
    }
    if (!root->m_pTreeBudget) {
        root->m_pTreeBudget = std::make_shared<TreeBudget>();
    }
    return root->m_pTreeBudget;
}

// ------------------------------------------------------------ walks

bool CCATimeLine::DeferRemoval(unsigned char phase, unsigned int i)
{
    // Keeps a running walk in step with a removal. True means the element is the one being
    // visited: it stays in the list and the walk takes it out after the visit. Otherwise the
    // caller removes it at once, and index and count are corrected here.
    if (!m_pIterData || m_pIterData->phase != phase) {
        return false;
    }
    const int index = static_cast<int>(i);
    if (index == m_pIterData->index) {
        m_pIterData->removedCurrent = 1;
        return true;
    }
    // Visiting index 2 of 5, removing element 0 leaves index 1 and count 4; after the visit the
    // index is 2 again, where the next element now sits. Removing element 4 lowers just the count.
    if (index < m_pIterData->index) {
        --m_pIterData->index;
    }
    --m_pIterData->count;
    return false;
}

void CCATimeLine::RunPendingCleanup()
{
    // Both the walk and a Leave have to be over, or Cleanup would only set the pending flag again.
    if (m_bCleanupPending && !m_pIterData && !m_bLeaving) {
        m_bCleanupPending = false;
        Cleanup();
    }
}

// ------------------------------------------------------------ children

void CCATimeLine::AddChild(CCATimeLine* child)
{
    if (!child) {
        return;
    }
    // A line added under itself or under one of its descendants would close a loop, and the walks
    // up the parents would not end.
    for (const CCATimeLine* line = this; line; line = line->m_pParent) {
        if (line == child) {
            CCLog("CCATimeLine::AddChild: %s cannot be a child TimeLine of itself", child->m_strName.c_str());
            return;
        }
    }
    // The old parent's list may hold the last reference, which the removal below drops.
    CCObjectHold hold(child);
    if (child->m_pParent) {
        child->m_pParent->RemoveChild(child, false);
    }
    if (!m_pChildren) {
        m_pChildren = createHeldArray();
    }
    child->m_pParent = this;
    m_pChildren->addObject(child);
    // A child added during the child walk is appended and counted into that same walk. During the
    // track walk no correction is needed, as the child count is read when the child walk begins.
    if (m_pIterData && m_pIterData->phase == 1) {
        ++m_pIterData->count;
    }
}

CCATimeLine* CCATimeLine::GetChildByName(const std::string& name) const
{
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        CCATimeLine* child = static_cast<CCATimeLine*>(m_pChildren->objectAtIndex(i));
        if (child->m_strName == name) {
            return child;
        }
    }
    return nullptr;
}

CCATimeLine* CCATimeLine::GetChildByIndex(unsigned int index) const
{
    return index < GetChildNum() ? static_cast<CCATimeLine*>(m_pChildren->objectAtIndex(index)) : nullptr;
}

unsigned int CCATimeLine::GetChildNum() const
{
    return m_pChildren ? m_pChildren->count() : 0;
}

void CCATimeLine::RemoveChild(CCATimeLine* child, bool cleanup)
{
    if (!child || !m_pChildren) {
        return;
    }
    const unsigned int index = m_pChildren->indexOfObject(child);
    if (index < m_pChildren->count()) {
        RemoveChildByIndex(index, cleanup);
    }
}

void CCATimeLine::RemoveChildByName(const std::string& name, bool cleanup)
{
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        if (static_cast<CCATimeLine*>(m_pChildren->objectAtIndex(i))->m_strName == name) {
            RemoveChildByIndex(i, cleanup);
            return;
        }
    }
    CCLog("CCATimeLine::RemoveChildByName Child %s not Found", name.c_str());
}

void CCATimeLine::RemoveChildByIndex(unsigned int index, bool cleanup)
{
    if (index >= GetChildNum()) {
        return;
    }
    CCATimeLine* child = static_cast<CCATimeLine*>(m_pChildren->objectAtIndex(index));
    CCObjectHold hold(child);
    if (cleanup) {
        child->Cleanup();
        // The clean-up may have taken the child out already (one that
        // removes itself on finish): find it again.
        index = m_pChildren->indexOfObject(child);
        if (index >= m_pChildren->count()) {
            return;
        }
    }
    // While the child is being visited it stays listed; the walk later calls this again without
    // cleanup, since that has been done.
    if (!DeferRemoval(1, index)) {
        m_pChildren->removeObjectAtIndex(index);
        // AddChild may have given the child a new parent, or listed it here a second time, before
        // a deferred removal is carried out. The pointer is then still needed.
        if (child->m_pParent == this && !m_pChildren->containsObject(child)) {
            child->m_pParent = nullptr;
        }
    }
}

void CCATimeLine::RemoveFromParent(bool cleanup)
{
    if (m_pParent) {
        m_pParent->RemoveChild(this, cleanup);
    }
}

// ------------------------------------------------------------ tracks

void CCATimeLine::AddTrack(CCATrack* track)
{
    if (!track) {
        return;
    }
    if (!m_pTracks) {
        m_pTracks = createHeldArray();
    }
    track->SetTimeLine(this);
    m_pTracks->addObject(track);
    if (m_pIterData && m_pIterData->phase == 0) {
        ++m_pIterData->count;
    }
}

CCATrack* CCATimeLine::GetTrackByName(const std::string& name) const
{
    for (unsigned int i = 0; i < GetTrackNum(); ++i) {
        CCATrack* track = static_cast<CCATrack*>(m_pTracks->objectAtIndex(i));
        if (track->GetName() == name) {
            return track;
        }
    }
    return nullptr;
}

CCATrack* CCATimeLine::GetTrackByIndex(unsigned int index) const
{
    return index < GetTrackNum() ? static_cast<CCATrack*>(m_pTracks->objectAtIndex(index)) : nullptr;
}

unsigned int CCATimeLine::GetTrackNum() const
{
    return m_pTracks ? m_pTracks->count() : 0;
}

void CCATimeLine::RemoveTrack(CCATrack* track, bool cleanup)
{
    if (!track || !m_pTracks) {
        return;
    }
    const unsigned int index = m_pTracks->indexOfObject(track);
    if (index < m_pTracks->count()) {
        RemoveTrackByIndex(index, cleanup);
    }
}

void CCATimeLine::RemoveTrackByName(const std::string& name, bool cleanup)
{
    for (unsigned int i = 0; i < GetTrackNum(); ++i) {
        if (static_cast<CCATrack*>(m_pTracks->objectAtIndex(i))->GetName() == name) {
            RemoveTrackByIndex(i, cleanup);
            return;
        }
    }
    CCLog("CCATimeLine::RemoveTrackByName Track %s not Found", name.c_str());
}

void CCATimeLine::RemoveTrackByIndex(unsigned int index, bool cleanup)
{
    if (index >= GetTrackNum()) {
        return;
    }
    CCATrack* track = static_cast<CCATrack*>(m_pTracks->objectAtIndex(index));
    CCObjectHold hold(track);
    if (cleanup) {
        track->Cleanup();
        index = m_pTracks->indexOfObject(track);
        if (index >= m_pTracks->count()) {
            return;
        }
    }
    if (!DeferRemoval(0, index)) {
        m_pTracks->removeObjectAtIndex(index);
        if (track->GetTimeLine() == this && !m_pTracks->containsObject(track)) {
            track->SetTimeLine(nullptr);
        }
    }
}

// ------------------------------------------------------------ creaters

void CCATimeLine::AddCreater(CCACreater* creater)
{
    if (!creater) {
        return;
    }
    if (!m_pCreaters) {
        m_pCreaters = createHeldArray();
    }
    creater->SetTimeLine(this);
    m_pCreaters->addObject(creater);
}

CCACreater* CCATimeLine::GetCreaterByName(const std::string& name) const
{
    for (unsigned int i = 0; i < GetCreaterNum(); ++i) {
        CCACreater* creater = static_cast<CCACreater*>(m_pCreaters->objectAtIndex(i));
        if (creater->GetName() == name) {
            return creater;
        }
    }
    return nullptr;
}

CCACreater* CCATimeLine::GetCreaterByIndex(unsigned int index) const
{
    return index < GetCreaterNum() ? static_cast<CCACreater*>(m_pCreaters->objectAtIndex(index)) : nullptr;
}

unsigned int CCATimeLine::GetCreaterNum() const
{
    return m_pCreaters ? m_pCreaters->count() : 0;
}

void CCATimeLine::RemoveCreater(CCACreater* creater, bool cleanup)
{
    if (!creater || !m_pCreaters) {
        return;
    }
    const unsigned int index = m_pCreaters->indexOfObject(creater);
    if (index < m_pCreaters->count()) {
        RemoveCreaterByIndex(index, cleanup);
    }
}

void CCATimeLine::RemoveCreaterByName(const std::string& name, bool cleanup)
{
    for (unsigned int i = 0; i < GetCreaterNum(); ++i) {
        if (static_cast<CCACreater*>(m_pCreaters->objectAtIndex(i))->GetName() == name) {
            RemoveCreaterByIndex(i, cleanup);
            return;
        }
    }
}

void CCATimeLine::RemoveCreaterByIndex(unsigned int index, bool cleanup)
{
    if (index >= GetCreaterNum()) {
        return;
    }
    CCACreater* creater = static_cast<CCACreater*>(m_pCreaters->objectAtIndex(index));
    CCObjectHold hold(creater);
    if (cleanup) {
        creater->Cleanup();
    }
    // Creaters have no iteration record: they are called from a held copy of the list, so the
    // removal is done at once. The index is taken anew because Cleanup may have changed the list.
    index = m_pCreaters->indexOfObject(creater);
    if (index < m_pCreaters->count()) {
        m_pCreaters->removeObjectAtIndex(index);
        if (creater->GetTimeLine() == this && !m_pCreaters->containsObject(creater)) {
            creater->SetTimeLine(nullptr);
        }
    }
}

// ------------------------------------------------------------ running

void CCATimeLine::Enter()
{
    // The order is binder, creaters, the "Enter" notice, tracks; Leave undoes it backwards.
    // Children are not entered here but by ElapseChild, when the parent's time reaches their
    // start.
    CC_PLATFORM_ASSERT(!IsStart());
    CCAStepBudget::TreeScope tree(this);
    CCObjectHold hold(this);
    // Set before the callbacks, so that a Cleanup from one of them finds a started line and leaves
    // it.
    m_state = EState_Runing;
    m_fCurTime = 0.0f;
    if (CCABinder* binder = m_pBinder) {
        CCObjectHold held(binder);
        binder->Bind(this);
    }
    // What a creater's making leaves for the autorelease pool goes when it
    // ends: what it made, held by the creater, then goes when the pass lets
    // it go, not with the frame's pool, which would keep every pass's objects
    // (a node and its textures) for a loop shorter than a frame. Once a
    // budget open here has refused, a creater makes nothing: the passes of
    // a tree that spent its step skip them.
    forEachHeld<CCACreater>(CCCostBudget::refusing() ? nullptr : m_pCreaters, [this](CCACreater* creater) {
        if (IsStart() && creater->GetTimeLine() == this) {
            CCPoolManager::sharedPoolManager()->push();
            CCScopeExit pop([] { CCPoolManager::sharedPoolManager()->pop(); });
            creater->CreateObject();
        }
    });
    if (IsStart()) {
        postNotification("Enter");
    }
    // A line stopped from its own "Enter" has already left: its tracks are
    // not entered after that.
    forEachHeld<CCATrack>(m_pTracks, [this](CCATrack* track) {
        if (IsStart() && track->GetTimeLine() == this) {
            track->Enter();
        }
    });
}

void CCATimeLine::Leave()
{
    // A Leave asked for from a callback of this Leave does nothing; the outer one finishes the
    // work.
    if (m_bLeaving) {
        return;
    }
    CC_PLATFORM_ASSERT(m_pIterData == __null);
    CCObjectHold hold(this);
    {
        m_bLeaving = true;
        // Ends with the block, before RunPendingCleanup, which does nothing while the flag is set.
        CCScopeExit left([this] { m_bLeaving = false; });
        {
            WalkMark walk(this);
            IterData& iter = walk.iter;
            iter = { 1, 0, 0, static_cast<int>(GetChildNum()) };
            while (iter.index < iter.count && iter.index < static_cast<int>(GetChildNum())) {
                CCATimeLine* child = GetChildByIndex(static_cast<unsigned int>(iter.index));
                if (child->IsStart()) {
                    child->Leave();
                }
                // The index moves on before the removal. With 2 visited of 5 it is 3; removing
                // slot 2 then corrects it to 2 and the count to 4, so the element that slid into
                // slot 2 is next.
                const int visited = iter.index++;
                if (iter.removedCurrent) {
                    iter.removedCurrent = 0;
                    RemoveChildByIndex(static_cast<unsigned int>(visited), false);
                }
            }
            iter = { 0, 0, 0, static_cast<int>(GetTrackNum()) };
            while (iter.index < iter.count && iter.index < static_cast<int>(GetTrackNum())) {
                static_cast<CCATrack*>(m_pTracks->objectAtIndex(static_cast<unsigned int>(iter.index)))->Leave();
                const int visited = iter.index++;
                if (iter.removedCurrent) {
                    iter.removedCurrent = 0;
                    RemoveTrackByIndex(static_cast<unsigned int>(visited), false);
                }
            }
        }

        // Sent before the creaters' objects are destroyed and the binder is unbound; the state
        // becomes ended after both are done.
        postNotification("Leave");
        forEachHeld<CCACreater>(m_pCreaters, [this](CCACreater* creater) {
            if (creater->GetTimeLine() == this) {
                creater->DestroyObject();
            }
        });
        if (CCABinder* binder = m_pBinder) {
            CCObjectHold held(binder);
            binder->Unbind(this);
        }
        m_state = EState_End;
        // A line stopped early also ends at its full duration: stopped at 1 of 3, it then reads 3.
        m_fCurTime = m_fDuration;
    }

    RunPendingCleanup();
    if (m_bRemoveOnFinish && m_pParent) {
        m_pParent->RemoveChild(this, true);
    }
}

void CCATimeLine::Reset()
{
    if (m_state == EState_Idle) {
        return;
    }
    m_state = EState_Idle;
    m_fCurTime = 0.0f;
    m_fOwedTime = 0.0f;
    forEachHeld<CCATimeLine>(m_pChildren, [](CCATimeLine* child) {
        child->Reset();
        // ElapseChild moves a looping child's start on with each loop; 0 lets its loops be counted
        // from the beginning of the parent's next run.
        if (child->m_bLoop) {
            child->m_fTimeStart = 0.0f;
        }
    });
}

void CCATimeLine::Cleanup()
{
    // Leave may remove the line from its parent with clean-up, which leads back here; that inner
    // call ends at once.
    if (m_bInCleanup) {
        return;
    }
    if (m_pIterData || m_bLeaving) {
        // Asked for from inside a walk or a Leave of this line (a stop from
        // one of its own callbacks): runs when that is over.
        m_bCleanupPending = true;
        return;
    }
    m_bCleanupPending = false;
    CCObjectHold hold(this);
    m_bInCleanup = true;
    CCScopeExit done([this] { m_bInCleanup = false; });
    if (IsStart()) {
        Leave();
    }
    forEachHeld<CCATimeLine>(m_pChildren, [](CCATimeLine* child) { child->Cleanup(); });
    forEachHeld<CCATrack>(m_pTracks, [](CCATrack* track) { track->Cleanup(); });
    forEachHeld<CCACreater>(m_pCreaters, [](CCACreater* creater) { creater->Cleanup(); });
}

void CCATimeLine::ElapseTime(float t)
{
    ElapseTimeImpl(t * m_fSpeed);
}

void CCATimeLine::ElapseTimeImpl(float d)
{
    CC_PLATFORM_ASSERT(m_state == EState_Runing);
    const float a = m_fCurTime;
    m_fCurTime = a + d;
    // Time stops at the duration and the step shrinks with it: at 1.9 of 2, a step of 0.3 becomes
    // 0.1.
    if (m_fCurTime > m_fDuration) {
        d = m_fDuration - a;
        m_fCurTime = m_fDuration;
    }
    const float c = m_fCurTime;

    CC_PLATFORM_ASSERT(m_pIterData == __null);
    CCAStepBudget step;
    CCAStepBudget::TreeScope tree(this);
    CCObjectHold hold(this);
    {
        WalkMark walk(this);
        IterData& iter = walk.iter;
        iter = { 0, 0, 0, static_cast<int>(GetTrackNum()) };
        const bool mapped = m_fDuration > 0.0f;
        while (iter.index < iter.count && iter.index < static_cast<int>(GetTrackNum())) {
            CCATrack* track = static_cast<CCATrack*>(m_pTracks->objectAtIndex(static_cast<unsigned int>(iter.index)));
            // A track with a ratio sees the line's length mapped onto that ratio: at 0.5 of 2 with
            // a step of 0.1, ratio 10 gives time 2.5 and step 0.5. A line without length cannot be
            // mapped, so its tracks get plain line time.
            const float ratio = track->GetRatio();
            if (mapped && ratio > 0.0f) {
                track->ElapseTime(c * ratio / m_fDuration, d * ratio / m_fDuration);
            } else {
                track->ElapseTime(c, d);
            }
            const int visited = iter.index++;
            if (iter.removedCurrent) {
                iter.removedCurrent = 0;
                RemoveTrackByIndex(static_cast<unsigned int>(visited), false);
            }
        }

        iter = { 1, 0, 0, static_cast<int>(GetChildNum()) };
        while (iter.index < iter.count && iter.index < static_cast<int>(GetChildNum())) {
            CCATimeLine* child = GetChildByIndex(static_cast<unsigned int>(iter.index));
            ElapseChild(child, a, c, d);
            const int visited = iter.index++;
            if (iter.removedCurrent) {
                iter.removedCurrent = 0;
                RemoveChildByIndex(static_cast<unsigned int>(visited), false);
            }
        }
    }
    RunPendingCleanup();
}

void CCATimeLine::ElapseChild(CCATimeLine* child, float a, float c, float d)
{
    // a and c are the parent's time before and after the step, and d is the difference. An ended
    // child, a disabled one and one whose start is not reached are passed over.
    if (child->m_state == EState_End || !child->m_bEnable || c < child->m_fTimeStart) {
        return;
    }
    // Whatever the child's callbacks did to it (removed, stopped, left) ends
    // its visit.
    auto gone = [this, child] { return WalkRemovedCurrent() || !child->IsStart(); };
    // Enters the child unless it runs already; a pass the step cannot afford
    // is left for the next step, the child keeping its phase (false).
    auto enter = [child] {
        if (child->IsStart()) {
            return true;
        }
        if (!CCAStepBudget::TakePass(child)) {
            return false;
        }
        child->Enter();
        return true;
    };

    float s = child->m_fTimeStart;
    const float k = child->InverseSpeed();
    float e = s + child->m_fDuration * k;
    if (a >= e) {
        // The whole child lies before this step.
        if (!child->m_bLoop) {
            // Enter, the remaining time and Leave are run in one go, so a child that lies behind
            // the step, for example one enabled late, still has its callbacks called.
            if (!enter() || gone()) {
                return;
            }
            child->ElapseTimeImpl(child->m_fDuration - child->m_fCurTime);
            if (gone()) {
                return;
            }
            child->Leave();
            return;
        }
        // Restarts line up on whole multiples of the scaled duration. A
        // child without length is left to the regular step, which plays it
        // once.
        const float scaled = child->m_fDuration * k;
        if (scaled > 0.0f) {
            // Missed loops are not played, just the phase is found: with a = 7 and a scaled length
            // of 2, r is 1 and s is 6, so the child is entered, moved 1 in, and goes on from there
            // in the loop below.
            const float r = static_cast<float>(fmod(static_cast<double>(a), static_cast<double>(scaled)));
            s = a - r;
            child->m_fTimeStart = s;
            if (!enter()) {
                KeepChildPhase(child, s, c);
                return;
            }
            if (gone()) {
                return;
            }
            child->ElapseTimeImpl(r * child->m_fSpeed);
            if (gone()) {
                return;
            }
        }
    }

    // One turn per pass. With a = 1.1, c = 1.5 and a scaled length of 0.2 begun at 1.0, the passes
    // from 1.0 and 1.2 are finished, and the one from 1.4 plays 0.1 and stays running.
    for (;;) {
        float f = d;
        if (a < s || !child->IsStart()) {
            if (!enter()) {
                KeepChildPhase(child, s, c);
                return;
            }
            if (gone()) {
                return;
            }
            // The part of the step after the start: for a = 1, d = 0.5 and s = 1.2 it is 0.3.
            f = d - (s - a);
        }
        // Worked out again, since the child's callbacks may have changed its duration.
        e = s + child->m_fDuration * k;
        if (c < e) {
            child->ElapseTimeImpl(f * child->m_fSpeed);
            return;
        }
        child->ElapseTimeImpl(child->m_fDuration - child->m_fCurTime);
        if (gone()) {
            return;
        }
        child->Leave();
        if (!child->m_bLoop) {
            return;
        }
        // Back to idle, so that the next turn can enter the child again from time 0.
        child->Reset();
        const float next = s + child->m_fDuration * child->InverseSpeed();
        child->m_fTimeStart = next;
        // The child is idle now, so gone() would be true in any case; only a removal is asked
        // about.
        if (WalkRemovedCurrent()) {
            return;
        }
        // A loop that does not move the start on (no length, or too short to
        // count at this start) would never end: it plays once per step.
        if (!(next > s)) {
            return;
        }
        s = next;
    }
}

void CCATimeLine::KeepChildPhase(CCATimeLine* child, float s, float c)
{
    // Used when a pass was refused. The start moves on by the whole loops that fit up to c: from s
    // = 1 with a scaled length of 0.5 and c = 2.3, two loops fit and the start becomes 2. Less
    // than one whole loop changes nothing.
    const double scaled = static_cast<double>(child->m_fDuration) * child->InverseSpeed();
    if (!child->m_bLoop || !(scaled > 0.0) || !(c > s)) {
        return;
    }
    const double loops = floor((static_cast<double>(c) - s) / scaled);
    if (!(loops >= 1.0)) {
        return;
    }
    const uint64_t whole = loops < 1e18 ? static_cast<uint64_t>(loops) : UINT64_MAX;
    // Skipped loops are announced one by one until the tree's allowance is used up; those beyond
    // it pass in silence, but the start still moves over them all. If a listener changes the
    // child, the start is left as it is.
    for (uint64_t i = 0; i < whole && CCAStepBudget::TakeUnplayed(child); ++i) {
        if (!child->PassUnplayed() || WalkRemovedCurrent()) {
            return;
        }
    }
    // Whole loops on from its start: a loop started apart from others of its
    // length stays apart.
    child->m_fTimeStart = static_cast<float>(s + loops * scaled);
}

bool CCATimeLine::PassUnplayed()
{
    CCObjectHold hold(this);
    CCATimeLine* parent = m_pParent;
    // True while no listener has started, disabled or moved the line; otherwise the caller stops
    // skipping.
    auto still = [this, parent] { return m_state == EState_Idle && m_bEnable && m_pParent == parent; };
    // The listeners get the times a fully played pass would show them, 0 and then the duration,
    // while no creater or track is run.
    m_fCurTime = 0.0f;
    postNotification("Enter");
    if (!still()) {
        return false;
    }
    m_fCurTime = m_fDuration;
    postNotification("Leave");
    m_fCurTime = 0.0f;
    if (!still()) {
        return false;
    }
    if (m_bRemoveOnFinish && m_pParent) {
        m_pParent->RemoveChild(this, true);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ step budget

int CCAStepBudget::s_nDepth = 0;
// Budgets and lines are stamped with this number, so raising it makes their old counts stale
// without visiting them.
uint64_t CCAStepBudget::s_nStep = 0;
bool CCAStepBudget::s_bPassesRefused = false;
bool CCAStepBudget::s_bUnplayedRefused = false;
bool CCAStepBudget::s_bCarryNothing = false;
std::vector<CCAStepBudget::Held> CCAStepBudget::s_held;

CCAStepBudget::CCAStepBudget()
{
    // Nested steps share the outermost one's number and limits. The flags keep each refusal
    // message to one per step.
    if (s_nDepth++ == 0) {
        ++s_nStep;
        s_bPassesRefused = false;
        s_bUnplayedRefused = false;
    }
}

CCAStepBudget::~CCAStepBudget()
{
    if (--s_nDepth > 0) {
        return;
    }
    if (s_bCarryNothing) {
        s_bCarryNothing = false;
        ++s_nStep;
        ReleaseHeld(0);
        return;
    }
    // What is carried into the next step goes in front, the rest is let go.
    size_t kept = 0;
    for (size_t i = 0; i < s_held.size(); ++i) {
        if (s_held[i].carry && s_held[i].step == s_nStep) {
            std::swap(s_held[kept], s_held[i]);
            // The flag is cleared as the entry is kept, so it lasts one more step unless
            // HoldForStep asks again.
            s_held[kept++].carry = false;
        }
    }
    ReleaseHeld(kept);
}

void CCAStepBudget::ReleaseHeld(size_t kept)
{
    // One by one: letting go may open and end a step of its own.
    while (s_held.size() > kept) {
        // Taken off the list before the release, because the release may reach code that changes
        // the list.
        CCObject* object = s_held.back().object;
        s_held.pop_back();
        object->release();
    }
}

void CCAStepBudget::LetGoHeld()
{
    if (s_nDepth > 0) {
        s_bCarryNothing = true;
        return;
    }
    // A step number of its own: what was carried from the last step is not
    // the next step's to take up.
    ++s_nStep;
    ReleaseHeld(0);
}

bool CCAStepBudget::HoldForStep(CCObject* object, bool carry)
{
    if (s_nDepth == 0 || !object) {
        return false;
    }
    for (Held& held : s_held) {
        // One entry per object: a second call renews the stamp and the latest carry wish counts,
        // with no further reference taken.
        if (held.object == object) {
            held.step = s_nStep;
            held.carry = carry;
            return true;
        }
    }
    // The entry is added first, so a failed allocation leaves no extra reference behind.
    s_held.push_back({object, s_nStep, carry});
    object->retain();
    return true;
}

CCATimeLine::TreeBudget* CCAStepBudget::StepTree(CCATimeLine::TreeBudget* tree)
{
    if (s_nDepth == 0 || !tree) {
        return nullptr;
    }
    // The first use in a new step clears the step's counters; keptNodes is not among them and goes
    // on adding up over steps.
    if (tree->step != s_nStep) {
        tree->step = s_nStep;
        tree->stepWalked = 0;
        tree->stepUnplayed = 0;
        tree->stepMade = 0;
        tree->makingRefused = false;
    }
    return tree;
}

namespace {

const char* const kTreeStepBudget = "CCATimeLine: one tree's step";

} // namespace

CCAStepBudget::TreeScope::TreeScope(CCATimeLine* line)
{
    if (s_nDepth == 0 || !line) {
        return;
    }
    CCATimeLine::TreeBudget* tree = StepTree(line->GetTreeBudget().get());
    // A nested scope for the same tree leaves m_pBudget empty, so its destructor does nothing and
    // the outer scope does the counting.
    if (tree->open) {
        return;
    }
    // The tree's budget for the whole step: what scopes opened for it before
    // in the step made counts, and a refusal stays one.
    // The tree is told of its budget once nothing more can be refused: a
    // scope whose making throws std::bad_alloc leaves the tree as it was.
    const uint64_t made = tree->stepMade < kLayoutMaxInstanceCost ? tree->stepMade : kLayoutMaxInstanceCost;
    if (!tree->file.empty()) {
        m_pSubject.reset(new CCCostBudget::Subject("time line", tree->file));
    }
    m_pBudget.reset(new CCCostBudget(kTreeStepBudget, tree->makingRefused ? 0 : kLayoutMaxInstanceCost - made));
    m_pTree = line->GetTreeBudget();
    tree->open = m_pBudget.get();
}

CCAStepBudget::TreeScope::~TreeScope()
{
    if (!m_pBudget) {
        return;
    }
    m_pTree->stepMade += m_pBudget->spent();
    m_pTree->makingRefused = m_pTree->makingRefused || m_pBudget->refused();
    m_pTree->open = nullptr;
}

bool CCAStepBudget::KeepNodes(uint64_t nodes, CCATimeLine::TreeBudget* tree)
{
    // Compared by subtraction, as adding a huge count could wrap below the limit. A refused count
    // is not added, and the message appears once per tree.
    if (nodes > kLayoutMaxInstanceNodes - tree->keptNodes) {
        if (!tree->keptRefused) {
            tree->keptRefused = true;
            CCLog("CCACNode: one played time line would leave more than %llu nodes in the scene; not made",
                  static_cast<unsigned long long>(kLayoutMaxInstanceNodes));
        }
        return false;
    }
    tree->keptNodes += nodes;
    return true;
}

bool CCAStepBudget::TakePass(CCATimeLine* line)
{
    if (s_nDepth == 0) {
        return true;
    }
    // The stop's cut: the step ends now, so that the frame does.
    if (ccStopCut()) {
        ccStopNoteCut("a time line's step");
        return false;
    }
    CCATimeLine::TreeBudget* tree = StepTree(line->GetTreeBudget().get());
    // What the open scope has spent reaches stepMade when it closes, so until then it is added
    // here.
    const uint64_t made = tree->stepMade + (tree->open ? tree->open->spent() : 0);
    const bool refused = tree->makingRefused || (tree->open && tree->open->refused());
    // The cost is tested just for a line that has had a pass in this step already, so it does not
    // refuse a line's first pass, even in a tree that has spent its share.
    if (line->m_nPassStep == s_nStep && (refused || tree->stepWalked / kTimeLineWalkPerCost + made >= kTimeLineStepCost)) {
        if (!s_bPassesRefused) {
            s_bPassesRefused = true;
            CCLog("CCATimeLine: one time line's passes would cost more than %llu in one step; "
                  "the rest are heard, not played",
                  static_cast<unsigned long long>(kTimeLineStepCost));
        }
        return false;
    }
    line->m_nPassStep = s_nStep;
    // Charged before the pass is played: a fixed part plus one for each creater, track and direct
    // child.
    tree->stepWalked += kTimeLinePassWalk + line->GetCreaterNum() + line->GetTrackNum() + line->GetChildNum();
    return true;
}

bool CCAStepBudget::TakeUnplayed(CCATimeLine* line)
{
    // Outside a step the answer is no, the reverse of TakePass, which lets passes through there.
    if (s_nDepth == 0 || ccStopCut()) {
        return false;
    }
    CCATimeLine::TreeBudget* tree = StepTree(line->GetTreeBudget().get());
    if (tree->stepUnplayed >= kTimeLineMaxStepUnplayed) {
        if (!s_bUnplayedRefused) {
            s_bUnplayedRefused = true;
            CCLog("CCATimeLine: one time line would skip more than %llu loops in one step; the rest are not heard",
                  static_cast<unsigned long long>(kTimeLineMaxStepUnplayed));
        }
        return false;
    }
    ++tree->stepUnplayed;
    return true;
}

// ------------------------------------------------------------ manager

void CCATimeLine::Play(bool reset)
{
    CCATimeLineManager::SharedManager()->RunTimeLine(this, reset);
}

void CCATimeLine::Stop(bool cleanup)
{
    CCATimeLineManager::SharedManager()->StopTimeLine(this, cleanup);
}

} // namespace extension
} // namespace stage2d
