#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "GUI/CCScrollView/CCTableView.h"
#include "TableTestSupport.h"
#include "support/LogCapture.h"

// The list under the game's own scrolls, its handlers' reloads and a
// data source whose count slips: every row in sight keeps its cell, at rest
// the list is within its bounds, and a tap lands on the row drawn.

using namespace stage2d;
using namespace stage2d::extension;
using scroll_test::Log;
using stage2d::test::LogCapture;
using table_test::TableViewTest;
using table_test::TestSource;

namespace {

class GameScrollTest : public TableViewTest {
protected:
    // Rows of 50 (wide ones for a horizontal list) in a view of 400 along
    // the list: 8 rows in sight.
    CCTableView* makeList(TestSource& source, bool horizontal, CCTableViewVerticalFillOrder order)
    {
        if (horizontal) {
            source.sizes.assign(source.sizes.size(), CCSize(50, 200));
        }
        CCTableView* table =
            makeTable(source, horizontal ? CCSize(400, 200) : CCSize(200, 400), order);
        if (horizontal) {
            table->setDirection(kCCScrollViewDirectionHorizontal);
            table->reloadData();
            source.take();
        }
        return table;
    }

    static bool horizontal(CCTableView* table) { return table->getDirection() == kCCScrollViewDirectionHorizontal; }

    // The offset along the list, and one made of it.
    static float along(CCTableView* table, CCPoint p) { return horizontal(table) ? p.x : p.y; }
    static CCPoint offsetAt(CCTableView* table, float at) { return horizontal(table) ? ccp(at, 0) : ccp(0, at); }

    // Where on the screen row i's middle is (its cell being in sight).
    static CCPoint middleOf(CCTableView* table, unsigned int i)
    {
        CCTableViewCell* cell = table->cellAtIndex(i);
        EXPECT_NE(cell, nullptr) << "row " << i;
        return cell ? cell->convertToWorldSpace(ccp(25, 25)) : CCPointZero;
    }

    // The rows in sight each with its cell, showing its item.
    void expectRowsInSightFilled(TestSource& source, CCTableView* table, const std::string& when)
    {
        const auto rows = shownAndWanted(source, table);
        EXPECT_EQ(rows.first.find("=nil"), std::string::npos) << when << ": a row in sight blank: " << rows.first;
        EXPECT_EQ(rows.first, rows.second) << when;
    }

    void expectWithinBounds(CCTableView* table, const std::string& when)
    {
        const float at = along(table, table->getContentOffset());
        const float lo = along(table, table->minContainerOffset());
        const float hi = along(table, table->maxContainerOffset());
        // (a list shorter than its view rests at its start: the left, or
        // the top)
        EXPECT_EQ(at, horizontal(table) ? std::min(std::max(at, lo), hi) : std::max(std::min(at, hi), lo))
            << when << ": at " << at << ", bounds " << lo << " .. " << hi;
    }

    // A tap on a row in sight is heard on that row.
    void expectTapHeard(TestSource& source, CCTableView* table, const std::string& when)
    {
        unsigned int row = 0;
        while (row < source.sizes.size() && !table->cellAtIndex(row)) {
            ++row;
        }
        // one in from the edge of the sight, wholly in it
        row += 1;
        ASSERT_NE(table->cellAtIndex(row), nullptr) << when;
        const CCPoint at = middleOf(table, row);
        source.take();
        touch(0, at.x, at.y);
        touch(2, at.x, at.y);
        const Log log = source.take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "touched:" + std::to_string(row)), 1)
            << when << ": the tap on row " << row << " at " << at.x << ", " << at.y << ", the offset "
            << along(table, table->getContentOffset()) << ", heard: " << ::testing::PrintToString(log);
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
};

