// The widget table of the touch tests: every kind of widget that keeps a
// touch's state, and a script layer, on a scene that a test switches away
// or opens the keyboard over.
#ifndef STAGE2D_TESTS_EXTENSIONS_GUI_LEAVINGSCENETESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_GUI_LEAVINGSCENETESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlButton.h"
#include "GUI/CCControlExtension/CCControlHuePicker.h"
#include "GUI/CCControlExtension/CCControlPotentiometer.h"
#include "GUI/CCControlExtension/CCControlSaturationBrightnessPicker.h"
#include "GUI/CCControlExtension/CCControlSlider.h"
#include "GUI/CCControlExtension/CCControlStepper.h"
#include "GUI/CCControlExtension/CCControlSwitch.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCScrollView/CCScrollView.h"
#include "GUI/CCScrollView/CCTableView.h"
#include "ValueControlTestSupport.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "misc_nodes/CCProgressTimer.h"
#include "platform/CCDirectorHooks.h"
#include "platform/linux/EAGLView.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"
#include "text_input_node/CCIMEDispatcher.h"
#include "text_input_node/CCTextFieldTTF.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace leaving_scene_test {

// A widget that counts the cancels it hears.
template <class Widget>
class Heard : public Widget {
public:
    void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override
    {
        ++cancels;
        Widget::ccTouchCancelled(pTouch, pEvent);
    }
    int cancels = 0;
};

template <class Widget>
Heard<Widget>* heard(const std::function<bool(Heard<Widget>*)>& init)
{
    Heard<Widget>* widget = new Heard<Widget>();
    widget->autorelease();
    return init(widget) ? widget : nullptr;
}

// Counts what a widget reports: taps of menu items, control events, the
// cells a table has highlighted and not unhighlighted, edit boxes opened.
class Answers : public CCObject, public CCTableViewDataSource, public CCTableViewDelegate,
                public CCEditBoxDelegate {
public:
    void tapped(CCObject*) { ++taps; }
    void upInside(CCObject*, CCControlEvent) { ++taps; }
    void changed(CCObject*, CCControlEvent) { ++changes; }

    CCSize tableCellSizeForIndex(CCTableView*, unsigned int) override { return CCSize(200, 50); }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int) override
    {
        CCTableViewCell* cell = table->dequeueCell();
        return cell ? cell : CCTableViewCell::create();
    }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return 12; }
    void scrollViewDidScroll(CCScrollView*) override {}
    void scrollViewDidZoom(CCScrollView*) override {}
    void tableCellTouched(CCTableView*, CCTableViewCell*) override { ++taps; }
    void tableCellHighlight(CCTableView*, CCTableViewCell*) override { ++lit; }
    void tableCellUnhighlight(CCTableView*, CCTableViewCell*) override { --lit; }

    void onEditBoxBegan(CCEditBox*) override { ++taps; }
    void onEditBoxReturn(CCEditBox*) override {}

    int taps = 0;
    int changes = 0;
    int lit = 0;
};

// One kind of widget, made afresh into each scene.
struct Kind {
    std::string name;
    // Puts a new widget into the scene.
    std::function<void(CCScene*)> build;
    // Where the finger goes down and where it has moved when the scene
    // leaves (GL points).
    CCPoint press;
    CCPoint drag;
    std::function<int()> cancels;
    // What the touch left in the widget; empty at rest.
    std::function<std::string()> held;
    // A value that must not move while nobody touches the widget.
    std::function<double()> value;
    // Makes the next touch; whether the widget answered it.
    std::function<bool()> answers;
    // Nothing of a touch stays in it between its phases.
    bool stateless = false;
    // The widget (or script layer) of the row under way.
    std::function<CCNode*()> widget = nullptr;
};

// The ways a scene leaves the stage mid-touch, and comes back.
enum Way { kPush, kPop, kReplace, kTransition, kBackKey, kTimer, kReplaceByItself };
const char* const kWayNames[] = { "push", "pop", "replace", "transition", "Back key", "timer", "replace by itself" };

// Pushes a scene from the Back key or a timer.
class Pusher : public CCLayer {
public:
    static Pusher* create(CCScene* pushed)
    {
        Pusher* pusher = new Pusher();
        pusher->init();
        pusher->autorelease();
        pusher->m_pPushed = pushed;
        return pusher;
    }
    void keyBackClicked() override { push(0); }
    void push(float) { CCDirector::sharedDirector()->pushScene(m_pPushed); }

private:
    CCScene* m_pPushed = nullptr;
};

class LeavingSceneTest : public stage2d_test::ValueControlTest {
protected:
    void SetUp() override
    {
        ValueControlTest::SetUp();
        // a script engine from the start, so that layers made later take script handlers
        engine = new stage2d_test::RecordingScriptEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        CCTexture2D* texture = solid(256, 256, 255, 255, 255)->getTexture();
        addColourPickerFrames(texture);
        answers = new Answers();
    }
    void TearDown() override
    {
        answers->release();
        CCIMEDispatcher* ime = CCIMEDispatcher::sharedDispatcher();
        if (ime->getAttachedDelegate()) {
            ime->detachDelegateWithIME(ime->getAttachedDelegate());
        }
        ValueControlTest::TearDown();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    }

    // A tap (down and up) at a GL point.
    void tap(float x, float y)
    {
        touch(0, x, y);
        touch(2, x, y);
    }
    // Down at `from`, through `via` (past the drag threshold), to `to`, up.
    void dragOnce(const CCPoint& from, const CCPoint& via, const CCPoint& to)
    {
        touch(0, from.x, from.y);
        touch(1, via.x, via.y);
        touch(1, to.x, to.y);
        touch(2, to.x, to.y);
    }

    // Frames until the scene is on stage, at most a few seconds of them.
    void settleOn(CCScene* scene)
    {
        for (int i = 0; i < 40 && director->getRunningScene() != scene; ++i) {
            frame(0.1);
        }
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    std::vector<Kind> kinds();

    stage2d_test::RecordingScriptEngine* engine = nullptr;
    Answers* answers = nullptr;
};

// A scroll view's or table's state after a touch: "" when it holds none and
// its content is within its bounds.
inline std::string scrollState(CCScrollView* view)
{
    std::string out;
    if (view->isDragging()) {
        out += "dragging ";
    }
    if (view->isTouchMoved()) {
        out += "moved ";
    }
    const CCPoint offset = view->getContentOffset();
    const CCPoint lo = view->minContainerOffset();
    const CCPoint hi = view->maxContainerOffset();
    if (offset.y < lo.y - 0.5f || offset.y > hi.y + 0.5f) {
        out += "past its end at " + std::to_string(offset.y);
    }
    return out;
}

// A slider's or potentiometer's: selected, its thumb grey.
inline std::string selectedState(CCControl* control, CCSprite* thumb)
{
    std::string out;
    if (control->isSelected()) {
        out += "selected ";
    }
    if (thumb->getColor().r != 255) {
        out += "thumb grey";
    }
    return out;
}

// A button's or edit box's: pushed, drawn pushed.
inline std::string pushedState(CCControlButton* button)
{
    std::string out;
    if (button->isPushed()) {
        out += "pushed ";
    }
    if (button->isHighlighted() || button->getState() == CCControlStateHighlighted) {
        out += "drawn pushed";
    }
    return out;
}

} // namespace leaving_scene_test

#endif
