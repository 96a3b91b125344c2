/*
 * Checks what a control does once its own handler, or the game, removes, hides, moves or disables
 * it, and which touches a widget takes at all. The fixture supplies a running scene, and small
 * listener objects carry the deed of each case in a std::function that runs inside the control's
 * event. Tests drive the controls by setting values directly or by touch phases 0 to 3 (begin,
 * move, end, cancel), and run frames to let time pass. One test plays random steps and compares
 * the panel with a model after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlButton.h"
#include "GUI/CCControlExtension/CCControlColourPicker.h"
#include "GUI/CCControlExtension/CCControlHuePicker.h"
#include "GUI/CCControlExtension/CCControlPotentiometer.h"
#include "GUI/CCControlExtension/CCControlSaturationBrightnessPicker.h"
#include "GUI/CCControlExtension/CCControlSlider.h"
#include "GUI/CCControlExtension/CCControlStepper.h"
#include "GUI/CCControlExtension/CCControlSwitch.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "GUI/CCScrollView/CCTableView.h"
#include "ValueControlTestSupport.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "misc_nodes/CCProgressTimer.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "support/CCPointExtension.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"

// A control whose own value-changed handler removes it (its last owner
// gone), hides it or disables it, the change asked for as a script does
// (setValue, setOn, the hue picked): the control lives to the end of the
// call, every handler is heard once, and what follows is only what still
// applies (a stepper's repeat stops stepping a stepper disabled, hidden or
// removed).

using namespace stage2d;
using namespace stage2d::extension;

namespace control_handlers_test {

// Hears each value change and does what the game asks of it then.
class Listener : public CCObject {
public:
    // Counts before it acts, so the call is on record even when the deed removes the sender. The
    // cast is good because the listener is only ever registered on controls, which are nodes.
    void onChanged(CCObject* sender, CCControlEvent) {
        ++heard;
        if (then) {
            then(static_cast<CCNode*>(sender));
        }
    }
    int heard = 0;
    // Runs within the sender's own event call. Empty means that the change is only counted.
    std::function<void(CCNode*)> then;
};

class ControlHandlersTest : public stage2d_test::ValueControlTest {
protected:
    // The scene is started and a frame is run before a test adds its controls, so they join a
    // stage that is already running.
    void SetUp() override
    {
        stage2d_test::ValueControlTest::SetUp();
        scene = CCScene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override
    {
        listener->release();
        stage2d_test::ValueControlTest::TearDown();
        // The caches are cleared after the base teardown and before the temporary directory goes
        // with the fixture's members. Sprite frames, textures and paths from one test's generated
        // sheet would otherwise be found by the next test.
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCFileUtils::purgeFileUtils();
    }

    // The control on the stage, held by the scene alone (its making's pool
    // drained), its value-changed handler the listener's.
    void place(CCControl* control)
    {
        control->setPosition(ccp(100, 100));
        scene->addChild(control);
        control->addTargetWithActionForControlEvents(listener, cccontrol_selector(Listener::onChanged),
                                                     CCControlEventValueChanged);
        // The frame drains the autorelease pool, which leaves the scene as the only owner. Without
        // it the pool's reference would keep a removed control alive, and the removal would not
        // put its lifetime to the test.
        frame();
    }

    CCScene* scene = nullptr;
    // Made with a count of one that belongs to the fixture and is given up in TearDown.
    Listener* listener = new Listener();
    TempDir dir;
};

TEST_F(ControlHandlersTest, AControlRemovedHiddenOrDisabledByItsHandlerGoesOnSafely)
{
    makeColourPickerSheet(dir);
    // Each entry makes a fresh control and names one change that must send exactly one
    // value-changed event. Five controls with three deeds give fifteen passes.
    const struct {
        const char* what;
        std::function<CCControl*()> make;
        std::function<void(CCControl*)> change;
    } controls[] = {
        { "slider",
          [] {
              return CCControlSlider::create(blank(100, 20), blank(100, 20), blank(20, 20));
          },
          [](CCControl* c) { static_cast<CCControlSlider*>(c)->setValue(0.5f); } },
        { "switch",
          [] {
              return CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                             solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
          },
          [](CCControl* c) { static_cast<CCControlSwitch*>(c)->setOn(false); } },
        { "stepper", [] { return CCControlStepper::create(blank(50, 40), blank(50, 40)); },
          [](CCControl* c) { static_cast<CCControlStepper*>(c)->setValue(3); } },
        { "potentiometer",
          [] {
              CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
              CCControlPotentiometer* p = new CCControlPotentiometer();
              p->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer, blank(20, 20));
              p->autorelease();
              return p;
          },
          [](CCControl* c) { static_cast<CCControlPotentiometer*>(c)->setValue(0.5f); } },
        { "colour picker", [] { return CCControlColourPicker::create(); },
          [](CCControl* c) {
              CCControlColourPicker* picker = static_cast<CCControlColourPicker*>(c);
              // Calls the picker's own callback with its hue picker as the sender, which stands
              // for a hue being picked without having to find a touch point on the ring.
              picker->hueSliderValueChanged(picker->getHuePicker(), CCControlEventValueChanged);
          } },
    };
    const char* const games[] = { "removes it", "hides it", "disables it" };
    for (const auto& control : controls) {
        // The names are copied into std::string so that the comparisons with == below compare
        // text; on two char pointers they would compare addresses.
        for (const std::string game : games) {
            SCOPED_TRACE(std::string(control.what) + ": its handler " + game);
            CCControl* c = control.make();
            ASSERT_NE(c, nullptr);
            place(c);
            // The listener serves all passes, so its count starts again here, after place, and
            // anything sent while the control was being set up is left out.
            listener->heard = 0;
            listener->then = [&](CCNode* sender) {
                if (game == "removes it") {
                    // The scene's reference is the last one, so this drops it while the control is
                    // still inside the call that sends the event. The control has to last until
                    // that call returns.
                    sender->removeFromParentAndCleanup(true);
                } else if (game == "hides it") {
                    sender->setVisible(false);
                } else {
                    static_cast<CCControl*>(sender)->setEnabled(false);
                }
            };
            if (game == "removes it") {
                // After this call c may point to a freed object. That is why only the listener is
                // looked at and the removal below is skipped.
                control.change(c);
                EXPECT_EQ(listener->heard, 1);
                // (gone with the handler's removal)
                continue;
            }
            control.change(c);
            EXPECT_EQ(listener->heard, 1);
            // A hidden or disabled control still belongs to the scene, so c is good here and has
            // to be taken off the stage before the next pass.
            listener->then = nullptr;
            c->removeFromParentAndCleanup(true);
        }
    }
}

// A stepper held down repeats its steps: a handler that disables, hides or
// removes it at a step ends the repeat there.
TEST_F(ControlHandlersTest, AStepperHeldDownStopsRepeatingOnceItsHandlerDisablesHidesOrRemovesIt)
{
    const char* const games[] = { "disables it", "hides it", "hides its parent", "removes it" };
    for (const std::string game : games) {
        SCOPED_TRACE(std::string("its handler ") + game);
        CCLayer* panel = CCLayer::create();
        scene->addChild(panel);
        CCControlStepper* s = CCControlStepper::create(blank(50, 40), blank(50, 40));
        // With its corner at (100, 100) the stepper covers 100 to 200 across and 100 to 140 up.
        // The plus half begins at x = 150, so a finger at (180, 120) rests on it.
        s->setAnchorPoint(ccp(0, 0));
        s->setPosition(ccp(100, 100));
        panel->addChild(s);
        s->addTargetWithActionForControlEvents(listener, cccontrol_selector(Listener::onChanged),
                                               CCControlEventValueChanged);
        frame();
        // The value is read after the handler may have removed the stepper, so the test keeps a
        // reference of its own until the checks are done.
        s->retain();
        listener->heard = 0;
        listener->then = [&](CCNode* sender) {
            if (game == "disables it") {
                static_cast<CCControl*>(sender)->setEnabled(false);
            } else if (game == "hides it") {
                sender->setVisible(false);
            } else if (game == "hides its parent") {
                // The stepper's own flags still say visible and enabled in this case, so the
                // repeat can only end if the nodes above it are taken into account.
                panel->setVisible(false);
            } else {
                sender->removeFromParentAndCleanup(true);
            }
        };
        // held on the plus half
        touch(0, 180, 120);
        // Eighty frames of 0.05 are four seconds with the finger still down. A repeat that went on
        // would step many times in that span.
        for (int f = 0; f < 80; ++f) {
            frame(0.05);
        }
        EXPECT_EQ(listener->heard, 1) << "one step, then no more";
        EXPECT_DOUBLE_EQ(s->getValue(), 1);
        // The release is sent even though the stepper is turned off by now. It must neither add a
        // step nor send an event.
        touch(2, 180, 120);
        EXPECT_EQ(listener->heard, 1) << "no step at the release";
        EXPECT_DOUBLE_EQ(s->getValue(), 1);
        // The deed refers to this pass's panel and name, so it is cleared before they go.
        listener->then = nullptr;
        s->release();
        panel->removeFromParentAndCleanup(true);
        frame();
    }
}

// Names the events of a control as they come, and does the game's deed at
// the first event of a kind after the press ("|" marks it).
class DeedLog : public stage2d_test::EventLog {
public:
    void onEvent(CCObject* sender, CCControlEvent e)
    {
        // The name is logged before the deed is done, so the event that set it off stands in front
        // of the bar and is not taken for one that came after.
        EventLog::onEvent(sender, e);
        if (deed && (e & deedAt)) {
            // The deed is moved out of the member before it runs. An event that the deed itself
            // sends then finds no deed to repeat, and its name also lands in front of the bar.
            std::function<void(CCControl*)> now;
            now.swap(deed);
            now(static_cast<CCControl*>(sender));
            events.push_back("|");
        }
    }
    // A mask tested bit by bit, so it could name several events; 0 matches none.
    CCControlEvent deedAt = 0;
    std::function<void(CCControl*)> deed;
};

// A control held by a finger that its own handler (at the press, a step of
// its repeat, a move) or the game (between the press and the release)
// disables, hides or moves elsewhere: from then on the touch sends nothing,
// however it moves and ends; untouched, the same touch goes on acting.
TEST_F(ControlHandlersTest, ATouchOfAControlTurnedOffByItsHandlerOrTheGameSendsNothingMore)
{
    makeColourPickerSheet(dir);
    struct Kind {
        const char* what;
        std::function<CCControl*()> make;
        // where the finger goes down, moves twice and lifts (from the
        // control's bottom-left corner), and the frames it rests first
        CCPoint press, move1, move2;
        // The stepper rests for 20 frames of 0.05, one second, so that its repeat takes a step
        // before the finger moves. The other kinds move at once.
        int frames;
        // the event at which its handler acts
        CCControlEvent handlerAt;
    };
    const Kind kinds[] = {
        { "button",
          [] {
              CCControlButton* b = CCControlButton::create("Buy", "Arial", 24);
              b->setPreferredSize(CCSize(100, 40));
              return b;
          },
          ccp(50, 20), ccp(60, 20), ccp(65, 22), 0, CCControlEventTouchDown },
        { "stepper", [] { return CCControlStepper::create(blank(50, 40), blank(50, 40)); }, ccp(80, 20),
          ccp(85, 20), ccp(86, 21), 20, CCControlEventValueChanged },
        { "slider", [] { return CCControlSlider::create(blank(100, 20), blank(100, 20), blank(20, 20)); },
          ccp(20, 10), ccp(60, 10), ccp(80, 10), 0, CCControlEventValueChanged },
        { "potentiometer",
          [] {
              CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
              // Puts the dial in the middle of the 100 x 100 control. The points (50, 90), (90,
              // 50) and (50, 10) then lie 40 from its centre, at the top, the right and the
              // bottom, and each asks for another value.
              timer->setPosition(ccp(50, 50));
              CCControlPotentiometer* p = new CCControlPotentiometer();
              p->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer, blank(20, 20));
              p->autorelease();
              return p;
          },
          ccp(50, 90), ccp(90, 50), ccp(50, 10), 0, CCControlEventValueChanged },
        { "switch",
          [] {
              return CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                             solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
          },
          ccp(20, 20), ccp(30, 20), ccp(80, 20), 0, 0 },
        { "colour picker", [] { return CCControlColourPicker::create(); }, CCPointZero, CCPointZero, CCPointZero, 0,
          CCControlEventValueChanged },
    };
    // The case "nothing" is the yardstick: it shows that the same gesture does send events when
    // the control is left alone.
    const char* const deeds[] = { "nothing", "its handler disables it", "its handler hides it",
                                  "its handler hides its panel", "its handler moves it to another panel",
                                  "the game disables it" };
    for (const Kind& kind : kinds) {
        for (const std::string deed : deeds) {
            // rfind from position 0 matches only at the start of the text, so "nothing" and "the
            // game disables it" both give false.
            const bool byHandler = deed.rfind("its handler", 0) == 0;
            if (byHandler && !kind.handlerAt) {
                continue; // (a switch sends nothing before the release)
            }
            SCOPED_TRACE(std::string(kind.what) + ": " + deed);
            CCLayer* panel = CCLayer::create();
            CCLayer* other = CCLayer::create();
            scene->addChild(panel);
            scene->addChild(other);
            CCControl* c = kind.make();
            ASSERT_NE(c, nullptr);
            // With the anchor at the corner and the control at (100, 100), the kind's points are
            // plain offsets: the button's press at (50, 20) lands on (150, 120).
            c->setAnchorPoint(CCPointZero);
            c->setPosition(ccp(100, 100));
            panel->addChild(c);
            DeedLog* names = new DeedLog();
            c->addTargetWithActionForControlEvents(names, cccontrol_selector(DeedLog::onEvent), 0x1ff);
            frame();
            // One function does the deed for both sides: the control's handler calls it from
            // inside an event, and the game calls it between the press and the first move.
            std::function<void(CCControl*)> doIt = [&](CCControl* sender) {
                if (deed.find("disables it") != std::string::npos) {
                    sender->setEnabled(false);
                } else if (deed.find("hides its panel") != std::string::npos) {
                    // This case has to be tried before the plain hiding, since "hides its panel"
                    // also contains "hides it".
                    panel->setVisible(false);
                } else if (deed.find("hides it") != std::string::npos) {
                    sender->setVisible(false);
                } else if (deed.find("moves it") != std::string::npos) {
                    // The panel is the control's only owner after the frame above, so removing it
                    // would free it before the other panel could take it. Passing false keeps its
                    // actions and timers, so the move itself does not clean away a repeat.
                    CCObjectHold hold(sender);
                    sender->removeFromParentAndCleanup(false);
                    other->addChild(sender);
                }
            };
            // The points are worked out before the touch begins, so the finger follows the same
            // path whatever the deed does to the control.
            CCPoint press = c->convertToWorldSpace(kind.press);
            CCPoint move1 = c->convertToWorldSpace(kind.move1);
            CCPoint move2 = c->convertToWorldSpace(kind.move2);
            if (CCControlColourPicker* picker = dynamic_cast<CCControlColourPicker*>(c)) {
                // the colour picker's touches are its square's (on top),
                // on the part of its round art within the picker's box
                CCControlSaturationBrightnessPicker* square = picker->getcolourPicker();
                const CCSize size = square->getBackground()->boundingBox().size;
                // Half of the art's size added to its start position gives its middle. The three
                // offsets from there are all different, so each phase of the touch asks for
                // another colour.
                const CCPoint middle = ccpAdd(square->getStartPos(), ccp(size.width / 2, size.height / 2));
                press = square->convertToWorldSpace(ccpAdd(middle, ccp(17, 17)));
                move1 = square->convertToWorldSpace(ccpAdd(middle, ccp(22, 22)));
                move2 = square->convertToWorldSpace(ccpAdd(middle, ccp(27, 12)));
            }
            if (byHandler) {
                // The deed is armed only now, just before the press, so nothing sent while the
                // control was set up can use it up.
                names->deedAt = kind.handlerAt;
                names->deed = doIt;
            }
            touch(0, press.x, press.y);
            for (int f = 0; f < kind.frames; ++f) {
                frame(0.05);
            }
            if (!byHandler && deed != "nothing") {
                // No event marks a deed done by the game, so the bar is put in by hand, before the
                // deed, and whatever the deed sends counts as coming after it.
                names->events.push_back("|");
                doIt(c);
            }
            touch(1, move1.x, move1.y);
            touch(1, move2.x, move2.y);
            touch(2, move2.x, move2.y);
            // One more second after the release, in which a repeat or timer still alive would show
            // itself.
            for (int f = 0; f < 20; ++f) {
                frame(0.05);
            }
            // Every name gets a space in front. "Down" followed by the bar gives " Down |", the
            // search finds " |" at 5, and the rest from there must be exactly " |".
            std::string heard;
            for (const std::string& name : names->take()) {
                heard += " " + name;
            }
            const size_t bar = heard.find(" |");
            if (deed == "nothing") {
                EXPECT_EQ(bar, std::string::npos);
                // If the untouched control were silent too, the silence after the bar in the other
                // cases would prove nothing.
                EXPECT_NE(heard, "") << "the touch acts";
            } else {
                // This has to end the test at once, because substr with npos as its start throws.
                ASSERT_NE(bar, std::string::npos) << "the deed was done:" << heard;
                EXPECT_EQ(heard.substr(bar), " |") << "nothing after the deed:" << heard;
            }
            names->deed = nullptr;
            c->removeFromParentAndCleanup(true);
            panel->removeFromParentAndCleanup(true);
            other->removeFromParentAndCleanup(true);
            names->release();
            frame();
        }
    }
}

// Hears every event of the controls and the menu items of a panel, and does
// at each what the seed's handlers do: nothing, or remove, hide, move or
// disable the widget, or remove or hide its panel.
class Doer : public CCObject {
public:
    // Control events and menu taps both lead to the one function, which tells the widgets apart by
    // their pointer.
    void onEvent(CCObject* sender, CCControlEvent) { heard(static_cast<CCNode*>(sender)); }
    void onTap(CCObject* sender) { heard(static_cast<CCNode*>(sender)); }
    // Called without a check, and an empty std::function throws. It is therefore set before the
    // first event of a seed and cleared only after the last touch.
    std::function<void(CCNode*)> heard;
};

// Random touches and value changes on a panel of a button, a slider, a
// switch, a stepper, a potentiometer and two menu items whose handlers of
// every event remove, hide, move or disable their widget or its panel. A
// widget the model has off the stage hears nothing, nor does a control from
// the finger's touch once a handler of that touch turned it off; the
// widgets are where, and as shown as, the model has them; nothing is read
// after it is freed.
TEST_F(ControlHandlersTest, HandlersThatRemoveHideMoveOrDisableTheirWidgetAtAnyEventLeaveThePanelAsItsModel)
{
    const char* const deeds[] = { "nothing", "remove it", "remove the panel", "hide it", "hide the panel",
                                  "move it", "disable it" };
    const int kDeeds = sizeof deeds / sizeof deeds[0];
    // The index is the widget's number throughout the test: 0 button, 1 slider, 2 switch, 3
    // stepper, 4 potentiometer, 5 and 6 menu items.
    const CCPoint places[] = { ccp(150, 150), ccp(150, 300), ccp(150, 450), ccp(150, 600),
                               ccp(420, 150), ccp(420, 450), ccp(420, 600) };
    const int kWidgets = sizeof places / sizeof places[0];
    Doer* doer = new Doer();
    // Stops at the first seed that fails, so the steps printed with the failure are those that led
    // to it.
    for (int seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        std::mt19937 random(static_cast<unsigned int>(seed * 7717));
        // The generator's numbers are laid down by the standard while those of the library's
        // distributions are not, so a plain remainder gives a seed the same steps with every
        // library.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
        std::string steps = "seed " + std::to_string(seed) + ":";
        // (the game keeps its panel to show it again)
        CCLayer* panel = CCLayer::create();
        panel->retain();
        scene->addChild(panel);
        CCMenu* menu = CCMenu::create();
        // A menu at the origin gives its items the same coordinates as the panel's children, so
        // the model needs only one kind of position.
        menu->setPosition(CCPointZero);
        panel->addChild(menu);
        std::vector<CCNode*> widgets;
        {
            CCControlButton* button = CCControlButton::create("OK", "Arial", 24);
            button->setPreferredSize(CCSize(100, 40));
            widgets.push_back(button);
            widgets.push_back(CCControlSlider::create(blank(100, 20), blank(100, 20), blank(20, 20)));
            widgets.push_back(CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                                      solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255)));
            CCControlStepper* stepper = CCControlStepper::create(blank(50, 40), blank(50, 40));
            widgets.push_back(stepper);
            CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
            timer->setPosition(ccp(50, 50));
            CCControlPotentiometer* pot = new CCControlPotentiometer();
            pot->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer, blank(20, 20));
            pot->autorelease();
            widgets.push_back(pot);
            for (int i = 0; i < 2; ++i) {
                CCMenuItem* item = CCMenuItem::create(doer, menu_selector(Doer::onTap));
                // A bare item has no picture to take a size from, and without a size there would
                // be no area to tap.
                item->setContentSize(CCSize(80, 40));
                widgets.push_back(item);
            }
        }
        // the model: each widget's parent (its panel, or none), shown,
        // enabled and place; the panel's
        struct Model {
            // The widget's own flags only. When the panel is hidden, shown stays true here and
            // panelShown tells of the panel.
            bool on = true, shown = true, enabled = true;
            CCPoint at;
        };
        std::vector<Model> model(kWidgets);
        bool panelOn = true, panelShown = true;
        std::vector<int> deedOf(kWidgets);
        for (int i = 0; i < kWidgets; ++i) {
            CCNode* w = widgets[i];
            // The test's own reference keeps a widget alive after its handler removes it, so it
            // can be checked and put back. It is given up at the end of the seed.
            w->retain();
            w->setPosition(places[i]);
            model[i].at = places[i];
            if (CCControl* c = dynamic_cast<CCControl*>(w)) {
                c->addTargetWithActionForControlEvents(doer, cccontrol_selector(Doer::onEvent), 0x1ff);
                panel->addChild(c);
            } else {
                menu->addChild(w);
            }
            // A widget has the same deed for the whole seed; chance decides at which of its events
            // it is done.
            deedOf[i] = pick(kDeeds);
            steps += " [" + std::to_string(i) + ": " + deeds[deedOf[i]] + "]";
        }
        // A node that is not in the list gives kWidgets, which the handler's first check refuses
        // before it is used as an index.
        auto indexOf = [&](CCNode* w) {
            return static_cast<int>(std::find(widgets.begin(), widgets.end(), w) - widgets.begin());
        };
        auto parentOf = [&](int i) { return i >= 5 ? static_cast<CCNode*>(menu) : static_cast<CCNode*>(panel); };
        // Limits how many deeds the handlers may do in one step. It is set to 2 before each step
        // and counted down by each deed.
        int budget = 0;
        // a step of the finger (not the game's value changes), and the
        // controls a handler of its touch turned off
        bool fingerStep = false;
        std::vector<bool> turnedOff(kWidgets);
        // The checks come first, against the model as it stood when the event was sent; only then
        // may the deed change the stage and the model.
        doer->heard = [&](CCNode* w) {
            const int i = indexOf(w);
            ASSERT_LT(i, kWidgets);
            EXPECT_TRUE(model[i].on && panelOn) << "widget " << i << " heard off the stage\n" << steps;
            // Only controls are held to this. A menu item is never judged by its turnedOff entry.
            if (fingerStep && dynamic_cast<CCControl*>(w)) {
                EXPECT_FALSE(turnedOff[i]) << "widget " << i << " heard from a touch turned off\n" << steps;
            }
            // An event leads to a deed about one time in three, and no number is drawn once the
            // budget is spent.
            if (budget <= 0 || pick(3) != 0) {
                return;
            }
            --budget;
            const std::string deed = deeds[deedOf[i]];
            steps += " (" + std::to_string(i) + " " + deed + ")";
            if (fingerStep) {
                if (deed == "remove the panel" || deed == "hide the panel") {
                    // The panel takes every widget with it, so the finger's touch is over for all
                    // of them.
                    turnedOff.assign(kWidgets, true);
                } else if (deed == "remove it" || deed == "hide it" || (deed == "disable it" && model[i].enabled)) {
                    // Disabling counts only if the control was enabled. For one that is disabled
                    // already nothing changes, so a touch it has taken may still be heard. Moving
                    // a widget does not end its touch either.
                    turnedOff[i] = true;
                }
            }
            if (deed == "remove it") {
                w->removeFromParentAndCleanup(true);
                model[i].on = false;
            } else if (deed == "remove the panel") {
                panel->removeFromParentAndCleanup(true);
                panelOn = false;
            } else if (deed == "hide it") {
                w->setVisible(false);
                model[i].shown = false;
            } else if (deed == "hide the panel") {
                panel->setVisible(false);
                panelShown = false;
            } else if (deed == "move it") {
                // Three points to the right each time, while the finger stays where it was.
                model[i].at = ccp(model[i].at.x + 3, model[i].at.y);
                w->setPosition(model[i].at);
            } else if (deed == "disable it") {
                if (CCControl* c = dynamic_cast<CCControl*>(w)) {
                    c->setEnabled(false);
                } else {
                    static_cast<CCMenuItem*>(w)->setEnabled(false);
                }
                // Not undone within a seed: a widget that is disabled once stays so, unlike one
                // that is hidden or removed.
                model[i].enabled = false;
            }
        };
        bool down = false;
        CCPoint finger;
        for (int step = 0; step < 40 && !HasFailure(); ++step) {
            // the game puts the panel back as it was before each step
            // (a finger lifted first)
            if (!panelOn || std::any_of(model.begin(), model.end(), [](const Model& m) { return !m.on; })) {
                if (down) {
                    fingerStep = true;
                    // Marked as a finger step, so the cancel too must not be heard by a control
                    // already turned off. A handler may still act here on what is left of the last
                    // budget, which is why the panel and the widgets are put back after it.
                    touch(3, finger.x, finger.y);
                    fingerStep = false;
                    down = false;
                }
            }
            if (!panelOn) {
                scene->addChild(panel);
                panelOn = true;
            }
            panel->setVisible(true);
            panelShown = true;
            for (int i = 0; i < kWidgets; ++i) {
                if (!model[i].on) {
                    parentOf(i)->addChild(widgets[i]);
                    model[i].on = true;
                }
                // Shows the widget again but leaves turnedOff as it is: a finger still down must
                // not come back to life for a control that was hidden during its touch.
                widgets[i]->setVisible(true);
                model[i].shown = true;
            }
            budget = 2;
            // Values 0 to 2 are the finger's press, move and lift, 3 lets time pass, and 4 and 5
            // are changes made by the game.
            const int what = pick(6);
            // Frames count as the finger's doing as well, since the repeat of a held stepper sends
            // its events from them.
            fingerStep = what <= 3;
            if (what == 0 && !down) {
                const int i = pick(kWidgets);
                // The offset runs from -10 to 49 across and from -5 to 24 up, so a press may land
                // on the widget or just beside it.
                finger = ccp(model[i].at.x + pick(60) - 10, model[i].at.y + pick(30) - 5);
                steps += " press at " + std::to_string(i);
                // A new touch starts with no control turned off. This comes before the press, as
                // the press itself may already run a handler.
                turnedOff.assign(kWidgets, false);
                touch(0, finger.x, finger.y);
                down = true;
            } else if (what == 1 && down) {
                finger = ccp(finger.x + pick(41) - 20, finger.y + pick(21) - 10);
                steps += " move";
                touch(1, finger.x, finger.y);
            } else if (what == 2 && down) {
                // One lift in four is a cancel instead of a release.
                const bool cancel = pick(4) == 0;
                steps += cancel ? " cancel" : " release";
                touch(cancel ? 3 : 2, finger.x, finger.y);
                down = false;
            } else if (what == 3) {
                const int n = 1 + pick(10);
                steps += " frames " + std::to_string(n);
                for (int f = 0; f < n; ++f) {
                    frame(0.05);
                }
            } else if (what == 4) {
                const int i = pick(5);
                steps += " value of " + std::to_string(i);
                if (i == 1) {
                    static_cast<CCControlSlider*>(widgets[i])->setValue(pick(100) / 100.0f);
                } else if (i == 2) {
                    static_cast<CCControlSwitch*>(widgets[i])->setOn(pick(2) == 0);
                } else if (i == 3) {
                    static_cast<CCControlStepper*>(widgets[i])->setValue(pick(10));
                } else if (i == 4) {
                    static_cast<CCControlPotentiometer*>(widgets[i])->setValue(pick(100) / 100.0f);
                } else {
                    // A button has no value to set, so for index 0 the game sends one of its
                    // events directly.
                    static_cast<CCControl*>(widgets[i])->sendActionsForControlEvents(CCControlEventTouchUpInside);
                }
            } else if (what == 5) {
                const int i = 5 + pick(2);
                steps += " activate " + std::to_string(i);
                static_cast<CCMenuItem*>(widgets[i])->activate();
            } else {
                fingerStep = false;
                // The draw did not fit the finger, such as a press while it is down or a move
                // while it is up. Nothing was done, so there is nothing to check.
                continue;
            }
            fingerStep = false;
            SCOPED_TRACE(steps);
            // Comparing two truths catches both mistakes: a panel still on the stage that the
            // model has removed, and one gone that the model still has.
            EXPECT_EQ(panel->getParent() == scene, panelOn);
            EXPECT_EQ(panel->isVisible(), panelShown);
            for (int i = 0; i < kWidgets; ++i) {
                CCNode* w = widgets[i];
                EXPECT_EQ(w->getParent() == parentOf(i), model[i].on) << "widget " << i;
                EXPECT_EQ(w->isVisible(), model[i].shown) << "widget " << i;
                EXPECT_EQ(w->getPosition().x, model[i].at.x) << "widget " << i;
                // Controls and menu items each have their own isEnabled, so the widget's kind has
                // to be found first.
                const bool enabled = dynamic_cast<CCControl*>(w) ? static_cast<CCControl*>(w)->isEnabled()
                                                                  : static_cast<CCMenuItem*>(w)->isEnabled();
                EXPECT_EQ(enabled, model[i].enabled) << "widget " << i;
            }
        }
        if (down) {
            // The finger is lifted while the handler is still in place, since the cancel may send
            // events.
            touch(3, finger.x, finger.y);
        }
        doer->heard = nullptr;
        for (CCNode* w : widgets) {
            w->release();
        }
        panel->removeFromParentAndCleanup(true);
        panel->release();
        frame();
    }
    doer->release();
}

// A full-screen layer that counts the touches that reach it.
class Floor : public CCLayer {
public:
    static Floor* create()
    {
        Floor* floor = new Floor();
        floor->init();
        floor->autorelease();
        // The layer keeps the touches it gets. Its count goes up only for a touch that nothing
        // above it has taken.
        floor->setTouchPassThrough(false);
        return floor;
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        ++began;
        return true;
    }
    int began = 0;
};

// Twelve rows of 40 for a table view.
class Rows : public CCObject, public CCTableViewDataSource {
public:
    CCSize tableCellSizeForIndex(CCTableView*, unsigned int) override { return CCSize(200, 40); }
    // Uses an old cell again if the table has one to spare and makes a new one otherwise. The
    // cells stay empty, as only the touches on the table matter here.
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int) override
    {
        CCTableViewCell* cell = table->dequeueCell();
        return cell ? cell : CCTableViewCell::create();
    }
    // Twelve rows of 40 are 480 high, more than the 200 of the table's view, so there is content
    // beyond its edge.
    unsigned int numberOfCellsInTableView(CCTableView*) override { return 12; }
};

// Each widget over a full-screen touch layer takes the taps on what it
// draws, and only those: a tap just past any side or corner of its drawing
// reaches the layer.
TEST_F(ControlHandlersTest, EachWidgetTakesOnlyTheTouchesThatFallOnWhatItDraws)
{
    makeColourPickerSheet(dir);
    Rows* rows = new Rows();
    struct Kind {
        const char* what;
        // the widget, placed
        std::function<CCNode*()> make;
        // what it draws (GL points)
        CCRect drawn;
        // taps on it, and whether each changes its value
        std::vector<CCPoint> on;
        // True for the kinds where a single tap at the listed points must send a value change, not
        // just be taken.
        bool changes;
    };
    const Kind kinds[] = {
        { "button",
          [] {
              CCControlButton* b = CCControlButton::create("Buy", "Arial", 24);
              b->setPreferredSize(CCSize(100, 40));
              // The position is the button's centre, so 100 x 40 round (320, 480) gives the
              // rectangle from (270, 460) below.
              b->setPosition(ccp(320, 480));
              return b;
          },
          CCRect(270, 460, 100, 40), { ccp(275, 465), ccp(365, 495) }, false },
        // its thumb at the start hangs half out to the left
        { "slider",
          [] {
              CCControlSlider* s = CCControlSlider::create(blank(100, 20), blank(100, 20), blank(20, 20));
              // The bar runs from 270 to 370. The thumb is 20 wide and centred on the start, so it
              // reaches out to 260 and the drawing is 110 wide, not 100.
              s->setPosition(ccp(320, 480));
              return s;
          },
          CCRect(260, 470, 110, 20), { ccp(340, 480) }, true },
        { "switch",
          [] {
              CCControlSwitch* s = CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                                           solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
              s->setPosition(ccp(320, 480));
              return s;
          },
          CCRect(270, 460, 100, 40), { ccp(300, 480) }, true },
        { "stepper",
          [] {
              CCControlStepper* s = CCControlStepper::create(blank(50, 40), blank(50, 40));
              // The plus half starts at x = 320, so the tap at (360, 470) raises the value.
              s->setPosition(ccp(320, 480));
              return s;
          },
          CCRect(270, 460, 100, 40), { ccp(360, 470) }, true },
        // made as `create` makes it: its dial drawn round its position
        { "potentiometer",
          [] {
              CCControlPotentiometer* p = new CCControlPotentiometer();
              // The dial is given no position here, so it is centred on the control's own: 320 -
              // 50 = 270 and 480 - 50 = 430 are the corner of what is drawn.
              p->initWithTrackSprite_ProgressTimer_ThumbSprite(
                  blank(100, 100), CCProgressTimer::create(blank(100, 100)), blank(20, 20));
              p->autorelease();
              p->setPosition(ccp(320, 480));
              return p;
          },
          CCRect(270, 430, 100, 100), { ccp(290, 460), ccp(340, 510) }, false },
        // drawn round its position (its panel 160 here); a tap on its
        // square and one on its ring
        { "colour picker",
          [] {
              CCControlColourPicker* p = CCControlColourPicker::create();
              p->setPosition(ccp(100, 185));
              // Starts from a known full red, from which both the tap on the square and the one on
              // the ring must lead to another colour.
              p->setColor(ccc3(255, 0, 0));
              return p;
          },
          CCRect(20, 105, 160, 160), { ccp(80, 170), ccp(90, 250) }, true },
        { "edit box",
          [] {
              CCEditBox* b = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
              b->setPosition(ccp(320, 480));
              return b;
          },
          CCRect(220, 460, 200, 40), { ccp(230, 465) }, false },
        // 200 x 200 at (220, 380) onto 600 of content
        { "scroll view",
          [] {
              CCScrollView* v = CCScrollView::create(CCSize(200, 200));
              v->setDirection(kCCScrollViewDirectionVertical);
              v->setContentSize(CCSize(200, 600));
              // A scroll view is placed by its lower left corner, not its centre. Its content is
              // 600 high in a view of 200, so a tap just past the edge may lie over content that
              // is cut off, and must still go to the layer.
              v->setPosition(ccp(220, 380));
              return v;
          },
          CCRect(220, 380, 200, 200), { ccp(230, 570) }, false },
        { "table view",
          [rows] {
              CCTableView* t = CCTableView::create(rows, CCSize(200, 200));
              t->setPosition(ccp(220, 380));
              t->reloadData();
              return t;
          },
          CCRect(220, 380, 200, 200), { ccp(410, 390) }, false },
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        stage2d::test::LogCapture quiet;
        // The layer is added before the widget, so the widget lies above it and has the first
        // claim on a touch.
        Floor* floor = Floor::create();
        scene->addChild(floor);
        CCNode* widget = kind.make();
        ASSERT_NE(widget, nullptr);
        scene->addChild(widget);
        CCControl* control = dynamic_cast<CCControl*>(widget);
        if (control) {
            // Only controls send value changes. For the edit box, the scroll view and the table
            // the listener's count stays out of it.
            control->addTargetWithActionForControlEvents(listener, cccontrol_selector(Listener::onChanged),
                                                         CCControlEventValueChanged);
        }
        frame();

        const CCRect& r = kind.drawn;
        const float gap = 6;
        const float left = r.getMinX() - gap, right = r.getMaxX() + gap, midX = r.getMidX();
        const float bottom = r.getMinY() - gap, top = r.getMaxY() + gap, midY = r.getMidY();
        // The middles of the four sides and the four corners, each 6 points out. For the button
        // that is x = 264 or 376 and y = 454 or 506.
        const CCPoint outside[] = { ccp(left, midY),   ccp(right, midY), ccp(midX, bottom), ccp(midX, top),
                                    ccp(left, bottom), ccp(right, top),  ccp(left, top),    ccp(right, bottom) };
        int reached = 0;
        for (const CCPoint& p : outside) {
            const int before = floor->began;
            touch(0, p.x, p.y);
            // The finger is lifted before the next point is tried, so each tap is a new touch and
            // can add one to the layer's count.
            touch(2, p.x, p.y);
            reached += floor->began - before;
            EXPECT_EQ(floor->began, before + 1) << "a tap at (" << p.x << ", " << p.y << ") goes to the layer";
        }
        EXPECT_EQ(reached, 8);

        for (const CCPoint& p : kind.on) {
            const int before = floor->began;
            // The count runs on through all the kinds, so a change is judged against the value
            // just before the tap.
            const int changes = listener->heard;
            const ccColor3B colour = control ? control->getColor() : ccc3(0, 0, 0);
            touch(0, p.x, p.y);
            touch(2, p.x, p.y);
            EXPECT_EQ(floor->began, before) << "a tap at (" << p.x << ", " << p.y << ") is the widget's";
            if (kind.changes) {
                // Asks for more than before rather than exactly one more, as a tap may send more
                // than one change.
                EXPECT_GT(listener->heard, changes) << "a tap at (" << p.x << ", " << p.y << ") changes it";
            }
            if (dynamic_cast<CCControlColourPicker*>(widget)) {
                const ccColor3B now = control->getColor();
                EXPECT_TRUE(now.r != colour.r || now.g != colour.g || now.b != colour.b)
                    << "a tap at (" << p.x << ", " << p.y << ") picks another colour";
            }
        }
        if (CCEditBox* box = dynamic_cast<CCEditBox*>(widget)) {
            // A tap on the edit box may have opened its keyboard, so it is closed before the box
            // is taken off the stage.
            box->getImpl()->closeKeyboard();
        }
        widget->removeFromParentAndCleanup(true);
        floor->removeFromParentAndCleanup(true);
        frame();
    }
    // The table view was built on this source, so it is released only after the loop has removed
    // the table and run a frame.
    rows->release();
}

} // namespace control_handlers_test
