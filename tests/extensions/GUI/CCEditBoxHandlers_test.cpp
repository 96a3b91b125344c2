// Edit boxes whose handlers remove, hide, move or reopen them: editing ends
// once, nothing is done on a box that is gone, and the screen shows what is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"
#include "draw_nodes/CCDrawNode.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/linux/EAGLView.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"
#include "support/TextWork.h"
#include "text_input_node/CCIMEDispatcher.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace edit_box_handler_test {

using Names = std::vector<std::string>;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

// What a script's handler meets when it breaks an engine rule (e.g. changes
// the children of a node that walks them): a script error, which unwinds
// the handler to the engine's call of it.
struct ScriptError {
    std::string message;
};

// The recording engine, with the script host's answer to an engine
// assertion met inside a handler (`inHandler` > 0): a script error.
class ScriptingEngine : public RecordingScriptEngine {
public:
    bool handleAssert(const char* msg) override
    {
        if (inHandler > 0) {
            throw ScriptError{ msg ? msg : "" };
        }
        return RecordingScriptEngine::handleAssert(msg);
    }
    int inHandler = 0;
};

// Whether a player can see the node: it and its ancestors visible, in the
// running scene.
bool seen(CCNode* node)
{
    bool visible = node->isRunning();
    for (; node; node = node->getParent()) {
        visible = visible && node->isVisible();
    }
    return visible;
}

// A running scene with the platform view a player's taps and keys come
// through; edit boxes on dialogs (layers) in it. The script engine records
// the boxes' events and runs what a test hangs on them.
class EditBoxHandlerTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        engine = new ScriptingEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        engine->onCall = [this](const ScriptCall& call) {
            if (call.name == "executeEvent" && onEvent) {
                // as the script host's protected call
                ++engine->inHandler;
                try {
                    onEvent(call.intAt(0), call.stringAt(0));
                } catch (const ScriptError& error) {
                    scriptErrors.push_back(error.message);
                }
                --engine->inHandler;
            }
        };
        scene = CCScene::create();
        director->runWithScene(scene);
        frame();
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, 640, 960), kEAGLColorFormatRGBA8);
        context()->makeCurrent();
        CCEGLView* touches = CCEGLView::sharedOpenGLView();
        touches->setFrameSize(640, 960);
        touches->setDesignResolutionSize(640, 960, kResolutionShowAll);
        touches->setTouchDelegate(director->getTouchDispatcher());
    }

    void TearDown() override
    {
        onEvent = nullptr;
        engine->onCall = nullptr;
        CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
        if (d->getAttachedDelegate()) {
            d->detachDelegateWithIME(d->getAttachedDelegate());
        }
        CCEGLView::sharedOpenGLView()->setTouchDelegate(nullptr);
        m_pView->resignFirstResponder();
        m_pView->removeFromSuperview();
        DirectorTest::TearDown();
    }

    // A dialog on the scene holding a 200 x 40 box centred at (x, y), with
    // script handler `handler`; both held by the scene alone.
    CCEditBox* boxOnDialog(float x, float y, int handler, CCLayer** pDialog = nullptr)
    {
        stage2d::test::LogCapture quiet;
        CCLayer* dialog = CCLayer::create();
        CCEditBox* box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
        box->setAnchorPoint(CCPoint(0.5f, 0.5f));
        box->setPosition(CCPoint(x, y));
        box->registerScriptEditBoxHandler(handler);
        dialog->addChild(box);
        scene->addChild(dialog);
        if (pDialog) {
            *pDialog = dialog;
        }
        return box;
    }

    static CCEditBoxImplIOS* impl(CCEditBox* box) { return static_cast<CCEditBoxImplIOS*>(box->getImpl()); }

    // A player's tap at a design point (bottom-left origin).
    void tap(float x, float y)
    {
        stage2d::test::LogCapture quiet;
        const EAGLTouch finger = { 0, x, 960 - y };
        m_pView->touchesBegan(&finger, 1);
        m_pView->touchesEnded(&finger, 1);
    }

    void type(const char* text)
    {
        stage2d::test::LogCapture quiet;
        m_pView->insertText(text);
    }

    void backSpace()
    {
        stage2d::test::LogCapture quiet;
        m_pView->deleteBackward();
    }

    void step()
    {
        stage2d::test::LogCapture quiet;
        frame();
    }

    bool keyboardShown() const { return m_pView->isKeyboardShown(); }

    // The client's ordered end, before its exit function.
    void endTheGame()
    {
        stage2d::test::LogCapture quiet;
        m_pView->endEditing();
    }

    // The events handler `handler` heard, in order.
    Names events(int handler) const
    {
        Names out;
        for (const ScriptCall& call : engine->callsNamed("executeEvent")) {
            if (call.intAt(0) == handler) {
                out.push_back(call.stringAt(0));
            }
        }
        return out;
    }

    static int darkPixels(int x, int y, int w, int h) { return stage2d::test::darkPixels(x, y, w, h); }

    ScriptingEngine* engine = nullptr;
    std::vector<std::string> scriptErrors;
    // each event a box's script handler hears: (handler, name)
    std::function<void(int, const std::string&)> onEvent;
    CCScene* scene = nullptr;

