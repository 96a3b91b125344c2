#ifndef STAGE2D_LUA_CCLUATABLEVIEW_H
#define STAGE2D_LUA_CCLUATABLEVIEW_H

// A table view that is its own data source: a count of cells of one size,
// each new cell instanced from a layout file (the cell template) and filled
// by a Lua handler whenever the table hands it out for an index; touches,
// highlights, recycling, scrolling and zooming go to further Lua handlers.

#include <string>

#include "GUI/CCScrollView/CCTableView.h"

NS_CC_BEGIN

namespace extension {

class CCLuaTableView;

// Forwards the table's events to its owner's Lua calls.
class CC_DLL CCLuaTableViewDelegate : public CCTableViewDelegate {
public:
    explicit CCLuaTableViewDelegate(CCLuaTableView* owner) : m_pOwner(owner) {}

    virtual void scrollViewDidScroll(CCScrollView* view) override;
    virtual void scrollViewDidZoom(CCScrollView* view) override;
    virtual void tableCellTouched(CCTableView* table, CCTableViewCell* cell) override;
    virtual void tableCellHighlight(CCTableView* table, CCTableViewCell* cell) override;
    virtual void tableCellUnhighlight(CCTableView* table, CCTableViewCell* cell) override;
    virtual void tableCellWillRecycle(CCTableView* table, CCTableViewCell* cell) override;
    // owned by its script table view
    virtual CCObject* keeperObject() override;

private:
    CCLuaTableView* m_pOwner;
};

class CC_DLL CCLuaTableView : public CCTableView, public CCTableViewDataSource {
public:
    CCLuaTableView();
    virtual ~CCLuaTableView();

    // A view of size 0 x 0 with its own container; null when it cannot be
    // set up.
    static CCLuaTableView* create();

    void SetCellSize(float width, float height);
    void SetCellSize(const CCSize& size);
    // The layout file of new cells; its root should make a table cell.
    void SetCellTemplate(const std::string& path);
    // Takes effect at the next reloadData.
    void SetCellNum(unsigned int num);
    unsigned int GetCellNum() const { return m_uCellNum; }

    // Each keeps the id (owned) after releasing the one it replaces.
    void SetCellUpdateHandler(int handler);
    void SetCellRemoveHandler(int handler);
    void SetCellTouchHandler(int handler);
    void SetCellHighlightHandler(int handler);
    void SetDidScrollHandler(int handler);
    void SetDidZoomHandler(int handler);
    // Releases the id (when not 0) and sets it to 0.
    void ResetScriptHandler(int& handler);

    virtual CCSize cellSizeForTable(CCTableView* table) override;
    // A recycled cell, or a new one from the template (an empty cell when
    // the template gives none), after the update handler has had it; null
    // (logged once) when there is no recycled cell and no template.
    virtual CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override;
    virtual unsigned int numberOfCellsInTableView(CCTableView* table) override;
    // Named by its cell template (and its tag, when it has one).
    virtual std::string describe() override;

    // (cell as "CCTableViewCell")
    void luaTableCellTouched(CCTableView* table, CCTableViewCell* cell);
    // (cell as "CCTableViewCell", true)
    void luaTableCellHighlight(CCTableView* table, CCTableViewCell* cell);
    // (cell as "CCTableViewCell", false)
    void luaTableCellUnhighlight(CCTableView* table, CCTableViewCell* cell);
    // (cell as "CCTableViewCell")
    void luaTableCellWillRecycle(CCTableView* table, CCTableViewCell* cell);
    // (view as "CCTableView")
    void luaScrollViewDidScroll(CCScrollView* view);
    void luaScrollViewDidZoom(CCScrollView* view);

private:
    // Calls the handler with the cell and, when `highlight` is 0 or 1, that
    // boolean.
    void CallCellHandler(int handler, CCTableViewCell* cell, int highlight);
    void CallViewHandler(int handler, CCScrollView* view);

    CCSize m_cellSize;
    std::string m_strCellTemplate;
    unsigned int m_uCellNum;
    int m_nCellUpdateHandler;
    int m_nCellRemoveHandler;
    int m_nCellTouchHandler;
    int m_nDidScrollHandler;
    int m_nDidZoomHandler;
    int m_nCellHighlightHandler;
    CCLuaTableViewDelegate* m_pDelegate;
    // A template that gives no cell is reported once per view.
    bool m_bCellTemplateReported;
};

} // namespace extension

NS_CC_END

#endif
