// A table view's reload refused each of its allocations in turn, from the
// first to past the last (FailingAllocation.c, preloaded into a process of
// its own), for lists of several shapes: the refusal reaches the caller as
// std::bad_alloc, the list is left whole (each cell it lists on its
// container at its row, nothing else drawn, no cell handed out twice), and
// the next reload shows every row in sight.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "GUI/CCScrollView/CCTableView.h"
#include "TableTestSupport.h"
#include "support/linux/AllocationRefusal.h"

using namespace stage2d;
using namespace stage2d::extension;
using table_test::TableViewTest;
using table_test::TestSource;

namespace table_refusal_test {

class TableReloadRefused : public TableViewTest {
protected:
    // The cells the list has are on its container at their rows, each
    // once, and the container holds nothing else.
    static void expectWhole(TestSource& source, CCTableView* table)
    {
        std::set<CCTableViewCell*> seen;
        for (unsigned int i = 0; i < 64; ++i) {
            CCTableViewCell* cell = table->cellAtIndex(i);
            if (!cell) {
                continue;
            }
            EXPECT_TRUE(seen.insert(cell).second) << "row " << i << "'s cell is another row's";
            EXPECT_EQ(cell->getIdx(), i);
            EXPECT_EQ(cell->getParent(), table->getContainer()) << "row " << i;
        }
        EXPECT_EQ(table->getContainer()->getChildrenCount(), seen.size()) << "a cell drawn the list does not know";
    }
};

TEST_F(TableReloadRefused, EachAllocationOfAReloadRefusedLeavesTheListWholeAndTheNextReloadShowsIt)
{
    const AllocationRefusal refusal(false);
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const struct {
        const char* what;
        unsigned int rows, reloadedRows;
        CCTableViewVerticalFillOrder order;
        bool horizontal;
        // scrolled this far into the list before the reload
        float scrolled;
    } shapes[] = {
        { "empty to ten rows", 0, 10, kCCTableViewFillTopDown, false, 0 },
        { "ten rows again", 10, 10, kCCTableViewFillTopDown, false, 0 },
        { "thirty rows to three", 30, 3, kCCTableViewFillBottomUp, false, 0 },
        { "three rows to forty", 3, 40, kCCTableViewFillBottomUp, false, 0 },
        { "forty rows scrolled to the middle", 40, 40, kCCTableViewFillBottomUp, false, 600 },
        { "twenty rows side by side", 20, 25, kCCTableViewFillTopDown, true, 300 },
    };
    for (const auto& shape : shapes) {
        bool reached = true;
        unsigned long nth = 1;
        for (; reached && nth < 5000; ++nth) {
            SCOPED_TRACE(std::string(shape.what) + ", allocation " + std::to_string(nth) + " refused");
            TestSource source(shape.rows, shape.horizontal ? CCSize(50, 200) : CCSize(200, 50));
            CCTableView* table =
                makeTable(source, shape.horizontal ? CCSize(400, 200) : CCSize(200, 400), shape.order);
            if (shape.horizontal) {
                table->setDirection(kCCScrollViewDirectionHorizontal);
                table->reloadData();
                table->setContentOffset(ccp(-shape.scrolled, 0));
            } else if (shape.scrolled > 0) {
                table->setContentOffset(ccp(0, -shape.scrolled));
            }
            source.resize(shape.reloadedRows);
            CCPoolManager::sharedPoolManager()->push();
            reached = refusal.run(nth, [table] { table->reloadData(); });
            CCPoolManager::sharedPoolManager()->pop();
            expectWhole(source, table);
            table->reloadData();
            expectWhole(source, table);
            const auto rows = shownAndWanted(source, table);
            EXPECT_EQ(rows.first, rows.second) << "the next reload";
            EXPECT_EQ(rows.first.find("=nil"), std::string::npos) << rows.first;
            table->removeFromParentAndCleanup(true);
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(nth, 3u) << shape.what << ": the refusals reached the reload";
    }
}

} // namespace table_refusal_test
