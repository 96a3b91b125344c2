// Scene switches asked for while a transition is under way, a transition
// into a transition, and a switch whose scene the leaving scene's handlers
// drop, for every kind of transition the script library offers: the
// transition comes to its end first (with the one inside it), the switch
// then runs on a stack without it, and at rest every scene stands as a
// finished transition leaves it, heard each handler as often as it came on
// and left the stage, and nothing the stack does not hold lives on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CCCamera.h"
#include "CCDirector.h"
#include "actions/CCActionInterval.h"
#include "effects/CCGrid.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "layers_scenes_transitions_nodes/CCTransitionPageTurn.h"
#include "layers_scenes_transitions_nodes/CCTransitionProgress.h"
#include "support/DirectorTestSupport.h"
#include "support/NodeTestSupport.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

using namespace stage2d;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;
using stage2d_test::LoggingNode;
using stage2d_test::LoggingScene;

namespace {

struct SwitchKind {
    const char* name;
    std::function<CCTransitionScene*(CCScene*)> create;
};

template <class Transition>
SwitchKind switchKind(const char* name)
{
    return { name, [](CCScene* s) -> CCTransitionScene* { return Transition::create(1, s); } };
}

template <class Transition>
SwitchKind orientedSwitchKind(const char* name, tOrientation o)
{
    return { name, [o](CCScene* s) -> CCTransitionScene* { return Transition::create(1, s, o); } };
}

// Every transition the script library makes, with a duration of one second
// (the flips with the orientation scripts get by default, the page turn both
// ways).
const std::vector<SwitchKind>& everyTransitionKind()
{
    static const std::vector<SwitchKind> kinds = {
        switchKind<CCTransitionRotoZoom>("RotoZoom"),
        switchKind<CCTransitionJumpZoom>("JumpZoom"),
        switchKind<CCTransitionMoveInL>("MoveInL"),
        switchKind<CCTransitionMoveInR>("MoveInR"),
        switchKind<CCTransitionMoveInT>("MoveInT"),
        switchKind<CCTransitionMoveInB>("MoveInB"),
        switchKind<CCTransitionSlideInL>("SlideInL"),
        switchKind<CCTransitionSlideInR>("SlideInR"),
        switchKind<CCTransitionSlideInT>("SlideInT"),
        switchKind<CCTransitionSlideInB>("SlideInB"),
        switchKind<CCTransitionShrinkGrow>("ShrinkGrow"),
        orientedSwitchKind<CCTransitionFlipX>("FlipX", kCCTransitionOrientationRightOver),
        orientedSwitchKind<CCTransitionFlipY>("FlipY", kCCTransitionOrientationUpOver),
        orientedSwitchKind<CCTransitionFlipAngular>("FlipAngular", kCCTransitionOrientationRightOver),
        orientedSwitchKind<CCTransitionZoomFlipX>("ZoomFlipX", kCCTransitionOrientationRightOver),
        orientedSwitchKind<CCTransitionZoomFlipY>("ZoomFlipY", kCCTransitionOrientationUpOver),
        orientedSwitchKind<CCTransitionZoomFlipAngular>("ZoomFlipAngular", kCCTransitionOrientationRightOver),
        switchKind<CCTransitionFade>("Fade"),
        switchKind<CCTransitionCrossFade>("CrossFade"),
        switchKind<CCTransitionTurnOffTiles>("TurnOffTiles"),
        switchKind<CCTransitionSplitCols>("SplitCols"),
        switchKind<CCTransitionSplitRows>("SplitRows"),
        switchKind<CCTransitionFadeTR>("FadeTR"),
        switchKind<CCTransitionFadeBL>("FadeBL"),
        switchKind<CCTransitionFadeUp>("FadeUp"),
        switchKind<CCTransitionFadeDown>("FadeDown"),
        switchKind<CCTransitionProgressRadialCCW>("ProgressRadialCCW"),
        switchKind<CCTransitionProgressRadialCW>("ProgressRadialCW"),
        { "PageTurn", [](CCScene* s) -> CCTransitionScene* { return CCTransitionPageTurn::create(1, s, false); } },
        { "PageTurn backwards",
          [](CCScene* s) -> CCTransitionScene* { return CCTransitionPageTurn::create(1, s, true); } },
        switchKind<CCTransitionProgressHorizontal>("ProgressHorizontal"),
        switchKind<CCTransitionProgressVertical>("ProgressVertical"),
        switchKind<CCTransitionProgressInOut>("ProgressInOut"),
        switchKind<CCTransitionProgressOutIn>("ProgressOutIn"),
    };
    return kinds;
}

// How often a scene heard each handler.
struct Heard {
    int enter, enterDone, exitStart, exit, cleanup;
    bool operator==(const Heard& o) const
    {
        return enter == o.enter && enterDone == o.enterDone && exitStart == o.exitStart && exit == o.exit &&
            cleanup == o.cleanup;
    }
};

std::string describe(const Heard& h)
{
    std::ostringstream out;
    out << "enter " << h.enter << ", enterDone " << h.enterDone << ", exitStart " << h.exitStart << ", exit "
        << h.exit << ", cleanup " << h.cleanup;
    return out.str();
}

// The scenes and transitions of one sequence of switches, by name, watched
// for their end; the scenes log their handlers into the test's log.
class SwitchTest : public DirectorTest {
protected:
    using SwitchLog = std::vector<std::string>;

