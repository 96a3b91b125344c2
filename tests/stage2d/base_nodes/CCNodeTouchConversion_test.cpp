/*
 * Checks that a touch is converted to a node's space from its GL location, which comes out of a
 * replaceable global hook.
 */
#include <gtest/gtest.h>

#include "base_nodes/CCNode.h"
#include "platform/CCDirectorHooks.h"
#include "support/NodeTestSupport.h"
#include "touch_dispatcher/CCTouch.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

CCPoint flipIn960(const CCPoint& p)
{
    return CCPoint(p.x, 960 - p.y);
}

TEST_F(NodeTest, TouchesConvertFromTheirGLLocation)
{
    // The hook is global, so the old one is put back at the end.
    auto saved = ccDirectorHooks().convertToGL;
    ccDirectorHooks().convertToGL = &flipIn960;

    CCNode* node = CCNode::create();
    node->setContentSize(CCSize(40, 20));
    node->setAnchorPoint(CCPoint(0.5f, 0.5f));
    node->setPosition(CCPoint(100, 200));

    CCTouch* touch = new CCTouch();
    touch->setTouchInfo(0, 110, 750);  // GL (110, 210)
    CCPoint p = node->convertTouchToNodeSpace(touch);
    // The node's corner lies at (100 - 20, 200 - 10) = (80, 190), which gives (30, 20); measured
    // from the anchor (20, 10) it is (10, 10).
    EXPECT_FLOAT_EQ(p.x, 30);
    EXPECT_FLOAT_EQ(p.y, 20);
    CCPoint ar = node->convertTouchToNodeSpaceAR(touch);
    EXPECT_FLOAT_EQ(ar.x, 10);
    EXPECT_FLOAT_EQ(ar.y, 10);

    touch->release();
    ccDirectorHooks().convertToGL = saved;
}

} // namespace
