#include <gtest/gtest.h>

#include "platform/linux/CCPngWriter.h"
#include "stage2d/textures/TextureTestSupport.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class TextureCacheTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        m_pCache = CCTextureCache::sharedTextureCache();
    }

    // A cached texture of w x h RGBA pixels under the key, as a loader
    // would leave it: autoreleased, so it is trashed at the next drain
    // unless somebody keeps it.
    CCTexture2D* add(const char* key, int w, int h)
    {
        TestImage* image = solidImage(w, h, 10, 20, 30);
        CCTexture2D* texture = m_pCache->addUIImage(image, key);
        image->release();
        return texture;
    }

    // The trash's keys, oldest first.
    std::vector<std::string> trashKeys() const
    {
        std::vector<std::string> keys;
        for (const CCTextureCache::TrashItem& item : m_pCache->getTrash()) {
            keys.push_back(item.name);
        }
        return keys;
    }

    std::string writePng(const std::string& name, int w, int h, unsigned char r, unsigned char g, unsigned char b)
    {
        Bytes pixels = repeated({ r, g, b, 255 }, static_cast<size_t>(w) * h * 4);
        const std::string path = m_dir.write(name, {});
        EXPECT_TRUE(stage2d::writePng(path.c_str(), pixels.data(), w, h, 4, false)) << path;
        return path;
    }

    CCTextureCache* m_pCache = nullptr;
    ScratchDir m_dir;
};

typedef std::vector<std::string> Keys;

} // namespace

TEST_F(TextureCacheTest, AnUnheldTextureWaitsInTheTrashAndComesBack)
{
    CCTexture2D* texture = add("a", 16, 16); // 1024 bytes
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->retainCount(), 2u) << "the creator's (autoreleased) and the cache's";
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 1024u);
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);

    drainPool();
    EXPECT_EQ(texture->retainCount(), 1u);
    EXPECT_EQ(trashKeys(), Keys({ "a" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 1024u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 1024u);

    // The next request takes it out at once; the autorelease puts it back
    // at the end of the frame unless somebody keeps it.
    add("b", 8, 8);
    drainPool();
    EXPECT_EQ(trashKeys(), Keys({ "a", "b" }));
    EXPECT_EQ(m_pCache->textureForKey("a"), texture);
    EXPECT_EQ(trashKeys(), Keys({ "b" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 256u);
    drainPool();
    EXPECT_EQ(trashKeys(), Keys({ "b", "a" }));

    // A holder keeps it out; its last release puts it back.
    texture->retain();
    EXPECT_EQ(trashKeys(), Keys({ "b" }));
    texture->release();
    EXPECT_EQ(trashKeys(), Keys({ "b", "a" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 1280u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 1280u);
    EXPECT_EQ(m_pCache->textureForKey("missing"), nullptr);
}

TEST_F(TextureCacheTest, TheTrashEvictsOldestFirstPastTheBudget)
{
    m_pCache->setMaxTrashTextureSize(1000);
    CCTexture2D* a = add("a", 15, 10); // 600 bytes
    const GLuint nameA = a->getName();
    drainPool();
    CCTexture2D* b = add("b", 15, 5); // 300
    const GLuint nameB = b->getName();
    drainPool();
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 900u);

    GLCallRecorder rec;
    rec.record({ "DeleteTextures" });
    CCTexture2D* c = add("c", 10, 5); // 200: 1100 > 1000 evicts a only
    drainPool();
    EXPECT_EQ(rec.count("DeleteTextures"), 1);
    EXPECT_FALSE(glIsTexture(nameA));
    EXPECT_TRUE(glIsTexture(nameB));
    EXPECT_EQ(trashKeys(), Keys({ "b", "c" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 500u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 500u);
    EXPECT_EQ(m_pCache->textureForKey("a"), nullptr);

    // A texture larger than the whole budget empties the rest and stays,
    // over the budget.
    rec.clear();
    add("huge", 40, 10); // 1600
    drainPool();
    EXPECT_EQ(rec.count("DeleteTextures"), 2);
    EXPECT_FALSE(glIsTexture(nameB));
    EXPECT_EQ(trashKeys(), Keys({ "huge" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 1600u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 1600u);
    (void)c;
}

TEST_F(TextureCacheTest, ABudgetOfZeroTakesEffectAtTheNextArrival)
{
    add("a", 4, 4);
    drainPool();
    add("b", 4, 4);
    drainPool();
    CCTexture2D* held = add("c", 4, 4);
    held->retain();
    drainPool();

    m_pCache->setMaxTrashTextureSize(0);
    EXPECT_EQ(trashKeys(), Keys({ "a", "b" })) << "setting the budget evicts nothing";
    held->release();
    EXPECT_EQ(trashKeys(), Keys({ "c" }));
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 64u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 64u);
}

TEST_F(TextureCacheTest, SizesCountTheFormatsBitsPerPixel)
{
    struct Case {
        CCTexture2DPixelFormat format;
        unsigned side;
        unsigned bytes;
    };
    const Case cases[] = {
        { kCCTexture2DPixelFormat_RGBA8888, 1024, 4194304 },
        { kCCTexture2DPixelFormat_RGB888, 512, 1048576 },
        { kCCTexture2DPixelFormat_PVRTC4, 1024, 524288 },
        { kCCTexture2DPixelFormat_A8, 100, 10000 },
    };
    for (const Case& c : cases) {
        CCTexture2D* texture = new CCTexture2D();
        texture->initWithData(nullptr, c.format, c.side, c.side, CCSizeMake(c.side, c.side));
        EXPECT_EQ(CCTextureCache::textureSize(texture), c.bytes);
        texture->release();
    }

    // RGB888 images count 32 bits a pixel in the totals too.
    TestImage* image = new TestImage(10, 10, Bytes(300, 7), false);
    m_pCache->addUIImage(image, "rgb");
    image->release();
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 400u);
}

TEST_F(TextureCacheTest, RemovingTexturesKeepsTheTotalsExact)
{
    CCTexture2D* held = add("held", 8, 8); // 256
    held->retain();
    add("unused", 4, 4); // 64
    drainPool();
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 320u);
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 64u);

    // A held texture leaves the cache but lives on with its holder; its
    // last release destroys it instead of trashing it.
    const GLuint name = held->getName();
    m_pCache->removeTextureForKey("held");
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 64u);
    EXPECT_EQ(held->retainCount(), 1u);
    EXPECT_TRUE(glIsTexture(name));
    GLCallRecorder rec;
    rec.record({ "DeleteTextures" });
    held->release();
    EXPECT_EQ(rec.count("DeleteTextures"), 1);
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 64u);

    // A trashed texture leaves the trash as it goes.
    m_pCache->removeTextureForKey("unused");
    EXPECT_TRUE(trashKeys().empty());
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 0u);

    // Unknown keys and nulls do nothing.
    m_pCache->removeTextureForKey("unknown");
    m_pCache->removeTextureForKey(nullptr);
    m_pCache->removeTexture(nullptr);

    // removeTexture drops every key of the texture.
    CCTexture2D* texture = add("x", 2, 2);
    drainPool();
    m_pCache->removeTexture(texture);
    EXPECT_EQ(m_pCache->textureForKey("x"), nullptr);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 0u);
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);
}

