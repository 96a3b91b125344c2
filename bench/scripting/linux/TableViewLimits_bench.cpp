// Peak memory and time of a script table view a small layout describes:
// the view makes a cell from its cell layout for every index it shows, so a
// few numbers (the cell count, a tall view, short cells) ask for thousands
// of cells of a few labels each. Each case runs in a child process of its
// own (support/linux/PeakInChild.h): the layout read, instanced and drawn
// once, as the first frame does. The target is under 100 MB and 1 s, or
// refused. Counters beside the child's: made (the cells in the view),
// file_KB.

#include <benchmark/benchmark.h>

#include <string>

#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaTableView.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCFileUtils.h"
#include "support/HostileDocuments.h"
#include "support/TempDir.h"
#include "support/linux/ChildContext.h"
#include "support/linux/PeakInChild.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// The script host's table-view element, with a GL context and the text
// renderer started.
bool withTables()
{
    CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory("LuaTableView",
                                                                      CCLLuaTableViewElemParserFactory::Create());
    return bench::withText();
}

} // namespace

// A view of 100 x 65,535 points of cells 1 point high, each a cell of three
// labels: 10,000 cells (arg 0), 100,000 (1); what a game's list holds: 50
// cells of 640 x 100 in a view of 640 x 960 (2).
static void BM_Hostile_LuaTableViewCells(benchmark::State& state)
{
    TempDir folder;
    CCFileUtils::sharedFileUtils()->setSearchPaths({folder.path()});
    const struct {
        const char* name;
        std::string xml;
    } shapes[] = {
        {"10000_cells_view_65535", hostile::layoutTableView("10000", "100", "65535", "100", "1", "cell")},
        {"100000_cells_view_65535", hostile::layoutTableView("100000", "100", "65535", "100", "1", "cell")},
        {"50_cells_view_960", hostile::layoutTableView("50", "640", "960", "640", "100", "cell")},
    };
    const auto& shape = shapes[state.range(0)];
    folder.write("cell.xml", hostile::layoutTableCell(3));
    folder.write("table.xml", shape.xml);
    bench::peakInChild(state, withTables, [&] {
        CCPoolManager::sharedPoolManager()->push();
        CCNode* parent = CCNode::create();
        parent->setContentSize(CCSize(640, 960));
        CCNode* node = CCNodeManager::SharedManager()->CreateNode("table", parent, nullptr);
        CCLuaTableView* table = dynamic_cast<CCLuaTableView*>(node);
        if (table) {
            bench::noteMade(table->getContainer()->getChildrenCount());
            parent->addChild(table);
            parent->onEnter();
            parent->visit();
            parent->onExit();
        }
        CCPoolManager::sharedPoolManager()->pop();
        return table == nullptr;
    });
    state.SetLabel(shape.name);
    state.counters["file_KB"] = shape.xml.size() / 1024.0;
}
BENCHMARK(BM_Hostile_LuaTableViewCells)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
