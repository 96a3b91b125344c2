#include <gtest/gtest.h>

#include <thread>

#include "cocoa/CCObject.h"
#include "support/CCCostBudget.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d::test::LogCapture;

TEST(CostBudgetTest, OutsideAnyBudgetNothingIsChargedOrRefused)
{
    LogCapture log;
    EXPECT_EQ(nullptr, CCCostBudget::current());
    EXPECT_TRUE(CCCostBudget::charge(UINT64_MAX, "everything"));
    EXPECT_TRUE(log.all().empty());
}

TEST(CostBudgetTest, ChargesUpToTheLimitPassAndTheOnePastIsRefusedWithOneLine)
{
    LogCapture log;
    {
        CCCostBudget budget("a layout's instance", 100);
        EXPECT_EQ(&budget, CCCostBudget::current());
        EXPECT_TRUE(CCCostBudget::charge(60, "a node"));
        EXPECT_TRUE(CCCostBudget::charge(40, "a node"));
        EXPECT_EQ(100u, budget.spent());
        EXPECT_FALSE(budget.refused());
        EXPECT_FALSE(CCCostBudget::charge(1, "a picture of %d x %d pixels", 3, 4));
        EXPECT_TRUE(budget.refused());
        EXPECT_EQ(100u, budget.spent()) << "a refused charge is not taken";
        EXPECT_EQ(0u, budget.remaining());
        // final: nothing more is made under it, and it is said once
        EXPECT_FALSE(CCCostBudget::charge(0, "nothing"));
        EXPECT_FALSE(CCCostBudget::charge(1, "a node"));
    }
    EXPECT_EQ(nullptr, CCCostBudget::current());
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    EXPECT_TRUE(log.contains(
        "a layout's instance would pass its cost limit of 100 units making a picture of 3 x 4 pixels; refused"))
        << log.joined();
    EXPECT_TRUE(CCCostBudget::charge(1000, "a node")) << "closed: nothing is charged";
}

TEST(CostBudgetTest, NestedBudgetsAreEachChargedAndTheTighterOneRefuses)
{
    LogCapture log;
    CCCostBudget step("a step", 100);
    {
        CCCostBudget first("an instance", 80);
        EXPECT_TRUE(CCCostBudget::charge(70, "a node"));
        EXPECT_EQ(70u, first.spent());
        EXPECT_EQ(70u, step.spent());
    }
    {
        // this one has room, the step has not: the step refuses, and both
        // are done
        CCCostBudget second("an instance", 80);
        EXPECT_FALSE(CCCostBudget::charge(31, "a picture"));
        EXPECT_TRUE(second.refused());
        EXPECT_TRUE(step.refused());
        EXPECT_EQ(0u, second.spent());
    }
    EXPECT_FALSE(CCCostBudget::charge(1, "a node")) << "the step refused for good";
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    EXPECT_TRUE(log.contains("a step would pass its cost limit of 100 units making a picture; refused"))
        << log.joined();
}

TEST(CostBudgetTest, AnInnerRefusalLeavesTheOuterBudgetOpen)
{
    LogCapture log;
    CCCostBudget step("a step", 1000);
    {
        CCCostBudget instance("an instance", 10);
        EXPECT_FALSE(CCCostBudget::charge(11, "a node"));
        EXPECT_TRUE(instance.refused());
    }
    EXPECT_FALSE(step.refused());
    EXPECT_EQ(0u, step.spent());
    EXPECT_TRUE(CCCostBudget::charge(11, "a node"));
    EXPECT_EQ(11u, step.spent());
    EXPECT_EQ(1, log.count("an instance would pass its cost limit of 10 units making a node; refused"));
}

TEST(CostBudgetTest, AnotherThreadsMakingIsNotCharged)
{
    CCCostBudget budget("an instance", 10);
    bool charged = false;
    std::thread other([&charged] {
        charged = CCCostBudget::current() == nullptr && CCCostBudget::charge(1000, "a picture");
    });
    other.join();
    EXPECT_TRUE(charged);
    EXPECT_EQ(0u, budget.spent());
}

// A making refused for what it is: the innermost budget refuses from then
// on with the line given, said once; the budget outside stays open.
TEST(CostBudgetTest, ARefusalForWhatIsMadeEndsTheInnermostBudgetWithItsOwnLine)
{
    LogCapture log;
    CCCostBudget step("a step", 1000);
    {
        CCCostBudget instance("an instance", 100);
        CCCostBudget::refuse("%s would be made inside itself; refused", "a.xml");
        EXPECT_TRUE(instance.refused());
        EXPECT_TRUE(CCCostBudget::refusing());
        EXPECT_FALSE(CCCostBudget::charge(1, "a node"));
        CCCostBudget::refuse("said again");
    }
    EXPECT_FALSE(step.refused());
    EXPECT_TRUE(CCCostBudget::charge(1, "a node"));
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    EXPECT_TRUE(log.contains("a.xml would be made inside itself; refused")) << log.joined();
}

