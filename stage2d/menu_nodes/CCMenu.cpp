/*
 * Keeps a set of menu items, turns a touch into the selection and activation of one of them, and
 * lays the items out in lines or grids. A touch is taken only in the waiting state; from then
 * until it ends or is cancelled the menu is tracking, and m_pSelectedItem is the item under the
 * finger or null. That pointer is cleared when its item is removed. The layout methods place
 * children around the menu's origin, which initWithArray puts at the window's centre, and they run
 * only when called, so later additions or size changes need another call.
 */
#include "menu_nodes/CCMenu.h"

#include <cmath>
#include <vector>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCInteger.h"
#include "menu_nodes/CCMenuItem.h"
#include "support/CCSaturate.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

namespace {

// The larger of the running maximum and a child's extent, as an unsigned
// integer; an extent that is not a number leaves the maximum as it was.
unsigned int largerExtent(unsigned int current, float extent)
{
    // The test for NaN is needed because any comparison with it is false, which would send it on
    // to the conversion. A negative extent also leaves the maximum alone, as that is at least 0.
    if (std::isnan(extent) || static_cast<float>(current) >= extent) {
        return current;
    }
    return ccSaturateUInt(extent);
}

// Value i of a layout array, or false when the array has no such value.
bool layoutValue(CCArray* values, unsigned int i, unsigned int* out)
{
    if (!values || i >= values->count()) {
        return false;
    }
    // An entry that is not a CCInteger counts as 0 but is still reported as present. The layouts
    // close a row or column once its item count reaches the value, so a 0 still takes one item.
    CCInteger* pValue = dynamic_cast<CCInteger*>(values->objectAtIndex(i));
    *out = pValue ? static_cast<unsigned int>(pValue->getValue()) : 0;
    return true;
}

} // namespace

// Stays disabled until initWithArray has succeeded, so ccTouchBegan refuses touches before then.
CCMenu::CCMenu()
    : m_bEnabled(false)
    , m_eState(kCCMenuStateWaiting)
    , m_pSelectedItem(nullptr)
{
}

CCMenu::~CCMenu()
{
}

CCMenu* CCMenu::create()
{
    return createWithArray(nullptr);
}

CCMenu* CCMenu::create(CCMenuItem* item, ...)
{
    // The argument list has to end with a null pointer, as createWithItems reads until it meets
    // one.
    va_list args;
    va_start(args, item);
    CCMenu* pRet = createWithItems(item, args);
    va_end(args);
    return pRet;
}

CCMenu* CCMenu::createWithItems(CCMenuItem* item, va_list args)
{
    CCArray* pArray = nullptr;
    // A null first item gives an empty menu, and no further arguments are read.
    if (item) {
        pArray = CCArray::create(item, nullptr);
        CCMenuItem* i = va_arg(args, CCMenuItem*);
        while (i) {
            pArray->addObject(i);
            i = va_arg(args, CCMenuItem*);
        }
    }
    return createWithArray(pArray);
}

CCMenu* CCMenu::createWithItem(CCMenuItem* item)
{
    return create(item, nullptr);
}

