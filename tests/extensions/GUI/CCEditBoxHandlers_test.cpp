// Edit boxes whose handlers remove, hide, move or reopen them: editing ends
// once, nothing is done on a box that is gone, and the screen shows what is.

#include <map>
#include <string>
#include <vector>

#include "EditBoxHandlerTestSupport.h"
#include "GUI/CCScrollView/CCTableView.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace edit_box_handler_test {

// A name entry closed when done: the "ended" or "return" handler removes
// the box or its dialog, the player pressing Return or tapping beside. The
// box hears each event once, in order, and is gone afterwards; the
// keyboard is down and a new box opens.
TEST_F(EditBoxHandlerTest, AHandlerThatRemovesItsBoxOrDialogEndsTheEditingOnce)
{
    const char* removers[] = { "ended", "return" };
    const char* ends[] = { "Return", "tap beside" };
    const char* removed[] = { "box", "dialog" };
    int handler = 10;
    for (const char* remover : removers) {
        for (const char* end : ends) {
            for (const char* what : removed) {
                SCOPED_TRACE(std::string(remover) + " removes the " + what + " at " + end);
                ++handler;
                CCLayer* dialog = nullptr;
                CCEditBox* box = boxOnDialog(320, 480, handler, &dialog);
                std::shared_ptr<bool> boxGone = DeathWatch::attach(box);
                std::shared_ptr<bool> dialogGone = DeathWatch::attach(dialog);
                step();
                onEvent = [&, handler](int h, const std::string& name) {
                    if (h == handler && name == remover) {
                        CCNode* node = std::string(what) == "box" ? static_cast<CCNode*>(box) : dialog;
                        node->removeFromParentAndCleanup(true);
                    }
                };
                tap(320, 480);
                // the player types in a later frame, the box held by its dialog alone
                step();
                ASSERT_TRUE(keyboardShown());
                type("Ann");
                if (std::string(end) == "Return") {
                    type("\n");
                } else {
                    tap(320, 100);
                }
                step();
                EXPECT_EQ(events(handler), (Names{ "began", "changed", "ended", "return" }));
                EXPECT_TRUE(*boxGone);
                EXPECT_EQ(*dialogGone, std::string(what) == "dialog");
                EXPECT_FALSE(keyboardShown());
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
                onEvent = nullptr;
                if (!*dialogGone) {
                    dialog->removeFromParentAndCleanup(true);
                }
            }
        }
    }
    // the game goes on: a new box opens and takes the keys
    CCEditBox* next = boxOnDialog(320, 480, 99);
    step();
    tap(320, 480);
    type("Bo\n");
    EXPECT_STREQ(next->getText(), "Bo");
    EXPECT_EQ(events(99), (Names{ "began", "changed", "ended", "return" }));
}

// The game ends (the window closed, a stop signal, os.exit) with a chat line
// open, "Unsaved" typed: it hears "ended" with its text and then "return",
// once each, though its "return" handler opens it again; the keyboard is
// down, and no box opens any more.
TEST_F(EditBoxHandlerTest, AnOpenBoxHearsTheGamesEndOnce)
{
    CCEditBox* box = boxOnDialog(320, 480, 11);
    CCEditBox* other = boxOnDialog(320, 300, 12);
    step();
    std::string textAtEnd;
    onEvent = [&](int h, const std::string& name) {
        if (h == 11 && name == "ended") {
            textAtEnd = box->getText();
        } else if (h == 11 && name == "return") {
            box->touchDownAction(box, CCControlEventTouchUpInside);
            other->touchDownAction(other, CCControlEventTouchUpInside);
        }
    };
    tap(320, 480);
    type("Unsaved");
    ASSERT_TRUE(keyboardShown());
    endTheGame();
    EXPECT_EQ(events(11), (Names{ "began", "changed", "ended", "return" }));
    EXPECT_EQ(events(12), Names{});
    EXPECT_EQ(textAtEnd, "Unsaved");
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(keyboardShown());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    // (the exit function's handlers, or a second end, change nothing)
    tap(320, 480);
    endTheGame();
    EXPECT_EQ(events(11).size(), 4u);
    EXPECT_STREQ(box->getText(), "Unsaved");
}