    // A small window: the pictures and grids the transitions draw through
    // cost less.
    void SetUp() override
    {
        DirectorTest::SetUp();
        view.setDesignResolutionSize(160, 240, kResolutionShowAll);
    }

    struct Watched {
        std::string name;
        CCObject* object;
        std::shared_ptr<bool> gone;
    };

    // A scene that logs as `name`, with a child that keeps an action running
    // (lost when the scene is cleaned up).
    LoggingScene* scene(const std::string& name)
    {
        LoggingScene* s = LoggingScene::create(name, logs.back().get());
        CCNode* pulse = CCNode::create();
        pulse->runAction(CCRepeatForever::create(CCRotateBy::create(1, 90)));
        s->addChild(pulse, 0, kPulseTag);
        watch(name, s);
        return s;
    }

    CCTransitionScene* transition(const SwitchKind& kind, CCScene* in, const std::string& name)
    {
        CCTransitionScene* t = kind.create(in);
        if (t) {
            watch(name, t);
        }
        return t;
    }

    // A switch a handler asks for, and what it makes of `model`, the stack
    // the calls are to leave.
    struct Action {
        const char* name;
        std::function<void()> ask;
    };
    std::vector<Action> switchesOf(std::vector<std::string>& model)
    {
        return {
            { "pops",
              [&model, this] {
                  model.pop_back();
                  director->popScene();
              } },
            { "replaces",
              [&model, this] {
                  model.back() = "Z";
                  director->replaceScene(scene("Z"));
              } },
            { "pops to the root",
              [&model, this] {
                  model.resize(1);
                  director->popToRootScene();
              } },
        };
    }

    void watch(const std::string& name, CCObject* object)
    {
        watched.push_back({ name, object, DeathWatch::attach(object) });
    }

    // The live object of that name (null when gone or never made).
    CCObject* live(const std::string& name)
    {
        for (const Watched& w : watched) {
            if (w.name == name && !*w.gone) {
                return w.object;
            }
        }
        return nullptr;
    }

    // A fresh scene "A" alone on the stack, with a log and a watch list of
    // their own (the scenes of the sequence before leave meanwhile).
    LoggingScene* startWithA()
    {
        watched.clear();
        logs.emplace_back(new SwitchLog());
        LoggingScene* a = scene("A");
        if (director->getSceneStackSize() == 0) {
            director->runWithScene(a);
        } else {
            director->popToRootScene();
            director->replaceScene(a);
        }
        settle();
        return a;
    }

    // The frame that enters a transition asked for, its actions' first step
    // and `at` seconds of its time.
    void toPoint(double at)
    {
        frame();
        frame(0);
        frame(at);
    }

    // The frame that makes a switch asked for, without moving a transition
    // on stage any further (its time would run before the switch), then
    // frames until no transition runs and no switch waits.
    void settle()
    {
        frame(0);
        for (int i = 0; i < 100 && (dynamic_cast<CCTransitionScene*>(director->getRunningScene()) ||
                                    director->getNextScene());
             ++i) {
            frame(0.5);
        }
        frame(0.5);
    }

    Heard heard(const std::string& name)
    {
        Heard h{};
        for (const std::string& entry : *logs.back()) {
            const std::string what = entry.substr(entry.find(':') + 1);
            if (entry.compare(0, name.size() + 1, name + ":") != 0) {
                continue;
            }
            h.enter += what == "enter";
            h.enterDone += what == "enterDone";
            h.exitStart += what == "exitStart";
            h.exit += what == "exit";
            h.cleanup += what == "cleanup";
        }
        return h;
    }

    // What is wrong with the stage once the switches settled: the stack must
    // hold the named scenes (bottom to top) and nothing else may live; each
    // of them must stand at rest with its own action, the top one alone on
    // stage; touches must be on and every scene must have heard its handlers
    // as often as given.
    std::vector<std::string> problems(const std::vector<std::string>& stack, const std::map<std::string, Heard>& counts)
    {
        std::vector<std::string> found;
        auto say = [&found](const std::string& what) { found.push_back(what); };

        if (director->getSceneStackSize() != stack.size()) {
            say("the stack holds " + std::to_string(director->getSceneStackSize()) + " scenes, not " +
                std::to_string(stack.size()));
        }
        for (const Watched& w : watched) {
            const bool kept = std::find(stack.begin(), stack.end(), w.name) != stack.end();
            if (!kept && !*w.gone) {
                say(w.name + " lives on");
            }
            if (kept && *w.gone) {
                say(w.name + " was freed");
            }
        }
        for (size_t i = 0; i < stack.size(); ++i) {
            CCScene* s = dynamic_cast<CCScene*>(live(stack[i]));
            if (!s) {
                continue;
            }
            const std::string& n = stack[i];
            const bool top = i + 1 == stack.size();
            if (top && director->getRunningScene() != s) {
                say(n + " is not on stage");
            }
            if (s->isRunning() != top) {
                say(n + (top ? " does not run" : " runs off stage"));
            }
            if (s->getPositionX() != 0 || s->getPositionY() != 0) {
                say(n + " stands at " + std::to_string(s->getPositionX()) + "," + std::to_string(s->getPositionY()));
            }
            if (s->getScaleX() != 1 || s->getScaleY() != 1) {
                say(n + " is scaled " + std::to_string(s->getScaleX()));
            }
            if (s->getRotation() != 0) {
                say(n + " is turned " + std::to_string(s->getRotation()));
            }
            float x = 0, y = 0, z = 0;
            s->getCamera()->getEyeXYZ(&x, &y, &z);
            if (x != 0 || y != 0 || z != FLT_EPSILON) {
                say(n + "'s camera is moved");
            }
            if (!s->isVisible()) {
                say(n + " is hidden");
            }
            if (s->getGrid() && s->getGrid()->isActive()) {
                say(n + " has its grid on");
            }
            CCNode* pulse = s->getChildByTag(kPulseTag);
            if (!pulse || pulse->numberOfRunningActions() != 1) {
                say(n + " lost its own action");
            }
        }
        if (!director->getTouchDispatcher()->isDispatchEvents()) {
            say("touches are off");
        }
        for (const auto& c : counts) {
            const Heard h = heard(c.first);
            if (!(h == c.second)) {
                say(c.first + " heard " + describe(h) + "; wanted " + describe(c.second));
            }
        }
        return found;
    }

