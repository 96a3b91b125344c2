#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GUI/CCScrollView/CCSorting.h"
#include "GUI/CCScrollView/CCTableView.h"
#include "ScrollTestSupport.h"
#include "TableTestSupport.h"
#include "platform/CCStopRequest.h"
#include "support/CCCostBudget.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using scroll_test::ButtonLayer;
using scroll_test::Log;
using scroll_test::ScrollSceneTest;
using stage2d::test::LogCapture;
using table_test::TableViewTest;
using table_test::TestSource;

namespace {

TEST_F(TableViewTest, TopDownShowsTheFirstCellsAtTheTopAndRecyclesWhileScrolling)
{
    TestSource source(10, CCSize(200, 50));
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
    EXPECT_EQ(table->getDirection(), kCCScrollViewDirectionVertical);
    EXPECT_EQ(table->getContentOffset().y, 120 - 500);
    EXPECT_EQ(table->getContainer()->getContentSize().height, 500);
    EXPECT_EQ(layout(table), (Layout{ { 0, 450 }, { 1, 400 }, { 2, 350 } }));

    CCTableViewCell* first = table->cellAtIndex(0);
    table->setContentOffset(ccp(0, 60 - 380));
    EXPECT_EQ(source.take(), (Log{ "recycle:0", "cell:3" }));
    EXPECT_EQ(layout(table), (Layout{ { 1, 400 }, { 2, 350 }, { 3, 300 } }));
    EXPECT_EQ(table->cellAtIndex(3), first) << "the freed cell is reused";
    // the three cells built for the first (bottom-up) layout served ever since
    EXPECT_EQ(source.created, 3);
    EXPECT_GE(source.scrolls, 1) << "the table delegate hears the scroll";

    // the same order again does nothing; the other one reloads
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    EXPECT_TRUE(source.take().empty());
    table->setVerticalFillOrder(kCCTableViewFillBottomUp);
    EXPECT_EQ(source.take(), (Log{ "recycle:1", "recycle:2", "recycle:3", "cell:7", "cell:8", "cell:9" }));
}

TEST_F(TableViewTest, BottomUpVariableSizesAndHorizontalLayouts)
{
    TestSource source(10, CCSize(200, 50));
    source.sizes[8] = CCSize(200, 100);  // positions 0, 50, ... 400, 500, total 550
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillBottomUp);
    EXPECT_EQ(table->getContentOffset().y, 120 - 550);
    EXPECT_EQ(layout(table), (Layout{ { 8, 400 }, { 9, 500 } }));
    table->setContentOffset(ccp(0, 0));
    EXPECT_EQ(layout(table), (Layout{ { 0, 0 }, { 1, 50 }, { 2, 100 } }));

    TestSource wide(6, CCSize(80, 120));
    CCTableView* row = makeTable(wide, CCSize(200, 120), kCCTableViewFillBottomUp);
    row->setDirection(kCCScrollViewDirectionHorizontal);
    row->reloadData();
    EXPECT_EQ(row->getContainer()->getContentSize().width, 480);
    EXPECT_EQ(row->getContentOffset().x, 0);
    EXPECT_EQ(layout(row, true), (Layout{ { 0, 0 }, { 1, 80 }, { 2, 160 } }));
    row->setContentOffset(ccp(-200, 0));
    EXPECT_EQ(layout(row, true), (Layout{ { 2, 160 }, { 3, 240 }, { 4, 320 } }));
}

