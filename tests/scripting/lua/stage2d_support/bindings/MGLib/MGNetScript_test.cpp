#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LuaMGLib.h"
#include "MGNetConnection.h"
#include "MGNetMsg.h"
#include "MGNetScript.h"
#include "MGNetStream.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/NetLoopbackServer.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

class NetScriptTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_usertype(L, "MGNetStream");
        run("calls = {} function record(...) calls[#calls + 1] = { n = select('#', ...), ... } end");
    }

    void check(const std::string& assertion) { run("assert(" + assertion + ")"); }

    static MGNetMsg response(uint32_t id, const std::string& body)
    {
        MGNetMsg msg;
        msg.m_header.msg_id = id;
        msg.m_header.msg_serial = 1;
        msg.m_header.msg_type = EMGNetMsgType_Response;
        msg.m_body = body;
        return msg;
    }
};

// send(stream) and recv(message id as a signed number, stream).
TEST_F(NetScriptTest, SessionHandlersGetTheStreamAndTheSignedMessageId)
{
    run("function send(s) record(tolua.type(s)) end");
    run("function recv(id, s) record(id, tolua.type(s)) end");
    MGNetScriptSession* session = MGNetScriptSession::Create(1001, 3, refFunction("send"), refFunction("recv"));
    MGNetMsg request;
    session->DoSend(request);
    EXPECT_EQ(static_cast<uint32_t>(request.m_header.msg_id), 1001u);
    EXPECT_EQ(request.m_header.msg_tag, 3);
    check("#calls == 1 and calls[1].n == 1 and calls[1][1] == 'MGNetStream'");

    MGNetMsg msg = response(0xFFFFFFFEu, std::string("\x09\0\0\0", 4));
    session->DoRecv(msg);
    check("#calls == 2 and calls[2].n == 2 and calls[2][1] == -2 and calls[2][2] == 'MGNetStream'");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(NetScriptTest, ReceiverAndListenerHandlers)
{
    MGNetScriptReceiver* receiver = MGNetScriptReceiver::Create(5, refFunction("function(...) record(...) end"));
    EXPECT_EQ(receiver->GetRecvMsgType(), 5);
    MGNetMsg push;
    push.m_header.msg_type = EMGNetMsgType_Push;
    push.m_body = std::string("hi\0", 3);
    receiver->DoRecv(push);
    check("#calls == 1 and calls[1].n == 1 and tolua.type(calls[1][1]) == 'MGNetStream'");

    MGNetScriptConnectionListener* listener = MGNetScriptConnectionListener::Create(
        refFunction("function(...) record('connected', ...) end"),
        refFunction("function(...) record('disconnected', ...) end"));
    listener->OnConnected();
    listener->OnDisconnected();
    check("#calls == 3 and calls[2].n == 1 and calls[2][1] == 'connected'");
    check("calls[3].n == 1 and calls[3][1] == 'disconnected'");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Each bridge gives its ids back when it dies; a handler of 0 is none.
TEST_F(NetScriptTest, BridgesGiveTheirHandlersBack)
{
    const int handlers[] = { refFunction("record"), refFunction("record"), refFunction("record"),
                             refFunction("record"), refFunction("record") };
    MGNetScriptSession::Create(1, 0, handlers[0], handlers[1]);
    MGNetScriptReceiver::Create(1, handlers[2]);
    MGNetScriptConnectionListener::Create(handlers[3], handlers[4]);
    drain();
    for (int handler : handlers) {
        EXPECT_FALSE(stack->pushFunctionByHandler(handler)) << handler;
    }

    MGNetScriptSession* session = MGNetScriptSession::Create(1, 0, 0, 0);
    MGNetStream stream;
    session->OnSend(stream);
    session->OnRecv(1, stream);
    MGNetScriptReceiver::Create(1, 0)->OnRecv(stream);
    MGNetScriptConnectionListener* listener = MGNetScriptConnectionListener::Create(0, 0);
    listener->OnConnected();
    listener->OnDisconnected();
    check("#calls == 0");
}

// Made under another script engine, a bridge neither calls nor gives back
// its handlers.
TEST_F(NetScriptTest, ABridgeMadeUnderAnotherEngineTouchesNoEngine)
{
    stage2d_test::RecordingScriptEngine* other = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);
    MGNetScriptReceiver* receiver = MGNetScriptReceiver::Create(1, 41);
    receiver->retain();
    MGNetStream stream;
    receiver->OnRecv(stream);
    receiver->release();
    drain();
    EXPECT_TRUE(other->calls().empty());
}

// The Lua engine replaced (and so destroyed), a bridge made under it calls
// nothing and gives nothing back, to either engine.
TEST_F(NetScriptTest, ABridgeOutlivingItsEngineTouchesNeither)
{
    const int handler = refFunction("record");
    MGNetScriptConnectionListener* listener = new MGNetScriptConnectionListener(handler, handler);
    stage2d_test::RecordingScriptEngine* other = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);
    listener->OnConnected();
    listener->release();
    EXPECT_TRUE(other->calls().empty());
}

