/*
 * Covers how a control passes events on and what state it keeps. An event mask is split into
 * single bits, and for each bit the control calls the target actions listed for it, then a script
 * handler if one was registered for exactly the mask sent. Listeners append to a log owned by the
 * test, so the order of calls across targets can be compared as a whole. Script calls are read
 * from a recording engine, which has to be installed before the control is created. The other
 * tests look at visibility, opacity flags, a rectangle helper and touches sent through a running
 * scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GUI/CCControlExtension/CCControl.h"
#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "GUI/CCControlExtension/CCControlUtils.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "support/DirectorTestSupport.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::DirectorTest;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

// Records every action call as (who, sender, event).
struct Call {
    std::string who;
    CCObject* sender;
    CCControlEvent event;
    // Lets a whole log be compared with an expected vector in one check, order included.
    bool operator==(const Call& o) const { return who == o.who && sender == o.sender && event == o.event; }
};

// Two actions that differ in the suffix they log, so a test can tell which target and which action
// ran. The log is borrowed and has to outlive the listener.
class ControlListener : public CCObject {
public:
    ControlListener(std::string name, std::vector<Call>* log) : m_name(std::move(name)), m_log(log) {}
    void onA(CCObject* sender, CCControlEvent e) { m_log->push_back(Call{ m_name + ".a", sender, e }); }
    void onB(CCObject* sender, CCControlEvent e) { m_log->push_back(Call{ m_name + ".b", sender, e }); }

private:
    std::string m_name;
    std::vector<Call>* m_log;
};

// Keeps each event it is handed, to show that a handler object is reached through the same sending
// path as plain target actions.
class RecordingHandler : public CCControlEventHandler {
public:
    void HandleEvent(CCObject* sender, CCControlEvent e) override { events.push_back(std::make_pair(sender, e)); }
    std::vector<std::pair<CCObject*, CCControlEvent>> events;
};

class ControlTest : public DirectorTest {
protected:
    // Call this before creating a control that should reach scripts; one created earlier ignores
    // the engine.
    RecordingScriptEngine* installEngine()
    {
        auto* engine = new RecordingScriptEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        return engine;
    }
};

TEST_F(ControlTest, AFreshControlIsEnabledNormalAndATouchTarget)
{
    CCControl* c = CCControl::create();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isEnabled());
    EXPECT_FALSE(c->isSelected());
    EXPECT_FALSE(c->isHighlighted());
    EXPECT_EQ(c->getState(), 1u);
    EXPECT_EQ(c->getTouchPriority(), 0);
    EXPECT_TRUE(c->isTouchEnabled());
    EXPECT_FALSE(c->isTouchPassThrough());
    EXPECT_EQ(c->getContentSize().width, 640);

    c->setSelected(true);
    c->setHighlighted(true);
    c->setEnabled(false);
    // State 4 stands for disabled and hides the selected and highlighted flags without clearing
    // them. Enabling again gives 1, normal, although the control is still selected, so the state
    // is no substitute for asking the flags.
    EXPECT_EQ(c->getState(), 4u);
    EXPECT_TRUE(c->isSelected());
    EXPECT_TRUE(c->isHighlighted());
    c->setEnabled(true);
    EXPECT_EQ(c->getState(), 1u);
    EXPECT_TRUE(c->isSelected());
}

TEST_F(ControlTest, TargetActionsReceiveEachSingleEventInOrder)
{
    std::vector<Call> log;
    ControlListener* x = new ControlListener("x", &log);
    ControlListener* y = new ControlListener("y", &log);
    CCControl* c = CCControl::create();

    c->addTargetWithActionForControlEvents(x, cccontrol_selector(ControlListener::onA), 32 | 256);
    c->addTargetWithActionForControlEvent(y, cccontrol_selector(ControlListener::onB), 32);
    c->addTargetWithActionForControlEvent(y, cccontrol_selector(ControlListener::onB), 32); // twice: called twice
    c->addTargetWithActionForControlEvent(y, cccontrol_selector(ControlListener::onA), 1);
    // The mask 32 | 256 put x into two lists, one for each bit. List 32 now holds x.a, y.b and
    // y.b, since adding the same pair again is not filtered out.
    EXPECT_EQ(c->dispatchListforControlEvent(32)->count(), 3u);
    EXPECT_EQ(c->dispatchListforControlEvent(256)->count(), 1u);

    c->sendActionsForControlEvents(1 | 32 | 256);
    // Bits go out from lowest to highest, so y.a for 1 comes first although it was added last.
    // Within one bit the order is that of adding, and an action receives its single bit, not the
    // mask sent.
    EXPECT_EQ(log, (std::vector<Call>{ { "y.a", c, 1 },
                                       { "x.a", c, 32 },
                                       { "y.b", c, 32 },
                                       { "y.b", c, 32 },
                                       { "x.a", c, 256 } }));

    // a null target removes every target's entries for that action
    log.clear();
    c->addTargetWithActionForControlEvent(y, cccontrol_selector(ControlListener::onA), 32);
    // The list for 32 is x.a, y.b, y.b, y.a at this point; both onA entries go, whoever owns them,
    // and the two y.b stay in place.
    c->removeTargetWithActionForControlEvent(nullptr, cccontrol_selector(ControlListener::onA), 32);
    c->sendActionsForControlEvents(32);
    EXPECT_EQ(log, (std::vector<Call>{ { "y.b", c, 32 }, { "y.b", c, 32 } }));

    // a target with a null action removes all that target's entries
    c->removeTargetWithActionForControlEvents(y, nullptr, 32 | 1);
    // By now 32 held just y's two entries and 1 held y.a, so both lists end empty. They still
    // exist, which is why count can be called on them.
    EXPECT_EQ(c->dispatchListforControlEvent(32)->count(), 0u);
    EXPECT_EQ(c->dispatchListforControlEvent(1)->count(), 0u);

    // both null empties the list
    c->removeTargetWithActionForControlEvent(nullptr, nullptr, 256);
    EXPECT_EQ(c->dispatchListforControlEvent(256)->count(), 0u);
    log.clear();
    // 0x1ff sets the nine bits from 1 to 256, which takes in each event used above.
    c->sendActionsForControlEvents(0x1ff);
    EXPECT_TRUE(log.empty());

    // targets are not retained
    EXPECT_EQ(x->retainCount(), 1u);
    x->release();
    y->release();
}

TEST_F(ControlTest, EventHandlersRegisterAsTargetActions)
{
    CCControl* c = CCControl::create();
    RecordingHandler* h = new RecordingHandler();
    h->RegistControlEvents(c, 2 | 64);
    c->sendActionsForControlEvents(64);
    c->sendActionsForControlEvents(2);
    ASSERT_EQ(h->events.size(), 2u);
    // Order across separate sends is that of the sends: 64 was sent first and is heard first,
    // unlike bits within one mask.
    EXPECT_EQ(h->events[0], std::make_pair(static_cast<CCObject*>(c), 64u));
    EXPECT_EQ(h->events[1].second, 2u);
    // Unregistering comes before the release below, because the control would otherwise list a
    // deleted handler.
    h->UnregistControlEvents(c, 2 | 64);
    c->sendActionsForControlEvents(2 | 64);
    EXPECT_EQ(h->events.size(), 2u);
    h->release();
}

TEST_F(ControlTest, ScriptHandlersMatchTheExactMaskOncePerBit)
{
    RecordingScriptEngine* engine = installEngine();
    CCControl* c = CCControl::create();
    c->addHandleOfControlEvent(7, 32);
    c->addHandleOfControlEvent(8, 33);
    c->addHandleOfControlEvent(9, 2);
    // -1 means no handler, so this entry must neither run nor be given back.
    c->addHandleOfControlEvent(-1, 4);

    c->sendActionsForControlEvents(32);
    ASSERT_EQ(engine->count("executeEvent"), 1u);
    ScriptCall call = engine->last("executeEvent");
    EXPECT_EQ(call.intAt(0), 7);
    EXPECT_EQ(call.stringAt(0), "");
    EXPECT_EQ(call.ptrAt(0), c);
    EXPECT_EQ(call.stringAt(1), "<null>");

    engine->clear();
    c->sendActionsForControlEvents(33);
    // 33 is 32 | 1, two bits, so handler 8 runs twice. Handler 7 is registered for 32 alone and
    // stays silent, even though that bit is in the mask: script handlers are looked up by the
    // whole mask, not by bit.
    ASSERT_EQ(engine->count("executeEvent"), 2u);
    EXPECT_EQ(engine->callsNamed("executeEvent")[1].intAt(0), 8);

    engine->clear();
    c->sendActionsForControlEvents(4); // id -1: nothing
    EXPECT_EQ(engine->count("executeEvent"), 0u);

    // replaced, then removed: the control gives back each id it lets go of
    c->addHandleOfControlEvent(11, 2);
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 9);
    c->sendActionsForControlEvents(2);
    EXPECT_EQ(engine->last("executeEvent").intAt(0), 11);
    c->removeHandleOfControlEvent(2);
    ASSERT_EQ(engine->count("removeScriptHandler"), 2u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 11);
    engine->clear();
    c->sendActionsForControlEvents(2);
    EXPECT_EQ(engine->count("executeEvent"), 0u);
    // a mask without a handler, and the same id again: nothing to give back
    c->removeHandleOfControlEvent(2);
    // The id 7 is still in use after this, so giving it back would leave the control holding a
    // handler the engine had dropped.
    c->addHandleOfControlEvent(7, 32);
    EXPECT_EQ(engine->count("removeScriptHandler"), 0u);

    // the ids left go with the control (-1 is no id)
    engine->clear();
    // create leaves the control to the autorelease pool. The extra reference carries it past the
    // pop, so that the release below is the one that destroys it and the ids are given back right
    // there. c must not be used afterwards.
    c->retain();
    CCPoolManager::sharedPoolManager()->pop();
    c->release();
    std::vector<ScriptCall> released = engine->callsNamed("removeScriptHandler");
    // 9 and 11 were given back earlier, which leaves 7 for mask 32 and 8 for mask 33.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].intAt(0), 7);
    EXPECT_EQ(released[1].intAt(0), 8);
}

TEST_F(ControlTest, InitGivesBackTheHandlersItDrops)
{
    RecordingScriptEngine* engine = installEngine();
    CCControl* c = CCControl::create();
    c->addHandleOfControlEvent(21, 32);
    // A second init starts over with no handlers, so it has to give back id 21 first; the lookup
    // then answers -1.
    ASSERT_TRUE(c->init());
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 21);
    EXPECT_EQ(c->getHandleOfControlEvent(32), -1);
}

TEST_F(ControlTest, AControlMadeWithoutAScriptEngineNeverCallsScripts)
{
    CCControl* c = CCControl::create();
    // Installed after create on purpose: handler 7 is registered and its event sent with the
    // engine present, and still nothing runs.
    RecordingScriptEngine* engine = installEngine();
    c->addHandleOfControlEvent(7, 32);
    c->sendActionsForControlEvents(32);
    EXPECT_EQ(engine->count("executeEvent"), 0u);
}

TEST_F(ControlTest, VisibleParentsAndRectUnion)
{
    CCNode* grand = CCNode::create();
    CCNode* parent = CCNode::create();
    CCControl* c = CCControl::create();
    // A control with no parent counts as having visible parents.
    EXPECT_TRUE(c->hasVisibleParents());
    grand->addChild(parent);
    parent->addChild(c);
    EXPECT_TRUE(c->hasVisibleParents());
    grand->setVisible(false);
    // The direct parent is still visible, so the check has to climb the whole chain.
    EXPECT_FALSE(c->hasVisibleParents());

    CCRect u = CCControlUtils::CCRectUnion(CCRect(0, 0, 10, 10), CCRect(5, 20, 10, 5));
    EXPECT_EQ(u.origin.x, 0);
    EXPECT_EQ(u.origin.y, 0);
    // The far edges are the larger ones: right max(10, 5 + 10) = 15, top max(10, 20 + 5) = 25.
    EXPECT_EQ(u.size.width, 15);
    EXPECT_EQ(u.size.height, 25);
}

TEST_F(ControlTest, OpacityModifyRGBReachesColouredChildren)
{
    CCControl* c = CCControl::create();
    CCScale9Sprite* child = CCScale9Sprite::create();
    c->addChild(child);
    // The child is added first because the flag is handed to the children present at the time of
    // the call.
    c->setOpacityModifyRGB(true);
    EXPECT_TRUE(c->isOpacityModifyRGB());
    EXPECT_TRUE(child->isOpacityModifyRGB());
}

TEST_F(ControlTest, ADisabledControlStillTakesTouchesThroughTheScene)
{
    RecordingScriptEngine* engine = installEngine();
    CCScene* scene = CCScene::create();
    CCControl* c = CCControl::create();
    c->setContentSize(CCSize(100, 100));
    c->setPosition(CCPoint(0, 0));
    c->setEnabled(false);
    scene->addChild(c);
    director->runWithScene(scene);
    frame();

    int ids[1] = { 3 };
    float xs[1] = { 50 };
    // 910 down in a view 960 high is 50 up from the bottom, so the touch is at (50, 50) in GL.
    float ys[1] = { 910 }; // view pixels: top-left origin
    view.handleTouchesBegin(1, ids, xs, ys);
    view.handleTouchesEnd(1, ids, xs, ys);
    std::vector<ScriptCall> touches = engine->callsNamed("executeLayerTouchEvent");
    // Both phases, began (0) and ended (2), arrive although the control is disabled: disabling
    // does not stop touch delivery to scripts.
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].ptrAt(0), c);
    EXPECT_EQ(touches[0].intAt(0), 0);
    EXPECT_EQ(touches[1].intAt(0), 2);
}

} // namespace
