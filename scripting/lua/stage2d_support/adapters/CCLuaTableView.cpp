/*
 * Connects a native table view to Lua in both directions. The table pulls size, count and cells
 * from the data source methods, while its events go to the delegate object, back into the owner's
 * lua... methods and on through CallCellHandler or CallViewHandler to the script. Handlers are
 * integer ids that the view owns, 0 meaning none: a setter releases the old id before it stores
 * the new one, and the destructor releases the rest. Without an installed Lua stack the script
 * calls are skipped, but cells are still made and handed out.
 */
#include "CCLuaTableView.h"

#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaCallbackAdapters.h"
#include "CCLuaEngine.h"
#include "platform/CCCommon.h"
#include "support/CCCostBudget.h"
#include "tolua_fix.h"

NS_CC_BEGIN

namespace extension {

// ------------------------------------------------------------ delegate

void CCLuaTableViewDelegate::scrollViewDidScroll(CCScrollView* view)
{
    m_pOwner->luaScrollViewDidScroll(view);
}

void CCLuaTableViewDelegate::scrollViewDidZoom(CCScrollView* view)
{
    m_pOwner->luaScrollViewDidZoom(view);
}

void CCLuaTableViewDelegate::tableCellTouched(CCTableView* table, CCTableViewCell* cell)
{
    m_pOwner->luaTableCellTouched(table, cell);
}

void CCLuaTableViewDelegate::tableCellHighlight(CCTableView* table, CCTableViewCell* cell)
{
    m_pOwner->luaTableCellHighlight(table, cell);
}

void CCLuaTableViewDelegate::tableCellUnhighlight(CCTableView* table, CCTableViewCell* cell)
{
    m_pOwner->luaTableCellUnhighlight(table, cell);
}

void CCLuaTableViewDelegate::tableCellWillRecycle(CCTableView* table, CCTableViewCell* cell)
{
    m_pOwner->luaTableCellWillRecycle(table, cell);
}

// stage2d_lua_keeper asks for this object, so a script's hold on the delegate is tied to the life
// of the table view, which deletes the delegate in its destructor.
CCObject* CCLuaTableViewDelegate::keeperObject()
{
    return m_pOwner;
}

// ------------------------------------------------------------ table view

CCLuaTableView::CCLuaTableView()
    : m_cellSize(0.0f, 0.0f), m_uCellNum(0), m_nCellUpdateHandler(0), m_nCellRemoveHandler(0),
      m_nCellTouchHandler(0), m_nDidScrollHandler(0), m_nDidZoomHandler(0), m_nCellHighlightHandler(0),
      m_pDelegate(new CCLuaTableViewDelegate(this)), m_bCellTemplateReported(false)
{
    setDelegate(m_pDelegate);
}

CCLuaTableView::~CCLuaTableView()
{
    // Each id becomes 0 here while the delegate is still attached, so an event arriving during the
    // teardown finds no handler and makes no Lua call.
    ResetScriptHandler(m_nCellUpdateHandler);
    ResetScriptHandler(m_nCellRemoveHandler);
    ResetScriptHandler(m_nCellTouchHandler);
    ResetScriptHandler(m_nDidScrollHandler);
    ResetScriptHandler(m_nDidZoomHandler);
    ResetScriptHandler(m_nCellHighlightHandler);
    // Detach before deleting: the base class destructor runs after this body and must not find a
    // pointer to a freed delegate.
    setDelegate(nullptr);
    delete m_pDelegate;
}

CCLuaTableView* CCLuaTableView::create()
{
    CCLuaTableView* table = new CCLuaTableView();
    if (!table->initWithViewSize(CCSize(0.0f, 0.0f), nullptr)) {
        // The view is not in the autorelease pool yet, so a failed set-up is deleted directly.
        delete table;
        return nullptr;
    }
    table->autorelease();
    // The constructor sets only the delegate; a view gets itself as data source here, once its
    // set-up has succeeded.
    table->setDataSource(table);
    return table;
}

void CCLuaTableView::SetCellSize(float width, float height)
{
    m_cellSize = CCSize(width, height);
}

void CCLuaTableView::SetCellSize(const CCSize& size)
{
    m_cellSize = size;
}

// The path is read only when the table has no cell to reuse, so cells made from an earlier
// template stay in circulation after a change.
void CCLuaTableView::SetCellTemplate(const std::string& path)
{
    m_strCellTemplate = path;
}

void CCLuaTableView::SetCellNum(unsigned int num)
{
    m_uCellNum = num;
}

// Takes the field by reference, so the stored id itself is cleared and a second call has nothing
// left to release.
void CCLuaTableView::ResetScriptHandler(int& handler)
{
    ccLuaReleaseHandler(handler);
}

void CCLuaTableView::SetCellUpdateHandler(int handler)
{
    // The old id is released before the new one is stored, so the new id must be a separate
    // reference. Passing 0 just removes the handler. The other setters follow the same pattern.
    ResetScriptHandler(m_nCellUpdateHandler);
    m_nCellUpdateHandler = handler;
}

void CCLuaTableView::SetCellRemoveHandler(int handler)
{
    ResetScriptHandler(m_nCellRemoveHandler);
    m_nCellRemoveHandler = handler;
}

void CCLuaTableView::SetCellTouchHandler(int handler)
{
    ResetScriptHandler(m_nCellTouchHandler);
    m_nCellTouchHandler = handler;
}

void CCLuaTableView::SetCellHighlightHandler(int handler)
{
    ResetScriptHandler(m_nCellHighlightHandler);
    m_nCellHighlightHandler = handler;
}

void CCLuaTableView::SetDidScrollHandler(int handler)
{
    ResetScriptHandler(m_nDidScrollHandler);
    m_nDidScrollHandler = handler;
}

void CCLuaTableView::SetDidZoomHandler(int handler)
{
    ResetScriptHandler(m_nDidZoomHandler);
    m_nDidZoomHandler = handler;
}

CCSize CCLuaTableView::cellSizeForTable(CCTableView* table)
{
    return m_cellSize;
}

unsigned int CCLuaTableView::numberOfCellsInTableView(CCTableView* table)
{
    return m_uCellNum;
}

// With the template "ui/cell.xml" and tag 7 this gives: CCLuaTableView of cells "ui/cell.xml"
// tagged 7. Without either it is the bare class name.
std::string CCLuaTableView::describe()
{
    std::string name = "CCLuaTableView";
    if (!m_strCellTemplate.empty()) {
        name += " of cells \"" + m_strCellTemplate + "\"";
    }
    if (getTag() != kCCNodeTagInvalid) {
        name += " tagged " + std::to_string(getTag());
    }
    return name;
}

CCTableViewCell* CCLuaTableView::tableCellAtIndex(CCTableView* table, unsigned int idx)
{
    // A reused cell still shows what it was last filled with; the update handler below has to
    // overwrite that for the new index.
    CCTableViewCell* cell = table->dequeueCell();
    if (!cell && m_strCellTemplate.empty()) {
        // nothing to make cells from: the table shows none
        if (!m_bCellTemplateReported) {
            // The flag is shared with the message about a failing template further down, so a view
            // logs just the first of the two problems it meets.
            m_bCellTemplateReported = true;
            CCLog("CCLuaTableView::tableCellAtIndex: no cell template is set, so no table cell can be made");
        }
        return nullptr;
    }
    if (!cell) {
        CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(m_strCellTemplate, nullptr);
        // A missing class, a failed instance and a root of another type all end as a null cell, so
        // one test below covers the three cases.
        CCNode* node = cls ? dynamic_cast<CCNode*>(cls->CreateInstance(nullptr)) : nullptr;
        cell = dynamic_cast<CCTableViewCell*>(node);
        if (!cell && CCCostBudget::refusing()) {
            // the making that asks for it was refused (for what it costs, or
            // as a template made inside itself): it said why, and ends
            return nullptr;
        }
        if (!cell) {
            // The table needs a cell for every index below the count.
            if (!m_bCellTemplateReported) {
                m_bCellTemplateReported = true;
                CCLog("the cell template %s cannot make a table cell; an empty cell is used",
                      m_strCellTemplate.c_str());
            }
            cell = CCTableViewCell::create();
        }
    }
    // Reused and new cells both pass here. The index is handed over as the table counts it, not
    // shifted to Lua's counting from 1: the first cell arrives as 0.
    if (m_nCellUpdateHandler) {
        if (CCLuaStack* stack = ccLuaInstalledStack()) {
            stack->pushProtected([cell](lua_State* L) { toluafix_pushccobject(L, cell, "CCTableViewCell"); });
            stack->pushInt(static_cast<int>(idx));
            stack->executeFunctionByHandler(m_nCellUpdateHandler, 2);
        }
    }
    return cell;
}

// The highlight value has three states: -1 sends the cell alone, 0 adds false and 1 adds true. An
// unhighlight passes 0, so false is pushed and the argument count is 2.
void CCLuaTableView::CallCellHandler(int handler, CCTableViewCell* cell, int highlight)
{
    CCLuaStack* stack = handler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushProtected([cell](lua_State* L) { toluafix_pushccobject(L, cell, "CCTableViewCell"); });
    if (highlight >= 0) {
        stack->pushBoolean(highlight == 1);
    }
    // The count must match what was pushed above, or the call would take the wrong stack slots as
    // function arguments.
    stack->executeFunctionByHandler(handler, highlight >= 0 ? 2 : 1);
}

void CCLuaTableView::CallViewHandler(int handler, CCScrollView* view)
{
    CCLuaStack* stack = handler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    // The view is a table view whenever the table itself reports.
    CCTableView* table = dynamic_cast<CCTableView*>(view);
    // Scroll events deliver the view as a CCScrollView; the pointer is cast first because the
    // script receives it under the type name "CCTableView".
    stack->pushProtected([table](lua_State* L) { toluafix_pushccobject(L, table, "CCTableView"); });
    stack->executeFunctionByHandler(handler, 1);
}

void CCLuaTableView::luaTableCellTouched(CCTableView* table, CCTableViewCell* cell)
{
    CallCellHandler(m_nCellTouchHandler, cell, -1);
}

// Highlight and unhighlight share one handler id; the boolean is all that tells the script which
// of the two happened.
void CCLuaTableView::luaTableCellHighlight(CCTableView* table, CCTableViewCell* cell)
{
    CallCellHandler(m_nCellHighlightHandler, cell, 1);
}

void CCLuaTableView::luaTableCellUnhighlight(CCTableView* table, CCTableViewCell* cell)
{
    CallCellHandler(m_nCellHighlightHandler, cell, 0);
}

void CCLuaTableView::luaTableCellWillRecycle(CCTableView* table, CCTableViewCell* cell)
{
    CallCellHandler(m_nCellRemoveHandler, cell, -1);
}

void CCLuaTableView::luaScrollViewDidScroll(CCScrollView* view)
{
    CallViewHandler(m_nDidScrollHandler, view);
}

void CCLuaTableView::luaScrollViewDidZoom(CCScrollView* view)
{
    CallViewHandler(m_nDidZoomHandler, view);
}

} // namespace extension

NS_CC_END