// A list whose highlight handler reloads it, as it is heard lit and put
// out (a row drawn pressed): the row the player holds scrolled out of sight
// by the game, with or without animation, or a press on a scrolled list.
// The game's scroll stays, every row in sight has its cell and the next tap
// is heard; a press does not move the list and its tap is heard.
TEST_F(GameScrollTest, AListReloadedByItsHighlightHandlerKeepsItsRowsAndPlaceUnderTheGamesScrolls)
{
    enum Scroll { kNone, kAtOnce, kAnimated };
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (const Scroll scroll : { kNone, kAtOnce, kAnimated }) {
                for (const bool fromTheMiddle : { false, true }) {
                    const std::string name = std::string(fromTheMiddle ? "from the middle, " : "from the start, ") +
                                             (horizontalList ? "horizontal" : "vertical") +
                                             (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up") +
                                             (scroll == kNone ? ", a press" : scroll == kAtOnce ? ", scrolled at once"
                                                                                               : ", scrolled animated");
                    SCOPED_TRACE(name);
                    TestSource source(40, CCSize(200, 50));
                    CCTableView* table = makeList(source, horizontalList, order);
                    int reloads = 0;
                    source.onHandler = [&](const std::string& what, CCTableViewCell*) {
                        if ((what == "highlight" || what == "unhighlight") && reloads++ < 50) {
                            table->reloadData();
                        }
                    };
                    // as made, or scrolled into the middle of the list
                    const float lo = along(table, table->minContainerOffset());
                    const float middle = fromTheMiddle ? lo / 2 : along(table, table->getContentOffset());
                    table->setContentOffset(offsetAt(table, middle));
                    expectRowsInSightFilled(source, table, "scrolled");
                    unsigned int held = 0;
                    while (!table->cellAtIndex(held)) {
                        ++held;
                    }
                    held += 3;
                    const CCPoint at = middleOf(table, held);
                    source.take();
                    touch(0, at.x, at.y);
                    EXPECT_EQ(along(table, table->getContentOffset()), middle) << "the press moved the list";
                    expectRowsInSightFilled(source, table, "pressed");
                    // the game shows another part of the list while the row is held
                    const float target = middle + (middle < lo / 2 ? 600 : -600);
                    if (scroll != kNone) {
                        table->setContentOffset(offsetAt(table, target), scroll == kAnimated);
                        frames(30);
                        expectRowsInSightFilled(source, table, "the game scrolled");
                    }
                    touch(2, at.x, at.y);
                    const Log log = source.take();
                    const int touched =
                        static_cast<int>(std::count(log.begin(), log.end(), "touched:" + std::to_string(held)));
                    EXPECT_EQ(touched, scroll == kNone ? 1 : 0) << "the tap on the pressed row";
                    frames(60);
                    EXPECT_EQ(along(table, table->getContentOffset()), scroll == kNone ? middle : target)
                        << "where the game left the list";
                    expectRowsInSightFilled(source, table, "60 frames after the release");
                    expectTapHeard(source, table, "the next tap");
                    table->removeFromParentAndCleanup(true);
                }
            }
        }
    }
}

// The game's animated scroll runs to one end of the list while rows are
// taken out of it, one each few frames, from its first rows or its last:
// the list comes to rest within its new bounds, every row in sight filled.
TEST_F(GameScrollTest, RowsRemovedDuringTheGamesAnimatedScrollLeaveItAtRestWithinBounds)
{
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (const bool towardMin : { false, true }) {
                for (const bool fromTheEnd : { false, true }) {
                  // removed at the scroll's start, or all along its way
                    for (const int cadence : { 1, 4 }) {
                        const std::string name = "a row removed each " + std::to_string(cadence) + " frames, " +
                                                 std::string(horizontalList ? "horizontal" : "vertical") +
                                                 (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up") +
                                                 (towardMin ? ", scrolled to the least offset" : ", to the greatest") +
                                                 (fromTheEnd ? ", the last rows removed" : ", the first rows removed");
                        SCOPED_TRACE(name);
                        TestSource source(24, CCSize(200, 50));
                        CCTableView* table = makeList(source, horizontalList, order);
                        const float lo = along(table, table->minContainerOffset());
                        table->setContentOffset(offsetAt(table, towardMin ? 0 : lo));
                        table->setContentOffsetInDuration(offsetAt(table, towardMin ? lo : 0), 1.0f);
                        for (int removed = 0; removed < 8; ++removed) {
                            frames(cadence);
                            const unsigned int row = fromTheEnd ? source.sizes.size() - 1 : 0;
                            source.removeRow(row);
                            table->removeCellAtIndex(row);
                            expectRowsInSightFilled(source, table, "row removed");
                        }
                        frames(120);
                        expectWithinBounds(table, "at rest");
                        expectRowsInSightFilled(source, table, "at rest");
                        table->removeFromParentAndCleanup(true);
                    }
                }
            }
        }
    }
}

