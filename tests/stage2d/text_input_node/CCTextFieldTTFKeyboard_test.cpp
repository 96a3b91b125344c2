/*
 * Checks that a text field opens the on-screen keyboard when it attaches and closes it when it
 * detaches. The fixture gives the director a view that records each request, so the test can
 * compare the whole sequence after every step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "text_input_node/CCIMEDispatcher.h"
#include "text_input_node/CCTextFieldTTF.h"

using namespace stage2d;
using stage2d_test::DirectorTest;
using stage2d_test::RecordingView;

namespace {

// The director's GL view, writing down every keyboard state asked for.
class KeyboardView : public RecordingView {
public:
    std::vector<bool> states;
    void setIMEKeyboardState(bool bOpen) override { states.push_back(bOpen); }
};

class TextFieldKeyboardTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        keyboardView.setFrameSize(640, 960);
        keyboardView.setDesignResolutionSize(640, 960, kResolutionShowAll);
        stage2d::test::LogCapture quiet;
        director->setOpenGLView(&keyboardView);
    }
    void TearDown() override
    {
        {
            stage2d::test::LogCapture quiet;
            // The director must let go of keyboardView, which is destroyed with this fixture, so
            // the base view goes back in before the base teardown runs.
            director->setOpenGLView(&view);
        }
        DirectorTest::TearDown();
    }

    KeyboardView keyboardView;
};

} // namespace

TEST_F(TextFieldKeyboardTest, AttachingOpensTheKeyboardAndTheReturnKeyClosesIt)
{
    CCTextFieldTTF* field = CCTextFieldTTF::textFieldWithPlaceHolder("Name", "Helvetica", 20);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_EQ(keyboardView.states, (std::vector<bool>{ true }));

    CCIMEDispatcher::sharedDispatcher()->dispatchInsertText("ok\n", 3);
    EXPECT_STREQ(field->getString(), "ok");
    // The newline ends the input and detaches the field, which asks for the keyboard to close; the
    // newline itself is not stored.
    EXPECT_EQ(keyboardView.states, (std::vector<bool>{ true, false }));

    // refused: the keyboard is left alone
    EXPECT_FALSE(field->detachWithIME());
    EXPECT_EQ(keyboardView.states.size(), 2u);
}
