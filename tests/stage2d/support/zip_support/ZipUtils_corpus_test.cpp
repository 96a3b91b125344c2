/*
 * Decodes real asset files from the corpus and checks the sizes and a few identifying bytes of the
 * results. Map and plist tests read the file as text, cut the base64 out with between, decode it
 * and pass the bytes to the in-memory inflater; texture tests hand the path straight to the file
 * inflaters. The two routes differ in ownership: buffers from the file calls are released with
 * free, those from the memory calls with delete[].
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/base64.h"
#include "support/zip_support/ZipUtils.h"
#include "support/CorpusFile.h"

using namespace stage2d;

namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Text between the first `open` (after the end of that tag) and `close`.
std::string between(const std::string& text, const std::string& open, const std::string& close)
{
    size_t a = text.find(open);
    if (a == std::string::npos) {
        return std::string();
    }
    // Callers pass the tag without its closing bracket, such as "<data", so attributes like an
    // encoding are skipped along with it.
    a = text.find('>', a) + 1;
    const size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

std::vector<unsigned char> decodeBase64(const std::string& text)
{
    unsigned char* out = nullptr;
    const int n = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<unsigned int>(text.size()), &out);
    // The decoder's array belongs to the caller, so it is copied into the vector before delete[].
    std::vector<unsigned char> bytes(out, out + n);
    delete[] out;
    return bytes;
}

TEST(ZipCorpus, CCZTextureInflatesToItsHeaderLength)
{
    unsigned char* out = nullptr;
    const int n = ZipUtils::ccInflateCCZFile(corpusFile("pvr/untp-ccz/normal.pvr.ccz").c_str(), &out);
    // An assertion, since a failed inflate leaves no buffer for memcmp to read.
    ASSERT_EQ(n, 0x1184E4);
    EXPECT_EQ(memcmp(out, "PVR\x03", 4), 0);
    free(out);
}

TEST(ZipCorpus, EncipheredCCZIsRefused)
{
    // A non-null start value shows that the refusal itself clears the pointer.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZipUtils::ccInflateCCZFile(corpusFile("pvr/untp-ccz/protection.pvr.ccz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST(ZipCorpus, GzipTextureInflates)
{
    unsigned char* out = nullptr;
    const int n = ZipUtils::ccInflateGZipFile(corpusFile("pvr/sparrow/logo_rect.pvr.gz").c_str(), &out);
    ASSERT_EQ(n, 87432);
    EXPECT_EQ(memcmp(out + 44, "PVR!", 4), 0); // version 2 tag
    free(out);
}

TEST(ZipCorpus, TileLayersDecodeAlikeInEveryEncoding)
{
    const std::vector<unsigned char> plain =
        decodeBase64(between(readText(corpusFile("tmx/rs-tiled/tiled_base64.tmx")), "<data", "</data>"));
    // 100 by 100 tiles of four bytes each give 40000 bytes, the reference for both packed maps.
    ASSERT_EQ(plain.size(), 100u * 100u * 4u);

    for (const char* file : {"tmx/rs-tiled/tiled_base64_gzip.tmx", "tmx/rs-tiled/tiled_base64_zlib.tmx"}) {
        const std::vector<unsigned char> packed =
            decodeBase64(between(readText(corpusFile(file)), "<data", "</data>"));
        ASSERT_FALSE(packed.empty()) << file;
        unsigned char* tiles = nullptr;
        // One call takes both the gzip and the zlib map, so the wrapper has to be recognised from
        // the data.
        const int n = ZipUtils::ccInflateMemoryWithHint(packed.data(), static_cast<unsigned int>(packed.size()),
                                                        &tiles, 100 * 100 * 4);
        ASSERT_EQ(n, static_cast<int>(plain.size())) << file;
        EXPECT_TRUE(std::vector<unsigned char>(tiles, tiles + n) == plain) << file;
        delete[] tiles;
    }
}

TEST(ZipCorpus, ParticleTextureDataDecodes)
{
    const std::string plist = readText(corpusFile("particles/zame/duman-2.plist"));
    const size_t key = plist.find("<key>textureImageData</key>");
    ASSERT_NE(key, std::string::npos);
    // Cutting the text at the key first makes the next string element the value of that key.
    const std::vector<unsigned char> packed = decodeBase64(between(plist.substr(key), "<string", "</string>"));
    ASSERT_FALSE(packed.empty());
    unsigned char* image = nullptr;
    const int n = ZipUtils::ccInflateMemory(packed.data(), static_cast<unsigned int>(packed.size()), &image);
    ASSERT_EQ(n, 110650);
    EXPECT_EQ(memcmp(image, "MM\0*", 4), 0); // big-endian TIFF
    delete[] image;
}

} // namespace