TEST_F(TableViewTest, InsertRemoveAndUpdateRenumberTheCellsInUse)
{
    TestSource source(10, CCSize(200, 50));
    CCTableView* table = makeTable(source, CCSize(200, 200), kCCTableViewFillBottomUp);
    table->setContentOffset(ccp(0, -160));
    source.take();
    ASSERT_EQ(layout(table), (Layout{ { 3, 150 }, { 4, 200 }, { 5, 250 }, { 6, 300 }, { 7, 350 } }));

    CCTableViewCell* five = table->cellAtIndex(5);
    source.sizes.pop_back();
    table->removeCellAtIndex(4);
    // the row uncovered at the top filled with the removed row's cell,
    // which reads no row from its recycling on (its index is row 5's now)
    EXPECT_EQ(source.take(), (Log{ "recycle:4294967295", "cell:7" }));
    EXPECT_EQ(layout(table), (Layout{ { 3, 150 }, { 4, 200 }, { 5, 250 }, { 6, 300 }, { 7, 350 } }));
    EXPECT_EQ(table->cellAtIndex(4), five);

    CCTableViewCell* four = table->cellAtIndex(4);
    source.sizes.push_back(CCSize(200, 50));
    table->insertCellAtIndex(4);
    // the row pushed out of sight at the top recycled for the new one
    EXPECT_EQ(source.take(), (Log{ "recycle:8", "cell:4" }));
    EXPECT_EQ(layout(table), (Layout{ { 3, 150 }, { 4, 200 }, { 5, 250 }, { 6, 300 }, { 7, 350 } }));
    EXPECT_EQ(table->cellAtIndex(5), four);

    table->updateCellAtIndex(5);
    EXPECT_EQ(source.take(), (Log{ "recycle:5", "cell:5" }));
    EXPECT_EQ(layout(table).size(), 5u);

    // out of range: ignored
    table->updateCellAtIndex(0xFFFFFFFFu);
    table->updateCellAtIndex(10);
    table->insertCellAtIndex(10);
    table->removeCellAtIndex(10);
    EXPECT_TRUE(source.take().empty());

    // the free list: oldest first, empty gives null
    source.sizes.assign(1, CCSize(200, 50));
    table->reloadData();
    CCTableViewCell* a = table->dequeueCell();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getIdx(), 0xFFFFFFFFu);
    while (table->dequeueCell()) {
    }
    EXPECT_EQ(table->dequeueCell(), nullptr);
    // the only row removed: no row is left drawn
    source.take();
    source.sizes.clear();
    table->removeCellAtIndex(0);
    EXPECT_EQ(source.take(), (Log{ "recycle:4294967295" }));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 0u);
    EXPECT_EQ(table->getContainer()->getContentSize().height, 0);
}

TEST_F(TableViewTest, TouchesHighlightTouchAndUnhighlightCells)
{
    TestSource source(10, CCSize(200, 50));
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
    // cell 0 spans world y 170..220
    touch(0, 150, 200);
    touch(2, 150, 200);
    EXPECT_EQ(source.take(), (Log{ "highlight:0", "unhighlight:0", "touched:0" }));

    const float t = thresholdPoints();
    touch(0, 150, 160);  // cell 1
    touch(1, 150, 162 + t);
    touch(2, 150, 162 + t);
    Log log = source.take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "highlight:1");
    EXPECT_EQ(log[1], "unhighlight:1");
    EXPECT_EQ(std::count(log.begin(), log.end(), "touched:1"), 0);
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    table->setContentOffset(ccp(0, -380));
    source.take();

    // released outside the table's box: put out, not touched
    touch(0, 150, 200);
    touch(1, 320, 200);  // sideways: no vertical movement
    touch(2, 320, 200);
    EXPECT_EQ(source.take(), (Log{ "highlight:0", "unhighlight:0" }));
    // a cancelled touch unhighlights
    touch(0, 150, 200);
    touch(3, 150, 200);
    EXPECT_EQ(source.take(), (Log{ "highlight:0", "unhighlight:0" }));
}

// A table that counts the cancels it hears.
class CancelCountingTable : public CCTableView {
public:
    static CancelCountingTable* create(TestSource& source, CCSize viewSize)
    {
        CancelCountingTable* table = new CancelCountingTable();
        table->autorelease();
        table->initWithViewSize(viewSize);
        table->setDataSource(&source);
        table->setDelegate(&source);
        table->setVerticalFillOrder(kCCTableViewFillTopDown);
        table->reloadData();
        return table;
    }
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override
    {
        ++cancels;
        CCTableView::ccTouchCancelled(pTouch, pEvent);
    }
    int cancels = 0;
};

