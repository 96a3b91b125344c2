/*
 * Checks Base64, zlib packing and MD5, both through the CCEncode calls and, for Base64 and MD5,
 * through the Core::Encoding classes directly. Known vectors fix the exact output, and round trips
 * cover data with zero bytes in it. The rest pins down how failure looks to a caller: Base64 text
 * that is refused decodes to an empty string, while the zlib calls answer null. The tests release
 * none of the strings they are given; the fixture pops the autorelease pool after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCEncode/CCEncode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCString.h"

using namespace stage2d;

namespace {

class CCEncodeTest : public ::testing::Test {
protected:
    void TearDown() override { CCPoolManager::sharedPoolManager()->pop(); }

    // Takes a std::string so that the length travels with the data: zero bytes inside it are
    // encoded too, not taken as its end.
    static CCString* bytes(const std::string& s) { return CCString::create(s); }
};

TEST_F(CCEncodeTest, Base64Vectors)
{
    // RFC 4648, section 10, and bytes that are not text
    const struct {
        // A null `text` means there is no expected encoding to compare, only the round trip. As an
        // example of the vectors, "f" is 01100110: its first six bits are 25, 'Z', the last two
        // filled up with zeros are 32, 'g', and two '=' complete the group of four.
        std::string data;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {std::string("\0\xff\0", 3), "AP8A"},
        {std::string(100, '\xfb'), nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = CCEncode::EncodeBase64(bytes(c.data));
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // The case of 100 bytes matters here: it encodes to 34 groups of four, 136 characters,
        // long enough to show up an encoder that wraps its lines.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        CCString* decoded = CCEncode::DecodeBase64(text);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->text, c.data) << text;
    }
    EXPECT_EQ(CCEncode::EncodeBase64(nullptr), "");
}

TEST_F(CCEncodeTest, Base64DecodingIsStrict)
{
    // In turn: a length that is no multiple of four, a space, a trailing newline, a character
    // after the padding, too much padding, the URL alphabet, leftover bits that are not zero ('R'
    // is 010001, and its last four bits belong to no byte), and padding in the middle.
    for (const char* bad : {"YWI", "YW I=", "YWI=\n", "YQ=A", "Y===", "-_8=", "YR==", "Zg==Zg=="}) {
        CCString* decoded = CCEncode::DecodeBase64(bad);
        ASSERT_NE(decoded, nullptr) << bad;
        // Refused text gives an empty string, as empty text does, so the result alone does not
        // tell the two apart.
        EXPECT_EQ(decoded->length(), 0u) << bad;
    }
    EXPECT_EQ(CCEncode::DecodeBase64("YWI=")->text, "ab");

    Core::Encoding::Base64 base64;
    // Starts at a value no case yields, so the zero below proves that a failed Decode writes the
    // length too.
    unsigned int length = 99;
    EXPECT_EQ(base64.Decode("YW I=", &length), nullptr);
    EXPECT_EQ(length, 0u);
    const unsigned char* out = base64.Decode("YWJj", &length);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), length), "abc");
    // Encode appends to the object's text.
    base64.Encode(reinterpret_cast<const unsigned char*>("a"), 1);
    // Each call pads its own input, so the result is two encodings end to end, not the encoding of
    // "ab". The strict decoder refuses such text, as "Zg==Zg==" shows above.
    EXPECT_EQ(base64.Encode(reinterpret_cast<const unsigned char*>("b"), 1), "YQ==Yg==");
}

TEST_F(CCEncodeTest, ZlibRoundTripAndItsLimits)
{
    // Ten different digits give deflate nothing to shorten, and a zlib stream adds two header
    // bytes and a four-byte checksum. Null therefore also means that packing gained nothing, not
    // only that there was no input.
    EXPECT_EQ(CCEncode::EncodeZCompress(bytes("0123456789")), nullptr) << "not shorter than the input";
    EXPECT_EQ(CCEncode::EncodeZCompress(bytes("")), nullptr);
    EXPECT_EQ(CCEncode::EncodeZCompress(nullptr), nullptr);

    const std::string text(1000, 'a');
    CCString* packed = CCEncode::EncodeZCompress(bytes(text));
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packed->length(), 50u);
    // The low half, 8, names the deflate method; the high half, 7, a window of 32 KB.
    EXPECT_EQ(static_cast<unsigned char>(packed->text[0]), 0x78) << "a zlib stream";

    // The second argument is an upper limit on the unpacked size. Exactly 1000 bytes fit in 1000;
    // at 999 the answer is null, not a shortened text.
    CCString* unpacked = CCEncode::DecodeZCompress(packed, 1000);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->text, text);
    EXPECT_EQ(CCEncode::DecodeZCompress(packed, 5000)->text, text) << "more room is fine";
    EXPECT_EQ(CCEncode::DecodeZCompress(packed, 999), nullptr) << "one byte short";

    std::string damaged = packed->text;
    // The middle byte lies past the two header bytes, so the refusal has to come from the body or
    // the checksum.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_EQ(CCEncode::DecodeZCompress(bytes(damaged), 1000), nullptr);
    EXPECT_EQ(CCEncode::DecodeZCompress(bytes(packed->text.substr(0, 5)), 1000), nullptr);
    EXPECT_EQ(CCEncode::DecodeZCompress(bytes(""), 1000), nullptr);
    EXPECT_EQ(CCEncode::DecodeZCompress(nullptr, 1000), nullptr);
    // A size past the cap is refused before any room is taken.
    EXPECT_EQ(CCEncode::DecodeZCompress(packed, 0xFFFFFFFFu), nullptr);

    // Zero bytes survive both ways.
    const std::string binary = std::string(500, '\0') + "x" + std::string(500, '\0');
    CCString* packedBinary = CCEncode::EncodeZCompress(bytes(binary));
    ASSERT_NE(packedBinary, nullptr);
    EXPECT_EQ(CCEncode::DecodeZCompress(packedBinary, 1001)->text, binary);
}

TEST_F(CCEncodeTest, Md5Vectors)
{
    // RFC 1321, appendix A.5
    const struct {
        // As with Base64, the length counts and a null `digest` leaves only the size to check.
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), nullptr},
    };
    for (const auto& c : cases) {
        const std::string digest = CCEncode::EncodeMd5(c.text);
        // Sixteen bytes at two digits each. The digest of "a" starts with "0c", so dropping
        // leading zeros would show here as 31.
        EXPECT_EQ(digest.size(), 32u);
        if (c.digest) {
            EXPECT_EQ(digest, c.digest) << c.text;
        }
    }
    EXPECT_NE(CCEncode::EncodeMd5(std::string("a\0b", 3)), CCEncode::EncodeMd5("a")) << "bytes after a zero count";
    EXPECT_EQ(Core::Encoding::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    Core::Encoding::MD5 md5("abc");
    // GetDigest gives the raw bytes: the first is the "90" that opens the text form above.
    EXPECT_EQ(md5.GetDigest()[0], 0x90);
}

} // namespace
