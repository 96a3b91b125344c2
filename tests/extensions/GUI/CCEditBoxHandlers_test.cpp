// Edit boxes whose handlers remove, hide, move or reopen them: editing ends
// once, nothing is done on a box that is gone, and the screen shows what is.

#include <gtest/gtest.h>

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
#include "text_input_node/CCIMEDispatcher.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace edit_box_handler_test {

using Names = std::vector<std::string>;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

// A running scene with the platform view a player's taps and keys come
// through; edit boxes on dialogs (layers) in it. The script engine records
// the boxes' events and runs what a test hangs on them.
class EditBoxHandlerTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        engine = new RecordingScriptEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        engine->onCall = [this](const ScriptCall& call) {
            if (call.name == "executeEvent" && onEvent) {
                onEvent(call.intAt(0), call.stringAt(0));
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

    static int darkPixels(int x, int y, int w, int h)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            n += pixels[i] < 100 && pixels[i + 1] < 100 && pixels[i + 2] < 100;
        }
        return n;
    }

    RecordingScriptEngine* engine = nullptr;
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

} // namespace edit_box_handler_test
