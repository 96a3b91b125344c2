#ifndef STAGE2D_TESTS_EXTENSIONS_TABLETESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_TABLETESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "GUI/CCScrollView/CCTableView.h"
#include "ScrollTestSupport.h"

namespace table_test {

using namespace stage2d;
using namespace stage2d::extension;
using scroll_test::ButtonLayer;
using scroll_test::Log;
using scroll_test::ScrollSceneTest;

// Cells of per-index sizes; builds cells from the free list when it can and
// logs every call as "<what>:<index>". Row i holds items[i] (its first index
// unless rows were removed), which the cell handed out for it shows.
class TestSource : public CCTableViewDataSource, public CCTableViewDelegate {
public:
    TestSource(unsigned int n, CCSize size) : sizes(n, size)
    {
        for (unsigned int i = 0; i < n; ++i) {
            items.push_back(i);
        }
    }

    // The game's own list changed, before it tells the table.
    void removeRow(unsigned int row)
    {
        sizes.erase(sizes.begin() + row);
        items.erase(items.begin() + row);
    }
    void insertRow(unsigned int row)
    {
        sizes.insert(sizes.begin() + row, sizes.empty() ? CCSize(200, 50) : sizes.front());
        items.insert(items.begin() + row, nextItem++);
    }
    void resize(unsigned int rows)
    {
        sizes.resize(rows, sizes.empty() ? CCSize(200, 50) : sizes.back());
        while (items.size() > rows) {
            items.pop_back();
        }
        while (items.size() < rows) {
            items.push_back(nextItem++);
        }
    }

    CCSize tableCellSizeForIndex(CCTableView*, unsigned int idx) override { return sizes.at(idx); }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override
    {
        log.push_back("cell:" + std::to_string(idx));
        CCTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = CCTableViewCell::create();
            ++created;
        }
        // a cell handed out is drawn afresh, unlit, with its row's item
        lit.erase(cell);
        shows[cell] = idx < items.size() ? static_cast<int>(items[idx]) : -1;
        if (buttonIn) {
            cell->removeAllChildren();
            cell->addChild(ButtonLayer::create("button", &log, CCRect(0, 0, 200, 50)));
        }
        return cell;
    }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return sizes.size(); }

    void scrollViewDidScroll(CCScrollView*) override
    {
        ++scrolls;
        heard("scroll", nullptr);
    }
    void scrollViewDidZoom(CCScrollView*) override {}
    void tableCellTouched(CCTableView*, CCTableViewCell* c) override
    {
        note("touched", c);
        heard("touched", c);
    }
    void tableCellHighlight(CCTableView*, CCTableViewCell* c) override
    {
        note("highlight", c);
        lit.insert(c);
        pressed.insert(c);
        heard("highlight", c);
    }
    void tableCellUnhighlight(CCTableView*, CCTableViewCell* c) override
    {
        note("unhighlight", c);
        EXPECT_EQ(pressed.erase(c), 1u) << "unhighlight of a cell not highlighted, row " << c->getIdx();
        lit.erase(c);
        heard("unhighlight", c);
    }
    void tableCellWillRecycle(CCTableView*, CCTableViewCell* c) override { note("recycle", c); }

    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }

    std::vector<CCSize> sizes;
    std::vector<unsigned int> items;
    unsigned int nextItem = 1000;
    // the item each cell was drawn with
    std::map<CCTableViewCell*, int> shows;
    Log log;
    int created = 0;
    int scrolls = 0;
    bool buttonIn = false;
    // the cells drawn lit
    std::set<CCTableViewCell*> lit;
    // the cells highlighted and not yet unhighlighted, wherever they went
    std::set<CCTableViewCell*> pressed;
    // what the game does when a handler of a touch runs ("highlight",
    // "unhighlight", "touched")
    std::function<void(const std::string&, CCTableViewCell*)> onHandler;

private:
    void heard(const std::string& what, CCTableViewCell* c)
    {
        if (onHandler) {
            onHandler(what, c);
        }
    }
    void note(const char* what, CCTableViewCell* c) { log.push_back(std::string(what) + ":" + std::to_string(c->getIdx())); }
};