CCMenu* CCMenu::createWithArray(CCArray* pArrayOfItems)
{
    CCMenu* pRet = new CCMenu();
    if (pRet->initWithArray(pArrayOfItems)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCMenu::init()
{
    return initWithArray(nullptr);
}

bool CCMenu::initWithArray(CCArray* pArrayOfItems)
{
    // the menu itself is where a touch over one of its items stops
    setTouchPassThrough(false);
    if (!CCLayer::init()) {
        return false;
    }

    setTouchPriority(kCCMenuHandlerPriority);
    setTouchMode(kCCTouchesOneByOne);
    setTouchEnabled(true);
    m_bEnabled = true;

    CCDirector* pDirector = CCDirector::sharedDirector();
    const CCSize s = pDirector->getWinSize();
    // With the anchor ignored, the position is that of the menu's lower left corner, so the child
    // coordinate (0, 0) falls on the window's centre. In a 480 by 320 window the origin is at
    // (240, 160). The align methods count on this when they spread items to both sides of zero.
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(ccp(0.5f, 0.5f));
    setContentSize(s);
    setPosition(ccp(s.width / 2, s.height / 2));

    if (pArrayOfItems) {
        // the array may come from a script: only its menu items are taken,
        // each at the z order of its position
        int z = 0;
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(pArrayOfItems, pObj) {
            // An object that is skipped still uses up its index: items at positions 0 and 2 get z
            // orders 0 and 2.
            if (CCMenuItem* pItem = dynamic_cast<CCMenuItem*>(pObj)) {
                addChild(pItem, z);
            }
            ++z;
        }
    }

    m_pSelectedItem = nullptr;
    m_eState = kCCMenuStateWaiting;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void CCMenu::addChild(CCNode* child)
{
    CCLayerRGBA::addChild(child);
}

void CCMenu::addChild(CCNode* child, int zOrder)
{
    CCLayerRGBA::addChild(child, zOrder);
}

void CCMenu::addChild(CCNode* child, int zOrder, int tag)
{
    CCLayerRGBA::addChild(child, zOrder, tag);
}

void CCMenu::removeChild(CCNode* child, bool cleanup)
{
    // The pointer must not outlive the item, as ccTouchMoved and ccTouchEnded call through it. The
    // state is left as it is, so a touch in progress goes on with nothing selected and may pick
    // another item when it moves.
    if (child && child == m_pSelectedItem) {
        m_pSelectedItem = nullptr;
    }
    CCLayerRGBA::removeChild(child, cleanup);
}

void CCMenu::removeAllChildrenWithCleanup(bool cleanup)
{
    // The selection is dropped only when there are children and the list is not being walked;
    // otherwise it is kept.
    if (m_pChildren && m_pChildren->count() > 0 && !isWalkingChildren()) {
        m_pSelectedItem = nullptr;
    }
    CCLayerRGBA::removeAllChildrenWithCleanup(cleanup);
}

void CCMenu::onExit()
{
    // Going back to waiting matters here: a menu that left while tracking might not get the end of
    // its touch, and ccTouchBegan would then refuse each new one.
    if (m_eState == kCCMenuStateTrackingTouch) {
        if (m_pSelectedItem) {
            m_pSelectedItem->unselected();
            m_pSelectedItem = nullptr;
        }
        m_eState = kCCMenuStateWaiting;
    }
    CCLayer::onExit();
}

void CCMenu::registerWithTouchDispatcher()
{
    // The last argument makes the menu swallow the touches it claims, so they do not go on to
    // delegates further down the dispatcher's order.
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), true);
}

// Menus normally take no entry among the dispatcher's delegates (the root
// scene routes touches to them): the priority is kept for a registration,
// and a menu that registered has its entry moved (the dispatcher ignores a
// delegate it does not hold).
void CCMenu::setHandlerPriority(int newPriority)
{
    setTouchPriority(newPriority);
    CCDirector::sharedDirector()->getTouchDispatcher()->setPriority(newPriority, this);
}

// ------------------------------------------------------------------ hit tests

CCMenuItem* CCMenu::itemAt(const CCPoint& p)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return nullptr;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCMenuItem* pItem = dynamic_cast<CCMenuItem*>(pObj);
        if (pItem && pItem->isVisible() && pItem->isEnabled()) {
            // The point is taken from the menu's space into the item's own, so rotation and scale
            // are accounted for and a plain rectangle from (0, 0) is enough. For an unscaled 100
            // by 40 item centred on (0, 0), the point (30, -10) becomes (80, 10), a hit, while
            // (60, 0) becomes (110, 20), a miss. Where items overlap, the first in child order
            // wins.
            CCPoint q = CCPointApplyAffineTransform(p, pItem->parentToNodeTransform());
            const CCSize& size = pItem->getContentSize();
            if (CCRect(0, 0, size.width, size.height).containsPoint(q)) {
                return pItem;
            }
        }
    }
    return nullptr;
}

CCMenuItem* CCMenu::itemForTouch(CCTouch* touch)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return nullptr;
    }
    return itemAt(convertToNodeSpace(touch->getLocation()));
}

bool CCMenu::hitTest(float x, float y)
{
    return itemAt(ccp(x, y)) != nullptr;
}

// ------------------------------------------------------------------- tracking

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    // Refusing while already tracking limits the menu to one finger at a time. A touch that hits
    // no item is refused below with the state unchanged, so the next can be taken.
    if (m_eState != kCCMenuStateWaiting || !m_bVisible || !m_bEnabled) {
        return false;
    }
    m_pSelectedItem = itemForTouch(touch);
    if (!m_pSelectedItem) {
        return false;
    }
    m_eState = kCCMenuStateTrackingTouch;
    m_pSelectedItem->selected();
    return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    CCMenuItem* pCurrent = itemForTouch(touch);
    // Comparing first keeps selected and unselected from being called again on each small move
    // within one item. Sliding off selects nothing, and sliding onto another item selects that
    // one, so the finger need not end where it began.
    if (pCurrent != m_pSelectedItem) {
        if (m_pSelectedItem) {
            m_pSelectedItem->unselected();
        }
        m_pSelectedItem = pCurrent;
        if (m_pSelectedItem) {
            m_pSelectedItem->selected();
        }
    }
}

void CCMenu::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    // The state is reset before activate runs, so if the target takes the menu out of the tree,
    // onExit finds no touch to undo. A finger lifted away from the items has no selection and
    // activates nothing.
    m_eState = kCCMenuStateWaiting;
    if (m_pSelectedItem) {
        // the target may take the item, or this menu, out of the tree
        CCMenuItem* pItem = m_pSelectedItem;
        CCObjectHold holdItem(pItem);
        CCObjectHold holdThis(this);
        pItem->unselected();
        pItem->activate();
    }
}

void CCMenu::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    // Undoes the highlight without activating the item, unlike ccTouchEnded.
    if (m_pSelectedItem) {
        m_pSelectedItem->unselected();
        m_pSelectedItem = nullptr;
    }
    m_eState = kCCMenuStateWaiting;
}

// --------------------------------------------------------------------- layout

void CCMenu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(5);
}

