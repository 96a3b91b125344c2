/*
 * Builds small PVR files of versions 2 and 3 in memory, writes them to a scratch directory and
 * loads them through CCTexturePVR, CCTexture2D and the shared texture cache. A builder left at its
 * defaults describes a 4 x 4 RGBA8888 picture with one level, so each test sets just the fields it
 * is about. Results are checked in the parsed levels, in the GL calls and in drawn pixels. Where
 * GL could not take the sizes, the unpack methods are called directly, which parse the bytes
 * without uploading them. Ownership differs by route: a reader that fails initWithContentsOfFile
 * is gone, while one that fails to unpack must still be released.
 */
#include <gtest/gtest.h>

#include "stage2d/textures/TextureTestSupport.h"
#include "support/GLCallRecorder.h"
#include "support/HostileInputs.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexturePVR.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class PVRTest : public TextureTest {
protected:
    // Reads the file with a fresh reader; null when it refuses (the reader
    // is gone then). The caller releases a returned reader.
    CCTexturePVR* read(const std::string& path)
    {
        CCTexturePVR* pvr = new CCTexturePVR();
        return pvr->initWithContentsOfFile(path.c_str()) ? pvr : nullptr;
    }

    // GL answers for the bound texture, so this binds the name first and leaves it bound. Binding
    // through ccGLBindTexture2D keeps the state cache in step with GL.
    GLint minFilter(GLuint name)
    {
        ccGLBindTexture2D(name);
        // 0 is no valid filter, so a query that fails cannot match an expected value.
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    }

    ScratchDir m_dir;
};

// One uncompressed format with its version-2 pixel type, version-3 code,
// bytes of one texel and what GL shows for it.
struct FormatCase {
    const char* name;
    uint32_t v2Type;
    uint64_t v3Format;
    CCTexture2DPixelFormat format;
    // The expected hasAlpha(), which also decides the alpha mask written to the version-2 file. It
    // is false for A8 even though that format shows an alpha of 99.
    bool alpha;
    // In file order, so the 16-bit formats have their low byte first.
    Bytes texel;
    // Eight bits per channel, as read back from the surface; a format without alpha shows 255
    // there.
    RGBA shown;
};

// The 16-bit rows can be worked out by hand: the RGBA4444 bytes 0x34, 0x12 form 0x1234, whose
// digits 1, 2, 3, 4 times 17 give 17, 34, 51, 68. RGBA5551 is 0xF801, full red with the alpha bit
// set, and RGB565 is 0x07E0, full green.
const FormatCase kFormats[] = {
    { "RGBA8888", 0x12, 0x0808080861626772ULL, kCCTexture2DPixelFormat_RGBA8888, true, { 10, 20, 30, 40 },
      { 10, 20, 30, 40 } },
    { "RGBA4444", 0x10, 0x0404040461626772ULL, kCCTexture2DPixelFormat_RGBA4444, true, { 0x34, 0x12 },
      { 17, 34, 51, 68 } },
    { "RGBA5551", 0x11, 0x0105050561626772ULL, kCCTexture2DPixelFormat_RGB5A1, true, { 0x01, 0xF8 },
      { 255, 0, 0, 255 } },
    { "RGB565", 0x13, 0x0005060500626772ULL, kCCTexture2DPixelFormat_RGB565, false, { 0xE0, 0x07 },
      { 0, 255, 0, 255 } },
    { "RGB888", 0x15, 0x0008080800626772ULL, kCCTexture2DPixelFormat_RGB888, false, { 200, 100, 50 },
      { 200, 100, 50, 255 } },
    { "A8", 0x1B, 0x0000000800000061ULL, kCCTexture2DPixelFormat_A8, false, { 99 }, { 0, 0, 0, 99 } },
    { "L8", 0x16, 0x000000080000006CULL, kCCTexture2DPixelFormat_I8, false, { 77 }, { 77, 77, 77, 255 } },
    { "LA88", 0x17, 0x000008080000616CULL, kCCTexture2DPixelFormat_AI88, true, { 150, 60 }, { 150, 150, 150, 60 } },
};

} // namespace

