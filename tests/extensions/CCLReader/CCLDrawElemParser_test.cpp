/*
 * Feeds small layout documents to the reader and checks the progress timers, draw nodes and
 * clipping nodes that come out. DrawElementTest cases inspect the objects: read() yields a
 * CCNodeClass whose CreateNodeInstance can be called repeatedly, while instanceAs goes from markup
 * to one typed node. DrawElementDrawTest cases call show() and sample pixels instead. Where a
 * message is expected, a LogCapture is made before the document is read, so that it takes in what
 * reading and instancing report.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLDrawElemParser.h"
#include "LayoutTestSupport.h"
#include "sprite_nodes/CCSprite.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

using DrawElementTest = stage2d_test::LayoutTest;
using DrawElementDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(DrawElementTest, ProgressTimerPropsApplyInDocumentOrder)
{
    writeSolidPng("bar.png", 20, 4, {255, 0, 0, 255});
    CCNodeClass* cls = read("doc.xml", R"(<UI><ProgressTimer percent="50" progressType="bar" reverse="true">
        <MidPoint x="0" y="0"/><ChangeRate x="1" y="0"/><Sprite><Frame file="bar.png"/></Sprite>
      </ProgressTimer></UI>)");
    ASSERT_NE(nullptr, cls);
    // Three attributes (percent, progressType, reverse) and three children (MidPoint, ChangeRate,
    // Sprite) make one prop each: 3 + 3 = 6.
    EXPECT_EQ(6u, cls->GetPropNum());
    CCProgressTimer* timer = dynamic_cast<CCProgressTimer*>(cls->CreateNodeInstance(nullptr, nullptr));
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(50, timer->getPercentage());
    EXPECT_EQ(kCCProgressTimerTypeBar, timer->getType());
    EXPECT_TRUE(timer->isReverseDirection());
    EXPECT_TRUE(timer->getMidpoint().equals(CCPoint(0, 0)));
    EXPECT_TRUE(timer->getBarChangeRate().equals(CCPoint(1, 0)));
    ASSERT_NE(nullptr, timer->getSprite());
    // 20 x 4 is the size of the written picture, so the <Frame> nested in <Sprite> was applied as
    // well.
    EXPECT_TRUE(timer->getSprite()->getContentSize().equals(CCSize(20, 4)));
    // The sprite, type and direction came after the percentage and dropped
    // the geometry; it is rebuilt (a reversed bar: two strips).
    EXPECT_EQ(8, timer->getVertexDataCount());

    // Each instance draws its own sprite.
    CCProgressTimer* second = dynamic_cast<CCProgressTimer*>(cls->CreateNodeInstance(nullptr, nullptr));
    ASSERT_NE(nullptr, second);
    // Both timers come from one CCNodeClass. A sprite kept in the class, rather than made in each
    // call, would show here as the same pointer.
    EXPECT_NE(timer->getSprite(), second->getSprite());
}

TEST_F(DrawElementTest, ProgressTimerWithoutSpriteOrWithAWrongType)
{
    LogCapture log;
    CCProgressTimer* timer =
        instanceAs<CCProgressTimer>(R"(<ProgressTimer progressType="Radial" opacity="10" percent="x"/>)");
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(nullptr, timer->getSprite());
    // The word was refused, as the log check below shows, so this is no match for "Radial": it is
    // the type a timer is left with.
    EXPECT_EQ(kCCProgressTimerTypeRadial, timer->getType());
    // "x" holds no number and ends as 0.
    EXPECT_EQ(0, timer->getPercentage());
    EXPECT_TRUE(log.contains("ProgressTimer element: invalid progressType Radial")) << log.joined();
    EXPECT_TRUE(log.contains("element <ProgressTimer> has an unknown attribute opacity")) << "no colour attributes";
}

TEST_F(DrawElementTest, TheProgressSpriteBindsIntoNoOwner)
{
    CCNode* owner = scriptedOwner();
    CCProgressTimer* timer = instanceAs<CCProgressTimer>(
        R"(<ProgressTimer id="bar"><Sprite id="barSprite"/></ProgressTimer>)", owner);
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(timer, member(owner, "bar"));
    // Only the timer's id reaches the owner. A stencil's id does bind, see
    // EachClippingNodeGetsItsOwnStencil.
    EXPECT_EQ(nullptr, member(owner, "barSprite"));
}

TEST_F(DrawElementTest, ShapesDrawIntoEveryInstance)
{
    // What the shapes of one element add to the buffer, made by hand.
    auto countOf = [](const std::function<void(CCDrawNode*)>& draw) {
        // Counting on a hand-drawn node keeps the cases free of literal vertex counts, which
        // depend on how CCDrawNode builds a dot or a segment.
        CCDrawNode* node = CCDrawNode::create();
        draw(node);
        return node->getBufferCount();
    };
    const ccColor4F blue = {0, 0, 1, 1};
    struct Case {
        const char* shapes;
        int count;
    };
    // A path of n points gives n - 1 segments: one point draws nothing, three points draw
    // (1,1)-(5,1) and (5,1)-(5,9). A polygon without points adds nothing and is no error.
    const Case cases[] = {
        {R"(<Segment><Points><Point x="1" y="1"/></Points></Segment>)", 0},
        {R"(<Segment><Points><Point x="1" y="1"/><Point x="5" y="1"/><Point x="5" y="9"/></Points></Segment>)",
         countOf([&](CCDrawNode* n) {
             n->drawSegment(CCPoint(1, 1), CCPoint(5, 1), 2, blue);
             n->drawSegment(CCPoint(5, 1), CCPoint(5, 9), 2, blue);
         })},
        {R"(<Polygon/>)", 0},
        {R"(<Dot/><Dot x="3"/>)", countOf([&](CCDrawNode* n) {
             // Only counts are compared, so both dots can sit at zero here although the markup
             // moves the second to x 3.
             n->drawDot(CCPointZero, 2, blue);
             n->drawDot(CCPointZero, 2, blue);
         })},
    };
    for (const Case& c : cases) {
        CCNodeClass* cls = read("doc.xml", std::string("<UI><DrawNode><Shapes>") + c.shapes + "</Shapes></DrawNode></UI>");
        ASSERT_NE(nullptr, cls) << c.shapes;
        // The shapes must be replayed for each instance. If the first one used them up, the second
        // would have a count of 0.
        for (int i = 0; i < 2; ++i) {
            CCDrawNode* node = dynamic_cast<CCDrawNode*>(cls->CreateNodeInstance(nullptr, nullptr));
            ASSERT_NE(nullptr, node) << c.shapes;
            EXPECT_EQ(c.count, node->getBufferCount()) << c.shapes;
        }
    }
}

TEST_F(DrawElementTest, ShapeColoursAndTheirAlpha)
{
    CCDrawNode* node = instanceAs<CCDrawNode>(
        R"(<DrawNode><Shapes><Dot x="10" y="20" radius="4" color="ff8000" opacity="128"/></Shapes></DrawNode>)");
    ASSERT_NE(nullptr, node);
    CCDrawNode* expected = CCDrawNode::create();
    // ff8000 gives red 255 / 255 = 1, green 0x80 = 128 / 255 and blue 0. The opacity becomes the
    // alpha, 128 / 255, and the colour channels are not multiplied by it.
    expected->drawDot(CCPoint(10, 20), 4, ccc4f(1, 128 / 255.0f, 0, 128 / 255.0f));
    // Must stop the test on a mismatch: the loop indexes both buffers by the node's count and
    // would run past the end of a shorter one.
    ASSERT_EQ(expected->getBufferCount(), node->getBufferCount());
    // Two empty buffers would pass the loop without comparing a vertex.
    ASSERT_GT(node->getBufferCount(), 0);
    for (int i = 0; i < node->getBufferCount(); ++i) {
        const ccColor4B& a = node->getBuffer()[i].colors;
        const ccColor4B& b = expected->getBuffer()[i].colors;
        EXPECT_EQ(b.r, a.r);
        EXPECT_EQ(b.g, a.g);
        EXPECT_EQ(b.a, a.a);
        EXPECT_EQ(node->getBuffer()[i].vertices.x, expected->getBuffer()[i].vertices.x);
    }
}

TEST_F(DrawElementTest, UnknownShapesAndAttributesAreReported)
{
    LogCapture log;
    // Neither mistake ends the parsing: <Circle> adds no shape, and <Dot> loses only the attribute
    // it does not know.
    CCDrawNode* node = instanceAs<CCDrawNode>(
        R"(<DrawNode><Shapes><Circle/><Dot size="3"/></Shapes></DrawNode>)");
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(log.contains("<Circle>")) << log.joined();
    EXPECT_TRUE(log.contains("element <Dot> has an unknown attribute size")) << log.joined();
    EXPECT_GT(node->getBufferCount(), 0) << "the dot is still drawn";
}

TEST_F(DrawElementTest, EachClippingNodeGetsItsOwnStencil)
{
    CCNode* owner = scriptedOwner();
    CCNodeClass* cls = read("doc.xml", R"(<UI><ClippingNode invert="true" alphaThreshold="0.5">
        <Stencil><DrawNode id="mask"/></Stencil>
      </ClippingNode></UI>)");
    ASSERT_NE(nullptr, cls);
    CCClippingNode* first = dynamic_cast<CCClippingNode*>(cls->CreateNodeInstance(parent(), owner));
    CCClippingNode* second = dynamic_cast<CCClippingNode*>(cls->CreateNodeInstance(parent(), owner));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(first->isInverted());
    EXPECT_FLOAT_EQ(0.5f, first->getAlphaThreshold());
    // The cast yields null for a missing stencil as well as for one of another type, so this
    // covers both.
    ASSERT_NE(nullptr, dynamic_cast<CCDrawNode*>(first->getStencil()));
    EXPECT_NE(first->getStencil(), second->getStencil());
    // Both instances bind "mask" into the same owner. The later one replaces the earlier, which
    // leaves the second stencil there.
    EXPECT_EQ(second->getStencil(), member(owner, "mask")) << "the stencil binds like the clipping node";
}

TEST_F(DrawElementTest, AStencilThatIsNoNodeElementIsReported)
{
    LogCapture log;
    CCClippingNode* clipper = instanceAs<CCClippingNode>(R"(<ClippingNode><Stencil><Mask/></Stencil></ClippingNode>)");
    ASSERT_NE(nullptr, clipper);
    // The clipping node itself is still made, only without a stencil.
    EXPECT_EQ(nullptr, clipper->getStencil());
    EXPECT_TRUE(log.contains("<Mask>")) << log.joined();
}

TEST_F(DrawElementDrawTest, ABarAtHalfShowsHalfItsSprite)
{
    writeSolidPng("bar.png", 200, 40, {255, 0, 0, 255});
    ASSERT_NE(nullptr, show("progress"));
    const RGBA red = {255, 0, 0, 255}, black = {0, 0, 0, 255};
    // The samples fit a 200 x 40 sprite centred on (320, 200), which spans x 220 to 420 and y 180
    // to 220. Half of it ends at x 320, so 310 is red and 330 black, and y 230 is outside the
    // sprite.
    EXPECT_PIXEL_NEAR(230, 200, red, 3);
    EXPECT_PIXEL_NEAR(310, 210, red, 3);
    EXPECT_PIXEL_NEAR(330, 200, black, 3);
    EXPECT_PIXEL_NEAR(410, 190, black, 3);
    EXPECT_PIXEL_NEAR(230, 230, black, 3);
}

TEST_F(DrawElementDrawTest, ShapesDraw)
{
    ASSERT_NE(nullptr, show("shapes"));
    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255},
               white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    EXPECT_PIXEL_NEAR(100, 100, red, 3);
    // (112, 112) is about 17 from (100, 100) and (100, 125) is 25 away, so the dot's edge has to
    // fall between the two.
    EXPECT_PIXEL_NEAR(112, 112, red, 3);
    EXPECT_PIXEL_NEAR(100, 125, black, 3);
    // The path turns a corner. The point inside the bend, (250, 150), stays black, so the points
    // are joined by lines and the area is not filled.
    EXPECT_PIXEL_NEAR(250, 100, blue, 3);
    EXPECT_PIXEL_NEAR(300, 150, blue, 3);
    EXPECT_PIXEL_NEAR(250, 150, black, 3);
    // Inside out: green fill, then a white border 50 from the middle, then the background at 70.
    EXPECT_PIXEL_NEAR(450, 450, green, 3);
    EXPECT_PIXEL_NEAR(400, 450, white, 3);
    EXPECT_PIXEL_NEAR(450, 500, white, 3);
    EXPECT_PIXEL_NEAR(450, 520, black, 3);
    // White at opacity 128 over black would give this grey: 255 * 128 / 255 = 128.
    EXPECT_PIXEL_NEAR(100, 300, (RGBA{128, 128, 128, 255}), 3);
}

TEST_F(DrawElementDrawTest, TheStencilClipsTheContent)
{
    ASSERT_NE(nullptr, show("clipping"));
    const RGBA white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    EXPECT_PIXEL_NEAR(150, 150, white, 3);
    EXPECT_PIXEL_NEAR(110, 190, white, 3);
    EXPECT_PIXEL_NEAR(50, 50, black, 3);
    EXPECT_PIXEL_NEAR(250, 250, black, 3);
    EXPECT_PIXEL_NEAR(150, 250, black, 3);
    // inverted: everything but the square
    EXPECT_PIXEL_NEAR(470, 150, black, 3);
    EXPECT_PIXEL_NEAR(370, 50, white, 3);
    EXPECT_PIXEL_NEAR(570, 250, white, 3);
    // Black again although the clip is inverted: inverting shows the content outside the stencil,
    // and there is none this far out.
    EXPECT_PIXEL_NEAR(630, 250, black, 3);
}

} // namespace
