/*
 * Checks the layout element that creates a Lua-driven table view, from its XML attributes to the
 * cells and handlers of the finished view. The fixture opens the Lua extensions, points the file
 * search at a temporary folder and defines a Lua class "Owner" whose functions log their calls.
 * view() writes a layout, loads it as a node class and instances it for an owner, whose bound
 * class supplies the handler functions. calls() returns the log and empties it, so its result
 * depends on when it was last asked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaScriptBind.h"
#include "LuaExtensions.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/SearchPathScope.h"
#include "support/TempDir.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::LuaEngineTest;

namespace {

// Layouts with a "LuaTableView" read from a temporary folder, instanced for
// an owner bound to the Lua class "Owner", whose handlers record
// "<event> <index>" in the global `calls`.
class LuaTableViewElementTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_Extensions_open(L);
        CCScriptExtend::InitSharedScriptExtend(CCLuaScriptExtend::Create());
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        // The parser library is shared by the whole process and outlives the fixture, so the
        // element is registered by the first test that runs and not again.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory(
                "LuaTableView", CCLLuaTableViewElemParserFactory::Create());
        }
        // An entry in package.loaded makes require('Owner') return this table without looking for
        // a file.
        run("calls = {} package.loaded['Owner'] = { "
            "  onUpdate = function(self, cell, idx) calls[#calls + 1] = 'update ' .. idx end, "
            "  onTouch = function(self, cell) calls[#calls + 1] = 'touch' end, notAFunction = 5 }");
        // Two files of the same name with different tags, so a cell's tag tells which of them it
        // came from.
        dir.write("cells/row.xml", "<UI><TableViewCell tag='1'/></UI>");
        dir.write("other/cells/row.xml", "<UI><TableViewCell tag='2'/></UI>");
    }

    void TearDown() override
    {
        // Cached classes and pooled nodes go first, while the script layer and the Lua state they
        // may refer to still exist.
        CCNodeManager::SharedManager()->ClearAllCache();
        drain();
        CCScriptExtend::PurgeSharedScriptExtend();
        paths.reset();
        LuaEngineTest::TearDown();
    }

    // The node is autoreleased: it lasts until the pool is drained unless something retains it.
    CCNode* owner()
    {
        CCNode* node = CCNode::create();
        CCScriptExtend::SharedScriptExtend()->GetScriptBindFactory()->CreateScriptBind(node, "CCNode", "Owner");
        return node;
    }

    // The view of a layout file holding one "LuaTableView" with these
    // attributes and children, instanced for the owner (none: null).
    CCLuaTableView* view(const std::string& file, const std::string& attributes, const std::string& children,
                         CCNode* forOwner)
    {
        // Writes the file anew at each call, so the layout on disk is that of the last call with
        // this name.
        dir.write(file, "<UI><LuaTableView " + attributes + ">" + children + "</LuaTableView></UI>");
        CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(file, nullptr);
        // Null if the class can't be made or if the root node is of another type, hence the
        // ASSERT_TRUE in the tests.
        return cls ? dynamic_cast<CCLuaTableView*>(cls->CreateNodeInstance(nullptr, forOwner)) : nullptr;
    }

    std::string calls()
    {
        // Both statements run in one chunk: the log is joined first and then replaced by an empty
        // table.
        run("joined = table.concat(calls, ', ') calls = {}");
        return globalString("joined");
    }

    TempDir dir;
    // Held by pointer because the scope starts in SetUp() and has to end before the base class
    // tears down.
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

TEST_F(LuaTableViewElementTest, CountSizeAndTemplateFillTheVisibleCellsAtOnce)
{
    CCLuaTableView* table =
        view("cells/list.xml", "cellNum='5' cellTemplate='row' updateHandler='onUpdate' fillOrder='0'",
             "<ViewSize w='100' h='100'/><CellSize w='100' h='40'/>", owner());
    ASSERT_TRUE(table);
    EXPECT_EQ(5u, table->GetCellNum());
    EXPECT_EQ(100.0f, table->cellSizeForTable(table).width);
    EXPECT_EQ(40.0f, table->cellSizeForTable(table).height);
    EXPECT_EQ(kCCTableViewFillTopDown, table->getVerticalFillOrder());
    // Cells 40 high in a view of 100 start at 0, 40 and 80, so three are at least partly visible
    // and the other two of the five are not asked for.
    EXPECT_EQ("update 0, update 1, update 2", calls()) << "asked right after instancing";
    CCTableViewCell* cell = table->cellAtIndex(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(1, cell->getTag()) << "the template beside the layout";

    // The same template name written in another folder names another file.
    CCLuaTableView* other = view("other/list.xml", "cellNum='1' cellTemplate='cells/row'",
                                 "<ViewSize w='100' h='100'/><CellSize w='100' h='40'/>", owner());
    ASSERT_TRUE(other && other->cellAtIndex(0));
    EXPECT_EQ(2, other->cellAtIndex(0)->getTag());
}

TEST_F(LuaTableViewElementTest, AttributeValues)
{
    // Bad or partial input: a fill order that isn't a number, a negative count and a cell size
    // without a height. They end up as 0, and 0 as a fill order means top down.
    CCLuaTableView* table = view("a.xml", "fillOrder='up' cellNum='-3' direction='1'",
                                 "<Content w='300' h='700'/><CellSize w='7'/>", nullptr);
    ASSERT_TRUE(table);
    EXPECT_EQ(kCCTableViewFillTopDown, table->getVerticalFillOrder()) << "not a number: 0";
    EXPECT_EQ(0u, table->GetCellNum()) << "no negative count";
    EXPECT_EQ(7.0f, table->cellSizeForTable(table).width);
    EXPECT_EQ(0.0f, table->cellSizeForTable(table).height);
    EXPECT_EQ(kCCTableViewFillBottomUp, view("b.xml", "fillOrder='1'", "", nullptr)->getVerticalFillOrder());

    // "Content" sizes the container, in points (the reload that follows
    // fits it to the cells again).
    CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass("a.xml", nullptr);
    // A plain view that gets the content property alone, so no reload follows and 300 x 700 can
    // still be read from the container.
    CCLuaTableView* bare = CCLuaTableView::create();
    for (unsigned int i = 0; i < cls->GetPropNum(); ++i) {
        if (auto* content = dynamic_cast<CCLuaTableViewClass::ContentSizeProp*>(cls->GetPropByIndex(i))) {
            content->Apply(bare, nullptr);
        }
    }
    EXPECT_EQ(300.0f, bare->getContainer()->getContentSize().width);
    EXPECT_EQ(700.0f, bare->getContainer()->getContentSize().height);
}

TEST_F(LuaTableViewElementTest, HandlersComeFromTheOwnersFunctions)
{
    // Covers a function, a member that is the number 5 and a name that "Owner" doesn't have.
    const std::string attributes = "cellNum='1' cellTemplate='cells/row' updateHandler='onUpdate' "
                                   "cellTouchHandler='onTouch' highlightHandler='notAFunction' scrollHandler='none'";
    const std::string children = "<ViewSize w='100' h='100'/><CellSize w='100' h='40'/>";
    CCLuaTableView* first = view("h.xml", attributes, children, owner());
    CCLuaTableView* second = view("h.xml", attributes, children, owner());
    ASSERT_TRUE(first && second);
    // Two instances with one cell each, so index 0 is updated once per instance.
    EXPECT_EQ("update 0, update 0", calls());
    CCTableViewCell* cell = first->cellAtIndex(0);
    // The delegate is called directly, with no touch event needed. The highlight call has no
    // handler behind it, so the log holds "touch" alone.
    first->getDelegate()->tableCellTouched(first, cell);
    first->getDelegate()->tableCellHighlight(first, cell);
    EXPECT_EQ("touch", calls()) << "a member that is no function gives no handler";

    // Without an owner the handlers set nothing; the rest applies.
    CCLuaTableView* alone = view("h.xml", attributes, children, nullptr);
    ASSERT_TRUE(alone);
    EXPECT_EQ("", calls());
    EXPECT_EQ(1u, alone->GetCellNum());
    // The cell comes from the template, so it exists even though no update handler was there to be
    // called.
    EXPECT_TRUE(alone->cellAtIndex(0));
}

} // namespace