private:
    EAGLView* m_pView = nullptr;
};

// A name entry closed when done: the "ended" or "return" handler removes
// the box or its dialog, the player pressing Return or tapping beside. The
// box hears each event once, in order, and is gone afterwards; the
// keyboard is down and a new box opens.
TEST_F(EditBoxHandlerTest, AHandlerThatRemovesItsBoxOrDialogEndsTheEditingOnce)
{
    const char* removers[] = { "ended", "return" };
    const char* ends[] = { "Return", "tap beside" };
    const char* removed[] = { "box", "dialog" };
    int handler = 10;
    for (const char* remover : removers) {
        for (const char* end : ends) {
            for (const char* what : removed) {
                SCOPED_TRACE(std::string(remover) + " removes the " + what + " at " + end);
                ++handler;
                CCLayer* dialog = nullptr;
                CCEditBox* box = boxOnDialog(320, 480, handler, &dialog);
                std::shared_ptr<bool> boxGone = DeathWatch::attach(box);
                std::shared_ptr<bool> dialogGone = DeathWatch::attach(dialog);
                step();
                onEvent = [&, handler](int h, const std::string& name) {
                    if (h == handler && name == remover) {
                        CCNode* node = std::string(what) == "box" ? static_cast<CCNode*>(box) : dialog;
                        node->removeFromParentAndCleanup(true);
                    }
                };
                tap(320, 480);
                // the player types in a later frame, the box held by its dialog alone
                step();
                ASSERT_TRUE(keyboardShown());
                type("Ann");
                if (std::string(end) == "Return") {
                    type("\n");
                } else {
                    tap(320, 100);
                }
                step();
                EXPECT_EQ(events(handler), (Names{ "began", "changed", "ended", "return" }));
                EXPECT_TRUE(*boxGone);
                EXPECT_EQ(*dialogGone, std::string(what) == "dialog");
                EXPECT_FALSE(keyboardShown());
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
                onEvent = nullptr;
                if (!*dialogGone) {
                    dialog->removeFromParentAndCleanup(true);
                }
            }
        }
    }
    // the game goes on: a new box opens and takes the keys
    CCEditBox* next = boxOnDialog(320, 480, 99);
    step();
    tap(320, 480);
    type("Bo\n");
    EXPECT_STREQ(next->getText(), "Bo");
    EXPECT_EQ(events(99), (Names{ "began", "changed", "ended", "return" }));
}