TEST_F(TextureCacheTest, PurgesFreeOnlyWhatNobodyHolds)
{
    CCTexture2D* held = add("held", 8, 8);
    held->retain();
    add("a", 4, 4);
    add("b", 2, 2);
    drainPool();
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 80u);

    GLCallRecorder rec;
    rec.record({ "DeleteTextures" });
    m_pCache->removeUnusedTextures();
    EXPECT_EQ(rec.count("DeleteTextures"), 2);
    EXPECT_TRUE(trashKeys().empty());
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 256u);
    EXPECT_EQ(m_pCache->textureForKey("held"), held);

    // Dropping everything: the held texture survives outside the cache.
    add("c", 2, 2);
    drainPool();
    m_pCache->removeAllTextures();
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 0u);
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);
    EXPECT_EQ(m_pCache->textureForKey("held"), nullptr);
    EXPECT_EQ(held->retainCount(), 1u);
    EXPECT_EQ(held->getListeners()->count(), 0u);
    held->release();
    EXPECT_EQ(m_pCache->getTrashTextureSize(), 0u);

    // The purge of the shared cache frees it; the next call makes a new one.
    add("d", 2, 2);
    drainPool();
    CCTextureCache::purgeSharedTextureCache();
    CCTextureCache* fresh = CCTextureCache::sharedTextureCache();
    EXPECT_EQ(fresh->getTotalTextureSize(), 0u);
    EXPECT_EQ(fresh->textureForKey("d"), nullptr);
    EXPECT_EQ(fresh->getMaxTrashTextureSize(), 104857600u);
}

