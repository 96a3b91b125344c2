/*
 * Checks how a clipping node limits its content to its stencil by visiting it straight on the GL
 * context and reading back pixels, GL state and shader programs. Most tests build red content with
 * clipper() and a stencil with squareStencil(), then call draw(), which clears colour and stencil
 * before the visit. StencilState takes snapshots of the stencil settings and depth mask to compare
 * before and after a visit, and LifeNode logs the life-cycle calls that reach a stencil. The last
 * test repeats the clipping inside a render texture.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MiscNodeTestSupport.h"
#include "misc_nodes/CCClippingNode.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/CCImage.h"
#include "sprite_nodes/CCSprite.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d_test;
using stage2d::test::RGBA;

namespace {

// A node that records its life-cycle events.
class LifeNode : public CCNode {
public:
    static LifeNode* create()
    {
        LifeNode* n = new LifeNode();
        n->init();
        n->autorelease();
        return n;
    }
    void onEnter() override
    {
        // The event is logged before the base call, and the base call has to stay: the life-cycle
        // test also checks isRunning(), which CCNode keeps up to date.
        log.push_back("enter");
        CCNode::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        log.push_back("enterDone");
        CCNode::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        log.push_back("exitStart");
        CCNode::onExitTransitionDidStart();
    }
    void onExit() override
    {
        log.push_back("exit");
        CCNode::onExit();
    }
    std::vector<std::string> log;
};

// The stencil settings of both faces, plus the depth mask. A new field needs an entry in names and
// out, and a term in operator==, or a change to it goes unnoticed.
struct StencilState {
    GLint enabled, writeMask, func, ref, valueMask, fail, passDepthFail, passDepthPass;
    GLint backWriteMask, backFunc, backRef, backValueMask, backFail, backPassDepthFail, backPassDepthPass;
    GLboolean depthMask;

    static StencilState read()
    {
        // Zeroed first, because a glGet call that raises an error leaves its output alone, and two
        // snapshots must not differ through leftover memory.
        StencilState s{};
        s.enabled = glIsEnabled(GL_STENCIL_TEST);
        const GLenum names[] = {GL_STENCIL_WRITEMASK, GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK,
                                GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,
                                GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF,
                                GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
                                GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS};
        // Pairs with names by position: entry i of one list is read into entry i of the other, so
        // both must keep the same order and length.
        GLint* out[] = {&s.writeMask, &s.func, &s.ref, &s.valueMask, &s.fail, &s.passDepthFail,
                        &s.passDepthPass, &s.backWriteMask, &s.backFunc, &s.backRef, &s.backValueMask,
                        &s.backFail, &s.backPassDepthFail, &s.backPassDepthPass};
        for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
            glGetIntegerv(names[i], out[i]);
        }
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        return s;
    }

    bool operator==(const StencilState& o) const
    {
        return enabled == o.enabled && writeMask == o.writeMask && func == o.func && ref == o.ref &&
               valueMask == o.valueMask && fail == o.fail && passDepthFail == o.passDepthFail &&
               passDepthPass == o.passDepthPass && backWriteMask == o.backWriteMask && backFunc == o.backFunc &&
               backRef == o.backRef && backValueMask == o.backValueMask && backFail == o.backFail &&
               backPassDepthFail == o.backPassDepthFail && backPassDepthPass == o.backPassDepthPass &&
               depthMask == o.depthMask;
    }
};

} // namespace

class ClippingNodeTest : public MiscNodeTest {
protected:
    // A square stencil over (100, 100)..(300, 300).
    static CCNode* squareStencil(float size = 200)
    {
        CCNode* stencil = ColourQuad::create(ccc4f(1, 1, 1, 1), CCSizeMake(size, size));
        stencil->setPosition(ccp(100, 100));
        return stencil;
    }

    // A clipping node whose content is red over the whole window.
    static CCClippingNode* clipper(CCNode* stencil)
    {
        // The content is a child, so it moves with the node, while the stencil is handed over
        // separately and may be null.
        CCClippingNode* node = CCClippingNode::create(stencil);
        EXPECT_NE(node, nullptr);
        node->addChild(ColourQuad::create(red(), CCSizeMake(640, 960)));
        return node;
    }

    void draw(CCNode* node)
    {
        // Clearing the stencil as well keeps marks of an earlier draw in the same test from
        // letting content through. The check after the visit shows that the nesting level has gone
        // back to -1, its value outside any clipping node.
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        node->visit();
        EXPECT_EQ(CCClippingNode::currentLayer(), -1);
    }
};

TEST_F(ClippingNodeTest, ContentShowsOnlyInsideTheStencilOrOutsideWhenInverted)
{
    CCClippingNode* node = clipper(squareStencil());
    EXPECT_EQ(node->getAlphaThreshold(), 1);
    EXPECT_FALSE(node->isInverted());
    draw(node);
    EXPECT_PIXEL_NEAR(200, 200, kRed, 0);
    EXPECT_PIXEL_NEAR(50, 200, kNone, 0);
    EXPECT_PIXEL_NEAR(200, 350, kNone, 0);

    node->setInverted(true);
    draw(node);
    EXPECT_PIXEL_NEAR(200, 200, kNone, 0);
    EXPECT_PIXEL_NEAR(50, 200, kRed, 0);
    EXPECT_PIXEL_NEAR(500, 900, kRed, 0);

    // the stencil sits in the clipping node's space
    node->setInverted(false);
    // Stencil and content both move by 200. The square now spans x 300..500, so (200, 200) falls
    // outside it and (400, 200) inside.
    node->setPosition(ccp(200, 0));
    draw(node);
    EXPECT_PIXEL_NEAR(200, 200, kNone, 0);
    EXPECT_PIXEL_NEAR(400, 200, kRed, 0);
}

TEST_F(ClippingNodeTest, WithoutAVisibleStencilOnlyAnInvertedNodeDraws)
{
    CCClippingNode* none = clipper(nullptr);
    draw(none);
    EXPECT_PIXEL_NEAR(200, 200, kNone, 0);
    none->setInverted(true);
    draw(none);
    EXPECT_PIXEL_NEAR(200, 200, kRed, 0);
    EXPECT_PIXEL_NEAR(600, 900, kRed, 0);

    CCNode* stencil = squareStencil();
    stencil->setVisible(false);
    // An invisible stencil gives the same result as none: nothing is marked, so the plain node
    // shows nothing and the inverted one shows its content even at (200, 200), inside the hidden
    // square.
    CCClippingNode* hidden = clipper(stencil);
    draw(hidden);
    EXPECT_PIXEL_NEAR(200, 200, kNone, 0);
    hidden->setInverted(true);
    draw(hidden);
    EXPECT_PIXEL_NEAR(50, 50, kRed, 0);
    EXPECT_PIXEL_NEAR(200, 200, kRed, 0);
}

TEST_F(ClippingNodeTest, AnAlphaThresholdClipsOnlyToTheOpaqueTexels)
{
    // left texel clear, right texel opaque, 200 x 100 on screen
    std::vector<unsigned char> pixels = {255, 255, 255, 0, 255, 255, 255, 255};
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 1, CCSizeMake(2, 1));
    // Nearest filtering keeps a hard edge between the two texels. Linear filtering would spread
    // the alpha from 0 to 1 across the enlarged sprite and blur the halves that the probes rely
    // on.
    texture->setAliasTexParameters();
    texture->autorelease();
    CCSprite* stencil = CCSprite::createWithTexture(texture);
    stencil->setScale(100);
    stencil->setPosition(ccp(300, 300));
    // The child sits at the stencil's lower left corner and takes on its scale, so its opaque
    // texel covers x 200..300 and y 200..300. That ends just below the probed row 300, which
    // leaves (250, 300) to the clear texel of the parent.
    CCSprite* inner = CCSprite::createWithTexture(texture);
    stencil->addChild(inner);
    CCGLProgram* plain = stencil->getShaderProgram();

    CCClippingNode* node = clipper(stencil);
    draw(node);
    // threshold 1: every drawn pixel counts, and the programs stay
    EXPECT_PIXEL_NEAR(250, 300, kRed, 0);
    EXPECT_PIXEL_NEAR(350, 300, kRed, 0);
    EXPECT_EQ(stencil->getShaderProgram(), plain);

    // The stencil spans x 200..400, so x 250 samples alpha 0 and x 350 alpha 1, on either side of
    // the threshold. The alpha test program is set on the stencil and its child, and is still
    // there after the visit.
    node->setAlphaThreshold(0.5f);
    draw(node);
    EXPECT_PIXEL_NEAR(250, 300, kNone, 0);
    EXPECT_PIXEL_NEAR(350, 300, kRed, 0);
    CCGLProgram* alphaTest =
        CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
    EXPECT_EQ(stencil->getShaderProgram(), alphaTest);
    EXPECT_EQ(inner->getShaderProgram(), alphaTest);
}

TEST_F(ClippingNodeTest, TheStencilStateAndDepthMaskArePutBack)
{
    // Front and back get different values in each setting, none of them the GL default, so a
    // restore that mixes up the faces or falls back to defaults shows up in the comparison.
    glEnable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT, GL_LEQUAL, 3, 0x0f);
    glStencilFuncSeparate(GL_BACK, GL_GREATER, 2, 0x3c);
    glStencilOpSeparate(GL_FRONT, GL_INCR, GL_DECR, GL_INVERT);
    glStencilOpSeparate(GL_BACK, GL_DECR_WRAP, GL_INCR_WRAP, GL_ZERO);
    glStencilMaskSeparate(GL_FRONT, 0xf0);
    glStencilMaskSeparate(GL_BACK, 0x81);
    glDepthMask(GL_FALSE);
    const StencilState enabled = StencilState::read();

    CCClippingNode* node = clipper(squareStencil());
    node->visit();
    EXPECT_TRUE(StencilState::read() == enabled);

    // and from the defaults, the test off again
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(~0u);
    glDepthMask(GL_TRUE);
    // The expected state is read back rather than written out, so it does not matter how the
    // driver reports an all-ones mask as a signed integer.
    const StencilState defaults = StencilState::read();
    node->setInverted(true);
    node->visit();
    EXPECT_TRUE(StencilState::read() == defaults);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ClippingNodeTest, NestedNodesClipToEveryLevelUpToTheStencilBits)
{
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    // The chain below is built for exactly eight levels, one stencil bit each. With another depth
    // the ninth node would not be the first one past the limit, so the test stops here.
    ASSERT_EQ(bits, 8);

    // two levels: the content shows only where both stencils drew
    CCNode* second = ColourQuad::create(ccc4f(1, 1, 1, 1), CCSizeMake(200, 200));
    second->setPosition(ccp(200, 200));
    CCClippingNode* inner = clipper(second);
    // Built without clipper() so that it has no red of its own, which would otherwise fill (150,
    // 150). The stencils span 100..300 and 200..400, and overlap in 200..300 on both axes.
    CCClippingNode* outer = CCClippingNode::create(squareStencil());
    outer->addChild(inner);
    draw(outer);
    EXPECT_PIXEL_NEAR(250, 250, kRed, 0);
    EXPECT_PIXEL_NEAR(150, 150, kNone, 0);
    EXPECT_PIXEL_NEAR(350, 350, kNone, 0);

    // eight levels of the same square, a ninth with a narrow stencil inside
    // them: the ninth is drawn plainly, clipped by the eight alone
    CCNode* narrow = ColourQuad::create(ccc4f(1, 1, 1, 1), CCSizeMake(20, 200));
    narrow->setPosition(ccp(100, 100));
    // The innermost node is the ninth level and holds the red content. Each pass of the loop wraps
    // it in one more square, and the last wrapper is the one drawn. Red at (250, 200), far outside
    // the narrow stencil's x 100..120, proves that stencil was ignored.
    CCNode* chain = clipper(narrow);
    for (int i = 0; i < 8; ++i) {
        CCClippingNode* level = CCClippingNode::create(squareStencil());
        level->addChild(chain);
        chain = level;
    }
    {
        stage2d::test::LogCapture quiet;
        draw(chain);
    }
    EXPECT_PIXEL_NEAR(110, 200, kRed, 0);
    EXPECT_PIXEL_NEAR(250, 200, kRed, 0);
    EXPECT_PIXEL_NEAR(350, 200, kNone, 0);
}

TEST_F(ClippingNodeTest, TheStencilFollowsTheLifeCycleWithoutBeingAChild)
{
    LifeNode* first = LifeNode::create();
    CCClippingNode* node = CCClippingNode::create(first);
    EXPECT_EQ(first->getParent(), nullptr);
    node->onEnter();
    node->onEnterTransitionDidFinish();
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(first->log, (std::vector<std::string>{"enter", "enterDone"}));

    LifeNode* second = LifeNode::create();
    // Swapping the stencil of a running node takes the old one through its exit calls and the new
    // one through its enter calls. The old node is still read below, which relies on its
    // autorelease being pending.
    node->setStencil(second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(first->log, (std::vector<std::string>{"enter", "enterDone", "exitStart", "exit"}));
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(second->log, (std::vector<std::string>{"enter", "enterDone"}));

    node->onExitTransitionDidStart();
    node->onExit();
    EXPECT_FALSE(second->isRunning());
    // Leaving the stage stops the stencil but does not drop it, so the node can enter again with
    // the same one.
    EXPECT_EQ(node->getStencil(), second);
    node->setStencil(nullptr);
    EXPECT_EQ(node->getStencil(), nullptr);
}

TEST_F(ClippingNodeTest, ClipsInsideARenderTextureCapture)
{
    // a 200 x 200 capture whose left half only is stencilled
    CCRenderTexture* rt = CCRenderTexture::create(200, 200, kCCTexture2DPixelFormat_RGBA8888, GL_DEPTH24_STENCIL8_OES);
    ASSERT_NE(rt, nullptr);
    CCNode* stencil = ColourQuad::create(ccc4f(1, 1, 1, 1), CCSizeMake(100, 200));
    CCClippingNode* node = clipper(stencil);
    // Clears to transparent black with depth 1 and stencil 0, so any pixel the content misses
    // keeps alpha 0.
    rt->beginWithClear(0, 0, 0, 0, 1, 0);
    GLint inside[4] = {0, 0, 0, 0};
    node->visit();
    // Read after the visit but before end(), to show that clipping left the capture's own 200 x
    // 200 viewport in place.
    glGetIntegerv(GL_VIEWPORT, inside);
    rt->end();
    EXPECT_EQ(inside[2], 200);
    EXPECT_EQ(inside[3], 200);

    CCImage* image = rt->newCCImage(false);
    ASSERT_NE(image, nullptr);
    // Row 100, column 50, four bytes a pixel: (100 * 200 + 50) * 4 = 80200. The stencil is 100
    // wide and full height, so column 50 is inside and column 150 outside, whichever way up the
    // rows are stored.
    const unsigned char* left = image->getData() + (100 * 200 + 50) * 4;
    const unsigned char* right = image->getData() + (100 * 200 + 150) * 4;
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[3], 255);
    EXPECT_EQ(right[3], 0);
    image->release();
}
