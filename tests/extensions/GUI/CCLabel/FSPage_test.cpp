/*
 * Tests the page that turns markup into a list of symbols, breaks the list into rows and measures,
 * searches, trims and draws them. Rows are index ranges into the symbol list, so whatever adds or
 * removes symbols must also renumber the rows. A zero end symbol closes the list and counts
 * towards the last row. Layout tests need no graphics context; the drawing test has its own
 * fixture because row nodes are real scene nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/CCLabel/FormatString/FSPage.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "support/GLTestFixture.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// Default size 10: one-byte characters are 5 wide, rows 10 high.
class PageTest : public ::testing::Test {
protected:
    // Runs after the page is constructed, so the end symbol of an untouched page still has the
    // earlier size of 12.
    void SetUp() override { page.GetDefaultFormat().m_nSize = 10; }

    // Each pair is half-open: the start index is in the row and the end index is the start of the
    // next.
    std::vector<std::pair<uint32_t, uint32_t>> rows() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < page.GetRows(); ++i) {
            out.emplace_back(page.GetRow(i)->m_nStart, page.GetRow(i)->m_nEnd);
        }
        return out;
    }

    using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
    FSPage page;
};

TEST_F(PageTest, NewPageHoldsOnlyTheEndSymbol)
{
    EXPECT_EQ(1u, page.GetSymbolCount());
    EXPECT_TRUE(page.GetSymbol(0)->IsSingleCharSymbol(0));
    EXPECT_EQ(Rows({ { 0, 1 } }), rows());
    EXPECT_EQ(12u, page.GetHeight()) << "made with the default size of its time";
    EXPECT_FALSE(page.SetLineWidth(50)) << "nothing to re-break";
}

TEST_F(PageTest, LineFeedsEndRowsAndStayInThem)
{
    page.SetText("<T>ab\ncd\n</T>");
    // a b \n | c d \n | end
    EXPECT_EQ(Rows({ { 0, 3 }, { 3, 6 }, { 6, 7 } }), rows());
    EXPECT_EQ(10u, page.GetWidth());
    EXPECT_EQ(30u, page.GetHeight());
    EXPECT_TRUE(page.GetSymbol(page.GetSymbolCount() - 1)->IsSingleCharSymbol(0));
}

TEST_F(PageTest, WrapsAtTheLineWidthWithoutSplittingSymbols)
{
    // "g" is left alone because 5 + 15 exceeds 12. The end symbol, index 8, follows the oversized
    // X in yet another row.
    page.SetText("<T><T>abcdefg</T><T s=\"30\">X</T></T>");
    EXPECT_TRUE(page.SetLineWidth(12));
    // 5-wide letters, two per row; X is 15 wide, wider than the line: a row of its own.
    EXPECT_EQ(Rows({ { 0, 2 }, { 2, 4 }, { 4, 6 }, { 6, 7 }, { 7, 8 }, { 8, 9 } }), rows());
    EXPECT_EQ(30u, page.GetRow(4)->m_nHeight);
    EXPECT_EQ(15u, page.GetWidth());
    EXPECT_FALSE(page.SetLineWidth(12));
    // Width 0 turns wrapping off, so all symbols share one row of 7 * 5 + 15 = 50. The setter
    // returns true only when rows were broken again.
    EXPECT_TRUE(page.SetLineWidth(0));
    EXPECT_EQ(1u, page.GetRows());
    EXPECT_EQ(50u, page.GetWidth());
    EXPECT_EQ(30u, page.GetHeight()) << "row height is the tallest symbol";
}

TEST_F(PageTest, AppendReBreaksFromTheLastRow)
{
    page.SetText("<T>ab\ncd</T>");
    // The old end symbol is removed before the new text goes in, so "e" takes index 5 directly
    // after "d" and joins its row. The new line feed, index 7, then closes that row at 8.
    page.AppendText("<T>ef\ng</T>");
    EXPECT_EQ("cdef", std::string(1, static_cast<FSCharSymbol*>(page.GetSymbol(3))->m_szChar[0]) +
                          static_cast<FSCharSymbol*>(page.GetSymbol(4))->m_szChar[0] +
                          static_cast<FSCharSymbol*>(page.GetSymbol(5))->m_szChar[0] +
                          static_cast<FSCharSymbol*>(page.GetSymbol(6))->m_szChar[0]);
    EXPECT_EQ(Rows({ { 0, 3 }, { 3, 8 }, { 8, 10 } }), rows());
    page.AppendText("");
    page.AppendText("<T>bad");
    EXPECT_EQ(10u, page.GetSymbolCount()) << "empty and malformed markup add nothing";
    page.Clear();
    EXPECT_EQ(1u, page.GetSymbolCount());
    EXPECT_EQ(1u, page.GetRows());
}

TEST_F(PageTest, LineSpaceCountsBelowEveryRow)
{
    // The space is stored even though the call returns false, as the 14-point rows of the next
    // text show.
    EXPECT_FALSE(page.SetLineSpace(4)) << "a single row is not measured again";
    page.SetText("<T>a\nb\nc</T>");
    EXPECT_EQ(3u * (10 + 4), page.GetHeight());
    EXPECT_FALSE(page.SetLineSpace(4));
    EXPECT_TRUE(page.SetLineSpace(2));
    EXPECT_EQ(36u, page.GetHeight());
}

TEST_F(PageTest, HitTestWalksRowsAndSymbols)
{
    // The symbols are a, b, line feed, c, d and end, so "c" is index 3. With 2 points of space the
    // rows cover y 0..11 and 12..23, and a hit in the space, such as (4, 11), belongs to the row
    // above. The line feed has no width and cannot be hit.
    page.SetText("<T>ab\ncd</T>");
    page.SetLineSpace(2);
    struct Case {
        int x, y, symbol;
    } cases[] = {
        { 0, 0, 0 },   { 4, 11, 0 }, { 5, 0, 1 },  { 9, 5, 1 },  { 10, 5, -1 }, // past the row's symbols
        { 0, 12, 3 },  { 7, 23, 4 }, { 0, 24, -1 }, { -1, 0, -1 }, { 0, -1, -1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.symbol, page.HitSymbol(c.x, c.y)) << c.x << "," << c.y;
    }
}

TEST_F(PageTest, FindRowInRangeAndEraseFrontRows)
{
    page.SetText("<T>a\nb\nc\nd</T>"); // four rows of 10
    EXPECT_EQ(4u, page.GetRows());
    // Walking back from row 4, two rows of 10 fit into 25, so the first row kept is 2; a height of
    // 0 keeps none and returns 4. Walking forward, the result is the index after the last row that
    // fits: one row fits into 15, giving 1.
    EXPECT_EQ(2u, page.FindRowInRange(4, 25, true));
    EXPECT_EQ(2u, page.FindRowInRange(4, 20, true));
    EXPECT_EQ(0u, page.FindRowInRange(4, 100, true));
    EXPECT_EQ(4u, page.FindRowInRange(4, 0, true));
    EXPECT_EQ(1u, page.FindRowInRange(0, 15, false));
    EXPECT_EQ(4u, page.FindRowInRange(1, 100, false));

    page.EraseFrontRows(0);
    EXPECT_EQ(4u, page.GetRows());
    // The remaining symbols c, line feed, d and end move to the front, so the row ranges start at
    // 0 again.
    page.EraseFrontRows(2);
    EXPECT_EQ(Rows({ { 0, 2 }, { 2, 4 } }), rows());
    EXPECT_EQ('c', static_cast<FSCharSymbol*>(page.GetSymbol(0))->m_szChar[0]);
    EXPECT_EQ(20u, page.GetHeight());
    // Asking for more rows than exist empties the page down to its end symbol.
    page.EraseFrontRows(9);
    EXPECT_EQ(1u, page.GetSymbolCount());
}

TEST_F(PageTest, FormatChangesKeepMeasuredSizes)
{
    page.SetText("<T>ab</T>");
    page.GetDefaultFormat().m_nSize = 40;
    // Relayout places symbols by the sizes stored in them, so the new default of 40 leaves "ab" at
    // 10 wide.
    page.Relayout();
    EXPECT_EQ(10u, page.GetWidth());
}

class PageDrawTest : public stage2d::test::GLTest {};

TEST_F(PageDrawTest, RowNodesAndVisibleRect)
{
    FSPage page;
    page.GetDefaultFormat().m_nSize = 10;
    page.GetDefaultFormat().m_pFont->SetFont("Arial");
    page.SetText("<T><T>ab\n</T><T l=\"x\">cd</T><T>\nef</T></T>");
    ASSERT_EQ(3u, page.GetRows());
    CCNode* parent = CCNode::create();
    // Balanced by the release at the end, which keeps the parent alive for the whole test.
    parent->retain();

    // The 30 is the y of the page's top, and rows are placed down from it: the first at 30 - 10 =
    // 20, the last at 0. A null rectangle draws every row.
    FSDrawDevice device = { 0, 30, nullptr, parent };
    page.Draw(device);
    ASSERT_EQ(3u, parent->getChildrenCount());
    CCNode* first = page.GetRow(0)->m_pDrawNode;
    ASSERT_NE(nullptr, first);
    EXPECT_FLOAT_EQ(20, first->getPositionY()) << "placed at the row's bottom";
    EXPECT_FLOAT_EQ(0, page.GetRow(2)->m_pDrawNode->getPositionY());
    EXPECT_EQ(10, (int)first->getContentSize().width);
    // Row 1: "cd" linked (underline then label) and the line feed in a second run.
    CCNode* second = page.GetRow(1)->m_pDrawNode;
    EXPECT_EQ(3u, second->getChildrenCount());
    EXPECT_FALSE(static_cast<CCNode*>(second->getChildren()->objectAtIndex(0))->isTouchEnabled());

    // Only the middle row lies in a rect 12..18 from the top.
    parent->removeAllChildrenWithCleanup(false);
    CCRect rect(0, 12, 100, 6);
    device.rect = &rect;
    page.Draw(device);
    // Rows outside the rectangle give up their nodes, while the row inside keeps the same one.
    EXPECT_EQ(nullptr, page.GetRow(0)->m_pDrawNode);
    EXPECT_EQ(second, page.GetRow(1)->m_pDrawNode) << "kept nodes are reused";
    EXPECT_EQ(nullptr, page.GetRow(2)->m_pDrawNode);
    EXPECT_EQ(1u, parent->getChildrenCount());

    parent->release();
}

} // namespace
