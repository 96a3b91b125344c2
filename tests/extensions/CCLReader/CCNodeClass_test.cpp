/*
 * Checks how layout prototypes turn into engine nodes: where nodes land and how large they are,
 * which script object receives their ids, and what happens when a part cannot be made. A test gets
 * its prototype from XML written in place, from a named layout, or by linking CCNodeClass objects
 * by hand, then instances it and inspects the tree by tag or child index. Bindings are read back
 * with member(), which gives the bound object and, on request, its type name. Where something is
 * expected to be refused, the captured log is part of the result.
 */
#include <gtest/gtest.h>

#include "CCLReader/CCLLayerElemParser.h"
#include "LayoutTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

class NodeClassTest : public LayoutTest {
protected:
    // A miss is recorded without ending the test, and the null is still returned to the caller.
    // Only direct children are searched, so deeper nodes are reached one level at a time.
    CCNode* byTag(CCNode* node, int tag)
    {
        CCNode* child = node->getChildByTag(tag);
        EXPECT_NE(nullptr, child) << "tag " << tag;
        return child;
    }
};

TEST_F(NodeClassTest, RelativePositionsFromTheNineAnchors)
{
    CCNode* panel = CCNodeManager::SharedManager()->CreateNode("positions", parent(), nullptr);
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(CCSize(400, 300).equals(panel->getContentSize()));
    struct Expected {
        int tag;
        float x, y;
    };
    // Rows are tag, x, y inside the 400 by 300 panel. Tag 1 has y 280 = 300 - 20, tag 3 has x 380
    // = 400 - 20, and tag 9 lies 5 right of and 5 below the centre (200, 150).
    const Expected expected[] = {
        {1, 10, 280},   {2, 10, 20},  {3, 380, 290}, {4, 380, 10},  {5, 10, 150},  {6, 390, 150}, {7, 200, 290},
        {8, 200, 10},   {9, 205, 145}, {10, 205, 70}, {11, 1, 2},   {12, 0, 40},   {13, 360, 0},
    };
    for (const Expected& e : expected) {
        CCNode* node = byTag(panel, e.tag);
        ASSERT_NE(nullptr, node);
        EXPECT_FLOAT_EQ(e.x, node->getPositionX()) << "tag " << e.tag;
        EXPECT_FLOAT_EQ(e.y, node->getPositionY()) << "tag " << e.tag;
    }
}

TEST_F(NodeClassTest, UnifiedSizesReferToTheParentsSizeAfterItsOwnProps)
{
    CCNode* root = CCNodeManager::SharedManager()->CreateNode("sizes", parent(), nullptr);
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(CCSize(200, 240).equals(root->getContentSize()));
    CCNode* box = byTag(root, 1);
    EXPECT_TRUE(CCSize(110, 60).equals(box->getContentSize()));
    EXPECT_TRUE(CCPoint(100, 240).equals(box->getPosition()));
    CCNode* fill = byTag(box, 2);
    // The fill equals the box and not the 200 by 240 root, so a size refers to the direct parent.
    // Tag 3 below sits at (55, 30), half of the box's final 110 by 60.
    EXPECT_TRUE(CCSize(110, 60).equals(fill->getContentSize()));
    EXPECT_TRUE(CCPointZero.equals(fill->getPosition())) << "a keyword without x and y moves nothing";
    EXPECT_TRUE(CCPoint(55, 30).equals(byTag(box, 3)->getPosition()));
    EXPECT_TRUE(CCSize(0, 30).equals(byTag(root, 4)->getContentSize())) << "a missing width is 0";
}

TEST_F(NodeClassTest, IdsBindIntoTheNearestScriptObject)
{
    script.classes = {"Dialog", "Item"};
    CCNode* owner = scriptedOwner("Screen");
    CCNode* root = instance(R"(<UI><Node id="root"><Childs>
        <Node id="plain"><Childs><Node id="deep"/></Childs></Node>
        <Layer id="dialog" bind="Dialog"><Childs><MenuItem id="ok"/><Node bind="Item" id="item"/></Childs></Layer>
      </Childs></Node></UI>)",
                            owner);
    ASSERT_NE(nullptr, root);
    CCNode* plain = childAt(root, 0);
    CCNode* dialog = childAt(root, 1);
    // Overwritten by each member() call that receives it, so a check of the type has to follow its
    // call directly.
    std::string type;
    EXPECT_EQ(root, member(owner, "root", &type));
    EXPECT_EQ("CCNode", type);
    EXPECT_EQ(plain, member(owner, "plain"));
    EXPECT_EQ(childAt(plain, 0), member(owner, "deep")) << "a node without a class passes ids on";
    EXPECT_EQ(dialog, member(owner, "dialog", &type));
    EXPECT_EQ("CCLayer", type);
    EXPECT_EQ("Dialog", script.objects[dialog]);
    // The objects form a chain through parentDocument: item leads to dialog, and dialog to owner.
    EXPECT_EQ(owner, member(dialog, "parentDocument", &type));
    EXPECT_EQ("CCNode", type);
    EXPECT_EQ(childAt(dialog, 0), member(dialog, "ok", &type)) << "ids below a class go to its object";
    EXPECT_EQ("CCMenuItem", type);
    EXPECT_EQ(nullptr, member(owner, "ok"));
    // A bound node's own id goes to the object around it, not to itself. Here bind is written
    // before id, and on the dialog after it; the order makes no difference.
    CCNode* item = childAt(dialog, 1);
    EXPECT_EQ(item, member(dialog, "item"));
    EXPECT_EQ(dialog, member(item, "parentDocument", &type));
    EXPECT_EQ("CCLayer", type);
}