// The game ends (the window closed, a stop signal, os.exit) with a chat line
// open, "Unsaved" typed: it hears "ended" with its text and then "return",
// once each, though its "return" handler opens it again; the keyboard is
// down, and no box opens any more.
TEST_F(EditBoxHandlerTest, AnOpenBoxHearsTheGamesEndOnce)
{
    CCEditBox* box = boxOnDialog(320, 480, 11);
    CCEditBox* other = boxOnDialog(320, 300, 12);
    step();
    std::string textAtEnd;
    onEvent = [&](int h, const std::string& name) {
        if (h == 11 && name == "ended") {
            textAtEnd = box->getText();
        } else if (h == 11 && name == "return") {
            box->touchDownAction(box, CCControlEventTouchUpInside);
            other->touchDownAction(other, CCControlEventTouchUpInside);
        }
    };
    tap(320, 480);
    type("Unsaved");
    ASSERT_TRUE(keyboardShown());
    endTheGame();
    EXPECT_EQ(events(11), (Names{ "began", "changed", "ended", "return" }));
    EXPECT_EQ(events(12), Names{});
    EXPECT_EQ(textAtEnd, "Unsaved");
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(keyboardShown());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    // (the exit function's handlers, or a second end, change nothing)
    tap(320, 480);
    endTheGame();
    EXPECT_EQ(events(11).size(), 4u);
    EXPECT_STREQ(box->getText(), "Unsaved");
}

// The game hides or removes the panel of an open box: its editing ends
// once, the keys typed next reach nothing and the next tap reaches the
// game (it opens the other box).
TEST_F(EditBoxHandlerTest, ABoxHiddenOrRemovedWhileOpenEndsItsEditingOnce)
{
    struct Case {
        const char* name;
        std::function<void(CCEditBox*, CCLayer*)> act;
    } cases[] = {
        { "box hidden", [](CCEditBox* box, CCLayer*) { box->setVisible(false); } },
        { "dialog hidden", [](CCEditBox*, CCLayer* dialog) { dialog->setVisible(false); } },
        { "dialog removed", [](CCEditBox*, CCLayer* dialog) { dialog->removeFromParentAndCleanup(false); } },
    };
    int handler = 20;
    CCEditBox* other = boxOnDialog(320, 200, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handler;
        CCLayer* dialog = nullptr;
        CCEditBox* box = boxOnDialog(320, 480, handler, &dialog);
        CCObjectHold hold(dialog);
        step();
        tap(320, 480);
        type("Ann");
        c.act(box, dialog);
        step();
        type("x");
        backSpace();
        step();
        EXPECT_EQ(events(handler), (Names{ "began", "changed", "ended", "return" }));
        EXPECT_STREQ(box->getText(), "Ann");
        EXPECT_FALSE(box->getImpl()->isEditing());
        EXPECT_FALSE(impl(box)->getTextFieldView().getLabel()->isVisible());
        EXPECT_FALSE(keyboardShown());
        // the next tap is the game's
        tap(320, 200);
        EXPECT_TRUE(other->getImpl()->isEditing());
        type("\n");
        dialog->removeFromParentAndCleanup(true);
    }
}

// A box lifted onto another layer by its "began" handler stays open there:
// it takes the keys, a tap beside ends its editing once and hides its field,
// and a tap on it opens it again.
TEST_F(EditBoxHandlerTest, ABoxMovedByItsBeganHandlerEndsOnceAndOpensAgain)
{
    CCEditBox* box = boxOnDialog(320, 480, 30);
    CCLayer* above = CCLayer::create();
    scene->addChild(above, 10);
    step();
    bool moved = false;
    onEvent = [&](int h, const std::string& name) {
        if (h == 30 && name == "began" && !moved) {
            moved = true;
            CCObjectHold hold(box);
            box->removeFromParentAndCleanup(false);
            above->addChild(box);
        }
    };
    tap(320, 480);
    ASSERT_TRUE(moved);
    EXPECT_EQ(box->getParent(), above);
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(keyboardShown());
    type("Ann");
    EXPECT_STREQ(box->getText(), "Ann");

    tap(320, 100);
    step();
    EXPECT_EQ(events(30), (Names{ "began", "changed", "ended", "return" }));
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(keyboardShown());
    EXPECT_FALSE(impl(box)->getTextFieldView().getLabel()->isVisible());
    EXPECT_FALSE(impl(box)->getTextFieldView().getCaret()->isVisible());
    EXPECT_TRUE(impl(box)->getLabel()->isVisible());

    tap(320, 480);
    EXPECT_TRUE(box->getImpl()->isEditing());
    type("e\n");
    EXPECT_STREQ(box->getText(), "Anne");
    EXPECT_EQ(events(30).size(), 8u);
}

