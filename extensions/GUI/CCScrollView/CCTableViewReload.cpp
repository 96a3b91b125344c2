#include "GUI/CCScrollView/CCTableView.h"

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
    // now holds only the game knows. A cell that leaves reads no row then,
    // so that nothing is saved on another item's row; with the count as it
    // was, each reads its row as before.
    if (_countChanged()) {
        _moveLeavingRows(0, 0);
    }
    _touchedCellLeaves(m_pTouchedCell, false);
    // What the walk needs is had before anything changes: a refused
    // allocation leaves the list as it was.
    CCArrayForObjectSorting* fresh = new CCArrayForObjectSorting();
    try {
        ccArrayEnsureExtraCapacity(m_pCellsFreed->storage, m_pCellsUsed->count());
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
        struct Recycling {
            Recycling(bool& on, CCArray* cells) : on(on), cells(cells) { on = true; }
            ~Recycling()
            {
                on = false;
                cells->release();
            }
            bool& on;
            CCArray* cells;
        } recycling(m_bRecyclingAll, leaving);
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(leaving, pObj)
        {
            CCTableViewCell* cell = static_cast<CCTableViewCell*>(pObj);
            if (m_pTableViewDelegate) {
                m_pTableViewDelegate->tableCellWillRecycle(this, cell);
            }
            _takeCellOff(cell, _countChanged());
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
