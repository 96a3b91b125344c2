/*
 * Drives a table view whose cells are filled by Lua functions and checks which handlers run, in
 * what order and with what arguments. SetUp defines global Lua functions that append one line per
 * event to the Lua table `calls` and hands references to them to the view. A test then changes the
 * view from C++ and compares the text returned by the calls() helper, which also empties the log,
 * so a comparison covers what happened since the previous look. Cell templates are named without a
 * folder on the search path, or name a file that does not exist.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCLClassBindLua.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaTableView.h"
#include "LuaExtensions.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"
#include "support/SearchPathScope.h"
#include "support/TempDir.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d_test::LuaEngineTest;

namespace {

// A script table view of 100 x 40 cells in a 100 x 100 view; its handlers
// record "<event> <cell index> [<flag>]" in the global `calls`, the update
// handler with the index it was given.
class LuaTableViewTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        // The extension classes must be known to the Lua state before a handler runs, because the
        // handlers call cell:getIdx() and tolua.type() on the objects they get.
        tolua_Extensions_open(L);
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        run("calls = {} cells = {} "
            "function onUpdate(cell, idx) cells[idx] = cell "
            "  calls[#calls + 1] = 'update ' .. idx .. ' ' .. tolua.type(cell) end "
            "function onRemove(cell) calls[#calls + 1] = 'remove ' .. cell:getIdx() end "
            "function onTouch(cell) calls[#calls + 1] = 'touch ' .. cell:getIdx() end "
            "function onHighlight(cell, on) calls[#calls + 1] = 'highlight ' .. cell:getIdx() .. ' ' .. tostring(on) end "
            "function onScroll(view) calls[#calls + 1] = 'scroll ' .. tolua.type(view) end "
            "function onZoom(view) calls[#calls + 1] = 'zoom ' .. tolua.type(view) end");
        table = CCLuaTableView::create();
        // The fixture holds its own reference until TearDown, so the view does not depend on the
        // autorelease pool while a test runs.
        table->retain();
        table->setViewSize(CCSize(100, 100));
        table->SetCellSize(100, 40);
        // Row 0 is at the top of the content, so offset (0, 0), which shows the bottom of the
        // content, brings the last rows into view.
        table->setVerticalFillOrder(kCCTableViewFillTopDown);
        table->SetCellUpdateHandler(refFunction("onUpdate"));
        table->SetCellRemoveHandler(refFunction("onRemove"));
        table->SetCellTouchHandler(refFunction("onTouch"));
        table->SetCellHighlightHandler(refFunction("onHighlight"));
        table->SetDidScrollHandler(refFunction("onScroll"));
        table->SetDidZoomHandler(refFunction("onZoom"));
    }

    void TearDown() override
    {
        // The view goes before the base class tears down, because the handler references it was
        // given belong to that Lua state.
        CC_SAFE_RELEASE(table);
        CCNodeManager::SharedManager()->ClearAllCache();
        drain();
        paths.reset();
        LuaEngineTest::TearDown();
    }

    // The calls since the last look; scrolling reports apart, counted.
    std::string calls(int* scrolls = nullptr)
    {
        // Scroll reports are matched by their exact text and counted, the rest keep their order. A
        // log of 'scroll CCTableView', 'touch 4' gives joined = 'touch 4' and scrolled = 1. The
        // handlers look up the global `calls` at each call, so replacing the table is enough to
        // start a new log.
        run("local kept, n = {}, 0 for _, c in ipairs(calls) do "
            "  if c == 'scroll CCTableView' then n = n + 1 else kept[#kept + 1] = c end end "
            "joined = table.concat(kept, ', ') scrolled = n calls = {}");
        if (scrolls) {
            *scrolls = static_cast<int>(globalNumber("scrolled"));
        }
        return globalString("joined");
    }

    // Declared before `paths`, so it is destroyed after it and the folder outlives the search path
    // that names it.
    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
    CCLuaTableView* table = nullptr;
};

TEST_F(LuaTableViewTest, NoCellsAskForNothing)
{
    table->reloadData();
    EXPECT_EQ("", calls());
    EXPECT_EQ(0u, table->numberOfCellsInTableView(table));
    EXPECT_EQ(0u, table->getContainer()->getChildrenCount());
}

TEST_F(LuaTableViewTest, CellsAreFilledForTheirIndexesAndRecycled)
{
    LogCapture log;
    // No such file is written, yet plain cells are still made and passed to the update handler, so
    // this test needs no layout file.
    table->SetCellTemplate("missing/cell");
    table->SetCellNum(6);
    EXPECT_EQ("", calls()) << "the count alone reloads nothing";
    table->reloadData();
    // 100 points of view over 40-point cells: three rows show.
    int scrolls = 0;
    EXPECT_EQ("update 0 CCTableViewCell, update 1 CCTableViewCell, update 2 CCTableViewCell", calls(&scrolls));
    // The number of scroll reports per reload is left open; at least one is required.
    EXPECT_GE(scrolls, 1);
    EXPECT_EQ(3u, table->getContainer()->getChildrenCount());
    int reports = 0;
    for (const std::string& line : log.all()) {
        // The comparison adds 1 for a line that holds the text. Three cells are made from the
        // failing template, but the sum has to stay at 1.
        reports += line.find("the cell template missing/cell") != std::string::npos;
    }
    EXPECT_EQ(1, reports) << "a template that gives no cell is reported once: " << log.joined();

    // Scrolled to the end: the first rows are recycled before the cells for
    // the new indexes are filled, with those indexes.
    run("first = cells[0]");
    // Six rows of 40 make 240 points of content. At offset 0 the view shows heights 0 to 100,
    // where row 5 covers 0 to 40, row 4 covers 40 to 80 and row 3 covers 80 to 120, so rows 0 to 2
    // leave and 3 to 5 enter.
    table->setContentOffset(ccp(0, 0));
    EXPECT_EQ("remove 0, remove 1, remove 2, update 3 CCTableViewCell, update 4 CCTableViewCell, "
              "update 5 CCTableViewCell",
              calls(&scrolls));
    EXPECT_GE(scrolls, 1);
    // Which new index receives the old cell is not fixed, so the three are tried in turn.
    run("reused = cells[5] == first or cells[4] == first or cells[3] == first");
    EXPECT_EQ("true", globalString("reused")) << "a recycled cell comes back";

    // Highlights go to one handler, with true then false; zooming reaches
    // Lua only through a script call.
    CCTableViewCell* cell = table->cellAtIndex(4);
    ASSERT_TRUE(cell);
    table->getDelegate()->tableCellHighlight(table, cell);
    table->getDelegate()->tableCellUnhighlight(table, cell);
    table->getDelegate()->tableCellTouched(table, cell);
    table->scrollViewDidZoom(table);
    EXPECT_EQ("highlight 4 true, highlight 4 false, touch 4", calls());
    table->luaScrollViewDidZoom(table);
    EXPECT_EQ("zoom CCTableView", calls());
}

TEST_F(LuaTableViewTest, WithoutACellTemplateNoCellIsMadeAndThatIsReportedOnce)
{
    table->SetCellNum(3);
    LogCapture log;
    // The direct request, the reload and the scroll give several occasions to report the absent
    // template; the count below allows one report for them together.
    EXPECT_EQ(nullptr, table->tableCellAtIndex(table, 0));
    table->reloadData();
    table->setContentOffset(ccp(0, 0));
    EXPECT_EQ(0u, table->getContainer()->getChildrenCount());
    EXPECT_EQ("", calls());
    int reports = 0;
    for (const std::string& line : log.all()) {
        reports += line.find("no cell template is set") != std::string::npos;
    }
    EXPECT_EQ(1, reports) << log.joined();
}

TEST_F(LuaTableViewTest, ACellTemplateThatIsNotACellGivesEmptyCells)
{
    // The root of this layout is a Node rather than a TableViewCell. The child count at the end
    // shows that the node is not placed inside the substitute cell either.
    dir.write("plain.xml", "<UI><Node tag='3'/></UI>");
    table->SetCellTemplate("plain");
    table->SetCellNum(2);
    LogCapture log;
    table->reloadData();
    // A search, not an equality: other entries around the two updates do not fail the test.
    EXPECT_NE(std::string::npos, calls().find("update 0 CCTableViewCell, update 1 CCTableViewCell"));
    EXPECT_TRUE(log.contains("the cell template plain"));
    CCTableViewCell* cell = table->cellAtIndex(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(0u, cell->getChildrenCount());
}

TEST_F(LuaTableViewTest, LayoutClassBindingsSetTheHandlersOfScriptTableViews)
{
    // With the table already in package.loaded, require('Panel') returns it without looking for a
    // file.
    run("package.loaded['Panel'] = { fill = function(self, cell, idx) calls[#calls + 1] = 'fill ' .. idx end }");
    CCNode* panel = CCNode::create();
    CCLClassBind* bind = CCLClassBindLuaFactory::Create()->CreateClassBind(panel, "CCNode", "Panel");
    // This takes the place of the onUpdate handler from SetUp: the log then holds 'fill 0' and no
    // 'update 0' entry.
    bind->BindUpdateEvent(table, "fill");
    // Panel has no function of this name; the binding must still leave the update handler bound
    // above working.
    bind->BindRemoveEvent(table, "absent");
    table->SetCellTemplate("missing/cell");
    table->SetCellNum(1);
    table->reloadData();
    EXPECT_EQ("fill 0", calls());

    // Another kind of table view gets no handler.
    CCTableView* plain = CCTableView::create(nullptr, CCSize(10, 10));
    bind->BindUpdateEvent(plain, "fill");
    bind->BindCellTouchEvent(plain, "fill");
    bind->BindHighlightEvent(plain, "fill");
    EXPECT_EQ("", calls());
}

} // namespace
