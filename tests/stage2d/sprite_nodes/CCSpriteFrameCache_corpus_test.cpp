/*
 * Loads real packer output from the test corpus instead of generated sheets. For each sheet the
 * cache finds the texture itself, then the frame count, one chosen frame and the bounds of the
 * whole set are checked against known values. The cache is emptied between sheets, as frame names
 * recur from one to the next. The remaining tests use an encrypted texture and a property list
 * without frames, which must both leave the cache empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "stage2d/sprite_nodes/SpriteSheetTestSupport.h"
#include "support/CorpusFile.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class SpriteSheetCorpusTest : public SpriteFrameTest {};

} // namespace

TEST_F(SpriteSheetCorpusTest, PackerSheetsOfEachFormatLoadWithTheirTextures)
{
    // Paths are relative to the corpus folder. The count covers the whole sheet, while the name
    // picks the one frame that the remaining fields describe, in pixels.
    struct Case {
        const char* plist;
        const char* texture;
        unsigned int frames;
        const char* name;
        CCRect rect;
        bool rotated;
        CCPoint offset;
        CCSize original;
    };
    const Case cases[] = {
        // Starts with a byte-order mark; frame names with folders.
        { "plist/untp/v0.plist", "plist/untp/v0.png", 10, "testAnimationResource/1.png", CCRect(0, 0, 201, 320),
          false, CCPoint(0, 0), CCSize(201, 320) },
        { "plist/untp/v1.plist", "plist/untp/v1.png", 20, "oooo_039.png", CCRect(670, 2, 128, 136), false,
          CCPoint(-4, -2), CCSize(160, 160) },
        { "plist/untp/v2.plist", "plist/untp/v2.png", 20, "oooo_001.png", CCRect(446, 92, 38, 40), true,
          CCPoint(15, 42), CCSize(160, 160) },
        // Its texture is named relative to its own folder.
        { "plist/untp/subdir/v3.plist", "plist/untp/subdir/v3.png", 20, "oooo_003.png", CCRect(205, 1003, 36, 44),
          true, CCPoint(-5, 40), CCSize(160, 160) },
        // A format-3 sheet on a CCZ-compressed PVR texture.
        { "pvr/untp-ccz/normal.plist", "pvr/untp-ccz/normal.pvr.ccz", 20, "oooo_039.png", CCRect(1, 829, 130, 138),
          false, CCPoint(-4, -2), CCSize(160, 160) },
    };
    for (const Case& c : cases) {
        const std::string plist = corpusFile(c.plist);
        // No texture is passed, so this also tests how the cache gets from the sheet to its
        // texture.
        m_pFrames->addSpriteFramesWithFile(plist.c_str());
        EXPECT_TRUE(m_pFrames->isLoadedFile(plist.c_str())) << c.plist;
        EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), c.frames) << c.plist;

        // The lookup makes this frame take its texture. The other frames are still resting and
        // hold none, which is why the loop below measures them against this frame's texture and
        // not their own.
        CCSpriteFrame* frame = m_pFrames->spriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr) << c.plist << " " << c.name;
        EXPECT_TRUE(frame->getRectInPixels().equals(c.rect)) << c.plist;
        EXPECT_EQ(frame->isRotated(), c.rotated) << c.plist;
        EXPECT_TRUE(frame->getOffsetInPixels().equals(c.offset)) << c.plist;
        EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(c.original)) << c.plist;
        ASSERT_NE(frame->getTexture(), nullptr) << c.plist;
        EXPECT_EQ(frame->getTexture(), m_pTextures->addImage(corpusFile(c.texture).c_str())) << c.plist;

        // Every frame of a sheet that loads lies within its texture.
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(m_pFrames->getSpriteFrames(), element)
        {
            CCSpriteFrame* f = static_cast<CCSpriteFrame*>(element->getObject());
            const CCRect& r = f->getRectInPixels();
            EXPECT_GT(r.size.width, 0) << c.plist << " " << element->getKey();
            // A rotated frame lies turned in the texture, so its height counts across: 38 x 40 at
            // x 446 reaches x 486, not 484.
            EXPECT_LE(r.origin.x + (f->isRotated() ? r.size.height : r.size.width),
                      frame->getTexture()->getPixelsWide());
        }

        // Without this the next count would include these frames, and "oooo_039.png", which two of
        // the sheets contain, would still answer the earlier frame.
        m_pFrames->removeSpriteFrames();
        drainPool();
    }
}

// The frames depend on the texture: when it cannot be loaded the sheet adds nothing, and a
// compound name into it gives null as well.
TEST_F(SpriteSheetCorpusTest, ASheetOnAnEncryptedTextureAddsNothing)
{
    const std::string plist = corpusFile("pvr/untp-ccz/protection.plist");
    m_pFrames->addSpriteFramesWithFile(plist.c_str());
    EXPECT_FALSE(m_pFrames->isLoadedFile(plist.c_str()));
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
    EXPECT_EQ(CCSpriteFrame::create((plist + "?oooo_039.png").c_str()), nullptr);
}

// The texture is named explicitly, so the result does not hang on deriving its name from the
// sheet.
TEST_F(SpriteSheetCorpusTest, NonSheetPropertyListsAddNothing)
{
    // Particle files are property lists without frames.
    const std::string particles = corpusFile("particles/zame/sun.plist");
    m_pFrames->addSpriteFramesWithFile(particles.c_str(), corpusFile("particles/zame/sun.png").c_str());
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
    EXPECT_FALSE(m_pFrames->isLoadedFile(particles.c_str()));
}
