/*
 * Pins down how a texture is built from raw bytes, images and text, then drawn and read back. The
 * tests share one pattern: choose a format or input, initialise a CCTexture2D, draw it into the
 * framebuffer and compare pixels there, or record the GL calls and inspect their arguments. The
 * default alpha format, the director and the configuration are shared by the whole process, so the
 * order in which a test sets them before an init matters. Textures and images made with new are
 * released by the test that made them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CCDirector.h"
#include "stage2d/textures/TextureTestSupport.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// GL's expansion of an n-bit component to 8 bits.
int expand(unsigned value, unsigned bits)
{
    // The largest n-bit value has to land on 255, so the divisor is 2^n - 1 and not 2^n. For 5
    // bits that is 31: 16 becomes 16 * 255 / 31 = 131.6, rounded to 132. For 6 bits it is 63, and
    // 32 becomes 130.
    const unsigned max = (1u << bits) - 1;
    return static_cast<int>(std::lround(value * 255.0 / max));
}

// Packs 16-bit texels into bytes in the machine's own byte order, which is the order GL uses when
// it reads packed 16-bit pixel types from client memory. Writing the bytes by hand would tie the
// tables to one endianness.
Bytes words(std::initializer_list<uint16_t> values)
{
    Bytes out(values.size() * 2);
    memcpy(out.data(), values.begin(), out.size());
    return out;
}

// The four texels of a 2 x 2 texture drawn over (0, 0, 64, 64): the first
// row of the data shows at the top.
void expectTexels(const RGBA expected[4], const char* what)
{
    // Puts the case name into the message of each failure below, since the line numbers are the
    // same for all formats.
    SCOPED_TRACE(what);
    // Each texel covers 32 x 32 pixels, and the samples sit at the centres of those blocks, away
    // from the edges. Framebuffer y runs upwards, so the first data row is sampled at y = 48 and
    // the second at y = 16. The tolerance of 3 absorbs rounding in the conversion.
    EXPECT_PIXEL_NEAR(16, 48, expected[0], 3);
    EXPECT_PIXEL_NEAR(48, 48, expected[1], 3);
    EXPECT_PIXEL_NEAR(16, 16, expected[2], 3);
    EXPECT_PIXEL_NEAR(48, 16, expected[3], 3);
}

} // namespace

// Feeds hand-packed data through initWithData in eight formats and compares the drawn texels with
// GL's expansion rules. Formats without alpha have to come out opaque, A8 has to give black with
// the stored alpha, and I8 has to spread one byte over the three colours.
TEST_F(TextureTest, EachFormatUploadsWhatGLExpandsToTheExpectedTexels)
{
    struct Case {
        const char* name;
        CCTexture2DPixelFormat format;
        Bytes data;
        RGBA expected[4];
    };
    // The packed values choose bit patterns that show a wrong field order. 0x8410 in RGB565 splits
    // into 10000 100000 10000, that is 16, 32, 16. 0x1234 in RGBA4444 gives the nibbles 1, 2, 3,
    // 4, each times 17: 17, 34, 51, 68. 0x0843 in RGB5A1 holds 1, 1, 1 and an alpha bit of 1,
    // hence 8, 8, 8, 255.
    const Case cases[] = {
        { "RGBA8888", kCCTexture2DPixelFormat_RGBA8888,
          { 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40 },
          { { 255, 0, 0, 255 }, { 0, 255, 0, 128 }, { 0, 0, 255, 255 }, { 10, 20, 30, 40 } } },
        { "RGB888", kCCTexture2DPixelFormat_RGB888, { 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30 },
          { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 10, 20, 30, 255 } } },
        { "RGB565", kCCTexture2DPixelFormat_RGB565, words({ 0xF800, 0x07E0, 0x001F, 0x8410 }),
          { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 },
            { expand(16, 5), expand(32, 6), expand(16, 5), 255 } } },
        { "A8", kCCTexture2DPixelFormat_A8, { 0, 64, 128, 255 },
          { { 0, 0, 0, 0 }, { 0, 0, 0, 64 }, { 0, 0, 0, 128 }, { 0, 0, 0, 255 } } },
        { "I8", kCCTexture2DPixelFormat_I8, { 0, 64, 128, 255 },
          { { 0, 0, 0, 255 }, { 64, 64, 64, 255 }, { 128, 128, 128, 255 }, { 255, 255, 255, 255 } } },
        { "AI88", kCCTexture2DPixelFormat_AI88, { 200, 255, 100, 128, 0, 0, 255, 64 },
          { { 200, 200, 200, 255 }, { 100, 100, 100, 128 }, { 0, 0, 0, 0 }, { 255, 255, 255, 64 } } },
        { "RGBA4444", kCCTexture2DPixelFormat_RGBA4444, words({ 0xF00F, 0x0F08, 0x00F0, 0x1234 }),
          { { 255, 0, 0, 255 }, { 0, 255, 0, 136 }, { 0, 0, 255, 0 }, { 17, 34, 51, 68 } } },
        { "RGB5A1", kCCTexture2DPixelFormat_RGB5A1, words({ 0xF801, 0x07C1, 0x003E, 0x0843 }),
          { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 0 }, { 8, 8, 8, 255 } } },
    };

    for (const Case& c : cases) {
        // Without the clear, a draw that did nothing would leave the previous case's pixels to be
        // compared.
        glClear(GL_COLOR_BUFFER_BIT);
        CCTexture2D* texture = new CCTexture2D();
        // An assertion and not an expectation: after a failed init there is nothing to draw, so
        // the test stops here.
        ASSERT_TRUE(texture->initWithData(c.data.data(), c.format, 2, 2, CCSizeMake(2, 2))) << c.name;
        EXPECT_NE(texture->getName(), 0u) << c.name;
        EXPECT_EQ(texture->getPixelFormat(), c.format) << c.name;
        drawNearest(texture, 0, 0, 64, 64);
        expectTexels(c.expected, c.name);
        texture->release();
    }
}

// Initialises textures from one RGBA image under each default format and checks the repacked
// result. The conversion keeps the top bits of each component, so expected values are worked out
// by shifting and then expanding again.
TEST_F(TextureTest, ImagesAreRepackedIntoTheDefaultAlphaFormat)
{
    // Two pixels of the first row; the second row repeats them swapped.
    const unsigned char p0[4] = { 255, 128, 0, 255 };
    const unsigned char p1[4] = { 16, 40, 200, 100 };
    Bytes pixels;
    for (const unsigned char* p : { p0, p1, p1, p0 }) {
        pixels.insert(pixels.end(), p, p + 4);
    }
    // The usual luma weights, applied to the colours and not to alpha. For p0 the sum is 76.2 +
    // 75.1 + 0 = 151, for p1 it is 4.8 + 23.5 + 22.8 = 51.
    auto lum = [](const unsigned char* p) {
        return static_cast<int>(std::lround(p[0] * 0.299 + p[1] * 0.587 + p[2] * 0.114));
    };

    struct Case {
        const char* name;
        CCTexture2DPixelFormat format;
        RGBA first;
        RGBA second;
    };
    // p1 (16, 40, 200, 100) shows the shifts. Four bits each: 1, 2, 12, 6. Five bits: 2, 5, 25,
    // while the single alpha bit of 100 is 0. Six bits of green: 40 >> 2 = 10. RGB565, RGB888 and
    // I8 drop the alpha, so 255 is expected there even though the source holds 100.
    const Case cases[] = {
        { "RGBA8888", kCCTexture2DPixelFormat_RGBA8888, { 255, 128, 0, 255 }, { 16, 40, 200, 100 } },
        // 0xF80F
        { "RGBA4444", kCCTexture2DPixelFormat_RGBA4444, { 255, 136, 0, 255 },
          { expand(1, 4), expand(2, 4), expand(12, 4), expand(6, 4) } },
        // 0xFC01
        { "RGB5A1", kCCTexture2DPixelFormat_RGB5A1, { 255, expand(16, 5), 0, 255 },
          { expand(2, 5), expand(5, 5), expand(25, 5), 0 } },
        // 0xFC00, whatever the alpha
        { "RGB565", kCCTexture2DPixelFormat_RGB565, { 255, expand(32, 6), 0, 255 },
          { expand(2, 5), expand(10, 6), expand(25, 5), 255 } },
        { "A8", kCCTexture2DPixelFormat_A8, { 0, 0, 0, 255 }, { 0, 0, 0, 100 } },
        { "RGB888", kCCTexture2DPixelFormat_RGB888, { 255, 128, 0, 255 }, { 16, 40, 200, 255 } },
        { "I8", kCCTexture2DPixelFormat_I8, { lum(p0), lum(p0), lum(p0), 255 }, { lum(p1), lum(p1), lum(p1), 255 } },
        { "AI88", kCCTexture2DPixelFormat_AI88, { lum(p0), lum(p0), lum(p0), 255 },
          { lum(p1), lum(p1), lum(p1), 100 } },
    };

    // One image serves all the cases, so initWithImage has to leave its pixels untouched;
    // otherwise a later case would start from data that was already converted.
    TestImage* image = new TestImage(2, 2, pixels, true, true);
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        // The default belongs to the class and not to a texture, so it has to be set before the
        // init that is meant to use it.
        CCTexture2D::setDefaultAlphaPixelFormat(c.format);
        CCTexture2D* texture = new CCTexture2D();
        ASSERT_TRUE(texture->initWithImage(image)) << c.name;
        EXPECT_EQ(texture->getPixelFormat(), c.format) << c.name;
        EXPECT_TRUE(texture->hasPremultipliedAlpha()) << c.name;
        // A maximum of 1 on both axes means the image fills the texture, with no padding around
        // it.
        EXPECT_FLOAT_EQ(texture->getMaxS(), 1.0f);
        EXPECT_FLOAT_EQ(texture->getMaxT(), 1.0f);
        drawNearest(texture, 0, 0, 64, 64);
        // The image is p0 p1 over p1 p0, so the second row is the first one reversed. A conversion
        // that lost its place at the row end would break the pattern.
        const RGBA expected[4] = { c.first, c.second, c.second, c.first };
        expectTexels(expected, c.name);
        texture->release();
    }
    image->release();
}

TEST_F(TextureTest, LuminanceDefaultsUploadLuminanceBytes)
{
    // Four distinct pixels: uploading the RGBA bytes under GL_LUMINANCE
    // would show the bytes of the first pixel across the first row.
    TestImage* image = new TestImage(2, 2, { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 });
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_I8);

    // The recorder is in place before the texture is made, so the upload cannot slip past it.
    GLCallRecorder rec;
    rec.record({ "TexImage2D" });
    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithImage(image));
    ASSERT_EQ(rec.count("TexImage2D"), 1);
    // Argument 6 of glTexImage2D is the format of the client data, after target, level, internal
    // format, width, height and border.
    EXPECT_EQ(rec.calls()[0].i(6), GL_LUMINANCE);

    drawNearest(texture, 0, 0, 64, 64);
    // The luma of pure red, green and blue: 255 times 0.299, 0.587 and 0.114 gives 76, 150 and 29.
    // White stays at 255.
    const RGBA expected[4] = { { 76, 76, 76, 255 }, { 150, 150, 150, 255 }, { 29, 29, 29, 255 }, { 255, 255, 255, 255 } };
    expectTexels(expected, "I8 from RGBA");
    texture->release();
    image->release();
}

TEST_F(TextureTest, ImagesWithoutAlphaIgnoreTheDefaultFormat)
{
    // A format that neither image may end up with, so a default applied by mistake shows in
    // getPixelFormat.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    const Bytes rgb = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30 };

    // The two images differ in their last argument alone: with 8 the texture becomes RGB888, with
    // 5 it becomes RGB565.
    TestImage* deep = new TestImage(2, 2, rgb, false, false, 8);
    CCTexture2D* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithImage(deep));
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGB888);
    drawNearest(texture, 0, 0, 64, 64);
    const RGBA exact[4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 10, 20, 30, 255 } };
    expectTexels(exact, "RGB888");
    texture->release();
    deep->release();

    TestImage* shallow = new TestImage(2, 2, rgb, false, false, 5);
    texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithImage(shallow));
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGB565);
    glClear(GL_COLOR_BUFFER_BIT);
    drawNearest(texture, 0, 0, 64, 64);
    // The texel (10, 20, 30) shrinks to 10 >> 3 = 1, 20 >> 2 = 5 and 30 >> 3 = 3, which expand to
    // 8, 20 and 25. The blue is 5 away from the original 30, outside the tolerance of 3, so an
    // upload that was not packed would fail.
    const RGBA packed[4] = { { 255, 0, 0, 255 },
                             { 0, 255, 0, 255 },
                             { 0, 0, 255, 255 },
                             { expand(1, 5), expand(5, 6), expand(3, 5), 255 } };
    expectTexels(packed, "RGB565");
    texture->release();
    shallow->release();
}

// GL assumes that each row of client data starts at a multiple of the unpack alignment. With too
// large a value it would skip bytes between rows and shear the picture.
TEST_F(TextureTest, UnpackAlignmentFollowsTheRowLength)
{
    struct Case {
        CCTexture2DPixelFormat format;
        unsigned width;
        int alignment;
    };
    // The expected value is the largest of 8, 4, 2 and 1 that divides the row length. 12 bytes
    // divide by 4 but not by 8, so 4; 9 bytes are odd, so 1.
    const Case cases[] = {
        { kCCTexture2DPixelFormat_RGB888, 3, 1 },   // 9 bytes a row
        { kCCTexture2DPixelFormat_RGBA8888, 2, 8 }, // 8
        { kCCTexture2DPixelFormat_RGBA4444, 1, 2 }, // 2
        { kCCTexture2DPixelFormat_RGB565, 2, 4 },   // 4
        { kCCTexture2DPixelFormat_RGB888, 4, 4 },   // 12
        { kCCTexture2DPixelFormat_A8, 3, 1 },       // 3
    };
    // Enough for the largest case: 4 pixels of 3 bytes over 3 rows make 36 bytes. The contents do
    // not matter.
    const Bytes zeros(64, 0);
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps the count at one call for each init.
        GLCallRecorder rec;
        rec.record({ "PixelStorei" });
        CCTexture2D* texture = new CCTexture2D();
        texture->initWithData(zeros.data(), c.format, c.width, 3, CCSizeMake(c.width, 3));
        ASSERT_EQ(rec.count("PixelStorei"), 1);
        EXPECT_EQ(rec.calls()[0].i(0), GL_UNPACK_ALIGNMENT);
        EXPECT_EQ(rec.calls()[0].i(1), c.alignment) << "format " << c.format << " width " << c.width;
        texture->release();
    }
}

// Checks the size limit from both sides: exactly the maximum is accepted, one pixel more on either
// axis is refused.
TEST_F(TextureTest, ImagesUpToTheMaximumTextureSizeAreAccepted)
{
    const int max = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    ASSERT_GT(max, 0);
    // The test needs an image of max + 1 pixels, and 65536 no longer fits in 16 bits.
    if (max >= 65535) {
        GTEST_SKIP() << "image sizes are 16-bit";
    }
    // A strip one pixel high keeps the memory small: for a maximum of 4096 it takes 16 KB, where a
    // square would take 64 MB.
    TestImage* fits = new TestImage(max, 1, Bytes(static_cast<size_t>(max) * 4, 255));
    CCTexture2D* texture = new CCTexture2D();
    EXPECT_TRUE(texture->initWithImage(fits));
    EXPECT_EQ(texture->getPixelsWide(), static_cast<unsigned>(max));
    texture->release();
    fits->release();

    TestImage* wide = new TestImage(max + 1, 1, Bytes(static_cast<size_t>(max + 1) * 4, 255));
    TestImage* tall = new TestImage(1, max + 1, Bytes(static_cast<size_t>(max + 1) * 4, 255));
    // A null image has to be refused in the same way as one that is too large. The casts give the
    // list one element type, which the loop needs.
    for (CCImage* image : { static_cast<CCImage*>(wide), static_cast<CCImage*>(tall), static_cast<CCImage*>(nullptr) }) {
        texture = new CCTexture2D();
        EXPECT_FALSE(texture->initWithImage(image));
        // A refused init leaves the name at 0, and releasing such a texture has to work too.
        EXPECT_EQ(texture->getName(), 0u);
        texture->release();
    }
    wide->release();
    tall->release();
}

TEST_F(TextureTest, DrawAtPointCoversTheContentOnly)
{
    const Bytes green = repeated({ 0, 255, 0, 255 }, 4 * 4 * 4);
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(green.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSizeMake(3, 2));
    // The content is 3 x 2 inside a 4 x 4 texture, so the used part ends at 3 / 4 across and 2 / 4
    // down.
    EXPECT_FLOAT_EQ(texture->getMaxS(), 0.75f);
    EXPECT_FLOAT_EQ(texture->getMaxT(), 0.5f);

    texture->drawAtPoint(ccp(100, 200));
    // The content covers x from 100 to 102 and y from 200 to 201. These are its first and last
    // pixels; the three checks after them lie one pixel beyond the right, top and left edges. They
    // allow no tolerance because nothing may have been drawn there.
    EXPECT_PIXEL_NEAR(100, 200, (RGBA{ 0, 255, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(102, 201, (RGBA{ 0, 255, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(103, 200, (RGBA{ 0, 0, 0, 0 }), 0);
    EXPECT_PIXEL_NEAR(100, 202, (RGBA{ 0, 0, 0, 0 }), 0);
    EXPECT_PIXEL_NEAR(99, 200, (RGBA{ 0, 0, 0, 0 }), 0);
    texture->release();
}

TEST_F(TextureTest, ParametersMipmapsAndBlendSource)
{
    const Bytes pixels(4 * 4 * 4, 200);
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSizeMake(4, 4));
    // glGetTexParameteriv answers for the texture that is bound, so the lambda binds this one
    // before each query.
    auto param = [texture](GLenum name) {
        ccGLBindTexture2D(texture->getName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // The order is min filter, mag filter, wrap S, wrap T. The two wrap modes differ so that
    // swapped axes would show. OpenGL ES 2 allows repeating wraps and mipmaps for power-of-two
    // sizes, which 4 x 4 satisfies.
    ccTexParams params = { GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT };
    texture->setTexParameters(&params);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);

    texture->setAntiAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    EXPECT_FALSE(texture->hasMipmaps());
    // From here on the same two filter calls have to choose mipmap variants for minification.
    // Magnification has no such variants in GL, so the mag filter remains plain.
    texture->generateMipmap();
    EXPECT_TRUE(texture->hasMipmaps());
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    texture->setAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);

    // Raw data carries no premultiplied flag; a premultiplied image does.
    EXPECT_EQ(texture->mapBlendSrc(GL_SRC_ALPHA), static_cast<GLenum>(GL_SRC_ALPHA));
    TestImage* image = new TestImage(1, 1, { 1, 2, 3, 4 }, true, true);
    CCTexture2D* premultiplied = new CCTexture2D();
    premultiplied->initWithImage(image);
    // The colours of a premultiplied image already contain the alpha. Multiplying by it again
    // while blending would darken translucent pixels, so GL_SRC_ALPHA becomes GL_ONE; the
    // destination factor stays as it is.
    EXPECT_EQ(premultiplied->mapBlendSrc(GL_SRC_ALPHA), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(premultiplied->mapBlendSrc(GL_ONE_MINUS_SRC_ALPHA), static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    premultiplied->release();
    image->release();
    texture->release();
}

TEST_F(TextureTest, TheTextureOwnsItsName)
{
    const Bytes pixels(16, 0);
    CCTexture2D* texture = new CCTexture2D();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSizeMake(2, 2));
    const GLuint first = texture->getName();
    texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSizeMake(2, 2));
    const GLuint second = texture->getName();
    // GL may hand out a freed number again. When first equals second the name is rightly alive, so
    // the check fails just for an old name that differs and still exists.
    EXPECT_FALSE(glIsTexture(first) && first != second) << "a second init frees the first name";
    EXPECT_TRUE(glIsTexture(second));
    EXPECT_EQ(texture->getShaderProgram(),
              CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));

    // Recording starts after the second init, so the deletion of the first name is not counted and
    // the one call has to come from the release.
    GLCallRecorder rec;
    rec.record({ "DeleteTextures" });
    texture->release();
    EXPECT_EQ(rec.count("DeleteTextures"), 1);
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(TextureTest, FormatBitsAndNames)
{
    struct Case {
        int format;
        unsigned bits;
        const char* name;
    };
    // The formats are written as numbers, so the table also fixes the values of the enum. 10 lies
    // past the named formats: its bit count is -1 seen as unsigned, 4294967295, and its name is
    // null.
    const Case cases[] = {
        { 0, 32, "RGBA8888" }, { 1, 32, "RGB888" },   { 2, 16, "RGB565" },   { 3, 8, "A8" },
        { 4, 8, "I8" },        { 5, 16, "AI88" },     { 6, 16, "RGBA4444" }, { 7, 16, "RGB5A1" },
        { 8, 4, "PVRTC4" },    { 9, 2, "PVRTC2" },    { 10, 4294967295u, nullptr },
    };
    for (const Case& c : cases) {
        const CCTexture2DPixelFormat format = static_cast<CCTexture2DPixelFormat>(c.format);
        EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(format), c.bits) << c.format;
        // This texture lives on the stack and is destroyed at the end of each pass, so it must not
        // be released.
        CCTexture2D texture;
        // Only the format is needed; PVRTC formats upload nothing.
        texture.initWithData(nullptr, format, 1, 1, CCSizeMake(1, 1));
        if (c.name) {
            EXPECT_STREQ(texture.stringForFormat(), c.name);
        } else {
            EXPECT_EQ(texture.stringForFormat(), nullptr);
        }
        EXPECT_EQ(texture.bitsPerPixelForFormat(), c.bits);
    }
}

TEST_F(TextureTest, ContentSizeAndAccessors)
{
    CCTexture2D* texture = new CCTexture2D();
    // Before any init the name and the sizes read as zero.
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelsWide(), 0u);
    texture->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 200, 100, CCSizeMake(200, 100));
    EXPECT_FLOAT_EQ(texture->getContentSize().width, 200);
    EXPECT_FLOAT_EQ(texture->getContentSize().height, 100);

    // The content size is in points: pixels over the content scale factor.
    CCDirector* director = CCDirector::sharedDirector();
    // The factor changes after the init, so the size in points has to be worked out at each call:
    // 200 / 2 = 100 and 100 / 2 = 50. The size in pixels does not move.
    director->setContentScaleFactor(2);
    EXPECT_FLOAT_EQ(texture->getContentSize().width, 100);
    EXPECT_FLOAT_EQ(texture->getContentSize().height, 50);
    EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().width, 200);
    EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().height, 100);
    // The scale factor sits on the shared director and would otherwise outlive this test. end()
    // needs the mainLoop() after it for the purge to happen.
    director->end();
    director->mainLoop(); // purges the director and the caches it owns
    // Other tests ask this shared object for the maximum texture size, so its GPU values are
    // gathered again after the purge.
    CCConfiguration::sharedConfiguration()->gatherGPUInfo();
    texture->setMaxS(0.5f);
    texture->setMaxT(0.25f);
    EXPECT_FLOAT_EQ(texture->getMaxS(), 0.5f);
    EXPECT_FLOAT_EQ(texture->getMaxT(), 0.25f);

    char* data = static_cast<char*>(malloc(8));
    // keepData has to answer the very pointer it was given. The test does not free the buffer
    // itself but hands it to releaseData.
    EXPECT_EQ(texture->keepData(data, 8), data);
    texture->releaseData(data);
    texture->release();
}

namespace {

// Bounding box of the pixels with non-zero alpha in (0, 0, w, h).
struct Box {
    // The minima start far too high and the maxima at -1, so the first inked pixel sets all four.
    // A box with maxX still at -1 means that no ink was found.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

Box inkBox(int w, int h)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // Rows then follow each other without padding, which the index in the loop relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Box box;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel, with alpha as the fourth. For x = 2, y = 1 and a width of 256
            // the index is (256 + 2) * 4 + 3 = 1035.
            if (pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] > 0) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    return box;
}

} // namespace

// Renders a short text into a box much larger than itself and finds the corner it landed in from
// the bounding box of its ink.
TEST_F(TextureTest, TextTexturesFollowTheDefinitionsAlignment)
{
    struct Case {
        CCTextAlignment horizontal;
        CCVerticalTextAlignment vertical;
        bool right;  // ink only in the right half, else only in the left
        bool bottom; // ink only in the bottom half, else only in the top
    };
    const Case cases[] = {
        { kCCTextAlignmentLeft, kCCVerticalTextAlignmentTop, false, false },
        { kCCTextAlignmentRight, kCCVerticalTextAlignmentBottom, true, true },
        { kCCTextAlignmentRight, kCCVerticalTextAlignmentTop, true, false },
    };
    for (const Case& c : cases) {
        ccFontDefinition definition;
        definition.m_fontName = "Helvetica";
        definition.m_fontSize = 20;
        // Both sides are powers of two, and the texture is expected to have exactly this size. The
        // halves then meet at x = 128 and y = 64.
        definition.m_dimensions = CCSizeMake(256, 128);
        definition.m_alignment = c.horizontal;
        definition.m_vertAlignment = c.vertical;

        CCTexture2D* texture = new CCTexture2D();
        ASSERT_TRUE(texture->initWithString("II", &definition));
        EXPECT_EQ(texture->getPixelsWide(), 256u);
        EXPECT_EQ(texture->getPixelsHigh(), 128u);
        EXPECT_TRUE(texture->hasPremultipliedAlpha());

        // inkBox looks at the whole area, so glyphs left from the previous case would widen the
        // box.
        glClear(GL_COLOR_BUFFER_BIT);
        texture->drawAtPoint(CCPointZero);
        const Box box = inkBox(256, 128);
        // Has to come before the checks on the halves: an empty box has a huge minX and would pass
        // for text on the right.
        ASSERT_GE(box.maxX, 0) << "the text drew nothing";
        if (c.right) {
            EXPECT_GE(box.minX, 128);
        } else {
            EXPECT_LT(box.maxX, 128);
        }
        // GL rows run bottom-up.
        if (c.bottom) {
            EXPECT_LT(box.maxY, 64);
        } else {
            EXPECT_GE(box.minY, 64);
        }
        texture->release();
    }
}

TEST_F(TextureTest, TextRenderingFailuresAnswerFalse)
{
    ccFontDefinition definition;
    definition.m_fontName = "Helvetica";
    definition.m_fontSize = 20;
    // The cast makes a value that the text rendering has to refuse, while the font and size are
    // the ones used above.
    definition.m_vertAlignment = static_cast<CCVerticalTextAlignment>(3);
    CCTexture2D* texture = new CCTexture2D();
    EXPECT_FALSE(texture->initWithString("text", &definition));
    EXPECT_EQ(texture->getName(), 0u);

    // With a valid alignment again, the null text and the null definition are each the sole reason
    // for the failures that follow.
    definition.m_vertAlignment = kCCVerticalTextAlignmentTop;
    EXPECT_FALSE(texture->initWithString(nullptr, &definition));
    EXPECT_FALSE(texture->initWithString("text", nullptr));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
}