// A chat line that keeps the keyboard up: its "return" handler opens it
// again, and what is typed next is drawn (black text on white).
TEST_F(EditBoxHandlerTest, ABoxReopenedByItsReturnHandlerDrawsWhatIsTypedNext)
{
    scene->addChild(ColourQuad::create(ccc4f(1, 1, 1, 1), CCSize(640, 960)), -1);
    CCEditBox* box = boxOnDialog(320, 480, 40); // x 220 .. 420, y 460 .. 500
    box->setFontColor(ccBLACK);
    int reopened = 0;
    onEvent = [&](int h, const std::string& name) {
        if (h == 40 && name == "return" && reopened == 0) {
            ++reopened;
            box->touchDownAction(box, CCControlEventTouchUpInside);
        }
    };
    auto inBox = [this]() {
        step();
        return darkPixels(222, 462, 196, 36);
    };
    step();
    tap(320, 480);
    type("Gem");
    const int firstLine = inBox();
    EXPECT_GT(firstLine, 50);
    type("\n");
    ASSERT_EQ(reopened, 1);
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(keyboardShown());
    box->setText("");
    type("Gem");
    EXPECT_TRUE(impl(box)->getTextFieldView().getLabel()->isVisible());
    EXPECT_NEAR(inBox(), firstLine, 10) << "the second line is drawn as the first was";
    type("\n");
    // the second "began" comes from within the first "return"
    EXPECT_EQ(events(40), (Names{ "began", "changed", "ended", "return", "began", "changed", "ended", "return" }));
    EXPECT_FALSE(box->getImpl()->isEditing());
}

// Text wider than the largest texture is still drawn, while typed (its
// end) and after Return; a password shows one bullet a letter.
TEST_F(EditBoxHandlerTest, TextWiderThanATextureIsStillDrawn)
{
    scene->addChild(ColourQuad::create(ccc4f(1, 1, 1, 1), CCSize(640, 960)), -1);
    CCEditBox* box = boxOnDialog(320, 480, 50);
    box->setFontColor(ccBLACK);
    box->setFont("Helvetica", 40);
    auto inBox = [this]() {
        step();
        return darkPixels(222, 462, 196, 36);
    };
    step();
    tap(320, 480);
    type(std::string(700, 'W').c_str());
    EXPECT_GT(inBox(), 500) << "while typed";
    type("\n");
    EXPECT_STREQ(box->getText(), std::string(700, 'W').c_str());
    EXPECT_GT(inBox(), 500) << "after Return";
}

// Keys faster than frames (a held key, a burst a program types): each is
// heard once, in order, by the delegate and the script, and the text is
// drawn once a frame, however long it grows; a text wider than the largest
// texture says so once, while typed and after Return.
TEST_F(EditBoxHandlerTest, ABurstOfKeysIsDrawnOnceAFrame)
{
    struct Heard : CCEditBoxDelegate {
        void onEditBoxChanged(CCEditBox*, const std::string& text) override { texts.push_back(text); }
        void onEditBoxReturn(CCEditBox*) override {}
        Names texts;
    } heard;
    CCEditBox* box = boxOnDialog(320, 480, 51);
    box->setDelegate(&heard);
    box->setFont("Helvetica", 40);
    step();
    tap(320, 480);
    step();
    stage2d::test::LogCapture log;
    CCIMEDispatcher* keys = CCIMEDispatcher::sharedDispatcher();
    std::string typed;
    Names expected;
    // 700 letters in bursts of 100 a frame, the text past the largest
    // texture after 400 or so
    for (int burst = 0; burst < 7; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        const CCTextWorkCounts before = CCTextFont::workCounts();
        for (int key = 0; key < 100; ++key) {
            keys->dispatchInsertText("M", 1);
            typed += "M";
            expected.push_back(typed);
        }
        frame();
        // the whole text, and the halves of it tried until one renders;
        // one wider than the largest texture is measured, not drawn
        const CCTextWorkCounts work = stage2d::test::textWorkSince(before);
        EXPECT_LE(work.characters, 2 * typed.size()) << "drawn once";
        EXPECT_LE(work.glyphs, typed.size()) << "drawn once";
    }
    keys->dispatchInsertText("\n", 1);
    frame();
    EXPECT_EQ(heard.texts, expected);
    Names events = this->events(51);
    EXPECT_EQ(events.size(), 703u);
    events.erase(std::remove(events.begin(), events.end(), "changed"), events.end());
    EXPECT_EQ(events, (Names{ "began", "ended", "return" }));
    EXPECT_STREQ(box->getText(), typed.c_str());
    EXPECT_EQ(1, log.count("was not rendered")) << log.joined();
    box->setDelegate(nullptr);
}

} // namespace edit_box_handler_test