// A row held while the table changes under it (a list the server updates):
// while the row is in the table the touch ends on it, on its cell of the
// moment; once it is gone the touch is cancelled, once, and no handler is
// told of a cell outside the table. A cell whose row was taken out, or
// whose list was counted anew, is recycled reading no row.
TEST_F(TableViewTest, ARowHeldWhileTheTableChangesEndsOnItOrIsCancelledWhenItGoes)
{
    struct Case {
        const char* name;
        // rows 0..9 of 50 at the start; row 1 is held
        std::function<void(TestSource&, CCTableView*)> change;
        // the log from the change to the release
        Log heard;
        bool cancelled;
    };
    const Case cases[] = {
        { "a reload with fewer rows",
          [](TestSource& s, CCTableView* t) {
              s.sizes.resize(1);
              t->reloadData();
          },
          { "unhighlight:1", "recycle:4294967295", "recycle:4294967295", "recycle:4294967295", "cell:0" }, true },
        { "a reload with no rows",
          [](TestSource& s, CCTableView* t) {
              s.sizes.clear();
              t->reloadData();
          },
          { "unhighlight:1", "recycle:4294967295", "recycle:4294967295", "recycle:4294967295" }, true },
        { "a reload that keeps the row",
          [](TestSource& s, CCTableView* t) {
              s.sizes.resize(2);
              t->reloadData();
          },
          { "unhighlight:1", "recycle:4294967295", "recycle:4294967295", "recycle:4294967295", "cell:0", "cell:1",
            "highlight:1",
            "unhighlight:1", "touched:1" },
          false },
        { "the row removed",
          [](TestSource& s, CCTableView* t) {
              s.sizes.pop_back();
              t->removeCellAtIndex(1);
          },
          { "unhighlight:1", "recycle:4294967295", "cell:2" }, true },
        { "a row before it removed",
          [](TestSource& s, CCTableView* t) {
              s.sizes.pop_back();
              t->removeCellAtIndex(0);
          },
          { "recycle:4294967295", "cell:2", "unhighlight:0", "touched:0" }, false },
        { "the row made anew",
          [](TestSource&, CCTableView* t) { t->updateCellAtIndex(1); },
          { "unhighlight:1", "recycle:1", "cell:1", "highlight:1", "unhighlight:1", "touched:1" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSource source(10, CCSize(200, 50));
        CancelCountingTable* table = CancelCountingTable::create(source, CCSize(200, 120));
        table->setPosition(ccp(100, 100));
        scene->addChild(table);
        source.take();
        // row 1 spans world y 120..170
        touch(0, 150, 160);
        ASSERT_EQ(source.take(), (Log{ "highlight:1" }));
        c.change(source, table);
        touch(2, 150, 160);
        EXPECT_EQ(source.take(), c.heard);
        EXPECT_EQ(table->cancels, c.cancelled ? 1 : 0);
        EXPECT_FALSE(table->isDragging());

        // the table takes the next touch as ever
        expectNextTapAnswered(source, table);
        table->removeFromParentAndCleanup(true);
    }
}

// A list whose handlers change it as they run (a shop that marks the tapped
// row bought, or refreshes its list): whichever handler of a touch on a row
// redraws, reloads or removes the row, or takes the list off the stage, the
// touch (a tap, a cancel, a drag away) leaves no row lit, each handler is heard once (a row that went is
// touched no more), the cell the highlight went to is the one unhighlighted
// (a list scrolled before hands the row a spare cell), and the next tap is
// answered as ever. A scroll handler that does it while the row is held is a
// change from outside: the row goes dark and lights again on its new cell,
// or the touch is cancelled.
TEST_F(TableViewTest, AHandlerOfATouchThatChangesItsListLeavesNoRowLit)
{
    struct Change {
        const char* name;
        std::function<void(TestSource&, CCTableView*, unsigned int)> run;
        bool rowStays;
    };
    const Change changes[] = {
        { "redraws the row", [](TestSource&, CCTableView* t, unsigned int row) { t->updateCellAtIndex(row); }, true },
        { "reloads as many rows", [](TestSource&, CCTableView* t, unsigned int) { t->reloadData(); }, true },
        { "reloads fewer rows",
          [](TestSource& s, CCTableView* t, unsigned int) {
              s.resize(1);
              t->reloadData();
          },
          false },
        { "removes the row",
          [](TestSource& s, CCTableView* t, unsigned int row) {
              if (row < s.sizes.size()) {
                  s.removeRow(row);
                  t->removeCellAtIndex(row);
              }
          },
          false },
        { "takes the list off the stage", [](TestSource&, CCTableView* t, unsigned int) { t->removeFromParent(); },
          false },
    };
    const float t = thresholdPoints();
    for (const std::string list : { "fresh", "scrolled", "scrolled, the game removes the held row" }) {
        const bool gameRemoves = list != "fresh" && list != "scrolled";
        for (const std::string end : { "tap", "cancel", "drag" }) {
            for (const std::string handler : { "highlight", "unhighlight", "touched", "scroll" }) {
                for (const Change& change : changes) {
                    SCOPED_TRACE(list + ", " + end + ", the " + handler + " handler " + change.name);
                    TestSource source(10, CCSize(200, 50));
                    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
                    CCObjectHold hold(table);
                    if (list != "fresh") {
                        // scrolled by part of a row, and back a little: a
                        // recycled cell waits on the free list
                        table->setContentOffset(ccp(0, -340));
                        table->setContentOffset(ccp(0, -360));
                        source.take();
                    }
                    // (bounded, so that a handler heard again and again ends)
                    const int bound = handler == "scroll" ? 1 : 50;
                    int runs = 0;
                    source.onHandler = [&](const std::string& what, CCTableViewCell* c) {
                        if (what == handler && runs++ < bound) {
                            change.run(source, table, c ? c->getIdx() : 1);
                        }
                    };
                    // row 1 spans world y 120..170 (140..190 scrolled)
                    touch(0, 150, 160);
                    if (handler == "scroll") {
                        table->setContentOffset(table->getContentOffset());
                    }
                    if (gameRemoves && source.sizes.size() > 1) {
                        // (a sale the server reports while the player holds the row)
                        source.removeRow(1);
                        table->removeCellAtIndex(1);
                    }
                    if (end == "tap") {
                        touch(2, 150, 160);
                    } else if (end == "cancel") {
                        touch(3, 150, 160);
                    } else {
                        touch(1, 150, 162 + t);
                        touch(2, 150, 162 + t);
                    }
                    source.onHandler = nullptr;
                    const Log log = source.take();
                    auto heard = [&](const std::string& what) {
                        return std::count_if(log.begin(), log.end(),
                                             [&](const std::string& line) { return line.rfind(what + ":", 0) == 0; });
                    };
                    // a change from outside the row's handlers puts it out and
                    // lights it again on its new cell
                    const int lit = handler == "scroll" && change.rowStays ? 2 : 1;
                    const bool touched = end == "tap" && !gameRemoves && (change.rowStays || handler == "touched");
                    EXPECT_EQ(heard("highlight"), lit);
                    EXPECT_EQ(heard("unhighlight"), lit);
                    EXPECT_EQ(heard("touched"), touched ? 1 : 0);
                    if (touched) {
                        EXPECT_EQ(std::count(log.begin(), log.end(), "touched:1"), 1) << "the row tapped";
                    }
                    for (unsigned i = 0; i < source.sizes.size(); ++i) {
                        CCTableViewCell* cell = table->cellAtIndex(i);
                        EXPECT_TRUE(!cell || !source.lit.count(cell)) << "row " << i << " lit";
                    }
                    EXPECT_TRUE(source.pressed.empty()) << "a cell left highlighted";
                    EXPECT_FALSE(table->isDragging());
                    if (gameRemoves) {
                        const auto rows = shownAndWanted(source, table);
                        EXPECT_EQ(rows.first, rows.second) << "what the rows show";
                    }

                    for (int i = 0; i < 60; ++i) {
                        frame();
                    }
                    if (!table->getParent()) {
                        scene->addChild(table);
                    }
                    expectNextTapAnswered(source, table);
                    table->removeFromParentAndCleanup(true);
                }
            }
        }
    }
}

// A shop takes a sold item out of its list, or puts a new one in (its own
// list first, then the table's row): each row shows its own item, the row
// uncovered at the end is filled (a row pushed out of sight recycled) and
// the content is as long as the rows at once. The rows before the changed
// one stay where they were on the screen; a list then past its end comes
// back within it.
TEST_F(TableViewTest, ARowTakenOutOrPutInLeavesEachRowItsItemAndTheListItsLengthAtOnce)
{
    struct Case {
        const char* name;
        CCTableViewVerticalFillOrder order;
        bool horizontal;
        unsigned int rows;
        // the content offset on the scroll's axis
        float offset;
        // the row taken out (or put in)
        unsigned int removed;
        bool rowsBeforeStay;
        bool putIn = false;
    };
    // 120 points in sight of rows of 50
    const Case cases[] = {
        { "top down, part of a row scrolled, a row in sight", kCCTableViewFillTopDown, false, 20, -860, 1, true },
        { "top down, the row partly in sight at the foot", kCCTableViewFillTopDown, false, 20, -860, 2, true },
        { "top down, a row above the sight", kCCTableViewFillTopDown, false, 20, -760, 0, true },
        { "top down, a row below the sight", kCCTableViewFillTopDown, false, 20, -860, 9, true },
        { "top down, at its end", kCCTableViewFillTopDown, false, 20, -10, 17, false },
        { "top down, its last row", kCCTableViewFillTopDown, false, 20, 0, 19, false },
        { "top down, its only row", kCCTableViewFillTopDown, false, 1, 70, 0, false },
        { "bottom up, part of a row scrolled, a row in sight", kCCTableViewFillBottomUp, false, 20, -130, 3, true },
        { "bottom up, its last row at the top of the sight", kCCTableViewFillBottomUp, false, 20, -880, 19, false },
        { "left to right, part of a row scrolled, a row in sight", kCCTableViewFillBottomUp, true, 20, -130, 3, true },
        { "top down, a row put in in sight", kCCTableViewFillTopDown, false, 20, -860, 1, true, true },
        { "top down, a row put in above the sight", kCCTableViewFillTopDown, false, 20, -760, 0, true, true },
        { "top down, a row put in at its end", kCCTableViewFillTopDown, false, 20, 0, 20, true, true },
        { "bottom up, a row put in below the sight", kCCTableViewFillBottomUp, false, 20, -130, 1, true, true },
        { "left to right, a row put in in sight", kCCTableViewFillBottomUp, true, 20, -130, 3, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSource source(c.rows, c.horizontal ? CCSize(50, 120) : CCSize(200, 50));
        CCTableView* table = makeTable(source, CCSize(c.horizontal ? 120 : 200, 120), c.order);
        if (c.horizontal) {
            table->setDirection(kCCScrollViewDirectionHorizontal);
            table->reloadData();
        }
        table->setContentOffset(c.horizontal ? ccp(c.offset, 0) : ccp(0, c.offset));
        ASSERT_EQ(shownAndWanted(source, table).first, shownAndWanted(source, table).second);
        // where the row before the removed one is on the screen
        CCTableViewCell* before = c.removed > 0 ? table->cellAtIndex(c.removed - 1) : nullptr;
        const CCPoint beforeAt = before ? before->convertToWorldSpace(CCPointZero) : CCPointZero;
        source.take();

        if (c.putIn) {
            source.insertRow(c.removed);
            table->insertCellAtIndex(c.removed);
        } else {
            source.removeRow(c.removed);
            table->removeCellAtIndex(c.removed);
        }
        const auto rows = shownAndWanted(source, table);
        EXPECT_EQ(rows.first, rows.second) << "what the rows show";
        const CCPoint at = table->getContentOffset();
        const CCPoint lo = table->minContainerOffset();
        EXPECT_EQ(c.horizontal ? at.x : at.y,
                  c.horizontal ? std::max(std::min(at.x, 0.0f), lo.x) : std::max(std::min(at.y, 0.0f), lo.y))
            << "within its bounds";
        if (c.rowsBeforeStay && before) {
            EXPECT_EQ(table->cellAtIndex(c.removed - 1), before);
            EXPECT_EQ(before->convertToWorldSpace(CCPointZero).x, beforeAt.x);
            EXPECT_EQ(before->convertToWorldSpace(CCPointZero).y, beforeAt.y);
        }
        // it scrolls and reloads as ever
        table->setContentOffset(c.horizontal ? ccp(lo.x, 0) : ccp(0, lo.y));
        EXPECT_EQ(shownAndWanted(source, table).first, shownAndWanted(source, table).second) << "scrolled";
        table->reloadData();
        EXPECT_EQ(shownAndWanted(source, table).first, shownAndWanted(source, table).second) << "reloaded";
        table->removeFromParentAndCleanup(true);
    }
}

// A list flicked to its end glides there, past it and back within its
// bounds; reloaded with fewer rows (or as many) at any frame of that, it
// comes to rest within its new bounds, as a drag that ends past them does.
TEST_F(TableViewTest, AListReloadedWhileItGlidesComesToRestWithinItsNewBounds)
{
    struct Case {
        const char* name;
        CCTableViewVerticalFillOrder order;
        float flick;
        unsigned int rows;
    };
    const Case cases[] = {
        { "top down, flicked up, three rows", kCCTableViewFillTopDown, 60, 3 },
        { "top down, flicked down, three rows", kCCTableViewFillTopDown, -60, 3 },
        { "top down, flicked up, as many rows", kCCTableViewFillTopDown, 60, 20 },
        { "bottom up, flicked down, three rows", kCCTableViewFillBottomUp, -60, 3 },
        { "bottom up, flicked up, twelve rows", kCCTableViewFillBottomUp, 60, 12 },
        { "top down, flicked up, no rows", kCCTableViewFillTopDown, 60, 0 },
    };
    for (const Case& c : cases) {
        // the reload at each frame of the glide and of its way back
        for (int reloadAt = 0; reloadAt < 60; reloadAt += 3) {
            SCOPED_TRACE(std::string(c.name) + ", reloaded at frame " + std::to_string(reloadAt));
            TestSource source(20, CCSize(200, 50));
            CCTableView* table = makeTable(source, CCSize(200, 250), c.order);
            // near the end the flick goes to
            table->setContentOffset(ccp(0, c.flick > 0 ? -100 : -650));
            // the view spans world y 100..350
            float y = c.flick > 0 ? 120 : 330;
            touch(0, 150, y);
            for (int i = 0; i < 3; ++i) {
                y += c.flick;
                touch(1, 150, y);
                frame();
            }
            touch(2, 150, y);
            for (int i = 0; i < reloadAt; ++i) {
                frame();
            }
            source.sizes.resize(c.rows, CCSize(200, 50));
            table->reloadData();
            for (int i = 0; i < 120; ++i) {
                frame();
            }
            const float at = table->getContentOffset().y;
            const float lo = table->minContainerOffset().y;
            const float hi = table->maxContainerOffset().y;
            EXPECT_EQ(at, std::max(std::min(at, hi), lo)) << "at rest at " << at << ", bounds " << lo << " .. " << hi;
            table->removeFromParentAndCleanup(true);
        }
    }
}

// A row held while the game reloads the list, a handler heard during the
// reload turning the list's touches off or moving the list to another
// layer: the row's highlight ends with its touch (as many times put out as
// lit, none lit after the release), and no row is touched.
TEST_F(TableViewTest, ARowsHighlightEndsWithItsTouchWhateverAHandlerOfAReloadDoesToTheList)
{
    const char* const handlers[] = { "unhighlight", "recycle", "cell", "highlight" };
    const char* const deeds[] = { "turns its touches off", "moves it to another layer" };
    for (const std::string handler : handlers) {
        for (const std::string deed : deeds) {
            SCOPED_TRACE("the " + handler + " handler " + deed);
            table_test::ReentrySource source(10, CCSize(200, 50));
            CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
            CCLayer* other = CCLayer::create();
            scene->addChild(other);
            CCObjectHold hold(table);
            bool armed = false;
            auto act = [&] {
                if (!armed) {
                    return;
                }
                armed = false;
                if (deed == "turns its touches off") {
                    table->setTouchEnabled(false);
                } else {
                    CCObjectHold keep(table);
                    table->removeFromParentAndCleanup(false);
                    other->addChild(table);
                }
            };
            source.onHandler = [&](const std::string& what, CCTableViewCell*) {
                if (what == handler) {
                    act();
                }
            };
            source.onRemove = [&](CCTableViewCell*) {
                if (handler == "recycle") {
                    act();
                }
            };
            source.onUpdate = [&](CCTableViewCell*, unsigned int) {
                if (handler == "cell") {
                    act();
                }
            };
            // row 1 spans world y 120..170
            touch(0, 150, 160);
            armed = true;
            table->reloadData();
            EXPECT_FALSE(armed) << "the handler was heard";
            touch(2, 150, 160);
            source.onHandler = nullptr;
            source.onRemove = nullptr;
            source.onUpdate = nullptr;
            const Log log = source.take();
            auto heard = [&](const std::string& what) {
                return std::count_if(log.begin(), log.end(),
                                     [&](const std::string& line) { return line.rfind(what + ":", 0) == 0; });
            };
            EXPECT_EQ(heard("highlight"), heard("unhighlight"));
            EXPECT_EQ(heard("touched"), 0);
            EXPECT_TRUE(source.lit.empty()) << "a row lit after its touch ended";

            table->setTouchEnabled(true);
            if (table->getParent() != scene) {
                table->removeFromParentAndCleanup(false);
                scene->addChild(table);
            }
            other->removeFromParentAndCleanup(true);
            expectNextTapAnswered(source, table);
            table->removeFromParentAndCleanup(true);
        }
    }
}

// Two fingers on a list whose highlight handler moves it to another layer
// (the first time): each finger's release concerns its own row only, the
// first one's none (its row was let go with the move), the second one's
// row touched.
TEST_F(TableViewTest, EachFingersReleaseConcernsOnlyItsOwnRowWhenTheHighlightHandlerMovesTheList)
{
    TestSource source(10, CCSize(200, 50));
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
    CCLayer* other = CCLayer::create();
    scene->addChild(other);
    bool moved = false;
    source.onHandler = [&](const std::string& what, CCTableViewCell*) {
        if (what == "highlight" && !moved) {
            moved = true;
            CCObjectHold keep(table);
            table->removeFromParentAndCleanup(false);
            other->addChild(table);
        }
    };
    // row 0 spans world y 170..220, row 1 120..170
    touch(0, 150, 200, 1);
    EXPECT_TRUE(moved);
    touch(0, 150, 140, 2);
    touch(2, 150, 200, 1);
    EXPECT_EQ(std::count(source.log.begin(), source.log.end(), "touched:1"), 0) << "the first finger touched row 1";
    touch(2, 150, 140, 2);
    source.onHandler = nullptr;
    const Log log = source.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "touched:0"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "touched:1"), 1) << "the row of the finger lifted";
    EXPECT_EQ(std::count(log.begin(), log.end(), "highlight:0") + std::count(log.begin(), log.end(), "highlight:1"),
              std::count(log.begin(), log.end(), "unhighlight:0") + std::count(log.begin(), log.end(), "unhighlight:1"));
    EXPECT_TRUE(source.lit.empty());
    other->removeFromParentAndCleanup(true);
}

TEST_F(TableViewTest, ATouchTakenByAButtonInACellHighlightsNothing)
{
    TestSource source(10, CCSize(200, 50));
    source.buttonIn = true;
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
    table->reloadData();
    source.take();
    touch(0, 150, 200);
    touch(2, 150, 200);
    EXPECT_EQ(source.take(), (Log{ "button:began", "button:ended" }));
}

TEST_F(TableViewTest, AnEmptyTableHasNoContentAndNoCells)
{
    TestSource source(0, CCSize(200, 50));
    CCTableView* table = makeTable(source, CCSize(200, 120), kCCTableViewFillTopDown);
    EXPECT_EQ(table->getContainer()->getContentSize().width, 0);
    EXPECT_EQ(table->getContainer()->getContentSize().height, 0);
    touch(0, 150, 200);
    touch(2, 150, 200);
    EXPECT_TRUE(source.take().empty());
}

TEST(SortedArrayTest, KeepsObjectsInIdOrder)
{
    CCArrayForObjectSorting* array = new CCArrayForObjectSorting();
    array->init();
    const unsigned ids[] = { 9, 2, 5 };
    for (unsigned id : ids) {
        CCTableViewCell* cell = new CCTableViewCell();
        cell->setObjectID(id);
        array->insertSortedObject(cell);
        cell->release();
    }
    auto order = [&] {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < array->count(); ++i) {
            out.push_back(dynamic_cast<CCSortableObject*>(array->objectAtIndex(i))->getObjectID());
        }
        return out;
    };
    EXPECT_EQ(order(), (std::vector<unsigned>{ 2, 5, 9 }));
    CCSortedObject probe;
    probe.setObjectID(7);
    EXPECT_EQ(array->indexOfSortedObject(&probe), 2u);
    EXPECT_EQ(array->indexOfSortedObject(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(array->objectWithObjectID(7), nullptr);
    ASSERT_NE(array->objectWithObjectID(5), nullptr);
    array->setObjectID_ofSortedObject(10, array->objectWithObjectID(5));
    EXPECT_EQ(order(), (std::vector<unsigned>{ 2, 9, 10 }));
    probe.setObjectID(9);
    array->removeSortedObject(&probe);
    EXPECT_EQ(order(), (std::vector<unsigned>{ 2, 10 }));
    probe.setObjectID(11);
    EXPECT_EQ(array->indexOfSortedObject(&probe), 2u);
    array->release();
}

namespace {

// `count` cells of one size, each costing `cellCost` units more than a bare
// cell (a cell of labels); asks for the stop at its call `stopAt` (0:
// never), a stop that cuts at once with `cutAt`, and notes whether a cell
// was asked for after the making was refused.
class CostlySource : public CCTableViewDataSource {
public:
    CostlySource(unsigned int count, CCSize size, uint64_t cellCost) : count(count), size(size), cellCost(cellCost) {}

    CCSize cellSizeForTable(CCTableView*) override { return size; }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int) override
    {
        askedWhileRefused = askedWhileRefused || CCCostBudget::refusing();
        ++asked;
        if (asked == stopAt) {
            ccRequestStop();
        }
        if (asked == cutAt) {
            ccRequestStopNow();
        }
        CCCostBudget::charge(cellCost, "a costly cell");
        CCTableViewCell* cell = table->dequeueCell();
        return cell ? cell : CCTableViewCell::create();
    }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return count; }

    unsigned int count;
    CCSize size;
    uint64_t cellCost;
    unsigned int stopAt = 0;
    unsigned int cutAt = 0;
    unsigned int asked = 0;
    bool askedWhileRefused = false;
};

} // namespace