// A box opens (the game's touchDownAction) while another is open, and the
// other's "ended" handler ends the game (os.exit): the opening box heard
// "began", and hears "ended" and "return" once each before the game's end
// goes on; it does not open.
TEST_F(EditBoxHandlerTest, ABoxOpeningAsTheGameEndsHearsItsEndOnce)
{
    CCEditBox* first = boxOnDialog(320, 480, 11);
    CCEditBox* second = boxOnDialog(320, 300, 12);
    step();
    std::string secondAtEnd;
    onEvent = [&](int h, const std::string& name) {
        if (h == 11 && name == "ended") {
            endTheGame();
        } else if (h == 12 && name == "ended") {
            secondAtEnd = second->getText();
        } else if (h == 12 && name == "return") {
            second->touchDownAction(second, CCControlEventTouchUpInside);
        }
    };
    tap(320, 480);
    type("Ann");
    second->setText("Bo");
    second->touchDownAction(second, CCControlEventTouchUpInside);
    EXPECT_EQ(events(11), (Names{ "began", "changed", "ended", "return" }));
    EXPECT_EQ(events(12), (Names{ "began", "ended", "return" }));
    EXPECT_EQ(secondAtEnd, "Bo");
    EXPECT_FALSE(first->getImpl()->isEditing());
    EXPECT_FALSE(second->getImpl()->isEditing());
    EXPECT_FALSE(keyboardShown());
    EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
    step();
    endTheGame();
    EXPECT_EQ(events(12).size(), 3u);
}

// A list of names, a box in each row, whose box's "changed" handler redraws
// its row (to show a count): the box stays open, and every key typed is in
// the text its "ended" saves. The list keeps spare cells (it was scrolled).
class NameList : public CCTableViewDataSource {
public:
    CCSize tableCellSizeForIndex(CCTableView*, unsigned int) override { return CCSize(300, 50); }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return static_cast<unsigned int>(names.size()); }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override
    {
        CCTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = CCTableViewCell::create();
            CCEditBox* box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
            box->setAnchorPoint(CCPoint(0, 0));
            box->registerScriptEditBoxHandler(++handlers);
            box->setTag(1);
            cell->addChild(box);
        }
        CCEditBox* box = static_cast<CCEditBox*>(cell->getChildByTag(1));
        // a cell filled for another row shows that row's name
        if (rowOf[cell] != static_cast<int>(idx)) {
            rowOf[cell] = static_cast<int>(idx);
            box->setText(names[idx].c_str());
        }
        boxOfHandler[box->getScriptEditBoxHandler()] = box;
        ++filled;
        return cell;
    }
    std::vector<std::string> names = std::vector<std::string>(20, "");
    std::map<CCTableViewCell*, int> rowOf;
    std::map<int, CCEditBox*> boxOfHandler;
    int handlers = 100;
    int filled = 0;
};

TEST_F(EditBoxHandlerTest, ABoxWhoseChangedHandlerRedrawsItsRowStaysOpen)
{
    NameList list;
    CCTableView* table = CCTableView::create(&list, CCSize(300, 200));
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    table->setPosition(CCPoint(100, 300));
    scene->addChild(table);
    table->reloadData();
    // scrolled down and back: spare cells wait
    table->setContentOffset(CCPoint(0, table->getContentOffset().y + 120));
    table->setContentOffset(CCPoint(0, table->getContentOffset().y - 120));
    step();
    CCTableViewCell* cell = table->cellAtIndex(2);
    ASSERT_NE(cell, nullptr);
    CCEditBox* box = static_cast<CCEditBox*>(cell->getChildByTag(1));
    const int handler = box->getScriptEditBoxHandler();
    onEvent = [&](int h, const std::string& name) {
        CCEditBox* heard = list.boxOfHandler[h];
        CCTableViewCell* row = heard ? dynamic_cast<CCTableViewCell*>(heard->getParent()) : nullptr;
        if (name == "changed" && row) {
            table->updateCellAtIndex(row->getIdx());
        } else if (name == "ended" && row && row->getIdx() < list.names.size()) {
            list.names[row->getIdx()] = heard->getText();
        }
    };
    box->touchDownAction(box, CCControlEventTouchUpInside);
    const int filledBefore = list.filled;
    type("a");
    step();
    type("b");
    type("c");
    EXPECT_EQ(list.filled, filledBefore + 3) << "the row redrawn at each key";
    EXPECT_TRUE(box->getImpl()->isEditing());
    type("\n");
    EXPECT_EQ(events(handler), (Names{ "began", "changed", "changed", "changed", "ended", "return" }));
    EXPECT_EQ(list.names[2], "abc");
    EXPECT_FALSE(keyboardShown());
    table->removeFromParentAndCleanup(true);
}

