#ifndef STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEW_H
#define STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEW_H

#include <set>
#include <string>
#include <vector>

#include "GUI/CCScrollView/CCScrollView.h"
#include "GUI/CCScrollView/CCTableViewCell.h"

namespace stage2d {
namespace extension {

class CCTableView;

enum CCTableViewVerticalFillOrder { kCCTableViewFillTopDown = 0, kCCTableViewFillBottomUp };

class CCTableViewDelegate : public CCScrollViewDelegate {
public:
    virtual ~CCTableViewDelegate() {}
    // The engine object this delegate lives as long as, if any: a table
    // keeps it alive while the delegate serves it.
    virtual CCObject* keeperObject() { return dynamic_cast<CCObject*>(this); }
    virtual void tableCellTouched(CCTableView* table, CCTableViewCell* cell) = 0;
    virtual void tableCellHighlight(CCTableView*, CCTableViewCell*) {}
    virtual void tableCellUnhighlight(CCTableView*, CCTableViewCell*) {}
    virtual void tableCellWillRecycle(CCTableView*, CCTableViewCell*) {}
};

class CCTableViewDataSource {
public:
    virtual ~CCTableViewDataSource() {}
    // As for the delegate: what a table keeps alive while this serves it.
    virtual CCObject* keeperObject() { return dynamic_cast<CCObject*>(this); }
    virtual CCSize tableCellSizeForIndex(CCTableView* table, unsigned int idx)
    {
        return cellSizeForTable(table);
    }
    virtual CCSize cellSizeForTable(CCTableView*) { return CCSizeZero; }
    virtual CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) = 0;
    virtual unsigned int numberOfCellsInTableView(CCTableView* table) = 0;
};

// A scroll view over a long list that keeps only the visible cells in the
// node tree; cells scrolled out of sight wait on a free list for reuse.
// What placing and making cells costs (each cell asked of the data source,
// and what that makes) is charged to the cost budget open on this thread,
// a layout's instancing that holds the table, or else to one of a reload's
// or a scroll's own (support/CCCostBudget.h): the cells it asks for end
// when that refuses, or when the client's stop cuts the work (a stop only
// asked for lets them all be made), and the view shows those it has.
class CCTableView : public CCScrollView, public CCScrollViewDelegate {
public:
    CCTableView();
    virtual ~CCTableView();

    static CCTableView* create(CCTableViewDataSource* dataSource, CCSize size);
    static CCTableView* create(CCTableViewDataSource* dataSource, CCSize size, CCNode* container);

    CCTableViewDataSource* getDataSource() { return m_pDataSource; }
    // The data source and the delegate are kept alive while they serve the
    // table, through their keeper objects (a table does not keep itself).
    void setDataSource(CCTableViewDataSource* source);
    CCTableViewDelegate* getDelegate() { return m_pTableViewDelegate; }
    void setDelegate(CCTableViewDelegate* pDelegate);

    void setVerticalFillOrder(CCTableViewVerticalFillOrder order);
    CCTableViewVerticalFillOrder getVerticalFillOrder() { return m_eVordering; }

    bool initWithViewSize(CCSize size, CCNode* container = nullptr);

    void updateCellAtIndex(unsigned int idx);
    // Puts in a row its data source has already: the rows from it on move
    // down a place and the content grows at once; the rows before it keep
    // their place on the screen, and the new row is made when in sight.
    void insertCellAtIndex(unsigned int idx);
    // Takes out a row of the list as placed, its data source having lost it
    // already (so the last row too, with the count one lower): the rows
    // after it move up a place, the row uncovered at the end is filled and
    // the content shrinks, before any handler hears of the row's cell. The
    // rows before it keep their place on the screen; a list left past its
    // end comes back within it unless a finger drags it. The row's cell
    // reads no row from its recycle handler on: its index names the next
    // item now.
    void removeCellAtIndex(unsigned int idx);
    // A reload that finds another count than the rows placed recycles each
    // cell reading no row, its recycle handler on (which item a row holds
    // now only the game knows); with the count as it was, each reads its
    // row to the end of its leaving.
    void reloadData();
    // The next cell out of the list to fill again. A cell whose edit box
    // heard "began" but did not hold the keyboard yet when its row left
    // waits till that opening is over (the box, off the stage, hears its
    // end): handed out before, it would carry the box onto another item's
    // row, where the box would open.
    CCTableViewCell* dequeueCell();
    CCTableViewCell* cellAtIndex(unsigned int idx);

