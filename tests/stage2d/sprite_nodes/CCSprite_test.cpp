/*
 * These tests check what a sprite computes, the GL calls it issues and the pixels it leaves. A
 * sprite is built from a texture, a frame or a name, then its quad is read for positions, texture
 * coordinates and colours. Blending tests record GL calls during visit(), and drawing tests probe
 * the surface around the sprite's position, with y running upwards. The fixtures restore shared
 * state such as the caches, the content scale and the blend equation, so tests may change these
 * freely.
 */
#include <gtest/gtest.h>

#include "SpriteSheetTestSupport.h"
#include "SpriteTestSupport.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionManager.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A failure is reported at the line inside this helper, so the values in the message are what
// tells the corners apart. The same goes for the two helpers below.
void expectVertex(const ccV3F_C4B_T2F& v, float x, float y)
{
    EXPECT_FLOAT_EQ(v.vertices.x, x);
    EXPECT_FLOAT_EQ(v.vertices.y, y);
}

// The second expected coordinate is called w because v already names the vertex; it is compared
// with texCoords.v.
void expectTex(const ccV3F_C4B_T2F& v, float u, float w)
{
    EXPECT_FLOAT_EQ(v.texCoords.u, u);
    EXPECT_FLOAT_EQ(v.texCoords.v, w);
}

void expectColour(const ccV3F_C4B_T2F& v, int r, int g, int b, int a)
{
    EXPECT_EQ(v.colors.r, r);
    EXPECT_EQ(v.colors.g, g);
    EXPECT_EQ(v.colors.b, b);
    EXPECT_EQ(v.colors.a, a);
}

// Counts how often the rect is laid out again.
class CountingSprite : public CCSprite {
public:
    // The inherited creator would build a plain CCSprite, so the subclass needs its own to get the
    // counting override.
    static CountingSprite* createWithTexture(CCTexture2D* texture, const CCRect& rect)
    {
        CountingSprite* sprite = new CountingSprite();
        sprite->initWithTexture(texture, rect);
        sprite->autorelease();
        return sprite;
    }
    // Counting works because the base class reaches this three-argument form by a virtual call;
    // the work itself is passed on unchanged.
    void setTextureRect(const CCRect& rect, bool rotated, const CCSize& untrimmedSize) override
    {
        ++layouts;
        CCSprite::setTextureRect(rect, rotated, untrimmedSize);
    }
    using CCSprite::setTextureRect;
    // Layouts done during initialisation may count too, so a test sets this to zero before the
    // calls it measures.
    int layouts = 0;
};

} // namespace

// ------------------------------------------------------------- creation

TEST_F(SpriteTest, CreateShowsTheSharedWhiteTextureWithAZeroRect)
{
    CCSprite* a = CCSprite::create();
    CCSprite* b = CCSprite::create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CCTexture2D* white = a->getTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white, b->getTexture());
    EXPECT_EQ(white->getPixelsWide(), 2u);
    EXPECT_EQ(white->getPixelsHigh(), 2u);
    EXPECT_EQ(white, CCTextureCache::sharedTextureCache()->textureForKey(CC_2x2_WHITE_IMAGE_KEY));
    EXPECT_TRUE(a->getTextureRect().equals(CCRectZero));
    EXPECT_TRUE(a->getContentSize().equals(CCSizeZero));
    EXPECT_EQ(a->getBatchNode(), nullptr);
    EXPECT_EQ(a->getAtlasIndex(), CCSpriteIndexNotInitialized);
    EXPECT_TRUE(a->getAnchorPoint().equals(ccp(0.5f, 0.5f)));

    // the white texture drawn enlarged is white
    a->setTextureRect(CCRectMake(0, 0, 2, 2));
    // The 2 x 2 rect becomes 40 x 40 around (100, 100) thanks to the centred anchor, so the probe
    // lies well inside the edges.
    a->setScale(20);
    a->setPosition(ccp(100, 100));
    a->visit();
    EXPECT_PIXEL_NEAR(100, 100, kWhite, 3);
}

