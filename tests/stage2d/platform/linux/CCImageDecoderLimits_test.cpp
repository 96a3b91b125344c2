#include <gtest/gtest.h>

#include <string>

#include "platform/CCImage.h"
#include "platform/linux/CCImageDecoder.h"
#include "stage2d/platform/ImageFixtures.h"
#include "support/HostileInputs.h"

using namespace stage2d;

namespace {

bool decodes(const std::string& bytes, CCDecodedImage* out = nullptr)
{
    CCDecodedImage image;
    const bool ok = decodePlatformImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &image);
    if (out) {
        *out = image;
    } else {
        delete[] image.pixels;
    }
    return ok;
}

} // namespace

// A CgBI picture's header no longer sizes any buffer: the 79-byte file that
// claims half a gigabyte of rows is refused once its data runs out.
TEST(ImageDecoderLimits, CgbiBuffersFollowTheData)
{
    const std::string png = hostile::cgbiHugeHeader();
    ASSERT_LT(png.size(), 100u);
    EXPECT_FALSE(decodes(png));
    CCImage* image = new CCImage();
    EXPECT_FALSE(image->initWithImageData(const_cast<char*>(png.data()), static_cast<int>(png.size()),
                                          CCImage::kFmtPng, 0, 0, 8));
    image->release();
}

// Progressive pictures: a scan past the limit, or a scan whose data ran out,
// ends the decode there.
TEST(ImageDecoderLimits, JpegScansAreLimitedAndMustHoldTheirData)
{
    EXPECT_FALSE(decodes(hostile::progressiveJpegEmptyScans()));
    EXPECT_FALSE(decodes(hostile::progressiveJpegManyScans()));

    // At the limit (one DC scan and the rest AC scans) the grey picture is
    // read; one scan more is refused.
    CCDecodedImage image;
    ASSERT_TRUE(decodes(hostile::progressiveJpegManyScans(kJpegMaxScans - 1, 64), &image));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.pixels[0], 128);
    delete[] image.pixels;
    EXPECT_FALSE(decodes(hostile::progressiveJpegManyScans(kJpegMaxScans, 64)));
}

// A progressive picture keeps all its coefficients while it decodes: three
// components of 8192 x 8192 would need 384 MB, more than the largest
// picture's pixels, and are refused before any of it is taken.
TEST(ImageDecoderLimits, JpegDecoderMemoryIsBounded)
{
    EXPECT_FALSE(decodes(hostile::progressiveJpegHead(8192, 3) + std::string("\xFF\xD9", 2)));
    // the same shape at a small size decodes
    CCDecodedImage image;
    ASSERT_TRUE(decodes(hostile::progressiveJpegHead(64, 3) + std::string("\xFF\xD9", 2), &image));
    EXPECT_EQ(image.width, 64u);
    delete[] image.pixels;
}

TEST(ImageDecoderLimits, JpegWhoseScanEndsEarlyIsRefused)
{
    const int w = 64, h = 64;
    fixtures::Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<unsigned char>(i * 31 % 251);
    }
    const fixtures::Bytes jpeg = fixtures::encodeJpeg(rgb, w, h, 90, false);
    const std::string whole(jpeg.begin(), jpeg.end());
    ASSERT_TRUE(decodes(whole));
    // Half of the scan's data is cut out; the end-of-image marker stays.
    const size_t sos = whole.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    const size_t dataStart = sos + 2 + ((static_cast<unsigned char>(whole[sos + 2]) << 8) |
                                        static_cast<unsigned char>(whole[sos + 3]));
    const size_t eoi = whole.size() - 2;
    const std::string cut = whole.substr(0, dataStart + (eoi - dataStart) / 2) + whole.substr(eoi);
    EXPECT_FALSE(decodes(cut));
}
