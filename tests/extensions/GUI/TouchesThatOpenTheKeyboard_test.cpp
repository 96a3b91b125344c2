// A touch whose began opens the keyboard, on a layer or a button of the
// widget table: it is heard to its release.

#include "LeavingSceneTestSupport.h"
#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace leaving_scene_test {

// Opens the keyboard for a text field when a control's touch goes down.
class KeyboardOpener : public CCObject {
public:
    explicit KeyboardOpener(CCTextFieldTTF* field) : m_pField(field) {}
    void open(CCObject*, CCControlEvent)
    {
        ++opens;
        m_pField->attachWithIME();
    }
    int opens = 0;

private:
    CCTextFieldTTF* m_pField;
};

// The platform view a player's touches come through, and whose keyboard a
// text field opens, in front of the director's; drawing stays on the
// tests' context.
class PlatformView {
public:
    PlatformView(CCTouchDispatcher* dispatcher, stage2d::CCGLContextLinux* drawing)
    {
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, 640, 960), kEAGLColorFormatRGBA8);
        drawing->makeCurrent();
        CCEGLView* touches = CCEGLView::sharedOpenGLView();
        touches->setFrameSize(640, 960);
        touches->setDesignResolutionSize(640, 960, kResolutionShowAll);
        touches->setTouchDelegate(dispatcher);
    }
    ~PlatformView()
    {
        CCEGLView::sharedOpenGLView()->setTouchDelegate(nullptr);
        m_pView->resignFirstResponder();
        m_pView->removeFromSuperview();
    }
    // One phase (0 began .. 3 cancelled) of the finger at a GL point.
    void touch(int phase, float x, float y)
    {
        const EAGLTouch finger = { 0, x, 960 - y };
        switch (phase) {
        case 0: m_pView->touchesBegan(&finger, 1); break;
        case 1: m_pView->touchesMoved(&finger, 1); break;
        case 2: m_pView->touchesEnded(&finger, 1); break;
        default: m_pView->touchesCancelled(&finger, 1); break;
        }
    }
    bool keyboardShown() const { return m_pView->isKeyboardShown(); }

private:
    EAGLView* m_pView;
};