// A finger resting on the list for 6 frames while the game's 2-second
// scroll runs: each frame every row in sight has its cell.
TEST_F(GameScrollTest, AFingerOnTheListDuringTheGamesScrollLeavesNoRowBlank)
{
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            SCOPED_TRACE(std::string(horizontalList ? "horizontal" : "vertical") +
                         (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up"));
            TestSource source(60, CCSize(200, 50));
            CCTableView* table = makeList(source, horizontalList, order);
            const float lo = along(table, table->minContainerOffset());
            table->setContentOffset(offsetAt(table, 0));
            table->setContentOffsetInDuration(offsetAt(table, lo), 2.0f);
            for (int i = 0; i < 130; ++i) {
                if (i == 20) {
                    touch(0, horizontalList ? 300 : 200, horizontalList ? 200 : 300);
                } else if (i == 26) {
                    touch(2, horizontalList ? 300 : 200, horizontalList ? 200 : 300);
                }
                frame();
                expectRowsInSightFilled(source, table, "frame " + std::to_string(i));
            }
            EXPECT_EQ(along(table, table->getContentOffset()), lo) << "the game's scroll ran to its end";
            table->removeFromParentAndCleanup(true);
        }
    }
}

// A count that disagrees with the row the game takes out or puts in: one
// line naming the list and the two counts, and the list shows the rows its
// data source counts.
TEST_F(GameScrollTest, ACountThatSlipsFromAnInsertionOrRemovalIsSaidAndTheListShowsTheCount)
{
    struct Case {
        const char* name;
        // the game's own list before it tells the table
        unsigned int count;
        bool insert;
        unsigned int idx;
        const char* line;
    };
    const Case cases[] = {
        { "the count set to 0, then the first row removed", 0, false, 0,
          "Stage2d: CCTableView tagged 7: removeCellAtIndex(0) finds its data source "
          "counting 0 rows where 6 were to be; the list shows the 0 counted" },
        { "a row put in without the count", 7, true, 0,
          "Stage2d: CCTableView tagged 7: insertCellAtIndex(0) finds its data source "
          "counting 7 rows where 8 were to be; the list shows the 7 counted" },
        { "a row put in with the count raised by three", 10, true, 2,
          "Stage2d: CCTableView tagged 7: insertCellAtIndex(2) finds its data source "
          "counting 10 rows where 8 were to be; the list shows the 10 counted" },
        { "a row taken out with the count lowered by two", 5, false, 1,
          "Stage2d: CCTableView tagged 7: removeCellAtIndex(1) finds its data source "
          "counting 5 rows where 6 were to be; the list shows the 5 counted" },
    };
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (horizontalList ? ", horizontal" : ", vertical") +
                             (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up"));
                TestSource source(7, CCSize(200, 50));
                CCTableView* table = makeList(source, horizontalList, order);
                table->setTag(7);
                LogCapture log;
                source.resize(c.count);
                if (c.insert) {
                    table->insertCellAtIndex(c.idx);
                } else {
                    table->removeCellAtIndex(c.idx);
                }
                EXPECT_EQ(log.joined(), std::string(c.line) + "\n");
                EXPECT_LE(table->getContainer()->getChildrenCount(), c.count) << "the rows drawn";
                expectRowsInSightFilled(source, table, "after the slip");
                expectWithinBounds(table, "after the slip");
                if (c.count > 1) {
                    expectTapHeard(source, table, "the next tap");
                }
                table->removeFromParentAndCleanup(true);
            }
        }
    }
}

