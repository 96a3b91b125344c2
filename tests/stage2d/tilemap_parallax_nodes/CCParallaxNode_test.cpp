#include <gtest/gtest.h>

#include "TileMapTestSupport.h"
#include "tilemap_parallax_nodes/CCParallaxNode.h"

using namespace stage2d;
using namespace stage2d::test;

using ParallaxTest = TileMapTest;

TEST_F(ParallaxTest, ChildrenFollowTheAbsolutePositionByTheirRatio)
{
    CCNode* root = CCNode::create();
    CCParallaxNode* parallax = CCParallaxNode::create();
    root->addChild(parallax);
    CCNode* half = CCNode::create();
    CCNode* still = CCNode::create();
    CCNode* full = CCNode::create();
    parallax->addChild(half, 1, CCPointMake(0.5f, 1), CCPointZero);
    parallax->addChild(still, 2, CCPointMake(0, 0), CCPointMake(10, 20));
    parallax->addChild(full, 3, CCPointMake(1, 1), CCPointZero);
    EXPECT_EQ(parallax->getParallaxArray()->count, 3u);
    EXPECT_EQ(half->getZOrder(), 1);

    parallax->setPosition(CCPointMake(100, 0));
    root->visit();
    EXPECT_TRUE(half->getPosition().equals(CCPointMake(-50, 0)));  // 50 to the right on screen
    EXPECT_TRUE(still->getPosition().equals(CCPointMake(-90, 20)));
    EXPECT_TRUE(full->getPosition().equals(CCPointMake(0, 0)));

    // moving the parent counts as moving the node
    root->setPosition(CCPointMake(0, 40));
    root->visit();
    EXPECT_TRUE(half->getPosition().equals(CCPointMake(-50, 0)));
    EXPECT_TRUE(still->getPosition().equals(CCPointMake(-90, -20)));

    // unmoved: children keep what they were given
    half->setPosition(CCPointMake(7, 7));
    root->visit();
    EXPECT_TRUE(half->getPosition().equals(CCPointMake(7, 7)));

    parallax->removeChild(half, true);
    EXPECT_EQ(parallax->getParallaxArray()->count, 2u);
    EXPECT_EQ(parallax->getChildrenCount(), 2u);

    // the plain form with an unsigned z adds nothing; the node's own forms add
    // a child that is not moved
    CCNode* ignored = CCNode::create();
    parallax->addChild(ignored, 1u, 5);
    EXPECT_EQ(parallax->getChildrenCount(), 2u);
    CCNode* plain = CCNode::create();
    parallax->addChild(plain);
    parallax->setPosition(CCPointMake(300, 0));
    root->visit();
    EXPECT_TRUE(plain->getPosition().equals(CCPointZero));

    parallax->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(parallax->getParallaxArray()->count, 0u);
    EXPECT_EQ(parallax->getChildrenCount(), 0u);
}

// A node another holds stays with it: the parallax node keeps no entry for it.
TEST_F(ParallaxTest, ANodeAnotherHoldsIsNotTaken)
{
    CCParallaxNode* parallax = CCParallaxNode::create();
    CCNode* holder = CCNode::create();
    CCNode* held = CCNode::create();
    holder->addChild(held);
    parallax->addChild(held, 1, CCPointMake(1, 1), CCPointZero);
    EXPECT_EQ(parallax->getParallaxArray()->count, 0u);
    EXPECT_EQ(parallax->getChildrenCount(), 0u);
    EXPECT_EQ(held->getParent(), holder);
    holder->removeAllChildrenWithCleanup(true);
    parallax->setPosition(CCPointMake(10, 0));
    parallax->visit();
}

TEST_F(ParallaxTest, FirstVisitPlacesChildrenAtTheOffset)
{
    CCParallaxNode* parallax = CCParallaxNode::create();
    CCNode* child = CCNode::create();
    parallax->addChild(child, 0, CCPointMake(2, 2), CCPointMake(5, 6));
    EXPECT_TRUE(child->getPosition().equals(CCPointMake(5, 6)));
    child->setPosition(CCPointMake(1, 1));
    parallax->visit();  // at the origin, which differs from the start value
    EXPECT_TRUE(child->getPosition().equals(CCPointMake(5, 6)));
}