// What a making notes (a file read, a name found nowhere) is kept by its
// outermost budget until that closes; outside any budget nothing is kept.
TEST(CostBudgetTest, NotesLastAsLongAsTheOutermostBudget)
{
    CCCostBudget::note("a file", "a.plist");
    EXPECT_FALSE(CCCostBudget::noted("a file", "a.plist")) << "no making";
    {
        CCCostBudget step("a step", 1000);
        {
            CCCostBudget instance("an instance", 100);
            CCCostBudget::note("a file", "a.plist");
            EXPECT_TRUE(CCCostBudget::noted("a file", "a.plist"));
            EXPECT_FALSE(CCCostBudget::noted("a name", "a.plist")) << "kinds apart";
            EXPECT_FALSE(CCCostBudget::noted("a file", "b.plist"));
        }
        EXPECT_TRUE(CCCostBudget::noted("a file", "a.plist")) << "the step's making goes on";
    }
    CCCostBudget next("the next step", 1000);
    EXPECT_FALSE(CCCostBudget::noted("a file", "a.plist"));
}

// What is read for the engine itself (an Outside scope) stands apart from
// the making around it, even one that has refused: nothing there is
// charged, refused or noted, a budget opened there stands alone, and once
// it closes the making refuses on as before.
TEST(CostBudgetTest, OutsideScopeStandsApartFromTheMakingsAroundIt)
{
    LogCapture log;
    CCCostBudget step("a step", 1000);
    CCCostBudget instance("an instance", 10);
    CCCostBudget::note("a file", "a.plist");
    EXPECT_FALSE(CCCostBudget::charge(11, "a picture"));
    {
        CCCostBudget::Outside outside;
        EXPECT_EQ(nullptr, CCCostBudget::current());
        EXPECT_FALSE(CCCostBudget::refusing());
        EXPECT_TRUE(CCCostBudget::charge(5000, "the save"));
        EXPECT_FALSE(CCCostBudget::noted("a file", "a.plist"));
        CCCostBudget::note("a file", "b.plist");
        CCCostBudget own("a making of its own", 100);
        EXPECT_TRUE(CCCostBudget::charge(100, "a node"));
        EXPECT_FALSE(CCCostBudget::charge(1, "a node"));
    }
    EXPECT_EQ(&instance, CCCostBudget::current());
    EXPECT_TRUE(CCCostBudget::refusing());
    EXPECT_FALSE(CCCostBudget::charge(1, "a node"));
    EXPECT_TRUE(CCCostBudget::noted("a file", "a.plist"));
    EXPECT_FALSE(CCCostBudget::noted("a file", "b.plist"));
    EXPECT_EQ(0u, step.spent());
    EXPECT_EQ(2u, log.all().size()) << log.joined();
}

// What a note keeps (a file's dictionary, a picture it embeds) is held by
// the making's outermost budget until that closes, and let go then; outside
// any budget nothing is kept.
TEST(CostBudgetTest, WhatANoteKeepsIsHeldAsLongAsTheOutermostBudget)
{
    const auto kept = [](const char* kind) -> CCObject* {
        CCObject* found = nullptr;
        return CCCostBudget::noted(kind, "a.plist", &found) ? found : nullptr;
    };
    CCObject* object = new CCObject();
    CCCostBudget::note("a file", "a.plist", object);
    EXPECT_EQ(1u, object->retainCount()) << "no making";
    EXPECT_EQ(nullptr, kept("a file"));
    {
        CCCostBudget step("a step", 1000);
        {
            CCCostBudget instance("an instance", 100);
            CCCostBudget::note("a file", "a.plist", object);
            EXPECT_EQ(2u, object->retainCount());
            EXPECT_EQ(object, kept("a file"));
            EXPECT_EQ(nullptr, kept("a name")) << "kinds apart";
            CCCostBudget::note("a file", "a.plist", object);
            EXPECT_EQ(2u, object->retainCount()) << "kept once";
        }
        EXPECT_EQ(object, kept("a file")) << "the step's making goes on";
    }
    EXPECT_EQ(1u, object->retainCount()) << "let go when the making ends";
    CCCostBudget next("the next step", 1000);
    EXPECT_EQ(nullptr, kept("a file"));
    object->release();
}