    // What is wrong with what the scenes heard, for a stack of the named
    // scenes (bottom to top): a scene heard enter once more than exit while
    // on stage and as often otherwise, each enter and exit in full, and
    // cleanup never while the stack holds it, once when it left for good.
    std::vector<std::string> lifeProblems(const std::vector<std::string>& stack)
    {
        std::vector<std::string> found;
        for (const Watched& w : watched) {
            if (w.name[0] == 'T') {
                continue; // a transition: problems() wants it gone
            }
            const Heard h = heard(w.name);
            const bool onStage = !stack.empty() && stack.back() == w.name;
            const bool kept = std::find(stack.begin(), stack.end(), w.name) != stack.end();
            if (h.enter - h.exit != (onStage ? 1 : 0) || h.enterDone != h.enter || h.exitStart != h.exit ||
                (kept && h.cleanup != 0) || (!kept && h.cleanup > 1) || (!kept && h.enter > 0 && h.cleanup != 1)) {
                found.push_back(w.name + " heard " + describe(h) + (onStage ? " (on stage)" : kept ? " (kept)" : ""));
            }
        }
        return found;
    }

    // What is wrong with the order of what the scenes heard: none entered
    // after its cleanup; with evenUnentered, a scene of the sequence the
    // stack let go of heard its cleanup exactly once even if it never
    // entered (a transition dropped before it started lets go of nothing).
    std::vector<std::string> cleanupOrderProblems(const std::vector<std::string>& stack, bool evenUnentered)
    {
        std::vector<std::string> found;
        for (const Watched& w : watched) {
            if (w.name[0] == 'T') {
                continue;
            }
            const bool kept = std::find(stack.begin(), stack.end(), w.name) != stack.end();
            if (evenUnentered && !kept && heard(w.name).cleanup != 1) {
                found.push_back(w.name + " heard cleanup " + std::to_string(heard(w.name).cleanup) + " times");
            }
            bool cleaned = false;
            for (const std::string& entry : *logs.back()) {
                if (entry == w.name + ":cleanup") {
                    cleaned = true;
                } else if (cleaned && entry == w.name + ":enter") {
                    found.push_back(w.name + " entered after its cleanup");
                    break;
                }
            }
        }
        return found;
    }

    // Twenty sequences of forty random switches from "A" alone, each checked
    // once it settled; with handlersSwitch, a third of the scenes the steps
    // bring in get an exit or a cleanup handler that asks for one more.
    void playRandomSequences(bool handlersSwitch)
    {
        const std::vector<SwitchKind>& kinds = everyTransitionKind();
        const double steps[] = { 0, 1.0 / 60, 0.3, 0.7 };
        int failed = 0;
        const unsigned int kSequences = 20;
        for (unsigned int seed = 1; seed <= kSequences; ++seed) {
            startWithA();
            std::mt19937 rng(seed);
            auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
            std::vector<std::string> model{ "A" };
            std::string played;
            // the handlers of the sequence, disarmed at its end (scenes may live on)
            std::vector<std::shared_ptr<bool>> armed;
            int made = 0;
            // one switch; what it was, or "" for none
            std::function<std::string(bool)> ask = [&](bool fromHandler) -> std::string {
                const std::string name = "S" + std::to_string(++made);
                const int kindIndex = pick(0, static_cast<int>(kinds.size()) - 1);
                const SwitchKind* kind = pick(0, 2) ? &kinds[static_cast<size_t>(kindIndex)] : nullptr;
                auto make = [&]() -> CCScene* {
                    LoggingScene* s = scene(name);
                    if (handlersSwitch && !fromHandler && pick(0, 2) == 0) {
                        LoggingNode* handler = LoggingNode::create("handler", nullptr);
                        auto flag = std::make_shared<bool>(true);
                        armed.push_back(flag);
                        std::function<void()> once = [flag, &ask, &played, name] {
                            if (*flag) {
                                *flag = false;
                                const std::string what = ask(true);
                                if (!what.empty()) {
                                    played += " [" + name + "'s handler: " + what + "]";
                                }
                            }
                        };
                        (pick(0, 1) ? handler->onExitHook : handler->onCleanupHook) = once;
                        s->addChild(handler);
                    }
                    return kind ? static_cast<CCScene*>(transition(*kind, s, "T" + name)) : s;
                };
                const int op = pick(0, 10);
                std::string what;
                // (the model first: the call may run handlers that switch)
                if (op < 4) {
                    model.push_back(name);
                    director->pushScene(make());
                    what = "push " + name;
                } else if (op < 7) {
                    model.back() = name;
                    director->replaceScene(make());
                    what = "replace " + name;
                } else if (op < 9 && model.size() > 1) {
                    model.pop_back();
                    director->popScene();
                    what = "pop";
                    kind = nullptr;
                } else if (op == 9) {
                    model.resize(1);
                    director->popToRootScene();
                    what = "pop to root";
                    kind = nullptr;
                } else if (CCScene* top = dynamic_cast<CCScene*>(live(model.back()))) {
                    director->replaceScene(top);
                    what = "replace " + model.back() + " again";
                    kind = nullptr;
                }
                return what.empty() ? what : what + (kind ? std::string(" (") + kind->name + ")" : "");
            };
            for (int step = 1; step <= 40; ++step) {
                const std::string what = ask(false);
                if (!what.empty()) {
                    played += " " + what;
                }
                for (int frames = pick(0, 3); frames > 0; --frames) {
                    frame(steps[pick(0, 3)]);
                }
            }
            settle();
            for (const std::shared_ptr<bool>& flag : armed) {
                *flag = false;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ":" + played);
            failed += !expectAtRest(model, false);
        }
        EXPECT_EQ(failed, 0) << "of " << kSequences << " sequences";
    }

