#include "GUI/CCScrollView/CCTableView.h"

#include <algorithm>
#include <iterator>

#include "GUI/CCScrollView/CCTableViewBudget.h"
#include "platform/CCStopRequest.h"
#include "support/CCCostBudget.h"
#include "support/CCPointExtension.h"
#include "support/ccLoaderLimits.h"
#include "support/data_support/ccCArray.h"

namespace stage2d {
namespace extension {

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, CCSize size)
{
    return create(dataSource, size, nullptr);
}

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, CCSize size, CCNode* container)
{
    CCTableView* table = new CCTableView();
    // pooled first: a container refused by a script-aware assertion unwinds
    // past this frame
    table->autorelease();
    if (!table->initWithViewSize(size, container)) {
        // without a container or cell arrays nothing below could run
        return nullptr;
    }
    table->setDataSource(dataSource);
    table->_updateCellPositions();
    table->_updateContentSize();
    return table;
}

CCTableView::CCTableView()
    : m_pTouchedCell(nullptr), m_pLitCell(nullptr), m_nTouchedCellTouchId(-1), m_bTouchedRowAway(false),
      m_bTouchedRowQuiet(false), m_uTouchedRow(kInvalid), m_nHighlightCalls(0), m_nCancelledTouchId(-1),
      m_bCancelHeard(false),
      m_eVordering(kCCTableViewFillBottomUp), m_pIndices(nullptr), m_pCellsUsed(nullptr), m_pCellsFreed(nullptr),
      m_pDataSource(nullptr), m_pTableViewDelegate(nullptr), m_pDataSourceKeeper(nullptr), m_pDelegateKeeper(nullptr),
      m_eOldDirection(kCCScrollViewDirectionNone), m_uLayouts(0), m_bRecyclingAll(false), m_bReloadPutOff(false)
{
}

CCTableView::~CCTableView()
{
    delete m_pIndices;
    CC_SAFE_RELEASE(m_pLitCell);
    CC_SAFE_RELEASE(m_pCellsFreed);
    CC_SAFE_RELEASE(m_pCellsWaiting);
    CC_SAFE_RELEASE(m_pCellsUsed);
    CC_SAFE_RELEASE(m_pDataSourceKeeper);
    CC_SAFE_RELEASE(m_pDelegateKeeper);
}

void CCTableView::setDataSource(CCTableViewDataSource* source)
{
    _keep(m_pDataSourceKeeper, source ? source->keeperObject() : nullptr);
    m_pDataSource = source;
}

void CCTableView::setDelegate(CCTableViewDelegate* pDelegate)
{
    _keep(m_pDelegateKeeper, pDelegate ? pDelegate->keeperObject() : nullptr);
    m_pTableViewDelegate = pDelegate;
}

// The table calls its data source and delegate at any time: whatever they
// live as long as must outlive their use here.
void CCTableView::_keep(CCObject*& kept, CCObject* keeper)
{
    if (keeper == this) {
        keeper = nullptr;
    }
    CC_SAFE_RETAIN(keeper);
    CC_SAFE_RELEASE(kept);
    kept = keeper;
}

bool CCTableView::initWithViewSize(CCSize size, CCNode* container)
{
    if (!CCScrollView::initWithViewSize(size, container)) {
        return false;
    }
    CC_SAFE_RELEASE(m_pCellsUsed);
    CC_SAFE_RELEASE(m_pCellsFreed);
    CC_SAFE_RELEASE(m_pCellsWaiting);
    m_pCellsUsed = new CCArrayForObjectSorting();
    m_pCellsUsed->init();
    m_pCellsFreed = new CCArrayForObjectSorting();
    m_pCellsFreed->init();
    m_pCellsWaiting = new CCArray();
    m_pCellsWaiting->init();
    delete m_pIndices;
    m_pIndices = new std::set<unsigned int>();
    m_eVordering = kCCTableViewFillBottomUp;
    setDirection(kCCScrollViewDirectionVertical);
    CCScrollView::setDelegate(this);
    return true;
}

void CCTableView::setVerticalFillOrder(CCTableViewVerticalFillOrder fillOrder)
{
    if (m_eVordering != fillOrder) {
        m_eVordering = fillOrder;
        if (m_pCellsUsed && m_pCellsUsed->count() > 0) {
            reloadData();
        }
    }
}

