#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "AnimationTestSupport.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "base_nodes/CCNode.h"
#include "support/CCFailedContent.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

class TimeLineManagerTest : public AnimationTest {
protected:
    // A line of the duration with a probe track "<tag>" and its
    // notifications as "<tag>:Enter"/"<tag>:Leave".
    CCATimeLine* line(const std::string& tag, float duration, ProbeTrack** probe = nullptr,
                      NoteObserver** observer = nullptr)
    {
        CCATimeLine* l = CCATimeLine::Create();
        l->SetName(tag);
        l->SetDuration(duration);
        ProbeTrack* t = ProbeTrack::Create(&trace, tag);
        l->AddTrack(t);
        NoteObserver* o = NoteObserver::Attach(l, &trace, tag);
        if (probe) {
            *probe = t;
        }
        if (observer) {
            *observer = o;
        }
        return l;
    }
};

TEST_F(TimeLineManagerTest, ShortFramesGatherUpToTheAnimationInterval)
{
    CCATimeLineManager* m = manager(false);
    m->SetAnimationInterval(0.1f);
    CCATimeLine* l = line("a", 10);
    m->RunTimeLine(l, false);
    trace.take();
    frame(0.03f);
    frame(0.03f);
    frame(0.03f);
    EXPECT_EQ("", trace.take());
    frame(0.03f);
    EXPECT_EQ("a@0.12", trace.take());
}

TEST_F(TimeLineManagerTest, FinishedLineWithRemoveOnFinishIsCleanedAndTheNextStillAdvances)
{
    CCATimeLineManager* m = manager(false);
    ProbeTrack* probe = nullptr;
    CCATimeLine* a = line("a", 1, &probe);
    a->RemoveOnFinish(true);
    CCATimeLine* b = line("b", 10);
    m->RunTimeLine(a, false);
    m->RunTimeLine(b, false);
    trace.take();

    frame(2);
    EXPECT_EQ("a@1 a:Leave b@2", trace.take());
    EXPECT_EQ(1, probe->cleanups);
    EXPECT_FALSE(a->IsPlay());
    ASSERT_EQ(1u, m->GetRunningNum());
    EXPECT_EQ(b, m->GetRunningByIndex(0));
}

