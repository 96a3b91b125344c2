#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINE_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/CCNotificationCenter.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCABinder;
class CCACreater;
class CCATrack;

// The running instance of an animation: an own clock from 0 to its
// duration that drives its tracks, then its children, each of which starts
// at its own offset in this clock and runs at its own speed. It posts
// "Enter" and "Leave" to itself when it starts and finishes.
//
// Children and tracks may be added and removed from inside the calls a
// walk over them makes: removing the element being visited only marks it,
// and the walk removes it after the visit.
class CCATimeLine : public CCNotificationCenter {
public:
    enum EState {
        EState_Idle = 0,
        EState_Runing = 1,
        EState_End = 2,
    };

    CCATimeLine();
    virtual ~CCATimeLine();

    static CCATimeLine* Create();
    // A new time line added as a child of this one.
    CCATimeLine* CreateChild();

    // Drops what the time line holds (leaving it when it runs) without
    // destroying it. Asked for during a walk over this time line's children
    // or tracks, or while it leaves, it runs once that is over.
    virtual void Cleanup();

    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    CCATimeLine* GetParent() const { return m_pParent; }
    void SetEnable(bool enable) { m_bEnable = enable; }
    bool IsEnable() const { return m_bEnable; }
    void SetLoop(bool loop) { m_bLoop = loop; }
    bool IsLoop() const { return m_bLoop; }
    void RemoveOnFinish(bool remove) { m_bRemoveOnFinish = remove; }
    bool IsRemoveOnFinish() const { return m_bRemoveOnFinish; }
    void Pause() { m_bPause = true; }
    void Resume() { m_bPause = false; }
    bool IsPause() const { return m_bPause; }
    // Kept by the manager: set while the time line is in its running list.
    void SetPlay(bool play) { m_bPlay = play; }
    bool IsPlay() const { return m_bPlay; }
    void SetDuration(float duration) { m_fDuration = duration; }
    float GetDuration() const { return m_fDuration; }
    void SetTimeStart(float start) { m_fTimeStart = start; }
    float GetTimeStart() const { return m_fTimeStart; }
    float GetCurTime() const { return m_fCurTime; }
    float GetSpeed() const { return m_fSpeed; }
    EState GetState() const { return static_cast<EState>(m_state); }
    bool IsStart() const { return m_state == EState_Runing; }
    bool IsEnd() const { return m_state == EState_End; }
    // While it advances or leaves: its tracks and children are being walked.
    bool IsWalking() const { return m_pIterData != nullptr; }

    // Scale is the reciprocal of the speed (0 for a speed that is not
    // positive); the scaled values are in the parent's clock.
    float GetScale() const;
    float GetScaleDuration() const;
    float GetTimeEnd() const;
    float GetScaleTimeEnd() const;
    float GetScaleRecurse() const;
    void SetScale(float scale);
    // Makes the time line last `duration` units of the parent's clock.
    void ScaleWithDuration(float duration);

    void SetBinder(CCABinder* binder);
    CCABinder* GetBinder() const { return m_pBinder; }
    // Needs a binder.
    void SetBinderObject(CCObject* object);
    CCObject* GetBinderObject() const;
    // The first binder of that type from this time line up its parents.
    CCABinder* GetValidBinder(const char* type) const;

    // What the node creaters of a whole tree make, counted on its top time
    // line (see CCAStepBudget): the nodes they left in the scene and that
    // are still there, for that line's life, and those made in the step
    // open. The kept nodes share it: each gives its part back when it leaves
    // the scene, whether the line still lives or not.
    struct KeptNodes {
        uint64_t count = 0;
        bool refused = false;
        uint64_t step = 0;
        uint64_t stepNodes = 0;
        bool stepRefused = false;
    };
    const std::shared_ptr<KeptNodes>& GetRootKeptNodes();

    void AddChild(CCATimeLine* child);
    CCATimeLine* GetChildByName(const std::string& name) const;
    CCATimeLine* GetChildByIndex(unsigned int index) const;
    unsigned int GetChildNum() const;
    void RemoveChild(CCATimeLine* child, bool cleanup);
    void RemoveChildByName(const std::string& name, bool cleanup);
    void RemoveChildByIndex(unsigned int index, bool cleanup);
    void RemoveFromParent(bool cleanup);

    void AddTrack(CCATrack* track);
    CCATrack* GetTrackByName(const std::string& name) const;
    CCATrack* GetTrackByIndex(unsigned int index) const;
    unsigned int GetTrackNum() const;
    void RemoveTrack(CCATrack* track, bool cleanup);
    void RemoveTrackByName(const std::string& name, bool cleanup);
    void RemoveTrackByIndex(unsigned int index, bool cleanup);

    void AddCreater(CCACreater* creater);
    CCACreater* GetCreaterByName(const std::string& name) const;
    CCACreater* GetCreaterByIndex(unsigned int index) const;
    unsigned int GetCreaterNum() const;
    void RemoveCreater(CCACreater* creater, bool cleanup);
    void RemoveCreaterByName(const std::string& name, bool cleanup);
    void RemoveCreaterByIndex(unsigned int index, bool cleanup);

    void Enter();
    void Leave();
    // Makes an entered or finished time line playable again.
    void Reset();
    // Advances by t units of the parent's clock.
    void ElapseTime(float t);
    // Advances by d units of the own clock; the time line must be running.
    void ElapseTimeImpl(float d);

