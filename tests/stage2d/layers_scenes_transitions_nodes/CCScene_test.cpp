#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "support/DirectorTestSupport.h"
#include "support/RecordingScriptEngine.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"
#include "touch_dispatcher/CCTouchHandler.h"

using namespace stage2d;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

using Log = std::vector<std::string>;

const char* const kScenePhase[] = { "began", "moved", "ended", "cancelled" };

long tens(float v)
{
    return std::lround(v / 10) * 10;
}

// A touch-stopping layer that logs "<name>:<phase>:<id>@<x>,<y>" with the
// touch's GL location rounded to tens of design units: the 3D projection's
// conversion is good to about half a unit.
class SpotLayer : public CCLayer {
public:
    static SpotLayer* create(const std::string& name, Log* log, const CCRect& rect)
    {
        SpotLayer* layer = new SpotLayer();
        layer->init();
        layer->autorelease();
        layer->m_name = name;
        layer->m_log = log;
        layer->setPosition(rect.origin);
        layer->setContentSize(rect.size);
        layer->setTouchPassThrough(false);
        return layer;
    }

    bool ccTouchBegan(CCTouch* t, CCEvent*) override
    {
        note(0, t);
        return true;
    }
    void ccTouchMoved(CCTouch* t, CCEvent*) override { note(1, t); }
    void ccTouchEnded(CCTouch* t, CCEvent*) override { note(2, t); }
    void ccTouchCancelled(CCTouch* t, CCEvent*) override { note(3, t); }

    // Runs after each phase is logged.
    std::function<void(int phase)> hook;

private:
    void note(int phase, CCTouch* t)
    {
        CCPoint p = t->getLocation();
        m_log->push_back(m_name + ":" + kScenePhase[phase] + ":" + std::to_string(t->getID()) + "@" +
                         std::to_string(tens(p.x)) + "," + std::to_string(tens(p.y)));
        if (hook) {
            hook(phase);
        }
    }

    std::string m_name;
    Log* m_log = nullptr;
};

// Logs what reaches it after the scene; claims nothing unless told.
class Bystander : public CCObject, public CCTouchDelegate {
public:
    bool ccTouchBegan(CCTouch* t, CCEvent*) override
    {
        log.push_back("began:" + std::to_string(t->getID()));
        return false;
    }
    void ccTouchesBegan(CCSet* s, CCEvent*) override { log.push_back("set:" + std::to_string(s->count())); }
    Log log;
};

class SceneTest : public DirectorTest {
protected:
    CCTouchDispatcher* dispatcher() { return director->getTouchDispatcher(); }

    // The targeted handler of the delegate, or null.
    CCTargetedTouchHandler* targeted(CCTouchDelegate* d)
    {
        return dynamic_cast<CCTargetedTouchHandler*>(dispatcher()->findHandler(d));
    }

    // One finger through the view's touch table, in surface pixels.
    void touch(int phase, int id, float x, float y)
    {
        int ids[1] = { id };
        float xs[1] = { x };
        float ys[1] = { y };
        switch (phase) {
        case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view.handleTouchesMove(1, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
        default: view.handleTouchesCancel(1, ids, xs, ys); break;
        }
    }
};

TEST_F(SceneTest, TheRootSceneRegistersOnceSwallowingAtPriorityZero)
{
    EXPECT_EQ(view.getTouchDelegate(), dispatcher());
    EXPECT_TRUE(dispatcher()->isDispatchEvents());

    CCScene* scene = CCScene::create();
    EXPECT_EQ(scene->getTouchMode(), kCCTouchesOneByOne);
    EXPECT_TRUE(scene->isTouchEnabled());
    director->runWithScene(scene);
    frame();
    frame();

    ASSERT_EQ(dispatcher()->getTargetedHandlers()->count(), 1u);
    EXPECT_EQ(dispatcher()->getStandardHandlers()->count(), 0u);
    CCTargetedTouchHandler* h = targeted(scene);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getPriority(), 0);
    EXPECT_TRUE(h->isSwallowsTouches());
}

