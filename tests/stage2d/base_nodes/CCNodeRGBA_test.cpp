/*
 * Checks how opacity and colour pass from a parent to its children as displayed values, while the
 * values set on a node stay as they are. A displayed value is the node's own value times the
 * parent's displayed one over 255. It is worked out when a value is set or, under a plain coloured
 * node, when a child is added. Both sides have cascade flags, and the cases here pin down where a
 * layer treats them differently from a node.
 */
#include <gtest/gtest.h>

#include "base_nodes/CCNodeRGBA.h"
#include "support/NodeTestSupport.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

// The flags are set before any child or value, since turning one on later recomputes nothing.
CCNodeRGBA* cascadingNode(bool opacity, bool color)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    node->setCascadeOpacityEnabled(opacity);
    node->setCascadeColorEnabled(color);
    return node;
}

void expectColor(const ccColor3B& c, int r, int g, int b)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

}  // namespace

TEST_F(NodeTest, ColouredNodeStartsOpaqueWhiteWithoutCascade)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getDisplayedOpacity(), 255);
    expectColor(node->getColor(), 255, 255, 255);
    EXPECT_FALSE(node->isCascadeOpacityEnabled());
    EXPECT_FALSE(node->isCascadeColorEnabled());
    node->setOpacityModifyRGB(true);
    EXPECT_FALSE(node->isOpacityModifyRGB());
}

TEST_F(NodeTest, OpacityCascadesMultiplyAndTruncate)
{
    CCNodeRGBA* parent = cascadingNode(true, false);
    CCNodeRGBA* child = cascadingNode(true, false);
    parent->addChild(child);
    child->setOpacity(128);
    // The parent's setter pushes its new value into the child, whose own 128 was set while the
    // parent was still at 255.
    parent->setOpacity(128);
    // 128 * 128 / 255 = 64.25
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getOpacity(), 128);

    // the child's own setOpacity looks at the cascading parent
    child->setOpacity(255);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

TEST_F(NodeTest, WhichCascadeFlagsEachKindRespects)
{
    struct Case {
        const char* what;
        bool layerParent;
        bool parentCascades;
        bool childCascades;
        int expected;  // the child's displayed opacity after the parent's setOpacity(100)
    };
    const Case cases[] = {
        {"node parent, child flag on", false, true, true, 100},
        {"node parent, child flag off", false, true, false, 255},
        {"layer parent, child flag on", true, true, true, 100},
        {"layer parent, child flag off", true, true, false, 100},
        {"node parent without cascade", false, false, true, 255},
        {"layer parent without cascade", true, false, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCNodeRGBA* child = cascadingNode(c.childCascades, c.childCascades);
        // Two pointers to one object: addChild() is called on the node side, the cascade flags and
        // setters on the colour interface, so both kinds of parent share the code below.
        CCNode* parentNode = nullptr;
        CCRGBAProtocol* parent = nullptr;
        if (c.layerParent) {
            CCLayerRGBA* layer = CCLayerRGBA::create();
            parentNode = layer;
            parent = layer;
        } else {
            CCNodeRGBA* node = CCNodeRGBA::create();
            parentNode = node;
            parent = node;
        }
        parent->setCascadeOpacityEnabled(c.parentCascades);
        parent->setCascadeColorEnabled(c.parentCascades);
        parentNode->addChild(child);

        // The child's own values are 255, so its displayed value is exactly 100 when the parent
        // reaches it and 255 when not. The layer ignores the child's flag, the node does not.
        parent->setOpacity(100);
        EXPECT_EQ(child->getDisplayedOpacity(), c.expected);
        parent->setColor(ccc3(100, 100, 100));
        EXPECT_EQ(child->getDisplayedColor().r, c.expected);
    }
}

TEST_F(NodeTest, ColourCascadesPerChannel)
{
    CCNodeRGBA* parent = cascadingNode(false, true);
    CCNodeRGBA* child = cascadingNode(false, true);
    CCNodeRGBA* grandchild = cascadingNode(false, true);
    child->addChild(grandchild);
    parent->addChild(child);
    child->setColor(ccc3(255, 128, 10));
    parent->setColor(ccc3(128, 255, 0));
    // Per channel: 255 * 128 / 255 = 128, 128 * 255 / 255 = 128 and 10 * 0 / 255 = 0.
    expectColor(child->getDisplayedColor(), 128, 128, 0);
    expectColor(child->getColor(), 255, 128, 10);
    // the grandchild gets the child's displayed colour
    expectColor(grandchild->getDisplayedColor(), 128, 128, 0);
}

TEST_F(NodeTest, ChildAddedToACascadingNodeTakesItsValuesButNotFromALayer)
{
    CCNodeRGBA* parent = cascadingNode(true, true);
    parent->setOpacity(100);
    parent->setColor(ccc3(10, 20, 30));
    CCNodeRGBA* child = cascadingNode(true, true);
    // addChild() hands the values down at once; no setter runs after it.
    parent->addChild(child);
    EXPECT_EQ(child->getDisplayedOpacity(), 100);
    expectColor(child->getDisplayedColor(), 10, 20, 30);

    // a child that does not cascade colour keeps its own colour
    CCNodeRGBA* opacityOnly = cascadingNode(true, false);
    parent->addChild(opacityOnly);
    EXPECT_EQ(opacityOnly->getDisplayedOpacity(), 100);
    expectColor(opacityOnly->getDisplayedColor(), 255, 255, 255);

    CCLayerRGBA* layer = CCLayerRGBA::create();
    layer->setCascadeOpacityEnabled(true);
    layer->setOpacity(100);
    CCNodeRGBA* late = cascadingNode(true, true);
    layer->addChild(late);
    // The layer does not hand its value down on addChild(); the child shows its own 255 until the
    // layer's next setOpacity().
    EXPECT_EQ(late->getDisplayedOpacity(), 255);
    layer->setOpacity(50);
    EXPECT_EQ(late->getDisplayedOpacity(), 50);
}

TEST_F(NodeTest, TurningCascadeOnRecomputesNothingUntilTheNextSet)
{
    CCNodeRGBA* parent = CCNodeRGBA::create();
    CCNodeRGBA* child = cascadingNode(true, false);
    parent->addChild(child);
    parent->setOpacity(10);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    // The same value again is not skipped as unchanged: this call is what brings the child up to
    // date.
    parent->setOpacity(10);
    EXPECT_EQ(child->getDisplayedOpacity(), 10);
}

TEST_F(NodeTest, LayerIsCentredOnTheWindowSizedContent)
{
    CCLayerRGBA* layer = CCLayerRGBA::create();
    // With the anchor ignored, the position places the layer's lower left corner, though the
    // anchor itself is the centre.
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(layer->getAnchorPoint().x, 0.5f);
    EXPECT_EQ(layer->getAnchorPoint().y, 0.5f);
    EXPECT_EQ(layer->getContentSize().width, director->getWinSize().width);
    EXPECT_EQ(layer->getOpacity(), 255);
}
