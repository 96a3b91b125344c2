#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"

using namespace stage2d;

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(const std::string& in, bool pad)
{
    std::string out;
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int s = 18; s >= 0; s -= 6) {
            out += kAlphabet[(v >> s) & 63];
        }
    }
    const size_t rest = in.size() - i;
    if (rest > 0) {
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

struct Decoded {
    int length;
    bool haveBuffer;
    std::string bytes;
};

Decoded decode(const std::string& text)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1); // must be overwritten
    const int n = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<unsigned int>(text.size()), &out);
    Decoded d{n, out != nullptr, out ? std::string(reinterpret_cast<char*>(out), n) : std::string()};
    delete[] out;
    return d;
}

TEST(Base64, DecodesPaddedUnpaddedAndInvalidInput)
{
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
        const std::string data = all.substr(256 - n);
        EXPECT_EQ(decode(encode(data, true)).bytes, data) << n;
        // Without padding only whole groups survive.
        EXPECT_EQ(decode(encode(data, false)).bytes, data.substr(0, n / 3 * 3)) << n;
    }
}

TEST(Base64, LowLevelDecoderReportsLengthAndErrors)
{
    unsigned char out[8] = {};
    unsigned int len = 99;
    EXPECT_EQ(_base64Decode(reinterpret_cast<const unsigned char*>("QUJD"), 4, out, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
    EXPECT_EQ(_base64Decode(reinterpret_cast<const unsigned char*>("QUJDR==="), 8, out, &len), 1);
}

} // namespace