TEST_F(PVRTest, BothVersionsUploadEveryUncompressedFormat)
{
    for (const FormatCase& c : kFormats) {
        // 3 x 2 with one level: rows of odd length need an alignment of 1.
        const Bytes payload = repeated(c.texel, c.texel.size() * 6);
        // The payload is six texels. For RGB888 that is 18 bytes in rows of 9; with an alignment
        // of 4, GL would look for the second row at byte 12 and read past the end.
        PVRv2 v2;
        v2.width = 3;
        v2.height = 2;
        v2.pixelType = c.v2Type;
        // In version 2 the mask alone tells whether there is alpha; in the version-3 file below it
        // follows from the pixel format.
        v2.alphaMask = c.alpha ? 0xFF : 0;
        v2.payload = payload;
        PVRv3 v3;
        v3.width = 3;
        v3.height = 2;
        v3.pixelFormat = c.v3Format;
        // Seven bytes put the pixels at an odd offset. A reader that did not skip them would take
        // 0xEE for the first texels.
        v3.metadata = Bytes(7, 0xEE);
        v3.payload = payload;

        for (int version : { 2, 3 }) {
            SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(version));
            const std::string path =
                m_dir.write(std::string(c.name) + std::to_string(version) + ".pvr", version == 2 ? v2.bytes() : v3.bytes());
            CCTexturePVR* pvr = read(path);
            ASSERT_NE(pvr, nullptr);
            EXPECT_EQ(pvr->getFormat(), c.format);
            EXPECT_EQ(pvr->hasAlpha(), c.alpha);
            EXPECT_EQ(pvr->getNumberOfMipmaps(), 1u);
            // The level covers exactly the pixels, without the metadata of version 3.
            EXPECT_EQ(pvr->getMipmap(0).len, payload.size());
            EXPECT_EQ(pvr->isForcePremultipliedAlpha(), version == 3);
            // With a mipmap filter, a texture of one level would be incomplete and would not show
            // its picture.
            EXPECT_EQ(minFilter(pvr->getName()), GL_LINEAR);
            pvr->release();

            CCTexture2D* texture = new CCTexture2D();
            ASSERT_TRUE(texture->initWithPVRFile(path.c_str()));
            EXPECT_EQ(texture->getPixelFormat(), c.format);
            EXPECT_EQ(texture->getPixelsWide(), 3u);
            EXPECT_EQ(texture->getPixelsHigh(), 2u);
            EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().width, 3);
            // The picture fills the texture: a width of 3 is not padded to a power of two.
            EXPECT_FLOAT_EQ(texture->getMaxS(), 1);
            EXPECT_FALSE(texture->hasMipmaps());
            glClear(GL_COLOR_BUFFER_BIT);
            drawNearest(texture, 0, 0, 30, 20);
            EXPECT_PIXEL_NEAR(15, 10, c.shown, 3);
            texture->release();
        }
    }
}

TEST_F(PVRTest, Version2CountsLevelsFromTheDataLength)
{
    // 64 x 64 RGBA4444: level 0 red, level 1 blue.
    PVRv2 file;
    file.width = 64;
    file.height = 64;
    file.pixelType = 0x10;
    // The bytes 0x0F, 0xF0 form 0xF00F, opaque red. Level 0 takes 64 * 64 * 2 = 8192 bytes and
    // level 1 takes 32 * 32 * 2 = 2048; the builder is given no level count, so two levels can
    // only come from the total of 10240.
    file.payload = repeated({ 0x0F, 0xF0 }, 8192);
    const Bytes blue = repeated({ 0xFF, 0x00 }, 2048);
    file.payload.insert(file.payload.end(), blue.begin(), blue.end());
    const std::string path = m_dir.write("mips.pvr", file.bytes());

    CCTexturePVR* pvr = read(path);
    ASSERT_NE(pvr, nullptr);
    ASSERT_EQ(pvr->getNumberOfMipmaps(), 2u);
    EXPECT_EQ(pvr->getMipmap(0).len, 8192u);
    EXPECT_EQ(pvr->getMipmap(1).len, 2048u);
    EXPECT_EQ(minFilter(pvr->getName()), GL_LINEAR_MIPMAP_NEAREST);
    pvr->release();

    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithPVRFile(path.c_str()));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(minFilter(texture->getName()), GL_LINEAR_MIPMAP_NEAREST);
    // Only two of the seven levels: sampling is incomplete unless the
    // levels stop there (GL_TEXTURE_MAX_LEVEL, which the ES 3 context has).
    ccGLBindTexture2D(texture->getName());
    // The 1 is the index of the last level, not the number of levels.
    glTexParameteri(GL_TEXTURE_2D, 0x813D, 1);
    draw(texture, 0, 0, 64, 64);
    EXPECT_PIXEL_NEAR(32, 32, (RGBA{ 255, 0, 0, 255 }), 3);
    glClear(GL_COLOR_BUFFER_BIT);
    // At half size two texels fall on each pixel, which selects level 1, so blue proves that the
    // second level was uploaded from the right place.
    draw(texture, 0, 0, 32, 32);
    EXPECT_PIXEL_NEAR(16, 16, (RGBA{ 0, 0, 255, 255 }), 3);
    texture->release();
}