// The game hides or removes the panel of an open box: its editing ends
// once, the keys typed next reach nothing and the next tap reaches the
// game (it opens the other box).
TEST_F(EditBoxHandlerTest, ABoxHiddenOrRemovedWhileOpenEndsItsEditingOnce)
{
    struct Case {
        const char* name;
        std::function<void(CCEditBox*, CCLayer*)> act;
    } cases[] = {
        { "box hidden", [](CCEditBox* box, CCLayer*) { box->setVisible(false); } },
        { "dialog hidden", [](CCEditBox*, CCLayer* dialog) { dialog->setVisible(false); } },
        { "dialog removed", [](CCEditBox*, CCLayer* dialog) { dialog->removeFromParentAndCleanup(false); } },
    };
    int handler = 20;
    CCEditBox* other = boxOnDialog(320, 200, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handler;
        CCLayer* dialog = nullptr;
        CCEditBox* box = boxOnDialog(320, 480, handler, &dialog);
        CCObjectHold hold(dialog);
        step();
        tap(320, 480);
        type("Ann");
        c.act(box, dialog);
        step();
        type("x");
        backSpace();
        step();
        EXPECT_EQ(events(handler), (Names{ "began", "changed", "ended", "return" }));
        EXPECT_STREQ(box->getText(), "Ann");
        EXPECT_FALSE(box->getImpl()->isEditing());
        EXPECT_FALSE(impl(box)->getTextFieldView().getLabel()->isVisible());
        EXPECT_FALSE(keyboardShown());
        // the next tap is the game's
        tap(320, 200);
        EXPECT_TRUE(other->getImpl()->isEditing());
        type("\n");
        dialog->removeFromParentAndCleanup(true);
    }
}

// A box lifted onto another layer by its "began" handler stays open there:
// it takes the keys, a tap beside ends its editing once and hides its field,
// and a tap on it opens it again.
TEST_F(EditBoxHandlerTest, ABoxMovedByItsBeganHandlerEndsOnceAndOpensAgain)
{
    CCEditBox* box = boxOnDialog(320, 480, 30);
    CCLayer* above = CCLayer::create();
    scene->addChild(above, 10);
    step();
    bool moved = false;
    onEvent = [&](int h, const std::string& name) {
        if (h == 30 && name == "began" && !moved) {
            moved = true;
            CCObjectHold hold(box);
            box->removeFromParentAndCleanup(false);
            above->addChild(box);
        }
    };
    tap(320, 480);
    ASSERT_TRUE(moved);
    EXPECT_EQ(box->getParent(), above);
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(keyboardShown());
    type("Ann");
    EXPECT_STREQ(box->getText(), "Ann");

    tap(320, 100);
    step();
    EXPECT_EQ(events(30), (Names{ "began", "changed", "ended", "return" }));
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(keyboardShown());
    EXPECT_FALSE(impl(box)->getTextFieldView().getLabel()->isVisible());
    EXPECT_FALSE(impl(box)->getTextFieldView().getCaret()->isVisible());
    EXPECT_TRUE(impl(box)->getLabel()->isVisible());

    tap(320, 480);
    EXPECT_TRUE(box->getImpl()->isEditing());
    type("e\n");
    EXPECT_STREQ(box->getText(), "Anne");
    EXPECT_EQ(events(30).size(), 8u);
}