TEST_F(SceneTest, APushedSceneLeavesTheDispatcherAndComesBackAfterThePop)
{
    CCScene* a = CCScene::create();
    director->runWithScene(a);
    frame();
    // autoreleased scenes live through a frame only on the stack
    CCScene* b = CCScene::create();
    director->pushScene(b);
    frame();
    EXPECT_EQ(targeted(a), nullptr);
    EXPECT_NE(targeted(b), nullptr);
    EXPECT_EQ(dispatcher()->getTargetedHandlers()->count(), 1u);

    director->popScene();
    frame();
    EXPECT_NE(targeted(a), nullptr);
    EXPECT_EQ(targeted(b), nullptr);
    EXPECT_EQ(dispatcher()->getTargetedHandlers()->count(), 1u);
}

TEST_F(SceneTest, ASceneWithTouchesOffOrWithAParentStaysOut)
{
    CCScene* off = CCScene::create();
    off->setTouchEnabled(false);
    CCScene* inner = CCScene::create();
    off->addChild(inner);
    director->runWithScene(off);
    frame();
    EXPECT_EQ(dispatcher()->getTargetedHandlers()->count(), 0u);

    // a child scene distributes no touch that begins while it has a parent
    Log log;
    inner->addChild(SpotLayer::create("spot", &log, CCRect(0, 0, 640, 960)));
    CCTouch* t = new CCTouch();
    t->setTouchInfo(0, 10, 10);
    EXPECT_FALSE(inner->ccTouchBegan(t, nullptr));
    EXPECT_TRUE(log.empty());
    t->release();
}

TEST_F(SceneTest, AnUnclaimedTouchGoesOnToTheOtherHandlers)
{
    CCScene* scene = CCScene::create();
    Log log;
    scene->addChild(SpotLayer::create("spot", &log, CCRect(0, 0, 100, 100)));
    director->runWithScene(scene);
    frame();

    Bystander* late = new Bystander();
    Bystander* all = new Bystander();
    dispatcher()->addTargetedDelegate(late, 10, true);
    dispatcher()->addStandardDelegate(all, 0);

    // nothing touchable under the finger: the others see it
    touch(0, 7, 320, 100);
    touch(2, 7, 320, 100);
    EXPECT_EQ(late->log, (Log{ "began:0" }));
    EXPECT_EQ(all->log, (Log{ "set:1" }));

    // on the layer (bottom left, GL origin): the scene swallows it
    late->log.clear();
    all->log.clear();
    touch(0, 7, 50, 910);
    touch(2, 7, 50, 910);
    EXPECT_TRUE(late->log.empty());
    EXPECT_TRUE(all->log.empty());
    EXPECT_EQ(log, (Log{ "spot:began:0@50,50", "spot:ended:0@50,50" }));

    dispatcher()->removeDelegate(late);
    dispatcher()->removeDelegate(all);
    late->release();
    all->release();
}

TEST_F(SceneTest, TouchesAtTheViewReachTheLayerUnderThemInDesignCoordinates)
{
    // a 320 x 600 surface shows the 640 x 960 design at half size, 60 pixels
    // down from the top
    view.setFrameSize(320, 600);
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);
    ASSERT_EQ(director->getWinSize().width, 640);

    RecordingScriptEngine* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    engine->executeResult = 0;
    Log scripted;
    engine->onCall = [&](const ScriptCall& call) {
        if (call.name == "executeLayerTouchEvent") {
            CCPoint p = static_cast<const CCTouch*>(call.ptrAt(1))->getLocation();
            scripted.push_back(std::to_string(call.intAt(0)) + "@" + std::to_string(tens(p.x)) + "," +
                               std::to_string(tens(p.y)));
        }
    };

    Log log;
    CCScene* scene = CCScene::create();
    CCLayer* panel = CCLayer::create();
    panel->setContentSize(CCSize(640, 960));
    panel->setTouchPassThrough(false);
    scene->addChild(panel);
    // top left and bottom right quarters, inside the scripted panel
    panel->addChild(SpotLayer::create("topLeft", &log, CCRect(0, 480, 320, 480)));
    panel->addChild(SpotLayer::create("bottomRight", &log, CCRect(320, 0, 320, 480)));
    director->runWithScene(scene);
    frame();

    // surface (80, 180) is design (160, 240) from the top: GL (160, 720)
    touch(0, 31, 80, 180);
    // a second finger: surface (240, 420) is GL (480, 240)
    touch(0, 32, 240, 420);
    touch(1, 31, 90, 190);
    touch(2, 32, 240, 420);
    touch(3, 31, 90, 190);
    EXPECT_EQ(log, (Log{ "topLeft:began:0@160,720", "bottomRight:began:1@480,240", "topLeft:moved:0@180,700",
                         "bottomRight:ended:1@480,240", "topLeft:cancelled:0@180,700" }));

    // the scripted panel, between the two quarters, hears from its script
    touch(0, 33, 240, 180);  // GL (480, 720)
    touch(2, 33, 240, 180);
    EXPECT_EQ(scripted, (Log{ "0@480,720", "2@480,720" }));
    EXPECT_EQ(engine->last("executeLayerTouchEvent").ptrAt(0), panel);
    frame();
}


