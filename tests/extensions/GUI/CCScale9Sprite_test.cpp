/*
 * Checks how CCScale9Sprite cuts an image into nine pieces and lays them out at a new size. The
 * tests paint a pattern in memory, hand it to the sprite through a batch node, a sprite frame or a
 * file, and compare texture regions (the cut) and placed rectangles (the layout). Initialising the
 * sprite or changing its insets cuts at once, but the layout is redone only in visit(), so a visit
 * has to come before new placements are read. The two-coloured corners let the last test see in
 * drawn pixels whether a corner was stretched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "platform/linux/CCPngWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"
#include "support/DirectorTestSupport.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::DirectorTest;

namespace {

const unsigned char kBlue[4] = { 0, 0, 255, 255 };
const unsigned char kRed[4] = { 255, 0, 0, 255 };
const unsigned char kGreen[4] = { 0, 255, 0, 255 };

// Declared ahead of its definition because makeCornerTexture() calls it first.
std::vector<unsigned char> cornerPixels();

// A 90 x 60 image cut at thirds: blue everywhere except the four 30 x 20
// corners, each red in its left half and green in its right half, so a
// stretched corner would move the red/green boundary.
CCTexture2D* makeCornerTexture()
{
    std::vector<unsigned char> pixels = cornerPixels();
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 90, 60, CCSize(90, 60));
    // The texture goes to the autorelease pool, so callers must not release it; whatever needs it
    // beyond the pool's next drain has to retain it.
    texture->autorelease();
    return texture;
}

// Returns tightly packed RGBA rows, 90 * 60 * 4 bytes, usable both as texture data and as input
// for the PNG writer.
std::vector<unsigned char> cornerPixels()
{
    const int w = 90, h = 60;
    std::vector<unsigned char> pixels(w * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool cornerX = x < 30 || x >= 60;
            const bool cornerY = y < 20 || y >= 40;
            const unsigned char* c = kBlue;
            if (cornerX && cornerY) {
                // The remainder restarts at both corner columns, so one test serves left and
                // right: x = 14 and x = 74 give 14 (red), x = 15 and x = 75 give 15 (green).
                c = (x % 30) < 15 ? kRed : kGreen;
            }
            std::copy(c, c + 4, &pixels[(y * w + x) * 4]);
        }
    }
    return pixels;
}

// An aggregate for expected values, used for texture regions as well as placed rectangles. Width
// and height may be negative, which a piece squeezed below zero needs.
struct Box {
    float x, y, w, h;
};

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the other three; the label
// tells which rectangle failed.
void expectRect(const CCRect& r, const Box& b, const char* what)
{
    EXPECT_FLOAT_EQ(r.origin.x, b.x) << what;
    EXPECT_FLOAT_EQ(r.origin.y, b.y) << what;
    EXPECT_FLOAT_EQ(r.size.width, b.w) << what;
    EXPECT_FLOAT_EQ(r.size.height, b.h) << what;
}

// The order has to match the values of CCScale9Sprite::Piece, since the loops below cast their
// index to that enum and use the same index here.
const char* const kPieceNames[] = { "top-left", "top",         "top-right", "left",        "centre",
                                    "right",    "bottom-left", "bottom",    "bottom-right" };

// The pieces' placed rectangles (position, content size times scale) after
// a visit.
std::vector<Box> placed(CCScale9Sprite* s)
{
    // Without this visit the pieces would still stand where the previous layout left them.
    s->visit();
    std::vector<Box> out;
    for (int i = 0; i < CCScale9Sprite::kPieceCount; ++i) {
        CCSprite* p = s->getPiece(static_cast<CCScale9Sprite::Piece>(i));
        // The position is the piece's lower left corner. Scale is multiplied in with its sign, so
        // a 30 wide centre scaled by -20/30 is reported as -20 wide.
        out.push_back(Box{ p->getPosition().x, p->getPosition().y, p->getContentSize().width * p->getScaleX(),
                           p->getContentSize().height * p->getScaleY() });
    }
    return out;
}

class Scale9Test : public DirectorTest {
protected:
    // The capacity of 9 leaves room for one quad per piece.
    CCSpriteBatchNode* batch(CCTexture2D* texture) { return CCSpriteBatchNode::createWithTexture(texture, 9); }
};

TEST_F(Scale9Test, AnEmptySpriteHasNoPiecesAndKeepsItsColourToItself)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getBatchNode(), nullptr);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre), nullptr);
    EXPECT_EQ(s->getChildrenCount(), 0u);
    s->setColor(ccc3(10, 20, 30));
    s->setOpacity(40);
    EXPECT_EQ(s->getColor().g, 20);
    EXPECT_EQ(s->getOpacity(), 40);
    s->setInsetLeft(5); // nothing to re-cut: ignored
    EXPECT_EQ(s->getBatchNode(), nullptr);
    // Visiting with no batch node and no pieces has to pass without a crash.
    s->visit();

    // the first cut does not take the colour set before it
    s->updateWithBatchNode(batch(makeCornerTexture()), CCRectZero, false, CCRectZero);
    // White and opaque are a new piece's defaults; had the earlier settings been passed on, these
    // would read 10 and 40.
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getColor().r, 255);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getOpacity(), 255);
}

TEST_F(Scale9Test, ZeroInsetsCutAtThirdsAndCornersKeepTheirSize)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRectZero);
    EXPECT_EQ(s->getOriginalSize().width, 90);
    EXPECT_EQ(s->getOriginalSize().height, 60);
    expectRect(s->getInternalCapInsets(), Box{ 30, 20, 30, 20 }, "internal insets");
    EXPECT_EQ(s->getContentSize().width, 90);
    // the batch node is the one child; the pieces are its tagged children
    ASSERT_EQ(s->getChildrenCount(), 1u);
    EXPECT_EQ(s->getBatchNode()->getChildrenCount(), 9u);
    // Tags are a numbering of their own and differ from the Piece values: the top-left piece is
    // index 0 in the enum order but carries tag 6. Looking a piece up by tag with a Piece value
    // would find the wrong one.
    EXPECT_EQ(s->getBatchNode()->getChildByTag(0), s->getPiece(CCScale9Sprite::kCentre));
    EXPECT_EQ(s->getBatchNode()->getChildByTag(6), s->getPiece(CCScale9Sprite::kTopLeft));
    EXPECT_EQ(s->getBatchNode()->getChildByTag(8), s->getPiece(CCScale9Sprite::kBottomLeft));
    // Corners lie above edges, which matters once a small size makes the pieces overlap.
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kTopRight)->getZOrder(), 2);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kLeft)->getZOrder(), 1);

    // texture regions (y down from the image's top)
    const Box regions[] = { { 0, 0, 30, 20 },   { 30, 0, 30, 20 },  { 60, 0, 30, 20 },
                            { 0, 20, 30, 20 },  { 30, 20, 30, 20 }, { 60, 20, 30, 20 },
                            { 0, 40, 30, 20 },  { 30, 40, 30, 20 }, { 60, 40, 30, 20 } };
    for (int i = 0; i < 9; ++i) {
        CCSprite* p = s->getPiece(static_cast<CCScale9Sprite::Piece>(i));
        expectRect(p->getTextureRect(), regions[i], kPieceNames[i]);
        EXPECT_FALSE(p->isTextureRectRotated());
    }

    // One preferred size with the nine rectangles it should give, in Piece order. Unlike the
    // texture regions above, these have y pointing up, so the top row has the largest y.
    struct Case {
        CCSize size;
        Box expected[9];
    };
    // Corners keep 30 x 20 and the middle takes what is left. At 150 x 100 the centre is 150 - 30
    // - 30 = 90 by 100 - 20 - 20 = 60, and the right column starts at 150 - 30 = 120. At 40 x 30
    // the centre is 40 - 60 = -20 wide and the right column starts at 10, inside the left one.
    const Case cases[] = {
        { CCSize(150, 100),
          { { 0, 80, 30, 20 }, { 30, 80, 90, 20 }, { 120, 80, 30, 20 },
            { 0, 20, 30, 60 }, { 30, 20, 90, 60 }, { 120, 20, 30, 60 },
            { 0, 0, 30, 20 },  { 30, 0, 90, 20 },  { 120, 0, 30, 20 } } },
        { CCSize(90, 60),
          { { 0, 40, 30, 20 }, { 30, 40, 30, 20 }, { 60, 40, 30, 20 },
            { 0, 20, 30, 20 }, { 30, 20, 30, 20 }, { 60, 20, 30, 20 },
            { 0, 0, 30, 20 },  { 30, 0, 30, 20 },  { 60, 0, 30, 20 } } },
        // smaller than the corners together: edges and centre go negative
        { CCSize(40, 30),
          { { 0, 10, 30, 20 }, { 30, 10, -20, 20 }, { 10, 10, 30, 20 },
            { 0, 20, 30, -10 }, { 30, 20, -20, -10 }, { 10, 20, 30, -10 },
            { 0, 0, 30, 20 },  { 30, 0, -20, 20 },  { 10, 0, 30, 20 } } },
    };
    for (const Case& c : cases) {
        // Changing the size only marks the positions dirty; the visit inside placed() lays the
        // pieces out and clears the mark.
        s->setPreferredSize(c.size);
        EXPECT_TRUE(s->arePositionsDirty());
        std::vector<Box> got = placed(s);
        EXPECT_FALSE(s->arePositionsDirty());
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(std::string(kPieceNames[i]) + " at " + std::to_string(c.size.width));
            EXPECT_FLOAT_EQ(got[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ(got[i].y, c.expected[i].y);
            EXPECT_FLOAT_EQ(got[i].w, c.expected[i].w);
            EXPECT_FLOAT_EQ(got[i].h, c.expected[i].h);
        }
    }
    // The sprite still has the last case's size, 40 x 30, so this checks the raw scale behind the
    // -20 width.
    EXPECT_FLOAT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getScaleX(), -20.0f / 30);
}

TEST_F(Scale9Test, InsetsThatLeaveNoCentreGiveFiniteScales)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    // Left 45 and top 30 with an empty middle leave 45 on the right and 30 at the bottom, so the
    // centre region is 0 x 0. Scaling it to fill 200 x 100 would divide by zero; the scale has to
    // come out as 0 instead.
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRect(45, 30, 0, 0));
    s->setPreferredSize(CCSize(200, 100));
    std::vector<Box> got = placed(s);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getScaleX(), 0);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getScaleY(), 0);
    // the corners meet in the middle of the image's own size
    EXPECT_FLOAT_EQ(got[CCScale9Sprite::kTopRight].x, 45);
    EXPECT_FLOAT_EQ(got[CCScale9Sprite::kTopRight].y, 30);
}

TEST_F(Scale9Test, PiecesMoveOnlyAtTheNextVisit)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRectZero);
    s->visit();
    s->setPreferredSize(CCSize(150, 100));
    EXPECT_EQ(s->getContentSize().width, 150);
    EXPECT_EQ(s->getPreferredSize().height, 100);
    // The new size is already reported, yet the corner stays at 90 - 30 = 60 from the first visit
    // until the next one moves it to 150 - 30 = 120.
    EXPECT_FLOAT_EQ(s->getPiece(CCScale9Sprite::kTopRight)->getPosition().x, 60);
    s->visit();
    EXPECT_FLOAT_EQ(s->getPiece(CCScale9Sprite::kTopRight)->getPosition().x, 120);
    EXPECT_FLOAT_EQ(s->getPiece(CCScale9Sprite::kTopRight)->getPosition().y, 80);
}

TEST_F(Scale9Test, CapInsetsAndSingleInsetsRecutAndKeepTheSize)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    // The rectangle is the middle piece within the image: left 10 and top 5, which leaves 90 - 70
    // = 20 on the right and 60 - 45 = 15 at the bottom.
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRect(10, 5, 60, 40));
    CCSprite* tr = s->getPiece(CCScale9Sprite::kTopRight);
    expectRect(tr->getTextureRect(), Box{ 70, 0, 20, 5 }, "top-right");
    expectRect(s->getPiece(CCScale9Sprite::kBottom)->getTextureRect(), Box{ 10, 45, 60, 15 }, "bottom");

    s->setColor(ccc3(1, 2, 3));
    s->setOpacity(100);
    s->setPreferredSize(CCSize(200, 80));
    s->setCapInsets(CCRect(20, 10, 40, 30));
    // Cutting again must not fall back to the image's own 90 x 60.
    EXPECT_EQ(s->getContentSize().width, 200);
    EXPECT_EQ(s->getContentSize().height, 80);
    expectRect(s->getCapInsets(), Box{ 20, 10, 40, 30 }, "insets");
    expectRect(s->getPiece(CCScale9Sprite::kTopLeft)->getTextureRect(), Box{ 0, 0, 20, 10 }, "top-left");
    // a re-cut keeps colour and opacity
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kCentre)->getColor().b, 3);
    EXPECT_EQ(s->getPiece(CCScale9Sprite::kBottomRight)->getOpacity(), 100);

    // single insets: left 5, top 6, right 7, bottom 8
    s->setInsetLeft(5);
    s->setInsetTop(6);
    s->setInsetRight(7);
    s->setInsetBottom(8);
    // The four margins are turned into a middle rectangle: 90 - 5 - 7 = 78 wide and 60 - 6 - 8 =
    // 46 high, starting at (5, 6).
    expectRect(s->getCapInsets(), Box{ 5, 6, 90 - 5 - 7, 60 - 6 - 8 }, "single insets");
    // The corner begins where the margins do, at 90 - 7 = 83 and 60 - 8 = 52.
    expectRect(s->getPiece(CCScale9Sprite::kBottomRight)->getTextureRect(), Box{ 83, 52, 7, 8 }, "bottom-right");
    EXPECT_EQ(s->getContentSize().width, 200);

    // all four back to 0: thirds again
    s->setInsetLeft(0);
    s->setInsetTop(0);
    s->setInsetRight(0);
    s->setInsetBottom(0);
    // Four zero insets count as "none given": the rectangle reads as all zeros, not as 90 x 60,
    // and the cut actually used is found in getInternalCapInsets().
    expectRect(s->getCapInsets(), Box{ 0, 0, 0, 0 }, "zero");
    expectRect(s->getInternalCapInsets(), Box{ 30, 20, 30, 20 }, "thirds");
}

TEST_F(Scale9Test, SpriteFramesCutTheirRegionAndRotatedFramesTurnIt)
{
    CCTexture2D* texture = makeCornerTexture();
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(30, 0, 60, 30));
    CCScale9Sprite* s = CCScale9Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getOriginalSize().width, 60);
    // Thirds are taken of the frame's 60 x 30, giving 20 x 10 pieces, and then shifted by the
    // frame's origin at x = 30. The bottom-right one starts at 30 + 40 = 70.
    expectRect(s->getPiece(CCScale9Sprite::kTopLeft)->getTextureRect(), Box{ 30, 0, 20, 10 }, "top-left");
    expectRect(s->getPiece(CCScale9Sprite::kBottomRight)->getTextureRect(), Box{ 70, 20, 20, 10 }, "bottom-right");

    // stored rotated: region (x, y, w, h) lands at (rx + rh - y - h, ry + x)
    const CCRect r(10, 20, 45, 30);
    CCSpriteFrame* turned = CCSpriteFrame::createWithTexture(texture, r, true, CCPointZero, r.size);
    CCScale9Sprite* t = CCScale9Sprite::createWithSpriteFrame(turned, CCRect(15, 10, 15, 10));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isSpriteFrameRotated());
    // Regions within the upright frame, before they are mapped into the texture.
    const Box local[] = { { 0, 0, 15, 10 },  { 15, 0, 15, 10 },  { 30, 0, 15, 10 },
                          { 0, 10, 15, 10 }, { 15, 10, 15, 10 }, { 30, 10, 15, 10 },
                          { 0, 20, 15, 10 }, { 15, 20, 15, 10 }, { 30, 20, 15, 10 } };
    for (int i = 0; i < 9; ++i) {
        CCSprite* p = t->getPiece(static_cast<CCScale9Sprite::Piece>(i));
        const Box& b = local[i];
        // The top-left piece lands at (10 + 30 - 0 - 10, 20 + 0) = (30, 20) and the bottom-right
        // one at (10 + 30 - 20 - 10, 20 + 30) = (10, 50). Sizes stay in upright terms, 15 x 10;
        // the rotated flag says that the texels lie turned.
        expectRect(p->getTextureRect(), Box{ r.origin.x + r.size.height - b.y - b.h, r.origin.y + b.x, b.w, b.h },
                   kPieceNames[i]);
        EXPECT_TRUE(p->isTextureRectRotated()) << kPieceNames[i];
    }
    // rotated single insets swap their roles
    t->setInsetLeft(4);
    t->setInsetBottom(3);
    // Bottom 3 becomes x and left 4 becomes y, giving (3, 4, 41, 27).
    expectRect(t->getCapInsets(), Box{ 3, 4, 45 - 0 - 4, 30 - 0 - 3 }, "rotated insets");

    // a new frame resets the insets
    t->setSpriteFrame(frame);
    // The 4 set on the previous frame must not carry over, as insets are measured against one
    // particular frame.
    EXPECT_EQ(t->getInsetLeft(), 0);
    EXPECT_FALSE(t->isSpriteFrameRotated());
    expectRect(t->getSpriteRect(), Box{ 30, 0, 60, 30 }, "new frame");

    // resizable copy: same texture and region, its own batch node
    CCScale9Sprite* copy = s->resizableSpriteWithCapInsets(CCRect(5, 5, 50, 20));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getBatchNode(), s->getBatchNode());
    EXPECT_EQ(copy->getBatchNode()->getTexture(), texture);
    expectRect(copy->getPiece(CCScale9Sprite::kTopLeft)->getTextureRect(), Box{ 30, 0, 5, 5 }, "copy");
}

TEST_F(Scale9Test, FileAndFrameNameCreators)
{
    TempDir dir;
    const std::string png = dir.path() + "corners.png";
    std::vector<unsigned char> pixels = cornerPixels();
    // Asserted because the creators below need the file.
    ASSERT_TRUE(stage2d::writePngRGBA(png.c_str(), pixels.data(), 90, 60, false));

    CCScale9Sprite* whole = CCScale9Sprite::create(png.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getOriginalSize().width, 90);
    expectRect(whole->getInternalCapInsets(), Box{ 30, 20, 30, 20 }, "whole");

    CCScale9Sprite* part = CCScale9Sprite::create(png.c_str(), CCRect(0, 0, 60, 30), CCRect(10, 10, 40, 10));
    ASSERT_NE(part, nullptr);
    // Insets are relative to the 60 x 30 region: the last corner starts at (10 + 40, 10 + 10) and
    // has 10 x 10 left.
    expectRect(part->getPiece(CCScale9Sprite::kBottomRight)->getTextureRect(), Box{ 50, 20, 10, 10 }, "part");

    // Argument order picks the overload: a single rectangle ahead of the file name means cap
    // insets over the whole image, not a region.
    CCScale9Sprite* insets = CCScale9Sprite::create(CCRect(5, 5, 80, 50), png.c_str());
    ASSERT_NE(insets, nullptr);
    expectRect(insets->getCapInsets(), Box{ 5, 5, 80, 50 }, "insets");

    {
        stage2d::test::LogCapture quiet;
        // A failed load yields null and not an empty sprite, so callers have to check the result.
        EXPECT_EQ(CCScale9Sprite::create((dir.path() + "missing.png").c_str()), nullptr);
    }

    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFrame(CCSpriteFrame::createWithTexture(makeCornerTexture(), CCRect(0, 0, 30, 30)), "knob");
    CCScale9Sprite* named = CCScale9Sprite::createWithSpriteFrameName("knob");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getOriginalSize().height, 30);
    CCScale9Sprite* namedInsets = CCScale9Sprite::createWithSpriteFrameName("knob", CCRect(1, 1, 28, 28));
    ASSERT_NE(namedInsets, nullptr);
    // Insets of 28 x 28 starting at (1, 1) leave a border one pixel wide around the 30 x 30 frame.
    expectRect(namedInsets->getPiece(CCScale9Sprite::kTopLeft)->getTextureRect(), Box{ 0, 0, 1, 1 }, "named");
    // Both caches are shared singletons; emptying them keeps the "knob" frame and the textures
    // loaded here out of later tests.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
}

TEST_F(Scale9Test, ColourAndOpacityReachEveryPiece)
{
    CCScale9Sprite* s = CCScale9Sprite::create();
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRectZero);
    s->setColor(ccc3(9, 8, 7));
    s->setOpacity(77);
    s->setOpacityModifyRGB(true);
    for (int i = 0; i < 9; ++i) {
        CCSprite* p = s->getPiece(static_cast<CCScale9Sprite::Piece>(i));
        // The colour still reads 9 with the opacity at 77 and opacity modifying RGB, so the getter
        // returns the colour that was set and not a faded one.
        EXPECT_EQ(p->getColor().r, 9);
        EXPECT_EQ(p->getOpacity(), 77);
        EXPECT_TRUE(p->isOpacityModifyRGB());
    }
    EXPECT_TRUE(s->isOpacityModifyRGB());
}

TEST_F(Scale9Test, CornersAreDrawnUnstretched)
{
    CCScene* scene = CCScene::create();
    CCScale9Sprite* s = CCScale9Sprite::create();
    s->initWithBatchNode(batch(makeCornerTexture()), CCRectZero, CCRectZero);
    s->setPreferredSize(CCSize(300, 200));
    s->setPosition(CCPoint(100, 100));
    scene->addChild(s);
    director->runWithScene(scene);
    frame();

    const stage2d::test::RGBA red{ 255, 0, 0, 255 }, green{ 0, 255, 0, 255 }, blue{ 0, 0, 255, 255 };
    // top-left corner spans x 100..130, y 280..300; red/green split at 115
    EXPECT_PIXEL_NEAR(108, 290, red, 3);
    EXPECT_PIXEL_NEAR(122, 290, green, 3);
    EXPECT_PIXEL_NEAR(140, 290, blue, 3);
    // bottom-right corner spans x 370..400, y 100..120; split at 385
    EXPECT_PIXEL_NEAR(378, 110, red, 3);
    EXPECT_PIXEL_NEAR(392, 110, green, 3);
    EXPECT_PIXEL_NEAR(360, 110, blue, 3);
    // the stretched centre
    EXPECT_PIXEL_NEAR(250, 200, blue, 3);
}

} // namespace