// A flick that glides past an end, stopped there by a tap some frames
// later: at the release the list goes back within its bounds, as after a
// drag, at either end, in both directions and fill orders.
TEST_F(GameScrollTest, ATapDuringAGlidePastAnEndLeavesTheListWithinBoundsAtRest)
{
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (const bool towardsTheMax : { true, false }) {
                for (const int after : { 4, 7, 10 }) {
                    const std::string name = std::string(horizontalList ? "horizontal" : "vertical") +
                                             (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up") +
                                             (towardsTheMax ? ", past the max" : ", past the min") +
                                             ", the tap " + std::to_string(after) + " frames after";
                    SCOPED_TRACE(name);
                    TestSource source(30, CCSize(200, 50));
                    CCTableView* table = makeList(source, horizontalList, order);
                    const float lo = along(table, table->minContainerOffset());
                    const float hi = along(table, table->maxContainerOffset());
                    const float sign = towardsTheMax ? 1.0f : -1.0f;
                    // 8 points from the end, flicked at 8 points a frame: past
                    // the end from the third frame of the glide, which ends
                    // at the bounce zone (80 points past) after the tenth
                    table->setContentOffset(offsetAt(table, towardsTheMax ? hi - 8 : lo + 8));
                    // the view spans 100 .. 500 along the list
                    auto fingerAt = [&](float at) { return horizontalList ? ccp(100 + at, 200) : ccp(200, 100 + at); };
                    const float t = thresholdPoints();
                    const float from = 200;
                    CCPoint p = fingerAt(from);
                    touch(0, p.x, p.y);
                    p = fingerAt(from + sign * (t + 2));
                    touch(1, p.x, p.y);
                    p = fingerAt(from + sign * (t + 10));
                    touch(1, p.x, p.y);
                    touch(2, p.x, p.y);
                    frames(after);
                    const float at = along(table, table->getContentOffset());
                    ASSERT_TRUE(towardsTheMax ? at > hi : at < lo) << "gliding past the end at the tap: " << at;
                    const CCPoint tap = fingerAt(200);
                    touch(0, tap.x, tap.y);
                    frames(2);
                    touch(2, tap.x, tap.y);
                    frames(150);
                    expectWithinBounds(table, "at rest");
                    expectRowsInSightFilled(source, table, "at rest");
                    table->removeFromParentAndCleanup(true);
                }
            }
        }
    }
}