    virtual void scrollViewDidScroll(CCScrollView* view) override;
    virtual void scrollViewDidZoom(CCScrollView*) override {}

    // A touch that highlighted a row stays on that row to its end while the
    // row is in the table: a reload or an update that makes the row's cell
    // anew unhighlights the old cell and highlights the new one. When the
    // row goes (a reload with fewer rows, its removal, or no cell for it in
    // sight), its cell is unhighlighted while it still has that row's index
    // (a removed row's cell is out of the list by then), and the touch's
    // next phase reaches the table as a cancel; what follows of that touch
    // is dropped.
    // The delegate's own highlight or unhighlight handler that remakes the
    // row is not heard again: the row's new cell is held as the handler
    // left it, unlit, and the cell the highlight went to stays the lit one
    // (a row its highlight handler took away has that cell unhighlighted
    // once the handler returns). The unhighlight always goes to the cell
    // that was highlighted, wherever it is by then, so that no cell stays
    // lit. At the touch's end the row is unhighlighted and forgotten before
    // its touched handler runs, which gets the row's cell of that moment
    // (none when the row went).
    // A touch's end concerns only the row it lit: another finger's end
    // leaves that row alone. A cancel (the list's touches turned off, by a
    // handler of a reload too) lets go of the row, also one a reload under
    // way was to find again.
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;
    // A cell highlighted by a touch the table still holds is unhighlighted.
    virtual void onExit() override;
    virtual void onEnter() override;
    // (a change put off while the container walked its cells is made once
    // any of its walks is done)
    virtual void onEnterTransitionDidFinish() override;
    virtual void onExitTransitionDidStart() override;

    // How the list is named in the lines it logs.
    virtual std::string describe();

protected:
    // The rows laid out anew for the data source's count, the cells in use
    // recycled; from the start, or where the list was scrolled.
    void _reload(bool bKeepOffset);
    // A count that is not the one an insertion or removal makes: said, and
    // the list laid out for the count reported.
    void _countSlipped(const char* what, unsigned int idx, unsigned int expected);
    unsigned int _indexFromOffset(CCPoint offset);
    int __indexFromOffset(CCPoint offset);
    CCPoint _offsetFromIndex(unsigned int index);
    CCPoint __offsetFromIndex(unsigned int index);
    void _setIndexForCell(unsigned int index, CCTableViewCell* cell);
    void _addCellIfNecessary(CCTableViewCell* cell);
    void _updateCellPositions();
    // The content's size for the cells placed.
    CCSize _contentSize();
    void _updateContentSize();
    // After the rows were renumbered for one taken out or put in: their
    // places and the content's size at once, each cell on its row.
    void _placeRowsAnew();
    void _keep(CCObject*& kept, CCObject* keeper);
    // The cells the positions were worked out for (the data source's count,
    // unless it changed since, or placing them was refused).
    unsigned int _placedCellCount();
    void unhighlightTouchedCell();
    // The cell highlighted last unhighlighted, once.
    void _putOutLitCell();
    // The delegate's highlight (or unhighlight) of the cell, counted in
    // m_nHighlightCalls while it runs.
    void _tellHighlight(CCTableViewCell* cell, bool bOn);
    // The held cell highlighted; put out again when its handler let go of
    // the row.
    void _lightTouchedCell(CCTableViewCell* cell);
    // Before a cell is recycled: when it is the touched one, it is
    // unhighlighted (quietly dropped within a highlight handler) and its
    // row kept to be found again, unless the row is gone.
    void _touchedCellLeaves(CCTableViewCell* cell, bool bRowGone);
    // After cells were remade: the touched row's new cell, highlighted, or
    // (the row gone, or no cell for it) the touch cancelled.
    void _findTouchedRow();
    // The touch's phase that a vanished row turned into a cancel (or that
    // follows it): true when it was handled here.
    bool _takeCancelledTouch(CCTouch* pTouch, CCEvent* pEvent, bool bLastPhase);
    // updateCellAtIndex without looking for the touched row afterwards
    void _updateCellAtIndex(unsigned int idx);
    // A row whose cell holds the box the player types in, made anew: its
    // cell is the first the data source is handed, still on the stage, so
    // that the box stays open when the game fills that cell again (a box's
    // own "changed" handler that redraws its row).
    void _updateRowOfOpenBox(unsigned int idx, CCTableViewCell* cell);
    // false when a handler heard on the way recycled the cell itself
    bool _moveCellOutOfSight(CCTableViewCell* cell);
    // A cell leaving the list: off the container, then its index forgotten.
    // While it leaves (what its leaving the stage ends runs) it reads its
    // row, or no row when bRowGone (its row was taken out, or the list
    // reloaded with another count); and follows what those handlers change.
    void _takeCellOff(CCTableViewCell* cell, bool bRowGone = false);
    // A cell leaving the list, from its leaving the cells in use (its
    // recycle handler) to its being off the container: its index follows
    // the rows taken out or put in meanwhile.
    class Leaving {
    public:
        Leaving(CCTableView* table, CCTableViewCell* cell);
        ~Leaving();
        Leaving(const Leaving&) = delete;
        Leaving& operator=(const Leaving&) = delete;

