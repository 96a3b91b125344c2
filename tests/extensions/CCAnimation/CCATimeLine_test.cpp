/*
 * Drives CCATimeLine through start, stepping, looping, leaving, removal and destruction, and
 * compares what happened with an expected sequence. Tracks, observers, creaters, binders and
 * affecters write into the fixture's one trace, so the order of calls across different objects is
 * checked along with their values. The table-driven test goes through the manager and whole
 * frames, while the other tests call Enter, ElapseTimeImpl and Leave themselves, where Enter has
 * to come before any step. Lifetimes follow reference counting: a test that uses an object after
 * its holder let go relies on the autorelease pool or on a retain of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AnimationTestSupport.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// One time line L (with a probe track "t" and its notifications) clocked
// either by the manager directly or as the only child of a parent of
// duration 10, through whole frames of the scheduler. "|" closes a frame;
// the first one closes the start (RunTimeLine enters and applies time 0).
struct ClockCase {
    const char* name;
    // True hands the line itself to the manager; false puts it under the parent, whose duration of
    // 10 is longer than the steps of any row add up to, so the parent doesn't end first.
    bool topLevel;
    float duration;
    // Start within the parent's time: with 1.2, a parent clock of 1.5 gives the child a local time
    // of 0.3.
    float offset;
    bool loop;
    // Stretches the line, so speed is its inverse: at scale 2 a frame of 1 moves the local clock
    // by 0.5. Scale 0 gives speed 0, and such a line plays through in one step instead of hanging.
    float scale;
    int enableBeforeStep; // -1: enabled from the start
    // Frame lengths in order, each added to the clock; they are not absolute times.
    std::vector<float> steps;
    // The whole trace joined by spaces. It holds one "|" more than there are steps, because the
    // start closes with one too.
    const char* expected;
};

const ClockCase kClockCases[] = {
    { "child entered on the step that reaches its start, by the part after it", false, 2, 1.2f, false, 1, -1,
      { 0.5f, 0.5f, 0.5f, 1.5f, 1 }, "| | | L:Enter t@0.3 | t@1.8 | t@2 L:Leave |" },
    { "looping child completes three loops in one long step", false, 1, 0, true, 1, -1, { 3.5f },
      "L:Enter t@0 | t@1 L:Leave L:Enter t@1 L:Leave L:Enter t@1 L:Leave L:Enter t@0.5 |" },
    { "scale 2 makes a child last twice as long", false, 1, 0, false, 2, -1, { 1, 1, 1 },
      "L:Enter t@0 | t@0.5 | t@1 L:Leave | |" },
    { "non-looping child wholly inside one long step", false, 1, 2, false, 1, -1, { 5 }, "| L:Enter t@1 L:Leave |" },
    { "catch-up: looping child whose span passed while disabled restarts on a multiple", false, 1, 0, true, 1, 2,
      { 2.5f, 1 }, "| | L:Enter t@0.5 t@1 L:Leave L:Enter t@0.5 |" },
    { "catch-up: non-looping child whose span passed is played through at once", false, 1, 0, false, 1, 2,
      { 2.5f, 1 }, "| | L:Enter t@1 L:Leave |" },
    { "zero-length looping child plays once per parent step", false, 0, 1, true, 1, -1, { 0.5f, 1, 1 },
      "| | L:Enter t@0 L:Leave | L:Enter t@0 L:Leave |" },
    { "speed-0 looping child plays through once per parent step", false, 1, 0, true, 0, -1, { 1 },
      "L:Enter t@1 L:Leave | L:Enter t@1 L:Leave |" },
    { "top-level loop restarts as often as a long frame covers", true, 1, 0, true, 1, -1, { 0.8f, 1.5f },
      "L:Enter t@0 | t@0.8 | t@1 L:Leave L:Enter t@1 L:Leave L:Enter t@0.3 |" },
    { "top-level scale 2 runs for two units of frame time", true, 1, 0, false, 2, -1, { 1.5f, 1, 1 },
      "L:Enter t@0 | t@0.75 | t@1 L:Leave | |" },
    { "zero-length looping top-level line plays once per frame", true, 0, 0, true, 1, -1, { 1, 1 },
      "L:Enter t@0 | t@0 L:Leave | L:Enter t@0 L:Leave |" },
};

// Runs the test body once per row, with a new fixture and so a new trace for each.
class TimeLineClockTest : public AnimationTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(TimeLineClockTest, LocalTimesAndNotificationsFollowTheClock)
{
    const ClockCase& c = GetParam();
    CCATimeLineManager* m = manager(false);

    CCATimeLine* line = CCATimeLine::Create();
    line->SetDuration(c.duration);
    line->SetTimeStart(c.offset);
    line->SetLoop(c.loop);
    line->SetScale(c.scale);
    // A row with a step number starts disabled, so the parent's clock runs on without the child
    // until that step.
    line->SetEnable(c.enableBeforeStep < 0);
    line->AddTrack(ProbeTrack::Create(&trace, "t"));
    // Only the line under test is observed; the parent's own enter and leave don't show up in the
    // expected strings.
    NoteObserver::Attach(line, &trace, "L");
    CCATimeLine* top = line;
    if (!c.topLevel) {
        top = CCATimeLine::Create();
        top->SetDuration(10);
        top->AddChild(line);
    }

    m->RunTimeLine(top, false);
    trace.add("|");
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // Step numbers count from 1 while i counts from 0. Enabling comes before the frame, so
        // that this same frame does the catching up.
        if (static_cast<int>(i) + 1 == c.enableBeforeStep) {
            line->SetEnable(true);
        }
        frame(c.steps[i]);
        trace.add("|");
    }
    EXPECT_EQ(c.expected, trace.joined()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLineClockTest, ::testing::ValuesIn(kClockCases));

class TimeLineTest : public AnimationTest {};

// A looping child keeps its place by moving its own start: after 3.5 units the start went from 0
// to 3 and the local time is 3.5 - 3 = 0.5. Reset on the parent has to restore the original start,
// or a replay would have the child wait until time 3.
TEST_F(TimeLineTest, LoopingChildStartMovesOnAndIsSetBackByTheParentsReset)
{
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetDuration(10);
    CCATimeLine* child = parent->CreateChild();
    child->SetDuration(1);
    child->SetLoop(true);

    parent->Enter();
    parent->ElapseTimeImpl(3.5f);
    EXPECT_FLOAT_EQ(3, child->GetTimeStart());
    EXPECT_FLOAT_EQ(0.5f, child->GetCurTime());

    parent->Reset();
    EXPECT_EQ(CCATimeLine::EState_Idle, child->GetState());
    EXPECT_FLOAT_EQ(0, child->GetTimeStart());
}

// Ratio 1 gives a track the clock as a fraction of the duration: at 1.5 of 4 with a step of 0.5 it
// sees 0.375 and 0.125. The track with no ratio set sees 1.5 and 0.5.
TEST_F(TimeLineTest, TracksSeeTheClockMappedOntoTheirRatio)
{
    CCATimeLine* line = CCATimeLine::Create();
    line->SetDuration(4);
    ProbeTrack* whole = ProbeTrack::Create(&trace, "r1");
    whole->SetRatio(1);
    whole->logDelta = true;
    ProbeTrack* own = ProbeTrack::Create(&trace, "r0");
    own->logDelta = true;
    line->AddTrack(whole);
    line->AddTrack(own);

    line->Enter();
    line->ElapseTimeImpl(1);
    // Drops the entries of the first step; the second one starts from a clock that isn't 0, which
    // tells time and delta apart.
    trace.take();
    line->ElapseTimeImpl(0.5f);
    EXPECT_EQ("r1@0.375+0.125 r0@1.5+0.5", trace.take());

    // A line without duration hands raw times; the step is clamped to 0.
    CCATimeLine* empty = CCATimeLine::Create();
    ProbeTrack* raw = ProbeTrack::Create(&trace, "raw");
    raw->SetRatio(1);
    raw->logDelta = true;
    empty->AddTrack(raw);
    empty->Enter();
    empty->ElapseTimeImpl(2);
    EXPECT_EQ("raw@0+0", trace.take());
}

// Scale stretches the length but not the start: start 2, duration 1 and scale 2 end at 3 unscaled
// and at 2 + 1 * 2 = 4 scaled. The recursive scale multiplies up the parents, 2 * 3 = 6.
TEST_F(TimeLineTest, ScaleAndDerivedValues)
{
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetScale(3);
    CCATimeLine* child = parent->CreateChild();
    child->SetDuration(1);
    child->SetTimeStart(2);
    child->SetScale(2);
    EXPECT_FLOAT_EQ(0.5f, child->GetSpeed());
    EXPECT_FLOAT_EQ(2, child->GetScale());
    EXPECT_FLOAT_EQ(2, child->GetScaleDuration());
    EXPECT_FLOAT_EQ(3, child->GetTimeEnd());
    EXPECT_FLOAT_EQ(4, child->GetScaleTimeEnd());
    EXPECT_FLOAT_EQ(6, child->GetScaleRecurse());

    child->SetDuration(2);
    // Fits the line's duration into the given length: 2 units in 4 is speed 0.5.
    child->ScaleWithDuration(4);
    EXPECT_FLOAT_EQ(0.5f, child->GetSpeed());
    // Zero scale, zero target length and zero duration each end in speed 0, so no division by zero
    // reaches the clock.
    child->SetScale(0);
    EXPECT_FLOAT_EQ(0, child->GetSpeed());
    EXPECT_FLOAT_EQ(0, child->GetScaleDuration());
    child->SetScale(1);
    child->ScaleWithDuration(0);
    EXPECT_FLOAT_EQ(0, child->GetSpeed());
    child->SetDuration(0);
    child->ScaleWithDuration(4);
    EXPECT_FLOAT_EQ(0, child->GetSpeed());
}

// Leaving undoes entering in reverse: binding and creating come before the Enter note and the
// affecters, while on the way out children go first, then affecters, the note, destroying and
// unbinding. The binder has to outlast the creaters and affecters at both ends.
TEST_F(TimeLineTest, EnterAndLeaveCallThePlugInsInOrder)
{
    CCATimeLine* line = CCATimeLine::Create();
    line->SetDuration(1);
    line->SetBinder(TestBinder::Create(&trace));
    line->AddCreater(TestCreater::Create(&trace));
    CCATrack* track = ProbeTrack::Create(&trace, "t");
    RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "a");
    affecter->logEntry = true;
    track->SetAffecter(affecter);
    line->AddTrack(track);
    CCATimeLine* child = line->CreateChild();
    child->SetDuration(1);
    NoteObserver::Attach(line, &trace, "L");
    NoteObserver::Attach(child, &trace, "C");

    line->Enter();
    EXPECT_EQ("bind create L:Enter a:enter", trace.take());
    line->ElapseTimeImpl(0.5f);
    EXPECT_EQ("t@0.5 C:Enter", trace.take()) << "tracks step before children";
    // Leaves halfway, at 0.5. The clock is then set to the end, 1, yet the trace has no t@1: the
    // tracks get no last step.
    line->Leave();
    EXPECT_EQ("C:Leave a:leave L:Leave destroy unbind", trace.take());
    EXPECT_TRUE(line->IsEnd());
    EXPECT_FLOAT_EQ(1, line->GetCurTime());

    // Entering again from the end restarts the clock; ended children stay.
    line->Enter();
    line->ElapseTimeImpl(0.5f);
    EXPECT_EQ("bind create L:Enter a:enter t@0.5", trace.take());
    EXPECT_TRUE(child->IsEnd());
}

// A step of 2 overshoots the first child, which is held at its end 1, leaves and is taken out of
// the list. The second child must still be visited in the same walk, although its index has moved
// down.
TEST_F(TimeLineTest, ChildFinishingWithRemoveOnFinishLeavesAfterItsVisit)
{
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetDuration(10);
    CCATimeLine* first = parent->CreateChild();
    first->SetName("first");
    first->SetDuration(1);
    first->RemoveOnFinish(true);
    first->AddTrack(ProbeTrack::Create(&trace, "first"));
    CCATimeLine* second = parent->CreateChild();
    second->SetName("second");
    second->SetDuration(5);
    second->AddTrack(ProbeTrack::Create(&trace, "second"));
    auto firstGone = DeathWatch::attach(first);

    parent->Enter();
    parent->ElapseTimeImpl(2);
    EXPECT_EQ("first@1 second@2", trace.take());
    EXPECT_EQ(1u, parent->GetChildNum());
    EXPECT_EQ(second, parent->GetChildByIndex(0));
    EXPECT_EQ(nullptr, first->GetParent());
    // Until here the autorelease pool keeps the removed child alive, which is why its parent link
    // could be read above. After the pop only the watch's flag may be looked at.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_TRUE(*firstGone);
}

// Cleanup makes the running child leave, and leaving makes it ask for its own removal, so one
// removal runs inside another. The outer one must not go on with a stale index, or a neighbour
// would be dropped as well.
TEST_F(TimeLineTest, RemovingARunningSelfRemovingChildWithCleanupTakesOnlyThatChild)
{
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetDuration(10);
    std::vector<CCATimeLine*> children;
    for (int i = 0; i < 3; ++i) {
        CCATimeLine* child = parent->CreateChild();
        child->SetDuration(5);
        child->RemoveOnFinish(true);
        children.push_back(child);
    }
    parent->Enter();
    parent->ElapseTimeImpl(1);

    // Keeps the child valid for the checks after the parent has let go of it.
    children[1]->retain();
    parent->RemoveChild(children[1], true);
    EXPECT_EQ(2u, parent->GetChildNum());
    EXPECT_EQ(children[0], parent->GetChildByIndex(0));
    EXPECT_EQ(children[2], parent->GetChildByIndex(1));
    EXPECT_TRUE(children[1]->IsEnd());
    EXPECT_EQ(nullptr, children[1]->GetParent());
    children[1]->release();
}

// Removing the current track and an earlier one shifts the list under the walk; c must be neither
// skipped nor stepped twice. The next step then shows that the removals and the addition lasted.
TEST_F(TimeLineTest, TracksRemovedOrAddedDuringTheWalkAreHandledInThatWalk)
{
    CCATimeLine* line = CCATimeLine::Create();
    line->SetDuration(10);
    ProbeTrack* a = ProbeTrack::Create(&trace, "a");
    ProbeTrack* b = ProbeTrack::Create(&trace, "b");
    ProbeTrack* c = ProbeTrack::Create(&trace, "c");
    ProbeTrack* added = ProbeTrack::Create(&trace, "added");
    line->AddTrack(a);
    line->AddTrack(b);
    line->AddTrack(c);
    line->Enter();

    // b removes itself and a; c adds a track, which is visited too.
    b->onStep = [&](float, float) {
        b->RemoveFromTimeLine(true);
        line->RemoveTrack(a, false);
    };
    bool addOnce = true;
    c->onStep = [&](float, float) {
        // The callback runs again on the second step, so the flag keeps the track from being added
        // twice.
        if (addOnce) {
            addOnce = false;
            line->AddTrack(added);
        }
    };
    line->ElapseTimeImpl(1);
    EXPECT_EQ("a@1 b@1 c@1 added@1", trace.take());
    EXPECT_EQ(1, b->cleanups);
    EXPECT_EQ(nullptr, b->GetTimeLine());
    ASSERT_EQ(2u, line->GetTrackNum());
    EXPECT_EQ(c, line->GetTrackByIndex(0));
    EXPECT_EQ(added, line->GetTrackByIndex(1));

    line->ElapseTimeImpl(1);
    EXPECT_EQ("c@2 added@2", trace.take());
}

// Names need not be unique, and a lookup or removal by name takes the first match in list order.
TEST_F(TimeLineTest, ListsByNameAndIndex)
{
    CCATimeLine* line = CCATimeLine::Create();
    CCATimeLine* other = CCATimeLine::Create();
    CCATimeLine* x = line->CreateChild();
    x->SetName("x");
    CCATimeLine* y = line->CreateChild();
    y->SetName("x");
    EXPECT_EQ(x, line->GetChildByName("x"));
    EXPECT_EQ(nullptr, line->GetChildByIndex(2));

    // Adding a child that has a parent moves it, so x leaves the first line and y becomes index 0
    // there. Adding y again where it already is doesn't duplicate it.
    other->AddChild(x);
    EXPECT_EQ(other, x->GetParent());
    EXPECT_EQ(y, line->GetChildByIndex(0));
    line->AddChild(y);
    EXPECT_EQ(1u, line->GetChildNum());
    line->AddChild(line);
    EXPECT_EQ(1u, line->GetChildNum()) << "a line cannot hold itself";
    {
        // Unknown child and track names are logged, an unknown creater name is not, which leaves
        // two messages for three calls.
        stage2d::test::LogCapture log;
        line->RemoveChildByName("none", false);
        line->RemoveTrackByName("none", false);
        line->RemoveCreaterByName("none", false);
        EXPECT_TRUE(log.contains("CCATimeLine::RemoveChildByName Child none not Found"));
        EXPECT_TRUE(log.contains("CCATimeLine::RemoveTrackByName Track none not Found"));
        EXPECT_EQ(2u, log.all().size());
    }
    // An index past the end and a null child are ignored and leave the list as it was.
    line->RemoveChildByIndex(5, true);
    line->RemoveChild(nullptr, true);
    EXPECT_EQ(1u, line->GetChildNum());

    ProbeTrack* t1 = ProbeTrack::Create(&trace, "t");
    t1->SetName("same");
    ProbeTrack* t2 = ProbeTrack::Create(&trace, "t");
    t2->SetName("same");
    line->AddTrack(t1);
    line->AddTrack(t2);
    EXPECT_EQ(t1, line->GetTrackByName("same"));
    EXPECT_FLOAT_EQ(0, t1->GetCurTime());
    line->RemoveTrackByName("same", true);
    EXPECT_EQ(t2, line->GetTrackByName("same"));
    EXPECT_EQ(1, t1->cleanups);

    TestCreater* creater = TestCreater::Create(&trace);
    creater->SetName("maker");
    line->AddCreater(creater);
    EXPECT_EQ(line, creater->GetTimeLine());
    EXPECT_EQ(creater, line->GetCreaterByName("maker"));
    // Removal with cleanup runs the creater's own cleanup and clears its link back to the line.
    line->RemoveCreaterByName("maker", true);
    EXPECT_EQ("creater:cleanup", trace.take());
    EXPECT_EQ(nullptr, creater->GetTimeLine());
    EXPECT_EQ(0u, line->GetCreaterNum());
}

// The lookup by type climbs from the grandchild through a parent without a binder to the root, and
// gives null when no line on the way has a binder of that type.
TEST_F(TimeLineTest, BindersAreFoundUpTheParents)
{
    CCATimeLine* root = CCATimeLine::Create();
    CCATimeLine* child = root->CreateChild();
    CCATimeLine* grandChild = child->CreateChild();
    TestBinder* binder = TestBinder::Create(nullptr);
    root->SetBinder(binder);
    EXPECT_EQ(binder, grandChild->GetValidBinder("Test"));
    EXPECT_EQ(nullptr, grandChild->GetValidBinder("Node"));
    EXPECT_EQ(nullptr, grandChild->GetBinderObject());

    CCObject* object = new CCObject();
    root->SetBinderObject(object);
    EXPECT_EQ(object, root->GetBinderObject());
    // Gives up the test's own reference from new, once the pointer has been compared.
    object->release();
    root->SetBinder(nullptr);
    EXPECT_EQ(nullptr, root->GetBinder());
}

TEST_F(TimeLineTest, BinderObjectNeedsABinder)
{
    // The statement runs in a child process, so the stop doesn't end the other tests.
    EXPECT_DEATH(CCATimeLine::Create()->SetBinderObject(nullptr), "");
}

// A line can be stepped only while running and can't be entered again before it has left. Entering
// from the end is allowed, as the plug-in order test does.
TEST_F(TimeLineTest, RunningPreconditionsStopTheProgram)
{
    EXPECT_DEATH(CCATimeLine::Create()->ElapseTimeImpl(1), "m_state == EState_Runing");
    EXPECT_DEATH(
        {
            CCATimeLine* line = CCATimeLine::Create();
            line->Enter();
            line->Enter();
        },
        "IsStart");
}

// Cleanup on a running line first leaves it, so creaters destroy their objects before they are
// cleaned. It also reaches down into the child and its track, once each, but empties no list.
TEST_F(TimeLineTest, CleanupLeavesARunningLineAndCleansEverythingItHolds)
{
    CCATimeLine* line = CCATimeLine::Create();
    line->SetDuration(2);
    ProbeTrack* track = ProbeTrack::Create(&trace, "t");
    line->AddTrack(track);
    line->AddCreater(TestCreater::Create(&trace));
    CCATimeLine* child = line->CreateChild();
    child->SetDuration(1);
    ProbeTrack* childTrack = ProbeTrack::Create(&trace, "c");
    child->AddTrack(childTrack);
    NoteObserver::Attach(line, &trace, "L");

    line->Enter();
    line->ElapseTimeImpl(0.5f);
    trace.take();
    line->Cleanup();
    EXPECT_EQ("L:Leave destroy creater:cleanup", trace.take());
    EXPECT_TRUE(line->IsEnd());
    EXPECT_TRUE(child->IsEnd());
    EXPECT_EQ(1, track->cleanups);
    EXPECT_EQ(1, childTrack->cleanups);
    EXPECT_EQ(1u, line->GetTrackNum()) << "the lists stay";
}

TEST_F(TimeLineTest, DestroyedLineClearsTheLinksOfWhatIsHeldElsewhere)
{
    // Made with new instead of Create, so the single release below destroys it at once and not
    // when the pool drains.
    CCATimeLine* parent = new CCATimeLine();
    CCATimeLine* child = parent->CreateChild();
    ProbeTrack* track = ProbeTrack::Create(&trace, "t");
    TestCreater* creater = TestCreater::Create(&trace);
    parent->AddTrack(track);
    parent->AddCreater(creater);
    child->retain();
    track->retain();
    creater->retain();

    parent->release();
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(nullptr, track->GetTimeLine());
    EXPECT_EQ(nullptr, creater->GetTimeLine());
    EXPECT_FLOAT_EQ(0, track->GetCurTime());
    // With the links cleared these calls find nothing to leave; a link kept to the destroyed line
    // would be followed here.
    child->RemoveFromParent(true);
    track->RemoveFromTimeLine(true);
    child->release();
    track->release();
    creater->release();
}

// Thrown out of a callback under a walk (out of memory, say): the walk's
// mark goes however the walk is left, a track the callback took out goes
// with it, and the line steps, leaves and is taken apart as before.
TEST_F(TimeLineTest, AWalkLeftByAnExceptionClearsItsMark)
{
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetDuration(10);
    CCATimeLine* line = parent->CreateChild();
    line->SetDuration(10);
    ProbeTrack* thrower = ProbeTrack::Create(&trace, "t");
    ProbeTrack* other = ProbeTrack::Create(&trace, "o");
    line->AddTrack(thrower);
    line->AddTrack(other);
    NoteObserver::Attach(line, &trace, "L");
    parent->Enter();
    // A step of 0 is enough to let the child enter and apply time 0.
    parent->ElapseTimeImpl(0);
    EXPECT_EQ("L:Enter t@0 o@0", trace.take());

    thrower->onStep = [&](float, float) {
        // Taken out first and thrown after, so the removal is still pending inside the walk when
        // the exception passes through both the line's and the parent's walk.
        thrower->RemoveFromTimeLine(false);
        throw std::bad_alloc();
    };
    EXPECT_THROW(parent->ElapseTimeImpl(1), std::bad_alloc);
    EXPECT_FALSE(parent->IsWalking());
    EXPECT_FALSE(line->IsWalking());
    EXPECT_EQ(nullptr, thrower->GetTimeLine()) << "taken out, as the walk would have";
    EXPECT_EQ(1u, line->GetTrackNum());
    trace.take();
    // The clock had already moved on when the callback threw, so this step arrives at 2 and not at
    // 1.
    parent->ElapseTimeImpl(1);
    EXPECT_EQ("o@2", trace.take());

    // A leave left the same way is over too: the line leaves again after.
    RecordingAffecter* leaving = RecordingAffecter::Create(&trace, "a");
    // Throws on the first leave only, so that the second can run to its end.
    bool armed = true;
    leaving->onLeave = [&](CCATrack*) {
        if (armed) {
            armed = false;
            throw std::bad_alloc();
        }
    };
    CCATrack* track = new CCATrack();
    track->autorelease();
    track->SetAffecter(leaving);
    line->AddTrack(track);
    EXPECT_THROW(line->Leave(), std::bad_alloc);
    EXPECT_FALSE(line->IsWalking());
    line->Leave();
    EXPECT_TRUE(line->IsEnd());
    // The trace covers both attempts: the first threw before the Leave note went out, so the note
    // appears once.
    EXPECT_EQ("L:Leave", trace.take());
    parent->RemoveChild(line, true);
    EXPECT_EQ(0u, parent->GetChildNum());
}

} // namespace
