/*
 * Checks the easing actions, which bend the progress of an inner action. ProbeAction stands in as
 * the inner action where the curve matters, recording each value it receives; a CCMoveBy takes its
 * place where a reverse or a visible movement is needed. The kCurves table supplies a maker and
 * five reference values for each ease, and the curve, copy and null-action tests walk through it.
 * Single values are taken with easedAt, which starts an ease and updates it once, while full runs
 * go through the scheduler, whose first step delivers progress 0.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/CCActionEase.h"

using namespace stage2d;
using stage2d_test::ActionTest;
using stage2d_test::ProbeAction;
using testing::ElementsAre;

namespace {

using Make = std::function<CCActionEase*(CCActionInterval*)>;

// One table row. make builds a new ease around the given action on each call, so the tests sharing
// the table never share an action, and it can be handed a null action as well.
struct Curve {
    const char* name;
    Make make;
    float at[5];  // f(t) at t = 0, 0.25, 0.5, 0.75, 1
};

// Reference values of the curves, from the formulas in double precision.
const Curve kCurves[] = {
    {"ease", [](CCActionInterval* a) { return CCActionEase::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"rate", [](CCActionInterval* a) { return CCEaseRateAction::create(a, 2); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"in 2", [](CCActionInterval* a) { return CCEaseIn::create(a, 2); }, {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {"out 2", [](CCActionInterval* a) { return CCEaseOut::create(a, 2); },
     {0, 0.5f, 0.707106781f, 0.866025404f, 1}},
    {"in-out 2", [](CCActionInterval* a) { return CCEaseInOut::create(a, 2); }, {0, 0.125f, 0.5f, 0.875f, 1}},
    {"exponential in", [](CCActionInterval* a) { return CCEaseExponentialIn::create(a); },
     {0, 0.00452427173f, 0.03025f, 0.175776695f, 0.999f}},
    {"exponential out", [](CCActionInterval* a) { return CCEaseExponentialOut::create(a); },
     {0, 0.823223305f, 0.96875f, 0.994475728f, 1}},
    {"exponential in-out", [](CCActionInterval* a) { return CCEaseExponentialInOut::create(a); },
     {0.00048828125f, 0.015625f, 0.5f, 0.984375f, 0.99951171875f}},
    {"sine in", [](CCActionInterval* a) { return CCEaseSineIn::create(a); },
     {0, 0.0761204675f, 0.292893219f, 0.617316568f, 1}},
    {"sine out", [](CCActionInterval* a) { return CCEaseSineOut::create(a); },
     {0, 0.382683432f, 0.707106781f, 0.923879533f, 1}},
    {"sine in-out", [](CCActionInterval* a) { return CCEaseSineInOut::create(a); },
     {0, 0.146446609f, 0.5f, 0.853553391f, 1}},
    {"elastic", [](CCActionInterval* a) { return CCEaseElastic::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"elastic in", [](CCActionInterval* a) { return CCEaseElasticIn::create(a); },
     {0, -0.00552427173f, -0.015625f, 0.0883883476f, 1}},
    {"elastic out", [](CCActionInterval* a) { return CCEaseElasticOut::create(a); },
     {0, 0.911611652f, 1.015625f, 1.00552427f, 1}},
    {"elastic in-out", [](CCActionInterval* a) { return CCEaseElasticInOut::create(a); },
     {0, -0.0078125f, 0.5f, 1.0078125f, 1}},
    {"bounce", [](CCActionInterval* a) { return CCEaseBounce::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"bounce in", [](CCActionInterval* a) { return CCEaseBounceIn::create(a); },
     {0, 0.02734375f, 0.234375f, 0.52734375f, 1}},
    {"bounce out", [](CCActionInterval* a) { return CCEaseBounceOut::create(a); },
     {0, 0.47265625f, 0.765625f, 0.97265625f, 1}},
    {"bounce in-out", [](CCActionInterval* a) { return CCEaseBounceInOut::create(a); },
     {0, 0.1171875f, 0.5f, 0.8828125f, 1}},
    {"back in", [](CCActionInterval* a) { return CCEaseBackIn::create(a); },
     {0, -0.0641365625f, -0.0876975f, 0.182590312f, 1}},
    {"back out", [](CCActionInterval* a) { return CCEaseBackOut::create(a); },
     {0, 0.817409688f, 1.0876975f, 1.06413656f, 1}},
    {"back in-out", [](CCActionInterval* a) { return CCEaseBackInOut::create(a); },
     {0, -0.0996818437f, 0.5f, 1.09968184f, 1}},
};

// The eased progress an inner action receives at t, the ease started on a
// node and updated directly.
float easedAt(CCActionEase* ease, CCNode* node, float t)
{
    // The cast is unchecked, so the ease must directly wrap a ProbeAction; an ease around another
    // ease will not do.
    ProbeAction* probe = static_cast<ProbeAction*>(ease->getInnerAction());
    ease->startWithTarget(node);
    // Emptied after the start, so that a value found later can only come from the single update
    // below.
    probe->progress.clear();
    ease->update(t);
    // An inner action that was not updated yields NAN, which fails an equality or nearness check
    // instead of passing as progress 0.
    return probe->progress.empty() ? NAN : probe->progress.back();
}

}  // namespace

// ----------------------------------------------------------------- curves

TEST_F(ActionTest, EaseCurvesFollowTheirFormulasOverTime)
{
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        CCNode* node = makeNode();
        ProbeAction* probe = ProbeAction::create("p", 1, nullptr);
        CCActionEase* ease = c.make(probe);
        ASSERT_NE(ease, nullptr);
        EXPECT_FLOAT_EQ(ease->getDuration(), 1);
        EXPECT_EQ(ease->getInnerAction(), probe);
        node->runAction(ease);
        // Five ticks deliver 0, 0.25, 0.5, 0.75 and 1. The sixth finds the action gone, so the
        // count of 5 below also shows that nothing is updated after the end.
        frames(6, 0.25f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        ASSERT_EQ(probe->progress.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(probe->progress[i], c.at[i], 2e-6) << "t = " << i * 0.25;
        }
    }
}

TEST_F(ActionTest, EaseCurvesHaveTheirDocumentedEnds)
{
    CCNode* node = makeNode();
    auto probe = [] { return ProbeAction::create("p", 1, nullptr); };

    // The curve is 2^(10(t - 1)) - 0.001, so it stops at 1 - 0.001 instead of reaching 1.
    EXPECT_FLOAT_EQ(easedAt(CCEaseExponentialIn::create(probe()), node, 1), 0.999f);
    EXPECT_EQ(easedAt(CCEaseExponentialOut::create(probe()), node, 0), 0);
    // The first half is 2^(10(2t - 1)) / 2, which at 0 leaves 2^-10 / 2 = 1/2048 rather than 0.
    EXPECT_EQ(easedAt(CCEaseExponentialInOut::create(probe()), node, 0), 0.00048828125f);
    EXPECT_FLOAT_EQ(easedAt(CCEaseBounceOut::create(probe()), node, 1), 1);
    // At t = 1.5 / 2.75 the second arc, 7.5625 * (t - 1.5 / 2.75)^2 + 0.75, is at its lowest
    // point, so just the 0.75 remains.
    EXPECT_FLOAT_EQ(easedAt(CCEaseBounceOut::create(probe()), node, 1.5f / 2.75f), 0.75f);
    // Near t = 0.42 the curve reaches its furthest point backwards, about a tenth of the way; the
    // out curve mirrors this at 1 - 0.42 = 0.58, a tenth beyond the end.
    EXPECT_NEAR(easedAt(CCEaseBackIn::create(probe()), node, 0.42f), -0.1f, 1e-3);
    EXPECT_NEAR(easedAt(CCEaseBackOut::create(probe()), node, 0.58f), 1.1f, 1e-3);
    // the elastic out overshoots right after the start and ends on exactly 1
    EXPECT_NEAR(easedAt(CCEaseElasticOut::create(probe()), node, 0.1f), 1.25f, 1e-5);
    EXPECT_EQ(easedAt(CCEaseElasticOut::create(probe()), node, 1), 1);
}

TEST_F(ActionTest, EaseOfAnEaseComposesTheCurves)
{
    CCNode* node = makeNode();
    ProbeAction* probe = ProbeAction::create("p", 1, nullptr);
    // The outer ease squares the progress and the inner one squares it again: 0.5 becomes 0.25 and
    // then 0.0625.
    node->runAction(CCEaseIn::create(CCEaseIn::create(probe, 2), 2));
    frames(3, 0.5f);
    EXPECT_THAT(probe->progress, ElementsAre(0, 0.0625f, 1));
}

TEST_F(ActionTest, EaseMovesANodeAlongTheCurve)
{
    CCNode* node = makeNode();
    node->runAction(CCEaseInOut::create(CCMoveBy::create(2, CCPoint(100, 0)), 2));
    // The second tick is at 0.5 of 2 seconds, t = 0.25. The first half of the curve gives (2 *
    // 0.25)^2 / 2 = 0.125, hence 12.5 of the 100.
    frames(2, 0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 12.5f);
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

// --------------------------------------------------------------- reverses

TEST_F(ActionTest, EasesReverseToTheirMirrorCurve)
{
    struct Case {
        const char* name;
        CCActionEase* ease;
        // A reference, because type_info cannot be copied; the object typeid refers to lasts until
        // the program ends.
        const std::type_info& reversed;
        float parameter;  // the reverse's rate or period; 0 when it has none
    };
    // A relative move has a reverse, which the eases need to build their own.
    auto move = [] { return CCMoveBy::create(2, CCPoint(10, -4)); };
    // In and out rates turn into their reciprocal, 2 into 0.5 and 4 into 0.25, but the in-out ease
    // keeps its 3, being symmetric about the middle. Elastic eases swap in for out and keep the
    // period.
    const Case cases[] = {
        {"ease", CCActionEase::create(move()), typeid(CCActionEase), 0},
        {"rate", CCEaseRateAction::create(move(), 2), typeid(CCEaseRateAction), 0.5f},
        {"in", CCEaseIn::create(move(), 2), typeid(CCEaseIn), 0.5f},
        {"out", CCEaseOut::create(move(), 4), typeid(CCEaseOut), 0.25f},
        {"in-out", CCEaseInOut::create(move(), 3), typeid(CCEaseInOut), 3},
        {"exponential in", CCEaseExponentialIn::create(move()), typeid(CCEaseExponentialOut), 0},
        {"exponential out", CCEaseExponentialOut::create(move()), typeid(CCEaseExponentialIn), 0},
        {"exponential in-out", CCEaseExponentialInOut::create(move()), typeid(CCEaseExponentialInOut), 0},
        {"sine in", CCEaseSineIn::create(move()), typeid(CCEaseSineOut), 0},
        {"sine out", CCEaseSineOut::create(move()), typeid(CCEaseSineIn), 0},
        {"sine in-out", CCEaseSineInOut::create(move()), typeid(CCEaseSineInOut), 0},
        {"elastic in", CCEaseElasticIn::create(move(), 0.4f), typeid(CCEaseElasticOut), 0.4f},
        {"elastic out", CCEaseElasticOut::create(move(), 0.4f), typeid(CCEaseElasticIn), 0.4f},
        {"elastic in-out", CCEaseElasticInOut::create(move(), 0.4f), typeid(CCEaseElasticInOut), 0.4f},
        {"bounce", CCEaseBounce::create(move()), typeid(CCEaseBounce), 0},
        {"bounce in", CCEaseBounceIn::create(move()), typeid(CCEaseBounceOut), 0},
        {"bounce out", CCEaseBounceOut::create(move()), typeid(CCEaseBounceIn), 0},
        {"bounce in-out", CCEaseBounceInOut::create(move()), typeid(CCEaseBounceInOut), 0},
        {"back in", CCEaseBackIn::create(move()), typeid(CCEaseBackOut), 0},
        {"back out", CCEaseBackOut::create(move()), typeid(CCEaseBackIn), 0},
        {"back in-out", CCEaseBackInOut::create(move()), typeid(CCEaseBackInOut), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCActionEase* reversed = dynamic_cast<CCActionEase*>(c.ease->reverse());
        ASSERT_NE(reversed, nullptr);
        // The pointer is dereferenced so that typeid reports the class of the object and not
        // CCActionEase.
        EXPECT_EQ(typeid(*reversed), c.reversed);
        EXPECT_FLOAT_EQ(reversed->getDuration(), 2);
        if (auto* rate = dynamic_cast<CCEaseRateAction*>(reversed)) {
            EXPECT_FLOAT_EQ(rate->getRate(), c.parameter);
        }
        if (auto* elastic = dynamic_cast<CCEaseElastic*>(reversed)) {
            EXPECT_FLOAT_EQ(elastic->getPeriod(), c.parameter);
        }

        // the ease and its reverse bring the node back
        CCNode* node = makeNode(3, 3);
        node->runAction(CCSequence::create(c.ease, reversed, nullptr));
        // The pair lasts 4 seconds. After the tick that starts the clock, nine more cover 4.5,
        // enough to finish both parts.
        frames(10, 0.5f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        // the exponential curves stop a thousandth short of their ends
        double tolerance = std::string(c.name).find("exponential") == 0 ? 0.02 : 1e-4;
        // An exponential in covers 0.999 of the 10 units while its partner covers the whole way,
        // so x ends about 0.01 off; the wider tolerance leaves room for that.
        EXPECT_NEAR(node->getPositionX(), 3, tolerance);
        EXPECT_NEAR(node->getPositionY(), 3, tolerance);
    }

    // the plain elastic has no reverse; neither has an ease around an
    // action without one, nor a rate of 0
    EXPECT_EQ(CCEaseElastic::create(move())->reverse(), nullptr);
    EXPECT_EQ(CCEaseBounceIn::create(CCRotateTo::create(1, 5))->reverse(), nullptr);
    EXPECT_EQ(CCEaseElasticOut::create(CCScaleTo::create(1, 5))->reverse(), nullptr);
    // The reversed rate would be 1 / 0, which is not finite, so no action is made.
    EXPECT_EQ(CCEaseIn::create(move(), 0)->reverse(), nullptr);
    EXPECT_EQ(CCEaseOut::create(move(), 0)->reverse(), nullptr);
    EXPECT_EQ(CCEaseRateAction::create(move(), 0)->reverse(), nullptr);
}

// ----------------------------------------------------------------- copies

TEST_F(ActionTest, EaseCopiesKeepTheirClassParameterAndTag)
{
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        CCActionEase* ease = c.make(CCMoveBy::create(3, CCPoint(1, 1)));
        ease->setTag(21);
        if (auto* rate = dynamic_cast<CCEaseRateAction*>(ease)) {
            // Set after creation to a value the table does not use, so a copy that fell back on
            // the creation value or a default would be caught. The period below works the same
            // way.
            rate->setRate(1.5f);
        }
        if (auto* elastic = dynamic_cast<CCEaseElastic*>(ease)) {
            elastic->setPeriod(0.7f);
        }
        CCActionEase* copy = static_cast<CCActionEase*>(ease->copy());
        EXPECT_EQ(typeid(*copy), typeid(*ease));
        // The copy belongs to the caller alone, with no autorelease pending, so the single release
        // at the end of the loop balances it.
        EXPECT_EQ(copy->retainCount(), 1u);
        EXPECT_EQ(copy->getTag(), 21);
        EXPECT_FLOAT_EQ(copy->getDuration(), 3);
        CCActionInterval* inner = copy->getInnerAction();
        ASSERT_NE(inner, nullptr);
        // The inner action has to be a copy as well: an action remembers its target and start
        // values, so two eases sharing one would disturb each other when run together.
        EXPECT_NE(inner, ease->getInnerAction());
        EXPECT_EQ(typeid(*inner), typeid(CCMoveBy));
        if (auto* rate = dynamic_cast<CCEaseRateAction*>(copy)) {
            // Compared exactly, because the rate is handed over without any arithmetic.
            EXPECT_EQ(rate->getRate(), 1.5f);
        }
        if (auto* elastic = dynamic_cast<CCEaseElastic*>(copy)) {
            EXPECT_EQ(elastic->getPeriod(), 0.7f);
        }
        copy->release();
    }
}

// ----------------------------------------------------------------- guards

TEST_F(ActionTest, EasesRefuseAMissingActionAndDegenerateParameters)
{
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(nullptr), nullptr);
    }

    // a period of 0 or a rate that is not a number would hand the inner
    // action a value that is not finite: it gets the plain progress instead
    CCNode* node = makeNode();
    auto probe = [] { return ProbeAction::create("p", 1, nullptr); };
    EXPECT_EQ(easedAt(CCEaseElasticIn::create(probe(), 0), node, 0.25f), 0.25f);
    EXPECT_EQ(easedAt(CCEaseElasticOut::create(probe(), 0), node, 0.25f), 0.25f);
    EXPECT_EQ(easedAt(CCEaseIn::create(probe(), NAN), node, 0.25f), 0.25f);
    EXPECT_EQ(easedAt(CCEaseInOut::create(probe(), NAN), node, 0.75f), 0.75f);
    EXPECT_EQ(easedAt(CCEaseElasticOut::create(probe(), NAN), node, 0.5f), 0.5f);
    // Raising 0 to the power -2 gives infinity, so here too the plain progress is passed on, which
    // at this point is 0.
    EXPECT_EQ(easedAt(CCEaseIn::create(probe(), -2), node, 0), 0);
}

TEST_F(ActionTest, ElasticInOutTakesAPeriodOfZeroAsPointFourFive)
{
    CCNode* node = makeNode();
    CCEaseElasticInOut* ease = CCEaseElasticInOut::create(ProbeAction::create("p", 1, nullptr), 0);
    // Creation keeps the 0 as given; it is replaced later, by the first update that really eases.
    EXPECT_EQ(ease->getPeriod(), 0);
    ease->startWithTarget(node);
    ease->update(0);
    ease->update(1);
    EXPECT_EQ(ease->getPeriod(), 0);  // the ends are not eased
    // Progress strictly between the ends needs the period, so this update stores 0.45 in the ease.
    // The copy below is made afterwards and therefore carries 0.45, not the original 0.
    float f = easedAt(ease, node, 0.25f);
    EXPECT_FLOAT_EQ(ease->getPeriod(), 0.45f);
    EXPECT_TRUE(std::isfinite(f));
    CCEaseElasticInOut* copy = static_cast<CCEaseElasticInOut*>(ease->copy()->autorelease());
    EXPECT_FLOAT_EQ(copy->getPeriod(), 0.45f);
}

TEST_F(ActionTest, EaseStartsAndStopsItsInnerActionWithItself)
{
    // The probe holds a plain pointer to this vector, so the vector must outlive every logged
    // call; the action has stopped by the time the test returns.
    std::vector<std::string> log;
    CCNode* node = makeNode();
    node->runAction(CCEaseSineOut::create(ProbeAction::create("p", 0.5f, &log)));
    // With a duration of 0.5 the ticks fall on t = 0, 0.5 and 1. The middle entry is sin(45
    // degrees) in the six digits that %g prints, and the stop is logged within the third tick,
    // after the last update.
    frames(3, 0.25f);
    EXPECT_THAT(log, ElementsAre("p:start", "p:0", "p:0.707107", "p:1", "p:stop"));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}