// A view of 65,535 points of cells one point high would ask for 10,000 cells
// in one reload: the cells it asks for are charged to a budget of the
// reload's own (outside any other), and the reload ends when it refuses, or
// at the stop's cut, with the cells it has. A stop only asked for changes
// nothing the data source sees.
TEST_F(TableViewTest, AReloadAsksForCellsUntilItsBudgetRefusesOrTheStopCuts)
{
    LogCapture log;
    CostlySource source(10000, CCSize(100, 1), 1000);
    CCTableView* table = CCTableView::create(&source, CCSize(100, 65535));
    ASSERT_NE(nullptr, table);
    EXPECT_LE(source.asked, kLayoutMaxInstanceCost / (1000 + kCostOfTableCell) + 1);
    EXPECT_GT(source.asked, 10u);
    EXPECT_FALSE(source.askedWhileRefused);
    EXPECT_EQ(source.asked, table->getContainer()->getChildrenCount()) << "the cells it has are shown";
    EXPECT_EQ(1, log.count("CCTableView: one reload or scroll would pass its cost limit of 200000 units making"))
        << log.joined();

    // inside an instancing's budget, its cells are the instancing's
    {
        CCCostBudget instancing("an instancing", 50000);
        source.asked = 0;
        table->reloadData();
        EXPECT_TRUE(instancing.refused());
        EXPECT_LE(source.asked, 50000 / (1000 + kCostOfTableCell) + 1);
    }

    CostlySource unstopped(10000, CCSize(100, 1), 0);
    CCTableView::create(&unstopped, CCSize(100, 65535));
    CostlySource stopping(10000, CCSize(100, 1), 0);
    stopping.stopAt = 10;
    CCTableView* stopped = CCTableView::create(&stopping, CCSize(100, 65535));
    EXPECT_GT(unstopped.asked, 10u);
    EXPECT_EQ(stopping.asked, unstopped.asked) << "every cell asked for, as without the stop";
    EXPECT_EQ(stopped->getContainer()->getChildrenCount(), stopping.asked);
    EXPECT_FALSE(ccStopCutShort());
    ccClearStopRequest();

    CostlySource cut(10000, CCSize(100, 1), 0);
    cut.cutAt = 10;
    CCTableView::create(&cut, CCSize(100, 65535));
    const std::string what = ccStopCutWhat();
    ccClearStopRequest();
    EXPECT_EQ(10u, cut.asked) << "no cell asked for after the cut";
    EXPECT_EQ(what, "a table view's cells being made");
}

