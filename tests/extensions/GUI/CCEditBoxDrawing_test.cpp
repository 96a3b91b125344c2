// Edit boxes' text on screen: drawn while typed and after, however wide,
// once a frame however fast the keys come, and whole, inside the box, once
// a moment without memory has passed.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "EditBoxHandlerTestSupport.h"
#include "GUI/CCEditBox/linux/EditBoxFieldView.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/LabelPicture.h"
#include "support/linux/AllocationRefusal.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/Shortage.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace edit_box_handler_test {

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

// A text a box is given while memory is short for a moment (allocations
// of 8 KiB and more refused for 3 frames, or during its setText alone, at a
// font size not set up before) renders nothing, as one too wide for any
// texture does, but only the latter is cut: the box, closed or open, shows
// the whole text once the moment has passed.
TEST_F(EditBoxHandlerTest, ATextRefusedForAMomentIsShownWholeAfterIt)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        Shortage::runThisCaseIn(
            "memory", withPreload(STAGE2D_TEST_FAILING_ALLOCATION, {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=8192"}));
        return;
    }
    const struct {
        const char* what;
        bool open;
        const char* text;
        // the frames short after the text is given (none: it is short
        // during its setText alone), and those after the shortage
        int framesShort;
        int framesAfter;
        // a font size the box's labels have not drawn at
        int newSize;
    } rows[] = {
        {"a closed box", false, "Player One Name Here", 3, 10, 0},
        {"an open box", true, "Player One Name Here", 3, 10, 0},
        {"a closed box at a new size, short during its setText", false, "Player One Name Here And Some More Words", 0,
         12, 31},
        {"an open box at a new size, short during its setText", true, "Player One Name Here And Some More Words", 0, 12,
         32},
    };
    int handler = 60;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const char* const text = row.text;
        CCLayer* dialog = nullptr;
        CCEditBox* box = boxOnDialog(320, 480, ++handler, &dialog);
        if (row.newSize > 0) {
            box->setFont("DejaVu Sans", row.newSize);
        }
        step();
        if (row.open) {
            tap(320, 480);
            step();
            ASSERT_TRUE(impl(box)->isEditing());
        }
        shortage.begin();
        box->setText(text);
        for (int frame = 0; frame < row.framesShort; ++frame) {
            step();
        }
        shortage.end();
        for (int frame = 0; frame < row.framesAfter; ++frame) {
            step();
        }
        CCLabelTTF* shown = row.open ? impl(box)->getTextFieldView().getLabel() : impl(box)->getLabel();
        ASSERT_TRUE(shown->isVisible());
        EXPECT_STREQ(text, shown->getString());
        CCLabelTTF* whole = CCLabelTTF::create(text, shown->getFontName(), shown->getFontSize());
        ASSERT_TRUE(shown->getTexture() && whole);
        EXPECT_EQ(whole->getTexture()->getContentSize().width, shown->getTexture()->getContentSize().width);
        EXPECT_TRUE(stage2d::test::labelDrawnWhole(shown));
        // (wider than the box: shown inside it)
        EXPECT_GT(whole->getContentSize().width, 200.0f);
        EXPECT_LE(shown->getTextureRect().size.width, 190.0f);
        EXPECT_STREQ(text, box->getText());
        if (row.open) {
            type("\n");
            step();
        }
        dialog->removeFromParent();
        step();
    }
}

