/*
 * Makes scroll views and table view cells from layout texts and checks their switches, sizes and
 * children. Sizes given in percent are tried both under the fixture's parent and with no parent at
 * all, where the window takes its place. The last test draws a layout and samples pixels on both
 * sides of a clipping edge, which the getters alone can't show.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLScrollViewElemParser.h"
#include "LayoutTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

using ScrollViewElementTest = stage2d_test::LayoutTest;
using ScrollViewDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(ScrollViewElementTest, DirectionIsANumber)
{
    struct Case {
        const char* direction;
        CCScrollViewDirection expected;
        bool logged;
    };
    // The text is read as a number and not matched as a name, so the word vertical ends as
    // horizontal without the log line. A number outside the known directions, such as 5, is logged
    // and leaves the view as it was created.
    const Case cases[] = {
        {"1", kCCScrollViewDirectionVertical, false},  {"-1", kCCScrollViewDirectionNone, false},
        {"2", kCCScrollViewDirectionBoth, false},      {"vertical", kCCScrollViewDirectionHorizontal, false},
        {"5", kCCScrollViewDirectionBoth, true}, // refused: the view keeps its own
    };
    for (const Case& c : cases) {
        LogCapture log;
        CCScrollView* view =
            instanceAs<CCScrollView>(std::string(R"(<ScrollView direction=")") + c.direction + "\"/>");
        ASSERT_NE(nullptr, view) << c.direction;
        // For a refused value the expected column isn't used: the comparison is with a freshly
        // created view.
        EXPECT_EQ(c.logged ? CCScrollView::create()->getDirection() : c.expected, view->getDirection())
            << c.direction;
        EXPECT_EQ(c.logged, log.contains("element <ScrollView>: attribute direction has the invalid value"))
            << log.joined();
    }
}

TEST_F(ScrollViewElementTest, SwitchesViewSizeAndChildren)
{
    LogCapture log;
    CCScrollView* view = instanceAs<CCScrollView>(
        R"(<ScrollView scroll="false" bounces="true" clipsToBounds="no" touchHandler="onTouch" priority="2">
             <ViewSize w="100%" h="50%"/>
             <TouchScript touchHandler="onTouch"/>
             <Childs><Node tag="1"/><Node tag="2"/></Childs>
           </ScrollView>)");
    ASSERT_NE(nullptr, view);
    EXPECT_FALSE(view->isScrollingEnabled());
    EXPECT_TRUE(view->isBounceable());
    EXPECT_FALSE(view->isClippingToBounds());
    // against the 400 x 300 parent
    EXPECT_TRUE(view->getViewSize().equals(CCSize(400, 150)));
    EXPECT_EQ(2, view->getTouchPriority()) << "the layer's attributes";
    EXPECT_TRUE(log.contains("<TouchScript>")) << "not a scroll view's child: " << log.joined();
    EXPECT_TRUE(log.contains("no script binding was made: cannot get the bound function onTouch"))
        << "the attribute is the layer's";
    ASSERT_EQ(2u, stage2d_test::childCount(view->getContainer()));
    EXPECT_EQ(1, stage2d_test::childAt(view->getContainer(), 0)->getTag()) << "children go into the container";
}

TEST_F(ScrollViewDrawTest, ViewSizeFollowsTheWindowWithoutAParent)
{
    CCNodeClass* cls = read("doc.xml", R"(<UI><ScrollView><ViewSize w="100%" h="50%"/></ScrollView></UI>)");
    ASSERT_NE(nullptr, cls);
    CCScrollView* view = dynamic_cast<CCScrollView*>(cls->CreateNodeInstance(nullptr, nullptr));
    ASSERT_NE(nullptr, view);
    // Both sizes come from the window: 100% of its width is 640, and 480 is half its height of
    // 960.
    EXPECT_TRUE(view->getViewSize().equals(CCSize(640, 480)));
}

TEST_F(ScrollViewElementTest, TableViewCellIsANodeWithChildren)
{
    CCTableViewCell* cell = instanceAs<CCTableViewCell>(
        R"(<TableViewCell tag="3"><Childs><Sprite/><LayerColor/></Childs></TableViewCell>)");
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(3, cell->getTag());
    EXPECT_EQ(2u, stage2d_test::childCount(cell));
}

TEST_F(ScrollViewDrawTest, AScrollViewClipsItsContentToItsView)
{
    ASSERT_NE(nullptr, show("scroll"));
    const RGBA white = {255, 255, 255, 255}, green = {0, 255, 0, 255}, black = {0, 0, 0, 255};
    EXPECT_PIXEL_NEAR(150, 150, white, 3);
    EXPECT_PIXEL_NEAR(195, 195, white, 3);
    // The black probes leave the view in both directions, then in y alone, then in x alone, so a
    // clip that held in one axis only would fail. White at 195 and black at 250 put the edge
    // between them.
    EXPECT_PIXEL_NEAR(250, 250, black, 3);
    EXPECT_PIXEL_NEAR(150, 250, black, 3);
    EXPECT_PIXEL_NEAR(250, 150, black, 3);
    // not clipped
    EXPECT_PIXEL_NEAR(450, 150, green, 3);
    EXPECT_PIXEL_NEAR(530, 230, green, 3);
}

} // namespace