TEST_F(SpriteTest, CreatorsAnswerNullWhenNothingCanBeShown)
{
    EXPECT_EQ(CCSprite::create("no/such/image.png"), nullptr);
    EXPECT_EQ(CCSprite::create("no/such/image.png", CCRectMake(0, 0, 1, 1)), nullptr);
    // The cast gives the null a pointer type, so that the file name overload is chosen.
    EXPECT_EQ(CCSprite::create(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(CCSprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(CCSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(CCSprite::createWithSpriteFrameName("missing.png"), nullptr);
}

TEST_F(SpriteTest, TextureCreatorsTakeTheWholeTextureOrTheRect)
{
    CCTexture2D* texture = solidTexture(64, 32);
    CCSprite* whole = CCSprite::createWithTexture(texture);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->getTextureRect().equals(CCRectMake(0, 0, 64, 32)));
    EXPECT_TRUE(whole->getContentSize().equals(CCSizeMake(64, 32)));
    // Vertices start at the bottom left with y upwards, while v runs down from the image's top
    // row. The bottom left vertex (0, 0) therefore takes v = 1 and the top right one v = 0.
    const ccV3F_C4B_T2F_Quad& q = whole->getQuad();
    expectVertex(q.bl, 0, 0);
    expectVertex(q.tr, 64, 32);
    expectTex(q.bl, 0, 1);
    expectTex(q.tr, 1, 0);
    expectColour(q.tl, 255, 255, 255, 255);

    CCSprite* part = CCSprite::createWithTexture(texture, CCRectMake(16, 8, 32, 16));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getTexture(), texture);
    // The rect's edges divided by the texture size: left 16/64 and top 8/32 give 0.25, right (16 +
    // 32)/64 and bottom (8 + 16)/32 give 0.75.
    const ccV3F_C4B_T2F_Quad& p = part->getQuad();
    expectVertex(p.br, 32, 0);
    expectTex(p.tl, 0.25f, 0.25f);
    expectTex(p.br, 0.75f, 0.75f);
}

TEST_F(SpriteTest, FrameCreatorsShowTheNamedFrame)
{
    CCTexture2D* texture = solidTexture(64, 64);
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRectMake(8, 8, 16, 16));
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frame, "tile.png");

    CCSprite* sprite = CCSprite::createWithSpriteFrameName("tile.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRectMake(8, 8, 16, 16)));

    // The frame handed back is compared by rect and texture, not by pointer, so a newly made equal
    // frame is acceptable.
    CCSpriteFrame* shown = sprite->displayFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->getRect().equals(frame->getRect()));
    EXPECT_EQ(shown->getTexture(), texture);
    EXPECT_TRUE(sprite->isFrameDisplayed(shown));

    // Same texture and same size, only another origin: that alone must make the frame count as not
    // displayed.
    CCSpriteFrame* other = CCSpriteFrame::createWithTexture(texture, CCRectMake(0, 0, 16, 16));
    EXPECT_FALSE(sprite->isFrameDisplayed(other));

    // no frame: the white texture with a zero rect
    sprite->setDisplayFrame(nullptr);
    EXPECT_EQ(sprite->getTexture(), CCTextureCache::sharedTextureCache()->textureForKey(CC_2x2_WHITE_IMAGE_KEY));
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRectZero));
}

TEST_F(SpriteFrameTest, ASpriteOfASheetFrameKeepsTheSheetTextureOutOfTheTrash)
{
    texture("sheet.png");
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({{"a.png", frame1("{{0,0},{8,8}}")}})),
                                             m_pTextures->textureForKey("sheet.png"), "sheet.plist");
    // Draining drops the loader's autoreleased reference. The frame stored in the frame cache
    // doesn't keep the texture out of the trash by itself.
    drainPool();
    EXPECT_TRUE(trashed("sheet.png"));

    CCSprite* sprite = CCSprite::createWithSpriteFrameName("a.png");
    ASSERT_NE(sprite, nullptr);
    // The extra retain carries the sprite through the drain, so what is checked next is the
    // sprite's own hold on the texture and not a leftover in the pool.
    sprite->retain();
    drainPool();
    EXPECT_FALSE(trashed("sheet.png"));
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 64u);
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRectMake(0, 0, 8, 8)));

    // This is the last reference: creation's was drained and only the retain above remained. With
    // the sprite gone, the texture returns to the trash.
    sprite->release();
    drainPool();
    EXPECT_TRUE(trashed("sheet.png"));
}

// ------------------------------------------------------------ geometry