// A box given its text, font, colour, placeholder or password flag with one
// allocation refused, each in turn from the first to past the last
// (FailingAllocation.c preloaded; a case run without it runs itself in a
// process that has it): at a font size not used before, closed or open, or
// a text wider than the box. The game goes on, and a few frames later the
// box shows what its getters give, whole (every letter, in its font and
// colour) and inside its width.
TEST_F(EditBoxHandlerTest, ATextRefusedAnyAllocationIsShownWholeInsideTheBox)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const std::string wide = "Player One Name Here";
    const auto setText = [](const char* text) { return [text](CCEditBox* box) { box->setText(text); }; };
    const auto setFont = [](CCEditBox* box) { box->setFont("DejaVu Sans", 30); };
    const auto setPlaceHolder = [](CCEditBox* box) { box->setPlaceHolder("Your Name In The Game Here"); };
    const auto setPassword = [](CCEditBox* box) { box->setInputFlag(kEditBoxInputFlagPassword); };
    const auto setColour = [](CCEditBox* box) { box->setFontColor(ccc3(250, 20, 20)); };
    const struct {
        const char* what;
        bool open;
        // the font's size set up anew for each refusal (the kept sizes let go)
        bool newSize;
        std::string before;
        std::function<void(CCEditBox*)> change;
    } rows[] = {
        {"a closed box at a font size not used before", false, true, "", setText("WAVE 42")},
        {"an open box at a font size not used before", true, true, "", setText("WAVE 42")},
        {"a closed box given a text wider than itself", false, false, "WAVE", setText(wide.c_str())},
        {"an open box given a text wider than itself", true, false, "WAVE", setText(wide.c_str())},
        {"a closed box given a font at a size not used before", false, true, wide, setFont},
        {"an open box given a font at a size not used before", true, true, wide, setFont},
        {"an open box given a colour", true, false, wide, setColour},
        {"a closed box given a placeholder wider than itself", false, false, "", setPlaceHolder},
        {"an open box given a placeholder wider than itself", true, false, "", setPlaceHolder},
        {"a closed box made a password box", false, false, wide, setPassword},
        {"an open box made a password box", true, false, wide, setPassword},
    };
    int handler = 70;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CCLayer* dialog = nullptr;
        CCEditBox* box = boxOnDialog(320, 480, ++handler, &dialog);
        step();
        if (row.open) {
            tap(320, 480);
            step();
            ASSERT_TRUE(impl(box)->isEditing());
        }
        // what the box shows, memory there: what its getters give, whole,
        // inside it
        const auto showsWhatItsGettersGive = [&] {
            const std::string text = box->getText();
            const bool password = box->getInputFlag() == kEditBoxInputFlagPassword;
            CCLabelTTF* label = impl(box)->getLabel();
            CCLabelTTF* placeHolder = impl(box)->getLabelPlaceHolder();
            CCLabelTTF* field = impl(box)->getTextFieldView().getLabel();
            CCLabelTTF* shown = row.open ? field : text.empty() ? placeHolder : label;
            if (text.empty()) {
                EXPECT_FALSE(label->isVisible() && label->getContentSize().width > 0) << "no text shown";
            }
            EXPECT_TRUE(shown->isVisible());
            const std::string wanted =
                text.empty() ? box->getPlaceHolder() : password ? editBoxBullets(editBoxLetterCount(text.c_str())) : text;
            EXPECT_EQ(wanted, shown->getString()) << "what the getters give";
            if (!text.empty()) {
                EXPECT_STREQ(box->getFontName().c_str(), shown->getFontName());
                EXPECT_EQ(static_cast<float>(box->getFontSize()), shown->getFontSize());
                EXPECT_TRUE(shown->getColor().r == box->getFontColor().r &&
                            shown->getColor().g == box->getFontColor().g);
            }
            EXPECT_TRUE(stage2d::test::labelDrawnWhole(shown));
            EXPECT_LE(shown->getTextureRect().size.width, 190.0f) << "inside the box";
        };
        const int partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
            {
                // (as it was before the change)
                stage2d::test::LogCapture quiet;
                impl(box)->getSystemControl()->textField()->secureTextEntry = false;
                box->setInputFlag(kEditBoxInputFlagSensitive);
                box->setFont("DejaVu Sans", 26);
                box->setFontColor(ccWHITE);
                box->setPlaceHolder("Name");
                box->setText(row.before.c_str());
                box->visit();
            }
            if (row.newSize) {
                CCTextFont::purgeSizes();
            }
            met = refusal.run(nth, [&] {
                stage2d::test::LogCapture quiet;
                row.change(box);
                // (drawn as the frame draws it)
                box->visit();
            });
            // (two frames of the box's: what the scene around it does
            // nothing for it)
            for (int frame = 0; frame < 2; ++frame) {
                stage2d::test::LogCapture quiet;
                box->visit();
            }
            showsWhatItsGettersGive();
            // (a row's first failure is enough)
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > partsBefore) {
                met = false;
            }
        });
        EXPECT_GT(swept, 2u) << "the refusals reached the change";
        std::printf("%s: %lu allocations refused in turn\n", row.what, swept - 1);
        if (row.open) {
            type("\n");
            step();
        }
        dialog->removeFromParent();
        step();
    }
}

} // namespace edit_box_handler_test