// A line's callback that throws (a script's error raised through it, say)
// ends the update: the manager's walk is over however it was left, a line
// stopped from the callback leaves the list, and the next update steps every
// line. One that runs out of memory costs that line its step only: the
// update goes on with the rest, and the game with it.
TEST_F(TimeLineManagerTest, AnUpdateLeftByAnExceptionClearsItsMark)
{
    const struct {
        const char* what;
        std::function<void()> raise;
        bool leaves;
        const char* first;
        const char* next;
    } cases[] = {
        {"an error", [] { throw std::runtime_error("raised"); }, true, "a@1", "b@1"},
        {"out of memory", [] { throw std::bad_alloc(); }, false, "a@1 b@1", "b@2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCATimeLineManager* m = manager(false);
        ProbeTrack* probe = nullptr;
        CCATimeLine* a = line("a", 10, &probe);
        CCATimeLine* b = line("b", 10);
        m->RunTimeLine(a, false);
        m->RunTimeLine(b, false);
        trace.take();
        bool armed = true;
        probe->onStep = [&](float, float) {
            if (armed) {
                armed = false;
                m->StopTimeLine(a, false);
                c.raise();
            }
        };
        test::LogCapture log;
        bool left = false;
        try {
            m->update(1);
        } catch (const std::exception&) {
            left = true;
        }
        EXPECT_EQ(c.leaves, left);
        EXPECT_EQ(c.leaves, log.joined().find("out of memory") == std::string::npos) << log.joined();
        EXPECT_EQ(c.first, trace.take());
        ASSERT_EQ(1u, m->GetRunningNum()) << "the line stopped from its callback left the list";
        EXPECT_EQ(b, m->GetRunningByIndex(0));
        EXPECT_FALSE(a->IsPlay());
        m->update(1);
        EXPECT_EQ(c.next, trace.take());
        m->StopTimeLine(b, false);
    }
}

// Steps refused memory frame after frame are one shortage, said as every
// other kind is: one line, a count every ten seconds while it lasts, and
// one line when a frame's steps go through whole again.
static double g_stepClock = 0;
static double stepClock()
{
    return g_stepClock;
}

TEST_F(TimeLineManagerTest, StepsRefusedFrameAfterFrameAreSaidAsALastingShortage)
{
    CCATimeLineManager* m = manager(false);
    ProbeTrack* probe = nullptr;
    CCATimeLine* a = line("a", 1e6f, &probe);
    m->RunTimeLine(a, false);
    int refusals = 25;
    probe->onStep = [&](float, float) {
        if (refusals > 0) {
            --refusals;
            throw std::bad_alloc();
        }
    };
    g_stepClock = 1000;
    CCFailedContent::setClock(&stepClock);
    test::LogCapture log;
    // a frame a second: 25 refused, then whole ones
    for (int frame = 0; frame < 27; ++frame, g_stepClock += 1) {
        EXPECT_NO_THROW(m->update(1));
    }
    CCFailedContent::setClock(nullptr);
    std::vector<std::string> said;
    for (const std::string& l : log.all()) {
        if (l.find("a time line's step") != std::string::npos) {
            said.push_back(l);
        }
    }
    ASSERT_EQ(4u, said.size()) << log.joined();
    EXPECT_NE(std::string::npos, said[0].find("out of memory")) << said[0];
    EXPECT_NE(std::string::npos, said[1].find("at 10 namings in 10 s")) << said[1];
    EXPECT_NE(std::string::npos, said[2].find("at 10 namings in 10 s")) << said[2];
    EXPECT_NE(std::string::npos, said[3].find("has passed")) << said[3];
    EXPECT_TRUE(a->IsPlay());
    m->StopTimeLine(a, false);
}

// Callbacks all over random trees of looping and plain lines (of their
// tracks' affecters: on entry, exit and every value, several a step for a
// continuous step track) that throw (out of memory, say), stop the tree,
// take lines or their own track out or give the track another affecter or
// none, at random: after every update, thrown or
// not, no line is left walking and the next update steps the lines (a
// sentinel line played first hears every one), and nothing reads freed
// memory.
TEST_F(TimeLineManagerTest, RandomCallbacksThatThrowOrChangeTheTreeLeaveNoWalkMarked)
{
    std::mt19937 rng(20261214u);
    CCATimeLineManager* m = manager(false);
    CCATimeLine* sentinel = line("s", 1e6f);
    m->RunTimeLine(sentinel, false);
    int thrown = 0;
    for (int round = 0; round < 2000; ++round) {
        // What the round makes goes with its own pool.
        stage2d::CCPoolManager::sharedPoolManager()->push();
        std::vector<CCObject*> held;
        std::vector<CCATimeLine*> lines;
        auto hold = [&held](CCObject* object) {
            object->retain();
            held.push_back(object);
        };
        CCATimeLine* root = CCATimeLine::Create();
        root->SetDuration(static_cast<float>(1 + rng() % 4));
        root->SetLoop(rng() % 2 == 0);
        lines.push_back(root);
        const int count = 2 + static_cast<int>(rng() % 8);
        for (int i = 0; i < count; ++i) {
            CCATimeLine* child = lines[rng() % lines.size()]->CreateChild();
            child->SetDuration(0.05f * static_cast<float>(1 + rng() % 20));
            child->SetLoop(rng() % 2 == 0);
            child->SetTimeStart(0.1f * static_cast<float>(rng() % 10));
            lines.push_back(child);
        }
        // What a callback does, now and then.
        auto act = [&, root](CCATrack* track) {
            switch (rng() % 16) {
            case 0:
                throw std::bad_alloc();
            case 1:
                lines[rng() % lines.size()]->RemoveFromParent(rng() % 2 == 0);
                break;
            case 2:
                m->StopTimeLine(root, rng() % 2 == 0);
                break;
            case 3:
                track->RemoveFromTimeLine(rng() % 2 == 0);
                break;
            case 4:
                track->SetAffecter(rng() % 2 ? nullptr : RecordingAffecter::Create(&trace, "n"));
                break;
            default:
                break;
            }
        };
        for (CCATimeLine* l : lines) {
            hold(l);
            ProbeTrack* probe = ProbeTrack::Create(&trace, "p");
            probe->onStep = [&act, probe](float, float) { act(probe); };
            l->AddTrack(probe);
            hold(probe);
            CCATKeyFrame* keyFrames = CCATKeyFrame::Create(EValueType_Float);
            keyFrames->AddKeyFrameFromString(0, "0");
            keyFrames->AddKeyFrameFromString(1, "1");
            RecordingAffecter* affecter = RecordingAffecter::Create(&trace, "k");
            affecter->onEnter = [&act](CCATrack* t) { act(t); };
            affecter->onLeave = [&act](CCATrack* t) { act(t); };
            affecter->onApply = [&act, keyFrames](float, CCValue&) { act(keyFrames); };
            keyFrames->SetAffecter(affecter);
            l->AddTrack(keyFrames);
            hold(keyFrames);
            CCATStepValue* steps = CCATStepValue::Create(EValueType_Float);
            steps->SetContinous(true);
            for (int f = 0; f < 4; ++f) {
                steps->AddKeyFrameFromString(0.02f * static_cast<float>(f), std::to_string(f));
            }
            RecordingAffecter* stepAffecter = RecordingAffecter::Create(&trace, "v");
            stepAffecter->onApply = [&act, steps](float, CCValue&) { act(steps); };
            steps->SetAffecter(stepAffecter);
            l->AddTrack(steps);
            hold(steps);
        }
        auto noneWalking = [&lines] {
            for (CCATimeLine* l : lines) {
                if (l->IsWalking()) {
                    return false;
                }
            }
            return true;
        };
        try {
            m->RunTimeLine(root, false);
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        ASSERT_TRUE(noneWalking()) << "round " << round;
        for (int step = 0; step < 6; ++step) {
            trace.events.clear();
            try {
                m->update(0.1f * static_cast<float>(1 + rng() % 5));
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
            ASSERT_TRUE(noneWalking()) << "round " << round << " step " << step;
            ASSERT_FALSE(trace.events.empty()) << "round " << round << " step " << step;
            ASSERT_EQ('s', trace.events.front()[0]) << "the sentinel stepped first";
        }
        try {
            m->StopTimeLine(root, true);
        } catch (const std::bad_alloc&) {
            ++thrown;
            m->StopTimeLine(root, false);
        }
        ASSERT_TRUE(noneWalking()) << "round " << round;
        for (CCObject* object : held) {
            object->release();
        }
        stage2d::CCPoolManager::sharedPoolManager()->pop();
    }
    EXPECT_GT(thrown, 500);
    ASSERT_EQ(1u, m->GetRunningNum());
    EXPECT_EQ(sentinel, m->GetRunningByIndex(0));
}

TEST_F(TimeLineManagerTest, RunTimeLineRefusesChildrenAndLinesAlreadyPlaying)
{
    CCATimeLineManager* m = manager(false);
    CCATimeLine* parent = CCATimeLine::Create();
    CCATimeLine* child = parent->CreateChild();
    child->SetName("kid");
    stage2d::test::LogCapture log;
    m->RunTimeLine(child, false);
    EXPECT_TRUE(log.contains("CCATimeLineManager::RunTimeLine: only a top-level TimeLine can be played"));
    EXPECT_EQ(0u, m->GetRunningNum());

    m->RunTimeLine(parent, false);
    parent->SetName("p");
    m->RunTimeLine(parent, false);
    EXPECT_TRUE(log.contains("TimeLine p already Running"));
    EXPECT_EQ(1u, m->GetRunningNum());
}

TEST_F(TimeLineManagerTest, EndedLineStaysListedAndRestartsWithOrWithoutItsChildren)
{
    CCATimeLineManager* m = manager(false);
    CCATimeLine* top = line("top", 1);
    CCATimeLine* child = CCATimeLine::Create();
    child->SetDuration(0.5f);
    child->AddTrack(ProbeTrack::Create(&trace, "child"));
    top->AddChild(child);

    m->RunTimeLine(top, false);
    frame(2);
    EXPECT_TRUE(top->IsEnd());
    EXPECT_TRUE(top->IsPlay());
    trace.take();
    frame(1);
    EXPECT_EQ("", trace.take()) << "an ended line is skipped";
    {
        stage2d::test::LogCapture log;
        m->RunTimeLine(top, false);
        EXPECT_TRUE(log.contains("TimeLine top already Running"));
    }

    m->StopTimeLine(top, false);
    EXPECT_EQ(0u, m->GetRunningNum());
    m->RunTimeLine(top, false);
    EXPECT_EQ("top:Enter top@0", trace.take()) << "the ended child stays ended";
    m->StopTimeLine(top, false);
    m->RunTimeLine(top, true);
    EXPECT_EQ("top:Enter top@0 child@0", trace.take());
}

TEST_F(TimeLineManagerTest, PausedAndDisabledLinesAreNotClocked)
{
    CCATimeLineManager* m = manager(false);
    CCATimeLine* a = line("a", 10);
    m->RunTimeLine(a, false);
    trace.take();
    a->Pause();
    frame(1);
    a->Resume();
    a->SetEnable(false);
    frame(1);
    a->SetEnable(true);
    frame(1);
    EXPECT_EQ("a@1", trace.take());
}

TEST_F(TimeLineManagerTest, LinesRunDuringAnUpdateAreAdvancedInThatUpdate)
{
    CCATimeLineManager* m = manager(false);
    ProbeTrack* probe = nullptr;
    CCATimeLine* a = line("a", 10, &probe);
    CCATimeLine* b = line("b", 10);
    bool once = true;
    probe->onStep = [&](float cur, float) {
        if (once && cur > 0) {
            once = false;
            m->RunTimeLine(b, false);
        }
    };
    m->RunTimeLine(a, false);
    trace.take();
    frame(1);
    EXPECT_EQ("a@1 b:Enter b@0 b@1", trace.take());
}

TEST_F(TimeLineManagerTest, NormalizeFilePath)
{
    EXPECT_EQ("a.xml", CCATimeLineManager::NormalizeFilePath("a.xml"));
    EXPECT_EQ("a.xml", CCATimeLineManager::NormalizeFilePath("a"));
    EXPECT_EQ(".xml.xml", CCATimeLineManager::NormalizeFilePath(".xml"));
    EXPECT_EQ("anim/run.xml", CCATimeLineManager::NormalizeFilePath("anim/run"));
    EXPECT_EQ("anim/run.XML.xml", CCATimeLineManager::NormalizeFilePath("anim/run.XML"));
}

// Counts the notifications one line posts: a pass played or heard unplayed
// posts one "Enter" and, when it ends, one "Leave".
class LoopCounter : public CCObject {
public:
    void Observe(CCATimeLine* line)
    {
        line->addObserver(this, static_cast<stage2d::SEL_CallFuncO>(&LoopCounter::OnEnter), "Enter", nullptr);
        line->addObserver(this, static_cast<stage2d::SEL_CallFuncO>(&LoopCounter::OnLeave), "Leave", nullptr);
    }
    void OnEnter(CCObject*) { ++entered; }
    void OnLeave(CCObject*) { ++left; }
    unsigned int entered = 0;
    unsigned int left = 0;
};

TEST_F(TimeLineManagerTest, TinyLoopsInALongFrameEndInBoundedTime)
{
    CCATimeLineManager* m = manager(false);
    CCATimeLine* tiny = CCATimeLine::Create();
    tiny->SetDuration(1e-9f);
    tiny->SetLoop(true);
    CCATimeLine* parent = CCATimeLine::Create();
    parent->SetDuration(1e6f);
    CCATimeLine* child = parent->CreateChild();
    child->SetDuration(1e-9f);
    child->SetLoop(true);
    child->SetTimeStart(100);
    m->RunTimeLine(tiny, false);
    m->RunTimeLine(parent, false);
    LoopCounter tinyLoops;
    tinyLoops.Observe(tiny);
    LoopCounter childLoops;
    childLoops.Observe(child);

    // 10^12 loops a frame each: what a tree's step may walk, and the loops
    // it skips heard up to their cap
    frame(1000);
    frame(1000);
    const uint64_t most = 2 * (stage2d::kTimeLineStepCost + stage2d::kTimeLineMaxStepUnplayed);
    EXPECT_LE(tinyLoops.left, most);
    EXPECT_LE(childLoops.left, most);
    EXPECT_GT(tinyLoops.left, 0u);
    EXPECT_GT(childLoops.left, 0u);
    EXPECT_TRUE(tiny->IsPlay());
}

TEST_F(TimeLineManagerTest, SharedManagerAfterPurgeStopsTheProgram)
{
    EXPECT_DEATH(
        {
            CCATimeLineManager::PurgeSharedManager();
            CCATimeLineManager::SharedManager();
        },
        "");
}

// Stops made from a line's own callbacks, on the shared manager.
// Counts the "Enter" each observed line posts: one a pass.
class PassCounter : public CCObject {
public:
    void Observe(CCATimeLine* line)
    {
        line->addObserver(this, static_cast<stage2d::SEL_CallFuncO>(&PassCounter::OnEnter), "Enter", nullptr);
        for (unsigned int i = 0; i < line->GetChildNum(); ++i) {
            Observe(line->GetChildByIndex(i));
        }
    }
    void OnEnter(CCObject*) { ++passes; }
    unsigned int passes = 0;
};

class StepPassesTest : public AnimationFileTest {};

// Times in 1,024ths of a second (the files' frames), exact in floats.
constexpr float kTick = 1.0f / 1024;

// The document at 2^20 frames a second instead of its own rate: a 64th of a
// second holds 16,384 loops of one frame.
std::string atBinaryMicroseconds(std::string xml)
{
    const std::string fps = "fps=\"1000000\"";
    const size_t at = xml.find(fps);
    return at == std::string::npos ? xml : xml.replace(at, fps.size(), "fps=\"1048576\"");
}

// A loop of a millisecond or a few plays every pass at 60 frames a second,
// its content done on each: what its passes make is far inside the step's
// share. A frame of a 64th of a second holds 16 passes of a 1,024th.
TEST_F(StepPassesTest, LoopsOfAMillisecondAndLongerPlayEveryPass)
{
    const std::string node = "<Creaters><Node><UI><Node/></UI></Node></Creaters>";
    auto looping = [&](const std::string& name, int duration) {
        return "<TimeLine name=\"" + name + "\" duration=\"" + std::to_string(duration) + "\" loop=\"true\">" + node +
               "</TimeLine>";
    };
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += looping("l" + std::to_string(i), 1);
    }
    struct Case {
        const char* name;
        std::string xml;
        unsigned int lines;    // looping lines, each observed
        unsigned int duration; // of each loop, in ticks
    };
    const Case cases[] = {
        {"played-line",
         "<Root fps=\"1024\"><TimeLine duration=\"1\" loop=\"true\"><Binder><Node/></Binder>" + node +
             "</TimeLine></Root>",
         1, 1},
        {"child", "<Root fps=\"1024\"><TimeLine duration=\"1e9\"><Binder><Node/></Binder><Childs>" + looping("l0", 1) +
                      "</Childs></TimeLine></Root>",
         1, 1},
        {"child-4ms", "<Root fps=\"1024\"><TimeLine duration=\"1e9\"><Binder><Node/></Binder><Childs>" +
                          looping("l0", 4) + "</Childs></TimeLine></Root>",
         1, 4},
        {"twenty-children",
         "<Root fps=\"1024\"><TimeLine duration=\"1e9\"><Binder><Node/></Binder><Childs>" + twenty +
             "</Childs></TimeLine></Root>",
         20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(std::string(c.name) + ".xml", c.xml);
        stage2d::test::LogCapture log;
        CreaterCountingStage* stage = CreaterCountingStage::create();
        CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine(c.name, stage);
        ASSERT_NE(nullptr, line);
        std::vector<LoopCounter> counters(c.lines);
        for (unsigned int i = 0; i < c.lines; ++i) {
            CCATimeLine* looping = c.lines == 1 && line->IsLoop() ? line : line->GetChildByIndex(i);
            ASSERT_NE(nullptr, looping);
            counters[i].Observe(looping);
        }
        for (int f = 0; f < 64; ++f) {
            frame(16 * kTick);
        }
        // A second of 64 frames: every loop ended and the next begun.
        const unsigned int loops = 1024 / c.duration;
        for (unsigned int i = 0; i < c.lines; ++i) {
            EXPECT_EQ(loops, counters[i].left) << "line " << i;
            EXPECT_EQ(loops, counters[i].entered) << "line " << i << ": observed after the first";
        }
        EXPECT_EQ(c.lines * (loops + 1), stage->added) << "each pass made its node";
        EXPECT_EQ(0, log.count("CCATimeLine:"));
        line->Stop(true);
    }
}

// After a long frame a loop plays every pass it owes when they make little,
// and keeps its phase and its count when they make more than the step's
// share pays for: each loop is heard, its "Leave" posted, and loops of one
// length started apart stay apart.
TEST_F(StepPassesTest, ALongFrameKeepsEveryLoopItsPhaseAndItsOffset)
{
    // 11,111 nodes a pass: more than a step's share on its own.
    file("ui/big.xml", hostile::layoutInheritFanout(10, 4));
    struct Case {
        const char* name;
        std::string creater;
        bool costly;
    };
    const Case cases[] = {
        {"cheap", "<Creaters><Node><UI><Node/></UI></Node></Creaters>", false},
        {"costly", "<Creaters><Node file=\"ui/big\"/></Creaters>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a and b: 32 ticks, b starting 16 after a; d: 128 ticks.
        file(std::string(c.name) + ".xml",
             "<Root fps=\"1024\"><TimeLine duration=\"1e9\"><Binder><Node/></Binder><Childs>"
             "<TimeLine duration=\"32\" loop=\"true\">" + c.creater + "</TimeLine>"
             "<TimeLine offset=\"16\" duration=\"32\" loop=\"true\">" + c.creater + "</TimeLine>"
             "<TimeLine duration=\"128\" loop=\"true\">" + c.creater + "</TimeLine>"
             "</Childs></TimeLine></Root>");
        stage2d::test::LogCapture log;
        CreaterCountingStage* stage = CreaterCountingStage::create();
        CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine(c.name, stage);
        ASSERT_NE(nullptr, line);
        CCATimeLine* loops[3] = {line->GetChildByIndex(0), line->GetChildByIndex(1), line->GetChildByIndex(2)};
        LoopCounter counters[3];
        for (int i = 0; i < 3; ++i) {
            counters[i].Observe(loops[i]);
        }
        // Four frames of a 64th of a second, one of 2.75 s, four more: 2,944
        // ticks.
        for (int f = 0; f < 4; ++f) {
            frame(16 * kTick);
        }
        const unsigned int before = stage->added;
        frame(2816 * kTick);
        const unsigned int inLongFrame = stage->added - before;
        for (int f = 0; f < 4; ++f) {
            frame(16 * kTick);
        }
        const unsigned int left[3] = {2944 / 32, (2944 - 16) / 32, 2944 / 128};
        const float phase[3] = {0, 16 * kTick, 0};
        const float start[3] = {2944 * kTick, 2928 * kTick, 2944 * kTick};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(left[i], counters[i].left) << "loops heard";
            EXPECT_EQ(left[i] + (i == 1 ? 1 : 0), counters[i].entered) << "b's first came after it was observed";
            EXPECT_TRUE(loops[i]->IsStart());
            EXPECT_EQ(phase[i], loops[i]->GetCurTime()) << "where the clock has it";
            EXPECT_EQ(start[i], loops[i]->GetTimeStart());
        }
        if (c.costly) {
            // Each made its node on its first pass of the long frame only; the
            // rest were heard without their content, with one line.
            EXPECT_LE(inLongFrame, 3u);
            EXPECT_GE(log.count("CCATimeLine: one time line's passes would cost more than"), 1);
        } else {
            EXPECT_EQ((2816 / 32) * 2 + 2816 / 128, inLongFrame) << "every pass the long frame owed, played";
            EXPECT_EQ(0, log.count("CCATimeLine:"));
        }
        line->Stop(true);
    }
}

// The played line itself keeps its phase too: the time of the clock it is
// owed goes to its next pass.
TEST_F(StepPassesTest, APlayedLoopThatCannotCatchUpKeepsItsPhase)
{
    file("ui/big.xml", hostile::layoutInheritFanout(10, 4));
    file("played.xml", "<Root fps=\"1024\"><TimeLine duration=\"32\" loop=\"true\"><Binder><Node/></Binder>"
                       "<Creaters><Node file=\"ui/big\"/></Creaters></TimeLine></Root>");
    stage2d::test::LogCapture log;
    CreaterCountingStage* stage = CreaterCountingStage::create();
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("played", stage);
    ASSERT_NE(nullptr, line);
    LoopCounter counter;
    counter.Observe(line);
    frame(1000 * kTick);
    EXPECT_EQ(1000u / 32, counter.left) << "every loop heard";
    EXPECT_EQ(1, log.count("CCATimeLine: one time line's passes would cost more than"));
    EXPECT_LE(stage->added, 3u) << "the first and the one the step began in, at most";
    frame(10 * kTick);
    EXPECT_EQ(1010u / 32, counter.left);
    EXPECT_TRUE(line->IsStart());
    EXPECT_EQ(1010 % 32 * kTick, line->GetCurTime()) << "where the clock has it";
    line->Stop(true);
}

// Loops far shorter than a step whose passes cost much: a few are played,
// the loops the step owes are heard up to a limit a step, the rest go unheard
// with one line a step; the loop keeps its phase all the same.
TEST_F(StepPassesTest, LoopsPastWhatAStepMayHearGoUnheardWithALine)
{
    static_assert(stage2d::kTimeLineMaxStepUnplayed == 10000, "the log line names it");
    file("ui/big.xml", hostile::layoutInheritFanout(10, 4));
    // 2^20 frames a second: a 64th of a second holds 16,384 loops.
    file("unheard.xml", atBinaryMicroseconds(hostile::timeLineShortLoop("<Creaters><Node file=\"ui/big\"/></Creaters>")));
    stage2d::test::LogCapture log;
    CreaterCountingStage* stage = CreaterCountingStage::create();
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("unheard", stage);
    ASSERT_NE(nullptr, line);
    CCATimeLine* loop = line->GetChildByIndex(0);
    LoopCounter counter;
    counter.Observe(loop);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        counter.left = 0;
        const unsigned int before = stage->added;
        frame(1.0f / 64);
        EXPECT_LE(stage->added - before, 2u) << "played";
        EXPECT_GE(counter.left, 10000u);
        EXPECT_LT(counter.left, 16384u);
        EXPECT_EQ(step, log.count("CCATimeLine: one time line would skip more than 10000 loops in one step; "
                                  "the rest are not heard"));
        EXPECT_FLOAT_EQ(step / 64.0f, loop->GetTimeStart()) << "its phase: a loop begins with the step's end";
    }
    line->Stop(true);
}

// What a pass does, however short its loop, is held to what the tree's
// passes walk and make in a step: passes that make nothing all play (a
// microsecond loop applying a track: 16,384 passes in a 64th of a second),
// those that make a node or walk a hundred children play as many as the
// step's share pays for, and the loops past them are heard unplayed, as many
// as a step may hear.
TEST_F(StepPassesTest, WorkOfOneStepIsHeldToWhatItsPassesWalkAndMake)
{
    struct Case {
        const char* name;
        std::string content;
        bool cheap;
    };
    std::string children = "<Childs>";
    for (int i = 0; i < 100; ++i) {
        children += "<TimeLine duration=\"1e9\"/>";
    }
    children += "</Childs>";
    const Case cases[] = {
        {"affecter",
         "<Tracks><KeyFrameTrack><Affecter><Record tag=\"a\"/></Affecter><Frames><Frame t=\"0\" v=\"1\"/></Frames>"
         "</KeyFrameTrack></Tracks>",
         true},
        {"creater", "<Creaters><Node><UI><Node/></UI></Node></Creaters>", false},
        {"children", children, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(std::string(c.name) + ".xml", atBinaryMicroseconds(hostile::timeLineShortLoop(c.content)));
        stage2d::test::LogCapture log;
        CreaterCountingStage* stage = CreaterCountingStage::create();
        CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine(c.name, stage);
        ASSERT_NE(nullptr, line);
        CCATimeLine* loop = line->GetChildByIndex(0);
        LoopCounter counter;
        counter.Observe(loop);
        for (int step = 1; step <= 2; ++step) {
            SCOPED_TRACE(step);
            stage->added = 0;
            counter.left = 0;
            trace.events.clear();
            frame(1.0f / 64);
            if (c.cheap) {
                EXPECT_EQ(16384u, counter.left) << "every loop heard";
                EXPECT_LE(16384u, trace.events.size()) << "every pass applied its track";
                EXPECT_EQ(0, log.count("CCATimeLine:"));
            } else {
                EXPECT_LT(counter.left, 16384u);
                EXPECT_GE(counter.left, stage2d::kTimeLineMaxStepUnplayed);
                EXPECT_EQ(step, log.count("CCATimeLine: one time line's passes would cost more than"));
                EXPECT_EQ(step, log.count("CCATimeLine: one time line would skip more than"));
            }
            const unsigned int played = stage->added;
            if (played) {
                EXPECT_LE(played, stage2d::kTimeLineStepCost + 1) << "a node costs a unit at least";
                EXPECT_GT(played, 1000u) << "far more than a few passes";
            }
        }
        line->Stop(true);
    }
}

// Each line has a share of its own in every step: a line that spends its
// share holds up no other, and a line played after it plays as it would
// alone.
TEST_F(StepPassesTest, ALinePlayedAfterOneThatSpendsItsShareStillPlays)
{
    file("spender.xml", hostile::timeLineManyLoops(10));
    file("real.xml", "<Root><TimeLine duration=\"100\"><Binder><Node/></Binder><Childs>"
                     "<TimeLine offset=\"0.5\" duration=\"10\"><Tracks><KeyFrameTrack><Affecter><Record tag=\"real\"/>"
                     "</Affecter><Frames><Frame t=\"0\" v=\"1\"/></Frames></KeyFrameTrack></Tracks></TimeLine>"
                     "</Childs></TimeLine></Root>");
    stage2d::test::LogCapture log;
    CCATimeLine* spender = CCATimeLineManager::SharedManager()->PlayTimeLine("spender", CCNode::create());
    CCATimeLine* real = CCATimeLineManager::SharedManager()->PlayTimeLine("real", CCNode::create());
    ASSERT_NE(nullptr, spender);
    ASSERT_NE(nullptr, real);
    PassCounter counter;
    counter.Observe(real->GetChildByIndex(0));
    for (int i = 0; i < 40; ++i) {
        frame(1.0f / 60);
    }
    EXPECT_GE(log.count("CCATimeLine: one time line"), 1) << "the first line spent its share";
    EXPECT_EQ(1u, counter.passes) << "the second line's child entered after its offset";
    ASSERT_FALSE(trace.events.empty()) << "and its track applied";
    EXPECT_EQ("real=1", trace.events.back());
    spender->Stop(true);
    real->Stop(true);
}

// A file whose reading throws is not taken for one being read when it is
// read again (an inheritance cycle).
class ThrowingAffecterElemParser : public CCAAffecterElemParser {
public:
    CCAAffecterClass* CreateAffecterClass() override { throw std::bad_alloc(); }
};
CC_XML_ELEM_PARSER_FACTORY(ThrowingAffecterElemParser);

TEST_F(StepPassesTest, AReadLeftByAnExceptionIsOver)
{
    CCXmlElemParserLibrary* library = CCATimeLineManager::SharedManager()->GetAffecterElemParserLibrary();
    if (!library->CreateElemParser("Throwing")) {
        library->RegistElemParserFactory("Throwing", ThrowingAffecterElemParserFactory::Create());
    }
    file("thrown.xml", "<Root><TimeLine duration=\"1\"><Tracks><KeyFrameTrack><Affecter><Throwing/></Affecter>"
                       "</KeyFrameTrack></Tracks></TimeLine></Root>");
    EXPECT_THROW(CCATimeLineManager::SharedManager()->CreateTimeLineClass("thrown", nullptr), std::bad_alloc);
    file("thrown.xml", "<Root><TimeLine duration=\"1\"/></Root>");
    stage2d::test::LogCapture log;
    EXPECT_NE(nullptr, CCATimeLineManager::SharedManager()->CreateTimeLineClass("thrown", nullptr));
    EXPECT_EQ(0, log.count("inherits in a cycle"));
}

class ReentrantStopTest : public AnimationTest {
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        shared = CCATimeLineManager::SharedManager();
        l = CCATimeLine::Create();
        l->SetName("L");
        l->SetDuration(1);
        first = ProbeTrack::Create(&trace, "t1");
        second = ProbeTrack::Create(&trace, "t2");
        l->AddTrack(first);
        l->AddTrack(second);
        observer = NoteObserver::Attach(l, &trace, "L");
    }

    // How often "L:Leave" was posted.
    int leaves() const
    {
        int n = 0;
        for (const std::string& e : trace.events) {
            n += e == "L:Leave";
        }
        return n;
    }

    CCATimeLineManager* shared = nullptr;
    CCATimeLine* l = nullptr;
    ProbeTrack* first = nullptr;
    ProbeTrack* second = nullptr;
    NoteObserver* observer = nullptr;
};

TEST_F(ReentrantStopTest, StopWithCleanupFromItsOwnLeave)
{
    observer->leaveHook = [this] { l->Stop(true); };
    l->Play(false);
    frame(2);
    EXPECT_EQ("L:Enter t1@0 t2@0 t1@1 t2@1 L:Leave", trace.take());
    EXPECT_EQ(0u, shared->GetRunningNum());
    EXPECT_EQ(1, first->cleanups) << "the clean-up asked for inside Leave runs once, after it";
    EXPECT_TRUE(l->IsEnd());
}

TEST_F(ReentrantStopTest, StopWithCleanupFromItsOwnEnterIsNotStepped)
{
    observer->enterHook = [this] { l->Stop(true); };
    l->Play(false);
    EXPECT_EQ("L:Enter L:Leave", trace.take());
    EXPECT_EQ(0u, shared->GetRunningNum());
    EXPECT_TRUE(l->IsEnd());

    // The same inside an update: entered there, stopped, not stepped.
    CCATimeLine* later = CCATimeLine::Create();
    later->SetDuration(1);
    later->AddTrack(ProbeTrack::Create(&trace, "x"));
    NoteObserver* o = NoteObserver::Attach(later, &trace, "X");
    later->SetEnable(false);
    later->Play(false);
    later->SetEnable(true);
    o->enterHook = [later] { later->Stop(true); };
    frame(0.5f);
    EXPECT_EQ("X:Enter X:Leave", trace.take());
    EXPECT_EQ(0u, shared->GetRunningNum());
}

TEST_F(ReentrantStopTest, StopWithoutCleanupFromItsOwnEnterLeavesItRunningButUnstepped)
{
    observer->enterHook = [this] { l->Stop(false); };
    l->Play(false);
    EXPECT_EQ("L:Enter", trace.take());
    EXPECT_TRUE(l->IsStart());
    EXPECT_FALSE(l->IsPlay());
    frame(0.5f);
    EXPECT_EQ("", trace.take());
}

TEST_F(ReentrantStopTest, StopWithCleanupFromAValueWaitsForTheEndOfTheWalk)
{
    l->Play(false);
    trace.take();
    first->onStep = [this](float cur, float) {
        if (cur > 0) {
            l->Stop(true);
        }
    };
    frame(0.5f);
    EXPECT_EQ("t1@0.5 t2@0.5 L:Leave", trace.take());
    EXPECT_EQ(0u, shared->GetRunningNum());
    EXPECT_TRUE(l->IsEnd());
    EXPECT_EQ(1, second->cleanups);
}

TEST_F(ReentrantStopTest, StopFromAChildsValueStopsTheWholeTreeOnce)
{
    CCATimeLine* child = l->CreateChild();
    child->SetDuration(1);
    ProbeTrack* childTrack = ProbeTrack::Create(&trace, "c");
    child->AddTrack(childTrack);
    NoteObserver::Attach(child, &trace, "C");
    CCATimeLine* sibling = l->CreateChild();
    sibling->SetDuration(1);
    sibling->AddTrack(ProbeTrack::Create(&trace, "s"));
    l->Play(false);
    trace.take();

    childTrack->onStep = [this](float cur, float) {
        if (cur > 0) {
            l->Stop(true);
        }
    };
    frame(0.5f);
    EXPECT_EQ("t1@0.5 t2@0.5 c@0.5 s@0.5 C:Leave L:Leave", trace.take());
    EXPECT_EQ(0u, shared->GetRunningNum());
    EXPECT_EQ(1, childTrack->cleanups);
}

TEST_F(ReentrantStopTest, ChildRemovingItselfFromItsValueIsCleanedAfterItsWalk)
{
    CCATimeLine* child = l->CreateChild();
    child->SetDuration(1);
    ProbeTrack* a = ProbeTrack::Create(&trace, "a");
    ProbeTrack* b = ProbeTrack::Create(&trace, "b");
    child->AddTrack(a);
    child->AddTrack(b);
    NoteObserver::Attach(child, &trace, "C");
    child->retain();
    l->Play(false);
    trace.take();

    a->onStep = [child](float cur, float) {
        if (cur > 0) {
            child->RemoveFromParent(true);
        }
    };
    frame(0.5f);
    EXPECT_EQ("t1@0.5 t2@0.5 a@0.5 b@0.5 C:Leave", trace.take());
    EXPECT_EQ(0u, l->GetChildNum());
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_TRUE(child->IsEnd());
    child->release();
}

TEST_F(ReentrantStopTest, ExternalStopWhoseLeaveStopsAgainLeavesOnce)
{
    CCATimeLine* other = CCATimeLine::Create();
    other->SetDuration(5);
    observer->leaveHook = [this] { l->Stop(true); };
    l->Play(false);
    other->Play(false);
    trace.take();

    l->Stop(true);
    EXPECT_EQ(1, leaves());
    ASSERT_EQ(1u, shared->GetRunningNum());
    EXPECT_EQ(other, shared->GetRunningByIndex(0)) << "the other line is not removed in its place";
}

TEST_F(ReentrantStopTest, LoopingLineStoppedFromItsLeaveIsNotRestarted)
{
    l->SetLoop(true);
    observer->leaveHook = [this] { l->Stop(true); };
    l->Play(false);
    frame(3.5f);
    EXPECT_EQ(1, leaves());
    EXPECT_EQ(0u, shared->GetRunningNum());
}

} // namespace