    // Expects the stage at rest on the named stack (problems, lifeProblems,
    // cleanupOrderProblems); whether it was.
    bool expectAtRest(const std::vector<std::string>& stack, bool evenUnentered)
    {
        std::vector<std::string> found = problems(stack, {});
        for (const std::string& p : lifeProblems(stack)) {
            found.push_back(p);
        }
        for (const std::string& p : cleanupOrderProblems(stack, evenUnentered)) {
            found.push_back(p);
        }
        std::string text;
        for (const std::string& p : found) {
            text += "\n  " + p;
        }
        EXPECT_TRUE(found.empty()) << text;
        return found.empty();
    }

    static constexpr int kPulseTag = 0x5057;
    std::vector<Watched> watched;
    // one a sequence; its scenes keep writing to it until they go
    std::vector<std::unique_ptr<SwitchLog>> logs;
};

// One way to interrupt a transition, and the stage it must leave.
struct Interruption {
    const char* name;
    // plays it with a kind of transition, from "A" alone on the stack; a
    // switch asked for while a transition runs comes `at` seconds into it
    std::function<void(const SwitchKind&, double at)> play;
    std::vector<std::string> stack;
    std::map<std::string, Heard> counts;
    // whether it cuts a transition short, at `at`; else it plays once
    bool timed = true;
};

class InterruptedTransitionTest : public SwitchTest {
protected:
    std::vector<Interruption> interruptions()
    {
        return {
            { "a pop",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(transition(k, scene("B"), "T"));
                  toPoint(at);
                  director->popScene();
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "B", { 1, 1, 1, 1, 1 } } } },
            { "a push then a pop",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(transition(k, scene("B"), "T"));
                  toPoint(at);
                  director->pushScene(scene("C"));
                  settle();
                  director->popScene();
                  settle();
              },
              { "A", "B" },
              { { "A", { 1, 1, 1, 1, 0 } }, { "B", { 2, 2, 1, 1, 0 } }, { "C", { 1, 1, 1, 1, 1 } } } },
            { "a second transition, pushed",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(transition(k, scene("B"), "T1"));
                  toPoint(at);
                  director->pushScene(transition(k, scene("C"), "T2"));
                  settle();
                  director->popScene();
                  settle();
              },
              { "A", "B" },
              { { "A", { 1, 1, 1, 1, 0 } }, { "B", { 2, 2, 1, 1, 0 } }, { "C", { 1, 1, 1, 1, 1 } } } },
            { "a second transition from the in scene's enter handler",
              [this](const SwitchKind& k, double) {
                  LoggingScene* b = scene("B");
                  LoggingNode* node = LoggingNode::create("enters", nullptr);
                  node->onEnterHook = [this, k] { director->replaceScene(transition(k, scene("C"), "T2")); };
                  b->addChild(node);
                  director->replaceScene(transition(k, b, "T1"));
                  settle();
              },
              { "C" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 1, 1, 1 } }, { "C", { 1, 1, 0, 0, 0 } } },
              false },
            { "the same scene again",
              [this](const SwitchKind& k, double at) {
                  LoggingScene* b = scene("B");
                  director->replaceScene(transition(k, b, "T1"));
                  toPoint(at);
                  director->replaceScene(transition(k, b, "T2"));
                  settle();
              },
              { "B" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 0, 0, 0 } } } },
            { "a skip to its own in scene",
              [this](const SwitchKind& k, double at) {
                  LoggingScene* b = scene("B");
                  director->replaceScene(transition(k, b, "T"));
                  toPoint(at);
                  director->replaceScene(b);
                  settle();
              },
              { "B" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 0, 0, 0 } } } },
            { "a second transition from the leaving scene's exit handler",
              [this](const SwitchKind& k, double) {
                  LoggingNode* node = LoggingNode::create("exits", nullptr);
                  node->onExitHook = [this, k] { director->replaceScene(transition(k, scene("C"), "T2")); };
                  static_cast<CCNode*>(live("A"))->addChild(node);
                  director->replaceScene(transition(k, scene("B"), "T1"));
                  settle();
              },
              { "C" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 1, 1, 1 } }, { "C", { 1, 1, 0, 0, 0 } } },
              false },
            { "a replace over it then a pop",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(transition(k, scene("B"), "T"));
                  toPoint(at);
                  director->replaceScene(scene("C"));
                  settle();
                  director->popScene();
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "B", { 1, 1, 1, 1, 1 } }, { "C", { 1, 1, 1, 1, 1 } } } },
            { "a pop to the root",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(scene("X"));
                  settle();
                  director->pushScene(transition(k, scene("B"), "T"));
                  toPoint(at);
                  director->popToRootScene();
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "X", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 1, 1, 1 } } } },
            // A transition whose in scene is a transition: both play, and the
            // inner one ends with the outer one, however long it is.
            { "a transition around a slide",
              [this](const SwitchKind& k, double) {
                  director->replaceScene(transition(k, slide(scene("B"), "Tin"), "T"));
                  settle();
              },
              { "B" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 0, 0, 0 } } },
              false },
            { "a slide around a transition",
              [this](const SwitchKind& k, double) {
                  director->replaceScene(slide(transition(k, scene("B"), "Tin"), "T"));
                  settle();
              },
              { "B" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 1, 1, 0, 0, 0 } } },
              false },
            { "a transition around a slide, pushed, then a pop",
              [this](const SwitchKind& k, double) {
                  director->pushScene(transition(k, slide(scene("B"), "Tin"), "T"));
                  settle();
                  director->popScene();
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "B", { 1, 1, 1, 1, 1 } } },
              false },
            { "a pop of a transition around a slide",
              [this](const SwitchKind& k, double at) {
                  director->pushScene(transition(k, slide(scene("B"), "Tin"), "T"));
                  toPoint(at);
                  director->popScene();
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "B", { 1, 1, 1, 1, 1 } } } },
            // The scene a switch brings in, dropped by the leaving scene's exit
            // handler: it heard its cleanup there, and never enters.
            { "a replace of the scene coming in, from the leaving scene's exit handler",
              [this](const SwitchKind& k, double) {
                  LoggingNode* node = LoggingNode::create("exits", nullptr);
                  node->onExitHook = [this, k] { director->replaceScene(transition(k, scene("C"), "T")); };
                  static_cast<CCNode*>(live("A"))->addChild(node);
                  director->replaceScene(scene("B"));
                  settle();
              },
              { "C" },
              { { "A", { 1, 1, 1, 1, 1 } }, { "B", { 0, 0, 0, 0, 1 } }, { "C", { 1, 1, 0, 0, 0 } } },
              false },
            { "a pop of the scene coming in, from the leaving scene's exit handler",
              [this](const SwitchKind& k, double) {
                  LoggingScene* x = scene("X");
                  LoggingNode* node = LoggingNode::create("exits", nullptr);
                  node->onExitHook = [this] { director->popScene(); };
                  x->addChild(node);
                  director->pushScene(transition(k, x, "T"));
                  settle();
                  director->replaceScene(scene("B"));
                  settle();
              },
              { "A" },
              { { "A", { 2, 2, 1, 1, 0 } }, { "X", { 1, 1, 1, 1, 1 } }, { "B", { 0, 0, 0, 0, 1 } } },
              false },
        };
    }

    // A slide in from the left of two seconds, twice a kind's time.
    CCTransitionScene* slide(CCScene* in, const std::string& name)
    {
        CCTransitionScene* t = CCTransitionSlideInL::create(2, in);
        if (t) {
            watch(name, t);
        }
        return t;
    }
};

} // namespace

