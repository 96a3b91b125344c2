#ifndef STAGE2D_MENU_NODES_CCMENU_H
#define STAGE2D_MENU_NODES_CCMENU_H

#include <cstdarg>

#include "layers_scenes_transitions_nodes/CCLayer.h"

NS_CC_BEGIN

class CCArray;
class CCMenuItem;

enum tCCMenuState {
    kCCMenuStateWaiting,
    kCCMenuStateTrackingTouch,
};

enum {
    // the touch priority every menu starts with
    kCCMenuHandlerPriority = 0,
};

// A layer of menu items that turns touches into activations: a touch that
// begins on an item selects it, sliding moves the selection to the item under
// the finger, lifting over the selected item activates it. The menu is a
// touch target only where a visible, enabled item lies under the finger, so
// its empty area lets touches through to whatever is beneath.
class CC_DLL CCMenu : public CCLayerRGBA {
public:
    CCMenu();
    virtual ~CCMenu();

    static CCMenu* create();
    // The items up to the first null.
    static CCMenu* create(CCMenuItem* item, ...);
    static CCMenu* createWithArray(CCArray* pArrayOfItems);
    static CCMenu* createWithItem(CCMenuItem* item);
    static CCMenu* createWithItems(CCMenuItem* firstItem, va_list args);

    virtual bool init() override;
    bool initWithArray(CCArray* pArrayOfItems);

    // ---- layout, centred on the menu's origin
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Each CCInteger is the number of items in one row, top to bottom. Rows
    // spread across the whole window width. Children the array has no row
    // for are left where they are.
    void alignItemsInColumnsWithArray(CCArray* rows);
    // Each CCInteger is the number of items in one column, left to right.
    // Children the array has no column for are left where they are.
    void alignItemsInRowsWithArray(CCArray* columns);

    void setHandlerPriority(int newPriority);

    using CCLayerRGBA::addChild;
    virtual void addChild(CCNode* child) override;
    virtual void addChild(CCNode* child, int zOrder) override;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;
    using CCLayerRGBA::removeChild;
    virtual void removeChild(CCNode* child, bool cleanup) override;
    // The selected item goes with the others.
    virtual void removeAllChildrenWithCleanup(bool cleanup) override;

    // Whether a visible, enabled item contains the point (menu space).
    virtual bool hitTest(float x, float y) override;

    virtual void onExit() override;

    virtual bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    virtual void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    virtual void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    virtual void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;

    virtual void registerWithTouchDispatcher() override;

    virtual void setOpacityModifyRGB(bool bValue) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    virtual bool isEnabled() { return m_bEnabled; }
    virtual void setEnabled(bool value) { m_bEnabled = value; }

    tCCMenuState getState() const { return m_eState; }
    CCMenuItem* getSelectedItem() const { return m_pSelectedItem; }

    // The first visible, enabled item (in child order) under the touch.
    CCMenuItem* itemForTouch(CCTouch* touch);

protected:
    // The same for a point in the menu's space.
    CCMenuItem* itemAt(const CCPoint& p);

    bool m_bEnabled;
    tCCMenuState m_eState;
    CCMenuItem* m_pSelectedItem;
};

NS_CC_END

#endif