TEST_F(PVRTest, FullMipChainsEndAtOnePixel)
{
    // 4 x 2 RGBA8888 with levels 4x2, 2x1, 1x1: the small levels hold only
    // their own pixels.
    PVRv3 v3;
    v3.width = 4;
    v3.height = 2;
    v3.mipmaps = 3;
    // At 4 bytes a pixel the levels take 4 * 2 * 4 = 32, 2 * 1 * 4 = 8 and 1 * 1 * 4 = 4 bytes. A
    // side that has reached 1 stays there while the other is still halved.
    v3.payload = Bytes(32 + 8 + 4, 0x80);
    const std::string path3 = m_dir.write("chain3.pvr", v3.bytes());
    CCTexturePVR* pvr = read(path3);
    ASSERT_NE(pvr, nullptr);
    ASSERT_EQ(pvr->getNumberOfMipmaps(), 3u);
    EXPECT_EQ(pvr->getMipmap(0).len, 32u);
    EXPECT_EQ(pvr->getMipmap(1).len, 8u);
    EXPECT_EQ(pvr->getMipmap(2).len, 4u);
    pvr->release();

    // The same 44 bytes in version 2, where the three levels have to be found from the length
    // instead of a stated count.
    PVRv2 v2;
    v2.width = 4;
    v2.height = 2;
    v2.payload = Bytes(32 + 8 + 4, 0x80);
    pvr = read(m_dir.write("chain2.pvr", v2.bytes()));
    ASSERT_NE(pvr, nullptr);
    EXPECT_EQ(pvr->getNumberOfMipmaps(), 3u);
    pvr->release();
}

TEST_F(PVRTest, Version3PremultipliedFlagAndFormatReachTheTexture)
{
    PVRv3 file;
    // In version 3 this flag marks the colours as premultiplied; the reader reports it, but the
    // texture below does not take it over.
    file.flags = 2;
    file.payload = Bytes(4 * 4 * 4, 0x40);
    const std::string path = m_dir.write("premultiplied.pvr", file.bytes());
    CCTexturePVR* pvr = read(path);
    ASSERT_NE(pvr, nullptr);
    EXPECT_TRUE(pvr->hasPremultipliedAlpha());
    EXPECT_TRUE(pvr->isForcePremultipliedAlpha());
    pvr->release();

    // The texture follows the class-wide setting, not the file.
    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithPVRFile(path.c_str()));
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    texture->release();
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithPVRFile(path.c_str()));
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    texture->release();

    // RGB565 counts 16 bits a pixel in the cache.
    PVRv3 rgb565;
    rgb565.pixelFormat = 0x0005060500626772ULL;
    rgb565.width = 8;
    rgb565.height = 8;
    rgb565.payload = Bytes(128, 0);
    const std::string path565 = m_dir.write("rgb565.pvr", rgb565.bytes());
    CCTexture2D* cached = CCTextureCache::sharedTextureCache()->addImage(path565.c_str());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->getPixelFormat(), kCCTexture2DPixelFormat_RGB565);
    // 8 * 8 * 2 bytes. The textures above were created directly, so this is the only one the cache
    // counts.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->getTotalTextureSize(), 128u);
}