// Each kind cut short at a quarter and at three quarters of its second, by
// every way that cuts it short; played once by the others.
TEST_F(InterruptedTransitionTest, EveryKindInterruptedEveryWayEndsAtRestWithNothingLeftOver)
{
    for (const Interruption& way : interruptions()) {
        for (const double at : way.timed ? std::vector<double>{ 0.25, 0.75 } : std::vector<double>{ 0 }) {
            std::ostringstream how;
            how << way.name;
            if (way.timed) {
                how << " at " << at << " s";
            }
            int failed = 0;
            for (const SwitchKind& kind : everyTransitionKind()) {
                SCOPED_TRACE(std::string(kind.name) + ", interrupted by " + how.str());
                startWithA();
                way.play(kind, at);
                const std::vector<std::string> found = problems(way.stack, way.counts);
                std::string text;
                for (const std::string& p : found) {
                    text += "\n  " + p;
                }
                EXPECT_TRUE(found.empty()) << text;
                failed += !found.empty();
            }
            if (failed) {
                ADD_FAILURE() << how.str() << ": " << failed << " of " << everyTransitionKind().size() << " kinds";
            }
        }
    }
}

// Random orders of pushes, replaces, pops and pops to the root, each through
// a transition of a random kind or none, the next one asked for at once, mid-
// way or after the end; every sequence settles with its scenes at rest,
// each having heard its handlers in full, and nothing left that the stack
// does not hold.
TEST_F(SwitchTest, RandomSwitchesThroughTransitionsEndAtRestWithNothingLeftOver)
{
    playRandomSequences(false);
}