TEST_F(SpriteTest, TrimmedFramesSitAtTheirOffsetAndMirrorIt)
{
    CCTexture2D* texture = solidTexture(64, 64);
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRectMake(0, 0, 30, 40), false, ccp(5, 0),
                                                            CCSizeMake(50, 50));
    CCSprite* sprite = CCSprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(CCSizeMake(50, 50)));
    // The trimmed rect is centred in the untrimmed size and then moved by the frame's offset: (50
    // - 30)/2 + 5 = 15 across and (50 - 40)/2 + 0 = 5 up. The top right corner is then (15 + 30, 5
    // + 40) = (45, 45).
    EXPECT_TRUE(sprite->getOffsetPosition().equals(ccp(15, 5)));
    expectVertex(sprite->getQuad().bl, 15, 5);
    expectVertex(sprite->getQuad().tr, 45, 45);

    sprite->setFlipX(true);
    // Mirroring negates the offset, not the centring: (50 - 30)/2 - 5 = 5.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(ccp(5, 5)));
    expectVertex(sprite->getQuad().bl, 5, 5);

    sprite->setFlipY(true);
    // The vertical offset is 0, so negating it changes nothing and y stays at 5.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(ccp(5, 5)));
}

TEST_F(SpriteTest, TextureCoordinatesFollowRotationAndFlips)
{
    CCTexture2D* texture = solidTexture(256, 256);
    // Edges of the rotated rect at (10, 20) with size 30 x 40. Its sides are swapped in the
    // texture, so right is 10 + 40 = 50 and bottom is 20 + 30 = 50.
    const float l = 10 / 256.f, r = 50 / 256.f, t = 20 / 256.f, b = 50 / 256.f;

    // rotated: the rect's width runs down the texture
    CCSprite* rotated = CCSprite::createWithTexture(texture);
    rotated->setTextureRect(CCRectMake(10, 20, 30, 40), true, CCSizeMake(30, 40));
    // This reference stays bound to the sprite's own quad, so the checks after each flip see the
    // new values without fetching it again.
    const ccV3F_C4B_T2F_Quad& q = rotated->getQuad();
    expectTex(q.bl, l, t);
    expectTex(q.br, l, b);
    expectTex(q.tl, r, t);
    expectTex(q.tr, r, b);

    rotated->setFlipX(true); // swaps top and bottom
    expectTex(q.bl, l, b);
    expectTex(q.tr, r, t);
    // The first flip is undone so that the next check shows the effect of flip Y alone.
    rotated->setFlipX(false);
    rotated->setFlipY(true); // swaps left and right
    expectTex(q.bl, r, t);
    expectTex(q.tr, l, b);

    // not rotated
    const float nr = 40 / 256.f, nb = 60 / 256.f;
    // Without rotation the sides keep their directions: right is 10 + 30 = 40 and bottom is 20 +
    // 40 = 60, which is why nr and nb differ from r and b.
    CCSprite* plain = CCSprite::createWithTexture(texture, CCRectMake(10, 20, 30, 40));
    const ccV3F_C4B_T2F_Quad& p = plain->getQuad();
    expectTex(p.bl, l, nb);
    expectTex(p.tr, nr, t);
    plain->setFlipX(true);
    expectTex(p.bl, nr, nb);
    expectTex(p.tr, l, t);
    // Flip X is still on, so both axes are now mirrored and each corner takes the texture
    // coordinates of the one diagonally opposite.
    plain->setFlipY(true);
    expectTex(p.bl, nr, t);
    expectTex(p.tr, l, nb);
}

TEST_F(SpriteTest, TextureCoordinatesAreTakenInPixels)
{
    // Set before the texture is made, so its size in points is halved. The fixture's TearDown puts
    // the factor back to 1.
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCTexture2D* texture = solidTexture(256, 256); // 128 x 128 points
    CCSprite* sprite = CCSprite::createWithTexture(texture);
    EXPECT_TRUE(sprite->getContentSize().equals(CCSizeMake(128, 128)));
    // The point rect doubles to (64, 0, 64, 128) in pixels. Over 256 texels that gives u from 0.25
    // to 0.5 and v from 0 at the top to 0.5 at the bottom.
    sprite->setTextureRect(CCRectMake(32, 0, 32, 64));
    expectTex(sprite->getQuad().bl, 0.25f, 0.5f);
    expectTex(sprite->getQuad().tr, 0.5f, 0);
    // vertices stay in points
    expectVertex(sprite->getQuad().tr, 32, 64);
}

