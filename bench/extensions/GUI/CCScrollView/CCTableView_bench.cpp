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

// A list of 200 rows, ten in sight, scrolled 20 points a step from its top
// to its end and back each iteration (950 scrolls): each step moves the rows
// in sight, and about every other step a row leaves and another is made
// from its cell. The time is an iteration's; scrolls/s the rate of scrolls.
void BM_TableViewScroll(benchmark::State& state)
{
    Rows rows(200);
    CCTableView* table = CCTableView::create(&rows, CCSize(320, 500));
    table->retain();
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    table->reloadData();
    const float top = table->minContainerOffset().y;
    const int steps = static_cast<int>(-top / 20);
    for (auto _ : state) {
        for (int i = 1; i <= steps; ++i) {
            scrollListOnce(table, top + 20.0f * i);
        }
        for (int i = steps - 1; i >= 0; --i) {
            scrollListOnce(table, top + 20.0f * i);
        }
    }
    state.counters["scrolls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2 * steps, benchmark::Counter::kIsRate);
    table->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_TableViewScroll)->Unit(benchmark::kMicrosecond);

} // namespace
