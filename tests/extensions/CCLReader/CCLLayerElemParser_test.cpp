/*
 * Builds layers, scenes and RGBA nodes from small inline layouts and checks the state they end up
 * with. Layouts go either through instance, which gives a finished node to inspect, or through
 * read, which stops at the prototype so that its props can be counted. Script handlers are checked
 * by name: a test registers function names for an owner, instances the layout with that owner, and
 * maps the handler ids found on the layer back to names. Where a complaint is expected, a
 * LogCapture must be alive before the layout is read.
 */
#include <gtest/gtest.h>

#include <climits>

#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "LayoutTestSupport.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "script_support/CCScriptSupport.h"
#include "support/LogCapture.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

// An id of 0 stands for no handler, so handlerName answers it with an empty string and looks up
// only nonzero ids.
class LayerElementTest : public LayoutTest {
protected:
    // The member function a registered handler id stands for.
    std::string handlerName(int handler) { return handler ? script.handlerNames[handler] : ""; }
};

TEST_F(LayerElementTest, LayerSwitchesAndHandlers)
{
    CCNode* owner = scriptedOwner();
    // The names must be known for this owner before the layout is instanced; a name that is not
    // found would give handler id 0. Both touch names are registered so that the test can tell
    // which of the two won.
    for (const char* fn : {"onTouch", "onTouch2", "onKey", "onAcc", "onEnter"}) {
        script.functions.insert({owner, fn});
    }
    CCNode* node = instance(R"(<UI><Layer accEnabled="True" keypadEnabled="true" touchMode="1" priority="-5"
        swallowsTouches="true" touchHandler="onTouch" keypadHandler="onKey" accHandler="onAcc"
        enterHandler="onEnter" tag="3">
        <TouchScript touchHandler="onTouch2" multiTouches="true" priority="4" swallowsTouches="true"/>
      </Layer></UI>)",
                            owner);
    CCLayer* layer = dynamic_cast<CCLayer*>(node);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(3, layer->getTag()) << "node attributes reach the node";
    EXPECT_FALSE(layer->isAccelerometerEnabled()) << "True is not true";
    EXPECT_TRUE(layer->isKeypadEnabled());
    EXPECT_EQ(kCCTouchesOneByOne, layer->getTouchMode());
    EXPECT_EQ(-5, layer->getTouchPriority());
    ASSERT_NE(nullptr, layer->getScriptTouchHandlerEntry());
    EXPECT_EQ("onTouch2", handlerName(layer->getScriptTouchHandlerEntry()->getHandler()))
        << "the TouchScript child applies last";
    // The TouchScript child was written with multiTouches true, priority 4 and swallowsTouches
    // true, but the handler entry reports false, INT_MIN and false. The layer's own priority is
    // still the -5 of its attribute.
    EXPECT_FALSE(layer->getScriptTouchHandlerEntry()->isMultiTouches());
    EXPECT_EQ(INT_MIN, layer->getScriptTouchHandlerEntry()->getPriority());
    EXPECT_FALSE(layer->getScriptTouchHandlerEntry()->getSwallowsTouches());
    EXPECT_EQ("onKey", handlerName(layer->getScriptKeypadHandlerEntry()->getHandler()));
    EXPECT_EQ("onAcc", handlerName(layer->getScriptAccelerateHandlerEntry()->getHandler()));
    EXPECT_EQ("onEnter", handlerName(layer->getScriptHandler()));
}

// An unknown function still leaves a touch entry on the layer, so the presence of an entry does
// not prove that there is a handler; the id has to be compared with 0.
TEST_F(LayerElementTest, MissingFunctionRegistersZero)
{
    CCNode* owner = scriptedOwner();
    CCLayer* layer = dynamic_cast<CCLayer*>(instance(R"(<UI><Layer touchHandler="absent"/></UI>)", owner));
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, layer->getScriptTouchHandlerEntry());
    EXPECT_EQ(0, layer->getScriptTouchHandlerEntry()->getHandler());
}