// A chat line that keeps the keyboard up: its "return" handler opens it
// again, and what is typed next is drawn (black text on white).
TEST_F(EditBoxHandlerTest, ABoxReopenedByItsReturnHandlerDrawsWhatIsTypedNext)
{
    scene->addChild(ColourQuad::create(ccc4f(1, 1, 1, 1), CCSize(640, 960)), -1);
    CCEditBox* box = boxOnDialog(320, 480, 40); // x 220 .. 420, y 460 .. 500
    box->setFontColor(ccBLACK);
    int reopened = 0;
    onEvent = [&](int h, const std::string& name) {
        if (h == 40 && name == "return" && reopened == 0) {
            ++reopened;
            box->touchDownAction(box, CCControlEventTouchUpInside);
        }
    };
    auto inBox = [this]() {
        step();
        return darkPixels(222, 462, 196, 36);
    };
    step();
    tap(320, 480);
    type("Gem");
    const int firstLine = inBox();
    EXPECT_GT(firstLine, 50);
    type("\n");
    ASSERT_EQ(reopened, 1);
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(keyboardShown());
    box->setText("");
    type("Gem");
    EXPECT_TRUE(impl(box)->getTextFieldView().getLabel()->isVisible());
    EXPECT_NEAR(inBox(), firstLine, 10) << "the second line is drawn as the first was";
    type("\n");
    // the second "began" comes from within the first "return"
    EXPECT_EQ(events(40), (Names{ "began", "changed", "ended", "return", "began", "changed", "ended", "return" }));
    EXPECT_FALSE(box->getImpl()->isEditing());
}

} // namespace edit_box_handler_test

namespace edit_box_handler_test {

// Boxes whose handlers, at any event, remove, hide or move their box or its
// dialog, reopen it, open another box, close it or set its text, while the
// player taps, types and the game hides, shows and removes panels. Against
// a model of each box's editing: began, changed while open, ended, then
// return, each once per opening; at rest only an open box the player can see
// has the keyboard, and it shows its field; nothing is done on a box that
// is gone (the sanitizer watches).
TEST_F(EditBoxHandlerTest, RandomHandlersAgainstAModel)
{
    struct Box {
        CCEditBox* box = nullptr;
        std::shared_ptr<bool> gone;
        CCLayer* dialog = nullptr;
        std::shared_ptr<bool> dialogGone;
        int handler = 0;
        float y = 0;
    };
    enum Action { kRemoveBox, kRemoveDialog, kHideBox, kHideDialog, kMove, kReopen, kOpenOther, kClose, kSetText,
                  kActions };
    const float slots[] = { 150, 350, 550, 750 };

    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        engine->clear();
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        CCLayer* above = CCLayer::create();
        scene->addChild(above, 10);
        std::vector<Box> boxes;
        int nextHandler = 1000 * static_cast<int>(seed);
        auto alive = [&](const Box& b) { return !*b.gone; };
        auto addBox = [&]() {
            for (float y : slots) {
                bool taken = false;
                for (const Box& b : boxes) {
                    taken = taken || (alive(b) && b.y == y);
                }
                if (!taken) {
                    Box b;
                    b.handler = ++nextHandler;
                    b.y = y;
                    b.box = boxOnDialog(320, y, b.handler, &b.dialog);
                    b.gone = DeathWatch::attach(b.box);
                    b.dialogGone = DeathWatch::attach(b.dialog);
                    boxes.push_back(b);
                    return;
                }
            }
        };
        auto byHandler = [&](int handler) -> Box* {
            for (Box& b : boxes) {
                if (b.handler == handler && alive(b)) {
                    return &b;
                }
            }
            return nullptr;
        };
        auto act = [&](Box& b, int action) {
            stage2d::test::LogCapture quiet;
            switch (action) {
            case kRemoveBox: b.box->removeFromParentAndCleanup(true); break;
            case kRemoveDialog:
                if (!*b.dialogGone) {
                    b.dialog->removeFromParentAndCleanup(true);
                }
                break;
            case kHideBox: b.box->setVisible(false); break;
            case kHideDialog:
                if (!*b.dialogGone) {
                    b.dialog->setVisible(false);
                }
                break;
            case kMove: {
                CCObjectHold hold(b.box);
                b.box->removeFromParentAndCleanup(false);
                above->addChild(b.box);
                break;
            }
            case kReopen: b.box->touchDownAction(b.box, CCControlEventTouchUpInside); break;
            case kOpenOther:
                for (Box& other : boxes) {
                    if (&other != &b && alive(other)) {
                        other.box->touchDownAction(other.box, CCControlEventTouchUpInside);
                        break;
                    }
                }
                break;
            case kClose: b.box->getImpl()->closeKeyboard(); break;
            default: b.box->setText("z"); break;
            }
        };
        int depth = 0;
        onEvent = [&](int handler, const std::string&) {
            Box* b = byHandler(handler);
            if (!b || depth >= 2 || !chance(30)) {
                return;
            }
            ++depth;
            act(*b, static_cast<int>(random() % kActions));
            --depth;
        };

        // the model: each handler's events in order make a valid history,
        // openings one after the other or one within the end of another
        auto checkHistory = [&](const Box& b) {
            int open = 0;
            int endedWithoutReturn = 0;
            for (const std::string& name : events(b.handler)) {
                if (name == "began") {
                    EXPECT_EQ(open, 0) << "began while open";
                    ++open;
                } else if (name == "changed") {
                    EXPECT_EQ(open, 1) << "changed while closed";
                } else if (name == "ended") {
                    // a second opening may begin and end within the
                    // handlers of the first one's end
                    EXPECT_EQ(open, 1) << "ended while closed";
                    --open;
                    ++endedWithoutReturn;
                } else if (name == "return") {
                    EXPECT_GT(endedWithoutReturn, 0) << "return without ended";
                    --endedWithoutReturn;
                }
            }
            EXPECT_EQ(endedWithoutReturn, 0) << "return came";
            const bool editing = alive(b) && b.box->getImpl()->isEditing();
            EXPECT_EQ(open, editing ? 1 : 0) << "editing as the events say";
            return editing;
        };
        auto checkRest = [&]() {
            int editing = 0;
            for (const Box& b : boxes) {
                if (!checkHistory(b) || !alive(b)) {
                    if (alive(b)) {
                        EXPECT_FALSE(impl(b.box)->getTextFieldView().getLabel()->isVisible()) << b.handler;
                        EXPECT_FALSE(impl(b.box)->getSystemControl()->isFirstResponder());
                    }
                    continue;
                }
                ++editing;
                EXPECT_TRUE(seen(b.box)) << "open and unseen: " << b.handler;
                EXPECT_TRUE(impl(b.box)->getTextFieldView().getLabel()->isVisible()) << b.handler;
                EXPECT_FALSE(impl(b.box)->getLabel()->isVisible());
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(),
                          static_cast<CCIMEDelegate*>(impl(b.box)->getSystemControl()));
            }
            EXPECT_LE(editing, 1);
            EXPECT_EQ(keyboardShown(), editing == 1);
            if (editing == 0) {
                EXPECT_EQ(CCIMEDispatcher::sharedDispatcher()->getAttachedDelegate(), nullptr);
            }
        };

