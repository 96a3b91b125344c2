/*
 * Loads sample PVR files from a corpus directory, both directly through CCTexturePVR and through
 * the shared texture cache, and checks the parsed header values and the pixels that end up on the
 * surface. The picture tests draw a texture at its own size, read the surface back with readRegion
 * and compare the two byte arrays. The surface is shared between draws, so a picture has to be
 * read back before the next clear or draw. The last test covers files that must be refused without
 * leaving anything in the cache.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "stage2d/textures/TextureTestSupport.h"
#include "textures/CCTexturePVR.h"
#include "support/CorpusFile.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

std::string pvrFile(const std::string& name)
{
    return corpusFile("pvr/" + name);
}

// Pixels of (x, y, w, h) of the surface, bottom row first.
std::vector<unsigned char> readRegion(int x, int y, int w, int h)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // Rows must come out tightly packed to fit the w * h * 4 buffer; an alignment of 8 left by
    // other code would pad each row of an odd width and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace

TEST_F(TextureTest, CorpusPVRFilesLoadWithTheirFormatsAndLevels)
{
    struct Case {
        const char* file;
        CCTexture2DPixelFormat format;
        unsigned width;
        unsigned height;
        unsigned levels;
        bool alpha;
    };
    // A full chain has levels down to 1 x 1, so 256 x 128 gives 9 and 64 x 64 gives 7.
    const Case cases[] = {
        { "glview/logo-RGBA4444.pvr", kCCTexture2DPixelFormat_RGBA4444, 128, 128, 1, true },
        { "glview/logo-RGB565.pvr", kCCTexture2DPixelFormat_RGB565, 128, 128, 1, false },
        { "glview/logo-RGBA8888.pvr", kCCTexture2DPixelFormat_RGBA8888, 128, 128, 1, true },
        // Its flags lack the alpha bit, but its alpha mask is set: the mask decides.
        { "glview/logo-RGBA8888-opaque.pvr", kCCTexture2DPixelFormat_RGBA8888, 128, 128, 1, true },
        { "powervr-webgl/crate.pvr", kCCTexture2DPixelFormat_RGB888, 64, 64, 7, false },
        { "powervr-webgl/PVRPrint3DLogo.pvr", kCCTexture2DPixelFormat_RGBA8888, 256, 128, 9, true },
        { "powervr-webgl/title_36.pvr", kCCTexture2DPixelFormat_AI88, 128, 128, 8, true },
        { "sparrow/logo_rect.pvr", kCCTexture2DPixelFormat_RGBA8888, 128, 128, 8, true },
        { "sparrow/logo_rect.pvr.gz", kCCTexture2DPixelFormat_RGBA8888, 128, 128, 8, true },
        { "untp-ccz/normal.pvr.ccz", kCCTexture2DPixelFormat_RGBA8888, 254, 1130, 1, true },
    };
    // A failed ASSERT leaves the whole test, so later files go unchecked; the trace names the file
    // that stopped it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CCTexturePVR* pvr = new CCTexturePVR();
        ASSERT_TRUE(pvr->initWithContentsOfFile(pvrFile(c.file).c_str()));
        EXPECT_EQ(pvr->getFormat(), c.format);
        EXPECT_EQ(pvr->getWidth(), c.width);
        EXPECT_EQ(pvr->getHeight(), c.height);
        EXPECT_EQ(pvr->getNumberOfMipmaps(), c.levels);
        EXPECT_EQ(pvr->hasAlpha(), c.alpha);
        EXPECT_NE(pvr->getName(), 0u);
        pvr->release();

        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(pvrFile(c.file).c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->hasMipmaps(), c.levels > 1);
        // Only the base level counts: logo_rect.pvr is 128 * 128 * 32 / 8 = 65536 bytes although
        // it has 8 levels.
        EXPECT_EQ(CCTextureCache::textureSize(texture),
                  c.width * c.height * CCTexture2D::bitsPerPixelForFormat(c.format) / 8);
    }
}

TEST_F(TextureTest, CorpusPVRFilesShowTheSamePictureAsTheirSource)
{
    CCTexture2D* reference = CCTextureCache::sharedTextureCache()->addImage(pvrFile("glview/logo.png").c_str());
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->getPixelsWide(), 128u);
    drawNearest(reference, 0, 0, 128, 128);
    // Taken now, because the loop below draws over the same surface.
    const std::vector<unsigned char> expected = readRegion(0, 0, 128, 128);

    struct Case {
        const char* file;
        int tolerance; // quantisation of the format
    };
    // Four bits per channel step by 17, so rounding is off by at most 8.5; five bits step by about
    // 8.2, so by about 4.1. The tolerances sit just above that.
    const Case cases[] = {
        { "glview/logo-RGBA8888.pvr", 2 },
        { "glview/logo-RGBA8888-opaque.pvr", 2 },
        { "glview/logo-RGBA4444.pvr", 9 },
        { "glview/logo-RGB565.pvr", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(pvrFile(c.file).c_str());
        ASSERT_NE(texture, nullptr);
        // Without the clear, a texture that drew nothing would leave the previous picture standing
        // and pass.
        glClear(GL_COLOR_BUFFER_BIT);
        drawNearest(texture, 0, 0, 128, 128);
        const std::vector<unsigned char> actual = readRegion(0, 0, 128, 128);

        // Compared where the source is opaque (premultiplication changes
        // nothing there).
        int compared = 0;
        int differing = 0;
        for (size_t i = 0; i < expected.size(); i += 4) {
            if (expected[i + 3] != 255) {
                continue;
            }
            ++compared;
            // A pixel counts once, at its first colour channel out of tolerance; alpha is not
            // compared.
            for (int k = 0; k < 3; ++k) {
                if (std::abs(expected[i + k] - actual[i + k]) > c.tolerance) {
                    ++differing;
                    break;
                }
            }
        }
        // Guards the check below, which would pass as 0 <= 0 if no pixel had been compared. That
        // check allows 2 percent, so 5000 opaque pixels may hold 100 differing ones.
        EXPECT_GT(compared, 1000);
        // The PNG was touched up in a few grey pixels after the PVR files
        // were made from it; the rest must agree.
        EXPECT_LE(differing, compared / 50) << "of " << compared << " opaque pixels";
    }
}

TEST_F(TextureTest, CorpusGzippedPVRReadsAsItsInflatedBytes)
{
    // The corpus's plain and gzipped files are different builds; compare
    // the gzipped one with its own inflated bytes.
    const std::string gz = pvrFile("sparrow/logo_rect.pvr.gz");
    gzFile in = gzopen(gz.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Bytes inflated;
    unsigned char chunk[4096];
    int n = 0;
    // gzread answers 0 at the end and a negative number on an error; both end the loop.
    while ((n = gzread(in, chunk, sizeof(chunk))) > 0) {
        inflated.insert(inflated.end(), chunk, chunk + n);
    }
    gzclose(in);
    ScratchDir dir;
    // The name has no ".gz", so these bytes are read as a plain PVR file.
    const std::string plainPath = dir.write("logo_rect.pvr", inflated);

    CCTexture2D* plain = CCTextureCache::sharedTextureCache()->addImage(plainPath.c_str());
    CCTexture2D* gzipped = CCTextureCache::sharedTextureCache()->addImage(gz.c_str());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(gzipped, nullptr);
    EXPECT_NE(plain, gzipped) << "two paths, two textures";
    drawNearest(plain, 0, 0, 128, 128);
    const std::vector<unsigned char> a = readRegion(0, 0, 128, 128);
    glClear(GL_COLOR_BUFFER_BIT);
    drawNearest(gzipped, 0, 0, 128, 128);
    // Both textures come from the same bytes, so the match must be exact, without a tolerance.
    EXPECT_TRUE(readRegion(0, 0, 128, 128) == a);
}

TEST_F(TextureTest, CorpusPVRFilesThisPlatformCannotReadAreRefused)
{
    const char* const refused[] = {
        "glview/logo-RGBA4.pvr",         // PVRTC: no support in this GL
        "sparrow/pvrtc_image.pvr",       // PVRTC with mipmaps
        "untp-ccz/protection.pvr.ccz",   // enciphered CCZ
        "untp-ccz/normal.plist",         // not a texture at all
    };
    for (const char* file : refused) {
        // No release follows, because a reader whose initWithContentsOfFile fails is already gone.
        CCTexturePVR* pvr = new CCTexturePVR();
        EXPECT_FALSE(pvr->initWithContentsOfFile(pvrFile(file).c_str())) << file;
        // addPVRImage goes straight to the PVR reader, so even the .plist file is tried as one
        // instead of being sent elsewhere by its extension.
        EXPECT_EQ(CCTextureCache::sharedTextureCache()->addPVRImage(pvrFile(file).c_str()), nullptr) << file;
    }
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->getTotalTextureSize(), 0u);
}