// A layer that takes touch sets (a standard delegate) and logs
// "<name>:<phase>:<count>".
class TouchSetLayer : public CCLayer {
public:
    static TouchSetLayer* create(const std::string& name, Log* log)
    {
        TouchSetLayer* layer = new TouchSetLayer();
        layer->init();
        layer->autorelease();
        layer->m_name = name;
        layer->m_log = log;
        return layer;
    }
    void ccTouchesBegan(CCSet* s, CCEvent*) override { note(0, s); }
    void ccTouchesMoved(CCSet* s, CCEvent*) override { note(1, s); }
    void ccTouchesEnded(CCSet* s, CCEvent*) override { note(2, s); }
    void ccTouchesCancelled(CCSet* s, CCEvent*) override { note(3, s); }

private:
    void note(int phase, CCSet* s)
    {
        m_log->push_back(m_name + ":" + kScenePhase[phase] + ":" + std::to_string(s->count()));
    }
    std::string m_name;
    Log* m_log = nullptr;
};

// A touch layer whose began asks for a switch to the scene it holds, and
// notes when its began is over.
class SwitchAskingLayer : public CCLayer {
public:
    static SwitchAskingLayer* create(Log* log, CCScene* next)
    {
        SwitchAskingLayer* layer = new SwitchAskingLayer();
        layer->init();
        layer->autorelease();
        layer->m_log = log;
        layer->m_pNext = next;
        layer->setTouchPassThrough(false);
        return layer;
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        m_log->push_back("asker:began");
        CCDirector::sharedDirector()->pushScene(m_pNext);
        m_log->push_back("asker:began over");
        return true;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { m_log->push_back("asker:ended"); }
    void ccTouchCancelled(CCTouch*, CCEvent*) override { m_log->push_back("asker:cancelled"); }

private:
    Log* m_log = nullptr;
    CCScene* m_pNext = nullptr;
};

// From the moment a switch is asked for, every touch a node of the scene on
// stage holds ends for it with a cancel, once: the layer the scene handed it
// to, a layer registered on its own beside the scene, and a layer that takes
// touch sets. A delegate off the stage keeps its touch and hears its end.
TEST_F(SceneTest, TouchesHeldWhenASwitchIsAskedForEndForTheirHoldersCancelledOnce)
{
    Log log;
    CCScene* scene = CCScene::create();
    scene->addChild(SpotLayer::create("left", &log, CCRect(0, 0, 320, 960)));
    SpotLayer* watcher = SpotLayer::create("watcher", &log, CCRect(0, 0, 640, 960));
    // (the scene hands it nothing: it has its own registration)
    watcher->setTouchPassThrough(true);
    TouchSetLayer* sets = TouchSetLayer::create("sets", &log);
    scene->addChild(watcher);
    scene->addChild(sets);
    director->runWithScene(scene);
    frame();
    // a node of no scene: it always takes input
    SpotLayer* outsider = SpotLayer::create("outsider", &log, CCRect(0, 0, 640, 960));
    dispatcher()->addTargetedDelegate(outsider, -20, false);
    dispatcher()->addTargetedDelegate(watcher, -10, false);
    dispatcher()->addStandardDelegate(sets, 0);

    touch(0, 5, 100, 480);  // on the left layer: the scene swallows it
    touch(0, 6, 500, 480);  // on nothing of the scene: the sets see it
    EXPECT_EQ(log, (Log{ "outsider:began:0@100,480", "watcher:began:0@100,480", "left:began:0@100,480",
                         "outsider:began:1@500,480", "watcher:began:1@500,480", "sets:began:1" }));
    log.clear();

    director->pushScene(CCScene::create());
    // (one holder's touches come in no particular order)
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Log{ "left:cancelled:0@100,480", "sets:cancelled:1", "watcher:cancelled:0@100,480",
                         "watcher:cancelled:1@500,480" }));
    log.clear();
    // their ends, before the frame and after it, reach only the outsider
    touch(2, 5, 110, 480);
    frame();
    touch(2, 6, 510, 480);
    EXPECT_EQ(log, (Log{ "outsider:ended:0@110,480", "outsider:ended:1@510,480" }));
    dispatcher()->removeDelegate(outsider);
}