TEST_F(PVRTest, WrappedFilesAreInflatedByName)
{
    PVRv2 file;
    file.payload = repeated({ 0, 0, 255, 255 }, 64);
    const Bytes plain = file.bytes();

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The name alone chooses the unwrapping: upper case counts too, and ".gz" is found even in
    // front of ".pvr".
    const Case cases[] = {
        { "a.pvr.ccz", wrapCCZ(plain) },
        { "B.PVR.CCZ", wrapCCZ(plain) },
        { "c.pvr.gz", wrapGzip(plain) },
        { "d.gz.pvr", wrapGzip(plain) },
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.write(c.name, c.bytes);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(path.c_str());
        ASSERT_NE(texture, nullptr) << c.name;
        // Every case draws the same blue, so a picture left from the previous one would hide a
        // failure.
        glClear(GL_COLOR_BUFFER_BIT);
        drawNearest(texture, 0, 0, 8, 8);
        SCOPED_TRACE(c.name);
        EXPECT_PIXEL_NEAR(4, 4, (RGBA{ 0, 0, 255, 255 }), 0);
    }
    // Wrapped data under a plain name is not a PVR file.
    EXPECT_EQ(read(m_dir.write("e.pvr", wrapCCZ(plain))), nullptr);
}

TEST_F(PVRTest, BadFilesAreRefused)
{
    const Bytes level4x4 = Bytes(64, 0x11);
    // Both helpers start from a file that loads and apply a single case's change, so a refusal can
    // be put down to that change. They take plain function pointers, so the lambdas passed in
    // cannot capture anything.
    auto v2 = [&](void (*change)(PVRv2*)) {
        PVRv2 f;
        f.payload = level4x4;
        change(&f);
        return f.bytes();
    };
    auto v3 = [&](void (*change)(PVRv3*)) {
        PVRv3 f;
        f.payload = level4x4;
        change(&f);
        return f.bytes();
    };
    Bytes sixteenLevels = level4x4;
    // 64 bytes for 4x4, 16 for 2x2 and 14 times 4 for the 1x1 levels: 136 bytes in 1 + 1 + 14 = 16
    // levels, the most a file may have.
    sixteenLevels.resize(64 + 16 + 4 * 14, 0); // 4x4, 2x2, then 1x1 levels

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "shorter than a header", Bytes(51, 0) },
        { "v2 wrong tag", v2([](PVRv2* f) { f->tag = 0x21525651; }) },
        { "v2 unknown pixel type", v2([](PVRv2* f) { f->pixelType = 0x14; }) },
        { "v2 BGRA8888 without device support", v2([](PVRv2* f) { f->pixelType = 0x1A; }) },
        { "v2 PVRTC 2 bpp without device support", v2([](PVRv2* f) { f->pixelType = 0x18; }) },
        { "v2 PVRTC 4 bpp without device support", v2([](PVRv2* f) { f->pixelType = 0x19; }) },
        { "v2 data length beyond the file",
          v2([](PVRv2* f) {
              // The builder would otherwise write the true length; 65 claims one byte more than
              // the 64 that follow the header.
              f->autoLength = false;
              f->dataLength = 65;
          }) },
        { "v2 no levels", v2([](PVRv2* f) { f->payload.clear(); }) },
        { "v2 last level cut short", v2([](PVRv2* f) { f->payload.resize(64 + 10, 0); }) },
        { "v2 more than 16 levels",
          v2([](PVRv2* f) {
              // Fifteen 1x1 levels after 4x4 and 2x2 make 17, one past the limit.
              f->payload.resize(64 + 16 + 4 * 15, 0);
          }) },
        { "v2 zero width", v2([](PVRv2* f) { f->width = 0; }) },
        { "v3 wrong version", v3([](PVRv3* f) { f->version = 0x04525650; }) },
        { "v3 unknown format", v3([](PVRv3* f) { f->pixelFormat = 0x0808080862626262ULL; }) },
        { "v3 BGRA8888 without device support", v3([](PVRv3* f) { f->pixelFormat = 0x0808080861726762ULL; }) },
        { "v3 PVRTC 2 bpp RGB", v3([](PVRv3* f) { f->pixelFormat = 0; }) },
        { "v3 PVRTC 4 bpp RGBA", v3([](PVRv3* f) { f->pixelFormat = 3; }) },
        { "v3 no levels", v3([](PVRv3* f) { f->mipmaps = 0; }) },
        { "v3 more than 16 levels",
          v3([](PVRv3* f) {
              // The data for all 17 levels is supplied, so the count is what gets refused, not a
              // shortage of bytes.
              f->mipmaps = 17;
              f->payload.resize(64 + 16 + 4 * 15, 0);
          }) },
        { "v3 metadata beyond the file",
          v3([](PVRv3* f) {
              // One byte more than everything that follows the header.
              f->autoMetadataLength = false;
              f->metadataLength = 65;
          }) },
        { "v3 levels beyond the file", v3([](PVRv3* f) { f->mipmaps = 3; }) },
        { "v3 level cut short", v3([](PVRv3* f) { f->payload.resize(63); }) },
        { "v3 zero height", v3([](PVRv3* f) { f->height = 0; }) },
        { "v3 huge size", v3([](PVRv3* f) { f->width = 0x80000000u; }) },
        { "CCZ without the CCZ name", wrapCCZ(v2([](PVRv2*) {})) },
    };

    for (const Case& c : cases) {
        // Every case reuses this path, so both loads have to finish before the next write.
        const std::string path = m_dir.write("bad.pvr", c.bytes);
        EXPECT_EQ(read(path), nullptr) << c.name;
        CCTexture2D* texture = new CCTexture2D();
        EXPECT_FALSE(texture->initWithPVRFile(path.c_str())) << c.name;
        EXPECT_EQ(texture->getName(), 0u) << c.name;
        // Unlike the PVR reader, a texture that fails to initialise still belongs to the caller.
        texture->release();
    }

    // Sixteen levels are read (GL itself takes no level above 14, so this
    // stops short of the upload).
    PVRv2 sixteen;
    sixteen.payload = sixteenLevels;
    Bytes bytes = sixteen.bytes();
    CCTexturePVR* pvr = new CCTexturePVR();
    // Unpacking keeps pointers into the given bytes instead of copying them, so the buffer must
    // outlive any use of the levels. The address check below relies on this: level 15 is the last
    // 4 bytes of the buffer.
    EXPECT_TRUE(pvr->unpackPVRv2Data(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_EQ(pvr->getNumberOfMipmaps(), 16u);
    EXPECT_EQ(pvr->getMipmap(15).len, 4u);
    EXPECT_EQ(pvr->getMipmap(15).address, bytes.data() + bytes.size() - 4);
    pvr->release();

    // Wrappers that do not inflate, and missing files.
    const Bytes good = v2([](PVRv2*) {});
    Bytes enciphered = wrapCCZ(good);
    // The fourth byte belongs to the CCZ signature, where 'p' marks the contents as enciphered.
    enciphered[3] = 'p';
    Bytes corruptGzip = wrapGzip(good);
    // Keeps the gzip header but cuts the stream before its end, so inflating starts and then
    // fails.
    corruptGzip.resize(30);
    EXPECT_EQ(read(m_dir.write("enciphered.pvr.ccz", enciphered)), nullptr);
    EXPECT_EQ(read(m_dir.write("corrupt.pvr.gz", corruptGzip)), nullptr);
    EXPECT_EQ(read(m_dir.file("missing.pvr")), nullptr);
    // The wrapped name takes the inflating route, which has to cope with a missing file as well.
    EXPECT_EQ(read(m_dir.file("missing.pvr.ccz")), nullptr);
    CCTexturePVR* nullPath = new CCTexturePVR();
    EXPECT_FALSE(nullPath->initWithContentsOfFile(nullptr));
}

// PVR sizes follow the image limits like every other picture: a side past
// the largest, or more pixels than the largest picture, is refused even when
// the file holds the data.
TEST_F(PVRTest, SizesStayWithinTheImageLimits)
{
    const std::string wide = hostile::pvrTooWide();
    // The unpack methods need writable bytes, so the string is copied into a buffer.
    Bytes bytes(wide.begin(), wide.end());
    CCTexturePVR* pvr = new CCTexturePVR();
    EXPECT_FALSE(pvr->unpackPVRv3Data(bytes.data(), static_cast<unsigned>(bytes.size())));
    // A failed unpack leaves the reader alive, so it is released here; read() below needs no
    // release when it answers null.
    pvr->release();
    EXPECT_EQ(read(m_dir.write("wide.pvr", bytes)), nullptr);

    // 8192 x 8193 is one row past the largest picture; the A8 level would
    // need 64 MiB, which this file only claims.
    PVRv2 v2;
    v2.pixelType = 0x1B;
    v2.width = 8192;
    v2.height = 8193;
    v2.autoLength = false;
    // The product is 67117056, which fits in 32 bits; 8192 * 8192, the largest picture, would be
    // 67108864.
    v2.dataLength = 8192u * 8193u;
    v2.payload = Bytes(64, 1);
    bytes = v2.bytes();
    pvr = new CCTexturePVR();
    EXPECT_FALSE(pvr->unpackPVRv2Data(bytes.data(), static_cast<unsigned>(bytes.size())));
    pvr->release();
    // One row less, and at the largest side, the sizes pass (the data is
    // what is missing then).
    const std::string tall = hostile::pvrTooWide(1, kImageMaxSide);
    // The buffer is refilled only after the previous reader has been released, since a reader's
    // levels may point into it.
    bytes.assign(tall.begin(), tall.end());
    pvr = new CCTexturePVR();
    // Only unpacked, so the result does not depend on the largest side this GL can take.
    EXPECT_TRUE(pvr->unpackPVRv3Data(bytes.data(), static_cast<unsigned>(bytes.size())));
    pvr->release();
}

TEST_F(PVRTest, AGLErrorWhileUploadingFreesTheTexture)
{
    // One row wider than any texture GL accepts.
    const int max = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    PVRv2 file;
    // Taken from the running GL's own limit, so the upload fails on any device: a maximum of 4096
    // gives a picture of 8192 x 1.
    file.width = static_cast<uint32_t>(max) * 2;
    file.height = 1;
    file.pixelType = 0x1B; // A8
    // One byte a pixel, so the file is complete and its parsing succeeds; the refusal has to come
    // from GL.
    file.payload = Bytes(file.width, 0);
    const std::string path = m_dir.write("wide.pvr", file.bytes());

    GLCallRecorder rec;
    rec.record({ "GenTextures", "DeleteTextures" });
    EXPECT_EQ(read(path), nullptr);
    // One creation shows that the reader got as far as the upload, and one deletion that the
    // failure left no texture behind.
    EXPECT_EQ(rec.count("GenTextures"), 1);
    EXPECT_EQ(rec.count("DeleteTextures"), 1);
}

TEST_F(PVRTest, TheUploadBindsThroughTheStateCache)
{
    PVRv2 file;
    file.payload = Bytes(64, 0x22);
    const std::string path = m_dir.write("bind.pvr", file.bytes());
    // Forgets earlier bindings. GL may hand out a deleted name again, and a stale entry for it
    // would make the check below pass without the upload having told the cache anything.
    ccGLInvalidateStateCache();
    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithPVRFile(path.c_str()));

    // The cache already knows the new texture is bound.
    GLCallRecorder rec;
    // Recording starts after the upload, so only the bind below can be counted. Had the upload
    // bound the texture behind the cache's back, that bind would reach GL and count 1.
    rec.record({ "BindTexture" });
    ccGLBindTexture2D(texture->getName());
    EXPECT_EQ(rec.count("BindTexture"), 0);
    texture->release();
}

TEST_F(PVRTest, ETCFilesNeverLoad)
{
    const std::string path = m_dir.write("tex.pkm", Bytes(64, 0));
    CCTexture2D* texture = new CCTexture2D();
    // Each way in is tried: the texture itself, the cache's ETC method, and addImage, which picks
    // the ETC route from the ".pkm" in the name.
    EXPECT_FALSE(texture->initWithETCFile(path.c_str()));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->addETCImage(path.c_str()), nullptr);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->addImage(path.c_str()), nullptr);
    // None of the refused loads left an entry that counts towards the total.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->getTotalTextureSize(), 0u);
}
