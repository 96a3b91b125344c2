/*
 * Drives layers with hand-made touches, keys and sensor readings and compares what they heard with
 * an expected list. The touch tests build a small running tree and feed phases to its root, which
 * picks a target at began and keeps it in a slot for that touch id until the touch is over. The
 * layers write to one shared log that a test takes and empties between steps, and retain counts
 * show whether a slot has let its target go. The script tests install a recording engine before
 * they create a layer, because a layer made earlier stays unscripted. The rest cover registration
 * with the dispatchers and the multiplex layer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "platform/CCDirectorHooks.h"
#include "platform/linux/CCAccelerometer.h"
#include "support/NodeTestSupport.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"
#include "touch_dispatcher/CCTouchHandler.h"

using namespace stage2d;
using stage2d_test::NodeTest;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

// Indexed by the phase number, so the order has to match CCTOUCHBEGAN, CCTOUCHMOVED, CCTOUCHENDED
// and CCTOUCHCANCELLED.
const char* const kPhase[] = { "began", "moved", "ended", "cancelled" };

// A touch-stopping layer that logs "<name>:<phase>:<touch id>".
class LogLayer : public CCLayer {
public:
    // The layer comes back autoreleased, so it must be added to a parent or retained before the
    // pool drains. The log is borrowed and has to outlive the layer. Turning pass-through off is
    // what makes the layer eligible as a touch target.
    static LogLayer* create(const std::string& name, std::vector<std::string>* log, const CCPoint& at,
                            const CCSize& size)
    {
        LogLayer* layer = new LogLayer();
        layer->init();
        layer->autorelease();
        layer->m_name = name;
        layer->m_log = log;
        layer->setPosition(at);
        layer->setContentSize(size);
        layer->setTouchPassThrough(false);
        return layer;
    }

    // The began is logged even when it is declined, and the answer is read after the hook has run.
    bool ccTouchBegan(CCTouch* t, CCEvent*) override
    {
        note(0, t);
        return acceptsBegan;
    }
    void ccTouchMoved(CCTouch* t, CCEvent*) override { note(1, t); }
    void ccTouchEnded(CCTouch* t, CCEvent*) override { note(2, t); }
    void ccTouchCancelled(CCTouch* t, CCEvent*) override { note(3, t); }

    bool acceptsBegan = true;
    // Optional; gets the phase number. Tests use it to change the tree from inside a touch
    // handler.
    std::function<void(int)> hook;

private:
    // Logs before calling the hook, so whatever the hook sets off appears later in the log: a
    // began whose hook removes the distributor reads began, then cancelled.
    void note(int phase, CCTouch* t)
    {
        m_log->push_back(m_name + ":" + kPhase[phase] + ":" + std::to_string(t->getID()));
        if (hook) {
            hook(phase);
        }
    }

    std::string m_name;
    std::vector<std::string>* m_log = nullptr;
};

// Replaces the view-to-GL conversion, so the numbers passed to setTouchInfo are the ones
// hit-tested, with no flip of y and no scaling.
CCPoint sameAsView(const CCPoint& p)
{
    return p;
}

using Log = std::vector<std::string>;

// A running distributing layer over: left (0,0 100x100), right (200,0
// 100x100) holding inner (10,10 20x20 in right), and a plain touchable node
// at (400,0 50x50). Touch points are taken as GL points unchanged.
class LayerTouchTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        // The hook is shared by the whole process, so the old one is kept and put back in
        // TearDown.
        m_savedConvert = ccDirectorHooks().convertToGL;
        ccDirectorHooks().convertToGL = &sameAsView;

        root = CCLayer::create();
        // The root has no parent to hold it, and the pool is emptied further down, so it needs a
        // reference of its own.
        root->retain();
        left = LogLayer::create("left", &log, CCPoint(0, 0), CCSize(100, 100));
        right = LogLayer::create("right", &log, CCPoint(200, 0), CCSize(100, 100));
        inner = LogLayer::create("inner", &log, CCPoint(10, 10), CCSize(20, 20));
        plain = CCNode::create();
        plain->setPosition(CCPoint(400, 0));
        plain->setContentSize(CCSize(50, 50));
        // It stops touches just as the layers do, so being a plain node is the one reason left for
        // it not to become a target.
        plain->setTouchPassThrough(false);
        root->addChild(left);
        root->addChild(right);
        right->addChild(inner);
        root->addChild(plain);
        // Makes the whole tree running; targets are expected to be let go once they stop running
        // in it.
        root->onEnter();
        // only the tree holds the layers from here on
        CCPoolManager::sharedPoolManager()->pop();
        // Created with one reference each, which TearDown gives back.
        for (int i = 0; i < 3; ++i) {
            touch[i] = new CCTouch();
        }
    }

    void TearDown() override
    {
        // A test may have taken the root off stage already, and a second onExit would be
        // unbalanced. For a root still running, the exit lets go of targets that an unfinished
        // touch left in the slots.
        if (root->isRunning()) {
            root->onExit();
        }
        root->release();
        for (CCTouch* t : touch) {
            t->release();
        }
        ccDirectorHooks().convertToGL = m_savedConvert;
        NodeTest::TearDown();
    }

    // The id is both the index into touch[] and the touch's own id, so it must be 0 to 2. Answers
    // whether a layer took the touch.
    bool began(int id, float x, float y)
    {
        touch[id]->setTouchInfo(id, x, y);
        return root->distributeTouchEvent(touch[id], nullptr, CCTOUCHBEGAN);
    }
    // Sends the touch with the id and point it last got from setTouchInfo; a test that wants the
    // finger to move sets them first.
    bool phase(int id, int ph)
    {
        return root->distributeTouchEvent(touch[id], nullptr, ph);
    }
    // Swaps the entries out, so the log is empty again and the next check sees just what happened
    // since.
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }

    CCLayer* root = nullptr;
    // Borrowed pointers: the tree owns these nodes, so a test that removes one retains it first if
    // it is used again.
    LogLayer* left = nullptr;
    LogLayer* right = nullptr;
    LogLayer* inner = nullptr;
    CCNode* plain = nullptr;
    CCTouch* touch[3] = {};
    Log log;

private:
    CCPoint (*m_savedConvert)(const CCPoint&) = nullptr;
};

TEST_F(LayerTouchTest, ATouchStaysWithTheDeepestLayerItBeganOn)
{
    // In right's space the point is (15, 15), inside inner's square from 10 to 30, so both layers
    // contain it and the child wins over its parent.
    EXPECT_TRUE(began(0, 215, 15));
    EXPECT_EQ(root->getDistributeTarget(0), inner);
    EXPECT_TRUE(phase(0, CCTOUCHMOVED));
    // moving off the layer does not change the target
    touch[0]->setTouchInfo(0, 50, 50);
    EXPECT_TRUE(phase(0, CCTOUCHMOVED));
    EXPECT_TRUE(phase(0, CCTOUCHENDED));
    EXPECT_EQ(take(), (Log{ "inner:began:0", "inner:moved:0", "inner:moved:0", "inner:ended:0" }));
    EXPECT_EQ(root->getDistributeTarget(0), nullptr);

    // a cancelled touch is let go the same way
    EXPECT_TRUE(began(1, 250, 90));
    EXPECT_TRUE(phase(1, CCTOUCHCANCELLED));
    // (250, 90) is (50, 90) within right, outside inner, so right itself is the target.
    EXPECT_EQ(take(), (Log{ "right:began:1", "right:cancelled:1" }));
    EXPECT_EQ(root->getDistributeTarget(1), nullptr);
}

TEST_F(LayerTouchTest, NoTouchableLayerUnderTheFingerMeansNoTarget)
{
    struct Case {
        const char* what;
        float x, y;
    } cases[] = {
        { "between the layers", 150, 50 },
        { "a touchable node that is not a layer", 420, 10 },
        { "outside everything", 1000, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 150 falls between left's edge at 100 and right's at 200, while 420 falls inside the
        // plain node. With no target stored at began, the later phases find an empty slot and
        // answer false too.
        EXPECT_FALSE(began(2, c.x, c.y));
        EXPECT_EQ(root->getDistributeTarget(2), nullptr);
        EXPECT_FALSE(phase(2, CCTOUCHMOVED));
        EXPECT_FALSE(phase(2, CCTOUCHENDED));
    }
    EXPECT_TRUE(take().empty());

    // the distributing layer is never its own target
    root->setTouchPassThrough(false);
    root->setContentSize(CCSize(1000, 1000));
    EXPECT_FALSE(began(0, 150, 50));
}

TEST_F(LayerTouchTest, ADeclinedBeganIsDropped)
{
    left->acceptsBegan = false;
    // Left hears the began and refuses it, so no slot is kept and the move and the end never reach
    // it.
    EXPECT_FALSE(began(0, 50, 50));
    EXPECT_EQ(root->getDistributeTarget(0), nullptr);
    EXPECT_FALSE(phase(0, CCTOUCHMOVED));
    EXPECT_FALSE(phase(0, CCTOUCHENDED));
    EXPECT_EQ(take(), (Log{ "left:began:0" }));
    // the layer was let go: only the tree holds it
    EXPECT_EQ(left->retainCount(), 1u);
}

TEST_F(LayerTouchTest, TwoFingersOnTwoLayersStayApart)
{
    EXPECT_TRUE(began(0, 50, 50));
    EXPECT_TRUE(began(1, 250, 50));
    EXPECT_TRUE(phase(1, CCTOUCHMOVED));
    EXPECT_TRUE(phase(0, CCTOUCHMOVED));
    // Ending touch 0 clears its own slot alone; touch 1 goes on to right as before.
    EXPECT_TRUE(phase(0, CCTOUCHENDED));
    EXPECT_TRUE(phase(1, CCTOUCHMOVED));
    EXPECT_TRUE(phase(1, CCTOUCHENDED));
    EXPECT_EQ(take(), (Log{ "left:began:0", "right:began:1", "right:moved:1", "left:moved:0", "left:ended:0",
                            "right:moved:1", "right:ended:1" }));
}

// A target taken out of the tree mid-touch hears its touch cancelled once,
// at the touch's next phase whatever it is, and is let go.
TEST_F(LayerTouchTest, ATargetThatLeavesTheTreeHearsItsTouchCancelledOnceAndIsLetGo)
{
    for (int next : { CCTOUCHMOVED, CCTOUCHENDED, CCTOUCHCANCELLED }) {
        SCOPED_TRACE(kPhase[next]);
        // Keeps left alive while it is out of the tree, so its count can be read and it can be
        // added back.
        left->retain();
        EXPECT_TRUE(began(0, 50, 50));
        EXPECT_EQ(left->retainCount(), 3u);  // ours, the tree's, the slot's
        left->removeFromParent();
        // The answer is false because the real phase is not delivered: left gets a cancel in its
        // place. The ended that follows finds the slot empty, so no second cancel is sent.
        EXPECT_FALSE(phase(0, next));
        EXPECT_FALSE(phase(0, CCTOUCHENDED));
        EXPECT_EQ(take(), (Log{ "left:began:0", "left:cancelled:0" }));
        EXPECT_EQ(root->getDistributeTarget(0), nullptr);
        EXPECT_EQ(left->retainCount(), 1u);
        // Puts the fixture back as it was for the next phase in the loop, with the tree holding
        // the one reference.
        root->addChild(left);
        left->release();
    }
}

// A touch whose end never came through here (its id begins again): its
// target hears it cancelled before the new touch's began.
TEST_F(LayerTouchTest, ANewBeganReplacesAnUnfinishedTouchWhoseTargetHearsItCancelled)
{
    EXPECT_TRUE(began(0, 50, 50));
    EXPECT_TRUE(began(0, 250, 50));
    EXPECT_EQ(root->getDistributeTarget(0), right);
    // Just the tree's reference is left, so the slot let go of left when right took it over.
    EXPECT_EQ(left->retainCount(), 1u);
    EXPECT_TRUE(phase(0, CCTOUCHENDED));
    EXPECT_EQ(take(), (Log{ "left:began:0", "left:cancelled:0", "right:began:0", "right:ended:0" }));
}

// A distributing layer that leaves the tree (a list taken away mid-drag)
// takes its targets' touches with it: each hears its touch cancelled once,
// while it still runs, and is let go.
TEST_F(LayerTouchTest, LeavingTheTreeCancelsEveryTargetsTouchAndLetsItGo)
{
    // Ids 0 and 2 leave slot 1 empty between them, so the clean-up has to get past a gap.
    EXPECT_TRUE(began(0, 50, 50));
    EXPECT_TRUE(began(2, 250, 50));
    // Set from inside the cancel, so it is true only if the cancel arrives before left itself has
    // left the stage.
    bool leftRan = false;
    left->hook = [&](int ph) {
        if (ph == CCTOUCHCANCELLED) {
            leftRan = left->isRunning();
        }
    };
    root->onExit();
    EXPECT_TRUE(leftRan);
    EXPECT_EQ(take(), (Log{ "left:began:0", "right:began:2", "left:cancelled:0", "right:cancelled:2" }));
    EXPECT_EQ(root->getDistributeTarget(0), nullptr);
    EXPECT_EQ(root->getDistributeTarget(2), nullptr);
    EXPECT_EQ(left->retainCount(), 1u);
    EXPECT_EQ(right->retainCount(), 1u);

    // a nested distributor taken out of the tree mid-touch: its target
    // hears the cancel; the outer one has nothing left for it
    root->onEnter();
    touch[1]->setTouchInfo(1, 215, 15);
    // Right acts as a distributor of its own here: it is handed the touch directly and passes it
    // to its child. The root's slots never learn of this touch.
    EXPECT_TRUE(right->distributeTouchEvent(touch[1], nullptr, CCTOUCHBEGAN));
    // Without this reference the removal would destroy right, and inner with it, before inner's
    // count is read.
    right->retain();
    right->removeFromParent();
    EXPECT_EQ(take(), (Log{ "inner:began:1", "inner:cancelled:1" }));
    EXPECT_EQ(inner->retainCount(), 1u);
    // This was the last reference, so right and inner must not be used after it; TearDown needs
    // just the root.
    right->release();
}

TEST_F(LayerTouchTest, ATargetMayTakeTheDistributorOutOfTheTreeFromItsHandler)
{
    CCNode* holder = CCNode::create();
    // The fixture's own reference keeps the root alive when a handler takes it out of the holder.
    holder->addChild(root);
    holder->onEnter();
    left->hook = [&](int ph) {
        if (ph == CCTOUCHBEGAN) {
            root->removeFromParent();  // root's onExit lets its targets go
        }
    };
    left->acceptsBegan = false;
    // The cancel is heard from within the began, so the slot was already filled when the handler
    // was called. The answer is false, and no second cancel follows.
    EXPECT_FALSE(began(0, 50, 50));
    // (the touch it was taking ended with the distributor)
    EXPECT_EQ(take(), (Log{ "left:began:0", "left:cancelled:0" }));
    EXPECT_EQ(left->retainCount(), 1u);
    holder->onExit();

    // so may a target hearing the cancel of a touch whose id begins again
    left->hook = [&](int ph) {
        if (ph == CCTOUCHCANCELLED) {
            root->removeFromParent();
        }
    };
    left->acceptsBegan = true;
    holder->addChild(root);
    holder->onEnter();
    EXPECT_TRUE(began(0, 50, 50));
    // Left hears the cancel and removes the root from inside it, yet the new touch is carried
    // through: right still hears its began and the answer is true.
    EXPECT_TRUE(began(0, 250, 50));
    EXPECT_EQ(take(), (Log{ "left:began:0", "left:cancelled:0", "right:began:0" }));
    EXPECT_EQ(left->retainCount(), 1u);
    holder->onExit();
}

TEST_F(LayerTouchTest, IdsOutsideTheSlotRangeFindNothing)
{
    // The two nearest ids on either side of the range: -1, and the limit itself, which is one past
    // the last slot. The point lies on left, so the id is the one reason to refuse.
    touch[0]->setTouchInfo(-1, 50, 50);
    EXPECT_FALSE(root->distributeTouchEvent(touch[0], nullptr, CCTOUCHBEGAN));
    touch[0]->setTouchInfo(CCLayer::kMaxDistributeTouchId, 50, 50);
    EXPECT_FALSE(root->distributeTouchEvent(touch[0], nullptr, CCTOUCHBEGAN));
    EXPECT_TRUE(take().empty());
}

// ------------------------------------------------------------ scripted layers

TEST_F(NodeTest, AScriptedLayerHandsEveryPhaseToTheEngineAndAcceptsBegan)
{
    RecordingScriptEngine* engine = installEngine();
    // The engine answers 0, yet the begans below are accepted, so the script's answer does not
    // decide whether the layer keeps the touch.
    engine->executeResult = 0;
    std::vector<std::string> seen;
    engine->onCall = [&](const ScriptCall& call) {
        if (call.name == "executeLayerTouchEvent") {
            // Pointers and integers are counted apart in a recorded call: pointer 0 is the layer,
            // pointer 1 the touch, integer 0 the phase.
            const CCTouch* t = static_cast<const CCTouch*>(call.ptrAt(1));
            CCPoint p = t->getLocation();
            seen.push_back(std::to_string(call.intAt(0)) + "@" + std::to_string(int(p.x)) + "," +
                           std::to_string(int(p.y)));
        }
    };
    // This test runs on the plain node fixture, which does not swap the conversion, so it saves
    // and restores the hook itself.
    auto savedConvert = ccDirectorHooks().convertToGL;
    ccDirectorHooks().convertToGL = &sameAsView;

    CCLayer* root = CCLayer::create();
    CCLayer* scripted = CCLayer::create();
    scripted->setContentSize(CCSize(100, 100));
    scripted->setTouchPassThrough(false);
    root->addChild(scripted);
    root->onEnter();

    CCTouch* touch = new CCTouch();
    touch->setTouchInfo(1, 30, 40);
    EXPECT_TRUE(root->distributeTouchEvent(touch, nullptr, CCTOUCHBEGAN));
    touch->setTouchInfo(1, 35, 45);
    EXPECT_TRUE(root->distributeTouchEvent(touch, nullptr, CCTOUCHMOVED));
    // No new point was set, so the end is reported at the last one, (35, 45).
    EXPECT_TRUE(root->distributeTouchEvent(touch, nullptr, CCTOUCHENDED));
    touch->setTouchInfo(1, 60, 70);
    EXPECT_TRUE(root->distributeTouchEvent(touch, nullptr, CCTOUCHBEGAN));
    EXPECT_TRUE(root->distributeTouchEvent(touch, nullptr, CCTOUCHCANCELLED));
    EXPECT_EQ(seen, (std::vector<std::string>{ "0@30,40", "1@35,45", "2@35,45", "0@60,70", "3@60,70" }));
    EXPECT_EQ(engine->last("executeLayerTouchEvent").ptrAt(0), scripted);

    // the set operations go to the engine with their phase
    engine->clear();
    CCSet* set = new CCSet();
    set->addObject(touch);
    // Called on the layer directly, since the root hands out single touches and not sets. The
    // engine must get the very same set, not a copy.
    scripted->ccTouchesBegan(set, nullptr);
    scripted->ccTouchesMoved(set, nullptr);
    scripted->ccTouchesEnded(set, nullptr);
    scripted->ccTouchesCancelled(set, nullptr);
    std::vector<long long> phases;
    for (const ScriptCall& c : engine->callsNamed("executeLayerTouchesEvent")) {
        phases.push_back(c.intAt(0));
        EXPECT_EQ(c.ptrAt(1), set);
    }
    EXPECT_EQ(phases, (std::vector<long long>{ 0, 1, 2, 3 }));

    set->release();
    touch->release();
    root->onExit();
    ccDirectorHooks().convertToGL = savedConvert;
}

TEST_F(NodeTest, ALayerWithoutAScriptAcceptsBeganQuietly)
{
    CCLayer* layer = CCLayer::create();
    CCTouch* touch = new CCTouch();
    EXPECT_TRUE(layer->ccTouchBegan(touch, nullptr));
    // an engine installed later does not make an older layer scripted
    RecordingScriptEngine* engine = installEngine();
    // Whether a layer is scripted is settled when it is made, so these calls leave no trace in the
    // engine.
    layer->ccTouchMoved(touch, nullptr);
    layer->keyBackClicked();
    EXPECT_TRUE(engine->calls().empty());
    touch->release();
}

TEST_F(NodeTest, KeysReachTheScriptThroughTheKeypadEntry)
{
    struct Case {
        // A Lua layer hears keys only with an entry registered: 1 for back, 2 for menu. A
        // JavaScript layer hears back without one, but not menu.
        ccScriptType type;
        bool entry;
        std::vector<long long> keys;  // after back, then menu
    } cases[] = {
        { kScriptTypeLua, false, {} },
        { kScriptTypeLua, true, { 1, 2 } },
        { kScriptTypeJavascript, false, { 1 } },
    };
    for (const Case& c : cases) {
        RecordingScriptEngine* engine = installEngine(c.type);
        CCLayer* layer = CCLayer::create();
        if (c.entry) {
            layer->registerScriptKeypadHandler(7);
        }
        layer->keyBackClicked();
        layer->keyMenuClicked();
        std::vector<long long> keys;
        for (const ScriptCall& call : engine->callsNamed("executeLayerKeypadEvent")) {
            keys.push_back(call.intAt(0));
        }
        EXPECT_EQ(keys, c.keys);
        // Done while this round's engine is still installed, and for layers that never registered
        // an entry as well.
        layer->unregisterScriptKeypadHandler();
    }
}

TEST_F(NodeTest, HandlerEntriesGiveTheirHandlersBackWhenReplacedOrDestroyed)
{
    RecordingScriptEngine* engine = installEngine();
    CCLayer* layer = new CCLayer();
    layer->init();
    layer->registerScriptTouchHandler(11, true, -3, true);
    // Replaces 11, whose handler must be given back then and not be forgotten when the layer dies.
    layer->registerScriptTouchHandler(12);
    layer->registerScriptKeypadHandler(13);
    layer->registerScriptAccelerateHandler(14);
    // Drains references the pool may still hold on the entries, so that releasing the layer really
    // ends them.
    CCPoolManager::sharedPoolManager()->pop();
    ASSERT_NE(layer->getScriptTouchHandlerEntry(), nullptr);
    EXPECT_EQ(layer->getScriptTouchHandlerEntry()->getHandler(), 12);
    // The second registration gave just an id, so it falls back to the defaults and inherits
    // nothing from the multi-touch entry it replaced.
    EXPECT_FALSE(layer->getScriptTouchHandlerEntry()->isMultiTouches());
    layer->release();
    std::vector<long long> removed;
    for (const ScriptCall& call : engine->callsNamed("removeScriptHandler")) {
        removed.push_back(call.intAt(0));
    }
    // The order in which the handlers come back does not matter; that each id comes back exactly
    // once does, and a duplicate would make the list longer.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<long long>{ 11, 12, 13, 14 }));
}

// ------------------------------------------------------------- registration

TEST_F(NodeTest, TouchRegistrationFollowsTheScriptEntryOrTheTouchMode)
{
    CCTouchDispatcher* dispatcher = director->getTouchDispatcher();
    ASSERT_NE(dispatcher, nullptr);

    // A script entry overrides the layer's own mode and priority. Sets of touches register with
    // priority 0, so neither -7 nor the entry's 4 shows in those rows; single touches use -7 from
    // the layer or 4 from the entry.
    struct Case {
        const char* what;
        bool entry, multi;
        ccTouchesMode mode;
        bool targeted;
        int priority;
        bool swallows;
    } cases[] = {
        { "all at once", false, false, kCCTouchesAllAtOnce, false, 0, false },
        { "one by one", false, false, kCCTouchesOneByOne, true, -7, true },
        { "script, multi-touch", true, true, kCCTouchesOneByOne, false, 0, false },
        { "script, single touch", true, false, kCCTouchesAllAtOnce, true, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCLayer* layer = CCLayer::create();
        layer->setTouchMode(c.mode);
        layer->setTouchPriority(-7);
        if (c.entry) {
            layer->registerScriptTouchHandler(1, c.multi, 4, false);
        }
        layer->registerWithTouchDispatcher();
        CCTouchHandler* h = dispatcher->findHandler(layer);
        ASSERT_NE(h, nullptr);
        // The type of the handler tells the two kinds of registration apart: a null result means a
        // standard one, which has no swallow setting to check.
        CCTargetedTouchHandler* t = dynamic_cast<CCTargetedTouchHandler*>(h);
        EXPECT_EQ(t != nullptr, c.targeted);
        EXPECT_EQ(h->getPriority(), c.priority);
        if (t) {
            EXPECT_EQ(t->isSwallowsTouches(), c.swallows);
        }
        // stored settings do not touch a registration already made
        layer->setTouchPriority(99);
        EXPECT_EQ(h->getPriority(), c.priority);
        // Takes the layer off the shared dispatcher before the next row adds another.
        dispatcher->removeDelegate(layer);
    }
}

TEST_F(NodeTest, KeypadAndAccelerometerFollowTheRunningState)
{
    RecordingScriptEngine* engine = installEngine();
    AccelerometerDispatcher* sensor = AccelerometerDispatcher::sharedAccelerometerDispather();
    CCKeypadDispatcher* keypad = director->getKeypadDispatcher();
    CCLayer* layer = CCLayer::create();

    // not running: stored only
    layer->setAccelerometerEnabled(true);
    layer->setKeypadEnabled(true);
    EXPECT_EQ(sensor->getDelegate(), nullptr);
    EXPECT_EQ(keypad->getDelegates()->count(), 0u);

    layer->onEnter();
    EXPECT_EQ(sensor->getDelegate(), layer);
    EXPECT_EQ(keypad->getDelegates()->count(), 1u);

    layer->setAccelerometerInterval(0.5);
    EXPECT_FLOAT_EQ(sensor->getAccelerometerInterval(), 0.5f);
    // The reading goes from the sensor to its delegate, the layer, which passes it on to the
    // script engine.
    sensor->accelerometerDidAccelerate(0.1, 0.2, 0.3, 1.0);
    EXPECT_EQ(engine->count("executeAccelerometerEvent"), 1u);
    EXPECT_EQ(engine->last("executeAccelerometerEvent").ptrAt(0), layer);

    // running: changes apply at once
    layer->setAccelerometerEnabled(false);
    EXPECT_EQ(sensor->getDelegate(), nullptr);
    layer->setAccelerometerEnabled(true);
    EXPECT_EQ(sensor->getDelegate(), layer);
    layer->setKeypadEnabled(false);
    EXPECT_EQ(keypad->getDelegates()->count(), 0u);
    // Switched on again so that onExit has a registration to remove, as it has with the
    // accelerometer.
    layer->setKeypadEnabled(true);

    layer->onExit();
    EXPECT_EQ(sensor->getDelegate(), nullptr);
    EXPECT_EQ(keypad->getDelegates()->count(), 0u);
}

// ---------------------------------------------------------------- multiplex

TEST_F(NodeTest, MultiplexShowsOneLayerAtATime)
{
    std::vector<std::string> log;
    // Created with references of the test's own, so both layers can still be inspected after the
    // multiplex has dropped them.
    auto* a = new CCLayer();
    auto* b = new CCLayer();
    a->init();
    b->init();
    // The null ends the variable argument list. The first layer is shown straight away; the second
    // waits in the list without a parent.
    CCLayerMultiplex* mux = CCLayerMultiplex::create(a, b, nullptr);
    ASSERT_NE(mux, nullptr);
    EXPECT_EQ(mux->getChildrenCount(), 1u);
    EXPECT_EQ(a->getParent(), mux);
    mux->onEnter();

    mux->switchTo(1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), mux);
    EXPECT_TRUE(b->isRunning());

    // the current index again: removed and added back
    mux->switchTo(1);
    EXPECT_EQ(b->getParent(), mux);
    EXPECT_TRUE(b->isRunning());

    // an index past the list changes nothing
    mux->switchTo(5);
    EXPECT_EQ(mux->getEnabledLayer(), 1u);

    // Read while b is both listed and shown, so the drop of two below accounts for both places.
    unsigned int bRefs = b->retainCount();
    mux->switchToAndReleaseMe(0);
    EXPECT_EQ(mux->getEnabledLayer(), 0u);
    EXPECT_EQ(a->getParent(), mux);
    EXPECT_EQ(b->retainCount(), bRefs - 2);  // the tree's and the list's
    // The entry is emptied rather than removed, so the indexes of the other layers stay as they
    // were.
    EXPECT_EQ(mux->getLayers()->objectAtIndex(1), nullptr);
    // switching to the emptied entry just hides the current layer
    mux->switchTo(1);
    EXPECT_EQ(mux->getChildrenCount(), 0u);
    mux->onExit();
    a->release();
    b->release();

    // from an array, and the list-less kind
    CCArray* arr = CCArray::create();
    arr->addObject(CCLayer::create());
    CCLayerMultiplex* fromArray = CCLayerMultiplex::createWithArray(arr);
    EXPECT_EQ(fromArray->getLayers()->count(), 1u);
    // The multiplex keeps a list of its own, so later changes to the caller's array do not reach
    // it.
    EXPECT_NE(fromArray->getLayers(), arr);
    CCLayerMultiplex* bare = CCLayerMultiplex::create();
    EXPECT_EQ(bare->getLayers(), nullptr);
    // Without a list there is nowhere to store the layer, so the switch finds nothing to show and
    // the multiplex stays childless.
    bare->addLayer(CCLayer::create());
    bare->switchTo(0);
    EXPECT_EQ(bare->getChildrenCount(), 0u);
}

} // namespace
