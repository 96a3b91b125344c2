/*
 * Checks how sessions and receivers turn messages into streams and back, with no connection
 * involved. DoSend lets the session write into a stream and makes the request from it; DoRecv
 * wraps a received body in a stream and passes it to the handler. The hook classes record what
 * their handlers were given, and the received helper builds messages as if they had come from the
 * wire.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MGNetMsg.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"
#include "MGNetStream.h"
#include "cocoa/CCAutoreleasePool.h"

namespace {

class HookSession : public MGNetSession {
public:
    HookSession(int msgType, char tag)
        : MGNetSession(msgType, tag)
    {
    }
    void OnSend(MGNetStream& stream) override
    {
        if (send) {
            send(stream);
        }
    }
    void OnRecv(uint32_t msgType, MGNetStream& stream) override
    {
        // Recorded before the recv hook runs, so the position is the one the handler was given,
        // not one moved by reading.
        ids.push_back(msgType);
        bodies.push_back(stream.GetBuffer());
        positions.push_back(stream.GetPos());
        if (recv) {
            recv(stream);
        }
    }
    std::function<void(MGNetStream&)> send, recv;
    std::vector<uint32_t> ids;
    std::vector<std::string> bodies;
    std::vector<unsigned int> positions;
};

class HookReceiver : public MGNetReceiver {
public:
    explicit HookReceiver(int msgType)
        : MGNetReceiver(msgType)
    {
    }
    // Reading moves the stream's cursor, so a stream shared between calls would show up as a wrong
    // second value.
    void OnRecv(MGNetStream& stream) override { reads.push_back(stream.ReadInt()); }
    std::vector<int> reads;
};

// The body has to be set before EncodeHeader, which takes the length from it.
MGNetMsg received(uint8_t type, uint32_t id, uint32_t serial, const std::string& body)
{
    MGNetMsg msg;
    msg.m_header.msg_type = type;
    msg.m_header.msg_id = id;
    msg.m_header.msg_serial = serial;
    msg.m_body = body;
    msg.EncodeHeader();
    return msg;
}

} // namespace

TEST(MGNetSession, DoSendFillsTheRequestFromTheSession)
{
    HookSession session(1001, 3);
    session.send = [](MGNetStream& s) { s.WriteString("abcd"); };
    MGNetMsg msg;
    // The serial belongs to the caller: it is set before DoSend, which must leave it alone while
    // filling in id, type and tag.
    msg.m_header.msg_serial = 7;
    msg.m_header.msg_reserved = 0;
    session.DoSend(msg);

    EXPECT_EQ(uint32_t(msg.m_header.msg_id), 1001u);
    EXPECT_EQ(msg.m_header.msg_type, EMGNetMsgType_Request);
    EXPECT_EQ(msg.m_header.msg_tag, 3);
    EXPECT_EQ(uint32_t(msg.m_header.msg_serial), 7u);
    EXPECT_EQ(uint32_t(msg.m_header.msg_reserved), 0u);
    // WriteString also writes the closing zero, so "abcd" makes 5 bytes.
    EXPECT_EQ(msg.m_body, std::string("abcd\0", 5));
    EXPECT_EQ(uint32_t(msg.m_header.msg_len), 5u);
}

TEST(MGNetSession, DoSendTakesEveryByteWrittenWhereverTheCursorWasLeft)
{
    struct Case {
        const char* what;
        std::function<void(MGNetStream&)> send;
        std::string body;
    };
    // The body is everything written, not the part before the cursor. Ten bytes with the cursor
    // back at 0 still send ten. Writing an int and then a 9 at position 1 replaces one byte, so
    // the length stays 4.
    const Case cases[] = {
        {"nothing written", [](MGNetStream&) {}, std::string()},
        {"cursor set back",
         [](MGNetStream& s) {
             for (int i = 0; i < 10; ++i) {
                 s.WriteChar(static_cast<int8_t>(i));
             }
             s.SetPos(0);
         },
         std::string("\0\1\2\3\4\5\6\7\x08\x09", 10)},
        {"overwritten in the middle",
         [](MGNetStream& s) {
             s.WriteInt(0);
             s.SetPos(1);
             s.WriteChar(9);
         },
         std::string("\0\x09\0\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HookSession session(5, 0);
        session.send = c.send;
        MGNetMsg msg;
        session.DoSend(msg);
        EXPECT_EQ(msg.m_body, c.body);
        EXPECT_EQ(uint32_t(msg.m_header.msg_len), c.body.size());
    }
}

TEST(MGNetSession, DoRecvGivesTheResponseIdAndAStreamFromItsFirstByte)
{
    HookSession session(10, 0);
    MGNetMsg response = received(EMGNetMsgType_Response, 77, 3, std::string("x\0y", 3));
    session.DoRecv(response);
    // An empty response still reaches the handler, with an empty stream at position 0.
    MGNetMsg empty = received(EMGNetMsgType_Response, 10, 4, std::string());
    session.DoRecv(empty);

    // the response's own id, not the session's
    EXPECT_EQ(session.ids, (std::vector<uint32_t> {77, 10}));
    EXPECT_EQ(session.bodies, (std::vector<std::string> {std::string("x\0y", 3), std::string()}));
    EXPECT_EQ(session.positions, (std::vector<unsigned int> {0, 0}));
}

TEST(MGNetSession, StreamKeptByAHandlerOutlivesTheCall)
{
    MGNetStream* kept = nullptr;
    HookSession session(1, 0);
    session.recv = [&](MGNetStream& s) {
        kept = &s;
        // This reference is what keeps the stream alive once DoRecv has returned; the release at
        // the end gives it back.
        kept->retain();
    };
    MGNetMsg response = received(EMGNetMsgType_Response, 1, 1, "abc");
    session.DoRecv(response);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetBuffer(), "abc");
    kept->release();
}

TEST(MGNetReceiver, EveryCallReadsThePushFromItsFirstByte)
{
    HookReceiver first(4), second(4);
    EXPECT_EQ(first.GetRecvMsgType(), 4);
    MGNetStream body;
    // Written with the same stream class that reads it, so the test does not depend on how an int
    // is laid out.
    body.WriteInt(123456);
    MGNetMsg push = received(EMGNetMsgType_Push, 4, 0, body.GetBuffer());
    first.DoRecv(push);
    second.DoRecv(push);
    // The same receiver takes the same push twice. Its second read gives 123456 again only if the
    // new call starts at the first byte.
    first.DoRecv(push);
    EXPECT_EQ(first.reads, (std::vector<int> {123456, 123456}));
    EXPECT_EQ(second.reads, (std::vector<int> {123456}));
}

// The ids match in both cases, so the message type alone is wrong: a session accepts type 2 and a
// receiver type 0. Each call dies in a child process, and the text is matched against what the
// child wrote to stderr.
TEST(MGNetSessionDeathTest, RouteMismatchesStopTheProgram)
{
    // Local misuse only: the connection drops such frames from the wire
    // before they get here.
    HookSession session(1, 0);
    MGNetMsg push = received(EMGNetMsgType_Push, 1, 1, "");
    EXPECT_DEATH(session.DoRecv(push), "msg.m_header.msg_type == 2");

    HookReceiver receiver(1);
    MGNetMsg response = received(EMGNetMsgType_Response, 1, 0, "");
    EXPECT_DEATH(receiver.DoRecv(response), "msg.m_header.msg_type == 0");
}