TEST_F(LayerElementTest, ColourLayer)
{
    CCLayerColor* layer = dynamic_cast<CCLayerColor*>(
        instance(R"(<UI><LayerColor opacity="300" color="ff8000" opacityCC="true" colorCC="TRUE" keypadEnabled="true">
        <Content w="10" h="20"/></LayerColor></UI>)"));
    ASSERT_NE(nullptr, layer);
    // The opacity ends up in one byte: 300 - 256 = 44. It is not clamped to 255.
    EXPECT_EQ(44, layer->getOpacity());
    EXPECT_EQ(255, layer->getColor().r);
    EXPECT_EQ(128, layer->getColor().g);
    EXPECT_EQ(0, layer->getColor().b);
    EXPECT_TRUE(layer->isCascadeOpacityEnabled());
    // Only lower-case "true" switches a flag on, so colorCC="TRUE" leaves the colour cascade off
    // while opacityCC="true" works.
    EXPECT_FALSE(layer->isCascadeColorEnabled());
    EXPECT_TRUE(layer->isKeypadEnabled());
    EXPECT_TRUE(CCSize(10, 20).equals(layer->getContentSize()));

    CCLayerColor* plain = dynamic_cast<CCLayerColor*>(instance(R"(<UI><LayerColor opacity="abc"/></UI>)"));
    ASSERT_NE(nullptr, plain);
    // Text that is not a number reads as 0. With no color attribute the red channel is 0 too,
    // unlike a NodeRGBA, which starts white.
    EXPECT_EQ(0, plain->getOpacity());
    EXPECT_EQ(0, plain->getColor().r);
}

TEST_F(LayerElementTest, SceneTakesOnlyNodeAttributes)
{
    // The capture has to start before instance, because the unknown attribute and the unknown
    // child are reported while the layout is processed.
    LogCapture log;
    CCNode* node = instance(R"(<UI><Scene keypadEnabled="true" tag="8"><TouchScript/></Scene></UI>)");
    CCScene* scene = dynamic_cast<CCScene*>(node);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(8, scene->getTag());
    EXPECT_FALSE(scene->isKeypadEnabled());
    EXPECT_TRUE(log.contains("element <Scene> has an unknown attribute keypadEnabled")) << log.joined();
    EXPECT_TRUE(log.contains("<TouchScript>")) << log.joined();
}

TEST_F(LayerElementTest, NodeRGBA)
{
    LogCapture log;
    CCNodeRGBA* node = dynamic_cast<CCNodeRGBA*>(
        instance(R"(<UI><NodeRGBA color="102030" opacity="128" colorCC="true" tag="1"><Childs><NodeRGBA/></Childs></NodeRGBA></UI>)"));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1, node->getTag());
    // The colour is read as pairs of hex digits, so "102030" gives red 0x10, green 0x20 and blue
    // 0x30.
    EXPECT_EQ(0x10, node->getColor().r);
    EXPECT_EQ(0x30, node->getColor().b);
    EXPECT_EQ(128, node->getOpacity());
    EXPECT_TRUE(node->isCascadeColorEnabled());
    CCNodeRGBA* child = dynamic_cast<CCNodeRGBA*>(childAt(node, 0));
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(255, child->getColor().r) << "without the attributes it keeps white and 255";
    EXPECT_EQ(255, child->getOpacity());
    EXPECT_TRUE(log.all().empty()) << log.joined();
}

TEST_F(LayerElementTest, TouchScriptAttributes)
{
    LogCapture log;
    CCNodeClass* cls = read("t.xml", R"(<UI><Layer><TouchScript bogus="1"/></Layer></UI>)");
    ASSERT_NE(nullptr, cls);
    EXPECT_TRUE(log.contains("element <TouchScript> has an unknown attribute bogus"));
    // The Layer has no attributes of its own, so the single prop can only come from the
    // TouchScript child. The unknown attribute is logged and does not stop the prop from being
    // added.
    ASSERT_EQ(1u, cls->GetPropNum()) << "a TouchScript without a name still adds its prop";
}

} // namespace
