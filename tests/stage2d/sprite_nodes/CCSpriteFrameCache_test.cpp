/*
 * Exercises CCSpriteFrameCache with sheets built in memory as dictionaries, and with them the life
 * of the textures behind the frames. A frame from a sheet rests without its texture while the
 * cache alone holds it; a lookup or an outside retain makes it take the texture, and the last
 * outside release gives it back, which lets the texture cache move it to the trash. A listener
 * shared by the frames of one sheet does this, and a second one on the texture clears the sheet
 * when the texture dies. Many checks therefore depend on when the autorelease pool is drained.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cocoa/CCObjectListener.h"
#include "stage2d/sprite_nodes/SpriteSheetTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Fixture with access to the listener that ties a frame to its sheet. Tests inspect cached frames
// through stored(), which leaves a resting frame at rest, and use spriteFrameByName() when the
// frame should take its texture.
class SpriteFrameCacheTest : public SpriteFrameTest {
protected:
    // Gives null for a frame that belongs to no sheet, or no longer does. The cast relies on the
    // lookup by type name having picked the right class.
    CCSpriteFrame_ObjectListener* sheetListenerOf(CCSpriteFrame* frame)
    {
        return static_cast<CCSpriteFrame_ObjectListener*>(
            frame->getListeners()->getListenerTypeOf(CCSpriteFrame_ObjectListener::typeName()));
    }

    // Two frames "a" and "b" of a format-1 sheet on the texture.
    void addAB(CCTexture2D* t, const char* plist)
    {
        // The frames lie side by side and need a texture of at least 16 x 8. The plist name is
        // just the label that isLoadedFile() is asked about later; no file is read.
        m_pFrames->addSpriteFramesWithDictionary(
            sheet(1, D({ { "a", frame1("{{0,0},{8,8}}") }, { "b", frame1("{{8,0},{8,8}}") } })), t, plist);
    }
};

// Expected values in pixels, independent of the content scale factor.
struct ExpectedFrame {
    CCRect rect;
    bool rotated;
    CCPoint offset;
    CCSize original;
};

// The fatal check on null leaves this helper alone, so a caller that loops over cases carries on
// with the next one.
void expectFrame(CCSpriteFrame* frame, const ExpectedFrame& e, const std::string& what)
{
    ASSERT_NE(frame, nullptr) << what;
    EXPECT_TRUE(frame->getRectInPixels().equals(e.rect))
        << what << ": rect " << frame->getRectInPixels().origin.x << "," << frame->getRectInPixels().origin.y << " "
        << frame->getRectInPixels().size.width << "x" << frame->getRectInPixels().size.height;
    EXPECT_EQ(frame->isRotated(), e.rotated) << what;
    EXPECT_TRUE(frame->getOffsetInPixels().equals(e.offset)) << what;
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(e.original)) << what;
}

} // namespace

// Checks which keys each format reads, then the format assumed without metadata, and last the
// conversion from pixels to points.
TEST_F(SpriteFrameCacheTest, EachSheetFormatGivesRectsOffsetsSizesAndRotation)
{
    CCTexture2D* t = texture("sheet.png", 128, 128);
    struct Case {
        int format;
        CCDictionary* entry;
        ExpectedFrame expected;
    };
    // The rows are chosen for their differences. Formats 1 and 2 get the same dictionary with
    // "rotated" set, but format 1 ignores it. In format 3 the size comes from spriteSize and
    // textureRect gives just the position, so its 99 x 99 must not show up in the result. The
    // negative original width in format 0 comes back as 40.
    const Case cases[] = {
        { 0,
          D({ { "x", S("2") }, { "y", S("4") }, { "width", S("10") }, { "height", S("12") }, { "offsetX", S("1.5") },
              { "offsetY", S("-2") }, { "originalWidth", S("-40") }, { "originalHeight", S("20") } }),
          { CCRect(2, 4, 10, 12), false, CCPoint(1.5f, -2), CCSize(40, 20) } },
        { 1,
          D({ { "frame", S("{{2,4},{10,12}}") }, { "offset", S("{1,-1}") }, { "sourceSize", S("{14,16}") },
              { "rotated", S("1") } }),
          { CCRect(2, 4, 10, 12), false, CCPoint(1, -1), CCSize(14, 16) } },
        { 2,
          D({ { "frame", S("{{2,4},{10,12}}") }, { "offset", S("{1,-1}") }, { "sourceSize", S("{14,16}") },
              { "rotated", S("1") } }),
          { CCRect(2, 4, 10, 12), true, CCPoint(1, -1), CCSize(14, 16) } },
        { 2,
          D({ { "frame", S("{{2,4},{10,12}}") }, { "offset", S("{0,0}") }, { "sourceSize", S("{10,12}") },
              { "rotated", S("0") } }),
          { CCRect(2, 4, 10, 12), false, CCPoint(0, 0), CCSize(10, 12) } },
        { 3,
          D({ { "spriteSize", S("{10,12}") }, { "spriteOffset", S("{1,2}") }, { "spriteSourceSize", S("{20,22}") },
              { "textureRect", S("{{3,5},{99,99}}") }, { "textureRotated", S("1") }, { "aliases", A({}) } }),
          { CCRect(3, 5, 10, 12), true, CCPoint(1, 2), CCSize(20, 22) } },
    };
    int n = 0;
    for (const Case& c : cases) {
        // A running number rather than the format, since format 2 appears twice and a repeated
        // name would keep the earlier frame.
        const std::string name = "f" + std::to_string(n++);
        m_pFrames->addSpriteFramesWithDictionary(sheet(c.format, D({ { name.c_str(), c.entry } })), t, nullptr);
        expectFrame(stored(name.c_str()), c.expected, "format " + std::to_string(c.format) + " " + name);
    }

    // No metadata: format 0.
    m_pFrames->addSpriteFramesWithDictionary(
        D({ { "frames", D({ { "g", D({ { "x", S("1") }, { "width", S("3") }, { "height", S("3") } }) } }) } }), t,
        nullptr);
    // Keys left out of the entry count as 0: there is no y, offset or original size in it.
    expectFrame(stored("g"), { CCRect(1, 0, 3, 3), false, CCPoint(0, 0), CCSize(0, 0) }, "no metadata");

    // Points follow the content scale.
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    // At a scale of 2 the pixel values are halved: the rect {{2,4},{10,12}} becomes (1,2) with 5 x
    // 6 points, and the offset {2,2} becomes (1,1).
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({ { "h", frame1("{{2,4},{10,12}}", "{2,2}", "{10,12}") } })),
                                             t, nullptr);
    EXPECT_TRUE(stored("h")->getRect().equals(CCRect(1, 2, 5, 6)));
    EXPECT_TRUE(stored("h")->getOffset().equals(CCPoint(1, 1)));
    EXPECT_TRUE(stored("h")->getOriginalSize().equals(CCSize(5, 6)));
    // The director is shared, so the factor has to be put back or it would carry over into
    // whatever runs next.
    CCDirector::sharedDirector()->setContentScaleFactor(1);
}

// Aliases are extra names kept in a table of their own, which leads from the alias to the frame's
// real name. They are no second reference to the frame.
TEST_F(SpriteFrameCacheTest, AliasesFindTheFrameUntilItIsRemoved)
{
    CCTexture2D* t = texture("sheet.png");
    CCDictionary* entry = D({ { "spriteSize", S("{4,4}") }, { "spriteOffset", S("{0,0}") },
                              { "spriteSourceSize", S("{4,4}") }, { "textureRect", S("{{0,0},{4,4}}") },
                              { "textureRotated", S("0") }, { "aliases", A({ "a", "b" }) } });
    m_pFrames->addSpriteFramesWithDictionary(sheet(3, D({ { "sword.png", entry } })), t, "sheet.plist");

    CCSpriteFrame* frame = m_pFrames->spriteFrameByName("sword.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(m_pFrames->spriteFrameByName("a"), frame);
    EXPECT_EQ(m_pFrames->spriteFrameByName("b"), frame);
    EXPECT_EQ(m_pFrames->spriteFrameByName("c"), nullptr);
    EXPECT_EQ(m_pFrames->spriteFrameByName(nullptr), nullptr);

    // Removing by alias takes out the frame itself and this one alias. The entry for "b" stays
    // behind in the table but no longer leads anywhere.
    m_pFrames->removeSpriteFrameByName("a");
    EXPECT_EQ(m_pFrames->spriteFrameByName("sword.png"), nullptr);
    EXPECT_EQ(m_pFrames->spriteFrameByName("a"), nullptr);
    EXPECT_EQ(m_pFrames->spriteFrameByName("b"), nullptr) << "b names a frame that is gone";
    EXPECT_NE(m_pFrames->getSpriteFrameAliases()->objectForKey("b"), nullptr);
    EXPECT_FALSE(m_pFrames->isLoadedFile("sheet.plist")) << "a sheet missing a frame is not loaded";
    // Nothing is checked afterwards: the call just has to return.
    m_pFrames->removeSpriteFrameByName(nullptr);
}

// The cache never replaces a frame under a name it already has, so pointers handed out earlier
// stay current when sheets overlap or are added again.
TEST_F(SpriteFrameCacheTest, ExistingNamesAreKeptAndSheetsCanBeAddedAgain)
{
    CCTexture2D* t = texture("sheet.png");
    addAB(t, "one.plist");
    CCSpriteFrame* a = stored("a");
    EXPECT_TRUE(m_pFrames->isLoadedFile("one.plist"));

    // The same names from another sheet keep the first frames.
    m_pFrames->addSpriteFramesWithDictionary(
        sheet(1, D({ { "a", frame1("{{1,1},{2,2}}") }, { "c", frame1("{{1,1},{2,2}}") } })), t, "two.plist");
    EXPECT_EQ(stored("a"), a);
    EXPECT_TRUE(stored("a")->getRectInPixels().equals(CCRect(0, 0, 8, 8)));
    EXPECT_NE(stored("c"), nullptr);
    // "a" and "b" come from the first sheet, and just "c" from the second.
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 3u);

    // Once a frame is removed the sheet adds only what is missing.
    m_pFrames->removeSpriteFrameByName("b");
    // "b" is created anew while "a" remains the same object, and with both present the sheet
    // counts as loaded again.
    addAB(t, "one.plist");
    EXPECT_EQ(stored("a"), a);
    EXPECT_NE(stored("b"), nullptr);
    EXPECT_TRUE(m_pFrames->isLoadedFile("one.plist"));
}

// Separates two kinds of bad input: a sheet that cannot be read as a whole adds nothing and is not
// loaded, while a single bad frame is skipped without harm to the others.
TEST_F(SpriteFrameCacheTest, UnreadableSheetsAndBadFramesAddNothing)
{
    CCTexture2D* t = texture("sheet.png", 32, 16);

    // Formats outside 0 to 3, or no frames dictionary: nothing, not loaded.
    const char* formats[] = { "4", "-1", "99999999999" };
    for (const char* format : formats) {
        m_pFrames->addSpriteFramesWithDictionary(
            D({ { "metadata", D({ { "format", S(format) } }) },
                { "frames", D({ { "a", frame1("{{0,0},{4,4}}") } }) } }),
            t, "bad.plist");
        EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u) << format;
        EXPECT_FALSE(m_pFrames->isLoadedFile("bad.plist")) << format;
    }
    // One sheet has no frames entry and the next has a string in its place.
    m_pFrames->addSpriteFramesWithDictionary(D({ { "metadata", D({ { "format", S("1") } }) } }), t, "bad.plist");
    m_pFrames->addSpriteFramesWithDictionary(D({ { "frames", S("not a dictionary") } }), t, "bad.plist");
    EXPECT_FALSE(m_pFrames->isLoadedFile("bad.plist"));
    m_pFrames->addSpriteFramesWithDictionary(nullptr, t, "bad.plist");
    // The missing texture is what counts here: an empty sheet on a real texture is accepted as
    // loaded.
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({})), nullptr, "bad.plist");
    EXPECT_FALSE(m_pFrames->isLoadedFile("bad.plist"));

    // Frames whose numbers are not finite, negative or off the 32 x 16
    // texture are skipped; the rest of the sheet loads.
    m_pFrames->addSpriteFramesWithDictionary(
        sheet(2, D({
                     { "ok", frame1("{{0,0},{32,16}}") },
                     { "nan", frame1("{{nan,0},{4,4}}") },
                     { "inf", frame1("{{0,0},{4,4}}", "{inf,0}") },
                     { "negative", frame1("{{0,0},{-4,4}}") },
                     { "negative size", frame1("{{0,0},{4,4}}", "{0,0}", "{-1,4}") },
                     { "outside", frame1("{{30,0},{4,4}}") },
                     { "huge", frame1("{{0,0},{1e30,4}}") },
                     { "not a dictionary", S("{{0,0},{4,4}}") },
                 })),
        t, "mixed.plist");
    // Rotated rects occupy the texture turned: 8 x 20 stands 20 wide and 8
    // high, 8 x 16 at x 20 reaches x 36.
    CCDictionary* rotated = D({ { "frame", S("{{0,0},{8,20}}") }, { "offset", S("{0,0}") },
                                { "sourceSize", S("{8,20}") }, { "rotated", S("true") } });
    // Unturned, this frame would fit, as 20 + 8 is 28. It is the rotation that takes it past the
    // width of 32.
    CCDictionary* rotatedOff = D({ { "frame", S("{{20,0},{8,16}}") }, { "offset", S("{0,0}") },
                                   { "sourceSize", S("{8,16}") }, { "rotated", S("true") } });
    m_pFrames->addSpriteFramesWithDictionary(sheet(2, D({ { "rotated", rotated }, { "rotated off", rotatedOff } })),
                                             t, "mixed.plist");
    // "ok" fills the 32 x 16 texture exactly, so a frame may touch the edges.
    EXPECT_NE(stored("ok"), nullptr);
    EXPECT_NE(stored("rotated"), nullptr);
    EXPECT_EQ(stored("rotated off"), nullptr);
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 2u);
    // Frames skipped as invalid do not count as missing, unlike frames that were removed after
    // loading.
    EXPECT_TRUE(m_pFrames->isLoadedFile("mixed.plist"));
}

// Walks one sheet through the full cycle: resting after the load, woken by a lookup, kept awake by
// a retain, and resting again after the release.
TEST_F(SpriteFrameCacheTest, RestingFramesGiveTheirTextureToTheTrashAndTakeItBack)
{
    CCTexture2D* t = texture("sheet.png");
    const unsigned int size = CCTextureCache::textureSize(t);
    addAB(t, "sheet.plist");

    // Right after loading: no frame holds the texture.
    EXPECT_EQ(stored("a")->getTexture(), nullptr);
    EXPECT_EQ(stored("b")->getTexture(), nullptr);
    // The cache's own reference is the single one left, which is the state in which a frame rests.
    EXPECT_EQ(stored("a")->retainCount(), 1u);
    // The drain drops the last holds on the texture, and being unused it moves to the trash with
    // its full size counted.
    drainPool();
    EXPECT_TRUE(trashed("sheet.png"));
    EXPECT_EQ(m_pTextures->getTrashTextureSize(), size);

    // A lookup takes the texture out of the trash before answering.
    CCSpriteFrame* a = m_pFrames->spriteFrameByName("a");
    EXPECT_EQ(a->getTexture(), t);
    EXPECT_FALSE(trashed("sheet.png"));
    EXPECT_EQ(m_pTextures->getTrashTextureSize(), 0u);

    // Kept by a user (a sprite), the frame keeps the texture out.
    a->retain();
    // The lookup's hold ends here, but the retain above still counts, so the frame does not go to
    // rest.
    drainPool();
    EXPECT_EQ(a->getTexture(), t);
    EXPECT_FALSE(trashed("sheet.png"));
    EXPECT_EQ(stored("b")->getTexture(), nullptr);

    // Let go, it rests again and the texture returns to the trash.
    a->release();
    // The count falls back to the cache's single reference, and the texture is given up at once,
    // without waiting for a drain. The pointer stays valid because the cache still owns the frame.
    EXPECT_EQ(a->getTexture(), nullptr);
    EXPECT_TRUE(trashed("sheet.png"));

    // Compound-name lookups go the same way.
    CCSpriteFrame* again = m_pFrames->spriteFrameByName("b");
    EXPECT_EQ(again->getTexture(), t);
    // Nobody retained this frame, so the end of the pool is enough to put it to rest.
    drainPool();
    EXPECT_EQ(stored("b")->getTexture(), nullptr);
    EXPECT_TRUE(trashed("sheet.png"));
}

// Two sheets share a texture and a third has its own. Evicting both textures must clear the frames
// of the three sheets, not just those of the sheet added last.
TEST_F(SpriteFrameCacheTest, EvictingTheTextureClearsEverySheetOnIt)
{
    CCTexture2D* t = texture("shared.png");
    addAB(t, "one.plist");
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({ { "c", frame1("{{0,8},{8,8}}") } })), t, "two.plist");
    CCTexture2D* other = texture("other.png");
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({ { "d", frame1("{{0,8},{8,8}}") } })), other, "three.plist");
    // A frame of its own keeps its texture while cached.
    m_pFrames->addSpriteFrame(CCSpriteFrame::createWithTexture(t, CCRect(0, 0, 2, 2)), "own");
    // "other.png" becomes unused here and enters the trash first. "shared.png" stays out, as the
    // frame "own" belongs to no sheet and holds it.
    drainPool();
    EXPECT_EQ(stored("own")->getTexture(), t);
    EXPECT_FALSE(trashed("shared.png"));
    m_pFrames->removeSpriteFrameByName("own");
    EXPECT_TRUE(trashed("shared.png"));
    // The order matters: "shared.png" joined later, so the older entry is still at the front.
    ASSERT_EQ(m_pTextures->getTrash().front().name, "other.png");

    // A budget of 0: the next texture to become unused evicts both.
    m_pTextures->setMaxTrashTextureSize(0);
    texture("newcomer.png");
    drainPool();
    EXPECT_EQ(m_pTextures->textureForKey("shared.png"), nullptr);
    // The texture's removal reached the frames even though they were resting and held no reference
    // to it.
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
    EXPECT_EQ(m_pFrames->spriteFrameByName("a"), nullptr);
    EXPECT_FALSE(m_pFrames->isLoadedFile("one.plist"));
    EXPECT_FALSE(m_pFrames->isLoadedFile("two.plist"));
    EXPECT_FALSE(m_pFrames->isLoadedFile("three.plist"));
}

TEST_F(SpriteFrameCacheTest, AFrameRemovedWhileInUseKeepsItsTextureAndTheTexturesDeathClearsTheSheet)
{
    // An uncached texture: the frames' give-back is its last release.
    TestImage* image = solidImage(16, 16, 1, 1, 1);
    // With a null key the texture is not cached, so it cannot end up in the trash and really dies
    // with its last reference. The reference from this call belongs to the test, which gives it up
    // further down.
    CCTexture2D* t = m_pTextures->addUIImage(image, nullptr);
    image->release();
    addAB(t, "loose.plist");
    CCSpriteFrame* a = stored("a");
    a->retain(); // taken outside: holds the texture
    EXPECT_EQ(a->getTexture(), t);
    t->release(); // the creator lets go; the frame still holds it

    // Removing a frame that is in use detaches it from the sheet, so the
    // cache's release does not take its texture.
    m_pFrames->removeSpriteFrameByName("a");
    EXPECT_EQ(a->getTexture(), t);
    // With the listener gone, the count of 1 that is left after the removal is not mistaken for a
    // resting frame in the cache.
    EXPECT_EQ(sheetListenerOf(a), nullptr);
    EXPECT_FALSE(m_pFrames->isLoadedFile("loose.plist"));
    a->release(); // the texture dies with the frame; sheet frame "b" goes too
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
}

// Clearing the whole cache must also empty the alias table, detach the sheets' listeners from
// frames and texture, and leave a retained frame usable with its texture.
TEST_F(SpriteFrameCacheTest, RemovingAllFramesLeavesFramesHeldElsewhereIntact)
{
    CCTexture2D* t = texture("sheet.png");
    addAB(t, "sheet.plist");
    m_pFrames->addSpriteFramesWithDictionary(sheet(3, D({ { "c", D({ { "spriteSize", S("{4,4}") },
                                                                    { "textureRect", S("{{0,0},{4,4}}") },
                                                                    { "aliases", A({ "alias" }) } }) } })),
                                             t, "three.plist");
    CCSpriteFrame* a = m_pFrames->spriteFrameByName("a");
    a->retain();
    // Ends the lookup's hold, so that the cache and the retain above are the two references left
    // and the count after the removal is predictable.
    drainPool();

    m_pFrames->removeSpriteFrames();
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
    EXPECT_EQ(m_pFrames->getSpriteFrameAliases()->count(), 0u);
    EXPECT_FALSE(m_pFrames->isLoadedFile("sheet.plist"));
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(a->getListeners()->count(), 0u);
    EXPECT_EQ(a->getTexture(), t);
    EXPECT_EQ(t->getListeners()->getListenerTypeOf(CCSpriteFrame_ObjectListener::TextureRemovedListener::typeName()),
              nullptr)
        << "no sheet watches the texture any more";
    // This was the last reference: the frame goes away and releases the texture, which is then
    // unused and moves to the trash.
    a->release();
    EXPECT_TRUE(trashed("sheet.png"));
}

// Frames are matched by the texture they hold at that moment. "own" holds it for good and "a"
// because of the lookup, whereas "b" is at rest, holds none and is passed over.
TEST_F(SpriteFrameCacheTest, RemovingFramesByTextureMatchesOnlyFramesHoldingIt)
{
    CCTexture2D* t = texture("sheet.png");
    addAB(t, "sheet.plist");
    m_pFrames->addSpriteFrame(CCSpriteFrame::createWithTexture(t, CCRect(0, 0, 2, 2)), "own");
    m_pFrames->spriteFrameByName("a"); // in use until the drain

    m_pFrames->removeSpriteFramesFromTexture(t, "sheet.plist");
    EXPECT_EQ(stored("own"), nullptr);
    EXPECT_EQ(stored("a"), nullptr);
    EXPECT_NE(stored("b"), nullptr) << "a resting frame answers no texture";
    // "b" is still cached, but without "a" the sheet is incomplete.
    EXPECT_FALSE(m_pFrames->isLoadedFile("sheet.plist"));
}

// The removal takes away the cache's reference and leaves the count at 1, the same value that
// tells a sheet frame to rest. The frame therefore has to leave the sheet before that release, or
// it would lose its texture while in use.
TEST_F(SpriteFrameCacheTest, AFrameRemovedByTextureWhileInUseKeepsItsTexture)
{
    CCTexture2D* t = texture("sheet.png");
    addAB(t, "sheet.plist");
    CCSpriteFrame* a = m_pFrames->spriteFrameByName("a");
    a->retain(); // an animation, say, keeps the frame
    drainPool();

    m_pFrames->removeSpriteFramesFromTexture(t, "sheet.plist");
    EXPECT_EQ(stored("a"), nullptr);
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(sheetListenerOf(a), nullptr) << "the frame left the sheet with the cache";
    EXPECT_EQ(a->getTexture(), t) << "its holder's only reference is not the cache's";
    a->release();
}

// The listener is owned by the frames of its sheet, one reference for each. It goes away with the
// last of them and takes its watcher off the texture.
TEST_F(SpriteFrameCacheTest, TheSheetListenerLivesAsLongAsItsFrames)
{
    CCTexture2D* t = texture("sheet.png");
    const std::string& removedType = CCSpriteFrame_ObjectListener::TextureRemovedListener::typeName();

    // An empty sheet still makes and drops its listener.
    m_pFrames->addSpriteFramesWithDictionary(sheet(1, D({})), t, "empty.plist");
    // No frame took a reference, so nothing keeps the listener alive once the sheet has been
    // added.
    EXPECT_EQ(t->getListeners()->getListenerTypeOf(removedType), nullptr);
    EXPECT_TRUE(m_pFrames->isLoadedFile("empty.plist"));

    addAB(t, "sheet.plist");
    // This plain pointer holds no reference of its own. It is valid as long as "a" or "b" is
    // cached and must not be used after both are removed.
    CCSpriteFrame_ObjectListener* listener = sheetListenerOf(stored("a"));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(sheetListenerOf(stored("b")), listener);
    EXPECT_EQ(listener->getType(), "CCSpriteFrame_ObjectListener");
    EXPECT_EQ(listener->getPlist(), "sheet.plist");
    EXPECT_EQ(listener->getSpriteFrameNames(), std::vector<std::string>({ "a", "b" }));
    EXPECT_EQ(listener->retainCount(), 2);
    EXPECT_NE(t->getListeners()->getListenerTypeOf(removedType), nullptr);

    m_pFrames->removeSpriteFrameByName("a");
    // A removed frame strikes its name from the list and drops its reference, so the count goes
    // from 2 to 1.
    EXPECT_EQ(listener->getSpriteFrameNames(), std::vector<std::string>({ "b" }));
    EXPECT_EQ(listener->retainCount(), 1);
    m_pFrames->removeSpriteFrameByName("b");
    EXPECT_EQ(t->getListeners()->getListenerTypeOf(removedType), nullptr);

    // Added twice through the same texture: the second adds no frame.
    addAB(t, "sheet.plist");
    addAB(t, "sheet.plist");
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 2u);
    // The second pass finds both names taken, so the listener made for it ends without a frame and
    // leaves no watcher on the texture.
    EXPECT_EQ(t->getListeners()->count(), 2u) << "the texture cache's and one sheet's";
}

// Destroying the shared cache must behave like removing its frames: one that is retained outside
// keeps its texture.
TEST_F(SpriteFrameCacheTest, PurgingTheCacheReleasesEverything)
{
    CCTexture2D* t = texture("sheet.png");
    addAB(t, "sheet.plist");
    CCSpriteFrame* a = m_pFrames->spriteFrameByName("a");
    a->retain();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    // The purge destroys the old instance, so the fixture's pointer has to be fetched again before
    // further use.
    m_pFrames = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
    EXPECT_EQ(a->getTexture(), t);
    a->release();
    // Unused-frame removal is left to the listeners.
    addAB(t, "sheet.plist");
    m_pFrames->removeUnusedSpriteFrames();
    // Neither this call nor the one before takes out a frame, even though both frames are resting
    // and come from the named sheet.
    m_pFrames->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 2u);
}
