/*
 * Checks the helper functions that read and rearrange cocos2d-x nodes, and those that give sprites
 * images, animations and shaders. The first fixture builds small trees of identical 40 by 20
 * nodes, so expected positions can be worked out by hand from the half-size anchor offset of (20,
 * 10). The second writes PNG files into a temporary directory and loads them back through the
 * helpers, which needs the texture fixture it extends. Both rely on autoreleased objects living
 * until TearDown pops the pool, so test bodies rarely retain anything.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "CCNodeHelpers.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "actions/CCActionInterval.h"
#include "actions/CCAnimate.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCPngWriter.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "stage2d/textures/TextureTestSupport.h"
#include "support/CCPointExtension.h"
#include "support/TempDir.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

namespace {

::testing::AssertionResult nearPoint(const CCPoint& actual, const CCPoint& expected, float eps = 1e-3f)
{
    // The axes are compared separately and the bound is inclusive. A NaN coordinate makes the
    // comparison false, so it is reported as a mismatch.
    if (fabsf(actual.x - expected.x) <= eps && fabsf(actual.y - expected.y) <= eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                         << expected.y << ")";
}

class NodeHelpersTest : public ::testing::Test {
protected:
    // Nodes come from create() and are autoreleased, so popping here is what frees a test's trees
    // and keeps them from piling up across tests.
    void TearDown() override { CCPoolManager::sharedPoolManager()->pop(); }

    // Anchor and size put the anchor at (20, 10) in the node's own space. That point therefore
    // lands on (x, y) in the parent whatever the rotation or scale, while the bottom-left corner
    // of an unturned, unscaled node is at (x - 20, y - 10).
    CCNode* node(float x, float y, float rotation = 0, float scale = 1)
    {
        CCNode* n = CCNode::create();
        n->setContentSize(CCSize(40, 20));
        n->setAnchorPoint(ccp(0.5f, 0.5f));
        n->setPosition(ccp(x, y));
        n->setRotation(rotation);
        n->setScale(scale);
        return n;
    }
};

TEST_F(NodeHelpersTest, PointAngleInDegrees)
{
    struct Case {
        CCPoint v;
        float degrees;
    } cases[] = {{ccp(0, 1), 90}, {ccp(-1, 0), 180}, {ccp(0, 0), 0}, {ccp(1, -1), -45}, {ccp(3, 0), 0}};
    for (Case& c : cases) {
        // Angles run counter-clockwise from the positive x axis and are signed, so (1, -1) gives
        // -45 rather than 315. The zero vector, which has no direction, gives 0.
        EXPECT_NEAR(CCPoint_toAngle(&c.v), c.degrees, 1e-4) << c.v.x << "," << c.v.y;
    }
    EXPECT_EQ(CCPoint_toAngle(nullptr), 0);
}

TEST_F(NodeHelpersTest, ChildrenAndRoot)
{
    CCNode* root = node(0, 0);
    CCNode* middle = node(0, 0);
    CCNode* leaf = node(0, 0);
    EXPECT_EQ(CCNode_getChildAt(root, 0), nullptr) << "no children yet";
    EXPECT_EQ(CCNode_getFirstChild(root), nullptr);
    EXPECT_EQ(CCNode_getLastChild(root), nullptr);
    root->addChild(middle);
    // A second child makes first and last differ; the later check reaches it by index 1.
    root->addChild(node(0, 0));
    middle->addChild(leaf);
    EXPECT_EQ(CCNode_getChildAt(root, 0), middle);
    EXPECT_EQ(CCNode_getChildAt(root, 2), nullptr) << "index equal to the count";
    EXPECT_EQ(CCNode_getFirstChild(root), middle);
    EXPECT_EQ(CCNode_getLastChild(root), CCNode_getChildAt(root, 1));
    EXPECT_EQ(CCNode_getRoot(leaf), root);
    EXPECT_EQ(CCNode_getRoot(root), root);
    EXPECT_EQ(CCNode_getRoot(nullptr), nullptr);
}

TEST_F(NodeHelpersTest, ConversionsBetweenSpacesAndWorldSpaceForNull)
{
    CCNode* world = node(0, 0);
    // An empty size moves the anchor offset to (0, 0), so the root's space coincides with world
    // space. At 40 by 20 its children would be shifted by (-20, -10) and the world values below
    // would not hold.
    world->setContentSize(CCSize(0, 0));
    CCNode* a = node(100, 50, 90);
    CCNode* b = node(-30, 10);
    world->addChild(a);
    world->addChild(b);

    // a's space: origin at its bottom-left corner, turned 90 degrees clockwise
    CCPoint inWorld = CCNode_convertToOtherSpace(a, nullptr, ccp(20, 10));
    EXPECT_TRUE(nearPoint(inWorld, ccp(100, 50))) << "a's anchor is its position";
    // Measured from b's bottom-left corner, which is at (-50, 0): (100, 50) becomes (150, 50).
    EXPECT_TRUE(nearPoint(CCNode_convertToOtherSpace(a, b, ccp(20, 10)), ccp(100 - (-30 - 20), 50 - (10 - 10))));
    // Measured from b's anchor at (-30, 10) instead, the same point is (130, 40), which is the
    // (150, 50) above less the (20, 10) anchor offset.
    EXPECT_TRUE(nearPoint(CCNode_convertToOtherSpaceAR(a, b, ccp(20, 10)), ccp(130, 40)));
    EXPECT_TRUE(nearPoint(CCNode_convertToOtherSpaceAR(a, nullptr, ccp(20, 10)), inWorld))
        << "world space has no anchor to measure from";
    EXPECT_TRUE(nearPoint(CCNode_getPositionAtOtherSpace(a, nullptr), ccp(100, 50)));
    EXPECT_TRUE(nearPoint(CCNode_getPositionAtOtherSpaceAR(a, nullptr), ccp(100, 50)));
    EXPECT_TRUE(nearPoint(CCNode_getPositionRelativeTo(a, b), ccp(130, 40)));

    EXPECT_TRUE(nearPoint(CCNode_nodeToParentSpace(b, ccp(0, 0)), ccp(-50, 0)));
    EXPECT_TRUE(nearPoint(CCNode_parentToNodeSpace(b, ccp(-50, 0)), ccp(0, 0)));
    // The corner of b seen from its own anchor, hence the negated anchor offset.
    EXPECT_TRUE(nearPoint(CCNode_parentToNodeSpaceAR(b, ccp(-50, 0)), ccp(-20, -10)));
    EXPECT_TRUE(nearPoint(CCNode_nodeToParentSpaceAR(node(5, 5), ccp(20, 10)), ccp(5, 5))) << "without a parent";
    EXPECT_TRUE(nearPoint(CCNode_getPointPosition(a), ccp(100, 50)));
}

TEST_F(NodeHelpersTest, ChangeParentKeepsWhatIsSeenOnScreen)
{
    CCNode* world = node(0, 0);
    CCNode* oldParent = node(200, 300, 15);
    CCNode* newParent = node(200, 300);
    CCNode* moved = node(30, -10, 30, 2);
    world->addChild(oldParent);
    world->addChild(newParent);
    oldParent->addChild(moved);
    // Must be read before the move, since it depends on the old parent's transform.
    CCPoint before = CCNode_getPositionAtOtherSpace(moved, nullptr);

    CCNode_changeParentTo(moved, newParent, true, true, true);
    EXPECT_EQ(moved->getParent(), newParent);
    // The old parent's 15 degrees are folded into the node's own 30, because the new parent is not
    // turned. Scale stays 2, as both parents have scale 1.
    EXPECT_NEAR(moved->getRotation(), 45, 1e-3);
    EXPECT_NEAR(moved->getScale(), 2, 1e-4);
    // The tolerance is wider here because the position has passed through several float
    // transforms.
    EXPECT_TRUE(nearPoint(CCNode_getPositionAtOtherSpace(moved, nullptr), before, 1e-2));
}

TEST_F(NodeHelpersTest, ChangeParentOntoItselfOrADescendantIsRefused)
{
    CCNode* world = node(0, 0);
    CCNode* moved = node(10, 10, 20);
    CCNode* child = node(5, 5);
    CCNode* grandchild = node(1, 1);
    world->addChild(moved);
    moved->addChild(child);
    child->addChild(grandchild);
    // Covers the node itself, a direct child and a deeper one; accepting any of them would close a
    // cycle in the tree. Position and rotation are checked too, so a refusal has to come before
    // any value is written.
    for (CCNode* target : {moved, child, grandchild}) {
        CCNode_changeParentTo(moved, target, true, true, true);
        EXPECT_EQ(moved->getParent(), world);
        EXPECT_TRUE(nearPoint(moved->getPosition(), ccp(10, 10)));
        EXPECT_EQ(moved->getRotation(), 20);
    }
}

TEST_F(NodeHelpersTest, ChangeParentToNullDetachesWithoutStoppingActions)
{
    CCNode* world = node(0, 0);
    CCNode* moved = node(10, 10);
    world->addChild(moved);
    moved->runAction(CCMoveBy::create(1, ccp(10, 0)));
    // Detaching drops the parent's reference, so the test holds its own until the checks are done.
    moved->retain();
    CCNode_changeParentTo(moved, nullptr, false, false, false);
    EXPECT_EQ(moved->getParent(), nullptr);
    // Removing a node with cleanup would stop its actions; the count of 1 shows that the detach
    // leaves them alone.
    EXPECT_EQ(moved->numberOfRunningActions(), 1u);
    EXPECT_TRUE(nearPoint(moved->getPosition(), ccp(10, 10))) << "local values stay";
    // The action manager retains the target of a running action, so stopping it first lets the
    // node really be freed.
    moved->stopAllActions();
    moved->release();
}

TEST_F(NodeHelpersTest, CopyPRSFromMatchesTheOtherOnScreenOrCopiesLocalValues)
{
    CCNode* world = node(0, 0);
    CCNode* a = node(50, 60, 10, 3);
    CCNode* holder = node(100, 100, -20);
    CCNode* b = node(0, 0);
    world->addChild(a);
    world->addChild(holder);
    holder->addChild(b);

    CCNode_copyPRSFrom(b, a, true, true, true);
    EXPECT_TRUE(
        nearPoint(CCNode_getPositionAtOtherSpace(b, nullptr), CCNode_getPositionAtOtherSpace(a, nullptr), 1e-2));
    // On screen a is turned by 10 and b's parent by -20, so b needs 10 - (-20) = 30 of its own.
    EXPECT_NEAR(b->getRotation(), 30, 1e-3);
    EXPECT_NEAR(b->getScale(), 3, 1e-4);

    // With the flags off a's local numbers are taken as they are, so b no longer coincides with a
    // on screen.
    CCNode_copyPRSFrom(b, a, false, false, false);
    EXPECT_TRUE(nearPoint(b->getPosition(), ccp(50, 60)));
    EXPECT_EQ(b->getRotation(), 10);
    EXPECT_EQ(b->getScale(), 3);

    // A position unlike a's (50, 60), so an unwanted copy would show.
    b->setPosition(ccp(1, 2));
    CCNode_copyPRSFrom(b, nullptr, true, true, true);
    EXPECT_TRUE(nearPoint(b->getPosition(), ccp(1, 2))) << "nothing without another node";
}

// Sprites need textures: the shared GL context.
class SpriteHelpersTest : public stage2d::test::TextureTest {
protected:
    // Sprites go first, as they hold frames and textures, then the shared frame cache, which would
    // otherwise carry over into the next test, and the base fixture last.
    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        stage2d::test::TextureTest::TearDown();
    }

    std::string png(const std::string& name, int w, int h)
    {
        // Four bytes a pixel, all of them 200: a 32 by 16 image takes 2048 bytes.
        std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 4), 200);
        std::string path = dir.path() + name;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(writePng(path.c_str(), pixels.data(), w, h, 4, false));
        return path;
    }

    TempDir dir;
};

TEST_F(SpriteHelpersTest, DisplayFrameFromAWholeFileOrARect)
{
    std::string image = png("card.png", 32, 16);
    CCSprite* sprite = CCSprite::create();
    CCSprite_setDisplayFrameWithFile(sprite, image);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize().width, 32);
    EXPECT_EQ(sprite->getContentSize().height, 16);

    // The rectangle picks a part of the image, and the content size follows it down from 32 to 8.
    CCSprite_setDisplayFrameWithFile(sprite, image, CCRect(0, 0, 8, 4));
    EXPECT_EQ(sprite->getContentSize().width, 8);

    CCSprite_setDisplayFrameWithFile(sprite, dir.path() + "missing.png");
    EXPECT_EQ(sprite->getTextureRect().size.width, 0) << "a missing image leaves the sprite showing nothing";
    EXPECT_EQ(sprite->getContentSize().width, 0);

    // Unlike the plain sprite above, a nine-patch sprite keeps its earlier image when the new one
    // cannot be loaded.
    extension::CCScale9Sprite* nine = extension::CCScale9Sprite::create();
    extension::CCScale9Sprite_setDisplayFrameWithFile(nine, image);
    CCSize size = nine->getOriginalSize();
    EXPECT_EQ(size.width, 32);
    extension::CCScale9Sprite_setDisplayFrameWithFile(nine, dir.path() + "missing.png");
    EXPECT_EQ(nine->getOriginalSize().width, 32) << "a missing image changes nothing";
}

TEST_F(SpriteHelpersTest, PlayAnimationFromNumberedFiles)
{
    png("run00.png", 4, 4);
    png("run01.png", 4, 4);
    png("run02.png", 4, 4);
    CCSprite* sprite = CCSprite::create();
    // File names are the prefix plus a two-digit number from 00, so a count of 3 covers run00 to
    // run02.
    CCAction* forever = CCSprite_playAnimation(sprite, "", dir.path() + "run", 3, -1, 0.1f);
    CCRepeatForever* repeat = dynamic_cast<CCRepeatForever*>(forever);
    ASSERT_NE(repeat, nullptr) << "loops < 0 repeats for ever";
    CCAnimation* animation = static_cast<CCAnimate*>(repeat->getInnerAction())->getAnimation();
    EXPECT_EQ(animation->getFrames()->count(), 3u);
    // The endless repetition comes from the wrapping action, so the animation inside plays just
    // once per round.
    EXPECT_EQ(animation->getLoops(), 1u);
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.1f);

    // A count of 4 also asks for run03.png, which was never written.
    CCAction* twice = CCSprite_playAnimation(sprite, "", dir.path() + "run", 4, 2, 0.1f);
    CCAnimate* animate = dynamic_cast<CCAnimate*>(twice);
    ASSERT_NE(animate, nullptr);
    EXPECT_EQ(animate->getAnimation()->getFrames()->count(), 3u) << "a missing file is skipped";
    EXPECT_EQ(animate->getAnimation()->getLoops(), 2u);
    // Starting an animation does not stop the one before it, so both are running now.
    EXPECT_EQ(sprite->numberOfRunningActions(), 2u);

    std::string longPrefix(400, 'x');
    EXPECT_NE(CCSprite_playAnimation(sprite, "", longPrefix, 2, 1, 0.1f), nullptr) << "a name cut short loads nothing";
    // Running actions retain the sprite; stopping them lets the pool free it in TearDown.
    sprite->stopAllActions();
}

TEST_F(SpriteHelpersTest, GreyProgramIsBuiltOnceAndNormalRestores)
{
    CCSprite* sprite = CCSprite::create();
    CCSprite_shaderGray(sprite);
    // The lookup comes after the first use, which is what puts the program in the cache under this
    // key.
    CCGLProgram* grey = CCShaderCache::sharedShaderCache()->programForKey("ShaderPositionTextureColorGray");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(sprite->getShaderProgram(), grey);
    CCSprite* other = CCSprite::create();
    CCSprite_shaderGray(other);
    // Comparing pointers shows that the second sprite shares the program instead of compiling
    // another.
    EXPECT_EQ(other->getShaderProgram(), grey) << "the cached program";
    CCSprite_shaderNormal(sprite);
    EXPECT_EQ(sprite->getShaderProgram(),
              CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
}

} // namespace
