/*
 * Makes rich labels from short layout texts and checks what each attribute and child element did
 * to them. The element tests instance a label under a parent of 400 x 300 and read its getters,
 * the log and the fixture's record of link delegates. The last test shows a whole layout and sends
 * touches, so it covers the path from a touch, through the label's delegate, to the script handler
 * bound on the owner.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CCLReader/CCLRichLabelElemParser.h"
#include "LayoutTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

using RichLabelElementTest = stage2d_test::LayoutTest;
using RichLabelDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(RichLabelElementTest, AttributesAndTheLayerElements)
{
    LogCapture log;
    CCRichLabel* label = instanceAs<CCRichLabel>(
        R"(<RichLabel fontName="Arial" fontSize="14.7" fontColor="ff8000" lineSpace="3" text="&lt;T&gt;ab&lt;/T&gt;"
                      autoWidth="true" autoHeight="TRUE" priority="4"><Pos x="7" y="8"/></RichLabel>)");
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Arial", label->getFontName());
    // A fractional size is cut down, not rounded: 14.7 gives 14, where rounding would give 15.
    EXPECT_EQ(14, label->getFontSize());
    EXPECT_EQ(0xff8000, label->getPage().GetDefaultFormat().m_nColor);
    EXPECT_EQ(3, label->getLineSpace());
    EXPECT_TRUE(label->isAutoContentWidth());
    EXPECT_FALSE(label->isAutoContentHeight()) << "only the exact text true";
    EXPECT_EQ(4, label->getTouchPriority());
    EXPECT_TRUE(label->getPosition().equals(CCPoint(7, 8)));
    EXPECT_GT(label->getPage().GetSymbolCount(), 0u);
    EXPECT_FALSE(log.contains("unknown")) << log.joined();
}

TEST_F(RichLabelElementTest, TextChildAndTextAttributeLastOneWins)
{
    CCRichLabel* label = instanceAs<CCRichLabel>(
        R"(<RichLabel text="&lt;T&gt;a&lt;/T&gt;"><Text><![CDATA[<T>abc</T>]]></Text></RichLabel>)");
    ASSERT_NE(nullptr, label);
    // The symbol count tells which text won: the label must match one set from the child's three
    // letters and differ from one set from the attribute's single letter. The child comes after
    // the attribute and replaces it.
    CCRichLabel* expected = CCRichLabel::create();
    expected->setString("<T>abc</T>");
    EXPECT_EQ(expected->getPage().GetSymbolCount(), label->getPage().GetSymbolCount());
    expected->setString("<T>a</T>");
    EXPECT_NE(expected->getPage().GetSymbolCount(), label->getPage().GetSymbolCount());
}

TEST_F(RichLabelElementTest, DimensionsReferToTheLayoutSize)
{
    // The parent is 400 x 300.
    CCRichLabel* label = instanceAs<CCRichLabel>(R"(<RichLabel><Dim w="50%" h="20"/></RichLabel>)");
    ASSERT_NE(nullptr, label);
    // Half of the parent's 400 is 200; a number without a percent sign is taken as it is.
    EXPECT_TRUE(label->getDimensions().equals(CCSize(200, 20)));
}

TEST_F(RichLabelElementTest, DelegateNeedsABindingForANamedFunction)
{
    struct Case {
        const char* delegate;
        bool owned;
        // An empty list means that no delegate was made, and a 0 that one was made with no handler
        // behind it. Only a named function without an owner gives the empty list.
        std::vector<int> handlers; // of the delegates made
        const char* log;
    };
    CCNode* owner = scriptedOwner("Owner", {"onLink"});
    // Read before the loop, since binding onLink in the first case uses this id up.
    const int onLink = [&] {
        // The id the fake gives out next: the delegate's.
        return script.nextHandler;
    }();
    const Case cases[] = {
        {R"(<Delegate link="onLink"/>)", true, {onLink}, nullptr},
        {R"(<Delegate link="missing"/>)", true, {0}, "the script binding has no function missing"},
        {R"(<Delegate/>)", true, {0}, nullptr},
        {R"(<Delegate/>)", false, {0}, nullptr},
        {R"(<Delegate link="onLink"/>)", false, {}, "no script binding was made: cannot get the bound function onLink"},
        {R"(<Delegate ref="x"/>)", false, {0}, "element <Delegate> has an unknown attribute ref"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        calls.linkDelegates.clear();
        CCRichLabel* label =
            instanceAs<CCRichLabel>(std::string("<RichLabel>") + c.delegate + "</RichLabel>", c.owned ? owner : nullptr);
        ASSERT_NE(nullptr, label) << c.delegate;
        EXPECT_EQ(c.handlers, calls.linkDelegates) << c.delegate << " " << c.owned;
        EXPECT_EQ(!c.handlers.empty(), label->getDelegate() != nullptr) << c.delegate;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << log.joined();
        } else {
            EXPECT_TRUE(log.all().empty()) << log.joined();
        }
    }
}

TEST_F(RichLabelDrawTest, ClickingALinkCallsTheOwnersHandler)
{
    CCNode* owner = scriptedOwner("Owner", {"onLink"});
    ASSERT_NE(nullptr, show("richlabel", owner));
    CCRichLabel* label = dynamic_cast<CCRichLabel*>(member(owner, "label"));
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, label->getDelegate());
    // Size 10: letters 5 wide, one row 10 high, from (100, 100).
    EXPECT_TRUE(label->getContentSize().equals(CCSize(20, 10)));

    touch(0, 102, 105); // a: no link
    touch(2, 102, 105);
    EXPECT_TRUE(calls.links.empty());
    // The letters are 5 wide from x 100, so x 102 falls in the first and x 112, which is 12 in,
    // falls in the third, from 110 to 115.
    touch(0, 112, 105); // c
    touch(2, 112, 105);
    const std::vector<std::pair<int, std::string>> expected = {{handlerOf("onLink"), "shop"}};
    EXPECT_EQ(expected, calls.links);
    // Without this, a handler that was never bound could match as 0 on both sides.
    EXPECT_NE(0, handlerOf("onLink"));
}

} // namespace
