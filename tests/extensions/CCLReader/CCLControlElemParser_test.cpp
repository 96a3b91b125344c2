/*
 * Checks how layout elements for control buttons, edit boxes and nine-slice sprites become nodes.
 * Most tests hand a piece of layout text to the fixture, which parses it and creates the node, and
 * then read the settings back from that node. Tests that bind handlers use a scripted owner, and
 * the fixture records which handlers were made and which events reached them. The last test draws
 * a whole layout and compares pixels before, during and after a touch.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CCLReader/CCLControlElemParser.h"
#include "CCLReader/CCLEditBoxElemParser.h"
#include "CCLReader/CCLScale9SpriteElemParser.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"
#include "LayoutTestSupport.h"
#include "cocoa/CCString.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

using ControlElementTest = stage2d_test::LayoutTest;
using ControlDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(ControlElementTest, ControlSwitchesAreTrueOnlyForTrue)
{
    struct Case {
        const char* attributes;
        bool enabled, selected, highlighted;
    };
    // A button starts enabled, unselected and not highlighted. A switch that is given counts as
    // true only when the text is exactly "true", so "False" disables the button, and "1" does not
    // select it.
    const Case cases[] = {
        {"", true, false, false},
        {R"(enabled="false" selected="true" highLighted="true")", false, true, true},
        {R"(enabled="False" selected="1" highLighted="TRUE")", false, false, false},
    };
    for (const Case& c : cases) {
        // Not zooming: a highlighted button would run its zoom action.
        CCControlButton* button =
            instanceAs<CCControlButton>(std::string(R"(<Button zoomEnabled="false" )") + c.attributes + "/>");
        ASSERT_NE(nullptr, button) << c.attributes;
        EXPECT_EQ(c.enabled, button->isEnabled()) << c.attributes;
        EXPECT_EQ(c.selected, button->isSelected()) << c.attributes;
        EXPECT_EQ(c.highlighted, button->isHighlighted()) << c.attributes;
    }
}

TEST_F(ControlElementTest, StatesSizesAndMargins)
{
    LogCapture log;
    // The state elements carry titles, colours and fonts for one state each, while the attributes
    // on Button go to the node and its layer. Two attributes test the reader itself: anchorPoint
    // has to be known on Normal, and font on Selected must not be.
    CCControlButton* button = instanceAs<CCControlButton>(
        R"(<Button zoomEnabled="false" adjust="false" color="00ff00" opacity="128" priority="3">
             <Normal text="Play" color="FF8000" fontSize="30" anchorPoint="0.5,0.5"/>
             <Disable color="FF0000" text="Wait"/>
             <Selected text="On" font="x"/>
             <Margin w="10.9" h="-3.7"/>
             <PreSize w="120" h="40"/>
           </Button>)");
    ASSERT_NE(nullptr, button);
    EXPECT_FALSE(button->getZoomOnTouchDown());
    EXPECT_STREQ("Play", button->getTitleForState(CCControlStateNormal)->getCString());
    EXPECT_STREQ("Wait", button->getTitleForState(CCControlStateDisabled)->getCString());
    EXPECT_STREQ("On", button->getTitleForState(CCControlStateSelected)->getCString());
    const ccColor3B normal = button->getTitleColorForState(CCControlStateNormal);
    EXPECT_EQ(255, normal.r);
    // Hexadecimal 80 is 128, so the middle pair of "FF8000" is read as green.
    EXPECT_EQ(128, normal.g);
    const ccColor3B disabled = button->getTitleColorForState(CCControlStateDisabled);
    EXPECT_EQ(255, disabled.r);
    EXPECT_EQ(0, disabled.g);
    EXPECT_EQ(30, button->getTitleTTFSizeForState(CCControlStateNormal));
    // Margins are whole numbers cut toward zero: 10.9 gives 10 and -3.7 gives -3.
    EXPECT_EQ(10, button->getHorizontalOrigin());
    EXPECT_EQ(-3, button->getVerticalMargin());
    EXPECT_TRUE(button->getPreferredSize().equals(CCSize(120, 40)));
    EXPECT_TRUE(button->getContentSize().equals(CCSize(120, 40)));
    EXPECT_EQ(0, button->getColor().r) << "the colour layer's attributes";
    EXPECT_EQ(128, button->getOpacity());
    EXPECT_EQ(3, button->getTouchPriority()) << "the layer's attributes";
    EXPECT_FALSE(log.contains("anchorPoint")) << log.joined();
    // An unknown attribute is reported but does not spoil its element: the title "On" was still
    // applied above.
    EXPECT_TRUE(log.contains("element <Selected> has an unknown attribute font")) << log.joined();
}

TEST_F(ControlElementTest, StateBackgroundsFromFrames)
{
    writeSheet();
    // The text before the question mark names the sheet and the text after it the frame within
    // that sheet.
    CCControlButton* button = instanceAs<CCControlButton>(
        R"(<Button><Normal file="sheet.plist?red.png"/><Active file="missing.png"/></Button>)");
    ASSERT_NE(nullptr, button);
    CCScale9Sprite* normal = button->getBackgroundSpriteForState(CCControlStateNormal);
    ASSERT_NE(nullptr, normal);
    EXPECT_TRUE(normal->getOriginalSize().equals(CCSize(32, 32)));
    // A state with no background of its own answers with the normal one, so equal pointers show
    // that Active set nothing.
    EXPECT_EQ(normal, button->getBackgroundSpriteForState(CCControlStateHighlighted))
        << "a frame that cannot be made leaves the state as it was";
}

TEST_F(ControlElementTest, EventsBindHandlersIntoTheOwnerWithACountedName)
{
    // The owner knows "onOk" but not "nothing", so one event below can be bound to a real function
    // and the other cannot.
    CCNode* owner = scriptedOwner("Owner", {"onOk"});
    CCNode* root = instance(R"(<UI><Node><Childs>
        <Button id="first"><Event value="96" handler="onOk"/><Event value="1" handler="nothing"/></Button>
      </Childs></Node></UI>)",
                            owner);
    ASSERT_NE(nullptr, root);
    // One handler per Event element, even for the unknown function, whose id is then 0.
    ASSERT_EQ(2u, calls.eventHandlers.size());
    EXPECT_EQ(handlerOf("onOk"), calls.eventHandlers[0]);
    EXPECT_EQ(0, calls.eventHandlers[1]) << "made with what the script side gave";

    // The counter runs over the whole process: find the two names.
    std::vector<int> numbers;
    for (const auto& entry : script.members) {
        const std::string& name = entry.first.second;
        // Members are keyed by owner and name. This keeps the generated names of this owner and
        // skips others, such as the button stored as "first".
        if (entry.first.first == owner && name.rfind("__event_handler_", 0) == 0) {
            EXPECT_EQ("CCControlEventHandler", entry.second.second);
            // The prefix is 16 characters long, so the rest of the name is the counter.
            numbers.push_back(std::stoi(name.substr(16)));
        }
    }
    ASSERT_EQ(2u, numbers.size());
    // The names need not come out in the order they were made, since as text 10 sorts before 9.
    // The distance is therefore checked without its sign.
    EXPECT_EQ(1, std::abs(numbers[1] - numbers[0])) << "consecutive numbers";
    EXPECT_EQ(2u, script.owned.size()) << "the script object owns the handlers";

    CCControlButton* button = dynamic_cast<CCControlButton*>(member(owner, "first"));
    ASSERT_NE(nullptr, button);
    // An event value is a bit mask: 96 is 32 + 64 and covers the release outside, and 1 covers the
    // touch down. ValueChanged is in neither mask, so it must not show up among the recorded
    // calls.
    button->sendActionsForControlEvents(CCControlEventTouchUpOutside);
    button->sendActionsForControlEvents(CCControlEventTouchDown);
    button->sendActionsForControlEvents(CCControlEventValueChanged);
    const std::vector<std::pair<int, unsigned int>> expected = {
        {handlerOf("onOk"), CCControlEventTouchUpOutside}, {0, CCControlEventTouchDown}};
    EXPECT_EQ(expected, calls.controlEvents);

    // Without an owner there is nothing to bind into.
    calls.eventHandlers.clear();
    // The button itself is still made; just the event is skipped.
    ASSERT_NE(nullptr, instanceAs<CCControlButton>(R"(<Button><Event value="32" handler="onOk"/></Button>)"));
    EXPECT_TRUE(calls.eventHandlers.empty());
}

TEST_F(ControlElementTest, EditBoxIsAButtonWithTextSettings)
{
    CCEditBox* plain = instanceAs<CCEditBox>("<EditBox/>");
    ASSERT_NE(nullptr, plain);
    // The size an edit box gets when no EditSize is given.
    EXPECT_TRUE(plain->getContentSize().equals(CCSize(120, 24)));

    // EditSize and PreSize differ on purpose, to show which of them ends up as the preferred size.
    // The same goes for the text attribute and the text of Normal, which are stored apart.
    CCEditBox* box = instanceAs<CCEditBox>(
        R"(<EditBox text="hello" fontName="Arial" fontSize="18" fontColor="ff0000" placeHolder="name"
                    placeHolderFontName="Courier" placeHolderFontSize="14" placeHolderFontColor="00ff00"
                    inputFlag="1" inputMode="2" maxLen="0" returnType="4" enabled="false">
             <Event value="32" handler="onOk"/><EditSize w="200" h="40"/>
             <Normal text="title"/><PreSize w="300" h="50"/>
           </EditBox>)");
    ASSERT_NE(nullptr, box);
    EXPECT_STREQ("hello", box->getText()) << "the edit text, not the title";
    EXPECT_STREQ("title", box->getTitleForState(CCControlStateNormal)->getCString());
    EXPECT_EQ("Arial", box->getFontName());
    EXPECT_EQ(18, box->getFontSize());
    EXPECT_EQ(255, box->getFontColor().r);
    EXPECT_STREQ("name", box->getPlaceHolder());
    EXPECT_EQ("Courier", box->getPlaceholderFontName());
    EXPECT_EQ(14, box->getPlaceholderFontSize());
    EXPECT_EQ(255, box->getPlaceholderFontColor().g);
    EXPECT_EQ(kEditBoxInputFlagSensitive, box->getInputFlag());
    EXPECT_EQ(kEditBoxInputModeNumeric, box->getInputMode());
    // The return key is read from the platform text field behind the box, so this also shows that
    // the setting travelled through the implementation object.
    EXPECT_EQ(CustomUITextField::kReturnGo,
              static_cast<CCEditBoxImplIOS*>(box->getImpl())->getSystemControl()->textField()->returnKeyType);
    EXPECT_EQ(0, box->getMaxLength());
    EXPECT_FALSE(box->isEnabled());
    // The button's props reach the box as a button.
    EXPECT_TRUE(box->getPreferredSize().equals(CCSize(300, 50)));
}

TEST_F(ControlElementTest, EditBoxSizeIsReadAtCreationWhereverItStands)
{
    // The size stands after another child and is given twice. It has to be known before the box is
    // created, so the reader collects it separately, and the last one wins with 90 x 30.
    CCNodeClass* cls = read("doc.xml", R"(<UI><EditBox><Event value="1" handler="x"/><EditSize w="200" h="40"/>
        <EditSize w="90" h="30"/></EditBox></UI>)");
    ASSERT_NE(nullptr, cls);
    // The one prop is the Event; both EditSize elements are left out of the count.
    EXPECT_EQ(1u, cls->GetPropNum()) << "the size is not a prop";
    CCEditBox* box = dynamic_cast<CCEditBox*>(cls->CreateNodeInstance(nullptr, nullptr));
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->getContentSize().equals(CCSize(90, 30)));
}

TEST_F(ControlElementTest, EditBoxKeyboardNumbersThatNameNothingAreRefused)
{
    LogCapture log;
    CCEditBox* box = instanceAs<CCEditBox>(R"(<EditBox inputMode="9" inputFlag="-1" returnType="abc"/>)");
    ASSERT_NE(nullptr, box);
    // An untouched box serves as the reference, so the test does not have to spell out the default
    // mode and flag.
    CCEditBox* fresh = CCEditBox::create(CCSize(120, 24), CCScale9Sprite::create());
    EXPECT_EQ(fresh->getInputMode(), box->getInputMode());
    EXPECT_EQ(fresh->getInputFlag(), box->getInputFlag());
    // "abc" becomes 0, which is a valid return type, so it is applied instead of being refused
    // like 9 and -1.
    EXPECT_EQ(CustomUITextField::kReturnDefault,
              static_cast<CCEditBoxImplIOS*>(box->getImpl())->getSystemControl()->textField()->returnKeyType)
        << "text that is no number reads as 0";
    EXPECT_TRUE(log.contains("element <EditBox>: attribute inputMode has the invalid value 9")) << log.joined();
    EXPECT_TRUE(log.contains("element <EditBox>: attribute inputFlag has the invalid value -1")) << log.joined();
}

TEST_F(ControlElementTest, EditBoxHandlerNeedsAnOwner)
{
    CCNode* owner = scriptedOwner("Owner", {"onEdit"});
    CCEditBox* box = instanceAs<CCEditBox>(R"(<EditBox eventHandler="onEdit"/>)", owner);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(handlerOf("onEdit"), box->getScriptEditBoxHandler());
    // Checked separately because two zeros would also be equal, which would hide a handler that
    // was never bound.
    EXPECT_NE(0, box->getScriptEditBoxHandler());

    LogCapture log;
    // Without an owner the box is still created, but its handler stays 0 and the log names the
    // function that could not be found.
    CCEditBox* alone = instanceAs<CCEditBox>(R"(<EditBox eventHandler="onEdit"/>)");
    ASSERT_NE(nullptr, alone);
    EXPECT_EQ(0, alone->getScriptEditBoxHandler());
    EXPECT_TRUE(log.contains("no script binding was made: cannot get the bound function onEdit")) << log.joined();
}

TEST_F(ControlElementTest, NineSliceSprite)
{
    writeSheet();
    writeSolidPng("panel.png", 30, 30, {255, 255, 255, 255});
    // The picture is 30 x 30 and the four borders all differ, so a mix-up between two sides would
    // show in the checks below.
    CCScale9Sprite* sprite = instanceAs<CCScale9Sprite>(
        R"(<Scale9Sprite insertLeft="4" insertRight="5" insertTop="6" insertBottom="7" color="ff0000">
             <Frame file="panel.png"/><PreSize w="200" h="60"/>
           </Scale9Sprite>)");
    ASSERT_NE(nullptr, sprite);
    // The borders come before the frame and are kept across it.
    EXPECT_EQ(4, sprite->getInsetLeft());
    EXPECT_EQ(5, sprite->getInsetRight());
    EXPECT_EQ(6, sprite->getInsetTop());
    EXPECT_EQ(7, sprite->getInsetBottom());
    // The middle part starts at the left and top borders and takes what remains: 30 - 4 - 5 = 21
    // wide and 30 - 6 - 7 = 17 high.
    EXPECT_TRUE(sprite->getCapInsets().equals(CCRect(4, 6, 21, 17)));
    EXPECT_TRUE(sprite->getOriginalSize().equals(CCSize(30, 30)));
    EXPECT_TRUE(sprite->getPreferredSize().equals(CCSize(200, 60)));
    EXPECT_TRUE(sprite->getContentSize().equals(CCSize(200, 60)));
    EXPECT_EQ(255, sprite->getColor().r);

    // The rectangle comes after the attributes and decides all borders;
    // relative parts refer to the layout size (400 x 300).
    CCScale9Sprite* cut = instanceAs<CCScale9Sprite>(
        R"(<Scale9Sprite insertLeft="10"><Frame file="red.png" sheet="sheet.plist"/>
             <Rect x="2" y="3" w="5%" h="4"/></Scale9Sprite>)");
    ASSERT_NE(nullptr, cut);
    // The width is 5% of 400 = 20, taken from the layout and not from the 32-pixel frame. The left
    // border is 2, so the earlier 10 is gone.
    EXPECT_TRUE(cut->getCapInsets().equals(CCRect(2, 3, 20, 4)));
    EXPECT_TRUE(cut->getOriginalSize().equals(CCSize(32, 32)));
}

TEST_F(ControlDrawTest, AButtonShowsItsStatesAndReportsTouches)
{
    // The two states use plain colours, so that a single pixel tells which background is being
    // drawn.
    writeSolidPng("normal.png", 40, 40, {255, 0, 0, 255});
    writeSolidPng("active.png", 40, 40, {0, 0, 255, 255});
    CCNode* owner = scriptedOwner("Owner", {"onOk", "onDown"});
    ASSERT_NE(nullptr, show("button", owner));
    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, black = {0, 0, 0, 255};
    // The red points lie 170 pixels apart across and 70 down, so the 40 x 40 picture must have
    // been stretched. The black points lie outside and limit how far it reaches.
    EXPECT_PIXEL_NEAR(240, 450, red, 3);
    EXPECT_PIXEL_NEAR(410, 520, red, 3);
    EXPECT_PIXEL_NEAR(430, 480, black, 3);
    EXPECT_PIXEL_NEAR(320, 535, black, 3);

    // The first argument is the phase of the touch: 0 begins it and 2 ends it, as the events
    // recorded further down confirm.
    touch(0, 320, 480);
    // The state has changed by now, but the pixels follow only once another frame is drawn.
    frame();
    EXPECT_PIXEL_NEAR(240, 450, blue, 3);
    EXPECT_PIXEL_NEAR(410, 520, blue, 3);
    touch(2, 320, 480);
    frame();
    EXPECT_PIXEL_NEAR(240, 450, red, 3);

    const std::vector<std::pair<int, unsigned int>> expected = {{handlerOf("onDown"), CCControlEventTouchDown},
                                                                {handlerOf("onOk"), CCControlEventTouchUpInside}};
    // The order counts as well: the press is reported before the release inside the button.
    EXPECT_EQ(expected, calls.controlEvents);

    // A touch beside the button reaches nothing.
    calls.controlEvents.clear();
    // The list was cleared first, so an entry now could come only from this touch, which begins
    // and ends away from the button.
    touch(0, 100, 100);
    touch(2, 100, 100);
    EXPECT_TRUE(calls.controlEvents.empty());
}

} // namespace