void CCMenu::alignItemsVerticallyWithPadding(float padding)
{
    if (!m_pChildren) {
        return;
    }
    // Starting at minus one padding cancels the one too many that the loop adds, leaving gaps only
    // between items. Three items 40 high with padding 5 give -5 + 3 * 45 = 130.
    float height = -padding;
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        height += pChild->getContentSize().height * pChild->getScaleY() + padding;
    }

    // Starts at the top edge and works down. For the total of 130 it begins at 65 and puts the
    // three centres at 45, 0 and -45. Each position is the middle of its slot, which suits items
    // anchored at their centre.
    float y = height / 2.0f;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        const float h = pChild->getContentSize().height * pChild->getScaleY();
        pChild->setPosition(ccp(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(5);
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding)
{
    if (!m_pChildren) {
        return;
    }
    float width = -padding;
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        width += pChild->getContentSize().width * pChild->getScaleX() + padding;
    }

    // Starts at the left edge and works right. Widths of 100 and 50 with padding 10 total 160, so
    // x begins at -80 and the centres land at -30 and 55, the last item ending at 80.
    float x = -width / 2.0f;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        const float w = pChild->getContentSize().width * pChild->getScaleX();
        pChild->setPosition(ccp(x + w / 2.0f, 0));
        x += w + padding;
    }
}

// Each entry of the array is the number of items in one row. A first pass adds up the row heights,
// each the tallest item plus 5, so that the second can start at the top of a block centred on the
// origin. With entries 2 and 1 and items 40 high, the height is -5 + 45 + 45 = 85 and the rows
// start at 42 and -3.
void CCMenu::alignItemsInColumnsWithArray(CCArray* rows)
{
    if (!m_pChildren) {
        return;
    }

    int height = -5;
    unsigned int row = 0;
    unsigned int rowHeight = 0;
    unsigned int columnsOccupied = 0;
    unsigned int rowColumns = 0;

    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        // Items beyond the last row described are not measured, and the second pass leaves them
        // where they were.
        if (!layoutValue(rows, row, &rowColumns)) {
            break;
        }
        rowHeight = largerExtent(rowHeight, pChild->getContentSize().height);
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            height += static_cast<int>(rowHeight + 5);
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    const CCSize winSize = CCDirector::sharedDirector()->getWinSize();
    row = 0;
    rowHeight = 0;
    rowColumns = 0;
    float w = 0.0f;
    float x = 0.0f;
    float y = static_cast<float>(height / 2);

    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        // Zero marks the start of a row, whose item count and spacing are then read.
        if (rowColumns == 0) {
            if (!layoutValue(rows, row, &rowColumns)) {
                break;
            }
            // n items split the window's width into n + 1 equal parts and sit on the inner
            // borders. In a window 480 wide, two items get a step of 160 and land at -80 and 80
            // once half the width is taken off; a single item lands at 0.
            w = winSize.width / (1 + rowColumns);
            x = w;
        }
        rowHeight = largerExtent(rowHeight, pChild->getContentSize().height);
        pChild->setPosition(ccp(x - winSize.width / 2, y - pChild->getContentSize().height / 2));

        x += w;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            y -= rowHeight + 5;
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void CCMenu::alignItemsInRowsWithArray(CCArray* columns)
{
    if (!m_pChildren) {
        return;
    }

    // One entry is added for each column that fills up, so both vectors share the index that
    // column has in the array.
    std::vector<unsigned int> columnWidths;
    std::vector<unsigned int> columnHeights;

    int width = -10;
    int columnHeight = -5;
    unsigned int column = 0;
    unsigned int columnWidth = 0;
    unsigned int rowsOccupied = 0;
    unsigned int columnRows = 0;

    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        if (!layoutValue(columns, column, &columnRows)) {
            break;
        }
        const CCSize& size = pChild->getContentSize();
        columnWidth = largerExtent(columnWidth, size.width);
        // Each item adds its height plus 5, and the start at -5 takes the extra gap off again: two
        // items 30 high give -5 + 35 + 35 = 65.
        columnHeight += ccSaturateInt(size.height + 5);
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(static_cast<unsigned int>(columnHeight));
            width += static_cast<int>(columnWidth + 10);
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }

    const CCSize winSize = CCDirector::sharedDirector()->getWinSize();
    column = 0;
    columnWidth = 0;
    columnRows = 0;
    float x = static_cast<float>(-(width / 2));
    float y = 0.0f;

    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pChild = static_cast<CCNode*>(pObj);
        // only whole columns were measured
        if (column >= columnWidths.size()) {
            break;
        }
        if (columnRows == 0) {
            // The result needs no check: a column with a measured width had its entry read in the
            // first pass.
            layoutValue(columns, column, &columnRows);
            y = static_cast<float>(columnHeights[column]);
        }
        const CCSize& size = pChild->getContentSize();
        columnWidth = largerExtent(columnWidth, size.width);
        // The whole column's width is used, not the item's own, so narrow and wide items in a
        // column share one centre line.
        pChild->setPosition(ccp(x + static_cast<float>(columnWidths[column] / 2), y - winSize.height / 2));

        y -= size.height + 10;
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            x += columnWidth + 5;
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

NS_CC_END
