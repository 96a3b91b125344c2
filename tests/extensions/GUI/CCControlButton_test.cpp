/*
 * Checks a button's layout, its per-state titles and backgrounds, the events a press, drag and
 * release send, and the zoom while pressed. Layout and state tests build a button that is in no
 * scene, around a label of known size, and read its getters. Touch tests take a 200 x 100 button
 * in a running scene, feed the view one finger through begin, move, end or cancel, and compare the
 * names gathered in the event log. A test that needs script calls installs its recording engine
 * before it makes the button.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlButton.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "ValueControlTestSupport.h"
#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCString.h"
#include "label_nodes/CCLabelProtocol.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "support/DirectorTestSupport.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::DirectorTest;
using stage2d_test::EventLog;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

// A label of a fixed size, so layout sizes do not depend on font rendering.
class FixedLabel : public CCNodeRGBA, public CCLabelProtocol {
public:
    // The size is set once here and setString leaves it alone, so a button that changes its title
    // text keeps the layout worked out from w and h.
    static FixedLabel* create(const char* text, float w, float h)
    {
        FixedLabel* label = new FixedLabel();
        label->init();
        label->setContentSize(CCSize(w, h));
        label->m_text = text;
        label->autorelease();
        return label;
    }
    // A null text is stored as an empty one, because assigning a null pointer to a std::string is
    // undefined.
    void setString(const char* text) override { m_text = text ? text : ""; }
    const char* getString() override { return m_text.c_str(); }

private:
    std::string m_text;
};

using Names = std::vector<std::string>;

class ButtonTest : public DirectorTest {
protected:
    // Only tests that call runningButton have a log, so the pointer may still be null here. The
    // release drops the reference that new gave the fixture.
    void TearDown() override
    {
        if (log) {
            log->release();
        }
        DirectorTest::TearDown();
    }

    // Keeps the label in the fixture as well, so a test can read the position, colour and text
    // that the button gave it.
    CCControlButton* makeButton(float titleW = 100, float titleH = 20)
    {
        label = FixedLabel::create("Play", titleW, titleH);
        return CCControlButton::create(label, CCScale9Sprite::create());
    }

    // A button centred at (100, 100) in GL coordinates, 200 x 100, in a
    // running scene, with every event logged.
    CCControlButton* runningButton()
    {
        CCControlButton* b = makeButton();
        // With its centre at (100, 100) the button covers x from 0 to 200 and y from 50 to 150.
        // The touch tests choose their inside and outside points by these bounds.
        b->setPreferredSize(CCSize(200, 100));
        b->setPosition(CCPoint(100, 100));
        log = new EventLog();
        b->addTargetWithActionForControlEvents(log, cccontrol_selector(EventLog::onEvent), 0x1ff);
        CCScene* scene = CCScene::create();
        scene->addChild(b);
        director->runWithScene(scene);
        frame();
        return b;
    }

    // One finger at a GL point (the view's origin is at the top left).
    void touch(int phase, float x, float y)
    {
        // The id is the same in every call, so a begin, the moves after it and the end belong to
        // one finger.
        int ids[1] = { 1 };
        float xs[1] = { x };
        // Turns the GL height into a distance from the top: y = 100 is sent as 860.
        float ys[1] = { 960 - y };
        // Phases are 0 for begin, 1 for move, 2 for end and anything else, 3 in these tests, for
        // cancel. The script engine is expected to get the same numbers.
        switch (phase) {
        case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view.handleTouchesMove(1, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
        default: view.handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    // Not retained by the fixture: it is good only as long as the button or the autorelease pool
    // holds the label.
    FixedLabel* label = nullptr;
    EventLog* log = nullptr;
};

TEST_F(ButtonTest, TheBackgroundFitsTheTitleOrThePreferredSize)
{
    CCControlButton* b = makeButton(100, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->doesAdjustBackgroundImage());
    EXPECT_TRUE(b->getZoomOnTouchDown());
    EXPECT_EQ(b->getVerticalMargin(), 2);
    EXPECT_EQ(b->getHorizontalOrigin(), 8);
    EXPECT_EQ(b->getAnchorPoint().x, 0.5f);
    EXPECT_FALSE(b->isIgnoreAnchorPointForPosition());
    // The title's size plus a margin on both sides: 100 + 2 * 8 = 116 wide and 20 + 2 * 2 = 24
    // high.
    EXPECT_EQ(b->getBackgroundSprite()->getContentSize().width, 116);
    EXPECT_EQ(b->getBackgroundSprite()->getContentSize().height, 24);
    EXPECT_EQ(b->getContentSize().width, 116);
    EXPECT_EQ(b->getContentSize().height, 24);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Play");
    // label and background centred
    EXPECT_EQ(label->getPosition().x, 58);
    // Half of the 116 x 24 background gives 58 across for the label and 12 up for the background.
    EXPECT_EQ(b->getBackgroundSprite()->getPosition().y, 12);
    EXPECT_EQ(label->getZOrder(), 1);

    // A zero in one direction means the title's own size there, without margins: the width is 100,
    // not 116, while the height is the 50 asked for.
    b->setPreferredSize(CCSize(0, 50));
    EXPECT_FALSE(b->doesAdjustBackgroundImage());
    EXPECT_EQ(b->getBackgroundSprite()->getContentSize().width, 100);
    EXPECT_EQ(b->getBackgroundSprite()->getContentSize().height, 50);
    EXPECT_EQ(b->getContentSize().height, 50);

    b->setPreferredSize(CCSize(300, 60));
    EXPECT_EQ(b->getContentSize().width, 300);
    EXPECT_EQ(b->getBackgroundSprite()->getPreferredSize().width, 300);

    // With both sides zero the button goes back to fitting its title, and margins count again: 100
    // + 2 * 10 = 120 and 20 + 2 * 5 = 30.
    b->setPreferredSize(CCSize(0, 0));
    EXPECT_TRUE(b->doesAdjustBackgroundImage());
    b->setMargins(10, 5);
    EXPECT_EQ(b->getContentSize().width, 120);
    EXPECT_EQ(b->getContentSize().height, 30);
}

TEST_F(ButtonTest, StatesWithoutTheirOwnEntriesShowNormals)
{
    CCControlButton* b = makeButton();
    CCScale9Sprite* normalBg = b->getBackgroundSprite();
    CCScale9Sprite* pressedBg = CCScale9Sprite::create();
    b->setBackgroundSpriteForState(pressedBg, CCControlStateHighlighted);
    b->setTitleForState(CCString::create("Go!"), CCControlStateHighlighted);
    b->setTitleColorForState(ccc3(255, 0, 0), CCControlStateHighlighted);
    b->setTitleColorForState(ccc3(0, 0, 255), CCControlStateNormal);
    // The button is still in the normal state, so a background given for another state has to stay
    // hidden until that state comes.
    EXPECT_FALSE(pressedBg->isVisible());
    EXPECT_EQ(label->getColor().b, 255);

    // The highlighted state has a title, a colour and a background but no label, so its text and
    // colour are put on the normal label.
    b->setHighlighted(true);
    EXPECT_EQ(b->getState(), 2u);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Go!");
    EXPECT_STREQ(label->getString(), "Go!");
    EXPECT_EQ(b->getCurrentTitleColor().r, 255);
    EXPECT_EQ(label->getColor().r, 255);
    EXPECT_EQ(b->getBackgroundSprite(), pressedBg);
    EXPECT_TRUE(pressedBg->isVisible());
    EXPECT_FALSE(normalBg->isVisible());

    // disabled has nothing of its own: Normal's title, colour, label, background
    b->setHighlighted(false);
    // The highlight was taken off first, so this goes from normal to disabled and the pressed
    // background must be hidden again.
    b->setEnabled(false);
    EXPECT_EQ(b->getState(), 4u);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Play");
    EXPECT_EQ(b->getCurrentTitleColor().b, 255);
    EXPECT_EQ(b->getTitleLabel(), label);
    EXPECT_EQ(b->getBackgroundSprite(), normalBg);
    EXPECT_TRUE(normalBg->isVisible());
    EXPECT_FALSE(pressedBg->isVisible());

    // a null title removes the state's own
    b->setTitleForState(nullptr, CCControlStateHighlighted);
    EXPECT_STREQ(b->getTitleForState(CCControlStateHighlighted)->getCString(), "Play");

    // a label of the state's own, replacing the earlier one of that state
    b->setTitleTTFForState("Arial", CCControlStateDisabled);
    CCNode* ttf = b->getTitleLabelForState(CCControlStateDisabled);
    EXPECT_NE(ttf, label);
    // The button is still disabled, so a label set for that state becomes the shown one at once.
    EXPECT_EQ(b->getTitleLabel(), ttf);
    EXPECT_STREQ(b->getTitleTTFForState(CCControlStateDisabled), "Arial");
    EXPECT_EQ(b->getTitleTTFSizeForState(CCControlStateDisabled), 12);
    b->setTitleTTFSizeForState(20, CCControlStateDisabled);
    b->stopAllActions(); // never ran: the action manager would keep it
    EXPECT_EQ(b->getTitleTTFSizeForState(CCControlStateDisabled), 20);
    // not a TTF label
    EXPECT_EQ(b->getTitleTTFSizeForState(CCControlStateNormal), 0);
    EXPECT_STREQ(b->getTitleTTFForState(CCControlStateNormal), "");
    EXPECT_STREQ(b->getTitleBMFontForState(CCControlStateNormal), "");
    // Setting the font again makes another label. An unchanged child count and an old label
    // without a parent show that the earlier one was taken out, not left beneath the new one.
    unsigned int children = b->getChildrenCount();
    b->setTitleTTFForState("Arial", CCControlStateDisabled);
    EXPECT_EQ(b->getChildrenCount(), children);
    EXPECT_EQ(ttf->getParent(), nullptr);
}

TEST_F(ButtonTest, ColourAndOpacityReachEveryBackground)
{
    CCControlButton* b = makeButton();
    CCScale9Sprite* pressedBg = CCScale9Sprite::create();
    b->setBackgroundSpriteForState(pressedBg, CCControlStateHighlighted);
    b->setColor(ccc3(10, 20, 30));
    b->setOpacity(90);
    EXPECT_EQ(b->getColor().g, 20);
    EXPECT_EQ(b->getOpacity(), 90);
    // This background belongs to a state that is not showing. It gets the colour and opacity all
    // the same, so a later press does not bring up an old look.
    EXPECT_EQ(pressedBg->getColor().b, 30);
    EXPECT_EQ(b->getBackgroundSprite()->getOpacity(), 90);
    EXPECT_EQ(pressedBg->getOpacity(), 90);
}

TEST_F(ButtonTest, TapInsideSendsDownThenUpInside)
{
    auto* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCControlButton* b = runningButton();
    // The script handler is bound to this one event, so the press and the drag of the tap below
    // call no script, and a single executeEvent with handler 5 is expected.
    b->addHandleOfControlEvent(5, CCControlEventTouchUpInside);

    touch(0, 100, 100);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_TRUE(b->isPushed());
    EXPECT_EQ(b->getState(), 2u);
    // Ten points to the right is still within 0 to 200, so the move counts as a drag inside.
    touch(1, 110, 100);
    touch(2, 110, 100);
    EXPECT_EQ(log->take(), (Names{ "Down", "DragInside", "UpInside" }));
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_FALSE(b->isPushed());
    EXPECT_EQ(b->getState(), 1u);

    std::vector<ScriptCall> events = engine->callsNamed("executeEvent");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].intAt(0), 5);
    EXPECT_EQ(events[0].ptrAt(0), b);
    // the layer's own touch handler saw every phase
    std::vector<ScriptCall> phases = engine->callsNamed("executeLayerTouchEvent");
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_EQ(phases[0].intAt(0), 0);
    EXPECT_EQ(phases[1].intAt(0), 1);
    EXPECT_EQ(phases[2].intAt(0), 2);
}

TEST_F(ButtonTest, DraggingOutAndBackAndReleasingOutside)
{
    auto* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCControlButton* b = runningButton();

    // Against the button's 50 to 150 in y, the points at 300, 400 and 500 are outside and 110 is
    // inside. A move that crosses the edge logs only the crossing, DragExit or DragEnter; the
    // second move outside in a row logs DragOutside.
    touch(0, 100, 100);
    touch(1, 100, 300); // out
    EXPECT_FALSE(b->isHighlighted());
    touch(1, 100, 400); // still out
    touch(1, 100, 110); // back in
    EXPECT_TRUE(b->isHighlighted());
    touch(1, 100, 500); // out again
    touch(2, 100, 500);
    EXPECT_EQ(log->take(), (Names{ "Down", "DragExit", "DragOutside", "DragEnter", "DragExit", "UpOutside" }));
    // a release outside reaches the layer's handler as a cancel
    EXPECT_EQ(engine->last("executeLayerTouchEvent").intAt(0), 3);

    // a touch beginning outside never reaches the button
    touch(0, 400, 400);
    // The finger lifts inside the button, which still sends nothing: what counts is where the
    // touch began.
    touch(2, 100, 100);
    EXPECT_TRUE(log->take().empty());

    touch(0, 100, 100);
    touch(3, 100, 100);
    EXPECT_EQ(log->take(), (Names{ "Down", "Cancel" }));
    EXPECT_FALSE(b->isPushed());
    EXPECT_EQ(engine->last("executeLayerTouchEvent").intAt(0), 3);
}

TEST_F(ButtonTest, ASelectedButtonDoesNotTrackDrags)
{
    CCControlButton* b = runningButton();
    b->setSelected(true);
    touch(0, 100, 100);
    EXPECT_TRUE(b->isHighlighted());
    // The point is inside the button, yet the first move of a selected button only takes the
    // highlight off and logs no drag. The release is judged by its own point, so after straying to
    // y = 400 it still counts as inside.
    touch(1, 100, 110);
    EXPECT_FALSE(b->isHighlighted());
    touch(1, 100, 400);
    touch(2, 100, 100);
    EXPECT_EQ(log->take(), (Names{ "Down", "UpInside" }));
}

TEST_F(ButtonTest, ADisabledButtonStillSendsDownAndUpInside)
{
    CCControlButton* b = runningButton();
    b->setEnabled(false);
    EXPECT_EQ(b->getState(), 4u);
    touch(0, 100, 100);
    // The press replaces the disabled state 4 with the highlighted 2, and losing the highlight
    // leaves 1. The enabled flag is kept apart from the state, so isEnabled stays false
    // throughout.
    EXPECT_EQ(b->getState(), 2u);
    touch(1, 100, 110); // disabled: un-highlights, sends nothing
    touch(2, 100, 100);
    EXPECT_EQ(log->take(), (Names{ "Down", "UpInside" }));
    EXPECT_EQ(b->getState(), 1u);
    EXPECT_FALSE(b->isEnabled());
}

TEST_F(ButtonTest, PressingZoomsWhenZoomIsOn)
{
    CCControlButton* b = runningButton();
    touch(0, 100, 100);
    ASSERT_NE(b->getActionByTag(kZoomActionTag), nullptr);
    frame(0.01); // the action's first step starts its clock
    frame(0.02);
    EXPECT_GT(b->getScale(), 1.0f);
    EXPECT_LT(b->getScale(), 1.1f);
    frame(0.05);
    frame(0.05);
    EXPECT_FLOAT_EQ(b->getScale(), 1.1f);
    touch(2, 100, 100);
    // The first of these frames only starts the new action's clock, so the second alone has to
    // bring the scale back: the zoom takes no longer than 0.05.
    frame(0.05);
    frame(0.05);
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);

    b->setZoomOnTouchDown(false);
    touch(0, 100, 100);
    // The scale is back at 1 and the earlier zoom action has ended, so an action found under the
    // tag here could only come from this press.
    EXPECT_EQ(b->getActionByTag(kZoomActionTag), nullptr);
    frame(0.05);
    frame(0.05);
    EXPECT_FLOAT_EQ(b->getScale(), 1.0f);
    touch(2, 100, 100);
}

TEST_F(ButtonTest, TitleConstructorsUseTTFLabels)
{
    CCControlButton* b = CCControlButton::create("OK", "Arial", 24);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "OK");
    EXPECT_EQ(b->getTitleTTFSizeForState(CCControlStateNormal), 24);
    // The default side margins alone come to 2 * 8 = 16, so anything wider shows that the title
    // itself was measured.
    EXPECT_GT(b->getContentSize().width, 16);

    CCControlButton* plain = CCControlButton::create();
    ASSERT_NE(plain, nullptr);
    // Without a title the button holds an empty string rather than null, so getCString can be
    // called on it.
    EXPECT_STREQ(plain->getCurrentTitle()->getCString(), "");

    CCControlButton* withBg = CCControlButton::create(CCScale9Sprite::create());
    ASSERT_NE(withBg, nullptr);
    // A button made from a background alone still gets a TTF label, with this default font and
    // size.
    EXPECT_STREQ(withBg->getTitleTTFForState(CCControlStateNormal), "Arial");
    EXPECT_EQ(withBg->getTitleTTFSizeForState(CCControlStateNormal), 30);
}

} // namespace
