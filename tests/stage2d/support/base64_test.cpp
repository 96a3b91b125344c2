/*
 * Tests the Base64 encoder and its decoders: a lenient one that skips foreign bytes, a strict one
 * that refuses them, and a low-level one that writes into the caller's buffer. The local encode()
 * is a separate reference implementation, used to build decoder input and to check the library's
 * encoder. The local decode() wraps the lenient decoder, copies its result into a string and frees
 * the buffer. Tables cover the odd inputs, and loops over generated data cover lengths and byte
 * values.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"

using namespace stage2d;

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit indexes, highest first. "ABC" is
// 0x414243, which splits into 16, 20, 9, 3 and gives "QUJD". With pad false the trailing '=' are
// left off, which produces the partial groups the lenient decoder has to handle.
std::string encode(const std::string& in, bool pad)
{
    std::string out;
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        // The casts matter where char is signed: a byte above 127 would otherwise be sign-extended
        // and overwrite the bits of its neighbours.
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int s = 18; s >= 0; s -= 6) {
            out += kAlphabet[(v >> s) & 63];
        }
    }
    const size_t rest = in.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits. One leftover byte gives two characters and two
        // leftover bytes give three: "A" becomes 0x410000, indexes 16 and 16, or "QQ".
        const unsigned v = (unsigned char)in[i] << 16 | (rest > 1 ? (unsigned char)in[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (rest > 1) {
            out += kAlphabet[(v >> 6) & 63];
        }
        if (pad) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

// The buffer's presence is kept apart from the length because both an empty success and an error
// report length 0; only the error has no buffer.
struct Decoded {
    int length;
    bool haveBuffer;
    std::string bytes;
};

Decoded decode(const std::string& text)
{
    // Starting from a non-null value shows that the decoder sets the pointer itself, also on
    // failure.
    unsigned char* out = reinterpret_cast<unsigned char*>(1); // must be overwritten
    const int n = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<unsigned int>(text.size()), &out);
    // The bytes are copied with an explicit length, since decoded data may contain zeros, and
    // before the buffer is freed.
    Decoded d{n, out != nullptr, out ? std::string(reinterpret_cast<char*>(out), n) : std::string()};
    // The caller owns the buffer, which must be released with delete[]. After an error the pointer
    // is null and this does nothing.
    delete[] out;
    return d;
}

TEST(Base64, DecodesPaddedUnpaddedAndInvalidInput)
{
    // An unpadded partial group is dropped without an error, whereas a lone character followed by
    // a pad fails the whole input, even after a complete group as in "QUJDR=".
    const struct {
        const char* what;
        std::string in;
        bool ok;
        std::string out;
    } cases[] = {
        {"full group", "QUJD", true, "ABC"},
        {"one pad", "QUI=", true, "AB"},
        {"two pads", "QQ==", true, "A"},
        {"two groups", "QUJDRA==", true, "ABCD"},
        {"single character before pad is an error", "Q===", false, ""},
        {"five characters then pad is an error", "QUJDR=", false, ""},
        {"unpadded partial group is dropped", "QUI", true, ""},
        {"unpadded partial group after a full one", "QUJDRA", true, "ABC"},
        {"line breaks and spaces are skipped", "QU\r\nJ D\n", true, "ABC"},
        {"other bytes are skipped", std::string("Q*U\0J-D", 7), true, "ABC"},
        {"pad ends the input", "QUJD=QUJD", true, "ABC"},
        {"empty", "", true, ""},
        {"only padding", "====", true, ""},
        {"all bits", "/+/+", true, "\xFF\xEF\xFE"},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.in);
        if (c.ok) {
            EXPECT_TRUE(d.haveBuffer) << c.what;
            EXPECT_EQ(d.length, static_cast<int>(c.out.size())) << c.what;
            EXPECT_EQ(d.bytes, c.out) << c.what;
        } else {
            EXPECT_EQ(d.length, 0) << c.what;
            EXPECT_FALSE(d.haveBuffer) << c.what;
        }
    }
}

TEST(Base64, RoundTripsEveryLengthAndByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    for (size_t n = 0; n <= all.size(); ++n) {
        // Takes the last n bytes, so the starting byte value shifts with the length and n = 256
        // covers every value.
        const std::string data = all.substr(256 - n);
        EXPECT_EQ(decode(encode(data, true)).bytes, data) << n;
        // Without padding only whole groups survive.
        EXPECT_EQ(decode(encode(data, false)).bytes, data.substr(0, n / 3 * 3)) << n;
    }
}

TEST(Base64, EncodesPaddedWithoutLineBreaks)
{
    EXPECT_EQ([] { std::string s; base64Encode(reinterpret_cast<const unsigned char*>("abc"), 3, s); return s; }(),
              "YWJj");
    // The encoder appends to its output string instead of replacing it, so the prefix must
    // survive.
    std::string appended = "x:";
    base64Encode(reinterpret_cast<const unsigned char*>("ab"), 2, appended);
    EXPECT_EQ(appended, "x:YWI=");

    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // Each length reads from a different place. At n = 64 the slice is bytes 192 to 255, the very
    // end of the data, so a larger limit would run past it.
    for (size_t n = 0; n <= 64; ++n) {
        const std::string data = all.substr(n * 3, n);
        std::string text;
        base64Encode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(n), text);
        EXPECT_EQ(text, encode(data, true)) << n;
    }
}

TEST(Base64, StrictDecoderRejectsWhatTheLenientOneSkips)
{
    // The last two rows differ from valid text only in bits that decode to nothing: 'R' is 010001
    // where the final four bits must be 0, and 'J' is 001001 where the final two must be.
    // Accepting them would let several texts decode to the same bytes.
    const struct {
        const char* what;
        std::string in;
        bool ok;
        std::string out;
    } cases[] = {
        {"empty", "", true, ""},
        {"full group", "YWJj", true, "abc"},
        {"one pad", "YWI=", true, "ab"},
        {"two pads", "YQ==", true, "a"},
        {"two groups", "YWJjZA==", true, "abcd"},
        {"all bits", "/+/+", true, "\xFF\xEF\xFE"},
        {"zero bytes inside", "AAAA", true, std::string(3, '\0')},
        {"length not a multiple of 4", "YWI", false, ""},
        {"space", "YW I=", false, ""},
        {"line break", "YWJj\nYWJj", false, ""},
        {"URL-safe characters", "-_-_", false, ""},
        {"byte above 127", "YWJ\xC3", false, ""},
        {"zero byte", std::string("YW\0j", 4), false, ""},
        {"two characters need two pads", "YQ=A", false, ""},
        {"one character before the pad", "Y===", false, ""},
        {"only padding", "====", false, ""},
        {"pad in the middle", "YQ==YWJj", false, ""},
        {"padding a whole group", "YWJj====", false, ""},
        {"unused bits of a two-character group", "YR==", false, ""},
        {"unused bits of a three-character group", "YWJ=", false, ""},
    };
    for (const auto& c : cases) {
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = base64DecodeStrict(reinterpret_cast<const unsigned char*>(c.in.data()),
                                         static_cast<unsigned int>(c.in.size()), &out);
        if (c.ok) {
            ASSERT_NE(out, nullptr) << c.what;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.what;
        } else {
            // Strict failure is -1, unlike the lenient decoder's 0, so it can't be mistaken for an
            // empty result.
            EXPECT_EQ(n, -1) << c.what;
            EXPECT_EQ(out, nullptr) << c.what;
        }
        delete[] out;
    }

    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // Steps of 7 move the remainder modulo 3 by one each time, so the texts alternate between no,
    // two and one pads.
    for (size_t n = 0; n <= all.size(); n += 7) {
        const std::string data = all.substr(256 - n);
        const std::string text = encode(data, true);
        unsigned char* out = nullptr;
        const int len = base64DecodeStrict(reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<unsigned int>(text.size()), &out);
        // Stops the test on a wrong length, because a negative one must not reach the string
        // constructor below.
        ASSERT_EQ(len, static_cast<int>(n));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), data);
        delete[] out;
    }
}

TEST(Base64, LowLevelDecoderReportsLengthAndErrors)
{
    unsigned char out[8] = {};
    // A value the decoder can't produce here, to prove that the length is written.
    unsigned int len = 99;
    EXPECT_EQ(_base64Decode(reinterpret_cast<const unsigned char*>("QUJD"), 4, out, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
    // The status is 0 for success and 1 for an error. Here 'R' stands alone before the padding,
    // and six bits can't form a byte.
    EXPECT_EQ(_base64Decode(reinterpret_cast<const unsigned char*>("QUJDR==="), 8, out, &len), 1);
}

} // namespace