// A switch asked for from a touch's began: the touch ends for the layer with
// a cancel once the dispatch is over, not inside its began.
TEST_F(SceneTest, ASwitchAskedForFromABeganCancelsTheTouchOnceTheBeganIsOver)
{
    Log log;
    CCScene* scene = CCScene::create();
    CCScene* next = CCScene::create();
    CCObjectHold holdNext(next); // past the frame that drains the pool
    scene->addChild(SwitchAskingLayer::create(&log, next));
    director->runWithScene(scene);
    frame();
    touch(0, 5, 100, 480);
    EXPECT_EQ(log, (Log{ "asker:began", "asker:began over", "asker:cancelled" }));
    EXPECT_EQ(targeted(scene)->getClaimedTouches()->count(), 0);
    frame();
    touch(2, 5, 100, 480);
    EXPECT_EQ(log.size(), 3u);
}

// A layer taken off the dispatcher while it holds a touch hears it
// cancelled: at once, or, taken off from its own callback, once the
// dispatch is over; so does a layer that takes touch sets.
TEST_F(SceneTest, ADelegateTakenOffTheDispatcherHearsTheTouchesItHeldCancelled)
{
    Log log;
    CCScene* scene = CCScene::create();
    director->runWithScene(scene);
    frame();
    // registered on their own: the scene hands them nothing
    SpotLayer* direct = SpotLayer::create("direct", &log, CCRect(0, 0, 640, 960));
    direct->setTouchPassThrough(true);
    scene->addChild(direct);
    dispatcher()->addTargetedDelegate(direct, -10, true);
    touch(0, 5, 100, 480);
    dispatcher()->removeDelegate(direct);
    touch(2, 5, 100, 480);
    EXPECT_EQ(log, (Log{ "direct:began:0@100,480", "direct:cancelled:0@100,480" }));
    log.clear();

    SpotLayer* leaver = SpotLayer::create("leaver", &log, CCRect(0, 0, 640, 960));
    leaver->setTouchPassThrough(true);
    scene->addChild(leaver);
    dispatcher()->addTargetedDelegate(leaver, -10, true);
    leaver->hook = [this, leaver](int phase) {
        if (phase == CCTOUCHMOVED) {
            dispatcher()->removeDelegate(leaver);
        }
    };
    touch(0, 5, 100, 480);
    touch(1, 5, 110, 480);
    touch(2, 5, 110, 480);
    EXPECT_EQ(log, (Log{ "leaver:began:0@100,480", "leaver:moved:0@110,480", "leaver:cancelled:0@110,480" }));
    log.clear();

    TouchSetLayer* sets = TouchSetLayer::create("sets", &log);
    scene->addChild(sets);
    dispatcher()->addStandardDelegate(sets, 0);
    touch(0, 5, 100, 480);
    touch(0, 6, 200, 480);
    dispatcher()->removeDelegate(sets);
    touch(2, 5, 100, 480);
    touch(2, 6, 200, 480);
    EXPECT_EQ(log, (Log{ "sets:began:1", "sets:began:1", "sets:cancelled:2" }));
}

// A touch held by a delegate of no scene when a transition starts (which
// turns dispatching off) still ends for it: cancelled, once, whether the
// finger lifts or the window hides mid-transition; touches begun meanwhile
// reach nobody.
TEST_F(SceneTest, ATouchHeldOffStageWhenATransitionStartsEndsCancelledDuringIt)
{
    for (int ending : { 2, 3 }) {
        SCOPED_TRACE(kScenePhase[ending]);
        Log log;
        director->runWithScene(CCScene::create());
        frame();
        SpotLayer* outsider = SpotLayer::create("outsider", &log, CCRect(0, 0, 640, 960));
        dispatcher()->addTargetedDelegate(outsider, -20, false);
        touch(0, 5, 100, 480);
        director->replaceScene(CCTransitionFade::create(1.0f, CCScene::create()));
        frame();
        ASSERT_FALSE(dispatcher()->isDispatchEvents());
        touch(0, 6, 200, 480);
        touch(1, 5, 110, 480);
        touch(ending, 5, 110, 480);
        touch(ending, 6, 200, 480);
        EXPECT_EQ(log, (Log{ "outsider:began:0@100,480", "outsider:cancelled:0@110,480" }));
        dispatcher()->removeDelegate(outsider);
    }
}


