/*
 * Exercises an edit box from creation to destruction by driving it as a player would: touches go
 * into the view, keys go through the shared input-method dispatcher, and the results are read back
 * from the box, its labels, its delegate and the pixels drawn. A tap attaches the box's system
 * control to the dispatcher, and from then on typed text reaches that box until Return, another
 * box or leaving the scene ends the editing. Helpers in the fixture build the box and send the
 * input, so the tests share one screen of 640 by 960 with the running box centred on it. The order
 * of calls matters: a box has to be in a running scene and opened before keys reach it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"
#include "draw_nodes/CCDrawNode.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"
#include "text_input_node/CCIMEDispatcher.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::ColourQuad;
using stage2d_test::DirectorTest;
using stage2d_test::RecordingScriptEngine;

namespace {

using Names = std::vector<std::string>;

// In UTF-8 this one character takes three bytes, so masked strings are compared whole and not by
// their length.
const std::string kBullet = "\u25CF";

// Names the delegate calls it receives, in order.
class RecordingDelegate : public CCEditBoxDelegate {
public:
    void onEditBoxBegan(CCEditBox*) override { events.push_back("began"); }
    void onEditBoxEnded(CCEditBox*) override { events.push_back("ended"); }
    // The text is joined to the name, so one list checks both the order of events and what the box
    // held at each change.
    void onEditBoxChanged(CCEditBox*, const std::string& text) override { events.push_back("changed:" + text); }
    void onEditBoxReturn(CCEditBox*) override { events.push_back("return"); }
    Names events;
};

class EditBoxTest : public DirectorTest {
protected:
    // The dispatcher is shared by the whole process. A test that stops at a failed assertion with
    // a box open would otherwise leave its control attached for the next test, so it is detached
    // before the base class tears down.
    void TearDown() override
    {
        CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
        if (d->getAttachedDelegate()) {
            d->detachDelegateWithIME(d->getAttachedDelegate());
        }
        DirectorTest::TearDown();
    }

    // The box comes back held by the autorelease pool alone. A test has to add it to a parent or
    // retain it if it must outlive the next emptying of the pool.
    CCEditBox* makeBox(float w = 200, float h = 40)
    {
        stage2d::test::LogCapture quiet;
        return CCEditBox::create(CCSize(w, h), CCScale9Sprite::create());
    }

    // The cast is unchecked and relies on the box having been built with the implementation whose
    // header is included above.
    static CCEditBoxImplIOS* impl(CCEditBox* box) { return static_cast<CCEditBoxImplIOS*>(box->getImpl()); }

    // A box centred at (320, 480) in a running scene.
    CCEditBox* runningBox()
    {
        CCEditBox* box = makeBox();
        stage2d::test::LogCapture quiet;
        // With the anchor in the middle, a 200 by 40 box at (320, 480) spans x 220 to 420 and y
        // 460 to 500, which the tap points and pixel areas below count on.
        box->setAnchorPoint(CCPoint(0.5f, 0.5f));
        box->setPosition(CCPoint(320, 480));
        CCScene* scene = CCScene::create();
        scene->addChild(box);
        director->runWithScene(scene);
        // The director takes up the scene in its next frame, so one is run here; until then the
        // box is not in a running scene and a tap would not open it.
        frame();
        return box;
    }

    // Phase 0 begins a touch and any other value ends it. Both use id 1, so the end is matched to
    // its beginning.
    void touch(int phase, float x, float y)
    {
        int ids[1] = { 1 };
        float xs[1] = { x };
        // Callers give y from the bottom of the screen, as nodes do, while the view takes it from
        // the top: a tap at y 200 is sent as 760.
        float ys[1] = { 960 - y };
        stage2d::test::LogCapture quiet;
        if (phase == 0) {
            view.handleTouchesBegin(1, ids, xs, ys);
        } else {
            view.handleTouchesEnd(1, ids, xs, ys);
        }
    }

    void tap(float x, float y)
    {
        touch(0, x, y);
        touch(2, x, y);
    }

    // A negative length means that the text is measured up to its terminating zero. A newline in
    // the text acts as the Return key.
    void type(const char* text, int len = -1)
    {
        stage2d::test::LogCapture quiet;
        CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(text, len < 0 ? static_cast<int>(strlen(text)) : len);
    }

    void backSpace()
    {
        stage2d::test::LogCapture quiet;
        CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    }

    static int darkPixels(int x, int y, int w, int h) { return stage2d::test::darkPixels(x, y, w, h); }
};

TEST_F(EditBoxTest, NewBoxHasTheDocumentedDefaults)
{
    CCEditBox* box = makeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getInputMode(), kEditBoxInputModeSingleLine);
    EXPECT_EQ(box->getInputFlag(), kEditBoxInputFlagInitialCapsAllCharacters);
    EXPECT_EQ(box->getReturnType(), kKeyboardReturnTypeDefault);
    EXPECT_EQ(box->getFontSize(), -1);
    EXPECT_EQ(box->getPlaceholderFontSize(), -1);
    // The box reports 0 although its implementation holds -1, checked below. The two agree once
    // setMaxLength has been called.
    EXPECT_EQ(box->getMaxLength(), 0);
    EXPECT_EQ(box->getScriptEditBoxHandler(), 0);
    EXPECT_STREQ(box->getText(), "");
    EXPECT_FALSE(box->getZoomOnTouchDown());
    EXPECT_EQ(box->getContentSize().width, 200);
    EXPECT_EQ(box->getContentSize().height, 40);
    // the box is an input-method delegate from construction
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->hasDelegate(box));

    // labels: text hidden, placeholder grey and shown, both at (5, h / 2)
    CCEditBoxImplIOS* i = impl(box);
    EXPECT_FALSE(i->getLabel()->isVisible());
    EXPECT_TRUE(i->getLabelPlaceHolder()->isVisible());
    EXPECT_EQ(i->getLabelPlaceHolder()->getColor().r, 166);
    EXPECT_EQ(i->getLabel()->getParent(), box);
    EXPECT_EQ(i->getLabel()->getZOrder(), 9999);
    // The label starts 5 points in from the left and sits at half the height, 40 / 2 = 20.
    EXPECT_EQ(i->getLabel()->getPosition().x, 5);
    EXPECT_EQ(i->getLabel()->getPosition().y, 20);
    EXPECT_EQ(i->getLabel()->getFontSize(), 26); // 40 * 2 / 3, truncated
    EXPECT_EQ(i->getMaxLength(), -1);
}

TEST_F(EditBoxTest, SettersReachTheLabels)
{
    CCEditBox* box = makeBox();
    CCEditBoxImplIOS* i = impl(box);

    // a name alone changes nothing until a size is known
    box->setFontName("Courier");
    EXPECT_EQ(i->getLabel()->getFontName(), std::string("Helvetica"));
    box->setFontSize(20);
    // The size call applies the name stored earlier along with the size, which is why Courier
    // shows up only now.
    EXPECT_EQ(i->getLabel()->getFontName(), std::string("Courier"));
    EXPECT_EQ(i->getLabel()->getFontSize(), 20);
    EXPECT_EQ(i->getLabelPlaceHolder()->getFontSize(), 20);

    box->setFontColor(ccc3(10, 20, 30));
    EXPECT_EQ(i->getLabel()->getColor().g, 20);
    box->setPlaceholderFontColor(ccc3(1, 2, 3));
    EXPECT_EQ(i->getLabelPlaceHolder()->getColor().b, 3);

    box->setPlaceHolder("Name");
    // A null pointer leaves the earlier string in place, here and for setText below; an empty
    // string is what clears the text.
    box->setPlaceHolder(nullptr);
    EXPECT_STREQ(box->getPlaceHolder(), "Name");
    EXPECT_STREQ(i->getLabelPlaceHolder()->getString(), "Name");

    box->setText("hello");
    box->setText(nullptr);
    EXPECT_STREQ(box->getText(), "hello");
    EXPECT_STREQ(i->getLabel()->getString(), "hello");
    EXPECT_TRUE(i->getLabel()->isVisible());
    EXPECT_FALSE(i->getLabelPlaceHolder()->isVisible());

    // text that is not UTF-8 is refused
    box->setText("bad\xff");
    EXPECT_STREQ(box->getText(), "hello");

    box->setText("");
    EXPECT_FALSE(i->getLabel()->isVisible());
    EXPECT_TRUE(i->getLabelPlaceHolder()->isVisible());

    box->setReturnType(kKeyboardReturnTypeSearch);
    // The type is read from the native field because the box's own getter does not follow the
    // setter.
    EXPECT_EQ(i->getSystemControl()->textField()->returnKeyType, CustomUITextField::kReturnSearch);
    EXPECT_EQ(box->getReturnType(), kKeyboardReturnTypeDefault); // the setter only forwards
    box->setInputMode(kEditBoxInputModePhoneNumber);
    EXPECT_EQ(i->getSystemControl()->textField()->keyboardType, CustomUITextField::kKeyboardPhonePad);
}

TEST_F(EditBoxTest, PasswordShowsOneBulletPerLetterAndLongTextIsCut)
{
    CCEditBox* box = makeBox();
    CCEditBoxImplIOS* i = impl(box);
    box->setInputFlag(kEditBoxInputFlagPassword);
    // Bullets are counted per character and not per byte: the last case is six bytes long, two
    // plain letters and two of two bytes each, and gives four bullets.
    struct Case {
        const char* text;
        int bullets;
    } cases[] = { { "abc", 3 }, { "\xe4\xb8\xad", 1 }, { "a\xc3\xa9", 2 }, { "ab\xc3\xbc\xc3\xa9", 4 } };
    for (const Case& c : cases) {
        box->setText(c.text);
        std::string expected;
        for (int n = 0; n < c.bullets; ++n) {
            expected += kBullet;
        }
        EXPECT_EQ(std::string(i->getLabel()->getString()), expected) << c.text;
        // Masking touches the label alone; the box still returns the real text.
        EXPECT_STREQ(box->getText(), c.text);
    }

    CCEditBox* narrow = makeBox(60, 40);
    narrow->setText("a rather long line of text that cannot fit");
    // A box 60 wide with its label starting at 5 leaves 50 for the text, which keeps 5 free on the
    // right as well.
    EXPECT_FLOAT_EQ(impl(narrow)->getLabel()->getTextureRect().size.width, 50);
}

TEST_F(EditBoxTest, TouchOpensTheKeyboardAndEditingReportsInOrder)
{
    // The manager takes over the engine, so the test keeps a plain pointer for reading the calls
    // and does not delete it.
    auto* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCEditBox* box = runningBox();
    RecordingDelegate delegate;
    box->setDelegate(&delegate);
    box->registerScriptEditBoxHandler(7);
    box->setPlaceHolder("Type here");
    CCEditBoxImplIOS* i = impl(box);

    // typing before the box is opened goes nowhere
    type("x");
    EXPECT_STREQ(box->getText(), "");

    tap(320, 480);
    EXPECT_TRUE(i->isEditing());
    EXPECT_FALSE(i->getSystemControl()->textField()->hidden);
    EXPECT_FALSE(i->getLabelPlaceHolder()->isVisible());
    // What gets attached is the system control inside the implementation, not the box, although
    // the box is an input-method delegate too.
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), i->getSystemControl());

    type("ab");
    type("\xe2\x82\xac"); // euro sign
    type("bad\xc3", 4);   // not UTF-8: refused
    {
        stage2d::test::LogCapture quiet;
        // One backspace removes the whole euro sign, three bytes, and brings the text back to
        // "ab". The refused insert before it reports no change, so the lists below have no entry
        // for it.
        CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    }
    // A single insert can carry both text and Return: the letter is reported as a change first,
    // and then the editing ends.
    type("c\n");
    EXPECT_FALSE(i->isEditing());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    EXPECT_STREQ(box->getText(), "abc");
    EXPECT_TRUE(i->getLabel()->isVisible());
    EXPECT_STREQ(i->getLabel()->getString(), "abc");

    EXPECT_EQ(delegate.events, (Names{ "began", "changed:ab", "changed:ab\xe2\x82\xac", "changed:ab", "changed:abc",
                                       "ended", "return" }));
    Names events;
    for (const auto& call : engine->callsNamed("executeEvent")) {
        EXPECT_EQ(call.intAt(0), 7);
        // The box has several base classes, so its address can differ with the type it is seen as.
        // Casting to CCObject first gives the pointer that the engine was handed.
        EXPECT_EQ(call.ptrAt(0), static_cast<const void*>(static_cast<CCObject*>(box)));
        events.push_back(call.stringAt(0));
    }
    EXPECT_EQ(events, (Names{ "began", "changed", "changed", "changed", "changed", "ended", "return" }));

    // an empty text after editing brings the placeholder back
    delegate.events.clear();
    tap(320, 480);
    // Three backspaces empty the "abc" left from the first editing.
    for (int n = 0; n < 3; ++n) {
        stage2d::test::LogCapture quiet;
        CCIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    }
    type("\n");
    EXPECT_STREQ(box->getText(), "");
    EXPECT_TRUE(i->getLabelPlaceHolder()->isVisible());
    EXPECT_FALSE(i->getLabel()->isVisible());

    // leaving the scene closes the keyboard
    tap(320, 480);
    EXPECT_TRUE(i->isEditing());
    {
        stage2d::test::LogCapture quiet;
        // The scene holds the box, so without this retain the removal could destroy it before the
        // checks that follow.
        box->retain();
        box->removeFromParent();
    }
    EXPECT_FALSE(i->isEditing());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    box->release();
}

TEST_F(EditBoxTest, MaxLengthCountsUtf16Units)
{
    CCEditBox* box = runningBox();
    CCEditBoxImplIOS* i = impl(box);

    // the box's own 0 is not passed on until set: any length goes
    tap(320, 480);
    type("a long piece of text");
    EXPECT_STREQ(box->getText(), "a long piece of text");
    type("\n");

    box->setText("");
    box->setMaxLength(3);
    EXPECT_EQ(box->getMaxLength(), 3);
    EXPECT_EQ(i->getMaxLength(), 3);
    tap(320, 480);
    type("ab");
    // Two units are in the box and this character needs two more, 4 against a limit of 3. The
    // insert is refused whole, while the one-unit character after it fits exactly.
    type("\xf0\x9f\x98\x80"); // two UTF-16 units: one too many
    EXPECT_STREQ(box->getText(), "ab");
    type("\xe4\xb8\xad"); // one unit
    EXPECT_STREQ(box->getText(), "ab\xe4\xb8\xad");
    type("d");
    EXPECT_STREQ(box->getText(), "ab\xe4\xb8\xad");
    type("\n");

    box->setText("");
    // A limit of 0 that has been set lets nothing in, unlike the 0 a new box reports, which never
    // reached the implementation.
    box->setMaxLength(0);
    tap(320, 480);
    type("z");
    EXPECT_STREQ(box->getText(), "");
    type("\n");
}

TEST_F(EditBoxTest, KeyboardShowMovesTheViewOnlyWhenTheBoxIsCovered)
{
    CCEditBox* box = runningBox(); // spans y 460 .. 500
    CCIMEKeyboardNotificationInfo info;
    info.duration = 0.25f;

    // The keyboard's top at 300 lies below the box's bottom at 460, so the view can stay where it
    // is.
    info.end = CCRect(0, 0, 640, 300);
    {
        stage2d::test::LogCapture log;
        box->keyboardWillShow(info);
        EXPECT_TRUE(log.contains("needn't to adjust view layout."));
    }
    EXPECT_EQ(box->getAdjustHeight(), 0);

    // the keyboard's top is 30 points above the box's bottom
    info.end = CCRect(0, 0, 640, 490);
    box->keyboardWillShow(info);
    // The overlap is 490 - 460 = 30, and the view moves 4 points further than that, hence 34.
    EXPECT_FLOAT_EQ(box->getAdjustHeight(), 34);
    box->keyboardWillHide(info);
    EXPECT_FLOAT_EQ(box->getAdjustHeight(), 34); // kept after hiding
}

TEST_F(EditBoxTest, ScriptHandlersAreReleasedWhenReplacedOrDestroyed)
{
    auto* engine = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    CCEditBox* box = makeBox();
    box->retain();
    box->registerScriptEditBoxHandler(3);
    box->registerScriptEditBoxHandler(4);
    // Registering 4 gives up handler 3 at once, so a script function is not kept alive by a box
    // that no longer calls it.
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 3);
    EXPECT_EQ(box->getScriptEditBoxHandler(), 4);
    box->release();
    // The release above only undoes the test's own retain. The pool still holds the box, and
    // emptying it destroys the box and gives up handler 4.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 2u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 4);
}

TEST_F(EditBoxTest, OpeningASecondBoxEndsTheFirst)
{
    CCEditBox* first = runningBox();
    CCEditBox* second = makeBox();
    {
        stage2d::test::LogCapture quiet;
        second->setAnchorPoint(CCPoint(0.5f, 0.5f));
        second->setPosition(CCPoint(320, 200));
        first->getParent()->addChild(second);
    }
    RecordingDelegate a;
    RecordingDelegate b;
    first->setDelegate(&a);
    second->setDelegate(&b);

    tap(320, 480);
    type("one");
    // The tap on the second box also ends the first one's editing, with the same closing events as
    // Return would bring.
    tap(320, 200);
    EXPECT_EQ(a.events, (Names{ "began", "changed:one", "ended", "return" }));
    EXPECT_EQ(b.events, (Names{ "began" }));
    EXPECT_FALSE(impl(first)->isEditing());
    EXPECT_TRUE(impl(second)->isEditing());
    EXPECT_STREQ(impl(first)->getLabel()->getString(), "one");

    type("two");
    EXPECT_STREQ(first->getText(), "one");
    EXPECT_STREQ(second->getText(), "two");
    type("\n");
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
}

// Black text on a white screen: what is typed is drawn in the box, with a
// caret after it, before the return key; after it the box's own label
// shows the text where the field drew it.
TEST_F(EditBoxTest, TypedTextAndCaretAreDrawnWhileEditing)
{
    CCEditBox* box = runningBox(); // x 220 .. 420, y 460 .. 500
    // The white sheet lies behind the box at order -1, so dark pixels can come only from what is
    // drawn over it.
    box->getParent()->addChild(ColourQuad::create(ccc4f(1, 1, 1, 1), CCSize(640, 960)), -1);
    box->setFontColor(ccBLACK);
    box->setPlaceHolder("Name");
    CCEditBoxImplIOS* i = impl(box);
    auto inBox = [this]() {
        frame();
        // The area is the box drawn in by 2 points on each side, from (222, 462) and 196 by 36. A
        // frame is run first so that the count shows the latest input.
        return darkPixels(222, 462, 196, 36);
    };
    // No frame is run here, so this reads the screen as the last call of inBox left it; call that
    // one first.
    auto rightOfBox = [this]() { return darkPixels(421, 450, 100, 60); };

    EXPECT_EQ(inBox(), 0) << "the grey placeholder only";
    tap(320, 480);
    const int caretOnly = inBox();
    EXPECT_GT(caretOnly, 20) << "a caret in the empty field";
    EXPECT_STREQ(i->getTextFieldView().getLabel()->getString(), "Name") << "the placeholder while empty";

    std::vector<int> typed;
    for (const char* letter : { "G", "e", "m" }) {
        type(letter);
        typed.push_back(inBox());
    }
    // The caret is in both counts, so the difference comes from the letter.
    EXPECT_GT(typed[0], caretOnly + 20);
    EXPECT_GT(typed[1], typed[0]);
    EXPECT_GT(typed[2], typed[1]);
    EXPECT_EQ(rightOfBox(), 0);

    backSpace();
    const int afterBackSpace = inBox();
    EXPECT_EQ(afterBackSpace, typed[1]) << "\"Ge\" again";

    type("\n");
    const int idle = inBox();
    EXPECT_FALSE(i->getTextFieldView().getLabel()->isVisible());
    EXPECT_FALSE(i->getTextFieldView().getCaret()->isVisible());
    EXPECT_STREQ(i->getLabel()->getString(), "Ge");
    EXPECT_GT(idle, 0);
    EXPECT_LT(idle, afterBackSpace) << "the same text without the caret";
    // Taking away the caret may cost about as many pixels as it had alone, with 10 to spare. If
    // the caret took 40 and "Ge" with it 240, the idle box must show from 190 to 239.
    EXPECT_GE(idle, afterBackSpace - caretOnly - 10);

    // text longer than the field shows its end, with the caret, inside the box
    tap(320, 480);
    type(" a rather long line of text, much wider than the box is");
    EXPECT_GT(inBox(), typed[2]);
    EXPECT_EQ(rightOfBox(), 0);
    // The field's label keeps the whole string; what does not fit is cut in the drawing and not in
    // the text.
    EXPECT_STREQ(i->getTextFieldView().getLabel()->getString(), box->getText());
    type("\n");
}

TEST_F(EditBoxTest, PasswordIsDrawnMaskedWhileEditing)
{
    CCEditBox* box = runningBox();
    box->setInputFlag(kEditBoxInputFlagPassword);
    CCEditBoxImplIOS* i = impl(box);
    tap(320, 480);
    type("ab\xc3\xbc\xc3\xa9");
    // one bullet per letter as typed, and after editing
    const std::string four = kBullet + kBullet + kBullet + kBullet;
    // The field drawn while editing and the box's own label are separate, so the mask is checked
    // on each: here during the editing, below after Return.
    EXPECT_EQ(std::string(i->getTextFieldView().getLabel()->getString()), four);
    type("\n");
    EXPECT_EQ(std::string(i->getLabel()->getString()), four);
}

} // namespace
