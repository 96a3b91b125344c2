/*
 * Tests the text field's input, placeholder, delegate vetoes, secure entry and drawing. Typed text
 * travels through the shared dispatcher to the attached field, which consults its delegate before
 * changing anything. A field has two strings: getString gives the input, while the label's own
 * getString, read through shown, gives what is displayed, be it input, placeholder or bullets.
 * Delegates here are local objects, so a field must drop its delegate or be released before the
 * delegate goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage2d/label_nodes/LabelTestSupport.h"
#include "text_input_node/CCIMEDispatcher.h"
#include "text_input_node/CCTextFieldTTF.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

const char kE[] = "\xC3\xA9";              // é, two bytes
// Two bullets of three bytes each, the display for a two-byte input.
const char kBullets2[] = "\xE2\x80\xA2\xE2\x80\xA2";

// Answers the vetoes as told and writes down what it was asked.
class RecordingFieldDelegate : public CCTextFieldDelegate {
public:
    // With every switch off the delegate allows each step and only records it.
    bool vetoAttach = false;
    bool vetoDetach = false;
    bool vetoInsert = false;
    bool vetoNewline = false;
    bool vetoDelete = false;
    bool vetoDrawing = false;
    std::vector<std::string> calls;

    bool vetoAttachWithIME(CCTextFieldTTF*) override
    {
        calls.push_back("attach");
        return vetoAttach;
    }
    bool vetoDetachWithIME(CCTextFieldTTF*) override
    {
        calls.push_back("detach");
        return vetoDetach;
    }
    bool vetoInsertText(CCTextFieldTTF*, const char* text, int len) override
    {
        // Built from the pointer and the length, so no terminator is needed behind the text.
        std::string s(text, len);
        calls.push_back("insert " + s);
        // A lone newline stands for the return key and has its own switch, so a test can refuse it
        // and still let other text in.
        return s == "\n" ? vetoNewline : vetoInsert;
    }
    bool vetoDeleteBackward(CCTextFieldTTF*, const char* text, int len) override
    {
        calls.push_back("delete " + std::string(text, len));
        return vetoDelete;
    }
    bool vetoDraw(CCTextFieldTTF*) override
    {
        calls.push_back("draw");
        return vetoDrawing;
    }
};

// Writes down the colours the field is given.
class ColorWatchingField : public CCTextFieldTTF {
public:
    std::vector<ccColor3B> colors;
    void setColor(const ccColor3B& color) override
    {
        // Recorded first and then passed on, so the field's colour really changes and can be read
        // back.
        colors.push_back(color);
        CCTextFieldTTF::setColor(color);
    }
};

class TextFieldTest : public LabelTest {
protected:
    void TearDown() override
    {
        // A field left attached would stay so in the shared dispatcher for later tests. Removing
        // it clears the attachment without asking, where detachWithIME could be vetoed, and adding
        // it back keeps it listed until its destructor runs.
        CCIMEDelegate* pAttached = CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate();
        if (pAttached) {
            CCIMEDispatcher::sharedDispatcher()->removeDelegate(pAttached);
            CCIMEDispatcher::sharedDispatcher()->addDelegate(pAttached);
        }
        LabelTest::TearDown();
    }

    static CCTextFieldTTF* makeField(const char* placeholder = "Name")
    {
        CCTextFieldTTF* field = CCTextFieldTTF::textFieldWithPlaceHolder(placeholder, "Helvetica", 20);
        EXPECT_NE(field, nullptr);
        return field;
    }

    // what the label shows
    static std::string shown(CCTextFieldTTF* field) { return field->CCLabelTTF::getString(); }

    // Goes through the dispatcher as real typing does, so the text reaches the field only while it
    // is attached.
    static void type(CCTextFieldTTF* field, const std::string& text)
    {
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), static_cast<int>(text.size()));
    }
};

} // namespace

TEST_F(TextFieldTest, ShowsThePlaceholderUntilSomethingIsTyped)
{
    CCTextFieldTTF* field = makeField();
    EXPECT_STREQ(field->getString(), "");
    EXPECT_STREQ(field->getPlaceHolder(), "Name");
    EXPECT_EQ(shown(field), "Name");
    EXPECT_EQ(field->getCharCount(), 0);
    EXPECT_TRUE(ccc3BEqual(field->getColorSpaceHolder(), ccc3(127, 127, 127)));

    ASSERT_TRUE(field->attachWithIME());
    type(field, "ab");
    EXPECT_STREQ(field->getString(), "ab");
    EXPECT_STREQ(field->getContentText(), "ab");
    EXPECT_EQ(shown(field), "ab");
    field->setPlaceHolder("Other");
    EXPECT_EQ(shown(field), "ab") << "a new placeholder waits for an empty input";
    // Null empties the input, and only then does the placeholder set two steps earlier appear.
    field->setString(nullptr);
    EXPECT_EQ(shown(field), "Other");
    field->setPlaceHolder(nullptr);
    EXPECT_STREQ(field->getPlaceHolder(), "");

    // the placeholder given to init is never typed text
    CCTextFieldTTF* direct = new CCTextFieldTTF();
    ASSERT_TRUE(direct->initWithPlaceHolder("Hint", CCSizeMake(200, 40), kCCTextAlignmentLeft, "Helvetica", 20));
    EXPECT_STREQ(direct->getString(), "");
    EXPECT_EQ(direct->getCharCount(), 0);
    EXPECT_EQ(shown(direct), "Hint");
    // This field was made with new and has to be released here, unlike those from the factory
    // functions.
    direct->release();

    CCTextFieldTTF* boxed = CCTextFieldTTF::textFieldWithPlaceHolder("Box", CCSizeMake(200, 40), kCCTextAlignmentRight,
                                                                     "Helvetica", 20);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(shown(boxed), "Box");
    EXPECT_STREQ(boxed->getString(), "");
    // The content size is the box that was asked for, not the extent of the short text.
    EXPECT_TRUE(boxed->getContentSize().equals(CCSizeMake(200, 40)));
}

TEST_F(TextFieldTest, ANewlineEndsTheInputAndDetaches)
{
    CCTextFieldTTF* field = makeField();
    ASSERT_TRUE(field->attachWithIME());
    // "ab" is taken, the newline detaches the field, and "cd" is lost.
    type(field, "ab\ncd");
    EXPECT_STREQ(field->getString(), "ab") << "what follows the newline is dropped";
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);

    // a delegate that handles the return key keeps the field attached
    RecordingFieldDelegate delegate;
    field->setDelegate(&delegate);
    ASSERT_TRUE(field->attachWithIME());
    delegate.vetoNewline = true;
    type(field, "\n");
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), field);
    // The refused newline leads to no "detach" question, so the field was not even asked to let
    // go.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ "attach", "insert \n" }));
    // The delegate is about to go out of scope, and the field must not keep a pointer to it.
    field->setDelegate(nullptr);
}

TEST_F(TextFieldTest, TheDelegateMayVetoEveryStep)
{
    CCTextFieldTTF* field = makeField();
    RecordingFieldDelegate delegate;
    field->setDelegate(&delegate);
    EXPECT_EQ(field->getDelegate(), &delegate);

    delegate.vetoAttach = true;
    EXPECT_FALSE(field->attachWithIME());
    delegate.vetoAttach = false;
    ASSERT_TRUE(field->attachWithIME());

    delegate.vetoInsert = true;
    // Refusing "zz" also discards the newline behind it; otherwise the field would detach, as
    // nothing vetoes that here.
    type(field, "zz\n");
    EXPECT_STREQ(field->getString(), "");
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), field)
        << "a refused insertion skips its newline too";
    delegate.vetoInsert = false;
    type(field, std::string("a") + kE);
    // Three bytes but two characters, as the é takes two bytes.
    EXPECT_EQ(field->getCharCount(), 2);

    delegate.vetoDelete = true;
    delegate.calls.clear();
    CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    // The delegate is shown both bytes of the é before anything is removed, and its veto leaves
    // the input as it was.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ std::string("delete ") + kE })) << "the whole character";
    EXPECT_EQ(field->getString(), std::string("a") + kE);
    delegate.vetoDelete = false;

    delegate.vetoDetach = true;
    EXPECT_FALSE(field->detachWithIME());
    // Typing the newline is allowed, but the detach it asks for is vetoed, so the field keeps the
    // attachment.
    type(field, "\n");
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), field) << "the newline's detach refused";
    delegate.vetoDetach = false;
    EXPECT_TRUE(field->detachWithIME());
    field->setDelegate(nullptr);
}

TEST_F(TextFieldTest, DeletingBackwardTakesWholeCharacters)
{
    struct Case {
        const char* text;
        std::vector<std::string> after; // the input after each delete
    };
    // Characters of one to four bytes, each removed by a single delete: euro, b, euro takes three
    // deletes for seven bytes. The literals are split before the b because it would otherwise be
    // read as another hex digit of the escape.
    const Case cases[] = {
        { "a\xC3\xA9", { "a", "" } },
        { "\xE2\x82\xAC" "b\xE2\x82\xAC", { "\xE2\x82\xAC" "b", "\xE2\x82\xAC", "" } },
        { "x\xF0\x9F\x98\x80", { "x", "" } },
    };
    CCTextFieldTTF* field = makeField("Empty");
    ASSERT_TRUE(field->attachWithIME());
    for (const Case& c : cases) {
        type(field, c.text);
        for (const std::string& expected : c.after) {
            CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
            EXPECT_EQ(field->getString(), expected) << "from " << c.text;
        }
        // With the last character gone the count is back at 0 and the placeholder shows again.
        EXPECT_EQ(field->getCharCount(), 0);
        EXPECT_EQ(shown(field), "Empty");
        CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward(); // nothing left: no effect
        EXPECT_STREQ(field->getString(), "");
    }

    // bytes that are not UTF-8 never get in, so a delete never splits one
    field->insertText("\xC3", 1);
    field->insertText("a\xFF" "b", 3);
    // The broken character makes the whole text invalid, so its newline does not detach the field
    // either, as the last check confirms.
    field->insertText("\xE2\x82\n", 3);
    EXPECT_STREQ(field->getString(), "");
    field->setString("ok");
    // A string that is not valid is ignored and leaves the earlier "ok" in place, whereas null
    // would empty the input.
    field->setString("\xC3");
    EXPECT_STREQ(field->getString(), "ok");
    EXPECT_EQ(field->getCharCount(), 2);
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), field);
}

TEST_F(TextFieldTest, SecureEntryShowsABulletPerByte)
{
    CCTextFieldTTF* field = makeField();
    field->setString(kE);
    EXPECT_EQ(field->getCharCount(), 1);
    field->setSecureTextEntry(true);
    EXPECT_TRUE(field->isSecureTextEntry());
    // é has two bytes and so shows two bullets, while the character count stays at 1.
    EXPECT_EQ(shown(field), kBullets2);
    EXPECT_EQ(field->getString(), std::string(kE)) << "the input itself is kept";
    EXPECT_EQ(field->getCharCount(), 1);

    // The argument is the pointer the field itself gave out, so the setter must not destroy its
    // text before it has copied it.
    field->setString(field->getString());
    EXPECT_EQ(field->getString(), std::string(kE)) << "its own text given back stays intact";
    field->setSecureTextEntry(false);
    EXPECT_EQ(shown(field), kE);
}

TEST_F(TextFieldTest, ThePlaceholderDrawsInItsOwnColour)
{
    ColorWatchingField* field = new ColorWatchingField();
    ASSERT_TRUE(field->initWithPlaceHolder("Name", "Helvetica", 20));
    field->setColor(ccc3(10, 20, 30));
    field->setColorSpaceHolder(ccc3(200, 0, 0));
    // The colour set above was recorded too and is not part of the draw.
    field->colors.clear();

    field->draw();
    // Drawing the placeholder sets the colour twice, first to the placeholder's and then back to
    // the label's.
    ASSERT_EQ(field->colors.size(), 2u);
    EXPECT_TRUE(ccc3BEqual(field->colors[0], ccc3(200, 0, 0)));
    EXPECT_TRUE(ccc3BEqual(field->getColor(), ccc3(10, 20, 30))) << "the label's colour comes back";

    field->setString("typed");
    field->colors.clear();
    field->draw();
    // Typed text is drawn in the label's own colour, so no switch takes place.
    EXPECT_TRUE(field->colors.empty());

    RecordingFieldDelegate delegate;
    delegate.vetoDrawing = true;
    field->setDelegate(&delegate);
    // Emptying the input brings the placeholder back, so an allowed draw would switch colours
    // here. An empty list shows that the veto comes before the switch.
    field->setString("");
    field->draw();
    EXPECT_TRUE(field->colors.empty()) << "a vetoed draw draws nothing";
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{ "draw" }));
    field->release();
}