// As above, with scenes whose exit or cleanup handler asks for a switch of
// its own, once: it is made on the stack as the calls left it.
TEST_F(SwitchTest, RandomSwitchesWithHandlersThatSwitchEndAtRestWithNothingLeftOver)
{
    playRandomSequences(true);
}

// A switch asked for from a handler of the scene leaving the stage, while a
// switch runs: its exit, or its cleanup once the stack let it go. It is
// made on the stack the switch left, and every scene is entered at most once
// each time it comes on stage, never after its cleanup, and hears its
// cleanup exactly once when the stack lets it go.
TEST_F(SwitchTest, ASwitchFromAnExitOrCleanupHandlerDuringASwitchIsOrderedAfterIt)
{
    // the stack the sequence is to leave, as the calls change it
    std::vector<std::string> model;
    const std::vector<Action> actions = switchesOf(model);
    auto in = [this](const SwitchKind* k, const std::string& name) -> CCScene* {
        return k ? static_cast<CCScene*>(transition(*k, scene(name), "T")) : scene(name);
    };
    // Each from "A", "X", "Y" with "Y" on stage; a pop and a pop to the root
    // through a transition are asked for while a push of one runs ("Back").
    struct Switch {
        const char* name;
        std::function<void(const SwitchKind*)> play;
    };
    const std::vector<Switch> switches = {
        { "a push",
          [&](const SwitchKind* k) {
              model.push_back("B");
              director->pushScene(in(k, "B"));
          } },
        { "a replace",
          [&](const SwitchKind* k) {
              model.back() = "B";
              director->replaceScene(in(k, "B"));
          } },
        { "a pop",
          [&](const SwitchKind* k) {
              if (k) {
                  model.push_back("B");
                  director->pushScene(in(k, "B"));
                  toPoint(0.25);
              }
              model.pop_back();
              director->popScene();
          } },
        { "a pop to the root",
          [&](const SwitchKind* k) {
              if (k) {
                  model.push_back("B");
                  director->pushScene(in(k, "B"));
                  toPoint(0.25);
              }
              model.resize(1);
              director->popToRootScene();
          } },
    };
    std::vector<const SwitchKind*> kinds{ nullptr };
    for (const SwitchKind& k : everyTransitionKind()) {
        kinds.push_back(&k);
    }
    int failed = 0;
    int sequences = 0;
    for (const Switch& sw : switches) {
        for (const Action& action : actions) {
            // (a pop on the root alone would end the director)
            if (std::string(sw.name) == "a pop to the root" && std::string(action.name) == "pops") {
                continue;
            }
            for (const bool fromCleanup : { false, true }) {
                for (const SwitchKind* k : kinds) {
                    const std::string how = std::string(sw.name) + (k ? std::string(" through ") + k->name : "") +
                        ", Y's " + (fromCleanup ? "cleanup" : "exit") + " handler " + action.name;
                    SCOPED_TRACE(how);
                    startWithA();
                    model = { "A", "X", "Y" };
                    director->pushScene(scene("X"));
                    settle();
                    LoggingScene* y = scene("Y");
                    LoggingNode* handler = LoggingNode::create("handler", nullptr);
                    // once, and not once the sequence is over (Y may live on)
                    auto armed = std::make_shared<bool>(true);
                    std::function<void()> once = [armed, ask = action.ask] {
                        if (*armed) {
                            *armed = false;
                            ask();
                        }
                    };
                    (fromCleanup ? handler->onCleanupHook : handler->onExitHook) = once;
                    y->addChild(handler);
                    director->pushScene(y);
                    settle();

                    sw.play(k);
                    settle();

                    failed += !expectAtRest(model, true);
                    ++sequences;
                    *armed = false;
                }
            }
        }
    }
    EXPECT_EQ(failed, 0) << "of " << sequences << " sequences";
}

