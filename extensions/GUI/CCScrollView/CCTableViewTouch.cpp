#include "GUI/CCScrollView/CCTableView.h"

#include "touch_dispatcher/CCTouch.h"

// What a table does with a touch on a row: the row's cell lit while the
// touch holds it, followed to its new cell when the list is remade, the
// touch cancelled when the row goes, and the row touched at the end.

namespace stage2d {
namespace extension {

void CCTableView::_touchedCellLeaves(CCTableViewCell* cell, bool bRowGone)
{
    if (!cell || cell != m_pTouchedCell) {
        return;
    }
    m_bTouchedRowAway = true;
    m_uTouchedRow = bRowGone ? CCTableViewCell::CC_INVALID_INDEX_CELL : cell->getIdx();
    // a highlight handler remaking its row: the handler is not heard again
    m_bTouchedRowQuiet = m_nHighlightCalls > 0;
    if (m_bTouchedRowQuiet) {
        m_pTouchedCell = nullptr;
        return;
    }
    // unhighlighted while it still has its row's index
    unhighlightTouchedCell();
}

void CCTableView::_findTouchedRow()
{
    // a change made by the unhighlight handler of the row's leaving: the
    // change the row left in finds it once the handler is done
    if (!m_bTouchedRowAway || (m_nHighlightCalls > 0 && !m_bTouchedRowQuiet)) {
        return;
    }
    m_bTouchedRowAway = false;
    const bool bQuiet = m_bTouchedRowQuiet;
    m_bTouchedRowQuiet = false;
    CCTableViewCell* cell = nullptr;
    if (m_uTouchedRow < _placedCellCount()) {
        cell = cellAtIndex(m_uTouchedRow);
    }
    if (!cell) {
        m_nCancelledTouchId = m_nTouchedCellTouchId;
        m_bCancelHeard = false;
        return;
    }
    m_pTouchedCell = cell;
    if (!bQuiet) {
        _lightTouchedCell(cell);
    }
}

void CCTableView::_lightTouchedCell(CCTableViewCell* cell)
{
    CCObjectHold hold(cell);
    _tellHighlight(cell, true);
    // its handler let go of the row (took it away, or the table off the
    // stage): the cell it lit is put out
    if (!m_pTouchedCell && !m_bTouchedRowAway) {
        _putOutLitCell();
    }
}

void CCTableView::_putOutLitCell()
{
    CCTableViewCell* cell = m_pLitCell;
    if (!cell) {
        return;
    }
    m_pLitCell = nullptr;
    _tellHighlight(cell, false);
    cell->release();
}

void CCTableView::_tellHighlight(CCTableViewCell* cell, bool bOn)
{
    if (!m_pTableViewDelegate || !cell) {
        return;
    }
    // the handler may let go of the table or the cell
    CCObjectHold holdTable(this);
    CCObjectHold holdCell(cell);
    struct Running {
        explicit Running(int& n) : n(n) { ++n; }
        ~Running() { --n; }
        int& n;
    } running(m_nHighlightCalls);
    if (bOn) {
        // the one its unhighlight goes to, however the handlers remake the row
        cell->retain();
        CC_SAFE_RELEASE(m_pLitCell);
        m_pLitCell = cell;
        m_pTableViewDelegate->tableCellHighlight(this, cell);
    } else {
        m_pTableViewDelegate->tableCellUnhighlight(this, cell);
    }
}

bool CCTableView::_takeCancelledTouch(CCTouch* pTouch, CCEvent* pEvent, bool bLastPhase)
{
    if (m_nCancelledTouchId < 0 || pTouch->getID() != m_nCancelledTouchId) {
        return false;
    }
    const bool bHeard = m_bCancelHeard;
    m_nCancelledTouchId = -1;
    m_bCancelHeard = false;
    if (!bHeard) {
        // (as any cancel: a subclass hears it too)
        ccTouchCancelled(pTouch, pEvent);
    }
    if (!bLastPhase) {
        m_nCancelledTouchId = pTouch->getID();
        m_bCancelHeard = true;
    }
    return true;
}

bool CCTableView::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    // a new touch under an id whose old one was cancelled here
    if (pTouch->getID() == m_nCancelledTouchId) {
        m_nCancelledTouchId = -1;
        m_bCancelHeard = false;
    }
    if (!CCScrollView::ccTouchBegan(pTouch, pEvent)) {
        return false;
    }
    if (m_pTouches->count() == 1 && !isTouchDistributed()) {
        const unsigned int count = _placedCellCount();
        unsigned int index = CCTableViewCell::CC_INVALID_INDEX_CELL;
        if (count > 0) {
            const CCPoint point = getContainer()->convertTouchToNodeSpace(pTouch);
            index = _indexFromOffset(point);
        }
        CCTableViewCell* cell = index == CCTableViewCell::CC_INVALID_INDEX_CELL ? nullptr : cellAtIndex(index);
        m_pTouchedCell = cell;
        m_nTouchedCellTouchId = pTouch->getID();
        if (cell) {
            _lightTouchedCell(cell);
        }
    } else {
        unhighlightTouchedCell();
    }
    return true;
}

void CCTableView::ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent)
{
    if (_takeCancelledTouch(pTouch, pEvent, false)) {
        return;
    }
    CCScrollView::ccTouchMoved(pTouch, pEvent);
    if (isTouchMoved()) {
        unhighlightTouchedCell();
    }
}

