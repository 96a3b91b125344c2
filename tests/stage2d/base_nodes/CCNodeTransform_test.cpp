/*
 * Checks a node's transforms and touch search against numbers that can be worked out on paper. The
 * first half builds nodes from position, anchor, scale, rotation and skew and compares the matrix
 * or converted points, with y pointing up. The second half asks a tree for the node touched at a
 * point. The point is carried through the inverse transforms on the way down, so the hit tests
 * rest on the same matrices. Nodes let touches pass through by default, which is why touchTarget()
 * is used where a hit is expected.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base_nodes/CCNode.h"
#include "support/NodeTestSupport.h"
#include "kmath/kmath.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

void expectTransform(const CCAffineTransform& t, float a, float b, float c, float d, float tx, float ty)
{
    const float eps = 1e-5f;
    EXPECT_NEAR(t.a, a, eps);
    EXPECT_NEAR(t.b, b, eps);
    EXPECT_NEAR(t.c, c, eps);
    EXPECT_NEAR(t.d, d, eps);
    EXPECT_NEAR(t.tx, tx, eps);
    EXPECT_NEAR(t.ty, ty, eps);
}

// The default margin suits small coordinates; callers with large or inverted values pass a wider
// one.
void expectPointNear(const CCPoint& p, float x, float y, float eps = 1e-4f)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
}

CCNode* makeNode(float x, float y, float w, float h)
{
    CCNode* node = CCNode::create();
    node->setPosition(x, y);
    node->setContentSize(CCSize(w, h));
    return node;
}

// Switching pass-through off makes the node itself a possible answer of getTouchedTarget(); a tree
// of plain nodes answers null.
CCNode* touchTarget(float x, float y, float w, float h)
{
    CCNode* node = makeNode(x, y, w, h);
    node->setTouchPassThrough(false);
    return node;
}

}  // namespace

// ------------------------------------------------------------ transforms

TEST_F(NodeTest, AnchorPointShiftsThePositionUnlessIgnored)
{
    CCNode* node = makeNode(10, 20, 100, 50);
    node->setAnchorPoint(ccp(0.5f, 0.5f));
    EXPECT_EQ(node->getAnchorPointInPoints().x, 50.0f);
    EXPECT_EQ(node->getAnchorPointInPoints().y, 25.0f);
    // The anchor of (50, 25) points is moved onto the position: 10 - 50 = -40 and 20 - 25 = -5.
    expectTransform(node->nodeToParentTransform(), 1, 0, 0, 1, -40, -5);

    node->ignoreAnchorPointForPosition(true);
    expectTransform(node->nodeToParentTransform(), 1, 0, 0, 1, 10, 20);

    // content size changes move the anchor in points and dirty the cache
    node->ignoreAnchorPointForPosition(false);
    node->setContentSize(CCSize(20, 10));
    // The anchor is now (10, 5), so the translation is (10 - 10, 20 - 5).
    expectTransform(node->nodeToParentTransform(), 1, 0, 0, 1, 0, 15);
}

TEST_F(NodeTest, PositiveRotationTurnsClockwise)
{
    CCNode* node = CCNode::create();
    node->setRotation(90);
    CCPoint p = CCPointApplyAffineTransform(ccp(1, 0), node->nodeToParentTransform());
    expectPointNear(p, 0, -1);

    // different x and y rotations skew
    node->setRotationX(0);
    node->setRotationY(90);
    // The y rotation turns the x axis, the pair a and b, down to (0, -1), and the x rotation of 0
    // leaves the y axis where it was.
    expectTransform(node->nodeToParentTransform(), 0, -1, 0, 1, 0, 0);
}

TEST_F(NodeTest, SkewAppliesAroundTheAnchor)
{
    CCNode* node = makeNode(0, 0, 10, 10);
    node->setSkewX(45);
    // tan 45 is 1, so c shifts x by one for each unit of y.
    expectTransform(node->nodeToParentTransform(), 1, 0, 1, 1, 0, 0);
    node->setAnchorPoint(ccp(0.5f, 0.5f));
    // the anchor (5, 5) lands on the position
    expectPointNear(CCPointApplyAffineTransform(ccp(5, 5), node->nodeToParentTransform()), 0, 0);
}

TEST_F(NodeTest, WorldTransformChainsTheAncestors)
{
    CCNode* root = makeNode(100, 0, 0, 0);
    root->setRotation(90);
    CCNode* child = makeNode(10, 0, 0, 0);
    root->addChild(child);
    // The root turns the child's (10, 0) into (0, -10) and then adds its own (100, 0).
    expectPointNear(child->convertToWorldSpace(ccp(0, 0)), 100, -10);
    expectPointNear(child->convertToNodeSpace(ccp(100, -10)), 0, 0);

    CCNode* scaled = makeNode(10, 20, 100, 50);
    scaled->setAnchorPoint(ccp(0.5f, 0.5f));
    scaled->setScale(2);
    CCRect box = scaled->boundingBox();
    // Twice 100 x 50 about the centre (10, 20): the box starts at 10 - 100 and 20 - 50.
    EXPECT_FLOAT_EQ(box.origin.x, -90);
    EXPECT_FLOAT_EQ(box.origin.y, -30);
    EXPECT_FLOAT_EQ(box.size.width, 200);
    EXPECT_FLOAT_EQ(box.size.height, 100);

    // the AR forms measure node points from the anchor
    expectPointNear(scaled->convertToWorldSpaceAR(ccp(0, 0)), 10, 20);
    expectPointNear(scaled->convertToNodeSpaceAR(ccp(10, 20)), 0, 0);
}

TEST_F(NodeTest, ConversionsRoundTripForInvertibleTransforms)
{
    struct Case {
        float x, y, ax, ay, sx, sy, rx, ry, kx, ky;
        bool ignoreAnchor;
    };
    // Each case has an inverse. Rotations for x and y that lie 90 degrees apart would put both
    // axes on one line; 10 and 80 are 70 apart.
    const Case cases[] = {
        {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, false},
        {15, -7, 0.5f, 0.5f, 2, 0.5f, 30, 30, 0, 0, false},
        {-40, 12, 0.25f, 1, -1, 3, 10, 80, 0, 0, true},
        {3, 4, 0.5f, 0.5f, 1.5f, 1.5f, 45, 45, 20, -10, false},
        {100, 200, 1, 0, 0.1f, 7, -135, -135, 5, 5, true},
    };
    const CCPoint probes[] = {ccp(0, 0), ccp(13.5f, -2), ccp(-300, 250)};

    for (const Case& c : cases) {
        CCNode* parent = makeNode(50, 60, 80, 80);
        parent->setRotation(15);
        parent->setScale(1.25f);
        parent->setAnchorPoint(ccp(0.5f, 0.5f));
        CCNode* node = makeNode(c.x, c.y, 40, 20);
        node->setAnchorPoint(ccp(c.ax, c.ay));
        node->setScaleX(c.sx);
        node->setScaleY(c.sy);
        node->setRotationX(c.rx);
        node->setRotationY(c.ry);
        node->setSkewX(c.kx);
        node->setSkewY(c.ky);
        node->ignoreAnchorPointForPosition(c.ignoreAnchor);
        parent->addChild(node);

        for (const CCPoint& p : probes) {
            SCOPED_TRACE(testing::Message() << "case x=" << c.x << " probe " << p.x << "," << p.y);
            // The margin is wider because inverting and chaining in single precision adds error,
            // and the probes reach 300 units out.
            expectPointNear(node->convertToNodeSpace(node->convertToWorldSpace(p)), p.x, p.y, 2e-3f);
            expectPointNear(node->convertToNodeSpaceAR(node->convertToWorldSpaceAR(p)), p.x, p.y, 2e-3f);
            CCPoint inParent = CCPointApplyAffineTransform(p, node->nodeToParentTransform());
            expectPointNear(CCPointApplyAffineTransform(inParent, node->parentToNodeTransform()), p.x, p.y, 2e-3f);
        }
    }
}

TEST_F(NodeTest, ZeroScaleGivesNonFiniteConversions)
{
    CCNode* node = makeNode(5, 5, 10, 10);
    node->setScale(0);
    CCPoint p = node->convertToNodeSpace(ccp(1, 1));
    // The matrix has a determinant of 0, so its inverse divides by zero; at least one coordinate
    // becomes infinite or not a number.
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(NodeTest, TransformWritesVertexZWithoutDirtyingTheCache)
{
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
    CCNode* node = makeNode(7, 9, 0, 0);
    // Fills the cached matrix before the z is set, so that the z has to get through with the cache
    // already in place.
    node->nodeToParentTransform();
    node->setVertexZ(3);

    kmGLPushMatrix();
    node->transform();
    kmMat4 m;
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    kmGLPopMatrix();
    // The matrix is stored by columns, which puts the translation at 12, 13 and 14.
    EXPECT_FLOAT_EQ(m.mat[12], 7);
    EXPECT_FLOAT_EQ(m.mat[13], 9);
    EXPECT_FLOAT_EQ(m.mat[14], 3);

    // visit leaves the stack as it found it
    node->visit();
    kmGLGetMatrix(KM_GL_MODELVIEW, &m);
    EXPECT_FLOAT_EQ(m.mat[12], 0);
    EXPECT_FLOAT_EQ(m.mat[14], 0);
}

// ------------------------------------------------------------- hit tests

TEST_F(NodeTest, HitTestIncludesTheEdges)
{
    CCNode* node = touchTarget(0, 0, 100, 50);
    const struct {
        float x, y;
        bool hit;
    } cases[] = {
        {0, 0, true}, {100, 50, true}, {50, 25, true}, {100, 0, true},
        {100.5f, 10, false}, {-0.01f, 10, false}, {50, 50.01f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(node->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(node->getTouchedTarget(c.x, c.y), c.hit ? node : nullptr) << c.x << "," << c.y;
    }
}

TEST_F(NodeTest, DefaultNodesPassTouchesThrough)
{
    CCNode* root = makeNode(0, 0, 100, 100);
    root->addChild(makeNode(0, 0, 100, 100));
    root->addChild(makeNode(10, 10, 50, 50));
    EXPECT_EQ(root->getTouchedTarget(20, 20), nullptr);
}

TEST_F(NodeTest, LaterSiblingsWinAndChildrenAreNotClippedByTheParent)
{
    CCNode* root = makeNode(0, 0, 100, 100);
    CCNode* below = touchTarget(0, 0, 60, 60);
    CCNode* above = touchTarget(30, 30, 60, 60);
    CCNode* outside = touchTarget(500, 500, 10, 10);
    root->addChild(below);
    root->addChild(above);
    root->addChild(outside);

    // (40, 40) lies in both squares, 0 to 60 and 30 to 90; the one added later wins, as it is
    // drawn on top.
    EXPECT_EQ(root->getTouchedTarget(40, 40), above);
    EXPECT_EQ(root->getTouchedTarget(10, 10), below);
    EXPECT_EQ(root->getTouchedTarget(505, 505), outside);
    EXPECT_EQ(root->getTouchedTarget(95, 5), nullptr);

    // a target inside a child wins over a parent that is a target itself
    root->setTouchPassThrough(false);
    EXPECT_EQ(root->getTouchedTarget(40, 40), above);
    EXPECT_EQ(root->getTouchedTarget(95, 5), root);
}

TEST_F(NodeTest, FlagsAndVisibilityHideSubtrees)
{
    CCNode* root = makeNode(0, 0, 100, 100);
    CCNode* parent = touchTarget(0, 0, 100, 100);
    CCNode* child = touchTarget(10, 10, 20, 20);
    parent->addChild(child);
    root->addChild(parent);
    ASSERT_EQ(root->getTouchedTarget(15, 15), child);

    parent->setVisible(false);
    EXPECT_EQ(root->getTouchedTarget(15, 15), nullptr);
    parent->setVisible(true);

    parent->setTouchEnabled(false);
    // Switching touch off hides the whole subtree, the child included; switching off only the
    // children, further down, leaves the parent as the answer.
    EXPECT_EQ(root->getTouchedTarget(15, 15), nullptr);
    parent->setTouchEnabled(true);

    parent->setTouchChildrenEnabled(false);
    EXPECT_EQ(root->getTouchedTarget(15, 15), parent);
}

TEST_F(NodeTest, RotatedChildIsHitInItsOwnRectangle)
{
    CCNode* root = makeNode(0, 0, 200, 200);
    CCNode* bar = touchTarget(100, 100, 40, 10);
    bar->setRotation(90);
    root->addChild(bar);

    // turned clockwise about its origin, the 40 x 10 bar spans x 100..110
    // and y 60..100 of its parent
    EXPECT_EQ(root->getTouchedTarget(105, 80), bar);
    EXPECT_EQ(root->getTouchedTarget(108, 62), bar);
    // This point would be inside the bar if it were not turned, x 100 to 140 and y 100 to 110, so
    // a search that ignored the rotation would fail here.
    EXPECT_EQ(root->getTouchedTarget(120, 105), nullptr);
    EXPECT_EQ(root->getTouchedTarget(105, 101), nullptr);

    // the same through a scaled parent
    root->setScale(2);
    CCNode* world = makeNode(0, 0, 400, 400);
    world->addChild(root);
    // Halved by the root's scale, (210, 160) is the point (105, 80) that hit the bar before.
    CCPoint inRoot = CCPointApplyAffineTransform(ccp(210, 160), root->parentToNodeTransform());
    expectPointNear(inRoot, 105, 80);
    EXPECT_EQ(world->getTouchedTarget(210, 160), bar);
}
