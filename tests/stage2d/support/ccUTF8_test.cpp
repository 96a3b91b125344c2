/*
 * Tests the UTF-8 helpers: counting characters, converting to 16-bit units, the table of sequence
 * lengths, and the whitespace and search functions that work on the converted units. The counting
 * and conversion tables run on exact-size heap copies, so their limits and terminators are tested
 * along with their results. Malformed input is a normal case here, with a defined count or a
 * 0xFFFF unit as the outcome. Converted text comes back as a zero-terminated array that the caller
 * deletes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ccUTF8.h"

using namespace stage2d;

namespace {

typedef std::vector<unsigned short> Units;

// An exact-size heap copy, so that reading one byte too far trips ASan.
std::unique_ptr<char[]> exactCopy(const std::string& bytes)
{
    // No terminator is added: a case that needs one carries it in its bytes, and a case without
    // one must be bounded by its length argument.
    std::unique_ptr<char[]> p(new char[bytes.size()]);
    memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}

// Strings are given with their terminating 0 byte where they have one.
struct StrlenCase {
    const char* what;
    std::string bytes;
    // A limit in bytes, not characters; -1 means read up to the terminating 0.
    int max;
    long expected;
};

TEST(UTF8, StrlenCountsCharactersNotBytes)
{
    // The explicit length keeps the final 0 byte, which the constructor taking only a literal
    // would drop.
    const std::string ae("a\xC3\xA9\0", 4);
    // A character that doesn't fit inside max is left out: with max 2, "a" fits but the two-byte
    // sequence after it would end at byte 3, so the count is 1.
    const StrlenCase cases[] = {
        {"two characters", ae, -1, 2},
        {"second character cut by max", ae, 2, 1},
        {"max ends on a character boundary", ae, 3, 2},
        {"max 1 keeps the first ASCII character", ae, 1, 1},
        {"max 0", ae, 0, 0},
        {"empty", std::string("\0", 1), -1, 0},
        {"empty with max", std::string("\0", 1), 4, 0},
        {"four-byte sequence is one character", std::string("\xF0\x9F\x98\x80\0", 5), -1, 1},
        {"first character longer than max", std::string("\xE2\x82\xAC", 3), 2, 0},
        // Only a count that ends exactly at max counts its last character.
        {"terminator before max", std::string("ab\0", 3), 5, 1},
        {"lone continuation bytes count one each", std::string("\x80\x80\0", 3), -1, 2},
        {"sequence cut by the terminator", std::string("a\xE2\0", 3), -1, 2},
        {"six-byte lead cut by the terminator", std::string("\xFC\x80\0", 3), -1, 1},
        {"0xFE and 0xFF are single bytes", std::string("\xFE\xFF\0", 3), -1, 2},
        {"unterminated buffer read up to max only", std::string("a\xC3\xA9", 3), 3, 2},
        {"sequence cut by max in an unterminated buffer", std::string("a\xC3", 2), 2, 1},
    };
    for (const StrlenCase& c : cases) {
        auto buf = exactCopy(c.bytes);
        EXPECT_EQ(cc_utf8_strlen(buf.get(), c.max), c.expected) << c.what;
    }
    EXPECT_EQ(cc_utf8_strlen(nullptr, -1), 0);
    EXPECT_EQ(cc_utf8_strlen(nullptr, 0), 0);
}

struct ConvertCase {
    const char* what;
    std::string bytes;
    // The input length in bytes, or -1 to stop at the terminating 0.
    int length;
    Units expected;
};

TEST(UTF8, ConvertsToSixteenBitUnits)
{
    // A sequence is decoded by joining its payload bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9. Four
    // bytes can exceed a unit: U+1F600 is stored as 0xF600, with no surrogate pair. A broken
    // sequence yields a single 0xFFFF and consumes its full expected length, so E2 41 42 swallows
    // both letters. The literal "\xFE" "a" is split because the 'a' would otherwise be read as
    // another hex digit.
    const ConvertCase cases[] = {
        {"ASCII", std::string("Hi!\0", 4), -1, {'H', 'i', '!'}},
        {"two-byte sequence", std::string("a\xC3\xA9\0", 4), -1, {0x61, 0xE9}},
        {"three-byte sequence", std::string("\xE2\x82\xAC\0", 4), -1, {0x20AC}},
        {"CJK", std::string("\xE4\xB8\xAD\xE6\x96\x87\0", 7), -1, {0x4E2D, 0x6587}},
        {"above 0xFFFF keeps the low 16 bits", std::string("\xF0\x9F\x98\x80\0", 5), -1, {0xF600}},
        {"lone continuation byte", std::string("\x80\0", 2), -1, {0xFFFF}},
        {"bad continuation swallows its byte", std::string("\xC3\x41\0", 3), -1, {0xFFFF}},
        {"bad continuation mid-text", std::string("x\xE2\x41\x42y\0", 6), -1, {'x', 0xFFFF, 'y'}},
        {"0xFE is invalid", std::string("\xFE" "a\0", 3), -1, {0xFFFF, 'a'}},
        {"sequence cut by the terminator", std::string("a\xE2\x82\0", 4), -1, {'a', 0xFFFF}},
        {"length cuts the second character", std::string("a\xC3\xA9", 3), 2, {'a'}},
        {"length on a boundary, no terminator", std::string("a\xC3\xA9", 3), 3, {'a', 0xE9}},
        {"empty", std::string("\0", 1), -1, {}},
    };
    for (const ConvertCase& c : cases) {
        auto buf = exactCopy(c.bytes);
        // A count no conversion can return, so a count left unwritten shows up.
        int count = -7;
        unsigned short* out = cc_utf8_to_utf16(buf.get(), c.length, &count);
        // Must stop the test here, as the lines below read through the pointer.
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(Units(out, out + count), c.expected) << c.what;
        // The terminator sits just after the counted units and isn't included in the count.
        EXPECT_EQ(out[count], 0) << c.what << ": not terminated";
        EXPECT_EQ(cc_wcslen(out), count) << c.what;
        delete[] out;
    }
}

TEST(UTF8, ConvertWithoutCountAndFromNull)
{
    unsigned short* out = cc_utf8_to_utf16("ab");
    EXPECT_EQ(cc_utf16_vec_from_utf16_str(out), (Units{'a', 'b'}));
    delete[] out;

    int count = -1;
    // A null input still yields an allocated array holding only the terminator, so callers can
    // read and delete it as usual.
    out = cc_utf8_to_utf16(nullptr, -1, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out[0], 0);
    delete[] out;
}

TEST(UTF8, SkipTableFollowsTheLeadByte)
{
    // The ranges cover all 256 byte values without gaps. Continuation bytes, 0xFE and 0xFF skip 1,
    // so a scan over malformed text still moves forward.
    const struct {
        int from, to, skip;
    } ranges[] = {{0x00, 0xBF, 1}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF7, 4},
                  {0xF8, 0xFB, 5}, {0xFC, 0xFD, 6}, {0xFE, 0xFF, 1}};
    for (const auto& r : ranges) {
        for (int b = r.from; b <= r.to; ++b) {
            EXPECT_EQ(utf8_skip_data[b], r.skip) << std::hex << b;
        }
    }
}

TEST(UTF8, WhiteSpaceClasses)
{
    const unsigned short spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                                     0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (unsigned short c : spaces) {
        EXPECT_TRUE(isspace_unicode(c)) << std::hex << c;
    }
    // Mostly direct neighbours of the accepted values, such as 0x08 and 0x0E around 0x09..0x0D or
    // 0x200B after 0x200A, to catch ranges that are off by one.
    const unsigned short others[] = {0x00, 0x08, 0x0E, 'a', 0x1F, 0x21, 0x84, 0x200B, 0x2027, 0x3001, 0xFEFF};
    for (unsigned short c : others) {
        EXPECT_FALSE(isspace_unicode(c)) << std::hex << c;
    }
}

TEST(UTF8, TrimRemovesOnlyTheTrailingRun)
{
    // Trimming changes the vector in place. Leading and inner spaces stay, and a vector of nothing
    // but whitespace ends up empty.
    const struct {
        Units in, out;
    } cases[] = {
        {{'a', ' ', 0x3000}, {'a'}},
        {{'a', ' ', 'b'}, {'a', ' ', 'b'}},
        {{' ', '\n', '\t'}, {}},
        {{' ', 'a', 0x2028, 0xA0, ' '}, {' ', 'a'}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Units v = c.in;
        cc_utf8_trim_ws(&v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(UTF8, FindLastNotCharAndUnitHelpers)
{
    // The result is the index of the last unit that differs from the given one: 'b' at index 1.
    EXPECT_EQ(cc_utf8_find_last_not_char({'a', 'b', ' ', ' '}, ' '), 1);
    EXPECT_EQ(cc_utf8_find_last_not_char({'a', 'b'}, ' '), 1);
    // -1 covers both a vector with only that unit and an empty one.
    EXPECT_EQ(cc_utf8_find_last_not_char({' ', ' '}, ' '), -1);
    EXPECT_EQ(cc_utf8_find_last_not_char({}, ' '), -1);

    const unsigned short units[] = {0x4E2D, 'x', 0};
    EXPECT_EQ(cc_wcslen(units), 2);
    EXPECT_EQ(cc_wcslen(nullptr), 0);
    // The terminating 0 ends the copy and isn't stored in the vector.
    EXPECT_EQ(cc_utf16_vec_from_utf16_str(units), (Units{0x4E2D, 'x'}));
    EXPECT_TRUE(cc_utf16_vec_from_utf16_str(nullptr).empty());
}

} // namespace
