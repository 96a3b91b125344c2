/*
 * Checks how a menu is built, lays out its children, tracks a touch and reports activations. The
 * touch tests share one log into which the items, their target and a layer under the menu write,
 * so a comparison of the log checks both what happened and in which order. Touches are given as a
 * phase (0 began, 1 moved, 2 ended, 3 cancelled), a finger id and a point in the window, while
 * item positions count from the menu's origin at the window's centre. The layout tests need no
 * touches and compare positions with sums worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "stage2d/menu_nodes/MenuTestSupport.h"
#include "support/RecordingScriptEngine.h"
#include "touch_dispatcher/CCTouchHandler.h"

using namespace stage2d;
using stage2d_test::LoggingItem;
using stage2d_test::MenuDirectorTest;
using stage2d_test::MenuLog;
using stage2d_test::MenuTarget;
using stage2d_test::RecordingScriptEngine;

namespace {

// A touch-stopping layer over the whole window that logs what reaches it.
class Beneath : public CCLayer {
public:
    // Follows the library's create() pattern. Pass-through is turned off so that the layer takes
    // touches anywhere on it, not just on its children.
    static Beneath* create(MenuLog* log)
    {
        Beneath* layer = new Beneath();
        layer->init();
        layer->autorelease();
        layer->setTouchPassThrough(false);
        layer->m_log = log;
        return layer;
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        m_log->push_back("beneath:began");
        // Claims the touch; without this the layer would not be given the end of it, and
        // \"beneath:ended\" would be absent from the logs.
        return true;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { m_log->push_back("beneath:ended"); }

private:
    MenuLog* m_log = nullptr;
};

// Wraps the numbers as CCInteger objects, the form in which the grid layouts take their row or
// column counts.
CCArray* counts(std::vector<int> values)
{
    CCArray* array = CCArray::create();
    for (int v : values) {
        array->addObject(CCInteger::create(v));
    }
    return array;
}

CCNode* sized(float w, float h, float scale = 1)
{
    CCNode* node = CCNode::create();
    node->setContentSize(CCSize(w, h));
    node->setScale(scale);
    return node;
}

// The raw pointers own nothing: the running scene holds the menu, and the menu holds its items. A
// test that takes the menu out of the scene must retain it first if it looks at it afterwards.
class MenuTest : public MenuDirectorTest {
protected:
    // Items 1 and 2 (80 x 40) centred at GL (220, 480) and (420, 480) in a
    // full-window menu, over a layer that takes whatever the menu lets
    // through.
    void SetUp() override
    {
        // The base goes first, since the nodes and the scene made below need the director it sets
        // up.
        MenuDirectorTest::SetUp();
        target.log = &log;
        a = LoggingItem::create(1, 80, 40, &log, &target);
        b = LoggingItem::create(2, 80, 40, &log, &target);
        a->setPosition(ccp(-100, 0));
        b->setPosition(ccp(100, 0));
        menu = CCMenu::create(a, b, nullptr);
        // The layer is listed before the menu and so lies under it, and gets a touch only when the
        // menu does not stop it.
        runScene({ Beneath::create(&log), menu });
    }

    // Hands over the entries and leaves the log empty, so that the next comparison covers only
    // what has happened since.
    MenuLog takeMenuLog()
    {
        MenuLog out;
        out.swap(log);
        return out;
    }

    MenuLog log;
    MenuTarget target;
    LoggingItem* a = nullptr;
    LoggingItem* b = nullptr;
    CCMenu* menu = nullptr;
};

} // namespace

// The window is 640 x 960, so the menu is as large as the window and stands at (320, 480). It
// ignores its anchor for positioning, which puts the origin its items count from at the centre of
// the window.
TEST_F(MenuDirectorTest, ANewMenuCoversTheWindowCentredAndHoldsItsItemsInOrder)
{
    MenuLog log;
    MenuTarget target;
    CCMenuItem* a = LoggingItem::create(1, 10, 10, &log, &target);
    CCMenuItem* b = LoggingItem::create(2, 10, 10, &log, &target);
    CCMenu* menu = CCMenu::create(a, b, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getContentSize().width, 640);
    EXPECT_EQ(menu->getContentSize().height, 960);
    EXPECT_EQ(menu->getPosition().x, 320);
    EXPECT_EQ(menu->getPosition().y, 480);
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_FALSE(menu->isTouchPassThrough());
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(menu->getTouchPriority(), kCCMenuHandlerPriority);
    EXPECT_EQ(menu->getTouchMode(), kCCTouchesOneByOne);
    EXPECT_TRUE(menu->isCascadeColorEnabled());
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    EXPECT_EQ(menu->getChildren()->objectAtIndex(0), a);
    EXPECT_EQ(a->getZOrder(), 0);
    // The z-order follows the place in the argument list, so the items keep the order in which
    // they were passed.
    EXPECT_EQ(b->getZOrder(), 1);

    EXPECT_EQ(CCMenu::create()->getChildrenCount(), 0u);
    EXPECT_EQ(CCMenu::createWithItem(LoggingItem::create(3, 1, 1, &log, &target))->getChildrenCount(), 1u);
}

TEST_F(MenuDirectorTest, AMenuFromAnArrayTakesOnlyItsItemsAtTheirPositions)
{
    MenuLog log;
    MenuTarget target;
    CCMenuItem* a = LoggingItem::create(1, 10, 10, &log, &target);
    CCMenuItem* b = LoggingItem::create(2, 10, 10, &log, &target);
    CCNode* plain = CCNode::create();
    CCMenu* menu = CCMenu::createWithArray(CCArray::create(a, CCString::create("no item"), plain, b, nullptr));
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    EXPECT_EQ(a->getZOrder(), 0);
    // The z-order is the index in the array, counting the skipped string and plain node: b stands
    // at index 3 although it is only the second child.
    EXPECT_EQ(b->getZOrder(), 3);
    EXPECT_EQ(plain->getParent(), nullptr);
}

// A targeted handler that swallows keeps a touch claimed by the menu from going on to handlers
// behind it. Changing the priority later has to reach the handler already registered.
TEST_F(MenuDirectorTest, TheMenuRegistersWithTheDispatcherAtItsPrioritySwallowing)
{
    CCMenu* menu = CCMenu::create();
    menu->registerWithTouchDispatcher();
    CCTargetedTouchHandler* handler =
        dynamic_cast<CCTargetedTouchHandler*>(director->getTouchDispatcher()->findHandler(menu));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getPriority(), 0);
    EXPECT_TRUE(handler->isSwallowsTouches());
    menu->setHandlerPriority(-7);
    // Read through the handler found earlier, so the existing registration was updated and not
    // replaced by a second one.
    EXPECT_EQ(handler->getPriority(), -7);
    // The menu was registered by hand and never entered a scene, so the test also takes it out of
    // the dispatcher by hand.
    director->getTouchDispatcher()->removeDelegate(menu);
}

// With no handler to change, the menu has to remember the priority itself and use it when it
// registers.
TEST_F(MenuDirectorTest, AMenuWithoutEntryKeepsItsHandlerPriorityForARegistration)
{
    CCMenu* menu = CCMenu::create();
    menu->setHandlerPriority(-9);
    EXPECT_EQ(director->getTouchDispatcher()->findHandler(menu), nullptr);
    EXPECT_EQ(menu->getTouchPriority(), -9);
    menu->registerWithTouchDispatcher();
    CCTouchHandler* handler = director->getTouchDispatcher()->findHandler(menu);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getPriority(), -9);
    director->getTouchDispatcher()->removeDelegate(menu);
}

TEST_F(MenuDirectorTest, AlignsInAColumnAndARowAroundItsOrigin)
{
    CCNode* a = sized(100, 40);
    CCNode* b = sized(30, 60);
    CCMenu* menu = CCMenu::create();
    menu->addChild(a);
    menu->addChild(b);

    menu->alignItemsVertically();
    // The default gap is 5: height = -5 + 45 + 65 = 105, so the column starts at 52.5 and a is
    // centred at 52.5 - 20. After 40 + 5 the next item starts at 7.5, which puts b at 7.5 - 30.
    EXPECT_FLOAT_EQ(a->getPosition().y, 32.5f);
    EXPECT_FLOAT_EQ(b->getPosition().y, -22.5f);
    EXPECT_FLOAT_EQ(a->getPosition().x, 0);

    // scale counts: a is 200 wide; width = -10 + 210 + 40 = 240
    a->setScale(2);
    menu->alignItemsHorizontallyWithPadding(10);
    // The row starts at -240 / 2 = -120, and a is centred 100 further on. The next item starts at
    // -120 + 200 + 10 = 90, and half of b's 30 makes 105.
    EXPECT_FLOAT_EQ(a->getPosition().x, -20);
    EXPECT_FLOAT_EQ(b->getPosition().x, 105);
    EXPECT_FLOAT_EQ(b->getPosition().y, 0);

    // height = 80 + 60 - 0
    menu->alignItemsVerticallyWithPadding(0);
    // The column starts at 140 / 2 = 70, so a sits at 70 - 40; b starts at -10 and sits at -10 -
    // 30.
    EXPECT_FLOAT_EQ(a->getPosition().y, 30);
    EXPECT_FLOAT_EQ(b->getPosition().y, -40);
}

// The grid layouts mix whole numbers and floats, and menus placed by them depend on the
// truncation. The expected values follow that arithmetic step by step, so tidier rounding would
// move items and fail here.
TEST_F(MenuDirectorTest, GridLayoutsFollowTheirIntegerArithmetic)
{
    // columns 2 and 1 across the 640-wide window; heights truncate, so the
    // first row counts as 40 high: height = -5 + 45 + 25 = 65, y = 32
    {
        CCNode* c0 = sized(10, 40.7f);
        CCNode* c1 = sized(10, 30);
        CCNode* c2 = sized(10, 20);
        CCMenu* menu = CCMenu::create();
        menu->addChild(c0);
        menu->addChild(c1);
        menu->addChild(c2);
        menu->alignItemsInColumnsWithArray(counts({ 2, 1 }));
        // A row of n items splits the width into n + 1 parts: two items stand at a third and two
        // thirds of 640, a single one at half. Taking off 320 makes it relative to the centre.
        EXPECT_NEAR(c0->getPosition().x, 640.0f / 3 - 320, 1e-3);
        EXPECT_NEAR(c1->getPosition().x, 2 * 640.0f / 3 - 320, 1e-3);
        EXPECT_FLOAT_EQ(c2->getPosition().x, 0);
        // The position uses the real height, 40.7 / 2 = 20.35, though the row was counted as 40
        // high.
        EXPECT_FLOAT_EQ(c0->getPosition().y, 32 - 20.35f);
        EXPECT_FLOAT_EQ(c1->getPosition().y, 17);
        // The second row starts at 32 - (40 + 5) = -13, and half of 20 is taken off.
        EXPECT_FLOAT_EQ(c2->getPosition().y, -23);
    }
    // columns of 2 and 1 items: widths 51 and 20, heights -5 + 45 + 25 = 65
    // and 10; measured 10 apart, placed 5 apart
    {
        CCNode* c0 = sized(30, 40);
        CCNode* c1 = sized(51, 20);
        CCNode* c2 = sized(20, 10);
        CCMenu* menu = CCMenu::create();
        menu->addChild(c0);
        menu->addChild(c1);
        menu->addChild(c2);
        menu->alignItemsInRowsWithArray(counts({ 2, 1 }));
        // width = -10 + 61 + 30 = 81 -> x = -40; column 0 is 51 wide: 51 / 2 = 25
        EXPECT_FLOAT_EQ(c0->getPosition().x, -15);
        // Heights are measured from the bottom of the window, so half of its 960 comes off; the
        // column's first item sits at the full column height of 65.
        EXPECT_FLOAT_EQ(c0->getPosition().y, 65 - 480);
        EXPECT_FLOAT_EQ(c1->getPosition().x, -15);
        // Going down, the gaps are the other way round: measured with 5 but stepped by 10, so 65 -
        // (40 + 10) = 15.
        EXPECT_FLOAT_EQ(c1->getPosition().y, 15 - 480);
        // x += 51 + 5; column 1 is 20 wide
        EXPECT_FLOAT_EQ(c2->getPosition().x, 26);
        EXPECT_FLOAT_EQ(c2->getPosition().y, 10 - 480);
    }
    // an array too short for the children lays out the rows it has
    {
        CCNode* c0 = sized(10, 10);
        CCNode* c1 = sized(10, 10);
        c1->setPosition(ccp(7, 7));
        CCMenu* menu = CCMenu::create();
        menu->addChild(c0);
        menu->addChild(c1);
        menu->alignItemsInColumnsWithArray(counts({ 1 }));
        EXPECT_FLOAT_EQ(c0->getPosition().x, 0);
        // The counts cover only the first child, so c1 keeps the 7 it was given and no read goes
        // past the array.
        EXPECT_FLOAT_EQ(c1->getPosition().x, 7);
        menu->alignItemsInRowsWithArray(counts({ 1 }));
        EXPECT_FLOAT_EQ(c1->getPosition().y, 7);
        // A null array and an empty one are both accepted and lay out nothing.
        menu->alignItemsInRowsWithArray(nullptr);
        menu->alignItemsInColumnsWithArray(counts({}));
    }
}

// One finger is followed through a whole gesture. The menu keeps a single selected item, moves the
// selection as the finger crosses items and returns to waiting when the touch ends or is
// cancelled.
TEST_F(MenuTest, BeganSelectsMovedFollowsTheFingerEndedActivates)
{
    touch(0, 0, 220, 480);
    EXPECT_EQ(menu->getState(), kCCMenuStateTrackingTouch);
    EXPECT_TRUE(a->isSelected());
    touch(1, 0, 230, 470);  // still on a: nothing happens
    touch(1, 0, 420, 490);  // onto b
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    touch(2, 0, 420, 490);
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(menu->getState(), kCCMenuStateWaiting);
    // The old item is unselected before the new one is selected, and an item is unselected before
    // its target is called. The small move within a left no entry.
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:1", "unsel:1", "sel:2", "unsel:2", "tap:2" }));

    // sliding off every item and lifting activates nothing
    touch(0, 0, 420, 480);
    touch(1, 0, 320, 700);
    touch(2, 0, 320, 700);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:2", "unsel:2" }));

    // cancelled: unselected, not activated
    touch(0, 1, 220, 480);
    // Phase 3 cancels the touch: the item is released just as on a normal end, but its target is
    // not called.
    touch(3, 1, 220, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:1", "unsel:1" }));
    EXPECT_EQ(menu->getState(), kCCMenuStateWaiting);
    frame();
}

// Separates three cases: no usable item under the finger, where the touch goes on to the layer
// beneath; a disabled menu, which stops the touch without acting on it; and a hidden menu, which
// is passed over altogether.
TEST_F(MenuTest, EmptyAreasDisabledAndHiddenItemsLetTouchesThrough)
{
    // the menu covers the window, but only its items stop touches
    tap(320, 800);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "beneath:began", "beneath:ended" }));

    a->setEnabled(false);
    tap(220, 480);
    b->setVisible(false);
    tap(420, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "beneath:began", "beneath:ended", "beneath:began", "beneath:ended" }));
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());

    // a disabled menu is still found over an item but takes nothing
    a->setEnabled(true);
    menu->setEnabled(false);
    tap(220, 480);
    // Neither the item nor the layer beneath has heard of the touch.
    EXPECT_EQ(takeMenuLog(), MenuLog{});

    // a hidden menu is not found at all
    menu->setEnabled(true);
    menu->setVisible(false);
    tap(220, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "beneath:began", "beneath:ended" }));
    EXPECT_FALSE(menu->hitTest(320, 480));
}

TEST_F(MenuTest, OverlappingItemsGoToTheEarlierChild)
{
    b->setPosition(ccp(-90, 0));  // b now overlaps a on GL x 190 .. 260
    // The point lies on both items, as a spans 180 to 260 and b 190 to 270. The child added first
    // gets the touch, although b has the higher z-order.
    tap(240, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:1", "unsel:1", "tap:1" }));
    // in the menu's space a spans (-140, -20) to (-60, 20), edges included
    EXPECT_TRUE(menu->hitTest(-140, -20));
    EXPECT_TRUE(menu->hitTest(-60, 20));
    EXPECT_FALSE(menu->hitTest(-140.5f, 0));
    EXPECT_FALSE(menu->hitTest(0, 20.5f));
}

// Covers the two ways a tracked touch can lose its item: the item is removed from the menu, or the
// menu leaves the scene. Either way the menu must keep no pointer to an item it no longer tracks.
TEST_F(MenuTest, LeavingTheSceneOrLosingTheItemEndsTracking)
{
    touch(0, 0, 220, 480);
    menu->removeChild(a, true);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    touch(2, 0, 220, 480);
    // The removed item is dropped without being unselected or activated, and the end of the touch
    // adds nothing.
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:1" }));

    touch(0, 1, 420, 480);
    // Keeps the menu alive past its removal, so its state can be read; balanced by the release at
    // the end.
    menu->retain();
    menu->removeFromParentAndCleanup(true);
    EXPECT_EQ(menu->getState(), kCCMenuStateWaiting);
    // Here the item is still in the menu, so it is properly unselected when the menu leaves the
    // scene.
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    // the routing lets go of a target that left the tree
    touch(2, 1, 420, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:2", "unsel:2" }));
    menu->release();
}

// Removing the children together must clear the tracked item just as removing that one child does,
// or the end of the touch would go to an item that is gone.
TEST_F(MenuTest, EmptyingTheMenuWhileItTracksEndsTracking)
{
    touch(0, 0, 220, 480);
    menu->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    touch(2, 0, 220, 480);
    EXPECT_EQ(takeMenuLog(), (MenuLog{ "sel:1" }));
}

// The target takes the menu out of the scene from inside the menu's own handling of the touch. The
// menu must still finish that handling and end up waiting.
TEST_F(MenuTest, ATargetMayRemoveTheMenuWhileItActivates)
{
    struct Remover : CCObject {
        void tapped(CCObject* sender) { static_cast<CCNode*>(sender)->getParent()->removeFromParent(); }
    } remover;
    a->setTarget(&remover, menu_selector(Remover::tapped));
    // Removal gives up the scene's reference, so the test needs one of its own to look at the menu
    // after the tap.
    menu->retain();
    tap(220, 480);
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(menu->getState(), kCCMenuStateWaiting);
    menu->release();
    frame();
}

// Whether an item reports to the script engine is settled when the item is made, but the engine
// itself is looked up at each call. The test therefore makes items before and after installing an
// engine, and at the end takes the engine away.
TEST_F(MenuDirectorTest, ActivationReportsToAnInstalledScriptEngine)
{
    MenuLog log;
    MenuTarget target;
    target.log = &log;

    // no engine: only the target hears of it
    LoggingItem* plain = LoggingItem::create(1, 10, 10, &log, &target);
    plain->activate();
    EXPECT_EQ(log, (MenuLog{ "tap:1" }));

    RecordingScriptEngine* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    plain->activate();
    EXPECT_EQ(engine->count("executeMenuItemEvent"), 0u) << "made before the engine: no script type";

    // an item made with the engine reports even without a tap handler
    LoggingItem* scripted = LoggingItem::create(2, 80, 40, &log, &target);
    scripted->activate();
    ASSERT_EQ(engine->count("executeMenuItemEvent"), 1u);
    EXPECT_EQ(engine->last("executeMenuItemEvent").ptrAt(0), scripted);
    scripted->setEnabled(false);
    scripted->activate();
    // The count stays at 1, because a disabled item reports no more to the engine than it does to
    // its target.
    EXPECT_EQ(engine->count("executeMenuItemEvent"), 1u);
    scripted->setEnabled(true);

    // a tap through a running menu reaches the engine after the target
    CCMenu* menu = CCMenu::create(scripted, nullptr);
    runScene({ menu });
    // Clears the recorded calls as well as the log, so the counts further down start from zero.
    engine->clear();
    log.clear();
    // Writes the engine's call into the same log as the item and its target, which puts the three
    // in one order that can be compared.
    engine->onCall = [&](const stage2d_test::ScriptCall& call) {
        if (call.name == "executeMenuItemEvent") {
            log.push_back(call.name);
        }
    };
    tap(320, 480);
    EXPECT_EQ(log, (MenuLog{ "sel:2", "unsel:2", "tap:2", "executeMenuItemEvent" }));
    // The callback refers to the local log, so it is dropped once the order has been checked.
    engine->onCall = nullptr;

    // tap handlers: replacing or dropping one frees it in the engine
    scripted->registerScriptTapHandler(7);
    EXPECT_EQ(scripted->getScriptTapHandler(), 7);
    scripted->registerScriptTapHandler(8);
    // Registering 8 freed the 7 it replaced; the first registration had nothing to free.
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 7);
    scripted->unregisterScriptTapHandler();
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 8);
    EXPECT_EQ(scripted->getScriptTapHandler(), 0);

    // and the item's end frees the one it still holds
    LoggingItem* doomed = LoggingItem::create(3, 1, 1, &log, &target);
    doomed->registerScriptTapHandler(9);
    // Takes a reference of the test's own and then empties the pool, so that the release below is
    // the last one and destroys the item at a known point. The scripted item survives the pop
    // because its menu is in the running scene.
    doomed->retain();
    CCPoolManager::sharedPoolManager()->pop();
    doomed->release();
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 9);

    // an engine taken away after the item was made is not called
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
    // The item still counts as scripted, so registering, activating and unregistering each have to
    // cope with finding no engine.
    scripted->registerScriptTapHandler(10);
    scripted->activate();
    scripted->unregisterScriptTapHandler();
    frame();
}
