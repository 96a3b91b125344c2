/*
 * Checks the byte layout and cursor behaviour of MGNetStream, a growable byte buffer with one
 * cursor shared by reads and writes. Values are stored little-endian with no type tags, so a
 * reader must make its calls in the order the writer did. Most tests write through one stream,
 * then either compare the raw buffer or rewind with SetPos(0) and read back. Streams returned by
 * ReadStream belong to the autorelease pool, which the fixture drains after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "MGNetStream.h"
#include "cocoa/CCAutoreleasePool.h"

using stage2d::CCPoolManager;

namespace {

// Builds the string from a range rather than a literal, so zero bytes are kept and counted in its
// length.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// GoogleTest constructs a new fixture for each test, so s starts empty with its cursor at 0.
class MGNetStreamTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Popping the pool releases the streams that ReadStream handed out, so a pointer to one
        // must not be used after the test body ends.
        CCPoolManager::sharedPoolManager()->pop();
        CCPoolManager::purgePoolManager();
    }
    MGNetStream s;
};

} // namespace

TEST(MGNetStreamSizeOf, GivesEncodedSizePerTypeCode)
{
    const unsigned int expected[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 4, 8};
    for (unsigned int code = 0; code < 12; ++code)
        EXPECT_EQ(MGNetStream_SizeOf(code), expected[code]) << "code " << code;
    // The string code reports 4 although an encoded string has no fixed size; "hi" takes three
    // bytes on the wire.
    EXPECT_EQ(MGNetStream_SizeOf(EMGNDT_STRING), 4u);
    EXPECT_EQ(MGNetStream_SizeOf(12), 0u);
    EXPECT_EQ(MGNetStream_SizeOf(0xFFFFFFFFu), 0u);
}

// One row per type code: what is written, the exact wire bytes, and a check
// that reading the bytes back gives the value.
TEST_F(MGNetStreamTest, EachTypeCodeHasItsExactEncoding)
{
    struct Case {
        EMGNetDataType code;
        std::function<void(MGNetStream&)> write;
        std::string wire;
        std::function<void(MGNetStream&)> readBack;
    };
    // Multi-byte rows list the lowest byte first. For example, -0x0102030405060708 is
    // 0xFEFDFCFBFAF9F8F8 in two's complement, so its wire form starts F8 F8 F9 and ends with FE.
    // Likewise 1.5f has the bits 0x3FC00000 and is written 00 00 C0 3F.
    const Case cases[] = {
        {EMGNDT_BOOL, [](MGNetStream& st) { st.WriteChar(true); }, bytes({0x01}),
         [](MGNetStream& st) { EXPECT_NE(st.ReadChar(), 0); }},
        {EMGNDT_CHAR, [](MGNetStream& st) { st.WriteChar(-128); }, bytes({0x80}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadChar(), -128); }},
        {EMGNDT_UCHAR, [](MGNetStream& st) { st.WriteUChar(200); }, bytes({0xC8}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadUChar(), 200); }},
        {EMGNDT_SHORT, [](MGNetStream& st) { st.WriteShort(-2); }, bytes({0xFE, 0xFF}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadShort(), -2); }},
        {EMGNDT_USHORT, [](MGNetStream& st) { st.WriteUShort(0xABCD); }, bytes({0xCD, 0xAB}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadUShort(), 0xABCD); }},
        {EMGNDT_INT, [](MGNetStream& st) { st.WriteInt(-2); }, bytes({0xFE, 0xFF, 0xFF, 0xFF}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadInt(), -2); }},
        {EMGNDT_UINT, [](MGNetStream& st) { st.WriteUInt(0xDEADBEEFu); }, bytes({0xEF, 0xBE, 0xAD, 0xDE}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadUInt(), 0xDEADBEEFu); }},
        {EMGNDT_INT64, [](MGNetStream& st) { st.WriteInt64(-0x0102030405060708LL); },
         bytes({0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadInt64(), -0x0102030405060708LL); }},
        {EMGNDT_UINT64, [](MGNetStream& st) { st.WriteInt64(static_cast<int64_t>(0x8877665544332211ULL)); },
         bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
         [](MGNetStream& st) { EXPECT_EQ(static_cast<uint64_t>(st.ReadInt64()), 0x8877665544332211ULL); }},
        {EMGNDT_STRING, [](MGNetStream& st) { st.WriteString("hi"); }, bytes({'h', 'i', 0x00}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadString(), "hi"); }},
        {EMGNDT_FLOAT, [](MGNetStream& st) { st.WriteFloat(1.5f); }, bytes({0x00, 0x00, 0xC0, 0x3F}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadFloat(), 1.5f); }},
        {EMGNDT_DOUBLE, [](MGNetStream& st) { st.WriteDouble(-2.5); },
         bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}),
         [](MGNetStream& st) { EXPECT_EQ(st.ReadDouble(), -2.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type code " << c.code);
        MGNetStream out;
        c.write(out);
        EXPECT_EQ(out.GetBuffer(), c.wire);
        EXPECT_EQ(out.GetPos(), c.wire.size());
        // Strings are left out because their wire length depends on the text, while
        // MGNetStream_SizeOf gives one number per code.
        if (c.code != EMGNDT_STRING) {
            EXPECT_EQ(c.wire.size(), MGNetStream_SizeOf(c.code));
        }

        // A fresh stream starts at position 0, so ending exactly at the wire size shows that the
        // read consumed the whole encoding and nothing more.
        MGNetStream in(c.wire);
        c.readBack(in);
        EXPECT_EQ(in.GetPos(), c.wire.size());
        EXPECT_EQ(in.GetLeftLength(), 0u);
    }
}

TEST_F(MGNetStreamTest, BoolReadsAnyNonZeroByteAsTrueAndFalseAsZero)
{
    s.WriteChar(false);
    EXPECT_EQ(s.GetBuffer(), bytes({0x00}));
    // Booleans travel through WriteChar and ReadChar, so a reader should compare with zero, not
    // with 1: here 0x7F reads as 127 and 0xFF as -1.
    MGNetStream in(bytes({0x00, 0x7F, 0xFF}));
    EXPECT_EQ(in.ReadChar(), 0);
    EXPECT_NE(in.ReadChar(), 0);
    EXPECT_NE(in.ReadChar(), 0);
}

TEST_F(MGNetStreamTest, UnsignedWritesKeepLowBitsAndSignedReadsSeeTheSameBytes)
{
    // The casts drop the high bits before the stream sees the value: 0x1FF becomes 0xFF, and
    // 0x12345 becomes 0x2345, stored as 45 23.
    s.WriteUChar(static_cast<uint8_t>(0x1FF));
    s.WriteUShort(static_cast<uint16_t>(0x12345));
    s.WriteInt(-2);
    EXPECT_EQ(s.GetBuffer(), bytes({0xFF, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF}));

    s.SetPos(0);
    EXPECT_EQ(s.ReadChar(), -1);
    EXPECT_EQ(s.ReadShort(), 0x2345);
    EXPECT_EQ(s.ReadUInt(), 4294967294u);
    // The int begins at offset 3, after one byte for the char and two for the short.
    s.SetPos(3);
    EXPECT_EQ(s.ReadInt(), -2);
    s.SetPos(0);
    EXPECT_EQ(s.ReadUChar(), 255);
}

TEST_F(MGNetStreamTest, ValuesAtOddOffsetsRoundTrip)
{
    // This single byte pushes the later values to offsets 1, 9, 17 and 21, so none of them is
    // naturally aligned. Reading them through a cast pointer instead of copying bytes could fault
    // on some platforms.
    s.WriteChar(7);
    s.WriteDouble(3.141592653589793);
    s.WriteInt64(std::numeric_limits<int64_t>::min());
    s.WriteFloat(-0.1f);
    s.WriteShort(std::numeric_limits<int16_t>::min());
    EXPECT_EQ(s.GetLength(), 1u + 8 + 8 + 4 + 2);

    s.SetPos(0);
    EXPECT_EQ(s.ReadChar(), 7);
    EXPECT_EQ(s.GetPos(), 1u);
    EXPECT_EQ(s.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(s.ReadInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(s.ReadFloat(), -0.1f);
    EXPECT_EQ(s.ReadShort(), std::numeric_limits<int16_t>::min());
    EXPECT_EQ(s.GetLeftLength(), 0u);
}

TEST_F(MGNetStreamTest, SpecialFloatingValuesKeepTheirBits)
{
    s.WriteDouble(std::numeric_limits<double>::infinity());
    s.WriteFloat(std::nanf(""));
    s.WriteDouble(-0.0);
    s.SetPos(0);
    EXPECT_TRUE(std::isinf(s.ReadDouble()));
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(s.ReadFloat()));
    const double negZero = s.ReadDouble();
    // Negative zero equals 0.0, so this line alone would miss a lost sign; the signbit check below
    // catches it.
    EXPECT_EQ(negZero, 0.0);
    EXPECT_TRUE(std::signbit(negZero));
}

TEST_F(MGNetStreamTest, WriteInTheMiddleOverwritesAndGrowsOnlyPastTheEnd)
{
    MGNetStream eight(bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    eight.SetPos(0);
    eight.WriteShort(1);
    EXPECT_EQ(eight.GetBuffer(), bytes({0x01, 0x00, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(eight.GetLength(), 8u);
    EXPECT_EQ(eight.GetPos(), 2u);

    MGNetStream four(bytes({9, 9, 9, 9}));
    // With two bytes left, the four-byte int overwrites both and appends two more, so the length
    // goes from 4 to 6.
    four.SetPos(2);
    four.WriteInt(0x0A0B0C0D);
    EXPECT_EQ(four.GetBuffer(), bytes({9, 9, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(four.GetPos(), 6u);

    MGNetStream str(bytes({1, 2, 3}));
    str.SetPos(1);
    str.WriteString("xyz");
    EXPECT_EQ(str.GetBuffer(), bytes({1, 'x', 'y', 'z', 0}));
}

TEST_F(MGNetStreamTest, ShortReadsYieldZeroAndMoveCursorToTheEnd)
{
    MGNetStream in(bytes({1, 2, 3}));
    // Four bytes are needed and three remain. The result is 0, not a value pieced together from 1,
    // 2, 3, and the leftover bytes are skipped.
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_EQ(in.GetPos(), 3u);
    EXPECT_EQ(in.ReadChar(), 0);
    EXPECT_EQ(in.GetPos(), 3u);

    // every fixed-width read with too few bytes left
    const std::function<bool(MGNetStream&)> reads[] = {
        [](MGNetStream& st) { return st.ReadShort() == 0; },
        [](MGNetStream& st) { return st.ReadUShort() == 0; },
        [](MGNetStream& st) { return st.ReadInt() == 0; },
        [](MGNetStream& st) { return st.ReadUInt() == 0; },
        [](MGNetStream& st) { return st.ReadInt64() == 0; },
        [](MGNetStream& st) { return st.ReadFloat() == 0.0f; },
        [](MGNetStream& st) { return st.ReadDouble() == 0.0; },
    };
    for (size_t i = 0; i < sizeof(reads) / sizeof(reads[0]); ++i) {
        // The lone byte is 0xFF so that a read which used the partial data would give a nonzero
        // result and fail.
        MGNetStream one(bytes({0xFF}));
        EXPECT_TRUE(reads[i](one)) << "read " << i;
        EXPECT_EQ(one.GetPos(), 1u) << "read " << i;
        EXPECT_EQ(one.GetLength(), 1u) << "read " << i;
    }

    MGNetStream seven(bytes({1, 2, 3, 4, 5, 6, 7}));
    seven.SetPos(1);
    EXPECT_EQ(seven.ReadInt64(), 0);
    EXPECT_EQ(seven.GetPos(), 7u);
}

TEST_F(MGNetStreamTest, EmptyStreamReadsOnlyZeros)
{
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.ReadChar(), 0);
    EXPECT_EQ(s.ReadUChar(), 0);
    EXPECT_EQ(s.ReadInt(), 0);
    EXPECT_EQ(s.ReadDouble(), 0.0);
    EXPECT_EQ(s.ReadString(), "");
    // Even with nothing to read, the result is an empty stream and not null.
    MGNetStream* sub = s.ReadStream(16);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetLength(), 0u);
    EXPECT_EQ(s.GetPos(), 0u);
}

TEST_F(MGNetStreamTest, ReadStringStopsAtEachZeroOrTheEnd)
{
    MGNetStream in(bytes({0x61, 0x62, 0x00, 0x63, 0x64}));
    // The terminator is consumed but not returned, which leaves the cursor at 3, on 'c'. The
    // second string has no terminator and ends with the buffer.
    EXPECT_EQ(in.ReadString(), "ab");
    EXPECT_EQ(in.GetPos(), 3u);
    EXPECT_EQ(in.ReadString(), "cd");
    EXPECT_EQ(in.GetPos(), 5u);
    // At the end an empty result leaves the cursor in place, whereas a stored empty string moves
    // it by one, as the zeros case shows.
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.GetPos(), 5u);

    MGNetStream zeros(bytes({0x00, 0x00}));
    EXPECT_EQ(zeros.ReadString(), "");
    EXPECT_EQ(zeros.GetPos(), 1u);
    EXPECT_EQ(zeros.ReadString(), "");
    EXPECT_EQ(zeros.GetPos(), 2u);
}

TEST_F(MGNetStreamTest, WriteStringAddsOneZeroAndKeepsInnerZeros)
{
    s.WriteString("");
    EXPECT_EQ(s.GetBuffer(), bytes({0x00}));
    // The explicit length keeps the inner zero in the argument. Such a string does not survive a
    // round trip, because ReadString would stop after "a".
    s.WriteString(std::string("a\0b", 3));
    EXPECT_EQ(s.GetBuffer(), bytes({0x00, 'a', 0x00, 'b', 0x00}));
    EXPECT_EQ(s.GetPos(), 5u);
}

TEST_F(MGNetStreamTest, ReadStreamTakesAtMostWhatIsLeft)
{
    MGNetStream in(std::string(12, 'z'));
    in.SetPos(2);
    MGNetStream* all = in.ReadStream(100);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetLength(), 10u);
    EXPECT_EQ(all->GetPos(), 0u);
    EXPECT_EQ(in.GetPos(), 12u);

    in.SetPos(4);
    MGNetStream* none = in.ReadStream(0);
    EXPECT_EQ(none->GetLength(), 0u);
    EXPECT_EQ(in.GetPos(), 4u);

    // Adding this count to position 4 in 32 bits wraps to 3, so a bounds check written as a sum
    // would pass wrongly. The count has to be limited to the 8 bytes left.
    MGNetStream* huge = in.ReadStream(0xFFFFFFFFu);
    EXPECT_EQ(huge->GetLength(), 8u);
    EXPECT_EQ(in.GetPos(), 12u);
}

TEST_F(MGNetStreamTest, ReadStreamIsAnIndependentAutoreleasedCopy)
{
    MGNetStream in(bytes({1, 2, 3, 4, 5}));
    in.SetPos(1);
    MGNetStream* part = in.ReadStream(3);
    EXPECT_EQ(part->GetBuffer(), bytes({2, 3, 4}));
    EXPECT_EQ(in.GetPos(), 4u);
    // The new stream's cursor is at 0, so this overwrites its own first byte; the source must
    // still hold 2 there.
    part->WriteChar(9);
    EXPECT_EQ(in.GetBuffer(), bytes({1, 2, 3, 4, 5}));
    // owned by the autorelease pool only; draining it in TearDown frees it
    EXPECT_EQ(part->retainCount(), 1u);
}

TEST_F(MGNetStreamTest, WriteStreamWritesWholeBufferWithoutLength)
{
    MGNetStream inner(bytes({0xA, 0xB, 0xC}));
    // The cursor is moved off the start to show that WriteStream copies from the first byte
    // regardless and leaves the source's cursor alone.
    inner.SetPos(2);
    s.WriteChar(1);
    s.WriteStream(&inner);
    EXPECT_EQ(s.GetBuffer(), bytes({1, 0xA, 0xB, 0xC}));
    EXPECT_EQ(s.GetPos(), 4u);
    EXPECT_EQ(inner.GetPos(), 2u);
    EXPECT_EQ(inner.GetBuffer(), bytes({0xA, 0xB, 0xC}));

    // read back knowing the block's length
    s.SetPos(1);
    EXPECT_EQ(s.ReadStream(3)->GetBuffer(), inner.GetBuffer());

    // into itself: the old bytes are appended at the cursor
    s.SetPos(4);
    // Source and destination are the same buffer, so the bytes to copy must be fixed before it
    // grows: four old bytes give a length of 8.
    s.WriteStream(&s);
    EXPECT_EQ(s.GetBuffer(), bytes({1, 0xA, 0xB, 0xC, 1, 0xA, 0xB, 0xC}));

    // A null source writes nothing, so the length stays 8.
    s.WriteStream(nullptr);
    EXPECT_EQ(s.GetLength(), 8u);
}

TEST_F(MGNetStreamTest, CursorAndBufferAccess)
{
    MGNetStream in(bytes({1, 2, 3, 4}));
    EXPECT_EQ(in.GetPos(), 0u);
    EXPECT_EQ(in.GetLeftLength(), 4u);
    in.SetPos(3);
    EXPECT_EQ(in.GetLeftLength(), 1u);
    in.SetPos(4);
    EXPECT_EQ(in.GetPos(), 4u);
    // Positions past the end are clamped to the length, so the cursor never leaves a gap for a
    // later write to fill.
    in.SetPos(99);
    EXPECT_EQ(in.GetPos(), 4u);
    EXPECT_EQ(in.GetLeftLength(), 0u);

    // GetBuffer is a copy, unaffected by the cursor
    std::string copy = in.GetBuffer();
    copy[0] = 'x';
    EXPECT_EQ(in.GetBuffer(), bytes({1, 2, 3, 4}));

    // Replacing the contents also rewinds the cursor, which stood at 4, beyond the new two-byte
    // buffer.
    in.SetBuffer(std::string("\0q", 2));
    EXPECT_EQ(in.GetPos(), 0u);
    EXPECT_EQ(in.GetLength(), 2u);
    EXPECT_EQ(in.ReadChar(), 0);
    EXPECT_EQ(in.ReadChar(), 'q');
}

TEST_F(MGNetStreamTest, MixedSequenceRoundTrips)
{
    s.WriteInt(1001);
    s.WriteString("player");
    s.WriteChar(true);
    s.WriteUShort(65535);
    s.WriteDouble(0.5);
    s.WriteString("");
    // This value needs more than 32 bits; cut to an int it would read back as 0.
    s.WriteInt64(1LL << 40);

    MGNetStream in(s.GetBuffer());
    EXPECT_EQ(in.ReadInt(), 1001);
    EXPECT_EQ(in.ReadString(), "player");
    EXPECT_EQ(in.ReadChar(), 1);
    EXPECT_EQ(in.ReadUShort(), 65535);
    EXPECT_EQ(in.ReadDouble(), 0.5);
    // The empty string still occupies one byte, its terminator. Skipping this read would start the
    // int64 one byte early, at offset 22 instead of 23.
    EXPECT_EQ(in.ReadString(), "");
    EXPECT_EQ(in.ReadInt64(), 1LL << 40);
    EXPECT_EQ(in.GetLeftLength(), 0u);
}