TEST_F(SpriteTest, FlippingToTheSameValueLaysOutNothing)
{
    CountingSprite* sprite = CountingSprite::createWithTexture(solidTexture(8, 8), CCRectMake(0, 0, 8, 8));
    // Forget the layouts made while the sprite was being created.
    sprite->layouts = 0;
    sprite->setFlipX(true);
    sprite->setFlipX(true);
    EXPECT_EQ(sprite->layouts, 1);
    // Flip Y is already off by default, so this call must not lay out either and the count stays
    // at 1.
    sprite->setFlipY(false);
    EXPECT_EQ(sprite->layouts, 1);
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_FALSE(sprite->isFlipY());
}

// ------------------------------------------------------- colour, blending

TEST_F(SpriteTest, OpacityPremultipliesTheColourOnlyWhenAsked)
{
    // The last argument marks the texture as premultiplied, and the sprite takes its initial flag
    // from that.
    CCSprite* premultiplied = CCSprite::createWithTexture(solidTexture(4, 4, true));
    EXPECT_TRUE(premultiplied->isOpacityModifyRGB());
    premultiplied->setOpacity(128);
    expectColour(premultiplied->getQuad().bl, 128, 128, 128, 128);
    // The new colour is scaled by the opacity set earlier: 100 * 128 / 255 is about 50, and 255
    // becomes 128.
    premultiplied->setColor(ccc3(255, 100, 0));
    expectColour(premultiplied->getQuad().tr, 128, 50, 0, 128);

    CCSprite* straight = CCSprite::createWithTexture(solidTexture(4, 4, false));
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    straight->setOpacity(128);
    // Without the flag only alpha carries the opacity; the colour bytes stay as they were set.
    expectColour(straight->getQuad().bl, 255, 255, 255, 128);

    // switching the flag recolours at once
    straight->setOpacityModifyRGB(true);
    expectColour(straight->getQuad().br, 128, 128, 128, 128);
}

