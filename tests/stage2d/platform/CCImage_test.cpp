/*
 * Checks that encoded pictures come out of CCImage as the expected four-byte RGBA pixels, and that
 * damaged ones are refused. The decode tests build their input with the fixtures encoders, pass it
 * through decode() and compare single pixels through pixel(); the same bytes are then cut short by
 * truncations() and handed to expectCleanFailure(). The CCImageJpng tests vary one valid container
 * made of a JPEG colour plane and a compressed alpha plane. The CCImageSave tests get a temporary
 * folder each, write images there, read them back and look at which files remain.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CCImage.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCImageDecoder.h"
#include "stage2d/platform/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace stage2d;
using fixtures::Bytes;

namespace {

// Returns the image even when decoding fails, so ok must be checked before the pixels are read.
// The const_cast is there to fit the parameter type of initWithImageData(); the bytes stay owned
// by the caller.
std::unique_ptr<CCImage> decode(const Bytes& data, CCImage::EImageFormat fmt, bool* ok)
{
    std::unique_ptr<CCImage> image(new CCImage());
    *ok = image->initWithImageData(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), fmt);
    return image;
}

// The offset assumes packed rows of four bytes per pixel with no padding: in an image 3 pixels
// wide, pixel (1, 2) starts at byte (2 * 3 + 1) * 4 = 28. x and y are not range-checked. The
// values become int so that a mismatch prints as numbers, not characters.
std::vector<int> pixel(CCImage* image, int x, int y)
{
    const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Adding 127 before the integer division gives the nearest whole number, and since 255 is odd no
// product lies exactly halfway. For c = 200 and a = 128, 25600 + 127 = 25727, and 25727 / 255
// gives 100, the rounding of 100.39.
int roundMul(int c, int a)
{
    return (c * a + 127) / 255;
}

// Red grows from left to right and green from top to bottom, so a swapped axis or channel shows up
// in the comparisons; blue is constant.
Bytes rgbGradient(int w, int h)
{
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Dividing by w - 1 makes the last column exactly 255: with w = 24, x = 23 gives 23 *
            // 255 / 23. A width or height of 1 divides by 1 instead of zero.
            p[0] = static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = 90;
        }
    }
    return rgb;
}

// A PNG of each interesting kind, with the RGBA (premultiplied when the kind
// has alpha) every pixel must decode to.
struct PngCase {
    const char* name;
    fixtures::PngLayout layout;
    std::vector<std::vector<int>> expected; // row-major pixels
    // Expected isPremultipliedAlpha(): true for kinds with an alpha channel or a transparency
    // table, even if some of their pixels are opaque.
    bool premultiplied;
};

// Each case sets the layout fields it needs and leaves the others at the defaults of PngLayout.
// The last position matters: PngWithCorruptDataFailsCleanly takes the final case, so appending a
// new one changes what that test damages.
std::vector<PngCase> pngCases()
{
    std::vector<PngCase> cases;
    {
        PngCase c{"grey8", {}, {}, false};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.rows = {0, 200};
        c.expected = {{0, 0, 0, 255}, {200, 200, 200, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey2", {}, {}, false};
        c.layout.width = 4;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.bitDepth = 2;
        // Four 2-bit samples share the byte, 00 01 10 11 from the high bits down, and each is
        // scaled by 255 / 3 = 85 to reach the full 8-bit range.
        c.layout.rows = {0x1b}; // 0 1 2 3
        c.expected = {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey_alpha", {}, {}, true};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        c.layout.rows = {200, 128, 90, 0};
        // Grey 200 at alpha 128 becomes 100. The second pixel has grey 90 but alpha 0, so
        // premultiplying must bring its colour to 0.
        c.expected = {{roundMul(200, 128), roundMul(200, 128), roundMul(200, 128), 128}, {0, 0, 0, 0}};
        cases.push_back(c);
    }
    {
        PngCase c{"palette", {}, {}, false};
        c.layout.width = 3;
        c.layout.colorType = PNG_COLOR_TYPE_PALETTE;
        c.layout.palette = {{255, 0, 0}, {0, 0, 255}, {10, 20, 30}};
        // The indices are out of order so that a decoder handing out palette entries in sequence,
        // without looking them up, would fail.
        c.layout.rows = {1, 0, 2};
        c.expected = {{0, 0, 255, 255}, {255, 0, 0, 255}, {10, 20, 30, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"palette_trns", {}, {}, true};
        c.layout.width = 3;
        c.layout.colorType = PNG_COLOR_TYPE_PALETTE;
        c.layout.bitDepth = 4;
        c.layout.palette = {{255, 0, 0}, {0, 0, 255}, {200, 100, 50}};
        c.layout.trns = {255, 64}; // entry 2 stays opaque
        // At 4 bits an index takes half a byte, high half first: 0x10 holds 1 and 0, 0x20 holds 2
        // and an unused half. Index 1 is blue with alpha 64, so 255 * 64 / 255 leaves 64 in the
        // blue channel.
        c.layout.rows = {0x10, 0x20};
        c.expected = {{0, 0, 64, 64}, {255, 0, 0, 255}, {200, 100, 50, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgba16", {}, {}, true};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // Each 16-bit sample repeats one byte, as in 0x8080 = 128 * 257, so keeping the high byte
        // and scaling by 255 / 65535 give the same 8-bit value. The expected pixels hold for
        // either way of reducing the depth.
        c.layout.bitDepth = 16;
        // 0xffff, 0x8080, 0x0000, 0x8080 | 0x1111, 0x2222, 0x3333, 0xffff
        c.layout.rows = {0xff, 0xff, 0x80, 0x80, 0x00, 0x00, 0x80, 0x80,
                       0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xff, 0xff};
        c.expected = {{128, roundMul(128, 128), 0, 128}, {0x11, 0x22, 0x33, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgb16", {}, {}, false};
        c.layout.width = 1;
        c.layout.colorType = PNG_COLOR_TYPE_RGB;
        c.layout.bitDepth = 16;
        c.layout.rows = {0x40, 0x40, 0xc0, 0xc0, 0xfe, 0xfe};
        c.expected = {{0x40, 0xc0, 0xfe, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgba8_interlaced", {}, {}, true};
        // One pixel more than the 8 x 8 block of PNG interlacing in both directions, so passes
        // that end in a partial block are covered too.
        const int w = 9, h = 9;
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        c.layout.interlaced = true;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The factors keep every channel within a byte: at x = y = 8, r and g are 224, b
                // is 175 and a is 31.
                int r = x * 28, g = y * 28, b = 255 - x * 10, a = 255 - (x + y) * 14;
                c.layout.rows.insert(c.layout.rows.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                       static_cast<unsigned char>(b), static_cast<unsigned char>(a)});
                c.expected.push_back({roundMul(r, a), roundMul(g, a), roundMul(b, a), a});
            }
        }
        cases.push_back(c);
    }
    {
        PngCase c{"rgb8_interlaced", {}, {}, false};
        // The sides differ from each other and neither is a multiple of 8, so exchanged dimensions
        // or wrongly sized interlace passes would misplace pixels.
        const int w = 11, h = 7;
        c.layout.width = w;
        c.layout.height = h;
        c.layout.colorType = PNG_COLOR_TYPE_RGB;
        c.layout.interlaced = true;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int r = x * 20, g = y * 30, b = (x * y) % 256;
                c.layout.rows.insert(c.layout.rows.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                       static_cast<unsigned char>(b)});
                c.expected.push_back({r, g, b, 255});
            }
        }
        cases.push_back(c);
    }
    return cases;
}

// Lengths a truncated copy is cut to: inside the header, inside the data,
// and just short of the end (the last chunk or marker incomplete).
std::vector<size_t> truncations(size_t size)
{
    // For a PNG, 8 is the length of the signature, 33 the end of the header chunk, and size - 12
    // removes exactly the closing IEND chunk. On data shorter than 12 bytes the subtractions can
    // wrap to huge values, which expectCleanFailure() skips.
    return {0, 3, 7, 8, 20, 33, size / 3, size / 2, size - 12, size - 5, size - 1};
}

void expectCleanFailure(const Bytes& data, size_t cut, CCImage::EImageFormat fmt, const char* what)
{
    // A cut at or past the end would hand over the whole input, which is valid, so it is skipped
    // rather than tested.
    if (cut >= data.size()) {
        return;
    }
    // A copy of exactly the cut length, so ASan sees any read past it.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[cut > 0 ? cut : 1]);
    // A cut of 0 still allocates one byte, so the decoder gets a real pointer together with length
    // 0; the null pointer is a separate case in RawDataIsCopiedAndShortDataRefused.
    memcpy(copy.get(), data.data(), cut);
    CCImage image;
    EXPECT_FALSE(image.initWithImageData(copy.get(), static_cast<int>(cut), fmt))
        << what << " cut to " << cut << " of " << data.size();
}

} // namespace

// Takes every case through three checks: the expected pixels, a second decode under a wrong format
// label, and failure at each truncation length. SCOPED_TRACE adds the case name to failures, which
// would otherwise not say which picture broke.
TEST(CCImageDecode, PngKindsDecodeToRgbaWithPremultipliedAlphaOnlyWhenTheyHaveAlpha)
{
    for (const PngCase& c : pngCases()) {
        SCOPED_TRACE(c.name);
        Bytes png = fixtures::encodePng(c.layout);
        ASSERT_FALSE(png.empty());
        bool ok = false;
        auto image = decode(png, CCImage::kFmtPng, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(c.layout.width, image->getWidth());
        EXPECT_EQ(c.layout.height, image->getHeight());
        EXPECT_EQ(8, image->getBitsPerComponent());
        // Expected even for grey and RGB sources, whose pixels get a fourth byte of 255;
        // isPremultipliedAlpha() is what tells the kinds apart.
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_EQ(c.premultiplied, image->isPremultipliedAlpha());
        // Index i maps back to column i % width and row i / width: in the case 9 pixels wide, i =
        // 10 is pixel (1, 1).
        for (int i = 0; i < static_cast<int>(c.expected.size()); ++i) {
            EXPECT_EQ(c.expected[i], pixel(image.get(), i % c.layout.width, i / c.layout.width)) << "pixel " << i;
        }
        // The format is only a label: the content decides.
        auto again = decode(png, CCImage::kFmtJpg, &ok);
        EXPECT_TRUE(ok);

        for (size_t cut : truncations(png.size())) {
            expectCleanFailure(png, cut, CCImage::kFmtPng, c.name);
        }
    }
}

TEST(CCImageDecode, PngWithCorruptDataFailsCleanly)
{
    PngCase c = pngCases().back();
    Bytes png = fixtures::encodePng(c.layout);
    // Flip a byte inside the image data: the chunk CRC no longer matches.
    Bytes bad = png;
    bad[bad.size() / 2] ^= 0x5a;
    bool ok = true;
    decode(bad, CCImage::kFmtPng, &ok);
    EXPECT_FALSE(ok);
    // A header that claims a picture far larger than the data allows.
    Bytes huge = png;
    // Width and height are big-endian at bytes 16 and 20, after the 8-byte signature and the
    // header chunk's 4-byte length and 4-byte type. As RGBA, 65535 x 65535 needs over 17 billion
    // bytes, more than 32-bit size arithmetic can hold.
    huge[16] = 0x00; huge[17] = 0x00; huge[18] = 0xff; huge[19] = 0xff; // width 65535
    huge[20] = 0x00; huge[21] = 0x00; huge[22] = 0xff; huge[23] = 0xff; // height 65535
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored big-endian at offset 29. Without a matching value the header could be refused for its
    // CRC, and the size claim would go untested.
    uLong crc = crc32(0, &huge[12], 17);
    huge[29] = crc >> 24; huge[30] = crc >> 16; huge[31] = crc >> 8; huge[32] = crc;
    decode(huge, CCImage::kFmtPng, &ok);
    EXPECT_FALSE(ok);
}

TEST(CCImageDecode, JpegBaselineProgressiveAndGreyDecodeOpaque)
{
    const int w = 24, h = 16;
    Bytes rgb = rgbGradient(w, h);
    // The grey case passes one byte per pixel, all 77, while the other two share the three-byte
    // gradient.
    struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"baseline", fixtures::encodeJpeg(rgb, w, h, 95, false)},
        {"progressive", fixtures::encodeJpeg(rgb, w, h, 95, true)},
        {"grey", fixtures::encodeJpeg(Bytes(w * h, 77), w, h, 95, false, true)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        auto image = decode(c.data, CCImage::kFmtJpg, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(w, image->getWidth());
        EXPECT_EQ(h, image->getHeight());
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_FALSE(image->isPremultipliedAlpha());
        // Every fifth pixel is sampled in both directions. JPEG is lossy, so the gradient may be
        // off by 12 per channel; the flat grey picture has no detail to lose and is held to 2.
        for (int y = 0; y < h; y += 5) {
            for (int x = 0; x < w; x += 5) {
                std::vector<int> p = pixel(image.get(), x, y);
                EXPECT_EQ(255, p[3]);
                if (std::string(c.name) == "grey") {
                    EXPECT_NEAR(77, p[0], 2);
                    EXPECT_EQ(p[0], p[1]);
                } else {
                    const unsigned char* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                    EXPECT_NEAR(q[0], p[0], 12);
                    EXPECT_NEAR(q[1], p[1], 12);
                    EXPECT_NEAR(q[2], p[2], 12);
                }
            }
        }
        // Losing even the last byte must fail: it splits the two-byte end marker, so a picture
        // with all its pixel data but an incomplete ending counts as damaged.
        for (size_t cut : truncations(c.data.size())) {
            expectCleanFailure(c.data, cut, CCImage::kFmtJpg, c.name);
        }
    }
}

TEST(CCImageDecode, WebpLossyIsOpaqueAndLosslessKeepsStraightAlpha)
{
    const int w = 16, h = 8;
    Bytes lossy = fixtures::encodeWebpLossy(rgbGradient(w, h), w, h, 90);
    bool ok = false;
    auto image = decode(lossy, CCImage::kFmtWebp, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(w, image->getWidth());
    EXPECT_EQ(h, image->getHeight());
    EXPECT_FALSE(image->isPremultipliedAlpha());
    EXPECT_EQ(255, pixel(image.get(), 3, 3)[3]);

    Bytes rgba;
    for (int i = 0; i < w * h; ++i) {
        // Over the 128 pixels alpha runs from 0 to 254 in steps of 2 while the colour stays
        // constant. Premultiplying would change the colour bytes, so the memcmp below proves that
        // alpha stays straight.
        rgba.insert(rgba.end(), {200, 100, 50, static_cast<unsigned char>(i * 2)});
    }
    rgba[3] = 1; // keep every pixel visible so the colour is stored exactly
    Bytes lossless = fixtures::encodeWebpLossless(rgba, w, h);
    image = decode(lossless, CCImage::kFmtWebp, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(image->isPremultipliedAlpha());
    EXPECT_EQ(0, memcmp(rgba.data(), image->getData(), rgba.size()));

    for (const Bytes* data : {&lossy, &lossless}) {
        for (size_t cut : truncations(data->size())) {
            expectCleanFailure(*data, cut, CCImage::kFmtWebp, "webp");
        }
    }
    // These bytes carry no RIFF header, so this covers data that was never WebP, as opposed to a
    // file that was cut.
    Bytes garbage(64, 0x42);
    image = decode(garbage, CCImage::kFmtWebp, &ok);
    EXPECT_FALSE(ok);
}

TEST(CCImageDecode, TiffDecodesWithPremultipliedAlpha)
{
    // mkdtemp() writes the unique name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/stage2d_tiff_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    // Both encodeTiff() calls use this path one after the other. Their results are held in memory,
    // so the folder is no longer needed once decoding starts.
    const std::string scratch = std::string(dir) + "/f.tif";
    Bytes rgba = {255, 0, 0, 255, 200, 100, 50, 128, 0, 0, 0, 0, 10, 20, 30, 255};
    Bytes tiff = fixtures::encodeTiff(rgba, 2, 2, 4, scratch);
    Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes opaque = fixtures::encodeTiff(rgb, 3, 1, 3, scratch);
    rmdir(dir);
    ASSERT_FALSE(tiff.empty());

    bool ok = false;
    auto image = decode(tiff, CCImage::kFmtTiff, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(2, image->getWidth());
    EXPECT_TRUE(image->isPremultipliedAlpha());
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), pixel(image.get(), 0, 0));
    // At alpha 128 the pixel (200, 100, 50) must become (100, 50, 25).
    EXPECT_EQ((std::vector<int>{roundMul(200, 128), roundMul(100, 128), roundMul(50, 128), 128}),
              pixel(image.get(), 1, 0));
    EXPECT_EQ((std::vector<int>{10, 20, 30, 255}), pixel(image.get(), 1, 1));

    // Three samples per pixel and no alpha, so the colours arrive unchanged with 255 added. The
    // unknown label also checks that a TIFF is recognised by its content.
    image = decode(opaque, CCImage::kFmtUnKnown, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(image->isPremultipliedAlpha());
    EXPECT_EQ((std::vector<int>{7, 8, 9, 255}), pixel(image.get(), 2, 0));

    for (size_t cut : truncations(tiff.size())) {
        expectCleanFailure(tiff, cut, CCImage::kFmtTiff, "tiff");
    }
}

TEST(CCImageDecode, PremultiplicationRoundsExactly)
{
    // Every colour and alpha pair against round(c * a / 255).
    std::vector<unsigned char> px;
    // The pair (c, a) is stored at pixel a * 256 + c, so one call covers all 65536 pairs. Green
    // holds 255 - c, so the two colour channels compared below carry different products within one
    // pixel.
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            px.insert(px.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(255 - c),
                                 static_cast<unsigned char>(c / 2), static_cast<unsigned char>(a)});
        }
    }
    premultiplyRGBA(px.data(), 256 * 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const unsigned char* p = &px[(a * 256 + c) * 4];
            // Floating point gives a reference apart from roundMul(): c = 200 and a = 128 give
            // 100.39 + 0.5, cut to 100. ASSERT stops at the first wrong pair instead of printing
            // thousands.
            ASSERT_EQ(static_cast<int>(c * a / 255.0 + 0.5), p[0]) << c << " " << a;
            ASSERT_EQ(static_cast<int>((255 - c) * a / 255.0 + 0.5), p[1]);
            ASSERT_EQ(a, p[3]);
        }
    }
}

TEST(CCImageDecode, RawDataIsCopiedAndShortDataRefused)
{
    unsigned char px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CCImage image;
    // 2 x 2 pixels of four bytes need exactly the 16 bytes given.
    ASSERT_TRUE(image.initWithImageData(px, 16, CCImage::kFmtRawData, 2, 2, 8));
    EXPECT_EQ(0, memcmp(px, image.getData(), 16));
    EXPECT_EQ(2, image.getWidth());
    EXPECT_EQ(2, image.getHeight());
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_FALSE(image.isPremultipliedAlpha());

    CCImage bits;
    // 16 bytes are more than a 1 x 1 picture needs, and the surplus is accepted. The 4 bits per
    // component are reported back as given.
    EXPECT_TRUE(bits.initWithImageData(px, 16, CCImage::kFmtRawData, 1, 1, 4));
    EXPECT_EQ(4, bits.getBitsPerComponent());

    // In turn: one byte short, a zero width, a zero height, negative sides, a width that needs
    // 280000 bytes, and no data. The pair -2 and -2 matters because its product is a positive 4,
    // so a check on the area alone would accept it with 16 bytes.
    struct {
        int length, width, height;
    } refused[] = {{15, 2, 2}, {16, 0, 2}, {16, 2, 0}, {16, -2, -2}, {16, 70000, 1}, {0, 2, 2}};
    for (auto& r : refused) {
        CCImage bad;
        EXPECT_FALSE(bad.initWithImageData(px, r.length, CCImage::kFmtRawData, r.width, r.height, 8))
            << r.length << " " << r.width << "x" << r.height;
    }
    CCImage none;
    EXPECT_FALSE(none.initWithImageData(nullptr, 16, CCImage::kFmtRawData, 2, 2, 8));
}

// SetUp() prepares the parts of a container once per test; a test then assembles a good one with
// valid() or passes makeJpng() an altered part.
class CCImageJpng : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_jpeg = fixtures::encodeJpeg(rgbGradient(kW, kH), kW, kH, 90, false);
        for (int i = 0; i < kW * kH; ++i) {
            // Values wrap at a byte: i = 36 gives 252 and i = 37 gives 259, stored as 3.
            // Neighbours differ, so an alpha byte landing on the wrong pixel is noticed.
            m_alpha.push_back(static_cast<unsigned char>(i * 7));
        }
        m_alphaStream = fixtures::zlibCompress(m_alpha);
    }

    // The second argument declares the number of alpha bytes, one per pixel and here 40; the last
    // declares the length of the colour plane. Both match the real data here, and the malformed
    // cases depart from that.
    Bytes valid() const
    {
        return fixtures::makeJpng(m_jpeg, kW * kH, m_alphaStream, static_cast<uint32_t>(m_jpeg.size()));
    }

    static constexpr int kW = 8, kH = 5;
    Bytes m_jpeg;
    Bytes m_alpha;
    Bytes m_alphaStream;
};

TEST_F(CCImageJpng, AlphaPlaneGoesIntoTheFourthByteAndStaysStraight)
{
    bool ok = false;
    // The colour plane is lossy, so the reference is a plain decode of the same JPEG, not the
    // gradient it was made from.
    auto colour = decode(m_jpeg, CCImage::kFmtJpg, &ok);
    ASSERT_TRUE(ok);
    for (CCImage::EImageFormat fmt : {CCImage::kFmtJpng, CCImage::kFmtUnKnown}) {
        auto image = decode(valid(), fmt, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(kW, image->getWidth());
        EXPECT_EQ(kH, image->getHeight());
        EXPECT_TRUE(image->hasAlpha());
        EXPECT_FALSE(image->isPremultipliedAlpha());
        for (int i = 0; i < kW * kH; ++i) {
            // Pixel 0 has alpha 0, yet its three colour bytes must still equal the plain decode;
            // premultiplying would have set them to zero.
            ASSERT_EQ(m_alpha[i], image->getData()[i * 4 + 3]) << i;
            ASSERT_EQ(0, memcmp(colour->getData() + i * 4, image->getData() + i * 4, 3)) << i;
        }
    }
}

TEST_F(CCImageJpng, NoAlphaPlaneGivesAnOpaqueStraightImage)
{
    bool ok = false;
    // A declared alpha size of 0 with no stream is valid, unlike a declared 40 with no stream,
    // which EveryMalformedContainerIsRejected expects to fail.
    auto image = decode(fixtures::makeJpng(m_jpeg, 0, Bytes(), static_cast<uint32_t>(m_jpeg.size())),
                        CCImage::kFmtJpng, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(kW, image->getWidth());
    EXPECT_FALSE(image->isPremultipliedAlpha());
    for (int i = 0; i < kW * kH; ++i) {
        ASSERT_EQ(255, image->getData()[i * 4 + 3]);
    }
}

TEST_F(CCImageJpng, EveryMalformedContainerIsRejected)
{
    const uint32_t j = static_cast<uint32_t>(m_jpeg.size());
    // shortAlpha has 39 bytes and longAlpha 41 against the 40 declared, so their streams inflate
    // without an error but to the wrong size.
    Bytes shortAlpha(m_alpha.begin(), m_alpha.end() - 1);
    Bytes corruptStream = m_alphaStream;
    corruptStream[corruptStream.size() / 2] ^= 0xff;
    Bytes longAlpha = m_alpha;
    longAlpha.push_back(1);
    // The full header is 16 bytes. With the magic intact and one byte missing, the length has to
    // be checked before the last field is read.
    Bytes header15 = valid();
    header15.resize(15);
    // The case with j + 1 leaves out the alpha stream, because otherwise the extra byte would be
    // found there and the length would not pass the end of the data. For 0xfffffff8, 16 + J is
    // 2^32 + 8, which 32 bits would keep as 8, small enough to pass a comparison with the data
    // size.
    struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"15-byte buffer with the magic", header15},
        {"wrong version", fixtures::makeJpng(m_jpeg, kW * kH, m_alphaStream, j, 0x01000002)},
        {"colour plane longer than the data", fixtures::makeJpng(m_jpeg, kW * kH, Bytes(), j + 1)},
        // 16 + J wraps to a small number in 32-bit arithmetic
        {"colour plane length near 2^32", fixtures::makeJpng(m_jpeg, kW * kH, m_alphaStream, 0xfffffff8u)},
        {"colour plane not a picture", fixtures::makeJpng(Bytes(j, 0x11), kW * kH, m_alphaStream, j)},
        {"alpha size differs from the pixel count", fixtures::makeJpng(m_jpeg, kW * kH + 1, m_alphaStream, j)},
        {"alpha stream inflates short", fixtures::makeJpng(m_jpeg, kW * kH, fixtures::zlibCompress(shortAlpha), j)},
        {"alpha stream inflates long", fixtures::makeJpng(m_jpeg, kW * kH, fixtures::zlibCompress(longAlpha), j)},
        {"alpha stream corrupt", fixtures::makeJpng(m_jpeg, kW * kH, corruptStream, j)},
        {"alpha stream missing", fixtures::makeJpng(m_jpeg, kW * kH, Bytes(), j)},
    };
    for (auto& c : cases) {
        bool ok = true;
        decode(c.data, CCImage::kFmtJpng, &ok);
        EXPECT_FALSE(ok) << c.name;
    }
    Bytes data = valid();
    for (size_t cut : truncations(data.size())) {
        expectCleanFailure(data, cut, CCImage::kFmtJpng, "jpng");
    }
}

// Only the fourth magic byte is changed and the rest is still a valid container, so the first
// decode would succeed if fewer than four bytes were compared.
TEST_F(CCImageJpng, UnknownFormatRoutesOnTheFourMagicBytes)
{
    // "JPNx": not the container, so the platform decoder sees it and fails.
    Bytes notJpng = valid();
    notJpng[3] = 'x';
    bool ok = true;
    decode(notJpng, CCImage::kFmtUnKnown, &ok);
    EXPECT_FALSE(ok);
    // A PNG given as unknown goes to the platform decoder.
    fixtures::PngLayout layout;
    layout.rows = {1, 2, 3};
    decode(fixtures::encodePng(layout), CCImage::kFmtUnKnown, &ok);
    EXPECT_TRUE(ok);
}

// Gives each test an empty folder of its own. TearDown() deletes the files left in it but not
// subfolders, so a test that makes one must remove it itself, or the final rmdir() fails.
class CCImageSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/stage2d_save_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        DIR* d = opendir(m_dir.c_str());
        // If opendir() failed, the conditional yields null and the loop ends at once.
        while (dirent* e = d ? readdir(d) : nullptr) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                unlink((m_dir + "/" + e->d_name).c_str());
            }
        }
        if (d) {
            closedir(d);
        }
        rmdir(m_dir.c_str());
    }
    // Names come in the order of readdir(), unsorted, so a comparison with more than one name
    // would need sorting first. Names starting with a dot are included, which lets a leftover
    // temporary file show up.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(m_dir.c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        if (d) {
            closedir(d);
        }
        return names;
    }
    std::string m_dir;
};

// The PNG stores straight alpha: 100 at alpha 128 is saved as 100 * 255 / 128, about 199, and
// loading multiplies it back to 100. Had saving written 100 unchanged, loading would give 50 and
// the comparison would fail.
TEST_F(CCImageSave, PngWithAlphaRoundTripsThroughStraightAlpha)
{
    // premultiplied (199, 100, 0) at alpha 128
    unsigned char px[8] = {100, 50, 0, 128, 10, 20, 30, 255};
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(px, 8, CCImage::kFmtRawData, 2, 1, 8));
    const std::string path = m_dir + "/shot.png";
    ASSERT_TRUE(image.saveToFile(path.c_str(), false));

    CCImage back;
    ASSERT_TRUE(back.initWithImageFile(path.c_str(), CCImage::kFmtPng));
    EXPECT_TRUE(back.isPremultipliedAlpha());
    for (int i = 0; i < 8; ++i) {
        // Both the division on saving and the multiplication on loading round, so a difference of
        // 1 is allowed.
        EXPECT_NEAR(px[i], back.getData()[i], 1) << i;
    }
    EXPECT_EQ((std::vector<std::string>{"shot.png"}), entries());
}

TEST_F(CCImageSave, ToRgbDropsAlphaAndTheFormatFollowsASubstringSearch)
{
    unsigned char px[8] = {100, 50, 0, 128, 10, 20, 30, 255};
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(px, 8, CCImage::kFmtRawData, 2, 1, 8));

    const std::string rgbPng = m_dir + "/rgb.png";
    // With true the colours are written as they are: the file holds (100, 50, 0), not the straight
    // (199, 100, 0).
    ASSERT_TRUE(image.saveToFile(rgbPng.c_str(), true));
    CCImage back;
    ASSERT_TRUE(back.initWithImageFile(rgbPng.c_str()));
    EXPECT_FALSE(back.isPremultipliedAlpha());
    EXPECT_EQ((std::vector<int>{100, 50, 0, 255}), pixel(&back, 0, 0));

    const std::string odd = m_dir + "/shot.png.jpg";
    // The name has .png in the middle and .jpg at the end, and PNG must win.
    ASSERT_TRUE(image.saveToFile(odd.c_str(), false));
    Bytes data = fixtures::readFile(odd);
    ASSERT_GE(data.size(), 8u);
    // 0x89 and P begin the PNG signature, as 0xff 0xd8 further down begin a JPEG. The size check
    // uses ASSERT so that the indexing is not reached on short data.
    EXPECT_EQ(0x89, data[0]);
    EXPECT_EQ('P', data[1]);

    const std::string jpg = m_dir + "/shot.jpg";
    ASSERT_TRUE(image.saveToFile(jpg.c_str(), false));
    data = fixtures::readFile(jpg);
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(0xff, data[0]);
    EXPECT_EQ(0xd8, data[1]);
    CCImage jpegBack;
    ASSERT_TRUE(jpegBack.initWithImageFile(jpg.c_str(), CCImage::kFmtJpg));
    EXPECT_EQ(2, jpegBack.getWidth());
    EXPECT_EQ(1, jpegBack.getHeight());
}

TEST_F(CCImageSave, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    unsigned char px[4] = {1, 2, 3, 255};
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(px, 4, CCImage::kFmtRawData, 1, 1, 8));
    EXPECT_FALSE(image.saveToFile((m_dir + "/missing/x.png").c_str(), false));
    EXPECT_FALSE(image.saveToFile((m_dir + "/missing/x.jpg").c_str(), false));

    // A directory where the file should go: the rename fails, the temp
    // file is removed.
    const std::string blocked = m_dir + "/blocked.png";
    ASSERT_EQ(0, mkdir(blocked.c_str(), 0755));
    EXPECT_FALSE(image.saveToFile(blocked.c_str(), false));
    EXPECT_EQ((std::vector<std::string>{"blocked.png"}), entries());
    // unlink() in TearDown() can not remove a directory, so it has to go here.
    rmdir(blocked.c_str());

    // Replacing an existing file works and leaves nothing else behind.
    const std::string path = m_dir + "/a.jpg";
    fixtures::writeFile(path, Bytes(10, 'x'));
    EXPECT_TRUE(image.saveToFile(path.c_str(), true));
    // The old content was all x, so a first byte of 0xff shows that the JPEG took its place.
    EXPECT_EQ(0xff, fixtures::readFile(path)[0]);
    EXPECT_EQ((std::vector<std::string>{"a.jpg"}), entries());

    // An image that was never initialised has no pixels to write, so saving fails even though the
    // path can be written.
    CCImage empty;
    EXPECT_FALSE(empty.saveToFile(path.c_str(), true));
}

// A saved image that cannot be written says where and why in one line; in
// the writable folder a link on the way fails it, and nothing lands where
// the link leads.
TEST_F(CCImageSave, AFailedWriteSaysWhyInOneLine)
{
    unsigned char px[4] = {1, 2, 3, 255};
    CCImage image;
    ASSERT_TRUE(image.initWithImageData(px, 4, CCImage::kFmtRawData, 1, 1, 8));
    TempDir outside;
    const std::string writable = m_dir + "/writable/";
    ASSERT_EQ(0, mkdir(writable.c_str(), 0700));
    // The link leads to a folder that exists, so following it would succeed; ELOOP therefore shows
    // that the link itself was refused.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (writable + "link").c_str()));
    ASSERT_EQ(0, mkdir((m_dir + "/blocked.png").c_str(), 0755));
    // Has to be set before the saves, since the refusal of links is expected for paths inside the
    // writable folder.
    CCFileUtilsLinux::setWritablePathOverride(writable);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {m_dir + "/missing/x.png", ENOENT},
        {m_dir + "/blocked.png", EISDIR},
        {writable + "link/x.png", ELOOP},
        {writable + "link/x.jpg", ELOOP},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the lines of one save apart, and comparing with a
        // one-element vector fails on a second line as well as on a wrong one.
        stage2d::test::LogCapture log;
        EXPECT_FALSE(image.saveToFile(c.path.c_str(), false)) << c.path;
        EXPECT_EQ(log.all(), std::vector<std::string>{"Stage2d: can not write the image " + c.path + ": " +
                                                      strerror(c.error)});
    }
    CCFileUtilsLinux::setWritablePathOverride("");
    EXPECT_FALSE(TempDir::exists(outside.path() + "x.png"));
    EXPECT_FALSE(TempDir::exists(outside.path() + "x.jpg"));
    rmdir((m_dir + "/blocked.png").c_str());
    // The link goes first because rmdir() needs an empty folder; unlink() removes the link and
    // leaves its target alone.
    unlink((writable + "link").c_str());
    rmdir(writable.c_str());
}

TEST(CCImageFile, MissingOrUnreadableFilesFail)
{
    CCImage image;
    EXPECT_FALSE(image.initWithImageFile("/nonexistent/stage2d/none.png"));
    EXPECT_FALSE(image.initWithImageFile(nullptr));
    CCImage dir;
    // A directory exists but has no file content, so this covers a path that is found and still
    // can not be read.
    EXPECT_FALSE(dir.initWithImageFileThreadSafe("/tmp"));
}
