#include "GUI/CCScrollView/CCTableView.h"

#include <algorithm>
#include <iterator>

#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "GUI/CCScrollView/CCTableViewBudget.h"
#include "platform/CCStopRequest.h"
#include "support/CCCostBudget.h"
#include "support/CCPointExtension.h"
#include "support/ccLoaderLimits.h"
#include "support/data_support/ccCArray.h"

namespace stage2d {
namespace extension {

namespace {

const unsigned int kInvalid = CCTableViewCell::CC_INVALID_INDEX_CELL;

// A box being edited in the node's tree.
bool holdsOpenBox(CCNode* node)
{
    CCEditBox* box = dynamic_cast<CCEditBox*>(node);
    if (box && box->getImpl() && box->getImpl()->isEditing()) {
        return true;
    }
    CCObject* child = nullptr;
    CCARRAY_FOREACH(node->getChildren(), child)
    {
        if (holdsOpenBox(static_cast<CCNode*>(child))) {
            return true;
        }
    }
    return false;
}

} // namespace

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
    m_pCellsUsed = new CCArrayForObjectSorting();
    m_pCellsUsed->init();
    m_pCellsFreed = new CCArrayForObjectSorting();
    m_pCellsFreed->init();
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
    if (cell && cell != m_pTouchedCell && holdsOpenBox(cell)) {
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
    if (!m_pCellsUsed->containsObject(cell) && !m_pCellsFreed->containsObject(cell)) {
        m_pCellsFreed->addObject(cell);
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