TEST_F(TextureCacheTest, DecodedImagesAreAddedWithOrWithoutAKey)
{
    // Without a key: the caller's own texture, not cached.
    TestImage* image = solidImage(4, 4, 1, 2, 3);
    CCTexture2D* own = m_pCache->addUIImage(image, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->retainCount(), 1u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 0u);
    own->release();

    // With a key: cached once; the same key answers the same texture.
    CCTexture2D* cached = m_pCache->addUIImage(image, "img");
    EXPECT_EQ(m_pCache->addUIImage(image, "img"), cached);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 64u);
    image->release();

    // A texture that cannot be made gives null and caches nothing.
    const int max = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    if (max < 65535) {
        TestImage* tooWide = new TestImage(max + 1, 1, Bytes(static_cast<size_t>(max + 1) * 4, 0));
        EXPECT_EQ(m_pCache->addUIImage(tooWide, "wide"), nullptr);
        EXPECT_EQ(m_pCache->addUIImage(tooWide, nullptr), nullptr);
        tooWide->release();
        EXPECT_EQ(m_pCache->textureForKey("wide"), nullptr);
        EXPECT_EQ(m_pCache->getTotalTextureSize(), 64u);
    }
    EXPECT_EQ(m_pCache->addUIImage(nullptr, "none"), nullptr);
    EXPECT_EQ(m_pCache->textureForKey("none"), nullptr);
}

TEST_F(TextureCacheTest, ImageFilesLoadOncePerPath)
{
    const std::string path = writePng("red.png", 4, 2, 255, 0, 0);
    CCTexture2D* texture = m_pCache->addImage(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4u);
    EXPECT_EQ(texture->getPixelsHigh(), 2u);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 32u);
    drainPool();

    // Trashed or not, the cached texture is answered without a new decode
    // and without a retain.
    GLCallRecorder rec;
    rec.record({ "TexImage2D" });
    EXPECT_EQ(m_pCache->addImage(path.c_str()), texture);
    EXPECT_EQ(rec.count("TexImage2D"), 0);
    EXPECT_EQ(texture->retainCount(), 1u);
    EXPECT_EQ(m_pCache->textureForKey(path.c_str()), texture);

    drawNearest(texture, 0, 0, 40, 20);
    EXPECT_PIXEL_NEAR(20, 10, (RGBA{ 255, 0, 0, 255 }), 3);

    // Unreadable and undecodable files give null and keep nothing.
    EXPECT_EQ(m_pCache->addImage(m_dir.file("missing.png").c_str()), nullptr);
    const std::string junk = m_dir.write("junk.png", Bytes(100, 0x5a));
    EXPECT_EQ(m_pCache->addImage(junk.c_str()), nullptr);
    EXPECT_EQ(m_pCache->textureForKey(junk.c_str()), nullptr);
    EXPECT_EQ(m_pCache->addImage(""), nullptr);
    EXPECT_EQ(m_pCache->addImage(nullptr), nullptr);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 32u);
}

TEST_F(TextureCacheTest, TheFirstExtensionInThePathDecidesTheReader)
{
    struct Case {
        const char* name;
        bool loads;
    };
    // The PNG data is recognised by the platform decoder whatever the
    // extension, except where the extension sends it to another reader.
    const Case cases[] = {
        { "upper.PNG", true },
        { "photo.jpg", true },
        { "plain.dat", true },
        { "noextension", true },
        { "skin.webp", false },       // the WebP reader refuses PNG data
        { "texture.pvr.png", false }, // ".pvr" comes first
        { "atlas.pvr/inside.png", false },
        { "sprite.pkm", false },      // ETC never loads here
        { "SPRITE.PKM.png", false },
    };
    for (const Case& c : cases) {
        const std::string path = writePng(c.name, 2, 2, 0, 255, 0);
        CCTexture2D* texture = m_pCache->addImage(path.c_str());
        EXPECT_EQ(texture != nullptr, c.loads) << c.name;
    }
}

TEST_F(TextureCacheTest, NamesResolvingToOnePathShareOneTexture)
{
    const std::string path = writePng("sub/x.png", 2, 2, 0, 0, 255);
    CCFileUtils::sharedFileUtils()->setSearchPaths({ m_dir.path(), m_dir.path() + "sub/" });

    CCTexture2D* texture = m_pCache->addImage("sub/x.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(m_pCache->addImage("x.png"), texture);
    EXPECT_EQ(m_pCache->addImage(path.c_str()), texture);
    EXPECT_EQ(m_pCache->textureForKey("x.png"), texture);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 16u);

    // Keys that name no file stay as they are.
    CCTexture2D* builtIn = add("cc_2x2_white_image", 2, 2);
    EXPECT_EQ(m_pCache->textureForKey("cc_2x2_white_image"), builtIn);
    // Taken as they stand, keys are not resolved as file names.
    EXPECT_EQ(m_pCache->textureForStoredKey("cc_2x2_white_image"), builtIn);
    EXPECT_EQ(m_pCache->textureForStoredKey(path), texture);
    EXPECT_EQ(m_pCache->textureForStoredKey("x.png"), nullptr);
    m_pCache->removeTextureForKey("x.png");
    EXPECT_EQ(m_pCache->textureForKey(path.c_str()), nullptr);
    EXPECT_EQ(m_pCache->getTotalTextureSize(), 16u);
}
