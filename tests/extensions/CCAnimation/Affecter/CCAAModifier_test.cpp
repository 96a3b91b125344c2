/*
 * Tests the affecters that change a track's value on its way to its target: scaling, offsets,
 * factors, functions, curves, deltas and the containers that chain them. Many cases go the whole
 * way, from an XML time line played by the manager through the chain to a Record element whose
 * trace is compared as text. The others call ApplyValue directly, which changes the value handed
 * to it in place. Affecters can also drive a parameter of another affecter, or be bound to script
 * objects by id. Wrong input is logged and leaves the value or parameter as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../AnimationTestSupport.h"
#include "CCAnimation/Affecter/CCAABezier.h"
#include "CCAnimation/Affecter/CCAAMath.h"
#include "CCAnimation/Affecter/CCAAModifier.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

class ModifierTest : public AnimationFileTest {
protected:
    // Plays a one-frame key-frame track of the kind through the affecter
    // elements, followed by a recorder "out", inside a container; returns
    // the trace of the first step.
    std::string pipe(const std::string& chain, const std::string& type, const std::string& input)
    {
        // The counter gives each call a file and time line name of its own, so no case can play
        // the time line of an earlier one.
        static int serial = 0;
        const std::string name = "pipe" + std::to_string(++serial);
        file(name + ".xml", "<Root><TimeLine duration=\"1\"><Tracks><KeyFrameTrack type=\"" + type +
                                "\"><Affecter><Container>" + chain +
                                "<Record tag=\"out\"/></Container></Affecter><Frames><Frame t=\"0\" v=\"" + input +
                                "\"/></Frames></KeyFrameTrack></Tracks></TimeLine></Root>");
        // Playing also runs the first step, so the frame at 0 has gone through the chain by the
        // time this returns. An ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(nullptr, CCATimeLineManager::SharedManager()->PlayTimeLine(name, nullptr)) << chain;
        return trace.take();
    }
};

// The chain is XML placed inside the container, the type is the track's kind, the input is the
// frame's text in that kind, and the output is the whole trace expected.
struct PipeCase {
    const char* chain;
    const char* type;
    const char* input;
    const char* output;
};

// The first cases show order: 3 * 2 + 1 is 7, while (3 + 1) * 2 is 8. A nested container works on
// a copy, so its recorder sees 7 while the outer one still sees 3.
TEST_F(ModifierTest, ValuesFlowThroughModifierPipelines)
{
    // An int of 7 scaled by 0.5 is 3.5, cut to 3. Math leaves a point alone, and Math2 gives each
    // of two numbers its own function, a missing one changing nothing. Circle turns two angles
    // into the cosine of the first and the sine of the second: pi and pi/2 give -1 and 1, which
    // scaled by 10 and moved by 100 are 90 and 110.
    const PipeCase cases[] = {
        // order matters, and the value a container hands on is its own copy
        { "<Scale scale=\"2\"/><Offset offset=\"1\"/>", "float", "3", "out=7" },
        { "<Offset offset=\"1\"/><Scale scale=\"2\"/>", "float", "3", "out=8" },
        { "<Container><Scale scale=\"2\"/><Offset offset=\"1\"/><Record tag=\"in\"/></Container>", "float", "3",
          "in=7 out=3" },
        { "<Container><Scale scale=\"3\"/></Container><Offset offset=\"1\"/>", "float", "2", "out=3" },
        { "<Container/>", "float", "3", "out=3" },
        // Scale: every component, integers truncated, no numbers no change
        { "<Scale scale=\"0.5\"/>", "int", "7", "out=3" },
        { "<Scale scale=\"2\"/>", "string", "abc", "out=abc" },
        { "<Scale scale=\"2\"/>", "bool", "true", "out=true" },
        { "<Scale scale=\"-1\"/>", "rect", "1,2,3,4", "out=-1,-2,-3,-4" },
        { "<Scale scale=\"nothing\"/>", "float", "3", "out=0" },
        // Offset and Mul read their text in the track's kind
        { "<Offset offset=\"10,-5\"/>", "point", "1,2", "out=11,-3" },
        { "<Offset offset=\"10,-5\"/>", "float", "1", "out=11" },
        { "<Mul/>", "float", "3", "out=3" },
        { "<Mul mul=\"2,3\"/>", "size", "4,5", "out=8,15" },
        { "<Mul mul=\"2,0,1\"/>", "color", "100,100,100", "out=200,0,100" },
        // Math, Math2, Circle
        { "<Math func=\"pow2\"/>", "float", "3", "out=9" },
        { "<Math func=\"abs\"/>", "float", "-2.5", "out=2.5" },
        { "<Math func=\"floor\"/>", "float", "-1.5", "out=-2" },
        { "<Math func=\"log10\"/>", "float", "1000", "out=3" },
        { "<Math func=\"sqrt\"/>", "point", "4,9", "out=4,9" },
        { "<Math2 func2=\"sqrt\"/>", "point", "4,9", "out=4,3" },
        { "<Math2 func1=\"pow2\" func2=\"abs\"/>", "size", "-3,-4", "out=9,4" },
        { "<Circle/>", "point", "0,1.5707964", "out=1,1" },
        { "<Circle/>", "size", "3.1415927,0", "out=-1,0" },
        { "<Circle/>", "rect", "1,2,3,4", "out=1,2,3,4" },
        // a point on a circle of radius 10 around (100, 100)
        { "<Circle/><Scale scale=\"10\"/><Offset offset=\"100,100\"/>", "point", "3.1415927,1.5707964",
          "out=90,110" },
        // Bezier curves: t is not clamped
        { "<Bezier start=\"10\" end=\"20\"/>", "float", "0", "out=10" },
        { "<Bezier start=\"10\" end=\"20\"/>", "float", "0.5", "out=15" },
        { "<Bezier start=\"10\" end=\"20\"/>", "float", "1", "out=20" },
        { "<Bezier start=\"10\" end=\"20\"/>", "float", "2", "out=30" },
        { "<Bezier start=\"10\" end=\"20\"/>", "point", "1,2", "out=1,2" },
        { "<Bezier2 start=\"0\" ctrl1=\"1\" end=\"0\"/>", "float", "0.5", "out=0.5" },
        { "<Bezier2 start=\"2\" ctrl1=\"4\" end=\"10\"/>", "float", "0.25", "out=3.25" },
        { "<Bezier3 start=\"0\" ctrl1=\"0\" ctrl2=\"1\" end=\"1\"/>", "float", "0", "out=0" },
        { "<Bezier3 start=\"0\" ctrl1=\"0\" ctrl2=\"1\" end=\"1\"/>", "float", "0.5", "out=0.5" },
        { "<Bezier3 start=\"0\" ctrl1=\"0\" ctrl2=\"1\" end=\"1\"/>", "float", "1", "out=1" },
        { "<Bezier3 start=\"1\" ctrl1=\"2\" ctrl2=\"3\" end=\"5\"/>", "float", "0.25", "out=1.766" },
        { "<Bezier3/>", "float", "0.7", "out=0" },
        // a float track from 0 to 1 eased between 100 and 200
        { "<Bezier3 start=\"0\" ctrl1=\"0\" ctrl2=\"1\" end=\"1\"/><Scale scale=\"100\"/><Offset offset=\"100\"/>",
          "float", "0.25", "out=115.6" },
    };
    // Curves are weighted sums with the value as t. Bezier2 of 2, 4, 10 at 0.25 is 1.125 + 1.5 +
    // 0.625 = 3.25. Bezier3 of 0, 0, 1, 1 at 0.25 is 0.15625, which scaled and moved is 115.625.
    // The trace shows four significant digits, hence 115.6, and 1.766 for 1.765625.
    for (const PipeCase& c : cases) {
        EXPECT_EQ(c.output, pipe(c.chain, c.type, c.input)) << c.chain << " on " << c.type << " " << c.input;
    }
}

TEST_F(ModifierTest, UnknownNamesAndWrongKindsAreLoggedAndPassUnchanged)
{
    stage2d::test::LogCapture log;
    EXPECT_EQ("out=3", pipe("<Math func=\"Sin\"/>", "float", "3"));
    EXPECT_TRUE(log.contains("unsupported math function Sin"));

    // The kind decides here, not the function name: a float has one number, so Math2 leaves it
    // alone although sqrt is a function it knows.
    EXPECT_EQ("out=3", pipe("<Math2 func1=\"sqrt\"/>", "float", "3"));
    EXPECT_TRUE(log.contains("CCAAMath2 takes only values of 2 numbers"));

    // a point text without a comma leaves the copy of the first value
    EXPECT_EQ("out=2,4", pipe("<Offset offset=\"7\"/>", "point", "1,2"));

    // An unknown attribute does not disable its element, and an unknown element does not break the
    // chain: 1.5 is still doubled.
    EXPECT_EQ("out=3", pipe("<Scale scale=\"2\" size=\"9\"/><Unknown/>", "float", "1.5"));
    EXPECT_TRUE(log.contains("element <Scale> has an unknown attribute size"));
}

// Delta replaces each value with its difference from the one before, so 1, 4, 6 come out as 1, 3,
// 2. Entering the track forgets the previous value, which is why the second round begins with a
// whole 1 and not with 1 - 6.
TEST_F(ModifierTest, DeltaPassesChangesAndStartsAfreshAtEachEntry)
{
    CCAADelta* delta = CCAADelta::Create();
    CCValueFloat v;
    std::string out;
    for (int round = 0; round < 2; ++round) {
        delta->OnTrackEnter(nullptr);
        EXPECT_EQ(nullptr, delta->GetLastApplyValue());
        for (float f : { 1.0f, 4.0f, 6.0f }) {
            v.m_value = f;
            delta->ApplyValue(0, v);
            out += num(v.m_value) + " ";
        }
    }
    EXPECT_EQ("1 3 2 1 3 2 ", out);
    ASSERT_NE(nullptr, delta->GetLastApplyValue());
    // What is remembered is the value as it came in, 6, not the difference 2 that was passed on.
    EXPECT_EQ("6", valueText(*delta->GetLastApplyValue()));
}

// Delta keeps a separate value for each kind and reuses it, so a pointer from GetLastApplyValue
// stays valid when another kind arrives or the track is entered again. Its content does change
// with the next value of its kind.
TEST_F(ModifierTest, DeltaKeepsTheValueItHandedOutWhileItLives)
{
    CCAADelta* delta = CCAADelta::Create();
    CCValueFloat two(2), five(5);
    CCValuePoint point(1, 1);
    delta->ApplyValue(0, two);
    CCValue* handedOut = delta->GetLastApplyValue();
    ASSERT_NE(nullptr, handedOut);

    delta->ApplyValue(0, point);
    EXPECT_EQ("point", std::string(delta->GetLastApplyValue()->GetTypeString())) << "another kind is current";
    delta->OnTrackEnter(nullptr);
    EXPECT_EQ(nullptr, delta->GetLastApplyValue());
    EXPECT_EQ("2", valueText(*handedOut)) << "still there after another kind and an entry";

    delta->ApplyValue(0, five);
    EXPECT_EQ(handedOut, delta->GetLastApplyValue()) << "the value of the kind comes back";
    EXPECT_EQ("5", valueText(*handedOut));
    // Had the entry not cleared the previous value, this would be 5 - 2 = 3.
    EXPECT_EQ("5", valueText(five)) << "the first value after an entry passes whole";
}

// Each driver adds the value it receives to a parameter of its target affecter: the offset, the
// factor or the scale. The value itself goes on unchanged.
TEST_F(ModifierTest, ParametersDrivenByOtherAffecters)
{
    CCValueFloat two(2), three(3), half(0.5f);

    CCAAOffset* offset = CCAAOffset::Create();
    // Text has no kind until a value arrives to read it for, so it is just held for now. The 2
    // therefore takes its place, and the result is not 102.
    offset->SetOffsetWithString("100");
    CCAAOffsetOffset* offsetOffset = CCAAOffsetOffset::Create(offset);
    offsetOffset->ApplyValue(0, two);
    ASSERT_NE(nullptr, offset->GetOffset());
    EXPECT_EQ("2", valueText(*offset->GetOffset())) << "the first value replaces text not read yet";
    offsetOffset->ApplyValue(0, three);
    EXPECT_EQ("5", valueText(*offset->GetOffset()));
    EXPECT_EQ("2", valueText(two)) << "the driving value is not changed";

    CCAAMul* mul = CCAAMul::Create();
    CCAAMulMul* mulMul = CCAAMulMul::Create(mul);
    mulMul->ApplyValue(0, two);
    mulMul->ApplyValue(0, three);
    // 2 and 3 give 5 and not 6, although the parameter is a factor.
    EXPECT_EQ("5", valueText(*mul->GetMul())) << "a factor accumulates by addition";

    CCAAScale* scale = CCAAScale::Create();
    CCAAScaleScale* scaleScale = CCAAScaleScale::Create(scale);
    scaleScale->ApplyValue(0, half);
    // A scale starts at 1, so the first half makes 1.5.
    EXPECT_FLOAT_EQ(1.5f, scale->GetScale());
    scaleScale->ApplyValue(0, half);
    EXPECT_FLOAT_EQ(2.0f, scale->GetScale());

    // Breaches are logged and not applied; the program goes on.
    stage2d::test::LogCapture log;
    // The parameter holds floats by now, so a point cannot be added to it. The log checks below
    // quote the asserted expressions word for word, so renaming a variable in one of them breaks
    // this test.
    CCValuePoint point(1, 1);
    mulMul->ApplyValue(0, point);
    EXPECT_EQ("5", valueText(*mul->GetMul()));
    EXPECT_TRUE(log.contains("Assert failed: pValue->GetType() == var.GetType()"));
    scaleScale->ApplyValue(0, point);
    EXPECT_FLOAT_EQ(2.0f, scale->GetScale());
    EXPECT_TRUE(log.contains("Assert failed: var.GetType() == EValueType_Float"));
    // From here each driver is given a target of the wrong class; the cast fails, and that is
    // logged.
    CCAAOffsetOffset::Create(scale)->ApplyValue(0, two);
    EXPECT_TRUE(log.contains("Assert failed: dynamic_cast<CCAAOffset *>(m_pAffecter) != __null"));
    CCAAMulMul::Create(offset)->ApplyValue(0, two);
    EXPECT_TRUE(log.contains("Assert failed: dynamic_cast<CCAAMul *>(m_pAffecter) != __null"));
    CCAAScaleScale::Create(mul)->ApplyValue(0, two);
    EXPECT_TRUE(log.contains("Assert failed: dynamic_cast<CCAAScale *>(m_pAffecter) != __null"));
    // A driver without a target has to survive the call; nothing else is checked.
    CCAAScaleScale::Create(nullptr)->ApplyValue(0, two);
}

// An offset can come as a value or as text, and whichever is set last counts. The value v is
// carried through the whole test: 1 + 5 is 6, 6 + 10 is 16, and 16 * 3 is 48.
TEST_F(ModifierTest, OffsetSettersReplaceEachOther)
{
    CCAAOffset* offset = CCAAOffset::Create(new CCValueFloat(5));
    CCValueFloat v(1);
    offset->ApplyValue(0, v);
    EXPECT_EQ("6", valueText(v));
    offset->SetOffsetWithString("10");
    EXPECT_EQ(nullptr, offset->GetOffset()) << "text drops the value until the next one";
    offset->ApplyValue(0, v);
    EXPECT_EQ("16", valueText(v));
    // The text was read when the value came through, so there is an offset to hold again. Setting
    // that same pointer must not destroy it on the way.
    CCValue* held = offset->GetOffset();
    offset->SetOffset(held);
    EXPECT_EQ(held, offset->GetOffset()) << "setting the value held keeps it";

    CCAAMul* mul = CCAAMul::Create(new CCValueFloat(3));
    mul->ApplyValue(0, v);
    EXPECT_EQ("48", valueText(v));
}

// An empty container returns null for its children, and removing from it does nothing, even with
// an index out of range.
TEST_F(ModifierTest, ContainerListOperations)
{
    CCAAContainer* c = CCAAContainer::Create();
    EXPECT_EQ(0u, c->GetChildNum());
    EXPECT_EQ(nullptr, c->GetFirstChild());
    EXPECT_EQ(nullptr, c->GetChildAt(0));
    CCValueFloat v(3);
    c->ApplyValue(0, v);
    c->RemoveLastChild();
    c->RemoveChildAt(4);

    CCAAScale* a = CCAAScale::Create(2);
    CCAAScale* b = CCAAScale::Create(3);
    CCAAScale* d = CCAAScale::Create(5);
    c->AddChild(a);
    c->AddChild(b);
    // A null child is ignored, so the count below is 3 and not 4.
    c->AddChild(nullptr);
    c->AddChild(d);
    EXPECT_EQ(3u, c->GetChildNum());
    EXPECT_EQ(a, c->GetFirstChild());
    EXPECT_EQ(d, c->GetLastChild());
    c->RemoveChild(b);
    // Removing the middle child closes the gap: the last one moves from index 2 to 1.
    EXPECT_EQ(d, c->GetChildAt(1));
    c->RemoveLastChild();
    EXPECT_EQ(a, c->GetLastChild());
    c->RemoveChildAt(0);
    EXPECT_EQ(0u, c->GetChildNum());
    c->AddChild(a);
    c->RemoveAllChild();
    EXPECT_EQ(0u, c->GetChildNum());
    // The value went through the container while it was still empty, so it is unchanged.
    EXPECT_EQ("3", valueText(v));
}

TEST_F(ModifierTest, StepTrackModifierLeavesItsFramesAlone)
{
    // A modifier directly under a step track changes only what it is handed:
    // every loop starts from the frame as written.
    CCATStepValue* track = CCATStepValue::Create(EValueType_Float);
    track->AddKeyFrameFromString(0, "3");
    CCAAScale* scale = CCAAScale::Create(2);
    track->SetAffecter(scale);
    // If the scale worked on the stored frame, three loops would turn 3 into 6, 12 and 24.
    for (int loop = 0; loop < 3; ++loop) {
        track->Enter();
        track->ElapseTime(0, 0);
        track->Leave();
    }
    EXPECT_EQ("3", valueText(*track->GetKeyFrame(0)->GetValue()));
}

TEST_F(ModifierTest, IdsBindInstancesAsScriptMembers)
{
    installScript();
    // The class has to be known before the time line plays, since its bind attribute names it and
    // the ids become members during play.
    script.classes.insert("Anim");

    file("ids.xml", R"(<Root><TimeLine bind="/Anim" duration="1"><Tracks><KeyFrameTrack>
      <Affecter><Container id="pipe"><Scale id="gain" scale="2"/><Math id="shape" func="abs"/><Record tag="out"/></Container></Affecter>
      <Frames><Frame t="0" v="-4"/></Frames></KeyFrameTrack></Tracks></TimeLine></Root>)");
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("ids", nullptr);
    ASSERT_NE(nullptr, line);
    // The input -4 is doubled to -8 and then made positive by abs.
    EXPECT_EQ("out=8", trace.take());
    std::string bound;
    // Members are keyed by object and name, so for this one time line they come sorted by name,
    // not in the order of the file. The recorder has no id and is not among them.
    for (const auto& member : script.members) {
        bound += member.first.second + ":" + member.second.second + " ";
    }
    EXPECT_EQ("gain:CCAAScale pipe:CCAAContainer shape:CCAAMath ", bound);
    auto gain = script.members.find({ line, "gain" });
    ASSERT_NE(script.members.end(), gain);
    // The pointer bound is the live affecter of the chain, so a script can reach its parameters.
    CCAAScale* scale = dynamic_cast<CCAAScale*>(gain->second.first);
    ASSERT_NE(nullptr, scale);
    EXPECT_FLOAT_EQ(2, scale->GetScale());

    // Without a script class nothing is bound and the chain works alike.
    script.members.clear();
    file("plain.xml", R"(<Root><TimeLine duration="1"><Tracks><KeyFrameTrack>
      <Affecter><Container id="pipe"><Scale id="gain" scale="2"/><Record tag="out"/></Container></Affecter>
      <Frames><Frame t="0" v="-4"/></Frames></KeyFrameTrack></Tracks></TimeLine></Root>)");
    CCATimeLineManager::SharedManager()->PlayTimeLine("plain", nullptr);
    // This chain has no abs, so the sign stays.
    EXPECT_EQ("out=-8", trace.take());
    EXPECT_TRUE(script.members.empty());
}

} // namespace