CCTableViewCell* CCTableView::cellAtIndex(unsigned int idx)
{
    if (m_pIndices->find(idx) == m_pIndices->end()) {
        return nullptr;
    }
    // the cells in use are in index order: halved, with no search object
    unsigned int low = 0;
    unsigned int high = m_pCellsUsed->count();
    while (low < high) {
        const unsigned int mid = low + (high - low) / 2;
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(mid));
        if (cell->getIdx() == idx) {
            return cell;
        }
        if (cell->getIdx() < idx) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

std::string CCTableView::describe()
{
    std::string name = "CCTableView";
    if (getTag() != kCCNodeTagInvalid) {
        name += " tagged " + std::to_string(getTag());
    }
    return name;
}

CCTableViewCell* CCTableView::dequeueCell()
{
    _freeWaitingCells();
    if (m_pCellsFreed->count() == 0) {
        return nullptr;
    }
    CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsFreed->objectAtIndex(0));
    cell->retain();
    m_pCellsFreed->removeObjectAtIndex(0);
    cell->autorelease();
    return cell;
}

void CCTableView::_addCellIfNecessary(CCTableViewCell* cell)
{
    // All or nothing: a refused allocation leaves the cell out of the list
    // and off the container. In the list before it enters the stage, where
    // a handler of a node in it may reload the list, which then recycles it.
    const unsigned int idx = cell->getIdx();
    const bool listed = m_pIndices->insert(idx).second;
    try {
        // Cells are mostly asked for in order: one past the last goes at the
        // end without a walk of the cells in use (only cells, in order, are
        // there).
        CCTableViewCell* last = static_cast<CCTableViewCell*>(m_pCellsUsed->lastObject());
        if (!last || last->getIdx() < idx) {
            m_pCellsUsed->addObject(cell);
        } else {
            m_pCellsUsed->insertSortedObject(cell);
        }
    } catch (...) {
        if (listed) {
            m_pIndices->erase(idx);
        }
        throw;
    }
    if (cell->getParent() == getContainer()) {
        return;
    }
    try {
        getContainer()->addChild(cell);
    } catch (...) {
        // (unless a handler heard as it entered took it out already)
        if (m_pCellsUsed->containsObject(cell)) {
            CCObjectHold hold(cell);
            m_pCellsUsed->removeObject(cell);
            if (listed) {
                m_pIndices->erase(idx);
            }
            _takeCellOff(cell);
        }
        throw;
    }
}

unsigned int CCTableView::_placedCellCount()
{
    const unsigned int count = m_pDataSource ? m_pDataSource->numberOfCellsInTableView(this) : 0;
    const size_t placed = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    return static_cast<unsigned int>(std::min<size_t>(count, placed));
}

void CCTableView::_placeRowsAnew()
{
    const float oldHeight = getContainer()->getContentSize().height;
    _updateCellPositions();
    // Filled from the top, the rows hang from the content's top edge: the
    // content moves by what it grew or lost, so that the rows before the
    // change stay where they are on the screen. (Side by side, they keep
    // their place as the content grows to the right.)
    if (m_eVordering == kCCTableViewFillTopDown && getDirection() != kCCScrollViewDirectionHorizontal) {
        CCPoint offset = getContainer()->getPosition();
        offset.y += (oldHeight - _contentSize().height) * getContainer()->getScaleY();
        getContainer()->setPosition(offset);
    }
    _updateContentSize();
    for (unsigned int i = 0; i < m_pCellsUsed->count(); i++) {
        CCTableViewCell* placed = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(i));
        _setIndexForCell(placed->getIdx(), placed);
    }
}

CCSize CCTableView::_contentSize()
{
    const unsigned int cellsCount = _placedCellCount();
    if (cellsCount == 0) {
        return CCSizeZero;
    }
    const float maxPosition = m_vCellsPositions[cellsCount];
    if (getDirection() == kCCScrollViewDirectionHorizontal) {
        return CCSize(maxPosition, m_tViewSize.height);
    }
    return CCSize(m_tViewSize.width, maxPosition);
}

