/*
 * Checks how key-frame tracks turn a time into a value and hand it to their affecter. An
 * interpolating track blends the two frames around the time at a step, while a step-value track
 * remembers the last frame it applied and hands over only those reached since. Most tests add
 * frames, attach a recording affecter, call Enter and then ElapseTime, and compare the recorded
 * text. Others change frames or affecters while the track runs, even from inside the affecter's
 * own call, or make tracks from their class descriptions.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../AnimationTestSupport.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

struct Frame {
    float time;
    const char* value;
};

// Frames of one kind, and the value the key-frame track applies at t.
struct InterpolationCase {
    const char* name;
    EValueType kind;
    std::vector<Frame> frames;
    float t;
    // The text before the equals sign is the label given to the recording affecter, here "10", and
    // not part of the value.
    const char* expected;
};

// Blending goes by the share of time passed between two neighbours: at 1.5 between 20 at time 1
// and 30 at time 2 the result is 20 + 10 * 0.5 = 25. Outside the frames the nearest end value
// holds. Ints show the truncation, as halfway from 0 to 3 is 1.5 and gives 1, whereas colour
// channels keep their fraction, as in 127.5.
const InterpolationCase kInterpolationCases[] = {
    { "between two floats", EValueType_Float, { { 0, "0" }, { 1, "10" } }, 0.25f, "10=2.5" },
    { "before the first frame", EValueType_Float, { { 0, "0" }, { 1, "10" } }, -1, "10=0" },
    { "on the first frame", EValueType_Float, { { 0, "0" }, { 1, "10" } }, 0, "10=0" },
    { "on the last frame", EValueType_Float, { { 0, "0" }, { 1, "10" } }, 1, "10=10" },
    { "after the last frame", EValueType_Float, { { 0, "0" }, { 1, "10" } }, 5, "10=10" },
    { "equal times: the last one added", EValueType_Float, { { 0, "0" }, { 1, "10" }, { 1, "20" }, { 2, "30" } }, 1,
      "10=20" },
    { "after equal times", EValueType_Float, { { 0, "0" }, { 1, "10" }, { 1, "20" }, { 2, "30" } }, 1.5f, "10=25" },
    { "frames added out of order", EValueType_Float, { { 2, "30" }, { 0, "0" }, { 1, "10" } }, 1.5f, "10=20" },
    { "points per component", EValueType_Point, { { 0, "0,0" }, { 2, "10,20" } }, 1, "10=5,10" },
    { "strings hold the frame at or before", EValueType_String, { { 0, "a" }, { 1, "b" } }, 0.9f, "10=a" },
    { "strings switch on the frame", EValueType_String, { { 0, "a" }, { 1, "b" } }, 1, "10=b" },
    { "ints blend as floats and truncate", EValueType_Int, { { 0, "0" }, { 1, "3" } }, 0.5f, "10=1" },
    { "colours per channel, as floats", EValueType_Color, { { 0, "0,0,0" }, { 1, "255,100,10" } }, 0.5f, "10=127.5,50,5" },
};

class KeyFrameInterpolationTest : public AnimationTest, public ::testing::WithParamInterface<InterpolationCase> {};

TEST_P(KeyFrameInterpolationTest, AppliesTheValueAtTheTime)
{
    const InterpolationCase& c = GetParam();
    CCATKeyFrame* track = CCATKeyFrame::Create(c.kind);
    for (const Frame& f : c.frames) {
        track->AddKeyFrameFromString(f.time, f.value);
    }
    track->SetAffecter(RecordingAffecter::Create(&trace, "10"));
    track->Enter();
    // The first argument is the position on the track and the second the time passed since the
    // last step; with a step of 0 the result rests on the position alone.
    track->ElapseTime(c.t, 0);
    // Taking the trace also empties it, so each later check sees just what was applied since the
    // one before.
    EXPECT_EQ(c.expected, trace.take()) << c.name;
}

// The generated tests are numbered by default, which is why a failure message adds the case's
// name.
INSTANTIATE_TEST_SUITE_P(Cases, KeyFrameInterpolationTest, ::testing::ValuesIn(kInterpolationCases));

class KeyFrameTest : public AnimationTest {};

TEST_F(KeyFrameTest, SearchStartsWhereTheLastEnded)
{
    CCATKeyFrame* track = CCATKeyFrame::Create(EValueType_Float);
    for (int i = 0; i < 5; ++i) {
        track->AddKeyFrameFromString(static_cast<float>(i), std::to_string(i * 10));
    }
    unsigned int first = 0;
    unsigned int second = 0;
    // Between two frames the result is the blend ratio, so 2.5 lies 0.5 of the way from index 2 to
    // index 3. The calls share one track on purpose: the next one goes back to 0.25, and a search
    // that only moved forward from its last place would miss it.
    EXPECT_FLOAT_EQ(0.5f, track->GetKeyFrameIndexAtTime(2.5f, &first, &second));
    EXPECT_EQ(2u, first);
    EXPECT_EQ(3u, second);
    EXPECT_FLOAT_EQ(0.25f, track->GetKeyFrameIndexAtTime(0.25f, &first, &second));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(1u, second);
    // Outside the frames both indexes name the nearest end frame and the result is the signed
    // distance from it: -1 before the frame at 0, and for time 9 it is 5 past the frame at 4.
    EXPECT_FLOAT_EQ(-1, track->GetKeyFrameIndexAtTime(-1, &first, &second));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0u, second);
    EXPECT_FLOAT_EQ(5, track->GetKeyFrameIndexAtTime(9, &first, &second));
    EXPECT_EQ(4u, first);
    EXPECT_EQ(4u, second);
}

TEST_F(KeyFrameTest, FramesAreOwnedAndChecked)
{
    CCATKeyFrame* track = CCATKeyFrame::Create(EValueType_Float);
    CCAKeyFrame* frame = track->CreateKeyFrame(1);
    EXPECT_FLOAT_EQ(1, frame->GetTime());
    EXPECT_EQ("0", valueText(*frame->GetValue()));
    frame->SetValueFromString("4");
    // The frame takes over the heap-allocated value and replaces the one parsed from "4"; the
    // caller must not delete it.
    frame->SetValue(new CCValueFloat(7));
    EXPECT_EQ("7", valueText(*track->GetKeyFrame(0)->GetValue()));
    // Indexes past the end are tolerated: reading one gives null, and removing one leaves the
    // count as it was.
    EXPECT_EQ(nullptr, track->GetKeyFrame(1));
    track->RemoveKeyFrame(3);
    EXPECT_EQ(1u, track->GetKeyFrameNum());
    track->RemoveAllKeyFrame();
    EXPECT_EQ(0u, track->GetKeyFrameNum());

    // Death tests run the statement in a child process, so this track is unchanged here. The
    // expected message is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(track->AddKeyFrame(0, new CCValueInt(1)), "pValue->GetType\\(\\) == m_pValueType->GetType\\(\\)");
    EXPECT_DEATH(CCATKeyFrame::Create(100), "prototype");
}

TEST_F(KeyFrameTest, FramesStayWhereTheyAreAndAnEmptyTrackSearchesToZero)
{
    CCATKeyFrame* track = CCATKeyFrame::Create(EValueType_Float);
    // Both start at 7 so that the zeros expected below prove the search wrote them even without
    // frames. The time itself comes back as the result.
    unsigned int first = 7;
    unsigned int second = 7;
    EXPECT_FLOAT_EQ(2.5f, track->GetKeyFrameIndexAtTime(2.5f, &first, &second));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0u, second);

    CCAKeyFrame* late = track->AddKeyFrameFromString(5, "5");
    for (int i = 0; i < 20; ++i) {
        track->AddKeyFrameFromString(static_cast<float>(i) / 10, "1");
    }
    // The twenty frames from 0 to 1.9 sort ahead of the one at 5 and push its index from 0 to 20,
    // but the pointer handed out earlier must still name the same frame.
    EXPECT_EQ(late, track->GetKeyFrame(20)) << "added before it, others leave it where it is";
    EXPECT_FLOAT_EQ(5, late->GetTime());
    track->RemoveKeyFrame(0);
    EXPECT_EQ("5", valueText(*late->GetValue()));

    // A frame left without a value is passed over.
    track->GetKeyFrame(0)->SetValue(nullptr);
    // After the removal above, the first frame is the one at 0.1. Time 0.05 lies before it, so the
    // search settles on that frame, and its missing value gives null instead of being
    // dereferenced.
    EXPECT_EQ(nullptr, track->GetInterpolationValue(0.05f, nullptr));
}

TEST_F(KeyFrameTest, WithoutFramesNothingIsAppliedAndRemovedFramesKeepTheLastValue)
{
    CCATKeyFrame* track = CCATKeyFrame::Create(EValueType_Float);
    track->SetAffecter(RecordingAffecter::Create(&trace, "v"));
    track->Enter();
    track->ElapseTime(1, 1);
    EXPECT_EQ("", trace.take());

    track->AddKeyFrameFromString(0, "0");
    track->AddKeyFrameFromString(2, "8");
    // Halfway from 0 to 8 gives 4. At 1.5 the same frames would give 6, so the second 4 in the
    // trace shows that the last value is applied again once the frames are gone.
    track->ElapseTime(1, 1);
    track->RemoveAllKeyFrame();
    track->ElapseTime(1.5f, 0.5f);
    EXPECT_EQ("v=4 v=4", trace.take());

    // A track without an affecter steps without effect.
    CCATKeyFrame* silent = CCATKeyFrame::Create(EValueType_Float);
    silent->AddKeyFrameFromString(0, "1");
    silent->Enter();
    silent->ElapseTime(0, 0);
    silent->Leave();
}

TEST_F(KeyFrameTest, StepValuesApplyOncePerFrameWithTheFramesTime)
{
    for (bool continous : { true, false }) {
        CCATStepValue* track = CCATStepValue::Create(EValueType_Float);
        track->SetContinous(continous);
        track->AddKeyFrameFromString(0, "0");
        track->AddKeyFrameFromString(1, "10");
        track->AddKeyFrameFromString(2, "20");
        RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "s");
        // The logged time is the frame's own, not the step's: a single step to 2.5 is recorded as
        // 0, 1 and 2.
        affecter->logTime = true;
        track->SetAffecter(affecter);

        track->Enter();
        // This one step passes all three frames. A continuous track applies them in order, the
        // other kind only the latest, and neither repeats anything at 2.7.
        track->ElapseTime(2.5f, 2.5f);
        EXPECT_EQ(continous ? "s=0@0 s=10@1 s=20@2" : "s=20@2", trace.take());
        track->ElapseTime(2.7f, 0.2f);
        EXPECT_EQ("", trace.take());
        // Entering again forgets the last applied frame, so the track starts over from its first
        // one.
        track->Enter();
        track->ElapseTime(1, 1);
        EXPECT_EQ(continous ? "s=0@0 s=10@1" : "s=10@1", trace.take());
    }
}

// A frame whose applying is refused memory (std::bad_alloc out of the
// step): it and the frames after it are applied at the next step, the ones
// before it not again.
TEST_F(KeyFrameTest, StepValuesRefusedMemoryAreAppliedAtTheNextStep)
{
    for (bool continous : { true, false }) {
        SCOPED_TRACE(continous ? "continuous" : "latest only");
        CCATStepValue* track = CCATStepValue::Create(EValueType_Float);
        track->SetContinous(continous);
        track->AddKeyFrameFromString(0, "0");
        track->AddKeyFrameFromString(1, "10");
        track->AddKeyFrameFromString(2, "20");
        RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "s");
        bool refused = false;
        // Throws once, at the first frame with a time of 1 or more. The affecter records a value
        // before it calls this handler, so the refused value is in the trace as well.
        affecter->onApply = [&refused](float time, CCValue&) {
            if (time >= 1 && !refused) {
                refused = true;
                throw std::bad_alloc();
            }
        };
        track->SetAffecter(affecter);
        track->Enter();
        EXPECT_THROW(track->ElapseTime(2.5f, 2.5f), std::bad_alloc);
        EXPECT_EQ(continous ? "s=0 s=10" : "s=20", trace.take());
        // The last applied index may advance only after a frame's call has returned. The
        // continuous track therefore repeats 10 and goes on to 20, without 0; the other kind
        // repeats 20. The third step finds nothing left to do.
        track->ElapseTime(2.7f, 0.2f);
        EXPECT_EQ(continous ? "s=10 s=20" : "s=20", trace.take());
        track->ElapseTime(3, 0.3f);
        EXPECT_EQ("", trace.take());
    }
}

TEST_F(KeyFrameTest, StepValuesWaitForTheFirstFrame)
{
    CCATStepValue* track = CCATStepValue::Create(EValueType_String);
    track->SetAffecter(RecordingAffecter::Create(&trace, "s"));
    track->Enter();
    track->ElapseTime(0.5f, 0.5f);
    // The frame arrives after Enter and lies ahead of the position, so it must wait for time 1
    // instead of being applied at once.
    track->AddKeyFrameFromString(1, "first");
    track->ElapseTime(0.5f, 0.5f);
    EXPECT_EQ("", trace.take());
    track->ElapseTime(1, 0.5f);
    EXPECT_EQ("s=first", trace.take());
}

TEST_F(KeyFrameTest, StepValueTrackResynchronisesWhenItsFramesChangeWhileRunning)
{
    CCATStepValue* track = CCATStepValue::Create(EValueType_Float);
    track->SetContinous(true);
    for (int i = 0; i < 4; ++i) {
        track->AddKeyFrameFromString(static_cast<float>(i), std::to_string(i));
    }
    track->SetAffecter(RecordingAffecter::Create(&trace, "s"));
    track->Enter();
    track->ElapseTime(2.5f, 2.5f);
    EXPECT_EQ("s=0 s=1 s=2", trace.take());

    // Two frames before the position go: the last applied index now lies
    // past the frame at or before the time.
    track->RemoveKeyFrame(0);
    track->RemoveKeyFrame(0);
    track->ElapseTime(2.7f, 0.2f);
    EXPECT_EQ("", trace.take());
    // This is an index, not a frame's value. Index 2 was applied last; with two frames gone, the
    // frame holding 2 has moved to index 0, and the track falls back to it without applying it
    // again. From there index 1 is next, which gives 3 at time 3.
    EXPECT_EQ(0, track->GetLastStepValue());
    track->ElapseTime(3, 0.3f);
    EXPECT_EQ("s=3", trace.take());

    // Frames removed from under an affecter that is being called.
    CCATStepValue* shrinking = CCATStepValue::Create(EValueType_Float);
    shrinking->SetContinous(true);
    for (int i = 0; i < 3; ++i) {
        shrinking->AddKeyFrameFromString(static_cast<float>(i), std::to_string(i));
    }
    RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "k");
    // The first call empties the track in the middle of a step that had three frames to apply. The
    // loop must look at the frame count again after each call, or it would reach for frames that
    // no longer exist.
    affecter->onApply = [shrinking](float, CCValue&) { shrinking->RemoveAllKeyFrame(); };
    shrinking->SetAffecter(affecter);
    shrinking->Enter();
    shrinking->ElapseTime(5, 5);
    EXPECT_EQ("k=0", trace.take());
    shrinking->ElapseTime(6, 1);
    EXPECT_EQ("", trace.take());
}

// An affecter's handler that changes its own track while the track applies
// several frames in one step: the track goes on with what it has then (no
// affecter: nothing more is applied), and an affecter the handler let go of
// lives until its call is over.
TEST_F(KeyFrameTest, ATrackChangedByItsOwnHandlerGoesOnWithWhatItHasThen)
{
    struct Case {
        const char* name;
        bool continous;
        bool replace;   // the handler gives the track another affecter
        std::string applied;
    };
    // A continuous track asks for its affecter anew for each frame: after "a" has taken 0, the
    // remaining 10 and 20 go to "b" or to nobody. The latest-only track makes a single call, so
    // dropping the affecter during it loses nothing.
    const Case cases[] = {
        {"dropped", true, false, "a=0"},
        {"replaced", true, true, "a=0 b=10 b=20"},
        {"dropped-latest", false, false, "a=20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCATStepValue* track = CCATStepValue::Create(EValueType_Float);
        track->SetContinous(c.continous);
        track->AddKeyFrameFromString(0, "0");
        track->AddKeyFrameFromString(1, "10");
        track->AddKeyFrameFromString(2, "20");
        // Made before the inner pool is pushed, so popping that pool does not release it while the
        // handler still needs it.
        RecordingAffecter* other = RecordingAffecter::Create(&trace, "b");
        // The track holds the affecter alone: dropping it lets it go.
        stage2d::CCPoolManager::sharedPoolManager()->push();
        RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "a");
        // The shared flag outlives the affecter, so it can be read after the object has been
        // destroyed.
        const std::shared_ptr<bool> gone = DeathWatch::attach(affecter);
        track->SetAffecter(affecter);
        stage2d::CCPoolManager::sharedPoolManager()->pop();
        // Setting another affecter drops the track's reference while the old one is still running
        // this handler. The track has to hold it until the call returns, and then let it go for
        // the flag to be set.
        affecter->onApply = [&c, track, other](float, CCValue&) { track->SetAffecter(c.replace ? other : nullptr); };
        track->Enter();
        track->ElapseTime(2.5f, 2.5f);
        EXPECT_EQ(c.applied, trace.take());
        EXPECT_TRUE(*gone);
        EXPECT_EQ(c.replace ? other : nullptr, track->GetAffecter());
    }

    // The same from an interpolating track.
    CCATKeyFrame* keyFrames = CCATKeyFrame::Create(EValueType_Float);
    keyFrames->AddKeyFrameFromString(0, "0");
    keyFrames->AddKeyFrameFromString(2, "20");
    stage2d::CCPoolManager::sharedPoolManager()->push();
    RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "k");
    const std::shared_ptr<bool> gone = DeathWatch::attach(affecter);
    keyFrames->SetAffecter(affecter);
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    affecter->onApply = [keyFrames](float, CCValue&) { keyFrames->SetAffecter(nullptr); };
    keyFrames->Enter();
    // Time 1 is halfway from 0 to 20 and applies 10, during which the handler removes the
    // affecter. The second step then has nobody to apply to and records nothing.
    keyFrames->ElapseTime(1, 1);
    keyFrames->ElapseTime(2, 1);
    EXPECT_EQ("k=10", trace.take());
    EXPECT_TRUE(*gone);
}

TEST_F(KeyFrameTest, ClassesMakeTracksOfTheirKindWithFramesInTimeOrder)
{
    // The class object collects properties and CreateInstance builds a track from them. Its frames
    // are given as 2 before 0 on purpose, because the instance must hold them sorted by time.
    CCATStepValueClass* cls = new CCATStepValueClass();
    cls->autorelease();
    cls->AddValueTypeProp(EValueType_Point);
    cls->AddKeyFrameProp(2, "5,6");
    cls->AddKeyFrameProp(0, "1,2");
    cls->AddContinousProp(true);
    cls->AddNameProp("steps");
    cls->AddRatioProp(1);
    cls->SetId("member");
    EXPECT_STREQ("CCATStepValue", cls->GetClassType());

    CCATStepValue* track = dynamic_cast<CCATStepValue*>(cls->CreateInstance(nullptr));
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(EValueType_Point, track->GetValueType());
    EXPECT_TRUE(track->IsContinous());
    EXPECT_EQ("steps", track->GetName());
    EXPECT_FLOAT_EQ(1, track->GetRatio());
    ASSERT_EQ(2u, track->GetKeyFrameNum());
    EXPECT_EQ("1,2", valueText(*track->GetKeyFrame(0)->GetValue()));
    EXPECT_EQ("5,6", valueText(*track->GetKeyFrame(1)->GetValue()));

    CCATKeyFrameClass* floats = new CCATKeyFrameClass();
    floats->autorelease();
    EXPECT_STREQ("CCATKeyFrame", floats->GetClassType());
    CCATKeyFrame* keyTrack = dynamic_cast<CCATKeyFrame*>(floats->CreateInstance(nullptr));
    ASSERT_NE(nullptr, keyTrack);
    // No value type was given to this class, so the track falls back to float.
    EXPECT_EQ(EValueType_Float, keyTrack->GetValueType());
}

} // namespace