// A layer's began and a button's TouchDown that open the keyboard: the
// touch that opened it still moves and ends where the widget hears it (the
// button not left pushed); the keyboard takes only the touches that begin
// while it is up, the next tap closing it and reaching nothing.
TEST_F(LeavingSceneTest, ATouchWhoseBeganOpensTheKeyboardIsHeardToItsRelease)
{
    CCScene* home = CCScene::create();
    director->runWithScene(home);
    frame();
    CCTextFieldTTF* field = CCTextFieldTTF::textFieldWithPlaceHolder("name", "Arial", 20);
    CCObjectHold holdField(field);
    KeyboardOpener* opener = new KeyboardOpener(field);
    opener->autorelease();
    CCObjectHold holdOpener(opener);
    PlatformView platform(director->getTouchDispatcher(), context());
    // the touches the widget of the row under way heard begin or end
    auto heardOf = [this, opener](CCNode* widget, int phase) {
        if (dynamic_cast<CCControlButton*>(widget)) {
            return phase == CCTOUCHBEGAN ? opener->opens : answers->taps;
        }
        int n = 0;
        for (const stage2d_test::ScriptCall& call : engine->callsNamed("executeLayerTouchEvent")) {
            n += call.ptrAt(0) == widget && call.intAt(0) == phase;
        }
        return n;
    };

    const std::vector<Kind> all = kinds();
    for (const char* name : { "control button", "script layer" }) {
        SCOPED_TRACE(name);
        const Kind& kind = *std::find_if(all.begin(), all.end(), [&](const Kind& k) { return k.name == name; });
        CCScene* scene = CCScene::create();
        CCObjectHold holdScene(scene);
        kind.build(scene);
        CCNode* widget = kind.widget();
        if (CCControlButton* button = dynamic_cast<CCControlButton*>(widget)) {
            button->addTargetWithActionForControlEvents(opener, cccontrol_selector(KeyboardOpener::open),
                                                        CCControlEventTouchDown);
        } else {
            engine->onCall = [widget, field](const stage2d_test::ScriptCall& call) {
                if (call.name == "executeLayerTouchEvent" && call.ptrAt(0) == widget &&
                    call.intAt(0) == CCTOUCHBEGAN) {
                    field->attachWithIME();
                }
            };
        }
        director->pushScene(scene);
        frame();

        const int released = heardOf(widget, CCTOUCHENDED);
        platform.touch(0, kind.press.x, kind.press.y);
        EXPECT_TRUE(platform.keyboardShown()) << "the began opened the keyboard";
        platform.touch(1, kind.drag.x, kind.drag.y);
        platform.touch(2, kind.drag.x, kind.drag.y);
        frame();
        EXPECT_EQ(heardOf(widget, CCTOUCHENDED), released + 1) << "the release is heard";
        EXPECT_EQ(kind.held(), "");
        EXPECT_EQ(kind.cancels(), 0);
        EXPECT_TRUE(platform.keyboardShown());

        // the next tap only closes the keyboard
        platform.touch(0, kind.press.x, kind.press.y);
        platform.touch(2, kind.press.x, kind.press.y);
        frame();
        EXPECT_FALSE(platform.keyboardShown());
        EXPECT_EQ(heardOf(widget, CCTOUCHENDED), released + 1) << "the closing tap reaches nothing";
        EXPECT_EQ(heardOf(widget, CCTOUCHBEGAN), heardOf(widget, CCTOUCHENDED));
        EXPECT_EQ(kind.held(), "");

        engine->onCall = nullptr;
        field->detachWithIME();
        director->popScene();
        ASSERT_NO_FATAL_FAILURE(settleOn(home));
    }
    view.setDesignResolutionSize(640, 960, kResolutionShowAll);
}

// Names the edit box's delegate calls, in order.
class EditEvents : public CCEditBoxDelegate {
public:
    void onEditBoxBegan(CCEditBox*) override { names.push_back("began"); }
    void onEditBoxEnded(CCEditBox* box) override { names.push_back(std::string("ended:") + box->getText()); }
    void onEditBoxReturn(CCEditBox*) override { names.push_back("return"); }
    std::vector<std::string> names;
};

// An edit box opened by a tap: a tap beside it while it has the keyboard
// ends its editing as the return key does, closes the keyboard and reaches
// nothing else; the next tap on the box opens it again.
TEST_F(LeavingSceneTest, ATapBesideAnOpenEditBoxEndsItsEditing)
{
    CCScene* scene = CCScene::create();
    CCEditBox* box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
    box->setAnchorPoint(CCPoint(0.5f, 0.5f));
    box->setPosition(CCPoint(320, 480));
    scene->addChild(box);
    EditEvents events;
    box->setDelegate(&events);
    director->runWithScene(scene);
    frame();
    PlatformView platform(director->getTouchDispatcher(), context());
    auto type = [](const char* text) {
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text, static_cast<int>(strlen(text)));
    };

    platform.touch(0, 320, 480);
    platform.touch(2, 320, 480);
    ASSERT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(platform.keyboardShown());
    type("Gem");

    platform.touch(0, 320, 200);
    platform.touch(2, 320, 200);
    frame();
    EXPECT_EQ(events.names, (std::vector<std::string>{ "began", "ended:Gem", "return" }));
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(platform.keyboardShown());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    type("x");
    EXPECT_STREQ(box->getText(), "Gem") << "no typing without the keyboard";

    platform.touch(0, 320, 480);
    platform.touch(2, 320, 480);
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(platform.keyboardShown());
    type("s\n");
    EXPECT_STREQ(box->getText(), "Gems");
    EXPECT_EQ(events.names.size(), 6u);
    box->setDelegate(nullptr);
}

} // namespace leaving_scene_test
