/*
 * Runs single interval actions (rotate, move, skew, jump, bezier, scale, fade, tint, blink, tween,
 * progress) on test nodes and compares what they leave on the node with values worked out by hand.
 * Time passes only when a test calls tick or frames, and the first frame after runAction counts as
 * t = 0, so an action of 1 s needs 0.5 s frames three times to finish. Reader functions turn a
 * property into a list of floats, which lets the table tests treat positions, angles and colour
 * bytes in one loop. Later tests cover actions stacked on one node, byte wrapping, reverses,
 * copies and targets of the wrong kind.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionProgressTimer.h"
#include "actions/CCActionTween.h"

using namespace stage2d;
using stage2d_test::ActionTest;
using testing::ElementsAre;

namespace {

using Values = std::vector<float>;
using Reader = std::function<Values(CCNodeRGBA*)>;

// Readers return their components in a fixed order, here x before y, and the expected lists in the
// tables rely on that order.
const Reader kPosition = [](CCNodeRGBA* n) { return Values{n->getPositionX(), n->getPositionY()}; };
const Reader kRotation = [](CCNodeRGBA* n) { return Values{n->getRotationX(), n->getRotationY()}; };
const Reader kSkew = [](CCNodeRGBA* n) { return Values{n->getSkewX(), n->getSkewY()}; };
const Reader kScale = [](CCNodeRGBA* n) { return Values{n->getScaleX(), n->getScaleY()}; };
// The byte is cut to a whole number before it is read, so the expected opacities are whole numbers
// too.
const Reader kOpacity = [](CCNodeRGBA* n) { return Values{static_cast<float>(n->getOpacity())}; };
const Reader kColor = [](CCNodeRGBA* n) {
    const ccColor3B& c = n->getColor();
    return Values{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
};

// The By form takes all three points as offsets from the start, the To form as absolute positions.
// That is why the table's "bezier to" case starts at (10, 10) and uses the "bezier by" points
// shifted by 10.
ccBezierConfig bezier(CCPoint cp1, CCPoint cp2, CCPoint end)
{
    ccBezierConfig c;
    c.controlPoint_1 = cp1;
    c.controlPoint_2 = cp2;
    c.endPosition = end;
    return c;
}

// A node that takes tweened values.
class TweenNode : public CCNode, public CCActionTweenDelegate {
public:
    static TweenNode* create()
    {
        // The node is returned autoreleased, so a caller that needs it for longer has to hold a
        // reference of its own.
        auto* n = new TweenNode();
        n->autorelease();
        return n;
    }
    void updateTweenAction(float value, const char* key) override
    {
        values.push_back(value);
        // The key is copied into a string, so the record does not depend on how long the caller's
        // pointer lives. It must not be null.
        keys.push_back(key);
    }
    // The tween test empties this list between runs but not the keys, so the two match index by
    // index only during the first run.
    std::vector<float> values;
    std::vector<std::string> keys;
};

}  // namespace

// ------------------------------------------------------- sampled values

TEST_F(ActionTest, PropertyActionsFollowTheirFormulasOverTime)
{
    struct Case {
        const char* name;
        // Sets the start values. It has to run before the action starts, because that is when the
        // action measures them.
        std::function<void(CCNodeRGBA*)> prepare;
        // A factory rather than a finished action, so each action is created only when its own row
        // runs.
        std::function<CCActionInterval*()> make;
        Reader read;
        std::vector<Values> at;  // at t = 0, 0.25, 0.5, 1
    };
    // Every action here lasts 1 s, so seconds and progress are the same number. For the short way,
    // 350 to 10 is -340, which is more than half a turn, so the node turns +20 and ends at 370
    // without being wrapped back. From -350 to 10 is 360, a full turn, which counts as 0. For two
    // jumps of height 50, t = 0.25 is the middle of the first jump, hence y = 50, and t = 0.5 is
    // the landing between them.
    const Case cases[] = {
        {"rotate to", [](CCNodeRGBA*) {}, [] { return CCRotateTo::create(1, 90); }, kRotation,
         {{0, 0}, {22.5f, 22.5f}, {45, 45}, {90, 90}}},
        {"rotate to, the short way over 360", [](CCNodeRGBA* n) { n->setRotation(350); },
         [] { return CCRotateTo::create(1, 10); }, kRotation, {{350, 350}, {355, 355}, {360, 360}, {370, 370}}},
        {"rotate to, a full turn is no turn", [](CCNodeRGBA* n) { n->setRotation(-350); },
         [] { return CCRotateTo::create(1, 10); }, kRotation, {{-350, -350}, {-350, -350}, {-350, -350}, {-350, -350}}},
        {"rotate by", [](CCNodeRGBA* n) { n->setRotation(10); }, [] { return CCRotateBy::create(1, 90, 45); },
         kRotation, {{10, 10}, {32.5f, 21.25f}, {55, 32.5f}, {100, 55}}},
        {"move by", [](CCNodeRGBA* n) { n->setPosition(10, 20); },
         [] { return CCMoveBy::create(1, CCPoint(100, -40)); }, kPosition, {{10, 20}, {35, 10}, {60, 0}, {110, -20}}},
        {"move to", [](CCNodeRGBA* n) { n->setPosition(10, 20); },
         [] { return CCMoveTo::create(1, CCPoint(110, -20)); }, kPosition, {{10, 20}, {35, 10}, {60, 0}, {110, -20}}},
        {"skew to", [](CCNodeRGBA*) {}, [] { return CCSkewTo::create(1, 30, -60); }, kSkew,
         {{0, 0}, {7.5f, -15}, {15, -30}, {30, -60}}},
        {"skew to, x taken modulo 180 and y modulo 360",
         [](CCNodeRGBA* n) {
             // 200 modulo 180 is 20, so x starts at 20 and not at 200, and runs 20 + 20t up to 40.
             n->setSkewX(200);
             // From 200 to 0 is -200, more than half a turn, so y goes +160 instead and ends at
             // 360, which is the same angle as 0.
             n->setSkewY(200);
         },
         [] { return CCSkewTo::create(1, 40, 0); }, kSkew, {{20, 200}, {25, 240}, {30, 280}, {40, 360}}},
        {"skew by",
         [](CCNodeRGBA* n) {
             // The amounts are added to the start: at t = 0.25, x is 10 + 30 x 0.25 = 17.5 and y
             // is 5 + 60 x 0.25 = 20.
             n->setSkewX(10);
             n->setSkewY(5);
         },
         [] { return CCSkewBy::create(1, 30, 60); }, kSkew, {{10, 5}, {17.5f, 20}, {25, 35}, {40, 65}}},
        {"jump by, two jumps", [](CCNodeRGBA*) {}, [] { return CCJumpBy::create(1, CCPoint(100, 0), 50, 2); },
         kPosition, {{0, 0}, {25, 50}, {50, 0}, {100, 0}}},
        {"jump to", [](CCNodeRGBA*) {}, [] { return CCJumpTo::create(1, CCPoint(100, 40), 10, 1); }, kPosition,
         {{0, 0}, {25, 17.5f}, {50, 30}, {100, 40}}},
        {"bezier by", [](CCNodeRGBA*) {},
         [] { return CCBezierBy::create(1, bezier(CCPoint(0, 100), CCPoint(100, 100), CCPoint(100, 0))); },
         kPosition, {{0, 0}, {15.625f, 56.25f}, {50, 75}, {100, 0}}},
        {"bezier to", [](CCNodeRGBA* n) { n->setPosition(10, 10); },
         [] { return CCBezierTo::create(1, bezier(CCPoint(10, 110), CCPoint(110, 110), CCPoint(110, 10))); },
         kPosition, {{10, 10}, {25.625f, 66.25f}, {60, 85}, {110, 10}}},
        {"scale to", [](CCNodeRGBA*) {}, [] { return CCScaleTo::create(1, 3, 0.5f); }, kScale,
         {{1, 1}, {1.5f, 0.875f}, {2, 0.75f}, {3, 0.5f}}},
        {"scale by",
         [](CCNodeRGBA* n) {
             // The factors multiply the start scale: x goes from 1.5 to 1.5 x 2 = 3, y from 0.5 to
             // 0.5 x 4 = 2. The path between is linear, so x at t = 0.25 is 1.5 + 1.5 x 0.25 =
             // 1.875.
             n->setScaleX(1.5f);
             n->setScaleY(0.5f);
         },
         [] { return CCScaleBy::create(1, 2, 4); }, kScale, {{1.5f, 0.5f}, {1.875f, 0.875f}, {2.25f, 1.25f}, {3, 2}}},
        // bytes truncate: 63.75 gives 63
        {"fade in", [](CCNodeRGBA*) {}, [] { return CCFadeIn::create(1); }, kOpacity, {{0}, {63}, {127}, {255}}},
        {"fade out", [](CCNodeRGBA*) {}, [] { return CCFadeOut::create(1); }, kOpacity, {{255}, {191}, {127}, {0}}},
        {"fade to", [](CCNodeRGBA* n) { n->setOpacity(200); }, [] { return CCFadeTo::create(1, 11); }, kOpacity,
         {{200}, {152}, {105}, {11}}},
        {"tint to", [](CCNodeRGBA* n) { n->setColor(ccc3(255, 0, 100)); },
         [] { return CCTintTo::create(1, 0, 128, 255); }, kColor,
         {{255, 0, 100}, {191, 32, 138}, {127, 64, 177}, {0, 128, 255}}},
        {"tint by", [](CCNodeRGBA* n) { n->setColor(ccc3(200, 100, 10)); },
         [] { return CCTintBy::create(1, -100, 50, 200); }, kColor,
         {{200, 100, 10}, {175, 112, 60}, {150, 125, 110}, {100, 150, 210}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each row keeps the properties left by one action out of the next.
        CCNodeRGBA* node = makeNode();
        c.prepare(node);
        node->runAction(c.make());
        std::vector<Values> seen;
        for (int i = 0; i < 5; ++i) {
            tick(0.25f);  // the first frame only starts the clock: t = 0, 0.25, ...
            seen.push_back(c.read(node));
        }
        // The fifth frame reaches t = 1, and the finished action must be gone from the node in
        // that same frame.
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        // seen[3] is the sample at t = 0.75, which the table does not list, so the index steps
        // from 2 to 4.
        const Values* got[] = {&seen[0], &seen[1], &seen[2], &seen[4]};
        for (size_t i = 0; i < c.at.size(); ++i) {
            // The inner loop indexes both lists by the expected size, so a shorter reading has to
            // end the test before that loop.
            ASSERT_EQ(got[i]->size(), c.at[i].size());
            for (size_t k = 0; k < c.at[i].size(); ++k) {
                // The tolerance is for float rounding. A byte that is off by one still fails.
                EXPECT_NEAR((*got[i])[k], c.at[i][k], 1e-4) << "sample " << i << ", component " << k;
            }
        }
    }
}

TEST_F(ActionTest, BlinkTogglesBySlicesAndRestoresTheVisibility)
{
    CCNode* node = makeNode();
    // Two blinks in 1 s make slices of 0.5 s, and the position within the slice decides the
    // visibility.
    node->runAction(CCBlink::create(1, 2));
    std::vector<bool> seen;
    // Nine frames of 0.125 s give t = 0 to 1. Exactly half a slice still counts as hidden: t =
    // 0.25 is false and t = 0.375 is the first true.
    for (int i = 0; i < 9; ++i) {
        tick(0.125f);
        seen.push_back(node->isVisible());
    }
    // visible in the second half of each half-second slice; at the end the
    // node is as visible as it was
    EXPECT_THAT(seen, ElementsAre(false, false, false, true, false, false, false, true, true));

    // no blinks: hidden throughout, then restored
    node->setVisible(true);
    node->runAction(CCBlink::create(1, 0));
    // The first tick only starts the action whatever its length, so the next two ticks land on t =
    // 0.5 and t = 1.
    tick(0.1f);
    EXPECT_FALSE(node->isVisible());
    tick(0.5f);
    EXPECT_FALSE(node->isVisible());
    tick(0.5f);
    EXPECT_TRUE(node->isVisible());

    // a hidden node stays hidden; a blink that ends inside a repeat is
    // stopped twice without harm
    node->setVisible(false);
    // The repeat lasts 2 x 0.5 = 1 s. Six frames of 0.25 s reach that on the fifth and leave one
    // to spare.
    node->runAction(CCRepeat::create(CCBlink::create(0.5f, 1), 2));
    frames(6, 0.25f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

// -------------------------------------------------------------- stacking

TEST_F(ActionTest, PositionActionsOnOneNodeAddUp)
{
    CCNode* node = makeNode(5, 5);
    // Both moves run at once, so each has to add its change to where the node stands. If each
    // wrote its own start plus its way, the second would wipe out the first.
    node->runAction(CCMoveBy::create(1, CCPoint(100, 0)));
    node->runAction(CCMoveBy::create(1, CCPoint(0, 100)));
    // A tick of 0 uses up the starting frame, so the following ticks count in full.
    tick(0);
    tick(0.5f);
    // Halfway, each axis has its start of 5 plus half of 100.
    EXPECT_FLOAT_EQ(node->getPositionX(), 55);
    EXPECT_FLOAT_EQ(node->getPositionY(), 55);
    tick(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 105);
    EXPECT_FLOAT_EQ(node->getPositionY(), 105);

    // a jump, a bezier and a move together, and an outside move midway
    node->setPosition(0, 0);
    node->runAction(CCJumpBy::create(1, CCPoint(10, 0), 30, 1));
    node->runAction(CCBezierBy::create(1, bezier(CCPoint(0, 50), CCPoint(20, 50), CCPoint(20, 0))));
    // Started at (0, 0), this move measures a way of (0, 40) and from then on adds up with the
    // others like a relative one.
    node->runAction(CCMoveTo::create(1, CCPoint(0, 40)));
    tick(0);
    tick(0.5f);
    // 5 + 10 + 0 across; 30 (jump top) + 37.5 (bezier) + 20 (move) up
    EXPECT_FLOAT_EQ(node->getPositionX(), 15);
    EXPECT_FLOAT_EQ(node->getPositionY(), 87.5f);
    // The outside shift must survive the remaining frames. At the end x is 10 (jump) + 20 (bezier)
    // + 0 (move) + 100 (shift) = 130.
    node->setPosition(node->getPositionX() + 100, node->getPositionY());
    tick(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 130);
    EXPECT_FLOAT_EQ(node->getPositionY(), 40);
}

TEST_F(ActionTest, ToActionsMeasureTheirWayAtEveryStart)
{
    CCNode* node = makeNode();
    CCMoveTo* move = CCMoveTo::create(1, CCPoint(100, 0));
    CCJumpTo* jump = CCJumpTo::create(1, CCPoint(0, 100), 10, 3);
    CCBezierTo* path = CCBezierTo::create(1, bezier(CCPoint(50, 50), CCPoint(50, 50), CCPoint(100, 100)));
    for (CCActionInterval* action : {static_cast<CCActionInterval*>(move), static_cast<CCActionInterval*>(jump),
                                     static_cast<CCActionInterval*>(path)}) {
        // The same action runs twice, so the test holds a reference of its own while the finished
        // first run is dropped.
        action->retain();
        // The second start is at (60, 60), so the way has to be measured again. A move to (100, 0)
        // that kept its first way of (100, 0) would end at (160, 60).
        for (float start : {0.0f, 60.0f}) {
            node->setPosition(start, start);
            node->runAction(action);
            frames(3, 0.5f);
            EXPECT_EQ(node->numberOfRunningActions(), 0u);
        }
        action->release();
    }
    // This is where the bezier's second run ended: it began at (60, 60) and still arrives at (100,
    // 100).
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_FLOAT_EQ(node->getPositionY(), 100);

    // the copies keep the destination
    node->setPosition(-20, -20);
    // The copy is taken after the original has run from (60, 60), yet it must reach (100, 0) from
    // (-20, -20), so it may not reuse the way measured then. copy() hands over a reference, which
    // autorelease gives back.
    node->runAction(static_cast<CCAction*>(move->copy()->autorelease()));
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0);
}

// ------------------------------------------------------ bytes and kinds

TEST_F(ActionTest, ColourAndOpacityBytesTruncateAndWrap)
{
    CCNodeRGBA* node = makeNode();
    // back-in dips below 0: 255 x -0.0641 = -16.35, truncated -16, wraps to 240
    node->runAction(CCEaseBackIn::create(CCFadeIn::create(1)));
    // Starts the ease without using time, so the next tick samples it at exactly 0.25.
    tick(0);
    tick(0.25f);
    EXPECT_EQ(node->getOpacity(), 240);
    // Three more quarters reach t = 1, where the ease ends on exactly 1 and the wrapped byte is
    // back in range at 255.
    frames(3, 0.25f);
    EXPECT_EQ(node->getOpacity(), 255);

    // 200 + 100 = 300 wraps to 44; 10 - 20 = -10 wraps to 246
    node->setColor(ccc3(200, 10, 0));
    node->runAction(CCTintBy::create(1, 100, -20, 0));
    frames(3, 0.5f);
    EXPECT_EQ(node->getColor().r, 44);
    EXPECT_EQ(node->getColor().g, 246);
    EXPECT_EQ(node->getColor().b, 0);

    // back-out overshoots 1: 255 x 1.0877 = 277.4 wraps to 21
    node->setColor(ccc3(0, 0, 0));
    // Only red has a way to go. Green and blue run from 0 to 0, so the overshoot leaves them
    // unchanged.
    node->runAction(CCEaseBackOut::create(CCTintTo::create(1, 255, 0, 0)));
    tick(0);
    tick(0.5f);
    EXPECT_EQ(node->getColor().r, 21);
}

TEST_F(ActionTest, ColourAndOpacityActionsLeaveNodesWithoutColourAlone)
{
    // This node has no colour or opacity, so the actions must notice that both when they start and
    // when they update, and simply let their time run out.
    CCNode* plain = makePlainNode();
    plain->setPosition(3, 4);
    CCActionInterval* actions[] = {CCFadeIn::create(1), CCFadeOut::create(1), CCFadeTo::create(1, 9),
                                   CCTintTo::create(1, 1, 2, 3), CCTintBy::create(1, 1, 2, 3)};
    for (CCActionInterval* action : actions) {
        plain->runAction(action);
    }
    frames(4, 0.5f);
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
    // The position serves as a witness that nothing on the node was written.
    EXPECT_EQ(plain->getPositionX(), 3);
    EXPECT_EQ(plain->getPositionY(), 4);
}

// --------------------------------------------------------------- reverses

TEST_F(ActionTest, PropertyActionsReverseToTheirMirror)
{
    struct Case {
        const char* name;
        std::function<void(CCNodeRGBA*)> prepare;
        // A finished action rather than a factory, because the loop needs the same object twice:
        // to run it, and then to ask it for its reverse.
        CCActionInterval* action;
        Reader read;
    };
    // Start values are chosen so that the way back is exact. Fade in starts at 0, the value its
    // mirror ends on, and the tint stays within 0 to 255 (100 goes to 50, 120 and 200), so no byte
    // wraps.
    const Case cases[] = {
        {"rotate by", [](CCNodeRGBA* n) { n->setRotation(10); }, CCRotateBy::create(1, 90, 30), kRotation},
        {"move by", [](CCNodeRGBA* n) { n->setPosition(7, 8); }, CCMoveBy::create(1, CCPoint(30, -40)), kPosition},
        {"move to", [](CCNodeRGBA* n) { n->setPosition(7, 8); }, CCMoveTo::create(1, CCPoint(30, -40)), kPosition},
        {"skew by", [](CCNodeRGBA* n) { n->setSkewX(5); }, CCSkewBy::create(1, 20, 30), kSkew},
        {"jump by", [](CCNodeRGBA* n) { n->setPosition(7, 8); }, CCJumpBy::create(1, CCPoint(30, 5), 20, 2), kPosition},
        {"jump to", [](CCNodeRGBA* n) { n->setPosition(7, 8); }, CCJumpTo::create(1, CCPoint(30, 5), 20, 2), kPosition},
        {"bezier by", [](CCNodeRGBA* n) { n->setPosition(7, 8); },
         CCBezierBy::create(1, bezier(CCPoint(0, 30), CCPoint(30, 30), CCPoint(40, 0))), kPosition},
        {"bezier to", [](CCNodeRGBA* n) { n->setPosition(7, 8); },
         CCBezierTo::create(1, bezier(CCPoint(0, 30), CCPoint(30, 30), CCPoint(40, 0))), kPosition},
        {"scale by", [](CCNodeRGBA* n) { n->setScale(1.5f); }, CCScaleBy::create(1, 2, 4), kScale},
        {"fade in", [](CCNodeRGBA* n) { n->setOpacity(0); }, CCFadeIn::create(1), kOpacity},
        {"fade out", [](CCNodeRGBA*) {}, CCFadeOut::create(1), kOpacity},
        {"tint by", [](CCNodeRGBA* n) { n->setColor(ccc3(100, 100, 100)); }, CCTintBy::create(1, -50, 20, 100),
         kColor},
        {"blink", [](CCNodeRGBA*) {}, CCBlink::create(1, 3),
         [](CCNodeRGBA* n) { return Values{float(n->isVisible())}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCNodeRGBA* node = makeNode();
        c.prepare(node);
        // Read after prepare and before the action, this is the state that action and reverse
        // together must restore.
        Values before = c.read(node);
        node->runAction(c.action);
        frames(3, 0.5f);
        // The move from (7, 8) to (30, -40) has measured (23, -48) by now, so its reverse moves by
        // (-23, 48) and lands on (7, 8) again.
        CCActionInterval* reversed = c.action->reverse();  // after the start, for the To forms
        // A missing reverse has to end the test here, before it is handed to runAction.
        ASSERT_NE(reversed, nullptr);
        node->runAction(reversed);
        frames(3, 0.5f);
        Values after = c.read(node);
        ASSERT_EQ(after.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k) {
            EXPECT_NEAR(after[k], before[k], 1e-4) << "component " << k;
        }
    }

    // the reverse of a scale by (2, 4) scales by (0.5, 0.25); a factor of 0
    // has none
    CCNodeRGBA* node = makeNode();
    node->runAction(CCScaleBy::create(1, 2, 4)->reverse());
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.25f);
    // The reverse would need the factor 1 / 0, so one zero axis is enough to refuse it.
    EXPECT_EQ(CCScaleBy::create(1, 0, 2)->reverse(), nullptr);

    // the To forms reverse by what they measured at their last start: nothing before one
    EXPECT_NE(dynamic_cast<CCMoveBy*>(CCMoveTo::create(1, CCPoint(5, 5))->reverse()), nullptr);
    node->setPosition(0, 0);
    node->runAction(CCJumpTo::create(1, CCPoint(40, 0), 5, 1)->reverse());  // by minus the destination
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), -40);

    // absolute actions without a mirror
    EXPECT_EQ(CCRotateTo::create(1, 9)->reverse(), nullptr);
    EXPECT_EQ(CCSkewTo::create(1, 9, 9)->reverse(), nullptr);
    EXPECT_EQ(CCScaleTo::create(1, 9)->reverse(), nullptr);
    EXPECT_EQ(CCFadeTo::create(1, 9)->reverse(), nullptr);
    EXPECT_EQ(CCTintTo::create(1, 9, 9, 9)->reverse(), nullptr);
    // Fades in and out have fixed ends, 0 and 255, so each can be the other's mirror without
    // having been started.
    EXPECT_NE(dynamic_cast<CCFadeOut*>(CCFadeIn::create(1)->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<CCFadeIn*>(CCFadeOut::create(1)->reverse()), nullptr);
}

// ------------------------------------------------------------------ copies

TEST_F(ActionTest, PropertyCopiesCarryTheirConfiguration)
{
    CCNodeRGBA* node = makeNode();
    node->setColor(ccc3(100, 100, 100));
    CCTintBy* tint = CCTintBy::create(1, -50, 0, 0);
    // The tag belongs to the general action data, so it shows that the copy carries more than the
    // tint amounts.
    tint->setTag(3);
    CCAction* copy = static_cast<CCAction*>(tint->copy()->autorelease());
    EXPECT_EQ(copy->getTag(), 3);
    node->runAction(copy);
    frames(3, 0.5f);
    // 100 - 50 = 50, so the copy kept the amount of its original, which was itself never run.
    EXPECT_EQ(node->getColor().r, 50);

    // a started skew by stays a skew by in its copies, with its amounts
    node->setSkewX(10);
    CCSkewBy* skew = CCSkewBy::create(1, 20, 0);
    node->runAction(skew);
    // The original is started before it is copied, so the copy must take over the configured
    // amount and not the state of the run.
    tick(0);
    CCActionInterval* skewCopy = static_cast<CCActionInterval*>(skew->copy()->autorelease());
    EXPECT_NE(dynamic_cast<CCSkewBy*>(skewCopy), nullptr);
    frames(2, 0.5f);
    // The original finishes first, 10 + 20 = 30, and the copy then adds another 20 to reach 50.
    EXPECT_FLOAT_EQ(node->getSkewX(), 30);
    node->runAction(skewCopy);
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getSkewX(), 50);

    // All of these last 1 s, so a single duration check serves the whole list.
    const CCActionInterval* kinds[] = {
        CCRotateTo::create(1, 1), CCRotateBy::create(1, 1), CCMoveBy::create(1, CCPoint()),
        CCMoveTo::create(1, CCPoint()), CCSkewTo::create(1, 1, 1), CCJumpBy::create(1, CCPoint(), 1, 1),
        CCJumpTo::create(1, CCPoint(), 1, 1), CCBezierBy::create(1, ccBezierConfig()),
        CCBezierTo::create(1, ccBezierConfig()), CCScaleTo::create(1, 1), CCScaleBy::create(1, 1),
        CCBlink::create(1, 1), CCFadeIn::create(1), CCFadeOut::create(1), CCFadeTo::create(1, 1),
        CCTintTo::create(1, 1, 1, 1), CCDelayTime::create(1),
    };
    for (const CCActionInterval* kind : kinds) {
        // copy() is not a const method, hence the cast. The caller owns the result and releases it
        // at the end of the loop.
        CCObject* c = const_cast<CCActionInterval*>(kind)->copy();
        // typeid compares the exact class. A dynamic_cast would also accept a class derived from
        // the expected one.
        EXPECT_EQ(typeid(*c), typeid(*kind));
        EXPECT_EQ(static_cast<CCActionInterval*>(c)->getDuration(), 1);
        c->release();
    }
}

// ------------------------------------------------------------------ tween

TEST_F(ActionTest, TweenHandsItsDelegateTheNamedValue)
{
    TweenNode* node = TweenNode::create();
    keep(node);
    CCActionTween* tween = CCActionTween::create(1, "width", 10, 50);
    node->runAction(tween);
    // Values follow 10 + 40t, and the first frame already reports the start value 10.
    frames(5, 0.25f);
    EXPECT_THAT(node->values, ElementsAre(10, 20, 30, 40, 50));
    EXPECT_EQ(node->keys[0], "width");

    node->values.clear();
    // The reverse swaps the two ends, so it counts from 50 down to 10 and needs no earlier run.
    node->runAction(tween->reverse());
    frames(3, 0.5f);
    EXPECT_THAT(node->values, ElementsAre(50, 30, 10));

    node->values.clear();
    node->runAction(static_cast<CCAction*>(tween->copy()->autorelease()));
    frames(3, 0.5f);
    EXPECT_THAT(node->values, ElementsAre(10, 30, 50));

    // other nodes are left alone
    CCNode* plain = makePlainNode();
    // This node is no tween delegate, so the action has nobody to report to and just runs out.
    plain->runAction(CCActionTween::create(1, "width", 10, 50));
    frames(3, 0.5f);
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
    // A tween without a key is refused at creation, so no delegate is ever handed a null name by
    // it.
    EXPECT_EQ(CCActionTween::create(1, nullptr, 0, 1), nullptr);
}

// --------------------------------------------------------------- progress

TEST_F(ActionTest, ProgressActionsLeaveNodesThatAreNoTimerAlone)
{
    CCNode* plain = makePlainNode();
    // The target is no progress timer, so both actions must run their full time without touching
    // it.
    plain->runAction(CCProgressTo::create(1, 100));
    CCProgressFromTo* fromTo = CCProgressFromTo::create(1, 20, 80);
    plain->runAction(fromTo);
    frames(3, 0.5f);
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
    EXPECT_NE(dynamic_cast<CCProgressFromTo*>(fromTo->reverse()), nullptr);
    // Only the target percentage is known here, not where the way began, so there is nothing to
    // reverse to. The from-to form knows both ends.
    EXPECT_EQ(CCProgressTo::create(1, 5)->reverse(), nullptr);
    CCObject* copy = fromTo->copy();
    EXPECT_NE(dynamic_cast<CCProgressFromTo*>(copy), nullptr);
    copy->release();
}