// A transition into a transition, replaced or pushed, and a push asked for
// meanwhile (at once, or while both run): the switch to it first brings both
// to their end, which runs the handlers of the scene they take off the stage
// ("Y", exit and then cleanup) or the push runs those of the scene they
// bring in ("B"). A pop, replace or pop to the root asked for there is made
// on the stack the calls left, after the whole switch: the stage ends on the
// scene asked for last, every scene entered once each time it comes on
// stage and cleaned up once when the stack lets go of it, none freed while
// the stage names it.
TEST_F(SwitchTest, ASwitchFromAHandlerInsideANestedTransitionsEndIsOrderedAfterIt)
{
    std::vector<std::string> model;
    const std::vector<Action> actions = switchesOf(model);
    auto kind = [](const char* name) -> const SwitchKind& {
        for (const SwitchKind& k : everyTransitionKind()) {
            if (std::string(k.name) == name) {
                return k;
            }
        }
        throw std::runtime_error(name);
    };
    // (outer, inner): a fade around a flip, and pairs of the other families
    const std::vector<std::pair<const char*, const char*>> pairs = {
        { "Fade", "FlipX" },
        { "FlipX", "Fade" },
        { "SlideInL", "CrossFade" },
        { "PageTurn", "SplitCols" },
        { "ProgressRadialCCW", "TurnOffTiles" },
    };
    int failed = 0;
    int sequences = 0;
    for (const auto& pair : pairs) {
        const SwitchKind& outer = kind(pair.first);
        const SwitchKind& inner = kind(pair.second);
        for (const bool pushed : { false, true }) {
            for (const double at : { -1.0, 0.25 }) {
                for (const char* leaver : { "Y", "B" }) {
                    for (const bool fromCleanup : { false, true }) {
                        for (const Action& action : actions) {
                            const std::string how = std::string(pushed ? "a push of " : "a replace by ") + pair.first +
                                "(" + pair.second + "(B)), C pushed " +
                                (at < 0 ? std::string("at once") : "at " + std::to_string(at) + " s") + ", " + leaver +
                                "'s " + (fromCleanup ? "cleanup" : "exit") + " handler " + action.name;
                            SCOPED_TRACE(how);
                            startWithA();
                            model = { "A", "X", "Y" };
                            director->pushScene(scene("X"));
                            settle();
                            auto armed = std::make_shared<bool>(true);
                            auto withHandler = [&](LoggingScene* s) {
                                LoggingNode* handler = LoggingNode::create("handler", nullptr);
                                std::function<void()> once = [armed, ask = action.ask] {
                                    if (*armed) {
                                        *armed = false;
                                        ask();
                                    }
                                };
                                (fromCleanup ? handler->onCleanupHook : handler->onExitHook) = once;
                                s->addChild(handler);
                                return s;
                            };
                            LoggingScene* y = scene("Y");
                            director->pushScene(leaver[0] == 'Y' ? withHandler(y) : y);
                            settle();

                            LoggingScene* b = scene("B");
                            CCScene* nested = transition(outer, transition(inner, leaver[0] == 'B' ? withHandler(b) : b, "Tin"), "T");
                            if (pushed) {
                                model.push_back("B");
                                director->pushScene(nested);
                            } else {
                                model.back() = "B";
                                director->replaceScene(nested);
                            }
                            if (at >= 0) {
                                toPoint(at);
                            }
                            model.push_back("C");
                            director->pushScene(scene("C"));
                            settle();

                            failed += !expectAtRest(model, false);
                            ++sequences;
                            *armed = false;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failed, 0) << "of " << sequences << " sequences";
}

namespace {

// A layer over its whole scene that logs the Back key and the touches it
// hears as "<name>:back", "<name>:began", "<name>:ended", "<name>:cancelled".
class HearingLayer : public CCLayer {
public:
    static HearingLayer* create(const std::string& name, std::vector<std::string>* heard)
    {
        HearingLayer* layer = new HearingLayer();
        layer->init();
        layer->autorelease();
        layer->m_name = name;
        layer->m_heard = heard;
        layer->setTouchPassThrough(false);
        layer->setKeypadEnabled(true);
        return layer;
    }
    void keyBackClicked() override
    {
        m_heard->push_back(m_name + ":back");
        if (onBack) {
            onBack();
        }
    }
    void keyMenuClicked() override
    {
        m_heard->push_back(m_name + ":menu");
        if (onMenu) {
            onMenu();
        }
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        m_heard->push_back(m_name + ":began");
        return true;
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { m_heard->push_back(m_name + ":ended"); }
    void ccTouchCancelled(CCTouch*, CCEvent*) override { m_heard->push_back(m_name + ":cancelled"); }

    std::function<void()> onBack, onMenu;

private:
    std::string m_name;
    std::vector<std::string>* m_heard = nullptr;
};

} // namespace

// The scene a switch takes off the stage hears no key and no touch from the
// moment the switch is asked for: not before the frame that makes it, not
// during the transition it goes through (which only its in scene hears keys
// of), nor once the director's end is asked for; a touch it had taken ends
// for it with a cancel, there and then. The scene that takes the stage hears both once it is there;
// a key pressed before its frame waits for it.
TEST_F(SwitchTest, TheSceneASwitchTakesOffTheStageHearsNoKeyOrTouch)
{
    std::vector<std::string> heard;
    auto back = [this] { director->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked); };
    auto touch = [this](int phase) {
        int ids[1] = { 0 };
        float xs[1] = { 320 };
        float ys[1] = { 480 };
        if (phase == 0) {
            view.handleTouchesBegin(1, ids, xs, ys);
        } else {
            view.handleTouchesEnd(1, ids, xs, ys);
        }
    };
    auto take = [&heard] {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    };
    auto withLayer = [this, &heard](const std::string& name) {
        LoggingScene* s = scene(name);
        s->addChild(HearingLayer::create(name, &heard));
        return s;
    };

    startWithA();
    LoggingScene* title = withLayer("title");
    director->replaceScene(title);
    settle();
    back();
    touch(0);
    touch(2);
    EXPECT_EQ(take(), (std::vector<std::string>{ "title:back", "title:began", "title:ended" }));

    // a plain push: nothing between the call and the frame; the key waits
    // for the scene that comes
    touch(0);
    director->pushScene(withLayer("menu"));
    back();
    touch(2);
    touch(0);
    touch(2);
    EXPECT_EQ(take(), (std::vector<std::string>{ "title:began", "title:cancelled" }));
    frame();
    EXPECT_EQ(take(), (std::vector<std::string>{ "menu:back" }));
    back();
    EXPECT_EQ(take(), (std::vector<std::string>{ "menu:back" }));
    director->popScene();
    settle();
    take();

    // through a transition: only its in scene hears keys, and no scene a touch
    director->replaceScene(CCTransitionSlideInL::create(1, withLayer("play")));
    back();
    EXPECT_EQ(take(), std::vector<std::string>{}) << "asked for, not made yet";
    frame();
    EXPECT_EQ(take(), (std::vector<std::string>{ "play:back" })) << "held for the scene coming in";
    frame(0.25);
    back();
    touch(0);
    touch(2);
    EXPECT_EQ(take(), (std::vector<std::string>{ "play:back" }));
    settle();
    back();
    touch(0);
    touch(2);
    EXPECT_EQ(take(), (std::vector<std::string>{ "play:back", "play:began", "play:ended" }));

    // the last scene popped: the director ends, and its stage hears no more
    director->popScene();
    back();
    EXPECT_EQ(take(), std::vector<std::string>{});
}

// A key pressed between a switch's call and the frame that makes it waits
// for that frame and goes to the scene the switch brings in (through a
// transition: the scene it brings in, which alone hears keys meanwhile),
// for a push, a pop and a replace; every key is heard by one scene.
TEST_F(SwitchTest, AKeyPressedBeforeTheFrameOfASwitchIsHeardByTheSceneThatComes)
{
    std::vector<std::string> heard;
    auto key = [this](ccKeypadMSGType type) { director->getKeypadDispatcher()->dispatchKeypadMSG(type); };
    auto take = [&heard] {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    };
    auto withLayer = [this, &heard](const std::string& name) {
        LoggingScene* s = scene(name);
        s->addChild(HearingLayer::create(name, &heard));
        return s;
    };
    struct Switch {
        const char* name;
        std::function<void(CCScene*)> ask;
        // the scene that comes: the one asked for, or the one below
        bool below;
    };
    const std::vector<Switch> switches = {
        { "a push", [this](CCScene* s) { director->pushScene(s); }, false },
        { "a replace", [this](CCScene* s) { director->replaceScene(s); }, false },
        { "a pop", [this](CCScene*) { director->popScene(); }, true },
        { "a pop to the root", [this](CCScene*) { director->popToRootScene(); }, true },
    };
    const SwitchKind* slideKind = nullptr;
    for (const SwitchKind& k : everyTransitionKind()) {
        if (std::string(k.name) == "SlideInL") {
            slideKind = &k;
        }
    }
    ASSERT_NE(slideKind, nullptr);
    for (const Switch& sw : switches) {
        for (const bool through : { false, true }) {
            if (through && sw.below) {
                continue; // (a pop comes through no transition)
            }
            for (const ccKeypadMSGType type : { kTypeBackClicked, kTypeMenuClicked }) {
                const std::string how = std::string(sw.name) + (through ? " through a slide" : "") +
                    (type == kTypeBackClicked ? ", Back" : ", Menu");
                SCOPED_TRACE(how);
                startWithA();
                director->replaceScene(withLayer("root"));
                settle();
                director->pushScene(withLayer("top"));
                settle();
                take();

                LoggingScene* comes = withLayer("comes");
                sw.ask(through ? static_cast<CCScene*>(transition(*slideKind, comes, "T")) : comes);
                key(type);
                key(type);
                EXPECT_EQ(take(), std::vector<std::string>{}) << "asked for, not made yet";
                frame();
                const std::string who = sw.below ? "root" : "comes";
                const std::string what = type == kTypeBackClicked ? ":back" : ":menu";
                EXPECT_EQ(take(), (std::vector<std::string>{ who + what, who + what }));
                settle();
                key(type);
                EXPECT_EQ(take(), (std::vector<std::string>{ who + what }));
            }
        }
    }
}

// Menu opens a pop-up and Back closes it, the two pressed back to back
// between frames, six times: six pushes and six pops, and the title on
// stage at the end; as fast with a pop-up that comes in through a
// transition.
TEST_F(SwitchTest, APopUpOpenedAndClosedBetweenTwoFramesHearsItsBackKey)
{
    std::vector<std::string> heard;
    auto key = [this](ccKeypadMSGType type) { director->getKeypadDispatcher()->dispatchKeypadMSG(type); };
    for (const bool through : { false, true }) {
        SCOPED_TRACE(through ? "through a fade" : "at once");
        startWithA();
        LoggingScene* title = scene("title");
        HearingLayer* titleKeys = HearingLayer::create("title", &heard);
        int opened = 0;
        titleKeys->onMenu = [&, through] {
            LoggingScene* popUp = scene("popUp" + std::to_string(++opened));
            HearingLayer* popUpKeys = HearingLayer::create("popUp", &heard);
            popUpKeys->onBack = [this] { director->popScene(); };
            popUp->addChild(popUpKeys);
            director->pushScene(through ? static_cast<CCScene*>(CCTransitionFade::create(0.3f, popUp)) : popUp);
        };
        title->addChild(titleKeys);
        director->replaceScene(title);
        settle();
        heard.clear();
        for (int i = 0; i < 6; ++i) {
            key(kTypeMenuClicked);
            key(kTypeBackClicked);
            frame(0.1);
            frame(0.1);
        }
        settle();
        std::vector<std::string> wanted;
        for (int i = 0; i < 6; ++i) {
            wanted.push_back("title:menu");
            wanted.push_back("popUp:back");
        }
        EXPECT_EQ(heard, wanted);
        EXPECT_EQ(opened, 6);
        EXPECT_EQ(director->getSceneStackSize(), 1u);
        EXPECT_EQ(director->getRunningScene(), live("title"));
    }
}