// Cells that cost nothing beside their own node are each charged their
// asking all the same, and a reload in an instancing's budget ends where it
// refuses: without the charge it would ask for five times as many.
TEST_F(TableViewTest, EachCellAskedForIsChargedWhateverItCosts)
{
    LogCapture log;
    CostlySource bare(100000, CCSize(100, 1), 0);
    {
        CCCostBudget watch("the test", UINT64_MAX);
        CCTableView::create(&bare, CCSize(100, 500));
        EXPECT_GE(bare.asked, 500u) << "the cells in sight";
        EXPECT_GE(watch.spent(), bare.asked * kCostOfTableCell);
    }
    bare.asked = 0;
    CCCostBudget instancing("an instancing", 10000);
    CCTableView::create(&bare, CCSize(100, 65535));
    EXPECT_TRUE(instancing.refused());
    EXPECT_LE(bare.asked, 10000 / (kCostOfTableCell + kCostOfNode) + 1);
    EXPECT_EQ(1, log.count("an instancing would pass its cost limit of 10000 units making")) << log.joined();
}

// The largest count of cells is refused where the places are sized, however
// large the budget open around it: a place for each and one past the last
// would not fit the count's type.
TEST_F(TableViewTest, ACountPastTheCapIsRefusedWhereThePlacesAreSized)
{
    LogCapture log;
    CostlySource source(0xffffffffu, CCSize(100, 20), 0);
    CCCostBudget roomy("a roomy making", UINT64_MAX);
    CCTableView* table = CCTableView::create(&source, CCSize(100, 200));
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0u, source.asked);
    EXPECT_EQ(0u, table->getContainer()->getChildrenCount());
    EXPECT_TRUE(roomy.refused());
    EXPECT_TRUE(log.contains("CCTableView: 4294967295 cells are more than the 12800000 a table view places; none "
                             "placed"))
        << log.joined();
    static_assert(kTableViewMaxCells == 12800000, "the line above names it");
}

// A count of cells past what could be placed is refused before the places
// are made: the view shows no cell.
TEST_F(TableViewTest, ACountPastWhatCanBePlacedIsRefusedBeforeItsPlacesAreMade)
{
    LogCapture log;
    CostlySource source(0x7fffffffu, CCSize(100, 20), 0);
    CCTableView* table = CCTableView::create(&source, CCSize(100, 200));
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0u, source.asked);
    EXPECT_EQ(0u, table->getContainer()->getChildrenCount());
    EXPECT_TRUE(log.contains("making the places of 2147483647 cells of a table view")) << log.joined();
    // touches and scrolls over it find no cell
    table->setContentOffset(ccp(0, -1000));
    EXPECT_EQ(nullptr, table->cellAtIndex(0));
}

TEST(SortedArrayDeathTest, InsertingNullStopsTheProgram)
{
    EXPECT_DEATH(
        {
            CCArrayForObjectSorting array;
            array.init();
            array.insertSortedObject(nullptr);
        },
        "Invalid parameter.");
}

} // namespace