    // Run or stop on the shared manager.
    void Play(bool reset);
    void Stop(bool cleanup);

private:
    struct IterData {
        unsigned char phase; // 0 tracks, 1 children
        unsigned char removedCurrent;
        int index;
        int count;
    };
    class WalkMark;

    // Advances one child while this time line steps from a to c (d = c - a).
    void ElapseChild(CCATimeLine* child, float a, float c, float d);
    bool WalkRemovedCurrent() const { return m_pIterData && m_pIterData->removedCurrent; }
    // Adjusts the walk over `phase` for the removal of element i; true when
    // i is being visited and the walk will remove it.
    bool DeferRemoval(unsigned char phase, unsigned int i);
    void RunPendingCleanup();
    float InverseSpeed() const { return m_fSpeed > 0.0f ? 1.0f / m_fSpeed : 0.0f; }

    CCArray* m_pChildren;
    CCArray* m_pTracks;
    CCArray* m_pCreaters;
    CCABinder* m_pBinder;
    float m_fTimeStart;
    float m_fDuration;
    float m_fCurTime;
    float m_fSpeed;
    unsigned char m_state;
    bool m_bEnable;
    bool m_bLoop;
    bool m_bRemoveOnFinish;
    bool m_bPause;
    bool m_bPlay;
    std::string m_strName;
    CCATimeLine* m_pParent;
    IterData* m_pIterData;
    // Re-entry guards: a Leave asked for while leaving is dropped, a
    // Cleanup asked for while a walk or Leave runs waits for its end.
    bool m_bLeaving;
    bool m_bInCleanup;
    bool m_bCleanupPending;
    // Made on first use, on the top time line only.
    std::shared_ptr<KeptNodes> m_pKeptNodes;
    // The passes the clock made of this line in the step numbered
    // m_nPassStep.
    uint64_t m_nPassStep;
    unsigned int m_nStepPasses;
    friend class CCAStepBudget;
};

// What one step of the clock may make. A step is an update of a time-line
// manager, or a time line run or advanced from outside one; a step opened
// inside another is part of it. A looping time line shorter than a step
// restarts on every pass that fits in the step, and each pass does all its
// work however short the line is: it posts its notifications, runs its
// creaters, enters its tracks and walks its children, and what it makes
// stays in the frame's autorelease pool until the frame ends. So each line
// has a share of its own in every step, and one line that spends it holds
// up no other line:
// - Passes: the clock enters one line at most kTimeLineMaxStepPasses times
//   within a step, so what a step does is bounded by a few passes over the
//   content (its creaters, tracks and children), not by how short its loops
//   are. Past it the clock does not enter that line again within the step
//   (one log line a step): the pass waits for the next step, which catches
//   it up as it does a line that started between two steps. A line run from
//   outside the clock (played, or entered by a caller) is not held.
// - Nodes: what the node creaters of one tree make within one step counts
//   against the layout instancing limit together, and a node past it is not
//   made (one log line a step). The nodes left in the scene when a pass ends
//   (a creater that does not remove its node) also add up from step to
//   step: those of one tree still in the scene are held to the same limit
//   over the life of its top time line, with one log line for that line.
// - Held objects: what a pass lets go of and a later pass may take up again
//   (a grid as large as the window) can be held until the step ends, or the
//   step after for a loop's pass in the next frame, so that the passes of a
//   loop share one instead of making and freeing one each.
class CCAStepBudget {
public:
    // Opens a step, or joins the one open.
    CCAStepBudget();
    ~CCAStepBudget();
    CCAStepBudget(const CCAStepBudget&) = delete;
    CCAStepBudget& operator=(const CCAStepBudget&) = delete;

    // Whether `nodes` more fit in what the tree has made in the step open
    // (outside a step or a tree, whether they fit the limit on their own)
    // and, with `keep`, in what the tree leaves behind; counts them when they
    // do. The part kept is the caller's to hand on to the node it makes, or
    // to give back when it makes none.
    static bool TakeNodes(uint64_t nodes, CCATimeLine::KeptNodes* tree = nullptr, bool keep = false);
    // Whether the clock may enter the line once more in the step open
    // (always, outside one); counts it when it may.
    static bool TakePass(CCATimeLine* line);
    // The step open, 0 outside one; every step has a number of its own.
    static uint64_t CurrentStep() { return s_nDepth > 0 ? s_nStep : 0; }
    // Holds a reference to the object until the step open ends or, with
    // `carry`, until the step after it ends; held again meanwhile, it stays
    // for as long again. False, and nothing held, outside a step.
    static bool HoldForStep(CCObject* object, bool carry);
    // No step follows (a manager ends): what is held goes now, or when the
    // step open ends, and nothing is carried past it. The steps that held
    // it count as over, so that nothing held in them is taken up again.
    static void LetGoHeld();

private:
    static void ReleaseHeld(size_t kept);

    static int s_nDepth;
    static uint64_t s_nStep;
    static bool s_bPassesRefused;
    static bool s_bCarryNothing;
    struct Held {
        CCObject* object;
        uint64_t step;
        bool carry;
    };
    static std::vector<Held> s_held;
};

} // namespace extension
} // namespace stage2d

#endif