    private:
        std::vector<CCTableViewCell*>& m_cells;
        CCTableViewCell* m_pCell;
    };
    // The rows of the cells leaving now, after a row was taken out (by -1)
    // or put in (by 1) at idx; by 0: they read no row.
    void _moveLeavingRows(unsigned int idx, int by);
    // The data source counts other than the rows placed: the list changed.
    bool _countChanged();
    // The rows changed while the container walks its cells, and are laid
    // out once it is done: till then no cell reads a row, the leaving ones
    // included.
    void _forgetRows();
    // A cell out of the list put on the free list (once), or among the
    // waiting ones while a box in it is still being opened.
    void _recycleCell(CCTableViewCell* cell);
    // The waiting cells whose box is no longer being opened, freed.
    void _freeWaitingCells();
    // A box being edited (or opened) in the node's tree.
    static bool _holdsOpenBox(CCNode* node);
    // A change asked while the container walks its children (a handler of a
    // node in a cell heard as the list enters or leaves the stage): no cell
    // may leave the container then, and the rows are laid out anew once the
    // walk is done. True when it was put off.
    bool _putOffWhileWalked();
    void _reloadPutOff();
    // The cells of the rows in sight made, those out of sight recycled
    // (within the caller's making budget).
    void _showCellsInSight();

    CCTableViewCell* m_pTouchedCell;
    // the cell the delegate last heard highlighted, until it hears it
    // unhighlighted (retained)
    CCTableViewCell* m_pLitCell;
    // the touch that highlighted m_pTouchedCell
    int m_nTouchedCellTouchId;
    // the touched cell was recycled; its row is to be found again
    bool m_bTouchedRowAway;
    // it left within a highlight handler: found again without a word
    bool m_bTouchedRowQuiet;
    unsigned int m_uTouchedRow;
    // the delegate's highlight or unhighlight calls running
    int m_nHighlightCalls;
    // the touch whose row went: its next phase is a cancel (-1: none), and
    // whether that cancel was heard already
    int m_nCancelledTouchId;
    bool m_bCancelHeard;
    CCTableViewVerticalFillOrder m_eVordering;
    std::set<unsigned int>* m_pIndices;
    std::vector<float> m_vCellsPositions;
    CCArrayForObjectSorting* m_pCellsUsed;
    CCArrayForObjectSorting* m_pCellsFreed;
    // cells out of the list whose box is still being opened
    CCArray* m_pCellsWaiting = nullptr;
    CCTableViewDataSource* m_pDataSource;
    CCTableViewDelegate* m_pTableViewDelegate;
    CCObject* m_pDataSourceKeeper;
    CCObject* m_pDelegateKeeper;
    CCScrollViewDirection m_eOldDirection;
    // Counts the times the rows were laid out anew, renumbered or walked for
    // those in sight: a walk over the cells that sees it change (a handler
    // heard on the way changed or scrolled the list) stops, the change having
    // shown the rows for itself.
    unsigned int m_uLayouts;
    // A reload is recycling the cells it found in use: a reload asked
    // meanwhile is that one.
    bool m_bRecyclingAll;
    // a change was put off until the container's walk is done
    bool m_bReloadPutOff;
    // the cells in _takeCellOff, innermost last
    std::vector<CCTableViewCell*> m_vLeavingCells;
    // the rows changed while a reload recycles its cells (its count, or a
    // row taken out or put in meanwhile): the cells it recycles after read
    // no row
    bool m_bRowsChangedInReload = false;
};

} // namespace extension
} // namespace stage2d

#endif
