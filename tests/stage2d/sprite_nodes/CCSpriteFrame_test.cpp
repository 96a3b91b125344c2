/*
 * These tests pin down how a sprite frame stores its rect, offset and original size in both points
 * and pixels, and how it holds its texture. Frames come from a cached texture or from an image
 * file, and retain counts are compared to see who owns what. The fixture drains the pool and
 * empties the frame cache after a test, so autoreleased frames need no cleanup here, while a
 * copied frame is released by hand.
 */
#include <gtest/gtest.h>

#include "cocoa/CCObjectListener.h"
#include "platform/linux/CCPngWriter.h"
#include "stage2d/sprite_nodes/SpriteSheetTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

bool sameRect(const CCRect& a, const CCRect& b)
{
    return a.equals(b);
}

// A separate fixture type gives these tests their own suite name while they still inherit
// texture() and the cache handling.
class SpriteFrameValuesTest : public SpriteFrameTest {};

} // namespace

TEST_F(SpriteFrameValuesTest, PointsAndPixelsDifferByTheContentScale)
{
    // The scale is set before the texture and frames are made, because frames convert with it:
    // with 2, a point rect of (10, 10, 20, 20) becomes (20, 20, 40, 40) in pixels.
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCTexture2D* t = texture("t");

    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(t, CCRect(10, 10, 20, 20));
    EXPECT_TRUE(sameRect(frame->getRect(), CCRect(10, 10, 20, 20)));
    EXPECT_TRUE(sameRect(frame->getRectInPixels(), CCRect(20, 20, 40, 40)));
    // The short form has no size argument, so the original size falls back to the rect's own: 40 x
    // 40 pixels, or 20 x 20 points.
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(CCSize(40, 40)));
    EXPECT_TRUE(frame->getOriginalSize().equals(CCSize(20, 20)));
    EXPECT_FALSE(frame->isRotated());
    EXPECT_EQ(frame->getTexture(), t);

    // The full forms take pixels.
    CCSpriteFrame* full =
        CCSpriteFrame::createWithTexture(t, CCRect(4, 6, 8, 10), true, CCPoint(2, -4), CCSize(12, 14));
    EXPECT_TRUE(sameRect(full->getRect(), CCRect(2, 3, 4, 5)));
    EXPECT_TRUE(full->getOffset().equals(CCPoint(1, -2)));
    EXPECT_TRUE(full->getOffsetInPixels().equals(CCPoint(2, -4)));
    EXPECT_TRUE(full->getOriginalSize().equals(CCSize(6, 7)));
    EXPECT_TRUE(full->isRotated());

    // Setting a value in one unit must refresh its twin in the other, so each setter is checked
    // through the opposite getter.
    full->setRect(CCRect(1, 1, 2, 2));
    EXPECT_TRUE(sameRect(full->getRectInPixels(), CCRect(2, 2, 4, 4)));
    full->setRectInPixels(CCRect(8, 8, 8, 8));
    EXPECT_TRUE(sameRect(full->getRect(), CCRect(4, 4, 4, 4)));
    full->setOffset(CCPoint(3, 3));
    EXPECT_TRUE(full->getOffsetInPixels().equals(CCPoint(6, 6)));
    full->setOffsetInPixels(CCPoint(2, 2));
    EXPECT_TRUE(full->getOffset().equals(CCPoint(1, 1)));

    // The factor lives on the shared director and would leak into later tests. The checks above
    // are EXPECTs, so a failing one still reaches this line.
    CCDirector::sharedDirector()->setContentScaleFactor(1);
}

TEST_F(SpriteFrameValuesTest, CopiesShareTheTextureButNotTheListeners)
{
    CCTexture2D* t = texture("t");
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(t, CCRect(1, 2, 3, 4), true, CCPoint(5, 6), CCSize(7, 8));
    frame->getListeners(); // an empty set: copies start without one all the same
    CCSpriteFrame* copy = static_cast<CCSpriteFrame*>(frame->copy());
    EXPECT_EQ(copy->retainCount(), 1u) << "owned by the caller, not autoreleased";
    EXPECT_EQ(copy->getTexture(), t);
    EXPECT_TRUE(sameRect(copy->getRectInPixels(), CCRect(1, 2, 3, 4)));
    EXPECT_TRUE(copy->isRotated());
    EXPECT_TRUE(copy->getOffsetInPixels().equals(CCPoint(5, 6)));
    EXPECT_TRUE(copy->getOriginalSizeInPixels().equals(CCSize(7, 8)));
    copy->release();
}

TEST_F(SpriteFrameValuesTest, FileFramesAndPlainNamesLoadTheirImage)
{
    ScratchDir dir;
    Bytes pixels = repeated({ 1, 2, 3, 255 }, 24 * 10 * 4);
    const std::string png = dir.file("img.png");
    ASSERT_TRUE(writePng(png.c_str(), pixels.data(), 24, 10, 4, false));

    // A file frame asks the texture cache each time and keeps nothing.
    CCSpriteFrame* byFile = CCSpriteFrame::create(png.c_str(), CCRect(0, 0, 4, 4));
    EXPECT_EQ(byFile->getTextureFilename(), png);
    CCTexture2D* t = byFile->getTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(byFile->getTexture(), t);
    // Two getTexture() calls have left the count at 2, so the frame added no reference. The number
    // holds only while the pool is undrained.
    EXPECT_EQ(t->retainCount(), 2u) << "the cache's and the loader's autoreleased one";

    // A plain name: the whole image.
    CCSpriteFrame* whole = CCSpriteFrame::create(png.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getTexture(), t);
    EXPECT_TRUE(sameRect(whole->getRect(), CCRect(0, 0, 24, 10)));

    EXPECT_EQ(CCSpriteFrame::create(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(CCSpriteFrame::create(""), nullptr);
    EXPECT_EQ(CCSpriteFrame::create(dir.file("missing.png").c_str()), nullptr);
    EXPECT_EQ(CCSpriteFrame::create(std::string(dir.file("missing.plist") + "?a.png").c_str()), nullptr);

    // Unlike the plain-name form, giving a rect yields a frame even for an empty name; the texture
    // is looked up later and is then null.
    CCSpriteFrame* none = CCSpriteFrame::create("", CCRect(0, 0, 1, 1));
    EXPECT_EQ(none->getTexture(), nullptr);
}

TEST_F(SpriteFrameValuesTest, SettingATextureRetainsItOnce)
{
    CCTexture2D* a = texture("a");
    CCTexture2D* b = texture("b");
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(a, CCRect(0, 0, 1, 1));
    // The counts are baselines: a's already includes the frame's reference and b's doesn't, hence
    // the minus one and plus one below.
    const unsigned int countA = a->retainCount();
    const unsigned int countB = b->retainCount();
    frame->setTexture(a);
    EXPECT_EQ(a->retainCount(), countA);
    frame->setTexture(b);
    EXPECT_EQ(a->retainCount(), countA - 1);
    EXPECT_EQ(b->retainCount(), countB + 1);
    frame->setTexture(nullptr);
    EXPECT_EQ(b->retainCount(), countB);
}
