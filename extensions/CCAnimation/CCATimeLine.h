#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINE_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/CCCostBudget.h"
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

    // What a whole tree does, counted on its top time line (see
    // CCAStepBudget): the nodes its node creaters left in the scene and that
    // are still there, for that line's life, and what its passes walked and
    // made in the step open. The kept nodes share it: each gives its part
    // back when it leaves the scene, whether the line still lives or not.
    struct TreeBudget {
        uint64_t keptNodes = 0;
        bool keptRefused = false;
        uint64_t step = 0;
        // Elements the passes walked (lines entered, their tracks, children
        // and creaters) and the loops heard unplayed.
        uint64_t stepWalked = 0;
        uint64_t stepUnplayed = 0;
        // What was made: charged to the tree's cost budget while it is open,
        // and to the budgets opened for it earlier in the step.
        CCCostBudget* open = nullptr;
        uint64_t stepMade = 0;
        bool makingRefused = false;
        // The file of the top time line, when it is a file's root: named in
        // the refusal line of a picture the tree loads.
        std::string file;
    };
    const std::shared_ptr<TreeBudget>& GetTreeBudget();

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
    // The child, idle since its start s and left so by the step, keeps its
    // phase at c: the whole loops that ended by c are heard unplayed and its
    // start moves on by them.
    void KeepChildPhase(CCATimeLine* child, float s, float c);
    // One loop the step could not afford, heard as a pass without its
    // content: "Enter" and "Leave" are posted while the line stays idle, so
    // nothing its observers do finds it running; no creater makes and no
    // track or child is entered. False when its observers took it out of
    // its loop (stopped, removed, disabled or entered it).
    bool PassUnplayed();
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
    std::shared_ptr<TreeBudget> m_pTreeBudget;
    // The last step the clock entered this line in.
    uint64_t m_nPassStep;
    // A top-level loop whose pass the step could not afford: the time of
    // the manager's clock since that pass would have begun, taken up when it
    // is entered.
    float m_fOwedTime;
    friend class CCAStepBudget;
    friend class CCATimeLineManager;
};

// What one step of the clock may make. A step is an update of a time-line
// manager, or a time line run or advanced from outside one; a step opened
// inside another is part of it. A looping time line shorter than a step
// restarts on every pass that fits in the step, and each pass does all its
// work however short the line is: it posts its notifications, runs its
// creaters, enters its tracks and walks its children. So what a step does is
// counted for each tree (a played line with its children, however many
// embeds made them), and one tree that spends its budget holds up no other:
// - Making: a tree's step opens a cost budget (CCCostBudget) of what one
//   layout instancing may cost, which the makers of nodes, pictures and
//   particles charge, and the time lines' own makers too (a sound started,
//   a grid given); past it the making is refused with one line for the tree
//   and step. Its node creaters' instancings are budgets inside it.
// - Passes: every line is entered once a step whatever its tree did. Past
//   that, the clock enters lines of a tree while what the tree's passes
//   walked and made in the step stays within kTimeLineStepCost: a loop whose
//   passes make nothing plays every pass, one whose passes make much plays
//   a few. A loop the step cannot afford keeps its phase (its start, or the
//   time it is owed, moves on as the clock does) and its count: each whole
//   loop it skips is heard as a pass without content (its "Enter" and
//   "Leave"), up to kTimeLineMaxStepUnplayed a tree and step, past which the
//   rest go unheard (one log line a step); the loop it is in waits for the
//   next step, which enters it at its phase. A line run from outside the
//   clock (played, or entered by a caller) is not held.
// - Kept nodes: the nodes left in the scene when a pass ends (a creater that
//   does not remove its node) add up from step to step: those of one tree
//   still in the scene are held to the layout instancing node limit over the
//   life of its top time line, with one log line for that line.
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

    // The cost budget of a line's tree in the step open, opened for the
    // scope unless it is open already (nothing outside a step).
    class TreeScope {
    public:
        explicit TreeScope(CCATimeLine* line);
        ~TreeScope();
        TreeScope(const TreeScope&) = delete;
        TreeScope& operator=(const TreeScope&) = delete;

    private:
        std::shared_ptr<CCATimeLine::TreeBudget> m_pTree;
        std::unique_ptr<CCCostBudget> m_pBudget;
        std::unique_ptr<CCCostBudget::Subject> m_pSubject;
    };

    // Whether `nodes` more fit in what the tree leaves behind; counts them
    // when they do. The part kept is the caller's to hand on to the node it
    // makes, or to give back when it makes none.
    static bool KeepNodes(uint64_t nodes, CCATimeLine::TreeBudget* tree);
    // Whether the clock may enter the line in the step open (always outside
    // one, and the first time in a step); counts what the pass walks when it
    // may.
    static bool TakePass(CCATimeLine* line);
    // Whether one more loop of the line may be heard unplayed in the step
    // open; counts it when it may.
    static bool TakeUnplayed(CCATimeLine* line);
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

    // The tree's record, its counts of an earlier step cleared; null outside
    // a step.
    static CCATimeLine::TreeBudget* StepTree(CCATimeLine::TreeBudget* tree);

    static int s_nDepth;
    static uint64_t s_nStep;
    // One log line a step for each.
    static bool s_bPassesRefused;
    static bool s_bUnplayedRefused;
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
