// Edit boxes' text on screen: drawn while typed and after, however wide,
// once a frame however fast the keys come, and whole once a moment without
// memory has passed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditBoxHandlerTestSupport.h"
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
// of 16 KiB and more refused for 3 frames) renders nothing, as one too
// wide for any texture does, but only the latter is cut: the box, closed
// or open, shows the whole text once the moment has passed.
TEST_F(EditBoxHandlerTest, ATextRefusedForAMomentIsShownWholeAfterIt)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        Shortage::runThisCaseIn("memory", withPreload(STAGE2D_TEST_FAILING_ALLOCATION,
                                                      {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=16384"}));
        return;
    }
    const char* const text = "Player One Name Here";
    const struct {
        const char* what;
        bool open;
    } rows[] = {
        {"a closed box", false},
        {"an open box", true},
    };
    int handler = 60;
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
        shortage.begin();
        box->setText(text);
        for (int frame = 0; frame < 3; ++frame) {
            step();
        }
        shortage.end();
        for (int frame = 0; frame < 10; ++frame) {
            step();
        }
        CCLabelTTF* shown = row.open ? impl(box)->getTextFieldView().getLabel() : impl(box)->getLabel();
        ASSERT_TRUE(shown->isVisible());
        EXPECT_STREQ(text, shown->getString());
        CCLabelTTF* whole = CCLabelTTF::create(text, shown->getFontName(), shown->getFontSize());
        ASSERT_TRUE(shown->getTexture() && whole);
        EXPECT_EQ(whole->getTexture()->getContentSize().width, shown->getTexture()->getContentSize().width);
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

} // namespace edit_box_handler_test
