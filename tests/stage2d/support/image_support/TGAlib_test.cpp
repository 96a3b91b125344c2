/*
 * Checks the TGA loader by building small images byte by byte and comparing the decoded pixels and
 * status with expected values. A Header holds the settings a test varies, tga() turns it and the
 * pixel data into file bytes, and load() in the fixture writes them to a temporary folder and
 * hands the path to tgaLoad. The fixture owns the resulting image and frees it on the next load()
 * or in TearDown, so a pointer to it must not be kept past either. The last test instead gives the
 * header parser and the row flip bytes straight from memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/image_support/TGAlib.h"

using namespace stage2d;

namespace {

typedef std::vector<unsigned char> Bytes;

// The defaults describe an uncompressed 2x2 image of 24 bits, stored bottom row first, which needs
// 12 data bytes: exactly kRow0 followed by kRow1.
struct Header {
    unsigned char type = 2;
    int width = 2;
    int height = 2;
    unsigned char bits = 24;
    unsigned char descriptor = 0;
    Bytes id;                  // ID field
    unsigned char mapType = 0; // 1: a colour map follows the ID field
    unsigned mapLength = 0;
    unsigned char mapBits = 0;
};

// Multi-byte fields go in low byte first. The data is appended without checking its length against
// the header, which is what lets tests build truncated files.
Bytes tga(const Header& h, const Bytes& data)
{
    Bytes out(18, 0);
    out[0] = static_cast<unsigned char>(h.id.size());
    out[1] = h.mapType;
    out[2] = h.type;
    out[5] = static_cast<unsigned char>(h.mapLength);
    out[6] = static_cast<unsigned char>(h.mapLength >> 8);
    out[7] = h.mapBits;
    out[12] = static_cast<unsigned char>(h.width);
    out[13] = static_cast<unsigned char>(h.width >> 8);
    out[14] = static_cast<unsigned char>(h.height);
    out[15] = static_cast<unsigned char>(h.height >> 8);
    out[16] = h.bits;
    out[17] = h.descriptor;
    out.insert(out.end(), h.id.begin(), h.id.end());
    if (h.mapType == 1) {
        // Entry sizes round up to whole bytes: 3 entries of 15 bits give 3 * ((15 + 7) / 8) = 6
        // filler bytes.
        out.insert(out.end(), h.mapLength * ((h.mapBits + 7) / 8), 0xCC);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

class TGATest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/stage2d_tga_XXXXXX";
        // mkdtemp fills in the X's in place, so the template has to be a writable array; dir keeps
        // its own copy of the name.
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        tgaDestroy(image);
        std::filesystem::remove_all(dir);
    }
    sImageTGA* load(const Bytes& bytes)
    {
        tgaDestroy(image);
        const std::string path = dir + "/image.tga";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before tgaLoad opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        image = tgaLoad(path.c_str());
        return image;
    }
    Bytes pixels() const
    {
        // Needs a loaded image whose pixels were read in full; the default header gives 2 * 2 * 3
        // = 12 bytes.
        const size_t n = static_cast<size_t>(image->width) * image->height * (image->bitsPerPixel / 8);
        return Bytes(image->pixels, image->pixels + n);
    }

    std::string dir;
    sImageTGA* image = nullptr;
};

// File rows, BGR: bottom row first unless the descriptor says top-down.
const Bytes kRow0 = {1, 2, 3, 4, 5, 6};
const Bytes kRow1 = {7, 8, 9, 10, 11, 12};
const Bytes kRow0RGB = {3, 2, 1, 6, 5, 4};
const Bytes kRow1RGB = {9, 8, 7, 12, 11, 10};

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_F(TGATest, BothOriginsComeOutBottomUpInRGBOrder)
{
    Header h;
    ASSERT_NE(load(tga(h, cat({kRow0, kRow1}))), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(image->type, 2);
    EXPECT_EQ(image->bitsPerPixel, 24);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->needsFlip, 0);
    EXPECT_EQ(pixels(), cat({kRow0RGB, kRow1RGB}));

    // The same file bytes now mean the opposite row order, so the expected rows swap. needsFlip is
    // still 0 because tgaLoad has already done the flip.
    h.descriptor = 0x20; // top-down
    ASSERT_NE(load(tga(h, cat({kRow0, kRow1}))), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(image->needsFlip, 0);
    EXPECT_EQ(pixels(), cat({kRow1RGB, kRow0RGB}));
}

TEST_F(TGATest, AlphaAndGreyPixels)
{
    Header h;
    h.width = 1;
    h.height = 1;
    h.bits = 32;
    ASSERT_NE(load(tga(h, {10, 20, 30, 40})), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    // Only blue and red trade places; the fourth byte, alpha, stays last.
    EXPECT_EQ(pixels(), (Bytes{30, 20, 10, 40}));

    h.type = 3;
    h.bits = 8;
    h.width = 3;
    h.height = 2;
    h.descriptor = 0x20;
    ASSERT_NE(load(tga(h, {1, 2, 3, 4, 5, 6})), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    // Grey pixels are single bytes with nothing to reorder, so only the two rows of three change
    // places.
    EXPECT_EQ(pixels(), (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST_F(TGATest, SkipsTheIdFieldAndColourMap)
{
    Header h;
    h.id = {'h', 'e', 'l', 'l', 'o'};
    h.mapType = 1;
    h.mapLength = 3;
    h.mapBits = 15; // two bytes per entry
    // Pixels start at byte 18 + 5 + 6 = 29; a loader that skipped too little would return ID or
    // 0xCC bytes as colours.
    ASSERT_NE(load(tga(h, cat({kRow0, kRow1}))), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(pixels(), cat({kRow0RGB, kRow1RGB}));
}

TEST_F(TGATest, RunLengthPacketsDecode)
{
    Header h;
    h.type = 10;
    h.width = 3;
    h.height = 2;
    // A run of 4 (spanning both rows), then 2 raw pixels.
    const Bytes data = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x83 repeats one pixel 4 times, 0x01 is followed by 2 literal pixels.
    ASSERT_NE(load(tga(h, data)), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(pixels(), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}));

    h.descriptor = 0x20;
    ASSERT_NE(load(tga(h, data)), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(pixels(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 3, 2, 1, 3, 2, 1, 3, 2, 1}));

    // A run longer than the image stops at the last pixel.
    h.descriptor = 0;
    // The ID byte also shifts the packets by one. 0xFF asks for 128 pixels where the image has
    // room for 6.
    h.id = {'x'};
    ASSERT_NE(load(tga(h, {0xFF, 1, 2, 3})), nullptr);
    EXPECT_EQ(image->status, TGA_OK);
    EXPECT_EQ(pixels(), cat({{3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {3, 2, 1}, {3, 2, 1}}));
}

TEST_F(TGATest, RejectsBadFiles)
{
    Header base;
    const Bytes body = cat({kRow0, kRow1});
    // Each change is applied to a copy, so base stays valid for the next case.
    auto with = [&](void (*change)(Header&)) {
        Header h = base;
        change(h);
        return h;
    };
    Header rle = with([](Header& h) { h.type = 10; });
    // Both sides are within 32767, but the pixels would take 30000 * 30000 * 4 = 3.6 billion bytes
    // while the file supplies a single packet.
    Header huge = with([](Header& h) {
        h.type = 10;
        h.width = 30000;
        h.height = 30000;
        h.bits = 32;
    });
    const Bytes fullHeader = tga(base, body);
    // The map takes 100 * 3 = 300 bytes; its case below keeps only 50 of them after the header.
    const Bytes longMap = tga(with([](Header& h) {
                                  h.mapType = 1;
                                  h.mapLength = 100;
                                  h.mapBits = 24;
                              }),
                              body);

    const struct {
        const char* what;
        Bytes file;
        int status;
    } cases[] = {
        {"colour-mapped", tga(with([](Header& h) { h.type = 1; }), body), TGA_ERROR_INDEXED_COLOR},
        {"run-length grey", tga(with([](Header& h) { h.type = 11; }), body), TGA_ERROR_UNSUPPORTED_TYPE},
        {"run-length colour-mapped", tga(with([](Header& h) { h.type = 9; }), body), TGA_ERROR_UNSUPPORTED_TYPE},
        {"no image", tga(with([](Header& h) { h.type = 0; }), body), TGA_ERROR_UNSUPPORTED_TYPE},
        {"zero width", tga(with([](Header& h) { h.width = 0; }), body), TGA_ERROR_MEMORY},
        {"zero height", tga(with([](Header& h) { h.height = 0; }), body), TGA_ERROR_MEMORY},
        {"width past 32767", tga(with([](Header& h) { h.width = 0x8002; }), body), TGA_ERROR_MEMORY},
        {"pixels under 8 bits", tga(with([](Header& h) { h.bits = 4; }), body), TGA_ERROR_MEMORY},
        {"short header", Bytes(fullHeader.begin(), fullHeader.begin() + 17), TGA_ERROR_MEMORY},
        {"empty file", Bytes(), TGA_ERROR_MEMORY},
        {"pixels one byte short", tga(base, Bytes(body.begin(), body.end() - 1)), TGA_ERROR_READING_FILE},
        {"no pixels", tga(base, {}), TGA_ERROR_READING_FILE},
        {"ID field past the end", tga(with([](Header& h) { h.id = Bytes(200, 'i'); }), {}), TGA_ERROR_READING_FILE},
        {"colour map past the end", Bytes(longMap.begin(), longMap.begin() + 18 + 50), TGA_ERROR_READING_FILE},
        {"run-length data ends mid-packet", tga(rle, {0x03, 1, 2, 3, 4, 5, 6}), TGA_ERROR_READING_FILE},
        {"run-length data ends before a packet", tga(rle, {0x81, 1, 2, 3}), TGA_ERROR_READING_FILE},
        {"run-length run without its pixel", tga(rle, {0x81, 1, 2, 3, 0x80}), TGA_ERROR_READING_FILE},
        {"run-length size far beyond the data", tga(huge, {0xFF, 1, 2, 3, 4}), TGA_ERROR_READING_FILE},
    };
    for (const auto& c : cases) {
        // A file that opens but can't be decoded still yields an image, which carries the error
        // status and has to be freed like a good one.
        ASSERT_NE(load(c.file), nullptr) << c.what;
        EXPECT_EQ(image->status, c.status) << c.what;
    }
}

TEST_F(TGATest, MissingFileGivesNull)
{
    EXPECT_EQ(tgaLoad((dir + "/none.tga").c_str()), nullptr);
    // load() depends on null being accepted here, as image is null before the first load.
    tgaDestroy(nullptr);
}

TEST_F(TGATest, HeaderAndFlipOnTheirOwn)
{
    Header h;
    h.descriptor = 0x20;
    h.width = 1;
    h.height = 3;
    h.bits = 8;
    const Bytes file = tga(h, {});
    sImageTGA info{};
    // One byte short of the 18-byte header is refused; the next call passes exactly 18, with no
    // pixels behind them.
    EXPECT_FALSE(tgaLoadHeader(file.data(), 17, &info));
    ASSERT_TRUE(tgaLoadHeader(file.data(), file.size(), &info));
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 3);
    // Parsing the header only records that a flip is due; tgaFlipImage performs it and clears the
    // mark.
    EXPECT_EQ(info.needsFlip, 1);

    unsigned char rows[] = {1, 2, 3};
    // The pixels live on the stack, so info must not go to tgaDestroy.
    info.pixels = rows;
    tgaFlipImage(&info);
    EXPECT_EQ(info.needsFlip, 0);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(rows[2], 1);
}

} // namespace
