/*
 * Pins down the 18-byte message header as it travels on the wire, and how encoding and decoding
 * tie it to the body. Encoding takes the length from the body; decoding goes the other way and
 * sizes the body from the length, within a limit. The helpers copy the header as raw bytes, so a
 * moved field, padding or another byte order fails the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MGNetMsg.h"

namespace {

std::vector<unsigned char> headerBytes(const MGNetMsg& msg)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&msg.m_header);
    return std::vector<unsigned char>(p, p + sizeof(msg.m_header));
}

// ASSERT_EQ leaves just this helper, not the calling test. It keeps the copy from running past the
// header when the byte list has the wrong size.
void setHeaderBytes(MGNetMsg& msg, const std::vector<unsigned char>& bytes)
{
    ASSERT_EQ(bytes.size(), sizeof(msg.m_header));
    std::memcpy(&msg.m_header, bytes.data(), bytes.size());
}

} // namespace

TEST(MGNetMsg, NewMessageHasZeroHeaderAndEmptyBody)
{
    MGNetMsg msg;
    EXPECT_EQ(headerBytes(msg), std::vector<unsigned char>(18, 0));
    EXPECT_TRUE(msg.m_body.empty());
}

TEST(MGNetMsg, RequestHeaderHasExactWireLayout)
{
    MGNetMsg msg;
    msg.m_header.msg_serial = 7;
    msg.m_header.msg_id = 1001;
    msg.m_header.msg_type = EMGNetMsgType_Request;
    msg.m_header.msg_tag = 3;
    msg.m_body = "abcde";
    msg.EncodeHeader();

    // Length 5 at offset 0, id 1001 = 0x3E9 as E9 03 at 4, reserved zeros at 8, serial 7 at 12,
    // then type and tag in one byte each at 16 and 17.
    const std::vector<unsigned char> expected = {0x05, 0x00, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x03};
    EXPECT_EQ(headerBytes(msg), expected);
}

TEST(MGNetMsg, WideFieldsAreLittleEndianAtTheirOffsets)
{
    MGNetMsg msg;
    msg.m_header.msg_id = 0x11223344u;
    msg.m_header.msg_reserved = 0x55667788u;
    msg.m_header.msg_serial = 0xAABBCCDDu;
    msg.m_header.msg_type = 0xFE;
    msg.m_header.msg_tag = static_cast<char>(0x80);
    // 0x0102 is 258 characters, so the length has two different bytes and must appear as 02 01.
    // The reserved value set above must pass through encoding unchanged.
    msg.m_body.assign(0x0102, 'x');
    msg.EncodeHeader();

    const std::vector<unsigned char> expected = {0x02, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x88,
                                                 0x77, 0x66, 0x55, 0xDD, 0xCC, 0xBB, 0xAA, 0xFE, 0x80};
    EXPECT_EQ(headerBytes(msg), expected);
}

TEST(MGNetMsg, ReceivedHeaderDecodesFieldsAndSizesBody)
{
    // A response: length 3, id 0x0203, reserved junk, serial 0x01000009, type 2, tag 0xFF.
    MGNetMsg msg;
    setHeaderBytes(msg, {0x03, 0x00, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x09,
                         0x00, 0x00, 0x01, 0x02, 0xFF});
    ASSERT_TRUE(msg.DecodeHeader());
    // The conversion passes a plain copy, since EXPECT_EQ takes references and fields in an
    // 18-byte header need not be aligned.
    EXPECT_EQ(uint32_t(msg.m_header.msg_len), 3u);
    EXPECT_EQ(uint32_t(msg.m_header.msg_id), 0x0203u);
    EXPECT_EQ(uint32_t(msg.m_header.msg_reserved), 0xEFBEADDEu);
    EXPECT_EQ(uint32_t(msg.m_header.msg_serial), 0x01000009u);
    EXPECT_EQ(msg.m_header.msg_type, EMGNetMsgType_Response);
    // A plain char may be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(msg.m_header.msg_tag), 0xFF);
    EXPECT_EQ(msg.m_body, std::string(3, '\0'));
}

TEST(MGNetMsg, DecodeReplacesPreviousBodyWithZeros)
{
    MGNetMsg msg;
    msg.m_body = "previous content";
    msg.m_header.msg_len = 4;
    ASSERT_TRUE(msg.DecodeHeader());
    EXPECT_EQ(msg.m_body, std::string(4, '\0'));
}

TEST(MGNetMsg, DecodeLimitsBodyLength)
{
    struct Case {
        uint32_t length;
        bool accepted;
    };
    // 0x100000 bytes (1 MiB) is the last length accepted and one more is refused. The two largest
    // values also catch a signed comparison, where 0xFFFFFFFF would pass as -1.
    const Case cases[] = {{0, true}, {1, true}, {0x100000, true}, {0x100001, false}, {0x7FFFFFFF, false},
                          {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        MGNetMsg msg;
        msg.m_body = "keep";
        msg.m_header.msg_len = c.length;
        EXPECT_EQ(msg.DecodeHeader(), c.accepted);
        if (!c.accepted) {
            // refused: nothing allocated, nothing changed
            EXPECT_EQ(msg.m_body, "keep");
            EXPECT_EQ(uint32_t(msg.m_header.msg_len), c.length);
        } else if (c.length == 0) {
            // Length 0 is accepted but leaves the old body in place, so decoding into a reused
            // message does not empty it.
            EXPECT_EQ(msg.m_body, "keep");
        } else {
            EXPECT_EQ(msg.m_body.size(), c.length);
        }
    }
}

TEST(MGNetMsg, EmptyRequestIsHeaderAloneWithZeroReserved)
{
    MGNetMsg msg;
    msg.m_header.msg_id = 9;
    msg.m_header.msg_serial = 1;
    msg.m_header.msg_type = EMGNetMsgType_Request;
    msg.EncodeHeader();
    EXPECT_EQ(uint32_t(msg.m_header.msg_len), 0u);
    EXPECT_EQ(uint32_t(msg.m_header.msg_reserved), 0u);
    EXPECT_TRUE(msg.m_body.empty());
}

TEST(MGNetMsg, BodyMayHoldZeroBytes)
{
    MGNetMsg msg;
    // The explicit size is needed because a string made from the bare literal would stop at the
    // first zero. Encoding must count 4, not the 1 that strlen would give.
    msg.m_body = std::string("a\0b\0", 4);
    msg.EncodeHeader();
    EXPECT_EQ(uint32_t(msg.m_header.msg_len), 4u);
}