// A node in a row that, open, calls its handler when it leaves the stage
// (an edit box ending its editing as its row is recycled), noting the item
// its row was made for and the row its cell reads then and once the handler
// returned (as "ended" and "return" read it).
class ClosingBox : public CCNode {
public:
    // (the box's item, the row read, and the item the list had in that row
    // then: -1 for none)
    struct Read {
        int item;
        unsigned int row;
        int itemOfRow;
    };
    using RowsRead = std::vector<Read>;
    static ClosingBox* create(std::function<void()>* ended, RowsRead* rowsRead, const std::vector<unsigned int>* items,
                              int item)
    {
        ClosingBox* box = new ClosingBox();
        box->init();
        box->autorelease();
        box->m_ended = ended;
        box->m_rowsRead = rowsRead;
        box->m_items = items;
        box->m_item = item;
        return box;
    }
    void onExit() override
    {
        CCNode::onExit();
        if (open && m_ended && *m_ended) {
            open = false;
            CCTableViewCell* cell = dynamic_cast<CCTableViewCell*>(getParent());
            CCObjectHold hold(cell);
            read(cell);
            (*m_ended)();
            read(cell);
        }
    }
    bool open = true;

private:
    void read(CCTableViewCell* cell)
    {
        const unsigned int row = cell ? cell->getIdx() : CCTableViewCell::CC_INVALID_INDEX_CELL;
        m_rowsRead->push_back({ m_item, row, row < m_items->size() ? static_cast<int>((*m_items)[row]) : -1 });
    }

    std::function<void()>* m_ended = nullptr;
    RowsRead* m_rowsRead = nullptr;
    const std::vector<unsigned int>* m_items = nullptr;
    int m_item = -1;
};

// The test source whose cell remove and cell update handlers the game sets,
// with a box in each row; a cell handed out is never one still in use. With
// `withEditBox`, each row holds an edit box too, made with its cell and kept
// as the cell is handed out for other rows (as a game keys its cells to
// items); a cell handed out never holds one still opening.
class ReentrySource : public TestSource, public CCEditBoxDelegate {
public:
    using TestSource::TestSource;
    static const int kEditBoxTag = 7;

    static CCEditBox* editBoxOf(CCTableViewCell* cell)
    {
        return cell ? dynamic_cast<CCEditBox*>(cell->getChildByTag(kEditBoxTag)) : nullptr;
    }

    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override
    {
        CCTableViewCell* cell = TestSource::tableCellAtIndex(table, idx);
        CCEditBox* box = editBoxOf(cell);
        if (box && cell->getParent() == table->getContainer() && cell->getIdx() == idx) {
            // its row redrawn while its box was open: the cell is handed
            // back for its row as it stands (its box open, unless the cell's
            // remove handler closed it)
            if (onUpdate) {
                onUpdate(cell, idx);
            }
            return cell;
        }
        EXPECT_EQ(cell->getParent(), nullptr) << "a cell handed out for row " << idx << " is on the container";
        for (unsigned int i = 0; i < sizes.size() + 4; ++i) {
            EXPECT_NE(table->cellAtIndex(i), cell) << "a cell handed out for row " << idx << " is row " << i << "'s";
        }
        if (box) {
            EXPECT_FALSE(box->getImpl()->isEditing())
                << "a cell handed out for row " << idx << " holds a box that heard \"began\" and did not end";
        }
        CCObjectHold holdBox(box);
        cell->removeAllChildren();
        cell->addChild(ClosingBox::create(&ended, &rowsReadAtEnd, &items, shows[cell]));
        if (withEditBox) {
            if (!box) {
                box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
                box->setAnchorPoint(ccp(0, 0));
                box->setTag(kEditBoxTag);
                box->setDelegate(this);
                // (opened by its action, as a tap opens it: the list's
                // touches reach the list)
                box->setTouchEnabled(false);
            }
            cell->addChild(box);
        }
        if (onUpdate) {
            onUpdate(cell, idx);
        }
        return cell;
    }
    void tableCellWillRecycle(CCTableView* table, CCTableViewCell* c) override
    {
        TestSource::tableCellWillRecycle(table, c);
        if (onRemove) {
            onRemove(c);
        }
    }

    void onEditBoxBegan(CCEditBox* box) override { boxEvent(box, "began"); }
    void onEditBoxEnded(CCEditBox* box) override { boxEvent(box, "ended"); }
    void onEditBoxReturn(CCEditBox* box) override { boxEvent(box, "return"); }

