#include "GUI/CCScrollView/CCTableView.h"

#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "GUI/CCScrollView/CCTableViewBudget.h"
#include "cocoa/CCArray.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

// A table's rows changed one at a time by the game: a row redrawn (its open
// box kept), put in or taken out, and a count that slipped from what the
// change expected.

namespace stage2d {
namespace extension {

bool CCTableView::_holdsOpenBox(CCNode* node)
{
    CCEditBox* box = dynamic_cast<CCEditBox*>(node);
    if (box && box->getImpl() && box->getImpl()->isEditing()) {
        return true;
    }
    CCObject* child = nullptr;
    CCARRAY_FOREACH(node->getChildren(), child)
    {
        if (_holdsOpenBox(static_cast<CCNode*>(child))) {
            return true;
        }
    }
    return false;
}

void CCTableView::updateCellAtIndex(unsigned int idx)
{
    _updateCellAtIndex(idx);
    _findTouchedRow();
}

void CCTableView::_updateCellAtIndex(unsigned int idx)
{
    if (idx == kInvalid || !m_pDataSource || m_bRecyclingAll || _putOffWhileWalked()) {
        return;
    }
    const unsigned int uCountOfItems = m_pDataSource->numberOfCellsInTableView(this);
    if (uCountOfItems == 0 || idx > uCountOfItems - 1) {
        return;
    }
    MakingBudget budget;
    if (!CCCostBudget::charge(kCostOfTableCell, "a cell of a table view")) {
        return;
    }
    CCTableViewCell* cell = cellAtIndex(idx);
    if (cell && cell != m_pTouchedCell && _holdsOpenBox(cell)) {
        _updateRowOfOpenBox(idx, cell);
        return;
    }
    if (cell) {
        const unsigned int layouts = m_uLayouts;
        _moveCellOutOfSight(cell);
        // an unhighlight handler heard as the old cell left made the row (or
        // the list) anew
        if (cellAtIndex(idx) || m_uLayouts != layouts) {
            return;
        }
    }
    CCObjectHold holdTable(this);
    const unsigned int layouts = m_uLayouts;
    cell = m_pDataSource->tableCellAtIndex(this, idx);
    if (!cell) {
        return;
    }
    // A handler heard as the cell was made (a cell update handler) laid the
    // list out anew or made the row itself: those cells stand, and this one
    // waits for reuse.
    if (m_uLayouts != layouts || cellAtIndex(idx)) {
        if (!m_pCellsUsed->containsObject(cell)) {
            _takeCellOff(cell);
            _recycleCell(cell);
        }
        return;
    }
    _setIndexForCell(idx, cell);
    _addCellIfNecessary(cell);
}

void CCTableView::_updateRowOfOpenBox(unsigned int idx, CCTableViewCell* cell)
{
    CCObjectHold holdTable(this);
    CCObjectHold hold(cell);
    Leaving leaving(this, cell);
    const unsigned int layouts = m_uLayouts;
    // out of the list, with its row, as any cell the row's making replaces
    m_pCellsUsed->removeSortedObject(cell);
    m_pIndices->erase(idx);
    if (m_pTableViewDelegate) {
        m_pTableViewDelegate->tableCellWillRecycle(this, cell);
    }
    // (its handler made the list or the row anew: the cell leaves)
    CCTableViewCell* made = nullptr;
    if (m_uLayouts == layouts && !cellAtIndex(idx)) {
        m_pCellsFreed->insertObject(cell, 0);
        made = m_pDataSource->tableCellAtIndex(this, idx);
    }
    // Not filled again (another cell made for the row, or none): it leaves
    // the stage as any cell, and the box hears its end.
    if (made != cell && !m_pCellsUsed->containsObject(cell)) {
        m_pCellsFreed->removeObject(cell);
        _takeCellOff(cell);
        _recycleCell(cell);
    }
    if (!made) {
        return;
    }
    if (m_uLayouts != layouts || cellAtIndex(idx)) {
        if (!m_pCellsUsed->containsObject(made)) {
            _takeCellOff(made);
            _recycleCell(made);
        }
        return;
    }
    _setIndexForCell(idx, made);
    _addCellIfNecessary(made);
}

void CCTableView::insertCellAtIndex(unsigned int idx)
{
    // (a reload recycling its cells, or one put off, lays out the rows from
    // the count as it then is: a cell leaving meanwhile knows its row no
    // longer)
    if (idx == kInvalid || !m_pDataSource) {
        return;
    }
    if (m_bRecyclingAll || _putOffWhileWalked()) {
        _forgetRows();
        return;
    }
    const unsigned int uCountOfItems = m_pDataSource->numberOfCellsInTableView(this);
    const unsigned int placed = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    if (uCountOfItems != placed + 1) {
        _countSlipped("insertCellAtIndex", idx, placed + 1);
        return;
    }
    if (idx > uCountOfItems - 1) {
        return;
    }
    MakingBudget budget;
    CCObjectHold holdTable(this);
    ++m_uLayouts;
    // the rows from it on move down a place, renumbered from the end so the
    // index set never holds a clash
    for (unsigned int i = m_pCellsUsed->count(); i-- > 0;) {
        CCTableViewCell* moved = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(i));
        if (moved->getIdx() < idx) {
            break;
        }
        m_pIndices->erase(moved->getIdx());
        moved->setIdx(moved->getIdx() + 1);
        m_pIndices->insert(moved->getIdx());
    }
    if (m_bTouchedRowAway && m_uTouchedRow != kInvalid && m_uTouchedRow >= idx) {
        m_uTouchedRow++;
    }
    _moveLeavingRows(idx, 1);
    _placeRowsAnew();
    // the new row made when it is in sight, a row pushed out of it recycled
    if (!m_bTouchMoved && !m_bSettling) {
        relocateContainer(false);
    }
    _showCellsInSight();
}

void CCTableView::removeCellAtIndex(unsigned int idx)
{
    // a row of the list as it was placed: the data source, which has it
    // removed already, may count one row fewer
    if (idx == kInvalid || !m_pDataSource) {
        return;
    }
    if (m_bRecyclingAll || _putOffWhileWalked()) {
        _forgetRows();
        return;
    }
    const unsigned int placed = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    const unsigned int count = m_pDataSource->numberOfCellsInTableView(this);
    if (count + 1 != placed && (placed > 0 || count > 0)) {
        // (nothing taken out of an empty list leaves it empty)
        _countSlipped("removeCellAtIndex", idx, placed > 0 ? placed - 1 : 0);
        return;
    }
    if (idx >= placed) {
        return;
    }
    MakingBudget budget;
    CCObjectHold holdTable(this);
    ++m_uLayouts;
    // The row leaves the list and the rows after it move up a place before
    // any handler hears of it: what a handler changes, it changes in the
    // list as the data source now has it.
    CCTableViewCell* cell = cellAtIndex(idx);
    CCObjectHold holdCell(cell);
    if (cell) {
        m_pCellsUsed->removeObjectAtIndex(m_pCellsUsed->indexOfSortedObject(cell));
        m_pIndices->erase(idx);
    }
    for (unsigned int i = 0; i < m_pCellsUsed->count(); i++) {
        CCTableViewCell* moved = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(i));
        if (moved->getIdx() > idx) {
            m_pIndices->erase(moved->getIdx());
            moved->setIdx(moved->getIdx() - 1);
            m_pIndices->insert(moved->getIdx());
        }
    }
    if (m_bTouchedRowAway && m_uTouchedRow != kInvalid && m_uTouchedRow >= idx) {
        m_uTouchedRow = m_uTouchedRow == idx ? kInvalid : m_uTouchedRow - 1;
    }
    _moveLeavingRows(idx, -1);
    _placeRowsAnew();
    if (cell) {
        Leaving leaving(this, cell);
        _touchedCellLeaves(cell, true);
        // its row's index is the next item's now: from its recycle handler
        // on it reads no row
        cell->reset();
        if (m_pTableViewDelegate) {
            m_pTableViewDelegate->tableCellWillRecycle(this, cell);
        }
        _takeCellOff(cell, true);
        _recycleCell(cell);
    }
    // a list now past its end comes back within it, unless a finger drags
    // it or a bounce takes it there
    if (!m_bTouchMoved && !m_bSettling) {
        relocateContainer(false);
    }
    // the row uncovered at the end filled, and the touch of a held row that
    // went cancelled
    _showCellsInSight();
}

void CCTableView::_countSlipped(const char* what, unsigned int idx, unsigned int expected)
{
    const unsigned int count = m_pDataSource->numberOfCellsInTableView(this);
    const unsigned int placed = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    CCLog("%s: %s(%u) finds its data source counting %u rows where %u were to be; the list shows the %u counted",
          describe().c_str(), what, idx, count, expected, count);
    // the rows as placed are the count's already otherwise
    if (count != placed) {
        CCObjectHold holdTable(this);
        _reload(true);
    }
}

} // namespace extension
} // namespace stage2d
