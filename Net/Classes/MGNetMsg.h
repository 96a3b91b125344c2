#ifndef MOBILEGAME_NET_MGNETMSG_H
#define MOBILEGAME_NET_MGNETMSG_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

// A 32-bit unsigned integer stored as its four little-endian wire bytes, so a
// header built from these has the wire layout on any host and any alignment.
struct MGNetLE32 {
    unsigned char bytes[4];

    operator uint32_t() const
    {
        return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
    MGNetLE32& operator=(uint32_t value)
    {
        bytes[0] = static_cast<unsigned char>(value);
        bytes[1] = static_cast<unsigned char>(value >> 8);
        bytes[2] = static_cast<unsigned char>(value >> 16);
        bytes[3] = static_cast<unsigned char>(value >> 24);
        return *this;
    }
};

// Frame header exactly as it travels: the I/O layer reads and writes it as
// one block of sizeof(MGNetMsgHeader) == 18 bytes.
struct MGNetMsgHeader {
    MGNetLE32 msg_len; // body bytes following the header
    MGNetLE32 msg_id; // message number
    MGNetLE32 msg_reserved; // 0 on requests; ignored on receipt
    MGNetLE32 msg_serial; // request serial; 0 on a push
    uint8_t msg_type; // EMGNetMsgType
    char msg_tag; // opaque to the client
};

static_assert(sizeof(MGNetMsgHeader) == 18, "the frame header is 18 bytes on the wire");
static_assert(std::is_trivially_copyable<MGNetMsgHeader>::value && std::is_standard_layout<MGNetMsgHeader>::value,
              "the header is read and written as raw bytes");
static_assert(offsetof(MGNetMsgHeader, msg_serial) == 12 && offsetof(MGNetMsgHeader, msg_type) == 16 &&
                  offsetof(MGNetMsgHeader, msg_tag) == 17,
              "header fields sit at their wire offsets");

enum EMGNetMsgType {
    EMGNetMsgType_Push = 0,
    EMGNetMsgType_Request = 1,
    EMGNetMsgType_Response = 2,
};

// One frame: the header and the body bytes.
class MGNetMsg {
public:
    // Largest body a received frame may announce.
    static constexpr uint32_t kMaxBodyLength = 0x100000;

    MGNetMsg();

    // Checks the length of a header just read and sizes the body to receive
    // it; false when the length is out of bounds (nothing is changed then).
    bool DecodeHeader();
    // Sets msg_len from the body before the frame is sent.
    void EncodeHeader();

    MGNetMsgHeader m_header;
    std::string m_body;
};

// Thrown by a handler's OnRecv (MGNetReceiver, MGNetSession) when what was
// received could not be handed to the game for want of memory, before any
// of it was heard (a script handler whose argument did not fit): the
// connection keeps the message and hands it again at a later frame.
class MGNetHandOverRefused : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "the hand-over of a received message was refused memory"; }
};

#endif