namespace edit_box_handler_test {

// Boxes whose handlers, at any event, remove, hide or move their box or its
// dialog, reopen it, open another box, close it or set its text, while the
// player taps, types and the game hides, shows and removes panels. Against
// a model of each box's editing: began, changed while open, ended, then
// return, each once per opening; at rest only an open box the player can see
// has the keyboard, and it shows its field; nothing is done on a box that
// is gone (the sanitizer watches).
TEST_F(EditBoxHandlerTest, RandomHandlersAgainstAModel)
{
    struct Box {
        CCEditBox* box = nullptr;
        std::shared_ptr<bool> gone;
        CCLayer* dialog = nullptr;
        std::shared_ptr<bool> dialogGone;
        int handler = 0;
        float y = 0;
    };
    enum Action { kRemoveBox, kRemoveDialog, kHideBox, kHideDialog, kMove, kReopen, kOpenOther, kClose, kSetText,
                  kActions };
    const float slots[] = { 150, 350, 550, 750 };

    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        engine->clear();
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        CCLayer* above = CCLayer::create();
        scene->addChild(above, 10);
        std::vector<Box> boxes;
        int nextHandler = 1000 * static_cast<int>(seed);
        auto alive = [&](const Box& b) { return !*b.gone; };
        auto addBox = [&]() {
            for (float y : slots) {
                bool taken = false;
                for (const Box& b : boxes) {
                    taken = taken || (alive(b) && b.y == y);
                }
                if (!taken) {
                    Box b;
                    b.handler = ++nextHandler;
                    b.y = y;
                    b.box = boxOnDialog(320, y, b.handler, &b.dialog);
                    b.gone = DeathWatch::attach(b.box);
                    b.dialogGone = DeathWatch::attach(b.dialog);
                    boxes.push_back(b);
                    return;
                }
            }
        };
        auto byHandler = [&](int handler) -> Box* {
            for (Box& b : boxes) {
                if (b.handler == handler && alive(b)) {
                    return &b;
                }
            }
            return nullptr;
        };
        auto act = [&](Box& b, int action) {
            stage2d::test::LogCapture quiet;
            switch (action) {
            case kRemoveBox: b.box->removeFromParentAndCleanup(true); break;
            case kRemoveDialog:
                if (!*b.dialogGone) {
                    b.dialog->removeFromParentAndCleanup(true);
                }
                break;
            case kHideBox: b.box->setVisible(false); break;
            case kHideDialog:
                if (!*b.dialogGone) {
                    b.dialog->setVisible(false);
                }
                break;
            case kMove: {
                CCObjectHold hold(b.box);
                b.box->removeFromParentAndCleanup(false);
                above->addChild(b.box);
                break;
            }
            case kReopen: b.box->touchDownAction(b.box, CCControlEventTouchUpInside); break;
            case kOpenOther:
                for (Box& other : boxes) {
                    if (&other != &b && alive(other)) {
                        other.box->touchDownAction(other.box, CCControlEventTouchUpInside);
                        break;
                    }
                }
                break;
            case kClose: b.box->getImpl()->closeKeyboard(); break;
            default: b.box->setText("z"); break;
            }
        };
        int depth = 0;
        onEvent = [&](int handler, const std::string&) {
            Box* b = byHandler(handler);
            if (!b || depth >= 2 || !chance(30)) {
                return;
            }
            ++depth;
            act(*b, static_cast<int>(random() % kActions));
            --depth;
        };

        // the model: each handler's events in order make a valid history,
        // openings one after the other or one within the end of another
        auto checkHistory = [&](const Box& b) {
            int open = 0;
            int endedWithoutReturn = 0;
            for (const std::string& name : events(b.handler)) {
                if (name == "began") {
                    EXPECT_EQ(open, 0) << "began while open";
                    ++open;
                } else if (name == "changed") {
                    EXPECT_EQ(open, 1) << "changed while closed";
                } else if (name == "ended") {
                    // a second opening may begin and end within the
                    // handlers of the first one's end
                    EXPECT_EQ(open, 1) << "ended while closed";
                    --open;
                    ++endedWithoutReturn;
                } else if (name == "return") {
                    EXPECT_GT(endedWithoutReturn, 0) << "return without ended";
                    --endedWithoutReturn;
                }
            }
            EXPECT_EQ(endedWithoutReturn, 0) << "return came";
            const bool editing = alive(b) && b.box->getImpl()->isEditing();
            EXPECT_EQ(open, editing ? 1 : 0) << "editing as the events say";
            return editing;
        };
        auto checkRest = [&]() {
            int editing = 0;
            for (const Box& b : boxes) {
                if (!checkHistory(b) || !alive(b)) {
                    if (alive(b)) {
                        EXPECT_FALSE(impl(b.box)->getTextFieldView().getLabel()->isVisible()) << b.handler;
                        EXPECT_FALSE(impl(b.box)->getSystemControl()->isFirstResponder());
                    }
                    continue;
                }
                ++editing;
                EXPECT_TRUE(seen(b.box)) << "open and unseen: " << b.handler;
                EXPECT_TRUE(impl(b.box)->getTextFieldView().getLabel()->isVisible()) << b.handler;
                EXPECT_FALSE(impl(b.box)->getLabel()->isVisible());
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(),
                          static_cast<CCIMEDelegate*>(impl(b.box)->getSystemControl()));
            }
            EXPECT_LE(editing, 1);
            EXPECT_EQ(keyboardShown(), editing == 1);
            if (editing == 0) {
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
            }
        };