        for (int i = 0; i < 3; ++i) {
            addBox();
        }
        step();
        for (int op = 0; op < 200 && !HasFailure(); ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            std::vector<Box*> living;
            for (Box& b : boxes) {
                if (alive(b)) {
                    living.push_back(&b);
                }
            }
            Box* some = living.empty() ? nullptr : living[random() % living.size()];
            switch (random() % 12) {
            case 0:
            case 1:
            case 2:
                if (some) {
                    tap(320, some->y);
                }
                break;
            case 3: tap(40, 40); break; // beside every box
            case 4:
            case 5: type("ab"); break;
            case 6: type("\n"); break;
            case 7: backSpace(); break;
            case 8: // the game shows its panels again
                for (Box* b : living) {
                    b->box->setVisible(true);
                    if (!*b->dialogGone) {
                        b->dialog->setVisible(true);
                    }
                }
                break;
            case 9: // the game does to a box what a handler may
                if (some) {
                    ++depth;
                    act(*some, static_cast<int>(random() % kActions));
                    --depth;
                }
                break;
            case 10: addBox(); break;
            default: break;
            }
            step();
            checkRest();
        }
        onEvent = nullptr;
        for (Box& b : boxes) {
            if (alive(b)) {
                b.box->getImpl()->closeKeyboard();
            }
        }
        scene->removeAllChildrenWithCleanup(true);
        step();
        for (const Box& b : boxes) {
            checkHistory(b);
        }
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace edit_box_handler_test
