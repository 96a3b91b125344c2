// Every kind of widget that keeps a touch's state, and a script layer, held
// by a finger when its scene leaves the stage, in each way a scene leaves:
// it hears the touch cancelled once, holds nothing of it once back, and
// answers the next touch.

#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "LeavingSceneTestSupport.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace leaving_scene_test {

// Builds the table that both tests run through: a row holds a closure that makes a widget in a
// scene, where to press and drag it, how to count its cancels and describe what it still holds, a
// value to watch where it has one, and a check that it answers a fresh touch. The closures of a
// row meet in a shared cell: build stores the new widget there and the others read it, so build
// has to run first. The first test crosses the rows with the ways a scene can leave and return.
// The second takes the widget itself out of a scene that stays.
std::vector<Kind> LeavingSceneTest::kinds()
{
    std::vector<Kind> out;
    // The closures below copy this pointer, and its counters run on from row to row, so a check
    // compares a count with the one read just before its tap.
    Answers* log = answers;
    // each kind's widget of the row under way
    auto menu = std::make_shared<Heard<CCMenu>*>();
    // A cell and not a plain pointer: [=] copies the shared_ptr, so what build stores later is
    // seen by the row's other closures. A plain pointer would be copied as it stood while the
    // table was being made. The cells also outlive this call, as the closures own them.
    auto item = std::make_shared<CCMenuItem*>();
    auto scroll = std::make_shared<Heard<CCScrollView>*>();
    auto table = std::make_shared<Heard<CCTableView>*>();
    auto button = std::make_shared<Heard<CCControlButton>*>();
    auto stepper = std::make_shared<Heard<CCControlStepper>*>();
    auto slider = std::make_shared<Heard<CCControlSlider>*>();
    auto toggle = std::make_shared<Heard<CCControlSwitch>*>();
    auto pot = std::make_shared<Heard<CCControlPotentiometer>*>();
    auto hue = std::make_shared<Heard<CCControlHuePicker>*>();
    auto square = std::make_shared<Heard<CCControlSaturationBrightnessPicker>*>();
    auto box = std::make_shared<Heard<CCEditBox>*>();
    auto layer = std::make_shared<CCLayer*>();
    stage2d_test::RecordingScriptEngine* scripts = engine;

    // a menu of one item, 200 x 80 centred at (320, 480)
    out.push_back(Kind{ "menu",
                        [=](CCScene* scene) {
                            *item = CCMenuItem::create(log, menu_selector(Answers::tapped));
                            (*item)->setContentSize(CCSize(200, 80));
                            *menu = heard<CCMenu>([](Heard<CCMenu>* m) { return m->initWithArray(nullptr); });
                            (*menu)->addChild(*item);
                            // The item covers x 220..420 and y 440..520, so the press and both
                            // drag points stay inside it and it is still selected when the scene
                            // goes.
                            scene->addChild(*menu);
                        },
                        CCPoint(320, 480), CCPoint(330, 485), [=] { return (*menu)->cancels; },
                        [=] {
                            // An empty string means nothing is held. The words serve the failure
                            // message, which then tells which part of the state was left behind.
                            std::string s;
                            // The menu's tracking state and the item's selection are two separate
                            // things, and one could be cleared without the other, so both are
                            // looked at.
                            if ((*menu)->getState() != kCCMenuStateWaiting) {
                                s += "tracking ";
                            }
                            if ((*item)->isSelected()) {
                                s += "item selected";
                            }
                            return s;
                        },
                        nullptr,
                        [=] {
                            // Exactly one more is asked for, so a tap answered twice fails as well
                            // as one not answered.
                            const int before = log->taps;
                            tap(320, 480);
                            return log->taps == before + 1;
                        } });

    // a vertical list: 200 x 200 at (220, 380) onto 600 of content; the drag
    // takes it 80 past its end
    out.push_back(Kind{ "scroll view",
                        [=](CCScene* scene) {
                            *scroll = heard<CCScrollView>(
                                [](Heard<CCScrollView>* v) { return v->initWithViewSize(CCSize(200, 200)); });
                            (*scroll)->setDirection(kCCScrollViewDirectionVertical);
                            (*scroll)->setContentSize(CCSize(200, 600));
                            (*scroll)->setPosition(CCPoint(220, 380));
                            // With 200 of 600 showing, the offset's y rests between 200 - 600 =
                            // -400 and 0. An upward drag from 0 therefore leaves the content past
                            // its end when the touch is cut off, and it has to come back by
                            // itself.
                            scene->addChild(*scroll);
                        },
                        CCPoint(320, 400), CCPoint(320, 490), [=] { return (*scroll)->cancels; },
                        [=] { return scrollState(*scroll); }, nullptr,
                        [=] {
                            const float before = (*scroll)->getContentOffset().y;
                            // The step from 490 to 440 is 50 by itself, so the offset falls by
                            // more than 40 even if the first 10 points are spent on telling a drag
                            // from a tap.
                            dragOnce(CCPoint(320, 500), CCPoint(320, 490), CCPoint(320, 440));
                            return (*scroll)->getContentOffset().y < before - 40;
                        } });

    out.push_back(Kind{ "table view",
                        [=](CCScene* scene) {
                            *table = heard<CCTableView>([=](Heard<CCTableView>* t) {
                                // A failed init is passed on before the data source is set or any
                                // cell is asked for.
                                if (!t->initWithViewSize(CCSize(200, 200))) {
                                    return false;
                                }
                                t->setDataSource(log);
                                t->setDelegate(log);
                                // Reloading asks the data source for the cells and their sizes, so
                                // it has to follow setDataSource.
                                t->reloadData();
                                return true;
                            });
                            (*table)->setPosition(CCPoint(220, 380));
                            scene->addChild(*table);
                        },
                        CCPoint(320, 400), CCPoint(320, 490), [=] { return (*table)->cancels; },
                        [=] {
                            // A table can hold what a scroll view holds and a lit cell besides, so
                            // the two reports are joined.
                            std::string s = scrollState(*table);
                            // The highlight is counted through the delegate calls, so any count
                            // but 0 is reported.
                            if (log->lit != 0) {
                                s += " a cell highlighted";
                            }
                            return s;
                        },
                        nullptr,
                        [=] {
                            const float before = (*table)->getContentOffset().y;
                            // The same drag as the scroll view's: it shows that the list follows
                            // the finger again, which a tap on a cell would not.
                            dragOnce(CCPoint(320, 500), CCPoint(320, 490), CCPoint(320, 440));
                            return (*table)->getContentOffset().y < before - 40;
                        } });

    // 200 x 100 centred at (320, 480)
    out.push_back(Kind{ "control button",
                        [=](CCScene* scene) {
                            *button = heard<CCControlButton>([](Heard<CCControlButton>* b) {
                                return b->initWithBackgroundSprite(CCScale9Sprite::create());
                            });
                            (*button)->setPreferredSize(CCSize(200, 100));
                            (*button)->setPosition(CCPoint(320, 480));
                            (*button)->addTargetWithActionForControlEvents(
                                log, cccontrol_selector(Answers::upInside), CCControlEventTouchUpInside);
                            // The log hears of TouchUpInside alone, so its count goes up for a
                            // press that is also released on the button, not for a press that is
                            // cancelled.
                            scene->addChild(*button);
                        },
                        CCPoint(320, 480), CCPoint(325, 482), [=] { return (*button)->cancels; },
                        [=] { return pushedState(*button); },
                        nullptr,
                        [=] {
                            const int before = log->taps;
                            tap(320, 480);
                            return log->taps == before + 1;
                        } });

    // minus 270..320, plus 320..370, y 460..500; held on plus
    out.push_back(Kind{ "stepper",
                        [=](CCScene* scene) {
                            *stepper = heard<CCControlStepper>([](Heard<CCControlStepper>* s) {
                                return s->initWithMinusSpriteAndPlusSprite(blank(50, 40), blank(50, 40));
                            });
                            (*stepper)->setAnchorPoint(CCPoint(0, 0));
                            (*stepper)->setPosition(CCPoint(270, 460));
                            (*stepper)->setValue(12);
                            // From 12 there is room to step both ways within the stepper's default
                            // range of 0 to 100, so a repeat left running would show as a changed
                            // value and not be stopped at a limit.
                            scene->addChild(*stepper);
                        },
                        CCPoint(345, 480), CCPoint(346, 481), [=] { return (*stepper)->cancels; },
                        [=] {
                            // Held down, the stepper goes on stepping by itself, so a part still
                            // marked as touched matters here; the row's value closure catches the
                            // stepping itself.
                            return std::string((*stepper)->getTouchedPart() != kCCControlStepperPartNone ? "part touched"
                                                                                                        : "");
                        },
                        [=] { return (*stepper)->getValue(); },
                        [=] {
                            // Read afresh, since the interrupted press may already have moved the
                            // value from 12. At 345 the tap is 345 - 270 = 75 into the control,
                            // beyond the minus half's 50, so it adds one step.
                            const double before = (*stepper)->getValue();
                            tap(345, 480);
                            return (*stepper)->getValue() == before + 1;
                        } });

    // its bar 200 long from (220, 470)
    out.push_back(Kind{ "slider",
                        [=](CCScene* scene) {
                            *slider = heard<CCControlSlider>([](Heard<CCControlSlider>* s) {
                                return s->initWithSprites(blank(200, 20), blank(200, 20), blank(20, 30));
                            });
                            (*slider)->setAnchorPoint(CCPoint(0, 0));
                            (*slider)->setPosition(CCPoint(220, 470));
                            // (a slider made takes values up to 0 until told)
                            (*slider)->setMaximumValue(1);
                            // With a range of 0 to 1 the press at 270 stands for (270 - 220) / 200
                            // = 0.25 and the drag to 300 for 0.4.
                            scene->addChild(*slider);
                        },
                        CCPoint(270, 480), CCPoint(300, 480), [=] { return (*slider)->cancels; },
                        [=] { return selectedState(*slider, (*slider)->getThumbSprite()); },
                        [=] { return (*slider)->getValue(); },
                        [=] {
                            // The touch at 380 stands for (380 - 220) / 200 = 0.8, above the 0.4
                            // the earlier drag reached, so a slider that takes it must show a
                            // greater value.
                            const float before = (*slider)->getValue();
                            touch(0, 380, 480);
                            // Looked at while the finger is down, as the slider is selected just
                            // for that time. The result is kept and not returned at once, so the
                            // finger is lifted whatever it is.
                            const bool took = (*slider)->getValue() > before && (*slider)->isSelected();
                            touch(2, 380, 480);
                            return took && !(*slider)->isSelected();
                        } });

    // 100 x 40 centred at (320, 480); dragged towards off
    out.push_back(Kind{ "switch",
                        [=](CCScene* scene) {
                            *toggle = heard<CCControlSwitch>([](Heard<CCControlSwitch>* s) {
                                return s->initWithMaskSprite(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                                             solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
                            });
                            (*toggle)->setPosition(CCPoint(320, 480));
                            scene->addChild(*toggle);
                        },
                        CCPoint(330, 480), CCPoint(310, 480), [=] { return (*toggle)->cancels; },
                        [=] {
                            CCControlSwitchSprite* sprite = (*toggle)->getSwitchSprite();
                            std::string s;
                            // getColor gives the sprite's tint, not its pixels: the blue thumb has
                            // a red of 255 here too, until it is tinted grey for a touch.
                            if (sprite->getThumbSprite()->getColor().r != 255) {
                                s += "thumb grey ";
                            }
                            // The cancelled drag may have left the switch on or off, and either is
                            // accepted. What counts is that the thumb lies exactly where the
                            // present state puts it.
                            const float rest = (*toggle)->isOn() ? sprite->getOnPosition() : sprite->getOffPosition();
                            if (sprite->getSliderXPosition() != rest) {
                                s += "thumb between on and off";
                            }
                            return s;
                        },
                        nullptr,
                        [=] {
                            // Compared with the state just before and not with a fixed one,
                            // because the interrupted drag towards off may have changed it.
                            const bool before = (*toggle)->isOn();
                            tap(320, 480);
                            return (*toggle)->isOn() != before;
                        } });

    // a dial 100 x 100 from (270, 430), centred at (320, 480)
    out.push_back(Kind{ "potentiometer",
                        [=](CCScene* scene) {
                            *pot = heard<CCControlPotentiometer>([](Heard<CCControlPotentiometer>* p) {
                                CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
                                // The dial measures a touch's distance and angle from the timer's
                                // position, so the timer has to sit in the middle of the 100 x 100
                                // track. That is (320, 480) on screen; the press at (320, 520)
                                // lies 40 from it, inside the radius of 50.
                                timer->setPosition(CCPoint(50, 50));
                                return p->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer,
                                                                                         blank(20, 20));
                            });
                            (*pot)->setAnchorPoint(CCPoint(0, 0));
                            (*pot)->setPosition(CCPoint(270, 430));
                            (*pot)->setValue(0.5f);
                            // Half way along the range the dial can be turned either way without
                            // meeting a limit.
                            scene->addChild(*pot);
                        },
                        CCPoint(320, 520), CCPoint(350, 510), [=] { return (*pot)->cancels; },
                        [=] { return selectedState(*pot, (*pot)->getThumbSprite()); },
                        [=] { return (*pot)->getValue(); },
                        [=] {
                            const float before = (*pot)->getValue();
                            // A quarter turn from the top of the dial to its right side. The check
                            // asks for a different value, not a greater one, so it does not depend
                            // on which way the values run.
                            dragOnce(CCPoint(320, 520), CCPoint(330, 518), CCPoint(360, 480));
                            return (*pot)->getValue() != before && !(*pot)->isSelected();
                        } });

    // the colour picker's ring, its node space from (100, 100)
    out.push_back(Kind{ "colour picker's ring",
                        [=](CCScene* scene) {
                            // The picker takes a node to put its sprites in and does not keep them
                            // itself, so this sheet is added to the scene beside it.
                            CCNode* sheet = CCNode::create();
                            *hue = heard<CCControlHuePicker>(
                                [=](Heard<CCControlHuePicker>* h) { return h->initWithTargetAndPos(sheet, CCPointZero); });
                            (*hue)->setPosition(CCPoint(100, 100));
                            (*hue)->addTargetWithActionForControlEvents(log, cccontrol_selector(Answers::changed),
                                                                        CCControlEventValueChanged);
                            scene->addChild(*hue);
                            scene->addChild(sheet);
                        },
                        CCPoint(160, 100), CCPoint(100, 165), [=] { return (*hue)->cancels; },
                        [] { return std::string(); }, nullptr,
                        [=] {
                            // The ring shows no held state: its report is empty at any time, and
                            // the row's closing true lets the first test skip asking for one
                            // mid-touch. The cancel count and this one change per tap are what is
                            // checked. The tap is 60 from the node's origin, as the press was.
                            const int before = log->changes;
                            tap(160, 100);
                            return log->changes == before + 1;
                        },
                        true });

    // the colour picker's square, its middle at (145, 145)
    out.push_back(Kind{ "colour picker's square",
                        [=](CCScene* scene) {
                            // As for the ring, the sprites go to a node of their own, and the
                            // scene takes both.
                            CCNode* sheet = CCNode::create();
                            *square = heard<CCControlSaturationBrightnessPicker>(
                                [=](Heard<CCControlSaturationBrightnessPicker>* p) {
                                    return p->initWithTargetAndPos(sheet, CCPointZero);
                                });
                            (*square)->setPosition(CCPoint(100, 100));
                            (*square)->addTargetWithActionForControlEvents(log, cccontrol_selector(Answers::changed),
                                                                           CCControlEventValueChanged);
                            scene->addChild(*square);
                            scene->addChild(sheet);
                        },
                        CCPoint(145, 145), CCPoint(150, 150), [=] { return (*square)->cancels; },
                        [] { return std::string(); }, nullptr,
                        [=] {
                            // One change for the whole tap: a release that reported a second
                            // change would fail here.
                            const int before = log->changes;
                            tap(140, 140);
                            return log->changes == before + 1;
                        },
                        true });

    // 200 x 40 centred at (320, 480); a tap opens it
    out.push_back(Kind{ "edit box",
                        [=](CCScene* scene) {
                            // Lives to the end of the closure, so it captures what is logged while
                            // the box is made, placed and added.
                            stage2d::test::LogCapture quiet;
                            *box = heard<CCEditBox>([](Heard<CCEditBox>* b) {
                                return b->initWithSizeAndBackgroundSprite(CCSize(200, 40), CCScale9Sprite::create());
                            });
                            (*box)->setAnchorPoint(CCPoint(0.5f, 0.5f));
                            (*box)->setPosition(CCPoint(320, 480));
                            (*box)->setDelegate(log);
                            scene->addChild(*box);
                        },
                        CCPoint(320, 480), CCPoint(322, 481), [=] { return (*box)->cancels; },
                        [=] { return pushedState(*box); },
                        nullptr,
                        [=] {
                            stage2d::test::LogCapture quiet;
                            const int before = log->taps;
                            tap(320, 480);
                            // Taken before the keyboard is closed, since closing ends the editing
                            // and may call the delegate again.
                            const bool opened = log->taps == before + 1;
                            (*box)->getImpl()->closeKeyboard();
                            // The keyboard has been closed by now whether or not the box opened;
                            // left up, it could get in the way of the touches of later rows.
                            return opened;
                        } });

    // a script's touch layer, 200 x 200 at (220, 380); its events are those
    // since it was made (an earlier row's layer may have had its address)
    auto layerMade = std::make_shared<size_t>(0);
    // Counts the engine's recorded touch calls for the present layer in one phase. The layer is a
    // plain CCLayer with no cancel counter of its own, so the script calls stand in for one.
    auto phases = [scripts, layer, layerMade](int phase) {
        int n = 0;
        const std::vector<stage2d_test::ScriptCall>& calls = scripts->calls();
        // If 40 calls were on record when the layer was made, the count starts at index 40 and
        // older calls are never looked at.
        for (size_t i = *layerMade; i < calls.size(); ++i) {
            // The comparison adds 1 or 0. The name is tested first, so the arguments are read just
            // from touch calls, which have a pointer and a phase in these places.
            n += calls[i].name == "executeLayerTouchEvent" && calls[i].ptrAt(0) == *layer && calls[i].intAt(0) == phase;
        }
        return n;
    };
    out.push_back(Kind{ "script layer",
                        [=](CCScene* scene) {
                            *layerMade = scripts->calls().size();
                            *layer = CCLayer::create();
                            (*layer)->setContentSize(CCSize(200, 200));
                            (*layer)->setPosition(CCPoint(220, 380));
                            (*layer)->setTouchPassThrough(false);
                            (*layer)->registerScriptTouchHandler(77, false, 0, false);
                            // The start index was noted before the layer was created, so none of
                            // its own calls can fall before it.
                            scene->addChild(*layer);
                        },
                        CCPoint(320, 480), CCPoint(330, 470), [=] { return phases(CCTOUCHCANCELLED); },
                        [=] {
                            // Held, this is 1 - 0 - 0 = 1; once cancelled it is 1 - 0 - 1 = 0. A
                            // touch ended twice gives -1, which is reported too.
                            const int open = phases(CCTOUCHBEGAN) - phases(CCTOUCHENDED) - phases(CCTOUCHCANCELLED);
                            return std::string(open ? "a touch begun and not ended" : "");
                        },
                        nullptr,
                        [=] {
                            // Begin and end are counted apart, so a tap that begins but is then
                            // cancelled does not pass as an answer.
                            const int began = phases(CCTOUCHBEGAN);
                            const int ended = phases(CCTOUCHENDED);
                            tap(320, 480);
                            return phases(CCTOUCHBEGAN) == began + 1 && phases(CCTOUCHENDED) == ended + 1;
                        } });

    // the widgets, in the kinds' order
    const std::function<CCNode*()> widgets[] = {
        [=] { return *menu; },   [=] { return *scroll; }, [=] { return *table; }, [=] { return *button; },
        [=] { return *stepper; }, [=] { return *slider; }, [=] { return *toggle; }, [=] { return *pot; },
        [=] { return *hue; },    [=] { return *square; }, [=] { return *box; },   [=] { return *layer; },
    };
    // Rows and widgets are matched by position alone, so a new kind has to be put at the same
    // place in both. More widgets than rows makes at() throw; a row with no widget keeps an empty
    // function, and the second test passes over it.
    for (size_t i = 0; i < sizeof(widgets) / sizeof(widgets[0]); ++i) {
        out.at(i).widget = widgets[i];
    }
    // The closures that call tap or dragOnce also hold the fixture's this, so the table must not
    // outlive the test that asked for it.
    return out;
}