TEST_F(NodeClassTest, BindNameAndIdAreInheritedWithTheDerivedType)
{
    script.classes = {"Base"};
    file("b.xml", R"(<UI><Node bind="Base" id="fromBase"/></UI>)");
    CCNode* owner = scriptedOwner();
    CCNode* root = instance(R"(<UI><Node><Childs><Layer inherit="b"/></Childs></Node></UI>)", owner);
    CCNode* layer = childAt(root, 0);
    ASSERT_NE(nullptr, layer);
    std::string type;
    EXPECT_EQ(layer, member(owner, "fromBase", &type));
    EXPECT_EQ("CCLayer", type) << "the type of the prototype being instanced";
    EXPECT_EQ("Base", script.objects[layer]);
    EXPECT_EQ(owner, member(layer, "parentDocument"));
}

TEST_F(NodeClassTest, OneArgumentFormFindsTheOwnerUpTheParents)
{
    CCNode* grandparent = scriptedOwner();
    CCNode* middle = CCNode::create();
    // The middle node has a size but no script object, so the size reference and the owner of the
    // ids are two different nodes.
    middle->setContentSize(CCSize(100, 50));
    grandparent->addChild(middle);
    CCNodeClass* cls = read("n.xml", R"(<UI><Node id="made"><Pos x="100%" y="100%"/><Childs><Node id="inner"/></Childs></Node></UI>)");
    CCNode* node = cls->CreateNodeInstance(middle);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(node, member(grandparent, "made"));
    EXPECT_EQ(childAt(node, 0), member(grandparent, "inner"));
    EXPECT_TRUE(CCPoint(100, 50).equals(node->getPosition())) << "sizes still refer to the parent";
    EXPECT_EQ(nullptr, node->getParent()) << "the caller adds the node";
}

TEST_F(NodeClassTest, HandlersNeedABinding)
{
    LogCapture log;
    CCNode* node = instance(R"(<UI><Layer enterHandler="onEnter" touchHandler="onTouch" keypadHandler="onKey" accHandler="onAcc"/></UI>)");
    ASSERT_NE(nullptr, node) << "the layer is made without its handlers";
    CCLayer* layer = dynamic_cast<CCLayer*>(node);
    EXPECT_EQ(0, layer->getScriptHandler());
    EXPECT_EQ(nullptr, layer->getScriptTouchHandlerEntry());
    EXPECT_EQ(nullptr, layer->getScriptKeypadHandlerEntry());
    EXPECT_EQ(nullptr, layer->getScriptAccelerateHandlerEntry());
    // One line is expected for each of the four names, so a handler that cannot be bound does not
    // stop the others from being tried.
    for (const char* name : {"onEnter", "onTouch", "onKey", "onAcc"}) {
        EXPECT_TRUE(log.contains(std::string("no script binding was made: cannot get the bound function ") + name))
            << name;
    }
}

TEST_F(NodeClassTest, MissingNodeSkipsTheSubtreeAndInstancingGoesOn)
{
    // A prototype whose engine node needs a file that is missing.
    class Unmakeable : public CCNodeClass {
    public:
        CCNode* CreateNode() override { return nullptr; }
    };
    CCNodeClass* root = CCNodeClass::create();
    root->AddTagProp(1);
    Unmakeable* broken = new Unmakeable();
    // A plain new leaves one reference with the test; autorelease hands it to the pool.
    broken->autorelease();
    broken->SetId("broken");
    broken->AddChild(CCNodeClass::create());
    root->AddChild(broken);
    CCNodeClass* fine = CCNodeClass::create();
    fine->AddTagProp(2);
    root->AddChild(fine);

    CCNode* owner = scriptedOwner();
    CCNode* node = root->CreateNodeInstance(nullptr, owner);
    ASSERT_NE(nullptr, node);
    // One child means that neither the broken node nor its own child was attached. The next
    // sibling moves up to index 0 and leaves no gap.
    ASSERT_EQ(1u, childCount(node));
    EXPECT_EQ(2, childAt(node, 0)->getTag());
    EXPECT_EQ(nullptr, member(owner, "broken"));
    EXPECT_EQ(nullptr, broken->CreateNodeInstance(nullptr, owner));
}

TEST_F(NodeClassTest, InheritCyclesBetweenPrototypesAreRefused)
{
    LogCapture log;
    CCNodeClass* a = CCNodeClass::create();
    CCNodeClass* b = CCNodeClass::create();
    b->SetInherit(a);
    // b already inherits from a, so this link would close the loop a, b, a. It is refused and a
    // stays without a base; the self link below is the shortest such loop.
    a->SetInherit(b);
    EXPECT_EQ(nullptr, a->GetInherit());
    a->SetInherit(a);
    EXPECT_EQ(nullptr, a->GetInherit());
    EXPECT_TRUE(log.contains("the inheritance forms a cycle"));
    b->SetInherit(nullptr);
    EXPECT_EQ(nullptr, b->GetInherit());
}

TEST_F(NodeClassTest, SpriteFrameBaseWithEmptyNameMakesNothing)
{
    // Exists only to make the base usable: the constructors are inherited, and Apply is empty
    // because the test calls CreateSpriteFrame alone.
    class FrameProp : public CCNodeClass::SpriteFramePropBase {
    public:
        using SpriteFramePropBase::SpriteFramePropBase;
        void Apply(CCObject*, CCObject*) override {}
    };
    FrameProp empty("sheet-that-is-not-there.plist", "");
    EXPECT_EQ(nullptr, empty.CreateSpriteFrame());
    LogCapture quiet;
    FrameProp missing("", "no-such-image.png");
    EXPECT_EQ(nullptr, missing.CreateSpriteFrame());
}

} // namespace
