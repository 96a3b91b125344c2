/*
 * Checks that a window takes touches for itself and answers questions about its place in the node
 * tree. Some tests call the window directly with a hand-made touch; the swallowing test sends
 * touches through the view to a running scene and reads from a recording script engine who heard
 * them.
 */
#include <gtest/gtest.h>

#include "GUI/CCDialog/CCWin.h"
#include "support/DirectorTestSupport.h"
#include "support/RecordingScriptEngine.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class WinTest : public stage2d_test::DirectorTest {};

TEST_F(WinTest, CreatedAsAnAnchoredTouchTarget)
{
    CCWin* w = CCWin::create();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->isTouchPassThrough());
    EXPECT_FALSE(w->isIgnoreAnchorPointForPosition());
    w->setEnabled(false);
    EXPECT_FALSE(w->isEnabled());

    CCTouch touch;
    touch.setTouchInfo(1, 10, 10);
    // The window was disabled just above and claims the touch all the same.
    EXPECT_TRUE(w->ccTouchBegan(&touch, nullptr)) << "the window swallows the touch";
}

TEST_F(WinTest, TouchInsideUsesTheBoundingBoxInTheParent)
{
    CCNode* parent = CCNode::create();
    parent->setPosition(CCPoint(100, 0));
    CCWin* w = CCWin::create();
    w->setContentSize(CCSize(200, 100));
    w->setPosition(CCPoint(200, 500)); // anchored at its centre: x 100..300, y 450..550
    CCNode* child = CCNode::create();
    child->setContentSize(CCSize(400, 400));
    w->addChild(child);
    parent->addChild(w);

    CCTouch touch;
    touch.setTouchInfo(1, 0, 0);
    EXPECT_FALSE(w->isTouchInside(&touch)) << "needs a parent in the scene space";

    struct Case { float x, y; bool inside; };
    // Touch locations are in screen points (y down, 960 high).
    const Case cases[] = { { 300, 960 - 500, true }, { 205, 960 - 455, true }, { 195, 960 - 500, false },
                           { 300, 960 - 700, false } /* child area only */ };
    // The parent sits at x 100, so on screen the window spans x 200 to 400 and y 450 to 550. That
    // puts 205 inside and 195 outside. The last point, at y 700, is over the 400 high child but
    // above the window's own box, and children do not widen that box.
    for (const Case& c : cases) {
        touch.setTouchInfo(1, c.x, c.y);
        EXPECT_EQ(w->isTouchInside(&touch), c.inside) << c.x << "," << c.y;
    }
    CCWin* orphan = CCWin::create();
    // Without a parent there is no space to place the box in, so the answer is false.
    EXPECT_FALSE(orphan->isTouchInside(&touch));
}

TEST_F(WinTest, SwallowsTouchesFromTheLayersBelow)
{
    auto* engine = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);

    CCScene* scene = CCScene::create();
    CCLayer* below = CCLayer::create();
    below->setTouchEnabled(true);
    // The layer is set up to take touches itself, so its silence below is due to the window, which
    // is added later and lies on top.
    below->setTouchPassThrough(false);
    scene->addChild(below);
    CCWin* w = CCWin::create();
    w->setTouchEnabled(true);
    w->setPosition(CCPoint(320, 480));
    scene->addChild(w);
    director->runWithScene(scene);
    frame();

    int ids[1] = { 1 };
    float xs[1] = { 100 };
    float ys[1] = { 100 };
    view.handleTouchesBegin(1, ids, xs, ys);
    view.handleTouchesEnd(1, ids, xs, ys);
    std::vector<stage2d_test::ScriptCall> calls = engine->callsNamed("executeLayerTouchEvent");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(calls.empty());
    for (const stage2d_test::ScriptCall& c : calls) {
        EXPECT_EQ(c.ptrAt(0), w) << "only the window hears the touch";
    }
    EXPECT_EQ(calls.front().intAt(0), CCTOUCHBEGAN);
}

TEST_F(WinTest, VisibleParents)
{
    CCWin* w = CCWin::create();
    EXPECT_TRUE(w->hasVisibleParents());
    CCNode* root = CCNode::create();
    CCNode* mid = CCNode::create();
    root->addChild(mid);
    mid->addChild(w);
    EXPECT_TRUE(w->hasVisibleParents());
    root->setVisible(false);
    EXPECT_FALSE(w->hasVisibleParents());
    root->setVisible(true);
    w->setVisible(false);
    // The window's own flag does not count, just those of its ancestors; root is shown again first
    // so that the two cases stay apart.
    EXPECT_TRUE(w->hasVisibleParents());
}

} // namespace