        for (int i = 0; i < 3; ++i) {
            addBox();
        }
        step();
        for (int op = 0; op < 200 && !HasFailure(); ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            std::vector<Box*> living;
            for (Box& b : boxes) {
                if (alive(b)) {
                    living.push_back(&b);
                }
            }
            Box* some = living.empty() ? nullptr : living[random() % living.size()];
            switch (random() % 12) {
            case 0:
            case 1:
            case 2:
                if (some) {
                    tap(320, some->y);
                }
                break;
            case 3: tap(40, 40); break; // beside every box
            case 4:
            case 5: type("ab"); break;
            case 6: type("\n"); break;
            case 7: backSpace(); break;
            case 8: // the game shows its panels again
                for (Box* b : living) {
                    b->box->setVisible(true);
                    if (!*b->dialogGone) {
                        b->dialog->setVisible(true);
                    }
                }
                break;
            case 9: // the game does to a box what a handler may
                if (some) {
                    ++depth;
                    act(*some, static_cast<int>(random() % kActions));
                    --depth;
                }
                break;
            case 10: addBox(); break;
            default: break;
            }
            step();
            checkRest();
        }
        onEvent = nullptr;
        for (Box& b : boxes) {
            if (alive(b)) {
                b.box->getImpl()->closeKeyboard();
            }
        }
        scene->removeAllChildrenWithCleanup(true);
        step();
        for (const Box& b : boxes) {
            checkHistory(b);
        }
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace edit_box_handler_test