void CCTableView::_updateContentSize()
{
    setContentSize(_contentSize());

    if (m_eOldDirection != m_eDirection) {
        if (m_eDirection == kCCScrollViewDirectionHorizontal) {
            setContentOffset(ccp(0.0f, 0.0f));
        } else {
            setContentOffset(ccp(0.0f, minContainerOffset().y));
        }
        m_eOldDirection = m_eDirection;
    }
}

CCPoint CCTableView::_offsetFromIndex(unsigned int index)
{
    CCPoint offset = __offsetFromIndex(index);
    const CCSize cellSize = m_pDataSource->tableCellSizeForIndex(this, index);
    if (m_eVordering == kCCTableViewFillTopDown) {
        offset.y = getContainer()->getContentSize().height - offset.y - cellSize.height;
    }
    return offset;
}

CCPoint CCTableView::__offsetFromIndex(unsigned int index)
{
    if (index >= m_vCellsPositions.size()) {
        return ccp(0.0f, 0.0f);
    }
    if (getDirection() == kCCScrollViewDirectionHorizontal) {
        return ccp(m_vCellsPositions[index], 0.0f);
    }
    return ccp(0.0f, m_vCellsPositions[index]);
}

unsigned int CCTableView::_indexFromOffset(CCPoint offset)
{
    const unsigned int maxIdx = _placedCellCount() - 1;
    if (m_eVordering == kCCTableViewFillTopDown) {
        offset.y = getContainer()->getContentSize().height - offset.y;
    }
    int index = __indexFromOffset(offset);
    if (index != -1) {
        index = std::max(0, index);
        if (static_cast<unsigned int>(index) > maxIdx) {
            return kInvalid;
        }
        return static_cast<unsigned int>(index);
    }
    return kInvalid;
}

int CCTableView::__indexFromOffset(CCPoint offset)
{
    int low = 0;
    int high = static_cast<int>(_placedCellCount()) - 1;
    const float search = getDirection() == kCCScrollViewDirectionHorizontal ? offset.x : offset.y;
    while (high >= low) {
        const int index = low + (high - low) / 2;
        const float cellStart = m_vCellsPositions[index];
        const float cellEnd = m_vCellsPositions[index + 1];
        if (search >= cellStart && search <= cellEnd) {
            return index;
        } else if (search < cellStart) {
            high = index - 1;
        } else {
            low = index + 1;
        }
    }
    if (low <= 0) {
        return 0;
    }
    return -1;
}

bool CCTableView::_moveCellOutOfSight(CCTableViewCell* cell)
{
    // Only the held row's leaving is heard before its cell goes, and its
    // handler may remake the row or the list: only then is the cell looked
    // for again.
    if (cell == m_pTouchedCell) {
        const unsigned int idx = cell->getIdx();
        const unsigned int layouts = m_uLayouts;
        CCObjectHold hold(cell);
        _touchedCellLeaves(cell, false);
        if (m_uLayouts != layouts || cellAtIndex(idx) != cell) {
            return false;
        }
    }
    CCObjectHold holdTable(this);
    CCObjectHold hold(cell);
    Leaving leaving(this, cell);
    // The cell leaves the list before any handler hears of it (its recycle
    // handler, or the handler of a widget in it that its leaving the stage
    // ends): a handler that reloads or scrolls the list changes it without
    // this cell, and cannot hand it out while it is still on the container.
    // (the first or the last in use without a walk of the others)
    if (m_pCellsUsed->lastObject() == cell) {
        m_pCellsUsed->removeLastObject();
    } else if (m_pCellsUsed->count() > 0 && m_pCellsUsed->objectAtIndex(0) == cell) {
        m_pCellsUsed->removeObjectAtIndex(0);
    } else {
        m_pCellsUsed->removeSortedObject(cell);
    }
    m_pIndices->erase(cell->getIdx());
    if (m_pTableViewDelegate) {
        m_pTableViewDelegate->tableCellWillRecycle(this, cell);
    }
    _takeCellOff(cell);
    _recycleCell(cell);
    return true;
}

void CCTableView::_takeCellOff(CCTableViewCell* cell, bool bRowGone)
{
    // Off the container with its row still its own: what its leaving the
    // stage ends (an open box's "ended" and "return") can name the row. A
    // row the game took out names no row: its index is another item's now.
    if (bRowGone) {
        cell->reset();
    }
    if (cell->getParent() == getContainer()) {
        CCObjectHold hold(cell);
        Leaving leaving(this, cell);
        getContainer()->removeChild(cell, true);
    }
    cell->reset();
}