// Each kind held in each way: the cancel heard once, nothing held once
// back, no value moving by itself, and the next touch answered. The rows
// share one director; each builds its own scenes.
TEST_F(LeavingSceneTest, AWidgetHeldWhenItsSceneLeavesHearsOneCancelAndAnswersTheNextTouch)
{
    CCScene* home = CCScene::create();
    // A scene at the bottom of the stack gives kPop something to return to, and gives every row
    // the same place to start and end.
    director->runWithScene(home);
    frame();
    const std::vector<Kind> all = kinds();
    // The ways are walked as consecutive numbers that also index kWayNames, so a new one needs its
    // name at the same position.
    for (int way = kPush; way <= kReplaceByItself; ++way) {
        for (const Kind& kind : all) {
            SCOPED_TRACE(kind.name + std::string(", ") + kWayNames[way]);
            CCScene* scene = CCScene::create();
            CCScene* other = CCScene::create();
            // The director lets go of a scene it pops or replaces, and both scenes are
            // autoreleased. These holds keep them alive across the frames between leaving and
            // coming back.
            CCObjectHold holdScene(scene);
            CCObjectHold holdOther(other);
            kind.build(scene);
            Pusher* pusher = Pusher::create(other);
            // The key is listened for in its own way alone, so nothing else on stage changes under
            // the pusher in the others.
            pusher->setKeypadEnabled(way == kBackKey);
            scene->addChild(pusher);
            director->pushScene(scene);
            // The director puts a pushed scene on stage at the next frame, and until then its
            // widgets cannot be touched.
            frame();

            touch(0, kind.press.x, kind.press.y);
            touch(1, kind.drag.x, kind.drag.y);
            // The second move goes one point further, so a widget that spends the first on
            // starting a drag still gets one while dragging.
            touch(1, kind.drag.x, kind.drag.y + 1);
            // the widget has the touch
            if (!kind.stateless) {
                EXPECT_NE(kind.held(), "");
            }

            // The first ways change the scene from the test itself, between frames. The key and
            // the timer make the pusher do it from inside a callback, and the timer fires once, at
            // its next tick.
            switch (way) {
            case kPush: director->pushScene(other); break;
            case kPop: director->popScene(); break;
            case kReplace: director->replaceScene(other); break;
            case kTransition: director->replaceScene(CCTransitionFade::create(0.2f, other)); break;
            case kBackKey: ccDirectorHooks().keypadKey(1); break;
            case kTimer: pusher->schedule(schedule_selector(Pusher::push), 0, 0, 0); break;
            default: director->replaceScene(scene); break;
            }
            // A fatal failure inside a helper ends just that helper; the macro ends the test too,
            // so later checks do not run on the wrong scene.
            ASSERT_NO_FATAL_FAILURE(settleOn(way == kPop ? home : way == kReplaceByItself ? scene : other));
            frame();
            // the finger lifts while the scene is away
            touch(2, kind.drag.x, kind.drag.y + 1);

            // Whichever way is taken, the stack ends as home with the scene on top: a scene that
            // was covered is uncovered, one popped is pushed again, and one replaced replaces its
            // successor. Replaced by itself, it is already there.
            switch (way) {
            case kPush:
            case kBackKey:
            case kTimer: director->popScene(); break;
            case kPop: director->pushScene(scene); break;
            case kReplace:
            case kTransition: director->replaceScene(scene); break;
            default: break;
            }
            ASSERT_NO_FATAL_FAILURE(settleOn(scene));
            // a second on stage: a repeat left going would step meanwhile
            const double valueBack = kind.value ? kind.value() : 0;
            // Four frames of a quarter second make the second, time enough for a repeat to step or
            // a thumb to slide home.
            for (int i = 0; i < 4; ++i) {
                frame(0.25);
            }

            // The widget is new in this row, so its count began at 0 and 1 covers the leaving, the
            // late release and the return together.
            EXPECT_EQ(kind.cancels(), 1);
            EXPECT_EQ(kind.held(), "");
            if (kind.value) {
                EXPECT_EQ(kind.value(), valueBack) << "moved by itself";
            }
            // Comes last because it touches the widget again, which would upset the value and the
            // cancel count checked above.
            EXPECT_TRUE(kind.answers());

            // Takes the stack back to home alone, so the scene goes once its hold ends with this
            // pass of the loop.
            director->popScene();
            ASSERT_NO_FATAL_FAILURE(settleOn(home));
        }
    }
}

