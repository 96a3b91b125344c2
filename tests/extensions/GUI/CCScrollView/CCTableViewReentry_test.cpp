#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "GUI/CCScrollView/CCTableView.h"
#include "TableTestSupport.h"
#include "support/CCPointExtension.h"
#include "support/LogCapture.h"

// A list reloaded from inside its own reload or cell walk: by its cell
// remove handler, by its cell update handler, or by the "ended" handler of a
// box in a row that the row's leaving closes, while the game reloads,
// scrolls, takes out a row or closes the dialog holding the list, or the
// player drags it. The outer walk never goes on over a changed list: at rest
// every row in sight has its one cell, no other cell is drawn, and no cell
// is handed out twice. The box's "ended" and "return" read their row's own
// index, or no row once the list's rows changed under it (a game saves what
// was typed by row, and may redraw the row): never another item's row. The
// game's step made from the "began" handler of an edit box the player opens
// in a row, or from the "ended" of the box that hands it the keyboard: that
// box ends ("ended", then "return") or opens on its own item's row, never on
// another.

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
                                     "an open box's ended handler takes out the first row",
                                     "an opening box's began handler does it",
                                     "an open box's ended handler does it as another box opens" };
    const char* const games[] = { "reload",       "reload shorter",           "scroll",
                                  "scroll back",  "remove a row",             "close the dialog holding it",
                                  "the player drags it", "put a row on top and reload" };
    for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
        for (const std::string handler : handlers) {
            for (const std::string game : games) {
                SCOPED_TRACE(std::string(order == kCCTableViewFillTopDown ? "top down, " : "bottom up, ") + handler +
                             ", the game's " + game);
                // (the game's step done from the handler of a box in a row)
                const bool boxHandler = handler.find("does it") != std::string::npos;
                if (boxHandler && game == "the player drags it") {
                    continue;
                }
                // (what the edit boxes log)
                std::unique_ptr<stage2d::test::LogCapture> quiet;
                if (boxHandler) {
                    quiet.reset(new stage2d::test::LogCapture());
                }
                ReentrySource source(30, CCSize(200, 50));
                source.withEditBox = boxHandler;
                CCTableView* table = makeTable(source, CCSize(200, 400), order);
                table->reloadData();
                // the rows 4 .. 11 in sight (from the top for top down)
                const float start = order == kCCTableViewFillTopDown ? -(1500 - 400 - 200) : -200;
                table->setContentOffset(ccp(0, start));
                expectRowsAsModel(source, table, "before");
                auto playGame = [&] {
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
                };
                // Box B, in a row the game's step takes out of sight or out
                // of the list, heard "began"; box A, the row before it, held
                // the keyboard.
                const bool leavesAtStart = (game == "scroll") == (order == kCCTableViewFillTopDown);
                const unsigned int rowB = game.find("scroll") == 0 ? (leavesAtStart ? 4 : 11) : 6;
                CCEditBox* boxA = ReentrySource::editBoxOf(table->cellAtIndex(leavesAtStart ? rowB + 1 : rowB - 1));
                CCEditBox* boxB = ReentrySource::editBoxOf(table->cellAtIndex(rowB));
                const int itemB = static_cast<int>(source.items[rowB]);
                CCObjectHold holdA(boxA);
                CCObjectHold holdB(boxB);
                if (boxHandler) {
                    ASSERT_TRUE(boxA && boxB);
                }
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
                } else if (handler == "an opening box's began handler does it") {
                    source.onBoxEvent = [&](CCEditBox* box, const std::string& what) {
                        if (box == boxB && what == "began" && heard++ == 0) {
                            playGame();
                        }
                    };
                } else if (handler == "an open box's ended handler does it as another box opens") {
                    source.onBoxEvent = [&](CCEditBox* box, const std::string& what) {
                        if (box == boxA && what == "ended" && heard++ == 0) {
                            playGame();
                        }
                    };
                } else {
                    source.ended = [&] { ++heard; };
                }
                const std::vector<unsigned int> itemsBefore = source.items;
                CCObjectHold hold(table);
                if (!boxHandler) {
                    playGame();
                } else {
                    // the player taps B (with A open: A hands it the keyboard)
                    if (handler == "an open box's ended handler does it as another box opens") {
                        boxA->touchDownAction(boxA, CCControlEventTouchUpInside);
                        ASSERT_TRUE(boxA->getImpl()->isEditing());
                    }
                    boxB->touchDownAction(boxB, CCControlEventTouchUpInside);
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
                if (boxHandler) {
                    // B ends, or opens on its own item's row; never on another
                    CCTableViewCell* cellB = dynamic_cast<CCTableViewCell*>(boxB->getParent());
                    if (boxB->getImpl()->isEditing()) {
                        ASSERT_TRUE(cellB && cellB->getParent() == table->getContainer()) << "B open off the list";
                        EXPECT_EQ(source.shows[cellB], itemB) << "B open on another item's row";
                        EXPECT_LT(cellB->getIdx(), source.items.size());
                        if (cellB->getIdx() < source.items.size()) {
                            EXPECT_EQ(static_cast<int>(source.items[cellB->getIdx()]), itemB);
                        }
                        EXPECT_EQ(source.boxEvents[boxB], (std::vector<std::string>{ "began" }));
                        boxB->getImpl()->closeKeyboard();
                    } else {
                        EXPECT_EQ(source.boxEvents[boxB], (std::vector<std::string>{ "began", "ended", "return" }));
                    }
                    if (handler == "an open box's ended handler does it as another box opens") {
                        EXPECT_EQ(source.boxEvents[boxA], (std::vector<std::string>{ "began", "ended", "return" }));
                    }
                }
                source.onRemove = nullptr;
                source.onUpdate = nullptr;
                source.ended = nullptr;
                source.onBoxEvent = nullptr;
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