TEST_F(SpriteTest, TheSourceFactorFollowsTheTextureWhileTheGetterKeepsTheRequest)
{
    // In each row, GL_SRC_ALPHA is drawn as GL_ONE when the texture is premultiplied, since its
    // colours already contain alpha. A straight texture keeps the request, and so does a source
    // factor other than GL_SRC_ALPHA, as the last row shows.
    struct Case {
        bool premultiplied;
        ccBlendFunc requested;
        GLenum drawnSrc;
    } cases[] = {
        {true, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, GL_ONE},
        {true, {GL_SRC_ALPHA, GL_ONE}, GL_ONE},
        {false, {GL_SRC_ALPHA, GL_ONE}, GL_SRC_ALPHA},
        {true, {GL_DST_COLOR, GL_ZERO}, GL_DST_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.premultiplied ? "premultiplied" : "straight");
        CCSprite* sprite = CCSprite::createWithTexture(solidTexture(4, 4, c.premultiplied));
        sprite->setBlendFunc(c.requested);
        EXPECT_EQ(sprite->getBlendFunc().src, c.requested.src);
        EXPECT_EQ(sprite->getBlendFunc().dst, c.requested.dst);
        EXPECT_EQ(sprite->getEffectiveBlendSrc(), c.drawnSrc);

        // Without this, a blend function equal to the one last set could be skipped by the state
        // cache, and the recorder would see no call.
        ccGLInvalidateStateCache();
        GLCallRecorder rec;
        rec.record({"BlendFunc"});
        sprite->visit();
        // An ASSERT, because the next lines index the first recorded call.
        ASSERT_EQ(rec.count("BlendFunc"), 1);
        EXPECT_EQ(rec.calls()[0].i(0), static_cast<long long>(c.drawnSrc));
        EXPECT_EQ(rec.calls()[0].i(1), static_cast<long long>(c.requested.dst));
    }

    // the default request on a premultiplied texture
    CCSprite* sprite = CCSprite::createWithTexture(solidTexture(4, 4, true));
    EXPECT_EQ(sprite->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(sprite->getBlendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(sprite->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
}

TEST_F(SpriteTest, ABlendEquationOtherThanAddIsSetAroundTheDrawOnly)
{
    CCSprite* sprite = CCSprite::createWithTexture(solidTexture(4, 4));
    {
        // The inner block ends this recorder before the second one below starts. With the default
        // equation the draw must not touch the blend equation at all.
        GLCallRecorder rec;
        rec.record({"BlendEquation", "DrawArrays"});
        sprite->visit();
        EXPECT_EQ(rec.names(), (std::vector<std::string>{"DrawArrays"}));
    }

    sprite->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(sprite->getBlendEquation(), static_cast<GLenum>(GL_FUNC_REVERSE_SUBTRACT));
    GLCallRecorder rec;
    rec.record({"BlendEquation", "DrawArrays"});
    // The draw counter is global and keeps growing, so only its difference across the visit means
    // anything.
    const unsigned int draws = g_uNumberOfDraws;
    sprite->visit();
    EXPECT_EQ(g_uNumberOfDraws, draws + 1);
    // The order matters: the equation is set, the quad is drawn, then the equation is put back.
    // ASSERT guards the indexing that follows.
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"BlendEquation", "DrawArrays", "BlendEquation"}));
    EXPECT_EQ(rec.calls()[0].i(0), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(rec.calls()[2].i(0), GL_FUNC_ADD);
}

TEST_F(SpriteTest, ReverseSubtractDarkensWhatIsBelow)
{
    // grey background, then a white sprite subtracted from it: the
    // destination minus the source, clamped at zero
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CCSprite* sprite = CCSprite::createWithTexture(solidTexture(4, 4));
    sprite->setScale(10);
    sprite->setPosition(ccp(50, 50));
    // The texture is straight, so the opacity reaches only the alpha byte and the colour stays
    // 255. Scaled colour would be 64 and would leave grey behind, since 128 - 64 = 64.
    sprite->setOpacity(64);
    // Factors of one feed the raw values into the subtraction; a source factor of GL_SRC_ALPHA
    // would weaken the white before it is subtracted.
    sprite->setBlendFunc({GL_ONE, GL_ONE});
    sprite->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    sprite->visit();
    // 128 - 255 clamps at 0 for colour, 255 - 64 stays for alpha; the
    // equation is back to adding afterwards
    EXPECT_PIXEL_NEAR(50, 50, (RGBA{0, 0, 0, 191}), 3);
    GLint equation = 0;
    // The equation is read from GL itself, which confirms the real state and not just the calls
    // made.
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_ADD);
}

// --------------------------------------------------------------- pixels