// Each widget and a script layer taken out of its scene mid-touch (the
// scene stays) and put back: it hears the touch cancelled once, when the
// finger lifts, its exit cleared what the touch left, nothing moves by
// itself, and it answers the next touch.
TEST_F(LeavingSceneTest, AWidgetTakenOutOfItsSceneMidTouchHearsOneCancelAndAnswersTheNextTouchOnceBack)
{
    CCScene* scene = CCScene::create();
    director->runWithScene(scene);
    frame();
    for (const Kind& kind : kinds()) {
        if (!kind.widget) {
            continue;
        }
        SCOPED_TRACE(kind.name);
        kind.build(scene);
        frame();
        // Can be asked for after build alone, as the cell is empty or holds the previous row's
        // widget before that.
        CCNode* widget = kind.widget();
        // The scene's reference goes with the removal, so without this hold the widget could be
        // freed before it is put back.
        CCObjectHold holdWidget(widget);
        touch(0, kind.press.x, kind.press.y);
        touch(1, kind.drag.x, kind.drag.y);
        touch(1, kind.drag.x, kind.drag.y + 1);

        // Noted before the removal, so a cancel sent at the exit and another at the release would
        // add up to two and fail.
        const int cancelsBefore = kind.cancels();
        // Without cleanup the widget keeps its actions and schedules, so one the touch started
        // could run on after the return; the value check below looks for that.
        widget->removeFromParentAndCleanup(false);
        frame();
        touch(2, kind.drag.x, kind.drag.y + 1);
        EXPECT_EQ(kind.cancels(), cancelsBefore + 1);
        scene->addChild(widget);
        // Read as soon as the widget is back, so the second that follows is measured from its
        // return.
        const double valueBack = kind.value ? kind.value() : 0;
        for (int i = 0; i < 4; ++i) {
            frame(0.25);
        }
        EXPECT_EQ(kind.held(), "");
        if (kind.value) {
            EXPECT_EQ(kind.value(), valueBack) << "moved by itself";
        }
        EXPECT_TRUE(kind.answers());
        // The next kind is built into this same scene, so everything goes, the pickers' sheets
        // included; a widget left here could take the next one's touches.
        scene->removeAllChildrenWithCleanup(true);
    }
}

} // namespace leaving_scene_test