CCTableView::Leaving::Leaving(CCTableView* table, CCTableViewCell* cell)
    : m_cells(table->m_vLeavingCells), m_pCell(nullptr)
{
    if (std::find(m_cells.begin(), m_cells.end(), cell) == m_cells.end()) {
        m_cells.push_back(cell);
        m_pCell = cell;
    }
}

CCTableView::Leaving::~Leaving()
{
    if (m_pCell) {
        auto it = std::find(m_cells.rbegin(), m_cells.rend(), m_pCell);
        if (it != m_cells.rend()) {
            m_cells.erase(std::next(it).base());
        }
    }
}

void CCTableView::_moveLeavingRows(unsigned int idx, int by)
{
    for (CCTableViewCell* cell : m_vLeavingCells) {
        const unsigned int row = cell->getIdx();
        if (row == kInvalid || by == 0 || (by < 0 && row == idx)) {
            cell->reset();
        } else if (row >= idx && (by > 0 || row > idx)) {
            cell->setIdx(by > 0 ? row + 1 : row - 1);
        }
    }
}

void CCTableView::_forgetRows()
{
    _moveLeavingRows(0, 0);
    if (m_bRecyclingAll) {
        m_bRowsChangedInReload = true;
    }
    // (a reload recycling its cells has none in use; one put off recycles
    // these)
    if (m_bReloadPutOff) {
        for (unsigned int i = 0; i < m_pCellsUsed->count(); i++) {
            static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(i))->reset();
        }
        m_pIndices->clear();
    }
}

bool CCTableView::_countChanged()
{
    const size_t placed = m_vCellsPositions.empty() ? 0 : m_vCellsPositions.size() - 1;
    return m_pDataSource && m_pDataSource->numberOfCellsInTableView(this) != placed;
}

void CCTableView::_recycleCell(CCTableViewCell* cell)
{
    // (a handler heard on its way out may have handed it out again)
    if (m_pCellsUsed->containsObject(cell) || m_pCellsFreed->containsObject(cell) ||
        m_pCellsWaiting->containsObject(cell)) {
        return;
    }
    // Off the stage, a box that held the keyboard has ended; one still
    // being edited heard "began" and ends once its opening is over, after
    // the handlers of the opening (its own "began", the "ended" of the box
    // it takes the keyboard from) that took its row away. Filled for another
    // row meanwhile, the cell would take it back onto the stage, where it
    // would open on that row's item.
    if (_holdsOpenBox(cell)) {
        m_pCellsWaiting->addObject(cell);
    } else {
        m_pCellsFreed->addObject(cell);
    }
}

void CCTableView::_freeWaitingCells()
{
    for (unsigned int i = 0; i < m_pCellsWaiting->count();) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsWaiting->objectAtIndex(i));
        if (_holdsOpenBox(cell)) {
            ++i;
            continue;
        }
        m_pCellsFreed->addObject(cell);
        m_pCellsWaiting->removeObjectAtIndex(i);
    }
}

void CCTableView::_setIndexForCell(unsigned int index, CCTableViewCell* cell)
{
    cell->setAnchorPoint(ccp(0.0f, 0.0f));
    cell->setPosition(_offsetFromIndex(index));
    cell->setIdx(index);
}

void CCTableView::_updateCellPositions()
{
    const unsigned int cellsCount = m_pDataSource ? m_pDataSource->numberOfCellsInTableView(this) : 0;
    // a place for each cell, asked of the data source: refused, none is
    // placed and the view shows no cell
    MakingBudget budget;
    if (!CCCostBudget::charge(cellsCount / kCostTableCellsPlacedPerUnit + 1, "the places of %u cells of a table view",
                              cellsCount)) {
        m_vCellsPositions.assign(1, 0.0f);
        return;
    }
    // Past the cap however large the budgets around it: a place each and
    // one past the last must be a size the vector can take.
    if (cellsCount > kTableViewMaxCells) {
        CCCostBudget::refuse("CCTableView: %u cells are more than the %llu a table view places; none placed",
                             cellsCount, static_cast<unsigned long long>(kTableViewMaxCells));
        m_vCellsPositions.assign(1, 0.0f);
        return;
    }
    m_vCellsPositions.resize(static_cast<size_t>(cellsCount) + 1, 0.0f);
    if (cellsCount > 0) {
        float currentPos = 0;
        for (unsigned int i = 0; i < cellsCount; i++) {
            m_vCellsPositions[i] = currentPos;
            const CCSize cellSize = m_pDataSource->tableCellSizeForIndex(this, i);
            currentPos += getDirection() == kCCScrollViewDirectionHorizontal ? cellSize.width : cellSize.height;
        }
        m_vCellsPositions[cellsCount] = currentPos;
    }
}