void CCTableView::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    if (_takeCancelledTouch(pTouch, pEvent, true)) {
        return;
    }
    CCObjectHold holdTable(this);
    // another finger's row is not this touch's (the list's touches were
    // forgotten, moved to another layer by a handler, and a second finger
    // lit a row since)
    CCTableViewCell* cell = pTouch->getID() == m_nTouchedCellTouchId ? m_pTouchedCell : nullptr;
    // an invisible table still ends the touch, so it is not held for ever
    bool bTapped = false;
    if (cell && isVisible()) {
        CCRect bb = boundingBox();
        if (getParent()) {
            bb.origin = getParent()->convertToWorldSpace(bb.origin);
        }
        bTapped = bb.containsPoint(pTouch->getLocation());
    }
    if (cell) {
        // The row is put out while still held, so that what its handler
        // remakes is followed without a word; then it is forgotten, and
        // the touched handler gets the row's cell of now.
        _putOutLitCell();
        cell = m_pTouchedCell;
        m_pTouchedCell = nullptr;
        m_bTouchedRowAway = false;
        m_bTouchedRowQuiet = false;
        if (m_nCancelledTouchId == pTouch->getID()) {
            // its row went: this end is the touch's last phase
            m_nCancelledTouchId = -1;
            m_bCancelHeard = false;
        }
    } else if (pTouch->getID() == m_nTouchedCellTouchId && m_nHighlightCalls == 0) {
        // (a cell this touch lit is put out, wherever its row went)
        _putOutLitCell();
    }
    if (bTapped && cell && m_pTableViewDelegate) {
        CCObjectHold hold(cell);
        m_pTableViewDelegate->tableCellTouched(this, cell);
    }
    CCScrollView::ccTouchEnded(pTouch, pEvent);
}

void CCTableView::ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent)
{
    // the cancel of a touch already cancelled here is its end
    if (pTouch->getID() == m_nCancelledTouchId) {
        const bool bHeard = m_bCancelHeard;
        m_nCancelledTouchId = -1;
        m_bCancelHeard = false;
        if (bHeard) {
            return;
        }
    }
    CCScrollView::ccTouchCancelled(pTouch, pEvent);
    // the row is let go of, also one a reload under way is to find again
    // (the list's touches turned off by a handler of the reload)
    m_bTouchedRowAway = false;
    m_bTouchedRowQuiet = false;
    unhighlightTouchedCell();
}

void CCTableView::onExit()
{
    unhighlightTouchedCell();
    m_bTouchedRowAway = false;
    m_bTouchedRowQuiet = false;
    m_nCancelledTouchId = -1;
    m_bCancelHeard = false;
    CCScrollView::onExit();
    _reloadPutOff();
}

void CCTableView::onEnter()
{
    CCScrollView::onEnter();
    _reloadPutOff();
}

void CCTableView::onEnterTransitionDidFinish()
{
    CCScrollView::onEnterTransitionDidFinish();
    _reloadPutOff();
}

void CCTableView::onExitTransitionDidStart()
{
    CCScrollView::onExitTransitionDidStart();
    _reloadPutOff();
}

void CCTableView::unhighlightTouchedCell()
{
    // forgotten first: what the handler changes finds nothing held
    m_pTouchedCell = nullptr;
    // within the row's own highlight or unhighlight handler (the table
    // taken off the stage) it is only let go: that handler's caller ends
    // the row
    if (m_nHighlightCalls == 0) {
        _putOutLitCell();
    }
}

} // namespace extension
} // namespace stage2d
