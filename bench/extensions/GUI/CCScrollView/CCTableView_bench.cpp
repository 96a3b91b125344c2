#include <benchmark/benchmark.h>

#include "GUI/CCScrollView/CCTableView.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/CCPointExtension.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// A long list of plain rows of 50 points, each cell a node with one child,
// remade from the free list as a game's list is.
class Rows : public CCTableViewDataSource {
public:
    explicit Rows(unsigned int count)
        : count(count)
    {
    }
    CCSize cellSizeForTable(CCTableView*) override { return CCSize(320, 50); }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int) override
    {
        CCTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = CCTableViewCell::create();
            cell->addChild(CCNode::create());
        }
        return cell;
    }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return count; }
    unsigned int count;
};

// One scroll of the list (out of line, so that an instruction count can be
// taken of it alone: bench/extensions/GUI/CCScrollView/scroll_instructions.sh).
__attribute__((noinline)) void scrollListOnce(CCTableView* table, float y)
{
    table->setContentOffset(ccp(0, y));
}

// A list of 1,000 rows, ten in sight, scrolled 20 points a step from one end
// to the other and back: each step moves the rows in sight, and about every
// other step a row leaves and another is made from its cell.
void BM_TableViewScroll(benchmark::State& state)
{
    Rows rows(1000);
    CCTableView* table = CCTableView::create(&rows, CCSize(320, 500));
    table->retain();
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    table->reloadData();
    const float top = table->minContainerOffset().y;
    float y = top;
    float step = 20;
    for (auto _ : state) {
        y += step;
        if (y > 0 || y < top) {
            step = -step;
            y += 2 * step;
        }
        scrollListOnce(table, y);
    }
    state.counters["scrolls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    table->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_TableViewScroll)->Unit(benchmark::kNanosecond);

} // namespace