TEST_F(SpriteTest, FlipsMirrorWhatIsDrawn)
{
    CCSprite* sprite = CCSprite::createWithTexture(quadrantTexture());
    sprite->setScale(50); // 200 x 200 around the position
    sprite->setPosition(ccp(320, 480));

    // Expected colours are listed by screen corner. The first row is the unflipped texture, and
    // the others swap columns, rows or both.
    struct Case {
        bool flipX, flipY;
        RGBA topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {false, false, kRed, kGreen, kBlue, kWhite},
        {true, false, kGreen, kRed, kWhite, kBlue},
        {false, true, kBlue, kWhite, kRed, kGreen},
        {true, true, kWhite, kBlue, kGreen, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flip x " << c.flipX << ", flip y " << c.flipY);
        // The same sprite is drawn again for each case, so the surface is cleared to keep an
        // earlier picture from satisfying a probe.
        glClear(GL_COLOR_BUFFER_BIT);
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        sprite->visit();
        // The sprite covers x 220 to 420 and y 380 to 580, so probes 50 away from the centre fall
        // in the middle of each quadrant.
        EXPECT_PIXEL_NEAR(270, 530, c.topLeft, 3);
        EXPECT_PIXEL_NEAR(370, 530, c.topRight, 3);
        EXPECT_PIXEL_NEAR(270, 430, c.bottomLeft, 3);
        EXPECT_PIXEL_NEAR(370, 430, c.bottomRight, 3);
        // This point is 20 left of the sprite's edge and must still hold the exact clear colour,
        // hence the tolerance of 0.
        EXPECT_PIXEL_NEAR(200, 480, kBlack, 0);
    }
}

TEST_F(SpriteTest, RotatedFramesDrawUpright)
{
    // the whole quadrant texture taken as an image stored turned a quarter
    // clockwise: upright, its top left is the texture's top right
    CCTexture2D* texture = quadrantTexture();
    CCSpriteFrame* frame =
        CCSpriteFrame::createWithTexture(texture, CCRectMake(0, 0, 4, 4), true, CCPointZero, CCSizeMake(4, 4));
    CCSprite* sprite = CCSprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(50);
    sprite->setPosition(ccp(320, 480));
    sprite->visit();
    // For a rotated rect the top left corner reads the texture's top right (green), the top right
    // its bottom right (white), the bottom left its top left (red) and the bottom right its bottom
    // left (blue).
    EXPECT_PIXEL_NEAR(270, 530, kGreen, 3);
    EXPECT_PIXEL_NEAR(370, 530, kWhite, 3);
    EXPECT_PIXEL_NEAR(270, 430, kRed, 3);
    EXPECT_PIXEL_NEAR(370, 430, kBlue, 3);

    // mirrored across the upright image's vertical axis
    glClear(GL_COLOR_BUFFER_BIT);
    sprite->setFlipX(true);
    sprite->visit();
    // Left and right have traded places: white moves from top right to top left, and red from
    // bottom left to bottom right.
    EXPECT_PIXEL_NEAR(270, 530, kWhite, 3);
    EXPECT_PIXEL_NEAR(370, 430, kRed, 3);
}

TEST_F(SpriteTest, FlipActionsFlipSpritesAndLeaveOtherNodesAlone)
{
    CCSprite* sprite = CCSprite::createWithTexture(quadrantTexture());
    CCNode* node = CCNode::create();
    // The nodes belong to no scene, so they are entered by hand before they are given actions to
    // run.
    sprite->onEnter();
    node->onEnter();
    CCActionManager* actions = CCDirector::sharedDirector()->getActionManager();

    sprite->runAction(CCFlipX::create(true));
    sprite->runAction(CCFlipY::create(true));
    node->runAction(CCFlipX::create(true));
    // Flips are instant actions, so a single step completes them and the length of the step
    // doesn't matter.
    actions->update(1 / 60.f);
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isFlipY());
    // The flip on a plain node has nothing to act on, yet it must still finish and be removed
    // rather than stay queued.
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    sprite->runAction(CCFlipX::create(false));
    actions->update(1 / 60.f);
    EXPECT_FALSE(sprite->isFlipX());
    // Turning flip X off must leave flip Y alone, since the two are separate states.
    EXPECT_TRUE(sprite->isFlipY());

    // the sprite shows it: blue where red was
    sprite->setScale(50);
    sprite->setPosition(ccp(320, 480));
    sprite->visit();
    EXPECT_PIXEL_NEAR(270, 530, kBlue, 3);

    // Pairs with the manual onEnter() calls above, so the nodes are left before the fixture tears
    // down.
    sprite->onExit();
    node->onExit();
}

TEST_F(SpriteTest, ChildrenOfASelfDrawnSpriteDrawInZOrder)
{
    CCTexture2D* texture = quadrantTexture();
    // Two texels scaled by 50 cover x 270 to 370 and y 430 to 530.
    CCSprite* parent = CCSprite::createWithTexture(texture, CCRectMake(0, 0, 2, 2)); // red
    parent->setScale(50);
    parent->setPosition(ccp(320, 480));
    CCSprite* below = CCSprite::createWithTexture(texture, CCRectMake(2, 0, 2, 2)); // green
    // With a zero anchor and the default position, the child starts at the parent's bottom left
    // corner. It has the parent's size, so the two overlap completely.
    below->setAnchorPoint(CCPointZero);
    // A negative z order draws this child before the parent itself, which then hides it.
    parent->addChild(below, -1);
    // One texel inherits the parent's scale and becomes 50 x 50, covering x 270 to 320 and y 430
    // to 480.
    CCSprite* above = CCSprite::createWithTexture(texture, CCRectMake(0, 2, 1, 1)); // blue
    above->setAnchorPoint(CCPointZero);
    parent->addChild(above, 1);

    parent->visit();
    // the parent covers the green child; the blue one sits on top at the
    // bottom left quarter
    EXPECT_PIXEL_NEAR(300, 460, kBlue, 3);
    // This probe lies outside the blue child but over the green one, so red here shows that the
    // parent was drawn after the child below it.
    EXPECT_PIXEL_NEAR(345, 505, kRed, 3);
}