// One row of the touch switch's table: steps played on a scene "S" shown
// over a base scene, and what the taps meanwhile reached. The steps: "on"
// and "off" turn the subject's switch, "show" pushes S, "leave" pops it,
// "hold" keeps it past its leaving (a script's reference), "tap" is a touch
// began and ended, "press" and "lift" are its two halves.
struct SwitchRow {
    const char* name;
    std::vector<std::string> steps;
    Log heard;
};

// The touch switch acts when it changes, on the scene and on a layer of it:
// what is on stage answers the taps its switch allows, what left the stage
// answers none, a touch held when the switch goes off ends cancelled once,
// and the scene is freed once it has left and nothing else holds it.
TEST_F(SceneTest, TheTouchSwitchActsWhenItChangesAndALeavingSceneIsFreed)
{
    const std::vector<SwitchRow> rows = {
        { "off at enter, then on", { "off", "show", "tap", "on", "tap", "leave", "tap" },
          { "S:began", "S:ended", "base:began", "base:ended" } },
        { "on at enter, then off, then on", { "show", "tap", "off", "tap", "on", "tap", "leave" },
          { "S:began", "S:ended", "S:began", "S:ended" } },
        { "off when it leaves", { "show", "off", "leave", "tap" }, { "base:began", "base:ended" } },
        { "on after it left", { "show", "off", "hold", "leave", "on", "tap", "off", "on", "tap" },
          { "base:began", "base:ended", "base:began", "base:ended" } },
        { "off during a press", { "show", "press", "off", "lift", "on", "tap" },
          { "S:began", "S:cancelled", "S:began", "S:ended" } },
        { "off and on during a press", { "show", "press", "off", "on", "lift", "tap" },
          { "S:began", "S:cancelled", "S:began", "S:ended" } },
    };
    for (const char* subject : { "scene", "layer" }) {
        for (const SwitchRow& row : rows) {
            SCOPED_TRACE(std::string(subject) + ": " + row.name);
            Log heard;
            auto note = [&heard](const char* name) {
                return [&heard, name](int phase) { heard.push_back(std::string(name) + ":" + kScenePhase[phase]); };
            };
            CCScene* base = CCScene::create();
            SpotLayer* baseLayer = SpotLayer::create("base", &log, CCRect(0, 0, 640, 960));
            baseLayer->hook = note("base");
            base->addChild(baseLayer);
            if (director->getSceneStackSize() == 0) {
                director->runWithScene(base);
            } else {
                director->replaceScene(base);
            }
            frame();

            CCScene* scene = CCScene::create();
            SpotLayer* layer = SpotLayer::create("S", &log, CCRect(0, 0, 640, 960));
            layer->hook = note("S");
            scene->addChild(layer);
            std::shared_ptr<bool> gone = DeathWatch::attach(scene);
            CCNode* switched = std::string(subject) == "scene" ? static_cast<CCNode*>(scene) : layer;
            auto hold = std::make_unique<CCObjectHold>(scene); // until it is first shown
            std::unique_ptr<CCObjectHold> kept;
            for (const std::string& step : row.steps) {
                if (step == "on" || step == "off") {
                    switched->setTouchEnabled(step == "on");
                } else if (step == "show") {
                    director->pushScene(scene);
                    frame();
                    hold.reset();
                } else if (step == "leave") {
                    director->popScene();
                    frame();
                    frame();
                } else if (step == "hold") {
                    kept = std::make_unique<CCObjectHold>(scene);
                } else if (step == "tap" || step == "press") {
                    touch(0, 3, 320, 480);
                }
                if (step == "tap" || step == "lift") {
                    touch(2, 3, 320, 480);
                }
            }
            EXPECT_EQ(heard, row.heard);
            hold.reset();
            kept.reset();
            if (!*gone && scene->isRunning()) {
                director->popScene();
            }
            frame();
            frame();
            EXPECT_TRUE(*gone) << "the scene lives on once gone";
            EXPECT_EQ(dispatcher()->getTargetedHandlers()->count(), 1u) << "the base scene's entry alone";
            log.clear();
        }
    }
}

} // namespace