// Random sequences of what a game and a player do to a list (the game's
// scrolls at once and animated, presses, drags, releases and cancels,
// frames, rows taken out and put in, reloads, counts that slip), for each
// direction and fill order and for handlers that reload the list as a row is
// lit or put out, redraw the lit row, or reload it when a row is touched.
// After every step each row in sight has its cell with its item, no row is
// lit without a finger on it, and a slipped count is said once; at the end
// the list comes to rest within its bounds and a tap is heard on its row.
TEST_F(GameScrollTest, RandomStepsOfTheGameAndThePlayerKeepTheListAsItsModel)
{
    const char* const styles[] = { "no handler", "reloads as lit or put out", "reloads another length as put out",
                                   "redraws the lit row", "reloads when touched" };
    const int kSeeds = 8;
    const int kSteps = 60;
    for (const bool horizontalList : { false, true }) {
        for (const auto order : { kCCTableViewFillTopDown, kCCTableViewFillBottomUp }) {
            for (const std::string style : styles) {
                for (int seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
                    std::mt19937 random(static_cast<unsigned int>(seed * 7919 + style.size() * 31 +
                                                                  (horizontalList ? 2 : 0) + order));
                    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
                    std::string steps = std::string(horizontalList ? "horizontal" : "vertical") +
                                        (order == kCCTableViewFillTopDown ? ", top down" : ", bottom up") + ", " +
                                        style + ", seed " + std::to_string(seed) + ":";
                    TestSource source(12 + pick(30), CCSize(200, 50));
                    CCTableView* table = makeList(source, horizontalList, order);
                    int runs = 0;
                    source.onHandler = [&](const std::string& what, CCTableViewCell* c) {
                        if (runs > 100) {
                            return;
                        }
                        if (style == "reloads as lit or put out" && (what == "highlight" || what == "unhighlight")) {
                            ++runs;
                            table->reloadData();
                        } else if (style == "reloads another length as put out" && what == "unhighlight") {
                            ++runs;
                            source.resize(pick(45));
                            table->reloadData();
                        } else if (style == "redraws the lit row" && what == "highlight") {
                            ++runs;
                            table->updateCellAtIndex(c->getIdx());
                        } else if (style == "reloads when touched" && what == "touched") {
                            ++runs;
                            table->reloadData();
                        }
                    };
                    // the view spans 100 .. 300 across and 100 .. 500 along
                    auto pointIn = [&](float across, float at) {
                        return horizontalList ? ccp(100 + at, 100 + across) : ccp(100 + across, 100 + at);
                    };
                    bool down = false;
                    CCPoint finger;
                    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
                        // the game scrolls within the bounds: a list shorter than its view
                        // has one place, its start
                        const float least = along(table, table->minContainerOffset());
                        const float lo = least <= 0 ? least : horizontalList ? 0 : least;
                        const float hi = least <= 0 ? 0 : lo;
                        const int what = pick(11);
                        LogCapture log;
                        int lines = 0;
                        if (what == 0) {
                            const int n = 1 + pick(8);
                            steps += " frames " + std::to_string(n);
                            frames(n);
                        } else if (what == 1 || what == 2) {
                            const float to = hi + (lo - hi) * pick(101) / 100;
                            const bool animated = what == 2;
                            const float duration = animated && pick(2) ? 0.1f + pick(20) / 10.0f : 0.0f;
                            steps += std::string(animated ? " animated" : " scroll") + " to " + std::to_string(to);
                            if (duration > 0) {
                                steps += " in " + std::to_string(duration);
                                table->setContentOffsetInDuration(offsetAt(table, to), duration);
                            } else {
                                table->setContentOffset(offsetAt(table, to), animated);
                            }
                        } else if (what == 3 && !down) {
                            finger = pointIn(20 + pick(160), 20 + pick(360));
                            steps += " press at " + std::to_string(static_cast<int>(along(table, finger)));
                            touch(0, finger.x, finger.y);
                            down = true;
                        } else if (what == 4 && down) {
                            const bool cancel = pick(4) == 0;
                            steps += cancel ? " cancel" : " release";
                            touch(cancel ? 3 : 2, finger.x, finger.y);
                            down = false;
                        } else if (what == 5 && down) {
                            const float by = static_cast<float>(pick(121) - 60);
                            finger = pointIn(100, std::max(1.0f, std::min(399.0f, along(table, finger) - 100 + by)));
                            steps += " drag to " + std::to_string(static_cast<int>(along(table, finger)));
                            touch(1, finger.x, finger.y);
                        } else if (what == 6 && !source.sizes.empty()) {
                            const unsigned int row = pick(static_cast<int>(source.sizes.size()));
                            steps += " remove " + std::to_string(row);
                            source.removeRow(row);
                            table->removeCellAtIndex(row);
                        } else if (what == 7) {
                            const unsigned int row = pick(static_cast<int>(source.sizes.size()) + 1);
                            steps += " insert " + std::to_string(row);
                            source.insertRow(row);
                            table->insertCellAtIndex(row);
                        } else if (what == 8) {
                            const unsigned int rows = pick(45);
                            steps += " reload " + std::to_string(rows);
                            source.resize(rows);
                            table->reloadData();
                        } else if (what == 9 || what == 10) {
                            const unsigned int placed = source.sizes.size();
                            unsigned int rows = pick(45);
                            const bool insert = what == 9;
                            if (rows == (insert ? placed + 1 : placed - 1)) {
                                rows = placed;
                            }
                            const unsigned int idx = pick(std::max(1u, std::min(placed, rows)));
                            steps += std::string(insert ? " slipped insert " : " slipped remove ") +
                                     std::to_string(idx) + " counting " + std::to_string(rows);
                            // (nothing taken out of an empty list leaves it empty)
                            lines = insert || placed > 0 || rows > 0 ? 1 : 0;
                            source.resize(rows);
                            if (insert) {
                                table->insertCellAtIndex(idx);
                            } else {
                                table->removeCellAtIndex(idx);
                            }
                        } else {
                            continue;
                        }
                        SCOPED_TRACE(steps);
                        EXPECT_EQ(log.count("finds its data source counting"), lines) << log.joined();
                        expectRowsInSightFilled(source, table, "step " + std::to_string(step));
                        if (!down) {
                            for (unsigned int i = 0; i < source.sizes.size(); ++i) {
                                CCTableViewCell* cell = table->cellAtIndex(i);
                                EXPECT_TRUE(!cell || !source.lit.count(cell)) << "row " << i << " lit";
                            }
                        }
                    }
                    SCOPED_TRACE(steps);
                    if (down) {
                        touch(2, finger.x, finger.y);
                    }
                    frames(150);
                    expectWithinBounds(table, "at rest");
                    expectRowsInSightFilled(source, table, "at rest");
                    if (source.sizes.size() > 10) {
                        source.onHandler = nullptr;
                        expectTapHeard(source, table, "the next tap");
                    }
                    table->removeFromParentAndCleanup(true);
                }
            }
        }
    }
}

} // namespace
