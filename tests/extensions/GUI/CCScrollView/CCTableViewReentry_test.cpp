#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GUI/CCScrollView/CCTableView.h"
#include "TableTestSupport.h"
#include "support/CCPointExtension.h"

// A list reloaded from inside its own reload or cell walk: by its cell
// remove handler, by its cell update handler, or by the "ended" handler of a
// box in a row that the row's leaving closes, while the game reloads,
// scrolls, takes out a row or closes the dialog holding the list, or the
// player drags it. The outer walk never goes on over a changed list: at rest
// every row in sight has its one cell, no other cell is drawn, and no cell
// is handed out twice. The box's "ended" and "return" read their row's own
// index, or no row once the list's rows changed under it (a game saves what
// was typed by row, and may redraw the row): never another item's row.

using namespace stage2d;
using namespace stage2d::extension;
using table_test::TableViewTest;
using table_test::ReentrySource;
using table_test::TestSource;

namespace table_reentry_test {

class TableReentryTest : public TableViewTest {
protected:
    void expectRowsAsModel(ReentrySource& source, CCTableView* table, const std::string& when)
    {
        const auto rows = shownAndWanted(source, table);
        EXPECT_EQ(rows.first.find("=nil"), std::string::npos) << when << ": a row in sight blank: " << rows.first;
        EXPECT_EQ(rows.first, rows.second) << when;
    }
};

TEST_F(TableReentryTest, AListReloadedFromItsOwnReloadOrCellWalkKeepsACellForEachRowInSight)
{
    const char* const handlers[] = { "cell remove handler reloads", "cell update handler reloads once",
                                     "an open box's ended handler reloads",
                                     "an open box's ended handler reads its row",
                                     "an open box's ended handler redraws its row",
                                     "an open box's ended handler takes out the first row" };
    const char* const games[] = { "reload",       "reload shorter",           "scroll",
                                  "scroll back",  "remove a row",             "close the dialog holding it",
                                  "the player drags it", "put a row on top and reload" };
    for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
        for (const std::string handler : handlers) {
            for (const std::string game : games) {
                SCOPED_TRACE(std::string(order == kCCTableViewFillTopDown ? "top down, " : "bottom up, ") + handler +
                             ", the game's " + game);
                ReentrySource source(30, CCSize(200, 50));
                CCTableView* table = makeTable(source, CCSize(200, 400), order);
                table->reloadData();
                // the rows 4 .. 11 in sight (from the top for top down)
                const float start = order == kCCTableViewFillTopDown ? -(1500 - 400 - 200) : -200;
                table->setContentOffset(ccp(0, start));
                expectRowsAsModel(source, table, "before");
                bool updateReloads = false;
                int heard = 0;
                if (handler == "cell remove handler reloads") {
                    source.onRemove = [&](CCTableViewCell*) {
                        ++heard;
                        table->reloadData();
                    };
                } else if (handler == "cell update handler reloads once") {
                    updateReloads = true;
                    source.onUpdate = [&](CCTableViewCell*, unsigned int) {
                        if (updateReloads) {
                            updateReloads = false;
                            ++heard;
                            table->reloadData();
                        }
                    };
                } else if (handler == "an open box's ended handler reloads") {
                    source.ended = [&] {
                        ++heard;
                        table->reloadData();
                    };
                } else if (handler == "an open box's ended handler redraws its row") {
                    // (the box the player had open: the row's new box is not)
                    source.ended = [&] {
                        if (heard++ == 0) {
                            table->updateCellAtIndex(source.rowsReadAtEnd.back().row);
                        }
                    };
                } else if (handler == "an open box's ended handler takes out the first row") {
                    source.ended = [&] {
                        if (heard++ == 0) {
                            source.removeRow(0);
                            table->removeCellAtIndex(0);
                        }
                    };
                } else {
                    source.ended = [&] { ++heard; };
                }
                const std::vector<unsigned int> itemsBefore = source.items;
                CCObjectHold hold(table);
                if (game == "reload") {
                    table->reloadData();
                } else if (game == "reload shorter") {
                    source.resize(20);
                    table->reloadData();
                } else if (game == "scroll") {
                    table->setContentOffset(ccpAdd(table->getContentOffset(), ccp(0, 130)));
                } else if (game == "scroll back") {
                    table->setContentOffset(ccpAdd(table->getContentOffset(), ccp(0, -130)));
                } else if (game == "remove a row") {
                    source.removeRow(6);
                    table->removeCellAtIndex(6);
                } else if (game == "put a row on top and reload") {
                    source.insertRow(0);
                    table->reloadData();
                } else if (game == "the player drags it") {
                    // rows leave at the top for top down, at the bottom else
                    const float by = order == kCCTableViewFillTopDown ? 130 : -130;
                    touch(0, 200, 300);
                    touch(1, 200, 300 + by / 2);
                    touch(1, 200, 300 + by);
                    touch(2, 200, 300 + by);
                } else {
                    // (as its cells leave the stage: nothing may leave the
                    // container while it walks them)
                    table->removeFromParentAndCleanup(true);
                    expectRowsAsModel(source, table, "off the stage");
                    scene->addChild(table);
                }
                if (game != "close the dialog holding it" || handler.find("an open box's") == 0) {
                    EXPECT_GT(heard, 0) << "the handler was heard";
                }
                // Each reads its item's row as the list then has it, or no
                // row (its row taken out, or the rows counted anew); a list
                // whose rows stayed as they were reads every row.
                const bool rowsKept = (game == "reload" || game == "scroll" || game == "scroll back" ||
                                       game == "the player drags it") &&
                    itemsBefore == source.items;
                for (const auto& read : source.rowsReadAtEnd) {
                    if (read.row == CCTableViewCell::CC_INVALID_INDEX_CELL) {
                        EXPECT_FALSE(rowsKept) << "the box of item " << read.item << " read no row";
                    } else {
                        EXPECT_EQ(read.itemOfRow, read.item) << "the box of item " << read.item << " read row "
                                                             << read.row << ", another item's";
                    }
                }
                source.onRemove = nullptr;
                source.onUpdate = nullptr;
                source.ended = nullptr;
                expectRowsAsModel(source, table, "after");
                // and the list goes on as ever
                table->setContentOffset(ccpAdd(table->getContentOffset(), ccp(0, 75)));
                expectRowsAsModel(source, table, "scrolled after");
                table->reloadData();
                expectRowsAsModel(source, table, "reloaded after");
                table->removeFromParentAndCleanup(true);
            }
        }
    }
}

} // namespace table_reentry_test
