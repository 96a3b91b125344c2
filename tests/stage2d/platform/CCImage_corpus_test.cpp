/*
 * Runs CCImage's decoders over a directory of PNG, JPEG and WebP samples whose path the build
 * supplies in STAGE2D_CORPUS_DIR. Files that should load are compared with the size in their
 * header, with a twin stored another way, or with a reference PNG loaded through the same class.
 * Damaged files must be refused, and in AddressSanitizer builds a malloc hook also checks that no
 * single allocation during the load reaches 64 MiB. Several tests count the files they handled, so
 * that a missing or empty directory does not pass for success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime supplies this function. It has the first hook called for allocations and
// the second for frees, throughout the process.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onMalloc)(const volatile void*, size_t), void (*onFree)(const volatile void*));
#define STAGE2D_WATCH_ALLOCATIONS 1
#endif

#include "platform/CCImage.h"
#include "platform/linux/CCImageDecoder.h"
#include "stage2d/platform/ImageFixtures.h"

using namespace stage2d;

namespace {

const std::string kCorpus = STAGE2D_CORPUS_DIR;

// Returns bare names, sorted because readdir promises no order. A name must be longer than the
// suffix, so a file called just ".png" is left out. A directory that cannot be opened gives an
// empty list and no failure.
std::vector<std::string> listDir(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // The conditional ends the loop at once for a null directory, so readdir is never called with
    // one.
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    if (d) {
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The image comes back even when loading failed, so look at *ok before using it. ok must not be
// null.
std::unique_ptr<CCImage> load(const std::string& path, bool* ok,
                              CCImage::EImageFormat fmt = CCImage::kFmtUnKnown)
{
    std::unique_ptr<CCImage> image(new CCImage());
    *ok = image->initWithImageFile(path.c_str(), fmt);
    return image;
}

// Width and height from a PNG's IHDR, read independently of the decoder.
bool pngHeaderSize(const std::string& path, int* w, int* h)
{
    fixtures::Bytes data = fixtures::readFile(path);
    // The width lies in bytes 16 to 19 and the height in 20 to 23, after 8 bytes of signature, 4
    // of chunk length and 4 of chunk type. This holds for files whose first chunk is the IHDR.
    if (data.size() < 24) {
        return false;
    }
    // PNG stores its numbers with the highest byte first: 00 00 01 40 is 1 * 256 + 64 = 320.
    auto be32 = [&](size_t o) {
        return (data[o] << 24) | (data[o + 1] << 16) | (data[o + 2] << 8) | data[o + 3];
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

// Mean and largest absolute difference between corresponding bytes, on the scale of 0 to 255.
struct Diff {
    double mean = 0;
    int max = 0;
};

// Per-channel difference of two images of equal size, over RGBA.
Diff compare(CCImage* a, CCImage* b)
{
    Diff d;
    // The length is taken from a alone and b is read just as far, so callers must first assert
    // that width and height agree. Empty images give a mean of 0 instead of a division by zero.
    const int n = a->getDataLen();
    long total = 0;
    for (int i = 0; i < n; ++i) {
        int v = std::abs(a->getData()[i] - b->getData()[i]);
        total += v;
        d.max = std::max(d.max, v);
    }
    d.mean = n ? static_cast<double>(total) / n : 0;
    return d;
}

// Largest single allocation made while a watch is on: a header that claims
// a huge picture or chunk must not make the decoder allocate for it.
size_t s_largestAllocation = 0;
// The hook sees the allocations of the whole process; this flag narrows the measurement to the
// load itself.
bool s_watching = false;

#ifdef STAGE2D_WATCH_ALLOCATIONS
// Only compares and stores: an allocation made in here would call the hook again.
void onMalloc(const volatile void*, size_t size)
{
    if (s_watching && size > s_largestAllocation) {
        s_largestAllocation = size;
    }
}
// Does nothing; it is there because the hooks are installed as a pair.
void onFree(const volatile void*)
{
}
#endif

void expectFailsCleanly(const std::string& path)
{
#ifdef STAGE2D_WATCH_ALLOCATIONS
    // The initialiser of a local static runs on the first call only, so the hooks are installed
    // once however many files are tested.
    static bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)hooked;
#endif
    s_largestAllocation = 0;
    s_watching = true;
    bool ok = true;
    auto image = load(path, &ok);
    // Turned off before the checks, whose failure messages allocate memory of their own.
    s_watching = false;
    EXPECT_FALSE(ok) << path;
    // 64u << 20 is 67,108,864 bytes. In a build without the hooks the recorded size stays 0 and
    // this check holds for any file.
    EXPECT_LT(s_largestAllocation, 64u << 20) << path;
}

// Files a decoder may accept or refuse; either way cleanly and, when
// accepted, with a sane picture.
void expectNoCrash(const std::string& path)
{
    bool ok = false;
    auto image = load(path, &ok);
    if (ok) {
        EXPECT_GT(image->getWidth(), 0) << path;
        EXPECT_GT(image->getHeight(), 0) << path;
        EXPECT_NE(nullptr, image->getData()) << path;
    }
}

} // namespace

TEST(CCImageCorpus, PngSuiteValidFilesLoadAtTheirHeaderSize)
{
    const std::string dir = kCorpus + "/png/pngsuite/";
    int loaded = 0;
    for (const std::string& name : listDir(dir, ".png")) {
        // PngSuite starts the names of its deliberately corrupt files with x; they are covered by
        // the test of malformed files.
        if (name[0] == 'x') {
            continue;
        }
        int w = 0, h = 0;
        ASSERT_TRUE(pngHeaderSize(dir + name, &w, &h)) << name;
        bool ok = false;
        auto image = load(dir + name, &ok, CCImage::kFmtPng);
        ASSERT_TRUE(ok) << name;
        EXPECT_EQ(w, image->getWidth()) << name;
        EXPECT_EQ(h, image->getHeight()) << name;
        ++loaded;
    }
    EXPECT_GT(loaded, 150);
}

TEST(CCImageCorpus, PngSuiteInterlacedFilesMatchTheirNonInterlacedTwins)
{
    const std::string dir = kCorpus + "/png/pngsuite/";
    int pairs = 0;
    for (const std::string& name : listDir(dir, ".png")) {
        // basi0g01.png / basn0g01.png, s05i3p02.png / s05n3p02.png ...
        size_t pos = name.find('i');
        // In both families the i for interlaced stands at index 3. find gives the first i, so a
        // name with an earlier one, or with none, does not match and is skipped.
        if (!((name.compare(0, 3, "bas") == 0 && pos == 3) || (name[0] == 's' && pos == 3))) {
            continue;
        }
        std::string twin = name;
        twin[pos] = 'n';
        bool ok1 = false, ok2 = false;
        auto inter = load(dir + name, &ok1);
        auto plain = load(dir + twin, &ok2);
        ASSERT_TRUE(ok1 && ok2) << name;
        ASSERT_EQ(plain->getWidth(), inter->getWidth());
        ASSERT_EQ(plain->getHeight(), inter->getHeight());
        // Interlacing changes the order in which pixels are stored and not their values, so the
        // match must be exact. The size checks above make the length of plain valid for both
        // buffers.
        EXPECT_EQ(0, memcmp(plain->getData(), inter->getData(), plain->getDataLen())) << name;
        EXPECT_EQ(plain->isPremultipliedAlpha(), inter->isPremultipliedAlpha()) << name;
        ++pairs;
    }
    EXPECT_GT(pairs, 30);
}

TEST(CCImageCorpus, PngAlphaKindsAreFlaggedPremultiplied)
{
    const std::string dir = kCorpus + "/png/";
    // In these PngSuite names the digit after n is the PNG colour type: 4 and 6 carry an alpha
    // channel, while 0, 2 and 3 do not. The tb files and the tp1 file get their transparency from
    // a tRNS chunk instead, and tp0n2c08 has none.
    struct {
        const char* file;
        bool premultiplied;
    } cases[] = {
        {"pngsuite/basn6a08.png", true},   {"pngsuite/basn4a16.png", true},
        {"pngsuite/tbbn3p08.png", true},   {"pngsuite/tbrn2c08.png", true},
        {"pngsuite/tp1n3p08.png", true},   {"pngsuite/tp0n2c08.png", false},
        {"pngsuite/basn2c08.png", false},  {"pngsuite/basn3p08.png", false},
        {"pngsuite/basn0g16.png", false},  {"testpngs/rgb-alpha-8-sRGB.png", true},
    };
    for (auto& c : cases) {
        bool ok = false;
        auto image = load(dir + c.file, &ok);
        ASSERT_TRUE(ok) << c.file;
        EXPECT_EQ(c.premultiplied, image->isPremultipliedAlpha()) << c.file;
        if (c.premultiplied) {
            for (int i = 0; i < image->getWidth() * image->getHeight(); ++i) {
                const unsigned char* p = image->getData() + i * 4;
                // Multiplying by alpha can't leave a colour above the alpha: white at alpha 128
                // becomes 128. A colour of 255 beside an alpha of 128 would show that the flag is
                // set on straight data.
                ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << c.file << " pixel " << i;
            }
        }
    }
}

TEST(CCImageCorpus, PngOtherValidAndUnusualFilesLoad)
{
    const std::string dir = kCorpus + "/png/";
    // Files from the broken directory are among these, so its name does not tell whether a file
    // has to be refused.
    const char* files[] = {
        "testpngs/palette-8-tRNS.png", "testpngs/palette-1-tRNS.png", "testpngs/gray-8-tRNS.png",
        "testpngs/gray-16-tRNS.png", "testpngs/rgb-8-tRNS.png", "testpngs/rgb-16-tRNS.png",
        "testpngs/gray-alpha-16-linear.png", "testpngs/rgb-alpha-8-sRGB.png",
        "testpngs/palette-4-1.8-tRNS.png", "testpngs/cicp-display-p3_reencoded.png",
        "broken/issue403.png", "broken/acid2.png", "broken/libpng_empty_ancillary_chunks.png",
    };
    for (const char* file : files) {
        int w = 0, h = 0;
        ASSERT_TRUE(pngHeaderSize(dir + file, &w, &h)) << file;
        bool ok = false;
        auto image = load(dir + file, &ok);
        ASSERT_TRUE(ok) << file;
        EXPECT_EQ(w, image->getWidth()) << file;
        EXPECT_EQ(h, image->getHeight()) << file;
    }
}

TEST(CCImageCorpus, PngMalformedFilesFailCleanly)
{
    const std::string suite = kCorpus + "/png/pngsuite/";
    for (const std::string& name : listDir(suite, ".png")) {
        if (name[0] == 'x') {
            expectFailsCleanly(suite + name);
        }
    }
    // Listed by name instead of scanned, because the directory also holds files that must load and
    // files for which either outcome is accepted.
    const std::string broken = kCorpus + "/png/broken/";
    for (const char* file : {"x_consecutive_idat.png", "x_ihdr_missing.png", "x_image-issue1075.png",
                             "x_interlaced_chck.png", "x_issue214.png", "x_issue230_0.png",
                             "x_unexpected_eof.png", "libpng_badadler.png", "libpng_badcrc.png",
                             "libpng_huge_IDAT.png", "libpng_huge_iCCP_chunk.png",
                             "libpng_huge_tEXt_chunk.png", "libpng_huge_zTXt_chunk.png",
                             "libpng_bad_iCCP.png"}) {
        expectFailsCleanly(broken + file);
    }
    // Out-of-range palette indices: decoders differ; no crash either way.
    for (const char* file : {"invalid_palette_index.png", "libpng_badpal_small-palette-1.png",
                             "libpng_badpal_test-palette-8.png",
                             "libpng_badpal_regression-palette-8.png"}) {
        expectNoCrash(broken + file);
    }
}

TEST(CCImageCorpus, JpegFilesMatchTheirReferenceDecodes)
{
    const std::string dir = kCorpus + "/jpeg/";
    int compared = 0;
    // The references drive the loop, so a JPEG without an .expected.png beside it is not compared
    // here.
    for (const std::string& ref : listDir(dir, ".expected.png")) {
        // Swaps the ending: cat.expected.png leads to cat.jpg.
        const std::string name = ref.substr(0, ref.size() - strlen(".expected.png")) + ".jpg";
        if (name == "partial_progressive.jpg") {
            continue;  // its data runs out: refused below
        }
        bool ok = false, refOk = false;
        auto image = load(dir + name, &ok, CCImage::kFmtJpg);
        auto expected = load(dir + ref, &refOk, CCImage::kFmtPng);
        ASSERT_TRUE(ok) << name;
        ASSERT_TRUE(refOk) << ref;
        ASSERT_EQ(expected->getWidth(), image->getWidth()) << name;
        ASSERT_EQ(expected->getHeight(), image->getHeight()) << name;
        EXPECT_FALSE(image->isPremultipliedAlpha());
        Diff d = compare(image.get(), expected.get());
        // JPEG decoders may round differently in the inverse transform and the colour conversion,
        // so a mean is bounded instead of asking for equal bytes. Alpha counts too: where it
        // agrees, 3.0 over four channels is 4.0 over the three colours.
        EXPECT_LT(d.mean, 3.0) << name << " max " << d.max;
        ++compared;
    }
    EXPECT_GE(compared, 14);
}

TEST(CCImageCorpus, JpegOtherValidFilesLoad)
{
    const std::string dir = kCorpus + "/jpeg/";
    // The sizes are written out because pngHeaderSize reads PNG headers only.
    struct {
        const char* file;
        int w, h;
    } cases[] = {
        {"libjpegturbo_testorig.jpg", 227, 149},
        {"libjpegturbo_testimgint.jpg", 227, 149},
        {"libjpegturbo_testimgari.jpg", 227, 149},
        {"progressive_cat.jpg", 320, 240},
        {"exif_orientation_portrait_2.jpg", 113, 150}, // the stored raster, not rotated
    };
    for (auto& c : cases) {
        bool ok = false;
        auto image = load(dir + c.file, &ok);
        ASSERT_TRUE(ok) << c.file;
        EXPECT_EQ(c.w, image->getWidth()) << c.file;
        EXPECT_EQ(c.h, image->getHeight()) << c.file;
    }
}

TEST(CCImageCorpus, JpegMalformedFilesFailCleanly)
{
    const std::string dir = kCorpus + "/jpeg/";
    for (const char* file : {"bad_empty.jpg", "bad_missing-sof.jpg", "bad_missing-sos.jpg",
                             "bad_invalid-dimensions.jpg", "bad_null_height.jpg", "bad_max_size.jpg",
                             "bad_derive-huffman-codes-overflow.jpg",
                             "bad_missing-frame-image-1410.jpg", "bad_oss-fuzz-36829.jpeg",
                             "lossless_sof3_sel1.jpg",
                             // a scan's data ends before its blocks do: the rest
                             // of the picture would be made up
                             "partial_progressive.jpg"}) {
        expectFailsCleanly(dir + file);
    }
    // libjpeg recovers from the predictor overflow; 12-bit samples are
    // beyond the 8-bit decoder.
    expectNoCrash(dir + "bad_dc-predictor-overflow.jpg");
    expectNoCrash(dir + "libjpegturbo_monkey12.jpg");
}

TEST(CCImageCorpus, WebpFilesMatchTheirReferenceDecodesWithStraightAlpha)
{
    const std::string dir = kCorpus + "/webp/";
    int compared = 0;
    for (const std::string& name : listDir(dir, ".webp")) {
        if (name == "animated_lossless.webp") {
            continue;
        }
        // Drops the 5 characters of ".webp" to find the reference of the same name.
        const std::string ref = name.substr(0, name.size() - 5) + ".expected.png";
        bool ok = false, refOk = false;
        auto image = load(dir + name, &ok, CCImage::kFmtWebp);
        auto expected = load(dir + ref, &refOk, CCImage::kFmtPng);
        ASSERT_TRUE(ok) << name;
        ASSERT_TRUE(refOk) << ref;
        ASSERT_EQ(expected->getWidth(), image->getWidth()) << name;
        ASSERT_EQ(expected->getHeight(), image->getHeight()) << name;
        EXPECT_FALSE(image->isPremultipliedAlpha()) << name;
        // The reference went through the premultiplying PNG path.
        if (expected->isPremultipliedAlpha()) {
            // Brings both pictures to the same form before comparing, by changing image in place.
            // A straight pixel of (200, 0, 0, 128) becomes about (100, 0, 0, 128); left alone it
            // would differ from a correct reference by about 100 in red.
            premultiplyRGBA(image->getData(), static_cast<size_t>(image->getWidth()) * image->getHeight());
        }
        Diff d = compare(image.get(), expected.get());
        EXPECT_LT(d.mean, 1.0) << name << " max " << d.max;
        ++compared;
    }
    EXPECT_GE(compared, 6);
    // Animation is beyond a still-image decoder: refused cleanly.
    expectNoCrash(dir + "animated_lossless.webp");
}

TEST(CCImageCorpus, CgbiFilesDecodeLikeTheirStandardTwins)
{
    const std::string dir = kCorpus + "/png/cgbi/";
    int compared = 0;
    for (const std::string& name : listDir(dir, ".png")) {
        if (name.compare(0, 7, "iphone_") != 0) {
            continue;
        }
        int w = 0, h = 0;
        // Here this shows only that the file can be read and has at least 24 bytes. The dimensions
        // are checked against the reference decode below.
        ASSERT_TRUE(pngHeaderSize(dir + name, &w, &h));
        bool ok = false;
        auto image = load(dir + name, &ok, CCImage::kFmtPng);
        ASSERT_TRUE(ok) << name;
        EXPECT_TRUE(image->isPremultipliedAlpha()) << name;
        bool refOk = false;
        // The 7 characters of "iphone_" give way to "expected_", so iphone_bgwn6a08.png is
        // compared with expected_bgwn6a08.png.
        auto expected = load(dir + "expected_" + name.substr(7), &refOk);
        if (!refOk) {
            continue; // no reference decode for this one
        }
        ASSERT_EQ(expected->getWidth(), image->getWidth()) << name;
        ASSERT_EQ(expected->getHeight(), image->getHeight()) << name;
        Diff d = compare(image.get(), expected.get());
        // The CgBI form stores colours already multiplied by alpha and rounded, while a standard
        // twin is multiplied on loading, so the two can differ slightly in rounding.
        EXPECT_LE(d.max, 2) << name << " mean " << d.mean;
        ++compared;
    }
    EXPECT_GE(compared, 6);

    // Damaged copies still fail cleanly.
    fixtures::Bytes data = fixtures::readFile(dir + "iphone_bgwn6a08.png");
    // 16 bytes end just before the data of the first chunk, and 40 and the half cut fall further
    // in. The last cut drops a single byte from the end, so a file that is complete but for that
    // byte must be refused as well.
    for (size_t cut : {size_t(16), size_t(40), data.size() / 2, data.size() - 1}) {
        CCImage image;
        EXPECT_FALSE(image.initWithImageData(data.data(), static_cast<int>(cut), CCImage::kFmtPng)) << cut;
    }
    fixtures::Bytes bad = data;
    // XOR with 0x55 flips four bits, so the byte is sure to change. A byte altered in the data of
    // a chunk no longer agrees with the CRC of that chunk.
    bad[bad.size() / 2] ^= 0x55;
    CCImage corrupt;
    EXPECT_FALSE(corrupt.initWithImageData(bad.data(), static_cast<int>(bad.size()), CCImage::kFmtPng));
}
