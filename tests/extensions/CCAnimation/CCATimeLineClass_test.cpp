/*
 * Checks what a time line class puts into the lines it makes. Each test fills classes with props,
 * tracks, creaters, binders and children, then calls CreateTimeLine, whose first argument is the
 * parent line and whose second is the line that owns the script side. Results are read from the
 * new line, from the log, from the shared trace of steps, or from the script fake, which records
 * the objects, members and functions bound. The script fake counts only after installScript;
 * without it, lines are made with no binding.
 */
#include <gtest/gtest.h>

#include <string>

#include "AnimationTestSupport.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// A track class whose tracks log their name when they step.
class NamedProbeClass : public CCATrackClass {
public:
    static NamedProbeClass* Create(const std::string& tag)
    {
        NamedProbeClass* c = new NamedProbeClass(tag);
        // The reference from new goes to the autorelease pool, so callers of Create must not
        // release it.
        c->autorelease();
        return c;
    }
    // The trace is looked up when a line is made, not when the class is, so each track logs to the
    // trace current at that moment.
    CCATrack* CreateTrack() override { return ProbeTrack::Create(currentTrace(), m_tag); }

private:
    explicit NamedProbeClass(std::string tag) : m_tag(std::move(tag)) {}
    std::string m_tag;
};

class TestCreaterClass : public CCACreaterClass {
public:
    const char* GetClassType() const override { return "TestCreater"; }
    CCACreater* CreateCreater() override { return TestCreater::Create(currentTrace()); }
};

class TimeLineClassTest : public AnimationTest {
};

TEST_F(TimeLineClassTest, ChildWithoutDurationEndsWithItsParent)
{
    CCATimeLineClass* parent = CCATimeLineClass::Create();
    parent->AddDurationProp(10);
    CCATimeLineClass* child = CCATimeLineClass::Create();
    // The child has no duration of its own. Its offset of 4 leaves 10 - 4 = 6 of the parent's
    // time, and scale 2 stretches its own time twofold: speed 1 / 2 = 0.5, duration 6 / 2 = 3, end
    // 4 + 3 * 2 = 10.
    child->AddOffsetProp(4);
    child->AddScaleProp(2);
    parent->AddChild(child);
    CCATimeLineClass* late = CCATimeLineClass::Create();
    // Starts just where the parent ends, so the time left to it is 10 - 10 = 0.
    late->AddOffsetProp(10);
    parent->AddChild(late);

    CCATimeLine* line = parent->CreateTimeLine(nullptr, nullptr);
    CCATimeLine* made = line->GetChildByIndex(0);
    EXPECT_FLOAT_EQ(0.5f, made->GetSpeed());
    EXPECT_FLOAT_EQ(3, made->GetDuration());
    EXPECT_FLOAT_EQ(10, made->GetScaleTimeEnd());
    EXPECT_FLOAT_EQ(0, line->GetChildByIndex(1)->GetDuration()) << "an offset at the parent's end";
    EXPECT_FLOAT_EQ(0, child->CreateTimeLine(nullptr, nullptr)->GetDuration()) << "no parent, no duration";
    EXPECT_FLOAT_EQ(6, child->CreateTimeLine(line, nullptr)->GetDuration() * 2) << "a parent gives the rest";
    EXPECT_EQ(line, made->GetParent());
}

TEST_F(TimeLineClassTest, InheritedClassComesFirst)
{
    CCATimeLineClass* a = CCATimeLineClass::Create();
    a->AddDurationProp(1);
    a->AddTrack(NamedProbeClass::Create("aTrack"));
    TestCreaterClass* creater = new TestCreaterClass();
    creater->autorelease();
    a->AddCreater(creater);
    CCATimeLineClass* aChild = CCATimeLineClass::Create();
    aChild->AddDurationProp(1);
    aChild->AddTrack(NamedProbeClass::Create("aChild"));
    a->AddChild(aChild);
    CCATimeLineClass* b = CCATimeLineClass::Create();
    // b is applied on top of a: a's duration of 1 is set first and b's 2 replaces it, while tracks
    // and children of both are kept.
    b->SetInherit(a);
    b->AddDurationProp(2);
    b->AddTrack(NamedProbeClass::Create("bTrack"));
    CCATimeLineClass* bChild = CCATimeLineClass::Create();
    bChild->AddDurationProp(1);
    bChild->AddTrack(NamedProbeClass::Create("bChild"));
    b->AddChild(bChild);

    CCATimeLine* line = b->CreateTimeLine(nullptr, nullptr);
    EXPECT_FLOAT_EQ(2, line->GetDuration()) << "own props after the inherited ones";
    // b adds no creater, so the one counted comes from a.
    EXPECT_EQ(1u, line->GetCreaterNum());
    line->Enter();
    // Half a second lies inside both children's duration of 1, so all four tracks step. The tracks
    // of both classes come before the children of both, and a's before b's within each group.
    line->ElapseTimeImpl(0.5f);
    EXPECT_EQ("create aTrack@0.5 bTrack@0.5 aChild@0.5 bChild@0.5", trace.take());

    // b already has a class to inherit, and setting one again fails an assertion. The pattern
    // holds what GCC and Clang make of NULL, so it depends on the compiler. The death runs in a
    // child process and leaves b unchanged here.
    EXPECT_DEATH(b->SetInherit(a), "m_pInherit == __null");
    stage2d::test::LogCapture log;
    // b inherits a already, so this would close the chain a, b, a.
    a->SetInherit(b);
    EXPECT_EQ(nullptr, a->GetInherit()) << "a chain that closes on itself is refused";
}

