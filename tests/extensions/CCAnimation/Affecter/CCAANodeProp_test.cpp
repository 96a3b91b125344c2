/*
 * Checks how affecters write animated values into nodes, and how time line binders pick the node
 * to write to. The early tests call ApplyValue by hand on a fresh affecter and read the node back,
 * covering increments, absolute values, wrapping to a byte and refused input. The later ones write
 * XML into the fixture's temporary folder, play it through the shared manager and step the
 * scheduler with frame(), so that entering, looping and leaving drive the node lookup. Refusals
 * are checked through LogCapture, which has to exist before the call whose message is expected.
 * The fake script side has to be installed before a line that looks up members is played.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../AnimationTestSupport.h"
#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/Binder/CCABSound.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "base_nodes/CCNode.h"
#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCInteger.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Counts the visibility setter.
class CountingNode : public CCNodeRGBA {
public:
    static CountingNode* create()
    {
        CountingNode* node = new CountingNode();
        node->init();
        node->autorelease();
        return node;
    }
    // Counts before forwarding, so a call that repeats the current value counts too. That lets a
    // test tell a skipped call from a redundant one.
    void setVisible(bool visible) override
    {
        ++visibleCalls;
        CCNodeRGBA::setVisible(visible);
    }
    int visibleCalls = 0;
};

// num() prints four significant digits, so positions compare as short text such as "11,-3" and
// tiny float errors disappear.
std::string pos(CCNode* n)
{
    return num(n->getPositionX()) + "," + num(n->getPositionY());
}

// to_string takes the channels as integers, so a byte of 44 reads "44" and not as a character.
std::string rgb(const ccColor3B& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class NodePropTest : public AnimationFileTest {
protected:
    // The node gets a script object with the members.
    void scriptObject(CCNode* node, std::initializer_list<std::pair<std::string, CCNode*>> members)
    {
        // The node needs an entry in objects as well as its members: the lookup reports a missing
        // object and a missing member with different messages, and tests remove them separately.
        script.objects[node] = "Panel";
        for (const auto& m : members) {
            script.members[{ node, m.first }] = { m.second, "CCNode" };
        }
    }
};

// Applies the values in order at time 0. With increments they add up, so { 10, 20 } moves a
// property by 30; with absolute values only the last one shows.
template <class Affecter>
void feed(Affecter* affecter, std::initializer_list<float> values)
{
    for (float f : values) {
        CCValueFloat v(f);
        affecter->ApplyValue(0, v);
    }
}

// One table drives all float properties through the same steps; a new property needs only a row
// with its maker and its getter.
TEST_F(NodePropTest, FloatPropertiesAsIncrementsOrAbsoluteValues)
{
    struct Case {
        const char* what;
        std::function<CCAANodeProp*(CCNode*)> make;
        std::function<float(CCNode*)> read;
    };
    const Case cases[] = {
        { "posx", [](CCNode* n) { return CCAANodePosX::Create(n); }, [](CCNode* n) { return n->getPositionX(); } },
        { "posy", [](CCNode* n) { return CCAANodePosY::Create(n); }, [](CCNode* n) { return n->getPositionY(); } },
        { "rotx", [](CCNode* n) { return CCAANodeRotationX::Create(n); },
          [](CCNode* n) { return n->getRotationX(); } },
        { "roty", [](CCNode* n) { return CCAANodeRotationY::Create(n); },
          [](CCNode* n) { return n->getRotationY(); } },
        { "scalex", [](CCNode* n) { return CCAANodeScaleX::Create(n); }, [](CCNode* n) { return n->getScaleX(); } },
        { "scaley", [](CCNode* n) { return CCAANodeScaleY::Create(n); }, [](CCNode* n) { return n->getScaleY(); } },
        { "skewx", [](CCNode* n) { return CCAANodeSkewX::Create(n); }, [](CCNode* n) { return n->getSkewX(); } },
        { "skewy", [](CCNode* n) { return CCAANodeSkewY::Create(n); }, [](CCNode* n) { return n->getSkewY(); } },
        { "rotation", [](CCNode* n) { return CCAANodeRotation::Create(n); },
          [](CCNode* n) { return n->getRotation(); } },
        { "scale", [](CCNode* n) { return CCAANodeScale::Create(n); }, [](CCNode* n) { return n->getScale(); } },
    };
    for (const Case& c : cases) {
        // A fresh node for each row keeps one property's changes out of the next row's start
        // value.
        CCNode* node = CCNode::create();
        CCAANodeProp* affecter = c.make(node);
        // The start is read and not assumed to be 0, because scale begins at 1: there the
        // increments end at 31, while a position ends at 30.
        const float start = c.read(node);
        feed(affecter, { 10, 20 });
        EXPECT_FLOAT_EQ(start + 30, c.read(node)) << c.what << " adds by default";
        affecter->SetApplyWithDelta(false);
        // The same two values now replace each other, so the result is 20 whatever the increments
        // left behind.
        feed(affecter, { 10, 20 });
        EXPECT_FLOAT_EQ(20, c.read(node)) << c.what << " absolute";
    }

    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(1, 2));
    CCAANodePos* position = CCAANodePos::Create(node);
    // As an increment the step takes (1, 2) to (11, -3); as an absolute value it becomes the
    // position itself.
    CCValuePoint step(10, -5);
    position->ApplyValue(0, step);
    EXPECT_EQ("11,-3", pos(node));
    position->SetApplyWithDelta(false);
    position->ApplyValue(0, step);
    EXPECT_EQ("10,-5", pos(node));
}

TEST_F(NodePropTest, RotationAndScaleIncrementsKeepADifferenceBetweenAxes)
{
    CCNode* node = CCNode::create();
    // The axes differ on purpose. Adding 0.5 to each gives 1.5 and 2.5; writing one common scale
    // to both would lose the difference.
    node->setScaleX(1);
    node->setScaleY(2);
    feed(CCAANodeScale::Create(node), { 0.5f });
    EXPECT_FLOAT_EQ(1.5f, node->getScaleX());
    EXPECT_FLOAT_EQ(2.5f, node->getScaleY());
    node->setScale(1);
    feed(CCAANodeScale::Create(node), { 0.5f });
    EXPECT_FLOAT_EQ(1.5f, node->getScaleX());
    EXPECT_FLOAT_EQ(1.5f, node->getScaleY());

    node->setRotationX(10);
    node->setRotationY(20);
    feed(CCAANodeRotation::Create(node), { 5 });
    EXPECT_FLOAT_EQ(15, node->getRotationX());
    EXPECT_FLOAT_EQ(25, node->getRotationY());
}

TEST_F(NodePropTest, OpacityGathersFractionsAndWrapsToEightBits)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    node->setOpacity(100);
    CCAANodeOpacity* opacity = CCAANodeOpacity::Create(node);
    std::string seen;
    // The sums are 0.4, 0.8 and 1.2. Opacity is whole, so nothing shows until the gathered
    // fraction passes 1; dropping fractions at each step would leave it at 100 for good.
    for (int i = 0; i < 3; ++i) {
        feed(opacity, { 0.4f });
        seen += std::to_string(node->getOpacity()) + " ";
    }
    EXPECT_EQ("100 100 101 ", seen);
    feed(opacity, { 200 });
    EXPECT_EQ(45, node->getOpacity()) << "(101 + 200) modulo 256";
    // The whole part is cut toward zero, to -50, and 45 - 50 = -5 wraps to 251. Rounding down
    // would give 250.
    feed(opacity, { -50.5f });
    EXPECT_EQ(251, node->getOpacity());

    opacity->SetApplyWithDelta(false);
    // Absolute values lose their fraction and then wrap: 300 - 256 = 44, and -1 becomes 255. The
    // last pair leaves the opacity at 7, which the check after the wrong kind relies on.
    const std::pair<float, int> absolute[] = { { 255.9f, 255 }, { 256, 0 }, { 300, 44 }, { -1, 255 }, { 7.99f, 7 } };
    for (const auto& a : absolute) {
        feed(opacity, { a.first });
        EXPECT_EQ(a.second, node->getOpacity()) << a.first;
    }

    // No colour protocol, another kind: skipped without a word.
    stage2d::test::LogCapture log;
    feed(CCAANodeOpacity::Create(CCNode::create()), { 10 });
    // An integer value is not converted, although it is a number: this affecter reacts to the
    // float kind.
    CCValueInt wrong(3);
    opacity->ApplyValue(0, wrong);
    EXPECT_EQ(7, node->getOpacity());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(NodePropTest, ColourAbsoluteOrGatheredPerChannel)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    CCAANodeColor* colour = CCAANodeColor::Create(node);
    colour->SetApplyWithDelta(false);
    CCValueColor value;
    // Each channel is cut and wrapped by itself: 300 gives 44, -1 gives 255 and 12.7 gives 12.
    value.r = 300;
    value.g = -1;
    value.b = 12.7f;
    colour->ApplyValue(0, value);
    EXPECT_EQ("44,255,12", rgb(node->getColor()));

    node->setColor(ccc3(250, 0, 10));
    colour->SetApplyWithDelta(true);
    // Red is 250 + 10 = 260, which wraps to 4 with 0.5 kept; green keeps 0.5; blue is 10 - 20 =
    // -10, or 246. The 0.7 cut from the absolute blue is not carried over, or blue would end at
    // 247.
    value.r = 10.5f;
    value.g = 0.5f;
    value.b = -20;
    colour->ApplyValue(0, value);
    EXPECT_EQ("4,0,246", rgb(node->getColor()));
    // The second halves complete the kept ones, so red and green each rise by 1. Blue has nothing
    // waiting and stays.
    value.r = 0.5f;
    value.g = 0.5f;
    value.b = 0;
    colour->ApplyValue(0, value);
    EXPECT_EQ("5,1,246", rgb(node->getColor()));
}

TEST_F(NodePropTest, VisibilityAndInstants)
{
    CountingNode* node = CountingNode::create();
    CCAANodeVisible* visible = CCAANodeVisible::Create(node);
    CCValueBool yes(true), no(false);
    // The node starts visible, so the affecter compares first and leaves the setter alone.
    visible->ApplyValue(0, yes);
    EXPECT_EQ(0, node->visibleCalls) << "already visible";
    visible->ApplyValue(0, no);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(1, node->visibleCalls);

    CCAANodeInstant* instant = CCAANodeInstant::Create(node);
    // The words are case-sensitive: "Show" is of the right kind but is not a known command, so it
    // is logged and the node stays hidden.
    CCValueString show("show"), hide("hide"), wrong("Show");
    instant->ApplyValue(0, show);
    EXPECT_TRUE(node->isVisible());
    instant->ApplyValue(0, hide);
    EXPECT_FALSE(node->isVisible());
    stage2d::test::LogCapture log;
    CCValueInt number(1);
    instant->ApplyValue(0, number);
    EXPECT_TRUE(log.all().empty()) << "another kind is ignored silently";
    instant->ApplyValue(0, wrong);
    EXPECT_FALSE(node->isVisible());
    EXPECT_TRUE(log.contains("Assert failed: invalid node instant data value"));
}

TEST_F(NodePropTest, WrongKindsAndNodesAreLoggedNotApplied)
{
    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(3, 4));
    CCValueFloat f(1);
    CCValueString s("x");
    // A colour is the right kind for the colour affecter, so this value gets past the kind check
    // and fails on the node, which is a plain CCNode.
    CCValueColor c(1, 2, 3);
    struct Case {
        CCAAffecter* affecter;
        CCValue* value;
        const char* message;
    };
    const Case cases[] = {
        { CCAANodePos::Create(node), &f, "invalid node pos data value" },
        { CCAANodePosX::Create(node), &s, "invalid node posx data value" },
        { CCAANodePosY::Create(node), &s, "invalid node posy data value" },
        { CCAANodeRotation::Create(node), &s, "invalid node rotation data value" },
        { CCAANodeRotationX::Create(node), &s, "invlaid node rotationx data value" },
        { CCAANodeRotationY::Create(node), &s, "invlaid node rotationy data value" },
        { CCAANodeScale::Create(node), &s, "invalid node scale data value" },
        { CCAANodeScaleX::Create(node), &s, "invalid node scalex data value" },
        { CCAANodeScaleY::Create(node), &s, "invalid node scaley data value" },
        { CCAANodeSkewX::Create(node), &s, "invalid node skewx data value" },
        { CCAANodeSkewY::Create(node), &s, "invalid node skewy data value" },
        { CCAANodeVisible::Create(node), &f, "invalid node visible data value" },
        { CCAANodeColor::Create(node), &f, "invalid node color data value" },
        { CCAANodeColor::Create(node), &c, "NodeColor Affecter Must Apply with NodeRGBA Node" },
        // the kind is checked before the node
        { CCAANodePosX::Create(nullptr), &s, "invalid node posx data value" },
    };
    for (const Case& k : cases) {
        // A new capture for each row, so that a message from an earlier row cannot satisfy a later
        // one.
        stage2d::test::LogCapture log;
        k.affecter->ApplyValue(0, *k.value);
        EXPECT_TRUE(log.contains(std::string("Assert failed: ") + k.message)) << k.message << "\n" << log.joined();
    }
    // All rows with a node share this one, so these checks show that none of the refused values
    // reached it.
    EXPECT_EQ("3,4", pos(node));
    EXPECT_FLOAT_EQ(1, node->getScale());
    EXPECT_TRUE(node->isVisible());
}

TEST_F(NodePropTest, PointsMoveBetweenNodeSpaces)
{
    CCNode* source = CCNode::create();
    source->setPosition(CCPoint(100, 0));
    CCNode* target = CCNode::create();
    CCValuePoint p(1, 1);
    // The affecter rewrites the value in place and moves no node: (1, 1) inside the source is
    // (101, 1) in the world, and the target still sits at the origin.
    CCAANodeTransformPos::Create(source, target)->ApplyValue(0, p);
    EXPECT_EQ("101,1", valueText(p));

    // Going into the target subtracts its position and divides by its scale: (10 - 0) / 2 = 5 and
    // (10 - 50) / 2 = -20.
    target->setPosition(CCPoint(0, 50));
    target->setScale(2);
    CCValuePoint q(10, 10);
    CCAANodeTransformPos::Create(nullptr, target)->ApplyValue(0, q);
    EXPECT_EQ("5,-20", valueText(q)) << "from the world";
    // A null node stands for world space on its side, so with both null the point passes through
    // unchanged.
    CCAANodeTransformPos* none = CCAANodeTransformPos::Create(nullptr, nullptr);
    none->ApplyValue(0, q);
    EXPECT_EQ("5,-20", valueText(q));
    CCValueFloat f(3);
    none->SetSourceNode(source);
    none->ApplyValue(0, f);
    EXPECT_EQ("3", valueText(f)) << "only points";
    // With only the source set, its position is added: 5 + 100 = 105.
    none->ApplyValue(0, q);
    EXPECT_EQ("105,-20", valueText(q)) << "to the world";
    EXPECT_EQ(source, none->GetSourceNode());
}

// The three tracks cover the ways to choose a node: a member of the bound node's script object,
// the bound node itself when no name is given, and none at all with bind="false".
const char* const kPlayed = R"(<Root><TimeLine duration="2" loop="true">
  <Binder><Node/></Binder>
  <Tracks>
    <KeyFrameTrack><Affecter><NodePosX delta="false" node="hero"/></Affecter>
      <Frames><Frame t="0" v="0"/><Frame t="2" v="20"/></Frames></KeyFrameTrack>
    <KeyFrameTrack><Affecter><NodePosY delta="false"/></Affecter>
      <Frames><Frame t="0" v="5"/></Frames></KeyFrameTrack>
    <KeyFrameTrack><Affecter><NodeScale delta="no" bind="false"/></Affecter>
      <Frames><Frame t="0" v="9"/></Frames></KeyFrameTrack>
  </Tracks>
</TimeLine></Root>)";

TEST_F(NodePropTest, NodesFoundThroughTheBinderAndTheBoundNodesScriptObject)
{
    installScript();
    file("played.xml", kPlayed);
    CCNode* panel = CCNode::create();
    CCNode* hero = CCNode::create();
    CCNode* other = CCNode::create();
    scriptObject(panel, { { "hero", hero } });

    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("played", panel);
    ASSERT_NE(nullptr, line);
    // Halfway between the frames at 0 and 2 seconds, x is 10.
    frame(1);
    EXPECT_EQ("10,0", pos(hero)) << "the member by its name";
    EXPECT_EQ("0,5", pos(panel)) << "the bound node itself";
    EXPECT_FLOAT_EQ(1, panel->getScale()) << "bind false: no node, nothing applied";

    // Each loop looks the member up anew.
    script.members[{ panel, "hero" }] = { other, "CCNode" };
    // The time reaches 2.5 and wraps to 0.5, so the new member gets 5. The old one was first
    // brought to the end of its loop, at 20.
    frame(1.5f);
    EXPECT_EQ("5,0", pos(other));
    EXPECT_EQ("20,0", pos(hero)) << "the last value of the first loop";

    // A bound node without a script object, or without the member: logged.
    stage2d::test::LogCapture log;
    // Lookup happens on entering a loop, so each following step of 2 seconds crosses a loop end
    // (at 4, then at 6) to make the change show.
    script.members.clear();
    frame(2);
    EXPECT_TRUE(log.contains("CCAANodeProp::OnTrackEnter: cannot bind the Node object hero: no such object"));
    script.objects.clear();
    frame(2);
    EXPECT_TRUE(log.contains("CCAANodeProp: the parent Node object is not a valid binding"));
    line->Stop(true);
}

TEST_F(NodePropTest, NodeBinderResolvesItsNameFromTheEnclosingLinesNode)
{
    installScript();
    file("nested.xml", R"(<Root><TimeLine duration="1">
      <Binder><Node/></Binder>
      <Childs><TimeLine duration="1">
        <Binder><Node id="title"/></Binder>
        <Tracks><KeyFrameTrack><Affecter><NodePosX delta="false"/></Affecter>
          <Frames><Frame t="0" v="7"/></Frames></KeyFrameTrack></Tracks>
      </TimeLine></Childs>
    </TimeLine></Root>)");
    CCNode* root = CCNode::create();
    CCNode* panel = CCNode::create();
    root->addChild(panel);
    CCNode* title = CCNode::create();
    // The bound node has no script object; its parent's is searched.
    scriptObject(root, { { "title", title } });

    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("nested", panel);
    ASSERT_NE(nullptr, line);
    // No frame has run yet: playing the line already entered the nested one, resolved the title
    // and applied the frame at time 0.
    CCABNode* binder = dynamic_cast<CCABNode*>(line->GetChildByIndex(0)->GetBinder());
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ("title", binder->GetNodeName());
    EXPECT_EQ(title, binder->GetNode());
    EXPECT_EQ("7,0", pos(title));
    // The extra reference keeps the binder usable after the lines have ended, since it is read
    // again below.
    binder->retain();
    // Taken while the nested line is active, when the binder and the affecter each hold the title.
    // frame() only updates the scheduler and empties no autorelease pool, so the drop of 2 comes
    // from those two.
    const unsigned int held = title->retainCount();
    frame(1);
    EXPECT_EQ(nullptr, binder->GetNode()) << "let go when the nested line left";
    EXPECT_EQ(held - 2, title->retainCount()) << "by the binder and the affecter";
    binder->release();

    // On a top-level line the name binds nothing.
    stage2d::test::LogCapture log;
    CCATimeLine* top = CCATimeLine::Create();
    top->SetBinder(CCABNode::Create(std::string("title")));
    top->Enter();
    top->Leave();
    EXPECT_TRUE(log.contains("CCABNode: a top-level TimeLine cannot bind a Node object"));
    // A child line has a parent to ask, but the parent's binder holds no node, so this is a
    // different failure from the top-level one.
    CCATimeLine* orphan = top->CreateChild();
    orphan->SetBinder(CCABNode::Create(std::string("title")));
    orphan->Enter();
    EXPECT_TRUE(log.contains("CCABNode: no parent Node object found, so no Node object can be bound"));
    orphan->Leave();
    // Now the parent line does supply a node. Panel gets a script object of its own without a
    // title member, and root's is erased, so the search finds an object but not the name.
    top->SetBinder(CCABNode::Create(panel));
    script.objects.erase(root);
    script.objects[panel] = "Panel";
    orphan->Enter();
    EXPECT_TRUE(log.contains("CCABNode: cannot bind the Node object title: no such object"));
    orphan->Leave();
}

TEST_F(NodePropTest, NodeBinderContractsAreLoggedAndChangeNothing)
{
    CCNode* node = CCNode::create();
    CCABNode* binder = CCABNode::Create(node);
    CCATimeLine* line = CCATimeLine::Create();
    line->SetBinder(binder);
    // Entering and leaving twice shows that leaving does not drop a node given by pointer, unlike
    // one found by name.
    for (int i = 0; i < 2; ++i) {
        line->Enter();
        line->Leave();
    }
    EXPECT_EQ(node, binder->GetBindObject()) << "a node given directly stays";

    stage2d::test::LogCapture log;
    // Neither an object that is not a node nor null replaces the bound node.
    binder->SetBindObject(CCInteger::create(3));
    binder->SetBindObject(nullptr);
    EXPECT_EQ(node, binder->GetNode());
    EXPECT_TRUE(log.contains("Assert failed: dynamic_cast<CCNode *>(pObject)"));
    // Setting the name is accepted here; the conflict with the pointer is reported on Enter, and
    // the pointer's node stays bound.
    binder->SetNodeName("both");
    line->Enter();
    EXPECT_TRUE(log.contains("Assert failed: CCABNode: only one of the object pointer and the name can be set"));
    EXPECT_EQ(node, binder->GetNode());
    line->Leave();
}

TEST_F(NodePropTest, SoundBinderHoldsAnInteger)
{
    // Without an integer object the id reads as 0. Setting an id puts an integer in place, and
    // that same object is what GetBindObject returns.
    CCABSound* sound = CCABSound::Create(nullptr);
    EXPECT_STREQ("Sound", sound->GetType());
    EXPECT_EQ(0, sound->GetSoundId());
    sound->SetSoundId(5);
    EXPECT_EQ(5, sound->GetSoundId());
    CCInteger* held = dynamic_cast<CCInteger*>(sound->GetBindObject());
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(5, held->getValue());
    EXPECT_EQ(held, sound->GetSoundIdInteger());

    stage2d::test::LogCapture log;
    // The unknown attribute is logged but does not stop the parsing: the line still gets its sound
    // binder, with nothing bound.
    file("sound.xml", R"(<Root><TimeLine><Binder><Sound id="x"/></Binder></TimeLine></Root>)");
    CCATimeLine* line = CCATimeLineManager::SharedManager()->CreateTimeLine("sound", nullptr, nullptr);
    ASSERT_NE(nullptr, line);
    CCABSound* made = dynamic_cast<CCABSound*>(line->GetBinder());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, made->GetBindObject());
    EXPECT_TRUE(log.contains("element <Sound> has an unknown attribute id"));
}

} // namespace