    std::function<void(CCTableViewCell*, unsigned int)> onUpdate;
    std::function<void(CCTableViewCell*)> onRemove;
    std::function<void()> ended;
    bool withEditBox = false;
    // each edit box's events in order, and what the game does at each
    std::map<CCEditBox*, std::vector<std::string>> boxEvents;
    std::function<void(CCEditBox*, const std::string&)> onBoxEvent;
    // each open box's item as it ended, and the row its cell read then
    ClosingBox::RowsRead rowsReadAtEnd;

private:
    void boxEvent(CCEditBox* box, const char* what)
    {
        boxEvents[box].push_back(what);
        if (onBoxEvent) {
            onBoxEvent(box, what);
        }
    }
};

class TableViewTest : public ScrollSceneTest {
protected:
    CCTableView* makeTable(TestSource& source, CCSize viewSize, CCTableViewVerticalFillOrder order)
    {
        CCTableView* table = CCTableView::create(&source, viewSize);
        table->setDelegate(&source);
        table->setVerticalFillOrder(order);
        table->setPosition(ccp(100, 100));
        scene->addChild(table);
        source.take();
        return table;
    }

    // Ten rows again; a tap on row 0 (world y 170..220 from the top) is
    // answered as ever.
    void expectNextTapAnswered(TestSource& source, CCTableView* table)
    {
        source.sizes.assign(10, CCSize(200, 50));
        table->reloadData();
        source.take();
        touch(0, 150, 200);
        touch(2, 150, 200);
        EXPECT_EQ(source.take(), (Log{ "highlight:0", "unhighlight:0", "touched:0" }));
    }

    // The indices of the cells attached to the container, with their y (or
    // x) positions.
    static std::vector<std::pair<unsigned, float>> layout(CCTableView* table, bool horizontal = false)
    {
        std::vector<std::pair<unsigned, float>> out;
        for (unsigned i = 0; i < 64; ++i) {
            CCTableViewCell* c = table->cellAtIndex(i);
            if (c) {
                EXPECT_EQ(c->getParent(), table->getContainer());
                out.emplace_back(i, horizontal ? c->getPosition().x : c->getPosition().y);
            }
        }
        return out;
    }
    using Layout = std::vector<std::pair<unsigned, float>>;

    // What the rows in sight show, "row=item" ("row=nil" for a row in sight
    // without a cell), with the cells kept just out of sight; and the rows
    // the list should show that way. The cells stand where their rows are,
    // and the content is as long as the rows.
    static std::pair<std::string, std::string> shownAndWanted(TestSource& source, CCTableView* table)
    {
        const bool horizontal = table->getDirection() == kCCScrollViewDirectionHorizontal;
        const bool topDown = !horizontal && table->getVerticalFillOrder() == kCCTableViewFillTopDown;
        float length = 0;
        for (const CCSize& size : source.sizes) {
            length += horizontal ? size.width : size.height;
        }
        const CCSize content = table->getContainer()->getContentSize();
        EXPECT_EQ(horizontal ? content.width : content.height, length) << "the content's length";
        const float from = -(horizontal ? table->getContentOffset().x : table->getContentOffset().y);
        const float to = from + (horizontal ? table->getViewSize().width : table->getViewSize().height);
        std::string shown, wanted;
        unsigned int cells = 0;
        float start = 0;
        for (unsigned i = 0; i < source.sizes.size() + 4; ++i) {
            const bool row = i < source.sizes.size();
            const float extent = row ? (horizontal ? source.sizes[i].width : source.sizes[i].height) : 0;
            const float at = topDown ? length - start - extent : start;
            start += extent;
            const bool inSight = row && at < to && at + extent > from;
            CCTableViewCell* cell = table->cellAtIndex(i);
            if (cell) {
                ++cells;
                shown += " " + std::to_string(i) + "=" + std::to_string(source.shows[cell]);
                EXPECT_EQ(cell->getParent(), table->getContainer()) << "row " << i;
                if (row) {
                    EXPECT_EQ(horizontal ? cell->getPosition().x : cell->getPosition().y, at)
                        << "row " << i << "'s place";
                }
            } else if (inSight) {
                shown += " " + std::to_string(i) + "=nil";
            }
            if (cell || inSight) {
                wanted += " " + std::to_string(i) + "=" + (row ? std::to_string(source.items[i]) : "gone");
            }
        }
        EXPECT_EQ(table->getContainer()->getChildrenCount(), cells) << "the cells drawn are those of rows";
        return { shown, wanted };
    }
};

} // namespace table_test

#endif