void CCTableView::scrollViewDidScroll(CCScrollView*)
{
    if (_placedCellCount() == 0) {
        return;
    }
    MakingBudget budget;
    // (its handler may let go of the table)
    CCObjectHold holdTable(this);
    if (m_pTableViewDelegate) {
        m_pTableViewDelegate->scrollViewDidScroll(this);
    }
    _showCellsInSight();
}

void CCTableView::_showCellsInSight()
{
    // (a reload recycling its cells, or one put off, shows the rows in sight
    // once it is done)
    if (m_bRecyclingAll || _putOffWhileWalked()) {
        return;
    }
    // counted now: a handler heard before may have reloaded the list
    const unsigned int uCountOfItems = _placedCellCount();
    if (uCountOfItems == 0) {
        _findTouchedRow();
        return;
    }

    unsigned int startIdx = 0, endIdx = 0, maxIdx = uCountOfItems - 1;
    CCPoint offset = ccpMult(getContentOffset(), -1);
    if (m_eVordering == kCCTableViewFillTopDown) {
        offset.y = offset.y + m_tViewSize.height / getContainer()->getScaleY();
    }
    startIdx = _indexFromOffset(offset);
    if (startIdx == kInvalid) {
        startIdx = uCountOfItems - 1;
    }

    if (m_eVordering == kCCTableViewFillTopDown) {
        offset.y -= m_tViewSize.height / getContainer()->getScaleY();
    } else {
        offset.y += m_tViewSize.height / getContainer()->getScaleY();
    }
    offset.x += m_tViewSize.width / getContainer()->getScaleX();

    endIdx = _indexFromOffset(offset);
    if (endIdx == kInvalid) {
        endIdx = uCountOfItems - 1;
    }

    // The rows in sight were worked out for the list as it is now: a handler
    // heard on the way that lays it out anew or scrolls it (a walk of its
    // own) shows its rows itself, and this walk ends.
    const unsigned int layouts = ++m_uLayouts;
    if (m_pCellsUsed->count() > 0) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(0));
        unsigned int idx = cell->getIdx();
        while (idx < startIdx) {
            _moveCellOutOfSight(cell);
            if (m_uLayouts != layouts) {
                _findTouchedRow();
                return;
            }
            if (m_pCellsUsed->count() > 0) {
                cell = static_cast<CCTableViewCell*>(m_pCellsUsed->objectAtIndex(0));
                idx = cell->getIdx();
            } else {
                break;
            }
        }
    }
    if (m_pCellsUsed->count() > 0) {
        CCTableViewCell* cell = static_cast<CCTableViewCell*>(m_pCellsUsed->lastObject());
        unsigned int idx = cell->getIdx();
        while (idx <= maxIdx && idx > endIdx) {
            _moveCellOutOfSight(cell);
            if (m_uLayouts != layouts) {
                _findTouchedRow();
                return;
            }
            if (m_pCellsUsed->count() > 0) {
                cell = static_cast<CCTableViewCell*>(m_pCellsUsed->lastObject());
                idx = cell->getIdx();
            } else {
                break;
            }
        }
    }

    // (a making refused, or the stop's cut, ends the cells asked for; a stop
    // only asked for changes nothing: the script that asked sees them all)
    for (unsigned int i = startIdx; i <= endIdx && !CCCostBudget::makingEnds("a table view's cells being made");
         i++) {
        if (m_pIndices->find(i) != m_pIndices->end()) {
            continue;
        }
        _updateCellAtIndex(i);
        if (m_uLayouts != layouts) {
            break;
        }
    }
    _findTouchedRow();
}

} // namespace extension
} // namespace stage2d