// The bridges' stream pushes with the state at its limit, outside any
// script call (as the network's messages arrive): the stream a request's
// writer does not get is reported as a script error; an answer or a push
// not handed is no script error: it tells its connection so
// (MGNetHandOverRefused), which hands it again later (and says so). No
// handler is called, and each stream still dies cleanly. With memory again
// the handlers get theirs.
TEST_F(NetScriptTest, StreamsThatDoNotFitAreReportedAndTheGameGoesOn)
{
    const int handler = refFunction("function(...) record(...) end");
    MGNetScriptSession* session = MGNetScriptSession::Create(7, 0, handler, handler);
    MGNetScriptReceiver* receiver = MGNetScriptReceiver::Create(7, handler);
    MGNetMsg push;
    push.m_header.msg_type = EMGNetMsgType_Push;
    const auto deliver = [&](bool refused) {
        MGNetMsg request;
        session->DoSend(request);
        MGNetMsg msg = response(7, std::string("\x01\0\0\0", 4));
        if (refused) {
            EXPECT_THROW(session->DoRecv(msg), MGNetHandOverRefused);
            EXPECT_THROW(receiver->DoRecv(push), MGNetHandOverRefused);
        } else {
            session->DoRecv(msg);
            receiver->DoRecv(push);
        }
    };
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d_test::StateAtLimit limit(L);
        stage2d::test::LogCapture log;
        deliver(true);
        EXPECT_EQ(log.count("[LUA ERROR] not enough memory"), 1) << "the request's writer's: " << log.joined();
    }
    EXPECT_EQ(lua_gettop(L), 0);
    check("#calls == 0");
    deliver(false);
    check("#calls == 3 and tolua.type(calls[1][1]) == 'MGNetStream' and calls[2][1] == 7");
}

// A flood of pushes and answers to script handlers, each handler refusing
// the script state's next allocation as it returns, which the hand-over of
// the next message meets (its stream's push): every push is heard once and
// in the order it came, and every session answered, the refused ones at a
// later frame. A refused hand-over is said by the connection alone, not as
// a script error as well.
TEST_F(NetScriptTest, PushesAndAnswersFloodedWithARefusalAfterEachHandlerAreEachHeardOnce)
{
    // what the handlers heard, kept natively: reading it allocates nothing
    // of the state
    static CCLuaAllocator* s_allocator;
    static std::vector<unsigned int>* s_heard;
    static std::vector<int>* s_answered;
    std::vector<unsigned int> heard;
    std::vector<int> answered;
    // (the stream's reading, as the game has it)
    tolua_MGLib_open(L);
    lua_settop(L, 0);
    s_allocator = stack->getAllocator();
    s_heard = &heard;
    s_answered = &answered;
    lua_register(L, "heard", [](lua_State* S) {
        s_heard->push_back(static_cast<unsigned int>(lua_tonumber(S, 1)));
        s_allocator->refuseNext();
        return 0;
    });
    lua_register(L, "answered", [](lua_State* S) {
        s_answered->push_back(static_cast<int>(lua_tonumber(S, 1)));
        s_allocator->refuseNext();
        return 0;
    });
    stage2d_test::NetLoopbackServer server;
    MGNetConnection* connection = new MGNetConnection();
    connection->Connect("127.0.0.1", server.port(), nullptr);
    const auto frames = [this, connection](const std::function<bool()>& done) {
        return stage2d_test::waitUntil([&] {
            connection->update(1.0f / 60);
            drain();
            return done();
        });
    };
    ASSERT_TRUE(frames([connection] { return connection->GetState() == EMGNetState_Connected; }));
    ASSERT_TRUE(server.waitForClients(1));
    MGNetScriptReceiver* receiver = MGNetScriptReceiver::Create(9, refFunction("function(s) heard(s:ReadUInt()) end"));
    connection->StartReceiver(receiver);
    const size_t sessions = 20;
    for (size_t i = 0; i < sessions; ++i) {
        MGNetScriptSession* session =
            MGNetScriptSession::Create(static_cast<int>(100 + i), 0, 0, refFunction("function(id) answered(id) end"));
        ASSERT_NE(0u, connection->StartSession(session));
    }
    const uint32_t pushes = 200;
    std::string flood;
    for (uint32_t tag = 1; tag <= pushes; ++tag) {
        flood += stage2d_test::netPush(9, std::string(reinterpret_cast<const char*>(&tag), 4));
    }
    stage2d::test::LogCapture log;
    server.send(flood);
    EXPECT_TRUE(frames([&] { return heard.size() >= pushes && answered.size() >= sessions; }))
        << heard.size() << " pushes heard, " << answered.size() << " answers";
    EXPECT_GT(log.count("MGNetConnection: out of memory handing what was received"), 0) << log.joined();
    EXPECT_EQ(log.count("[LUA ERROR]"), 0) << log.joined();
    std::vector<unsigned int> inOrder;
    for (uint32_t tag = 1; tag <= pushes; ++tag) {
        inOrder.push_back(tag);
    }
    EXPECT_EQ(inOrder, heard) << "heard once each, in the order they came";
    std::sort(answered.begin(), answered.end());
    std::vector<int> each;
    for (size_t i = 0; i < sessions; ++i) {
        each.push_back(static_cast<int>(100 + i));
    }
    EXPECT_EQ(each, answered) << "each session answered once";
    // (the last handler's refusal taken by a push of its own)
    stack->pushString("the refusal left");
    lua_settop(L, 0);
    connection->RemoveReceiver(receiver);
    connection->Disconnect();
    connection->release();
}

} // namespace
