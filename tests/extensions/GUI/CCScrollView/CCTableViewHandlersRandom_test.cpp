/*
 * Runs a seeded random walk over a table view and compares the view with its data source after
 * each step that was carried out. One generator chooses the steps and also what the source's
 * callbacks do, so a change made by a step can set off further changes from inside the table's own
 * calls. A per-step budget bounds that nesting. The text of the steps grows as the walk goes on
 * and is attached to the checks, so a failure shows the sequence that led to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "GUI/CCScrollView/CCTableView.h"
#include "TableTestSupport.h"
#include "support/CCPointExtension.h"

// Random sequences of what a game and a player do to a list, with handlers
// of every kind (a cell's remove and update, highlight, unhighlight,
// touched, did-scroll, and the "ended" of a box in a row as its row leaves)
// that reload the list (to another length too), take out or put in a row,
// redraw a row, scroll it, hide it, move it, take it off the stage, turn
// its touches off or move it to another layer, at any event. Between steps
// the list is its model's: each row in sight has its one cell showing its
// item, no other cell is drawn, no row is lit without a finger on the list,
// no cell is handed out while in use, and nothing is read after it is freed
// (the sanitizer); at the end every cell highlighted was unhighlighted, and
// no box read another item's row as its row left.

using namespace stage2d;
using namespace stage2d::extension;
using table_test::ReentrySource;
using table_test::TableViewTest;

namespace table_handlers_random_test {

class TableHandlersRandomTest : public TableViewTest {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    // What the boxes read as their rows left since the last look: each its
    // own item's row, or none.
    void expectOwnRowsRead(ReentrySource& source, int step)
    {
        // The cursor moves past each read as it is checked, so a later call looks only at new
        // entries and a bad read is reported with the step that made it.
        for (; m_uReadsSeen < source.rowsReadAtEnd.size(); ++m_uReadsSeen) {
            const auto& read = source.rowsReadAtEnd[m_uReadsSeen];
            if (read.row != CCTableViewCell::CC_INVALID_INDEX_CELL) {
                EXPECT_EQ(read.itemOfRow, read.item)
                    << "step " << step << ": the box of item " << read.item << " read row " << read.row
                    << ", another item's";
            }
        }
    }
    // Index into the source's rowsReadAtEnd. It has to go back to 0 with each new source, whose
    // list starts anew.
    size_t m_uReadsSeen = 0;
};

// Two directions, two fill orders and 24 seeds make 96 runs of up to 50 steps. HasFailure() in the
// loop conditions ends the walk at the first failure, so the output holds one sequence and not the
// many that would follow from it.
TEST_F(TableHandlersRandomTest, HandlersThatChangeTheirListAtAnyEventLeaveItAsItsModel)
{
    // The position in this array is the number passed to handler() below, so a change of order
    // here has to be made there too.
    const char* const kinds[] = { "remove", "update", "highlight", "unhighlight", "touched", "scroll", "ended" };
    // handler() finds its branch by comparing these texts, so a deed renamed here alone would use
    // up budget and do nothing.
    const char* const deeds[] = { "reload",  "reload another length", "take out a row", "put in a row",
                                  "redraw a row", "scroll",           "hide",           "move",
                                  "take it off the stage", "turn its touches off", "move it to another layer" };
    const int kSeeds = 24;
    const int kSteps = 50;
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (int seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
                std::mt19937 random(static_cast<unsigned int>(seed * 104729 + (horizontalList ? 7 : 0) + order));
                // Gives 0 to n - 1, so n must be above zero; that is why picks of an existing row
                // are guarded by rows > 0. Steps and handlers draw from the same generator, so one
                // pick added or dropped changes everything after it for that seed.
                auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
                std::string steps = std::string(horizontalList ? "horizontal" : "vertical") +
                                    (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up") + ", seed " +
                                    std::to_string(seed) + ":";
                // 10 to 39 rows, each 50 long in the scroll direction. Even 10 rows take 500
                // against a view of 400, so every run starts with a list that can scroll.
                ReentrySource source(10 + pick(30), horizontalList ? CCSize(50, 200) : CCSize(200, 50));
                m_uReadsSeen = 0;
                CCTableView* table = makeTable(source, horizontalList ? CCSize(400, 200) : CCSize(200, 400), order);
                if (horizontalList) {
                    table->setDirection(kCCScrollViewDirectionHorizontal);
                    table->reloadData();
                }
                // A handler may take the table off its parent in the middle of a step. This
                // reference keeps it alive for the rest of the run and is given back at the end.
                table->retain();
                CCLayer* other = CCLayer::create();
                scene->addChild(other);
                // Each seed's handlers: for each kind, a deed done at one
                // event in `often`, a few deeds a step at most.
                std::vector<int> deedOf(sizeof kinds / sizeof kinds[0]);
                std::vector<int> often(deedOf.size());
                for (size_t k = 0; k < deedOf.size(); ++k) {
                    // Draws 0 to 12 for 11 deeds: 11 and 12 stand for no deed, so some kinds of
                    // handler stay idle in a run.
                    deedOf[k] = pick(sizeof deeds / sizeof deeds[0] + 2);
                    // 1 to 3: with 1 the deed is tried at every event of its kind, with 3 at about
                    // one in three.
                    often[k] = 1 + pick(3);
                    if (deedOf[k] < static_cast<int>(sizeof deeds / sizeof deeds[0])) {
                        steps += std::string(" [") + kinds[k] + ": " + deeds[deedOf[k]] + " 1/" +
                                 std::to_string(often[k]) + "]";
                    }
                }
                // Zero until the first step sets it, so handlers do nothing before then.
                int budget = 0;
                auto handler = [&](int kind) {
                    const int deed = deedOf[kind];
                    if (deed >= static_cast<int>(sizeof deeds / sizeof deeds[0]) || budget <= 0 ||
                        pick(often[kind]) != 0) {
                        return;
                    }
                    // Spent before the deed is done, because the deed may raise events that enter
                    // this handler again. Lowered afterwards, the nested calls would still see the
                    // old budget and could go on without end.
                    --budget;
                    const std::string what = deeds[deed];
                    // Counted at the event itself, since an earlier deed in the same step may have
                    // changed the length.
                    const unsigned int rows = source.sizes.size();
                    if (what == "reload") {
                        table->reloadData();
                    } else if (what == "reload another length") {
                        source.resize(pick(45));
                        table->reloadData();
                    } else if (what == "take out a row" && rows > 0) {
                        const unsigned int row = pick(rows);
                        // The source changes first, so that whatever the table asks it during the
                        // removal is answered from the new rows. Insertions and reloads keep the
                        // same order.
                        source.removeRow(row);
                        table->removeCellAtIndex(row);
                    } else if (what == "put in a row") {
                        // One more than the row count, so a row can also go in after the last one,
                        // and an empty list gets row 0.
                        const unsigned int row = pick(rows + 1);
                        source.insertRow(row);
                        table->insertCellAtIndex(row);
                    } else if (what == "redraw a row" && rows > 0) {
                        table->updateCellAtIndex(pick(rows));
                    } else if (what == "scroll") {
                        const float least = horizontalList ? table->minContainerOffset().x
                                                           : table->minContainerOffset().y;
                        // A random hundredth of the way to the far end. With 30 rows the content
                        // is 1500 and the least offset 400 - 1500 = -1100, so a pick of 25 gives
                        // -275. A list shorter than the view has a positive least offset, which
                        // the min turns into 0.
                        const float to = std::min(0.0f, least) * pick(101) / 100;
                        table->setContentOffset(horizontalList ? ccp(to, 0) : ccp(0, to), pick(2) == 0);
                    } else if (what == "hide") {
                        table->setVisible(false);
                    } else if (what == "move") {
                        table->setPosition(ccp(100 + pick(3), 100));
                    } else if (what == "take it off the stage") {
                        table->removeFromParentAndCleanup(true);
                    } else if (what == "turn its touches off") {
                        table->setTouchEnabled(false);
                    } else if (what == "move it to another layer" && table->getParent() == scene) {
                        table->removeFromParentAndCleanup(false);
                        other->addChild(table);
                    }
                };
                source.onRemove = [&](CCTableViewCell*) { handler(0); };
                source.onUpdate = [&](CCTableViewCell*, unsigned int) { handler(1); };
                source.onHandler = [&](const std::string& what, CCTableViewCell*) {
                    // Any name but the three tested here counts as a scroll event, number 5.
                    handler(what == "highlight" ? 2 : what == "unhighlight" ? 3 : what == "touched" ? 4 : 5);
                };
                source.ended = [&] { handler(6); };

                // the view spans 100 .. 300 across and 100 .. 500 along
                auto pointIn = [&](float across, float at) {
                    return horizontalList ? ccp(100 + at, 100 + across) : ccp(100 + across, 100 + at);
                };
                bool down = false;
                CCPoint finger;
                for (int step = 0; step < kSteps && !HasFailure(); ++step) {
                    // the game shows the list again before its step
                    if (!table->getParent()) {
                        steps += " (back on the stage)";
                        scene->addChild(table);
                        // The finger is forgotten without a release being sent, so the next touch
                        // is a new press. A table that only changed layers keeps its finger.
                        down = false;
                    } else if (table->getParent() != scene) {
                        table->removeFromParentAndCleanup(false);
                        scene->addChild(table);
                    }
                    // Undoes what handlers may have left behind. The position matters to the
                    // touches too, as pointIn counts from 100, 100.
                    table->setTouchEnabled(true);
                    table->setVisible(true);
                    table->setPosition(ccp(100, 100));
                    // At most three deeds in a step, nested ones included.
                    budget = 3;
                    const int what = pick(9);
                    const unsigned int rows = source.sizes.size();
                    if (what == 0) {
                        const int n = 1 + pick(8);
                        steps += " frames " + std::to_string(n);
                        frames(n);
                    } else if (what == 1) {
                        const float least = horizontalList ? table->minContainerOffset().x
                                                           : table->minContainerOffset().y;
                        const float to = std::min(0.0f, least) * pick(101) / 100;
                        const bool animated = pick(2) == 0;
                        steps += std::string(animated ? " animated to " : " scroll to ") + std::to_string(to);
                        table->setContentOffset(horizontalList ? ccp(to, 0) : ccp(0, to), animated);
                    } else if (what == 2 && !down) {
                        // 20 to 179 across and 20 to 379 along, so a press lands well inside the
                        // view.
                        finger = pointIn(20 + pick(160), 20 + pick(360));
                        steps += " press at " + std::to_string(static_cast<int>(horizontalList ? finger.x : finger.y));
                        touch(0, finger.x, finger.y);
                        down = true;
                    } else if (what == 3 && down) {
                        const bool cancel = pick(4) == 0;
                        steps += cancel ? " cancel" : " release";
                        // The first argument is the touch phase: 0 presses, 1 moves, 2 releases
                        // and 3 cancels. About one release in four is a cancel.
                        touch(cancel ? 3 : 2, finger.x, finger.y);
                        down = false;
                    } else if (what == 4 && down) {
                        const float by = static_cast<float>(pick(121) - 60);
                        // Moves the finger by -60 to 60 along the list and keeps it within the
                        // view: from 380, a move of 50 would give 430 and is held at 399. The 100
                        // taken off turns the stage position into one within the view, and pointIn
                        // adds it again.
                        const float at = std::max(1.0f, std::min(399.0f, (horizontalList ? finger.x : finger.y) -
                                                                              100 + by));
                        finger = pointIn(100, at);
                        steps += " drag to " + std::to_string(static_cast<int>(at));
                        touch(1, finger.x, finger.y);
                    } else if (what == 5 && rows > 0) {
                        const unsigned int row = pick(rows);
                        steps += " remove " + std::to_string(row);
                        source.removeRow(row);
                        table->removeCellAtIndex(row);
                    } else if (what == 6) {
                        const unsigned int row = pick(rows + 1);
                        steps += " insert " + std::to_string(row);
                        source.insertRow(row);
                        table->insertCellAtIndex(row);
                    } else if (what == 7) {
                        const unsigned int n = pick(45);
                        steps += " reload " + std::to_string(n);
                        source.resize(n);
                        table->reloadData();
                    } else if (what == 8 && rows > 0) {
                        const unsigned int row = pick(rows);
                        steps += " update " + std::to_string(row);
                        table->updateCellAtIndex(row);
                    } else {
                        // The step drawn does not apply, such as a drag with no finger down or a
                        // removal from an empty list. It still counts towards the 50, but nothing
                        // is done or checked.
                        continue;
                    }
                    // Made after the step has added its words, because the trace takes the text as
                    // it is at this point.
                    SCOPED_TRACE(steps);
                    const auto shown = shownAndWanted(source, table);
                    // Apart from the comparison below, so a blank row fails even if both texts
                    // were to show it alike.
                    EXPECT_EQ(shown.first.find("=nil"), std::string::npos)
                        << "step " << step << ": a row in sight blank: " << shown.first;
                    EXPECT_EQ(shown.first, shown.second) << "step " << step;
                    if (!down) {
                        EXPECT_TRUE(source.lit.empty()) << "step " << step << ": a row lit without a finger";
                    }
                    expectOwnRowsRead(source, step);
                }
                SCOPED_TRACE(steps);
                if (down && table->getParent()) {
                    // The handlers are still set here, so this release can use what is left of the
                    // budget and even take the table off the stage; hence the parent is looked at
                    // again below.
                    touch(2, finger.x, finger.y);
                }
                // Cleared before the list settles, so that neither the frames below nor the
                // teardown can change it again.
                source.onRemove = nullptr;
                source.onUpdate = nullptr;
                source.onHandler = nullptr;
                source.ended = nullptr;
                if (!table->getParent()) {
                    scene->addChild(table);
                }
                // Time for running scroll animations to end, so the last checks see a list at
                // rest.
                frames(150);
                const auto shown = shownAndWanted(source, table);
                EXPECT_EQ(shown.first, shown.second) << "at rest";
                EXPECT_TRUE(source.lit.empty()) << "a row lit at rest";
                EXPECT_TRUE(source.pressed.empty()) << "a cell highlighted and never unhighlighted";
                expectOwnRowsRead(source, kSteps);
                table->removeFromParentAndCleanup(true);
                other->removeFromParentAndCleanup(true);
                // Comes last, as it may free the table.
                table->release();
            }
        }
    }
}

} // namespace table_handlers_random_test
