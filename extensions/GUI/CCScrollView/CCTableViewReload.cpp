#include "GUI/CCScrollView/CCTableView.h"

#include <algorithm>
#include <vector>

#include "GUI/CCScrollView/CCTableViewBudget.h"
#include "support/data_support/ccCArray.h"

// A table's reload: every cell recycled, the rows laid out anew. A reload,
// insertion, removal or update asked while it recycles the cells is folded
// into it; one asked while the container walks its children is put off and
// done once, when the walk ends.

namespace stage2d {
namespace extension {


void CCTableView::reloadData()
{
    _reload(m_nHighlightCalls > 0);
}

void CCTableView::_reload(bool bKeepOffset)
{
    // Asked by a handler heard as a reload recycles its cells: that reload
    // lays the rows out anew from the count as it is once its walk is done.
    // Asked while the container walks its cells: done once that walk is.
    if (m_bRecyclingAll || _putOffWhileWalked()) {
        if (_countChanged()) {
            _forgetRows();
        }
        return;
    }
    m_bReloadPutOff = false;
    MakingBudget budget;
    CCObjectHold holdTable(this);
    ++m_uLayouts;
    // The rows counted anew: the game's list changed, and which item a row
    // now holds only the game knows. A cell that leaves reads no row then
    // (in its recycle handler too), so that nothing is saved on another
    // item's row; with the count as it was, each reads its row as before.
    m_bRowsChangedInReload = _countChanged();
    if (m_bRowsChangedInReload) {
        _moveLeavingRows(0, 0);
    }
    _touchedCellLeaves(m_pTouchedCell, false);
    // What the walk needs is had before anything changes: a refused
    // allocation leaves the list as it was.
    CCArrayForObjectSorting* fresh = new CCArrayForObjectSorting();
    try {
        ccArrayEnsureExtraCapacity(m_pCellsFreed->storage, m_pCellsUsed->count());
        ccArrayEnsureExtraCapacity(m_pCellsWaiting->storage, m_pCellsUsed->count());
        m_vLeavingCells.reserve(m_vLeavingCells.size() + m_pCellsUsed->count());
    } catch (...) {
        fresh->release();
        throw;
    }
    // The cells in use leave the list before any handler hears of them, and
    // the walk is over an array of its own: a handler that changes the list
    // (or reloads it, which this reload then does) cannot change the walk.
    CCArrayForObjectSorting* leaving = m_pCellsUsed;
    m_pCellsUsed = fresh;
    m_pIndices->clear();
    {
        // Each is leaving till it is off the container: what a handler does
        // meanwhile (takes the list off the stage) finds them all so.
        struct Recycling {
            Recycling(bool& on, CCArray* cells, std::vector<CCTableViewCell*>& tracked)
                : on(on), cells(cells), tracked(tracked)
            {
                on = true;
            }
            ~Recycling()
            {
                on = false;
                for (unsigned int i = 0; i < cells->count(); i++) {
                    auto it = std::find(tracked.begin(), tracked.end(), cells->objectAtIndex(i));
                    if (it != tracked.end()) {
                        tracked.erase(it);
                    }
                }
                cells->release();
            }
            bool& on;
            CCArray* cells;
            std::vector<CCTableViewCell*>& tracked;
        } recycling(m_bRecyclingAll, leaving, m_vLeavingCells);
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(leaving, pObj)
        {
            CCTableViewCell* cell = static_cast<CCTableViewCell*>(pObj);
            m_vLeavingCells.push_back(cell);
            if (m_bRowsChangedInReload) {
                cell->reset();
            }
        }
        CCARRAY_FOREACH(leaving, pObj)
        {
            CCTableViewCell* cell = static_cast<CCTableViewCell*>(pObj);
            if (m_pTableViewDelegate) {
                m_pTableViewDelegate->tableCellWillRecycle(this, cell);
            }
            m_bRowsChangedInReload = m_bRowsChangedInReload || _countChanged();
            _takeCellOff(cell, m_bRowsChangedInReload);
            // (no longer the walk's: it may be handed out again)
            auto it = std::find(m_vLeavingCells.begin(), m_vLeavingCells.end(), cell);
            if (it != m_vLeavingCells.end()) {
                m_vLeavingCells.erase(it);
            }
            _recycleCell(cell);
        }
    }

    if (bKeepOffset) {
        _placeRowsAnew();
        if (!m_bTouchMoved && !m_bSettling) {
            relocateContainer(false);
        }
    } else {
        // (set only now: a reload heard as the held row went dark keeps its
        // place, and this one then starts the list afresh)
        m_eOldDirection = kCCScrollViewDirectionNone;
        _updateCellPositions();
        _updateContentSize();
    }
    if (m_pDataSource && m_pDataSource->numberOfCellsInTableView(this) > 0) {
        scrollViewDidScroll(this);
    }
    _findTouchedRow();
}

bool CCTableView::_putOffWhileWalked()
{
    if (!getContainer() || !getContainer()->isWalkingChildren()) {
        return false;
    }
    m_bReloadPutOff = true;
    return true;
}

void CCTableView::_reloadPutOff()
{
    if (m_bReloadPutOff) {
        _reload(true);
    }
}

} // namespace extension
} // namespace stage2d