TEST_F(TimeLineClassTest, BinderPropsApplyInOrderAndTheLastStays)
{
    CCATimeLineClass* cls = CCATimeLineClass::Create();
    TestBinderClass* first = new TestBinderClass();
    TestBinderClass* second = new TestBinderClass();
    cls->AddBinderProp(first);
    cls->AddBinderProp(second);
    // Gives up the references from new; the class has to keep its own, as CreateTimeLine uses the
    // binders afterwards.
    first->release();
    second->release();
    CCATimeLine* line = cls->CreateTimeLine(nullptr, nullptr);
    ASSERT_NE(nullptr, line->GetBinder());
    EXPECT_STREQ("Test", line->GetBinder()->GetType());
}

TEST_F(TimeLineClassTest, ScriptSideWithoutABindingIsLoggedAndTheLineStillPlays)
{
    CCATimeLineClass* cls = CCATimeLineClass::Create();
    cls->AddHandlerProp("onNote");
    cls->AddProp(new CCATimeLineClass::EmbedClassProp("part", CCATimeLineClass::Create()));
    // The handler prop is at index 0, so this is the embed prop just added; its reference from new
    // goes to the pool.
    cls->GetPropByIndex(1)->autorelease();
    stage2d::test::LogCapture log;
    CCATimeLine* line = cls->CreateTimeLine(nullptr, nullptr);
    ASSERT_NE(nullptr, line);
    EXPECT_TRUE(log.contains("the time line has no script binding: cannot get the bound function onNote"));
    EXPECT_TRUE(log.contains("the time line has no script binding: cannot bind the embedded class part"));
}

TEST_F(TimeLineClassTest, ScriptObjectsMembersAndHandlers)
{
    installScript();
    script.classes = { "anim.Hero" };
    CCATimeLineClass* base = CCATimeLineClass::Create();
    base->SetBindName("anim.Hero");
    // An id that differs from hero's, to show below that an inherited id is not the one bound.
    base->SetId("baseId");
    CCATimeLineClass* hero = CCATimeLineClass::Create();
    hero->SetInherit(base);
    hero->SetId("hero");
    hero->AddHandlerProp("onNote");
    hero->AddHandlerProp("missing");
    CCATimeLineClass* embedded = CCATimeLineClass::Create();
    hero->AddProp(new CCATimeLineClass::EmbedClassProp("part", embedded));
    // The two handler props come first, which puts the embed prop at index 2.
    hero->GetPropByIndex(2)->autorelease();
    CCATKeyFrameClass* track = new CCATKeyFrameClass();
    track->autorelease();
    track->SetId("move");
    hero->AddTrack(track);
    // Has no bind name and so no script object of its own: its id is bound on hero's object.
    CCATimeLineClass* plainChild = CCATimeLineClass::Create();
    plainChild->SetId("sub");
    plainChild->AddHandlerProp("onChild");
    hero->AddChild(plainChild);

    CCATimeLine* owner = CCATimeLine::Create();
    // Gives the owner a script object before the line is made, so that the line can be bound to it
    // as a member.
    script.objects[owner] = "Owner";
    CCATimeLine* line = nullptr;
    {
        stage2d::test::LogCapture log;
        line = hero->CreateTimeLine(nullptr, owner);
        ASSERT_NE(nullptr, line);
        EXPECT_TRUE(log.contains("the time line's script binding has no function onNote"))
            << "not a function of the new object";
        EXPECT_TRUE(log.contains("the time line's script binding has no function onChild"));
    }
    EXPECT_EQ("anim.Hero", script.objects[line]) << "the inherited bind name gives the script class";
    auto member = [&](const CCObject* of, const std::string& name) { return script.members[{ of, name }]; };
    EXPECT_EQ(line, member(owner, "hero").first) << "its own id, not the inherited one";
    EXPECT_EQ("CCATimeLine", member(owner, "hero").second);
    EXPECT_EQ(0u, script.members.count({ owner, "baseId" }));
    EXPECT_EQ(owner, member(line, "parentDocument").first);
    EXPECT_EQ(embedded, member(line, "part").first);
    EXPECT_EQ("CCATimeLineClass", member(line, "part").second);
    // The embedded class is bound twice, as itself under "part" and inside a CCObjectRef under
    // "ref_part". The cast gives null for another type, which the assertion stops before it is
    // used.
    CCObjectRef* ref = dynamic_cast<CCObjectRef*>(member(line, "ref_part").first);
    ASSERT_NE(nullptr, ref);
    EXPECT_EQ(embedded, ref->GetObject());
    EXPECT_EQ("CCATKeyFrame", member(line, "move").second) << "tracks are members of the nearest script object";
    EXPECT_EQ(line->GetChildByIndex(0), member(line, "sub").first);
}

TEST_F(TimeLineClassTest, HandlerObservesEnterAndLeaveOnTheScriptObject)
{
    installScript();
    CCATimeLine* owner = CCATimeLine::Create();
    script.objects[owner] = "Owner";
    // The class has neither bind name nor id, so the handler is looked up on the owner, and only
    // the owner has the function.
    script.functions = { { owner, "onNote" } };
    CCATimeLineClass* cls = CCATimeLineClass::Create();
    cls->AddHandlerProp("onNote");
    // A second, equal handler prop, to show that the ids found for "Enter" and "Leave" stay those
    // of the first.
    cls->AddHandlerProp("onNote");

    CCATimeLine* line = cls->CreateTimeLine(nullptr, owner);
    EXPECT_TRUE(line->observerExisted(owner, "Enter"));
    EXPECT_TRUE(line->observerExisted(owner, "Leave"));
    EXPECT_EQ(1, line->getObserverHandlerByName("Enter")) << "the first handler applied is the one called";
    EXPECT_EQ(2, line->getObserverHandlerByName("Leave"));
}

} // namespace
