#ifndef STAGE2D_SAMPLES_SERVER_SAMPLEPROTOCOL_H
#define STAGE2D_SAMPLES_SERVER_SAMPLEPROTOCOL_H

// The sample game's messages as frames: an 18-byte header and a body of
// packed values, written with the networking library's own frame and stream
// classes. The server writes its answers and pushes with these; the
// requests are what the game's SampleNet.lua writes. Request and response
// share the id; values in order:
//   1001 login   request: string name, string client version
//                response: int result (0 welcome, 1 refused), uint player id,
//                          string greeting
//   1002 ping    request: uint sequence
//                response: uint sequence, uint pings this player has sent
//   2001 news    push: uint sequence, string text

#include <cstdint>
#include <string>

#include "MGNetMsg.h"
#include "MGNetStream.h"

namespace sample {

enum : uint32_t {
    kMsgLogin = 1001,
    kMsgPing = 1002,
    kMsgNews = 2001,
};

enum : int32_t {
    kLoginWelcome = 0,
    kLoginRefused = 1,
};

// The bytes of one frame.
inline std::string frame(uint32_t id, uint32_t serial, EMGNetMsgType type, const MGNetStream& body)
{
    MGNetMsg msg;
    msg.m_header.msg_id = id;
    msg.m_header.msg_serial = serial;
    msg.m_header.msg_type = static_cast<uint8_t>(type);
    msg.m_body = body.GetBuffer();
    msg.EncodeHeader();
    return std::string(reinterpret_cast<const char*>(&msg.m_header), sizeof(msg.m_header)) + msg.m_body;
}

inline std::string loginRequest(uint32_t serial, const std::string& name, const std::string& version)
{
    MGNetStream body;
    body.WriteString(name);
    body.WriteString(version);
    return frame(kMsgLogin, serial, EMGNetMsgType_Request, body);
}

inline std::string loginAnswer(uint32_t serial, int32_t result, uint32_t player, const std::string& greeting)
{
    MGNetStream body;
    body.WriteInt(result);
    body.WriteUInt(player);
    body.WriteString(greeting);
    return frame(kMsgLogin, serial, EMGNetMsgType_Response, body);
}

inline std::string pingRequest(uint32_t serial, uint32_t sequence)
{
    MGNetStream body;
    body.WriteUInt(sequence);
    return frame(kMsgPing, serial, EMGNetMsgType_Request, body);
}

inline std::string pingAnswer(uint32_t serial, uint32_t sequence, uint32_t pings)
{
    MGNetStream body;
    body.WriteUInt(sequence);
    body.WriteUInt(pings);
    return frame(kMsgPing, serial, EMGNetMsgType_Response, body);
}

inline std::string newsPush(uint32_t sequence, const std::string& text)
{
    MGNetStream body;
    body.WriteUInt(sequence);
    body.WriteString(text);
    return frame(kMsgNews, 0, EMGNetMsgType_Push, body);
}

} // namespace sample

#endif
