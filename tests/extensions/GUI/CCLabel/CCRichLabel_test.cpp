/*
 * Checks a rich label from markup to screen: how its size, wrapping and trimming follow from the
 * page of symbols behind it, how rows become child nodes and how touches become delegate calls.
 * Tests that only measure use a bare label, while those that draw or tap put it in a running scene
 * first, because row nodes are made during a frame. The arithmetic rests on font size 10, where a
 * row is 10 high. Text is measured when it is set, so a later font size shows only in text
 * appended afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "GUI/CCLabel/CCRichLabel.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCStopRequest.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace stage2d {
// These operators live in the types' own namespace so that argument-dependent lookup finds them
// from inside the gtest macros.
inline bool operator==(const CCSize& a, const CCSize& b) { return a.equals(b); }
inline bool operator==(const CCRect& a, const CCRect& b) { return a.equals(b); }
inline std::ostream& operator<<(std::ostream& os, const CCSize& s) { return os << s.width << "x" << s.height; }
} // namespace stage2d

namespace {

// Must outlive the delegates that point to it, because their destructors still write to it.
struct Clicks {
    std::vector<std::string> links;
    int deleted = 0;
};

class RichLabelDelegate : public CCRichLabelDelegate {
public:
    explicit RichLabelDelegate(Clicks* log) : m_log(log) {}
    // Counting deletions here lets a test see exactly when the label gives up its delegate.
    ~RichLabelDelegate() override { ++m_log->deleted; }
    void onClickLink(CCRichLabel*, const std::string& link) override { m_log->links.push_back(link); }

private:
    Clicks* m_log;
};

// A running scene holding one label at the origin; default size 10 (letters 5 wide).
class RichLabelTest : public stage2d_test::DirectorTest {
protected:
    CCRichLabel* makeLabel(const CCSize& dim = CCSizeZero)
    {
        label = CCRichLabel::create(nullptr, "Arial", 10, dim);
        label->setPosition(CCPointZero);
        return label;
    }

    // Call after makeLabel(). The closing frame() visits the scene once, so the row nodes exist
    // when this returns.
    void run()
    {
        CCScene* scene = CCScene::create();
        scene->addChild(label);
        director->runWithScene(scene);
        frame();
    }

    // Touch phases in GL points (origin bottom-left), mapped back through the director's own
    // view-to-GL conversion so the test does not depend on the projection.
    void touch(int phase, float x, float y)
    {
        // Two sample points give the offset and scale of each axis, which is enough to invert a
        // linear mapping. If y = 0 maps to 320 and y = 100 to 220, sy is -1 and a GL y of 15 comes
        // from view y (15 - 320) / -1 = 305.
        CCPoint p0 = director->convertToGL(CCPoint(0, 0));
        CCPoint p1 = director->convertToGL(CCPoint(100, 100));
        float sx = (p1.x - p0.x) / 100, sy = (p1.y - p0.y) / 100;
        const CCRect& vp = view.getViewPortRect();
        int ids[1] = { 1 };
        // The view's scale and viewport origin are applied last, giving the raw window coordinates
        // that the touch handlers take.
        float xs[1] = { (x - p0.x) / sx * view.getScaleX() + vp.origin.x };
        float ys[1] = { (y - p0.y) / sy * view.getScaleY() + vp.origin.y };
        // Phase 0 begins the touch and phase 2 ends it; another value sends nothing.
        if (phase == 0) {
            view.handleTouchesBegin(1, ids, xs, ys);
        } else if (phase == 2) {
            view.handleTouchesEnd(1, ids, xs, ys);
        }
    }

    void tap(float x, float y)
    {
        touch(0, x, y);
        touch(2, x, y);
    }

    CCRichLabel* label = nullptr;
};

TEST_F(RichLabelTest, ContentSizeFollowsThePageOrTheDimensions)
{
    makeLabel();
    EXPECT_STREQ("Arial", label->getFontName());
    EXPECT_EQ(10, label->getFontSize());
    EXPECT_TRUE(label->isTouchEnabled());
    EXPECT_FALSE(label->isTouchPassThrough());
    // Four letters of 5 make the width 20, and two rows of 10 make the height 20.
    label->setString("<T>abcd\nef</T>");
    EXPECT_TRUE(label->isAutoSize());
    EXPECT_EQ(CCSize(20, 20), label->getContentSize());

    // A dimension counts as fixed only when it is above 0 and its auto flag is off; otherwise the
    // page's own 20 is used. With (100, 50) and autoW set, the result is 20x50.
    struct Case {
        CCSize dim;
        bool autoW, autoH;
        CCSize expected;
    } cases[] = {
        { CCSize(100, 50), false, false, CCSize(100, 50) },
        { CCSize(100, 0), false, false, CCSize(100, 20) },
        { CCSize(0, 50), false, false, CCSize(20, 50) },
        { CCSize(100, 50), true, false, CCSize(20, 50) },
        { CCSize(100, 50), false, true, CCSize(100, 20) },
    };
    for (const Case& c : cases) {
        label->autoContentWidth(c.autoW);
        label->autoContentHeight(c.autoH);
        label->setDimensions(c.dim);
        EXPECT_EQ(c.expected, label->getContentSize()) << c.dim.width << "x" << c.dim.height << " " << c.autoW << c.autoH;
    }
}

TEST_F(RichLabelTest, WrapsAtTheDimensionWidth)
{
    // Two letters take 10 of the 12 points and a third would need 15, so six letters fill three
    // rows. At width 100 they share one row, and the height follows the page while the width stays
    // 100.
    makeLabel(CCSize(12, 0));
    label->setString("<T>abcdef</T>");
    EXPECT_EQ(3u, label->getPage().GetRows());
    label->setDimensions(CCSize(100, 0));
    EXPECT_EQ(1u, label->getPage().GetRows());
    EXPECT_EQ(CCSize(100, 10), label->getContentSize());
}

TEST_F(RichLabelTest, AppendingKeepsTheNewestRowsThatFit)
{
    // Trimming happens on each append: "one" goes when "two" arrives, and "two" goes when "six"
    // does, since three rows of 10 exceed 25. The null append adds nothing.
    makeLabel(CCSize(100, 25));
    label->setString("<T>one\n</T>");
    label->appendString("<T>two\n</T>");
    label->appendString("<T>six\n</T>");
    label->appendString(nullptr);
    // rows: two, six, end row; 25 points keep the last two rows
    FSPage& page = label->getPage();
    ASSERT_EQ(2u, page.GetRows());
    EXPECT_EQ('s', static_cast<FSCharSymbol*>(page.GetSymbol(0))->m_szChar[0]);
    EXPECT_EQ(20u, page.GetHeight());

    // The value is cut to a whole number: -0.5 becomes 0 and 5.9 becomes 5. With 5 points below
    // each row, two rows need 30 of the 25 available, so one more is dropped from the front.
    label->setLineSpace(-0.5f);
    EXPECT_EQ(0, label->getLineSpace());
    label->setLineSpace(-7);
    EXPECT_EQ(0, label->getLineSpace()) << "negative spaces are refused";
    label->setLineSpace(5.9f);
    EXPECT_EQ(5, label->getLineSpace());
    EXPECT_EQ(1u, page.GetRows()) << "a larger space trims again";
}

TEST_F(RichLabelTest, FormatSettersApplyToLaterText)
{
    makeLabel();
    label->setString("<T>a</T>");
    // 20.7 is cut to 20, giving later letters a width of (20 + 1) / 2 = 10, while "a" keeps the 5
    // it was measured at. A null font name leaves the current one, and a size beyond range stops
    // at 65535.
    label->setFontSize(20.7f);
    label->setFontFillColor(0x123456);
    label->setFontName(nullptr);
    EXPECT_STREQ("Arial", label->getFontName());
    EXPECT_EQ(5, label->getPage().GetSymbol(0)->m_nWidth);
    label->appendString("<T>b</T>");
    EXPECT_EQ(10, label->getPage().GetSymbol(1)->m_nWidth);
    EXPECT_EQ(0x123456, label->getPage().GetDefaultFormat().m_nColor);
    label->setFontSize(1e9f);
    EXPECT_EQ(65535, label->getFontSize());
}

TEST_F(RichLabelTest, VisitDrawsRowsIntoTheContainer)
{
    makeLabel();
    label->setString("<T>ab\ncd\nef</T>");
    run();
    EXPECT_EQ(3u, label->getContainer()->getChildrenCount());
    // The rectangle is measured down from the label's top, so 0..15 meets the rows at 0..10 and
    // 10..20 but not the one at 20..30. The node count changes only with the next frame.
    label->setVisibleRect(CCRect(0, 0, 100, 15));
    EXPECT_TRUE(label->hasVisibleRect());
    frame();
    EXPECT_EQ(2u, label->getContainer()->getChildrenCount());
    label->clearVisibleRect();
    EXPECT_EQ(CCRect(0, 0, 0, 0), label->getVisibleRect());
    frame();
    EXPECT_EQ(3u, label->getContainer()->getChildrenCount());
}

// A stop only asked for changes nothing the label shows: its rows are all
// made, as without one. Only the stop's cut ends them, and says so.
TEST_F(RichLabelTest, OnlyTheStopsCutEndsTheRows)
{
    makeLabel();
    label->setString("<T>ab\ncd\nef</T>");
    // A plain request leaves all three rows in place; the immediate one further down is what ends
    // them.
    ccRequestStop();
    run();
    EXPECT_EQ(3u, label->getContainer()->getChildrenCount());
    EXPECT_FALSE(ccStopCutShort());
    ccRequestStopNow();
    label->setString("<T>gh\nij</T>");
    frame();
    // The message is copied before the request is cleared, and clearing comes ahead of the checks
    // so that the stop does not stay set for later tests.
    const std::string what = ccStopCutWhat();
    ccClearStopRequest();
    EXPECT_EQ(0u, label->getContainer()->getChildrenCount());
    EXPECT_EQ(what, "a rich label's rows being made");
}

// Boxes and line spaces a script may set past what an int holds: the rows
// are still placed from the label's top, each below the one before.
TEST_F(RichLabelTest, HugeBoxesAndLineSpacesPlaceRowsInOrder)
{
    struct Case {
        CCSize dim;
        float lineSpace;
        CCRect visible; // none when empty
    };
    // The heights start just past the largest int, 2147483647, and go up to infinity. The
    // zero-size case overflows by line space instead: three rows of 10 + 2000000000 exceed what 32
    // unsigned bits hold.
    const Case cases[] = {
        {CCSize(100, 3e9f), 0, CCRectZero},
        {CCSize(100, 2147483648.0f), 0, CCRectZero},
        {CCSize(100, 1e30f), 7, CCRectZero},
        {CCSize(100, INFINITY), 0, CCRectZero},
        {CCSizeZero, 2e9f, CCRectZero},
        {CCSize(100, 1e30f), 0, CCRect(0, 0, 100, 1e30f)},
        {CCSize(100, 1e30f), 0, CCRect(0, -1e30f, 100, 2e30f)},
    };
    const int rows = 3;
    CCScene* scene = CCScene::create();
    director->runWithScene(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dim.height) + " " + std::to_string(c.lineSpace));
        makeLabel(c.dim);
        label->setLineSpace(c.lineSpace);
        label->setString("<T>ab\ncd\nef</T>");
        if (!c.visible.equals(CCRectZero)) {
            label->setVisibleRect(c.visible);
        }
        // The previous case's label is taken out first, so each frame draws only the label under
        // test.
        scene->removeAllChildren();
        scene->addChild(label);
        frame();
        CCNode* container = label->getContainer();
        ASSERT_EQ(static_cast<unsigned int>(rows), container->getChildrenCount());
        // The top is the content height as an int, saturated.
        const float height = label->getContentSize().height;
        if (c.dim.height == 0) {
            EXPECT_EQ(4294967295.0f, height) << "the page's height saturates";
        }
        // The comparison comes before the cast because converting infinity or an oversized float
        // to an integer is undefined. With line space 2000000000 the rows land at 2147483637,
        // 147483627 and -1852516383.
        int64_t top = height >= 2147483647.0f ? 2147483647 : static_cast<int64_t>(height);
        for (int i = 0; i < rows; ++i) {
            CCNode* row = static_cast<CCNode*>(container->getChildren()->objectAtIndex(i));
            // Near the int limit neighbouring floats are 128 apart, so rows 10 points apart can
            // round to the same position. The expected value is therefore turned into a float as
            // well.
            EXPECT_FLOAT_EQ(static_cast<float>(top - 10), row->getPositionY()) << "row " << i;
            top -= 10 + static_cast<int64_t>(c.lineSpace);
        }
    }
}

TEST_F(RichLabelTest, TouchEndingOnALinkCallsTheDelegate)
{
    Clicks clicks;
    makeLabel();
    label->setString("<T><T>ab</T><T l=\"shop\">cd</T><T>&#10;</T><T l=\"\">e</T></T>");
    label->setDelegate(new RichLabelDelegate(&clicks));
    run();
    // Row 1 spans y 10..20, row 2 y 0..10; letters 5 wide.
    tap(2, 15);  // a: no link
    tap(12, 15); // c
    tap(17, 18); // d
    tap(2, 5);   // e: empty link text
    tap(40, 15); // beyond the row
    tap(12, 40); // outside the label
    EXPECT_EQ(std::vector<std::string>({ "shop", "shop", "" }), clicks.links);

    // The touch starts on "a", which has no link, and ends on "c", so the call count goes from 3
    // to 4.
    touch(0, 2, 15);
    touch(2, 12, 15);
    EXPECT_EQ(4u, clicks.links.size()) << "only where the touch ends counts";

    // Hidden rows must not answer touches: the tap on "c" now gives nothing, while "e" still
    // reports its empty link.
    label->setVisibleRect(CCRect(0, 10, 100, 10)); // the second row only
    clicks.links.clear();
    tap(12, 15);
    tap(2, 5);
    EXPECT_EQ(std::vector<std::string>({ "" }), clicks.links);

    // Setting the delegate already held must not delete it, or the label would keep a dangling
    // pointer. Replacing it, or passing null, deletes the old one.
    label->setDelegate(label->getDelegate());
    EXPECT_EQ(0, clicks.deleted);
    label->setDelegate(new RichLabelDelegate(&clicks));
    EXPECT_EQ(1, clicks.deleted);
    label->setDelegate(nullptr);
    EXPECT_EQ(2, clicks.deleted);
    tap(2, 5);
    EXPECT_TRUE(clicks.links.size() == 1u) << "no call without a delegate";

    label->setDelegate(new RichLabelDelegate(&clicks));
    // The scene is torn down by the loop pass after end(), so the label pointer must not be used
    // from here on.
    director->end();
    director->mainLoop();
    EXPECT_EQ(3, clicks.deleted) << "the label deletes its delegate";
}

TEST_F(RichLabelTest, MalformedMarkupNeverBreaksTheLabel)
{
    makeLabel(CCSize(30, 0));
    // Two thousand nested elements check that depth alone does not bring the parser down.
    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        deep += "<T>";
    }
    deep += "x";
    for (int i = 0; i < 2000; ++i) {
        deep += "</T>";
    }
    // These mix broken XML, out-of-range attributes, an unknown element, a cut multi-byte
    // character and bare text. The string with the embedded zero is passed through c_str(), so the
    // label sees just "<T>a", an unclosed element.
    const std::string inputs[] = {
        "<T>unclosed",
        "<T s=\"-5\" c=\"zz\" f=\"\" l=\"\">a\xE4</T>",
        "<T s=\"999999999999999999999\">w</T>",
        "<P w=\"99999999\" h=\"-3\"/>",
        "<Q>x</Q>",
        std::string("<T>a\0b</T>", 10),
        deep,
        "plain text",
    };
    run();
    stage2d::test::LogCapture log;
    for (const std::string& in : inputs) {
        label->setString(in.c_str());
        label->appendString(in.c_str());
        frame();
        // Whatever the markup added or failed to add, the zero end symbol must still be there and
        // still be last.
        EXPECT_GE(label->getPage().GetSymbolCount(), 1u);
        EXPECT_TRUE(label->getPage().GetSymbol(label->getPage().GetSymbolCount() - 1)->IsSingleCharSymbol(0));
    }
    // The capture spans the whole loop, so these ask only that some input caused each message.
    EXPECT_TRUE(log.contains("parse xml error("));
    EXPECT_TRUE(log.contains("invalid utf8 str: "));
    label->setString(nullptr);
    EXPECT_EQ(1u, label->getPage().GetSymbolCount());
}

} // namespace
