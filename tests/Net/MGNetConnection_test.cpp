#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "NetTestSupport.h"
#include "platform/CCStopRequest.h"
#include "support/LogCapture.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

// A request handler that answers nothing, so the test decides what the
// client gets and when.
std::string silent(const NetFrame&)
{
    return std::string();
}

// 0, 1, 2, ... 255, 0, 1, ... over n bytes
std::string pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i * 7 + (i >> 8));
    }
    return bytes;
}

// Keeps the body of every push of one message id.
class BodyReceiver : public MGNetReceiver {
public:
    explicit BodyReceiver(int msgType)
        : MGNetReceiver(msgType)
    {
    }
    void OnRecv(MGNetStream& stream) override { bodies.push_back(stream.GetBuffer()); }
    std::vector<std::string> bodies;
};

// Pushes of message id 1 whose bodies start with their number, first to
// first + n - 1, and are bodySize bytes long (at least 4): 22 bytes a push
// on the wire for a bodySize of 4.
std::string numberedPushes(uint32_t n, size_t bodySize, uint32_t first = 0)
{
    std::string bytes;
    bytes.reserve(n * (sizeof(MGNetMsgHeader) + bodySize));
    const std::string filler = pattern(bodySize - 4);
    for (uint32_t i = first; i < first + n; ++i) {
        const char number[4] = {static_cast<char>(i), static_cast<char>(i >> 8), static_cast<char>(i >> 16),
                                static_cast<char>(i >> 24)};
        bytes += netPush(1, std::string(number, 4) + filler);
    }
    return bytes;
}

// Pushes of message id 1 whose bodies are their numbers in decimal, "0" to
// n - 1.
std::string decimalPushes(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        bytes += netPush(1, std::to_string(i));
    }
    return bytes;
}

// Counts the pushes numberedPushes made, and those that came out of turn.
class SequenceReceiver : public MGNetReceiver {
public:
    SequenceReceiver()
        : MGNetReceiver(1)
    {
    }
    void OnRecv(MGNetStream& stream) override
    {
        if (stream.ReadUInt() != received) {
            ++outOfTurn;
        }
        ++received;
    }
    uint32_t received = 0;
    uint32_t outOfTurn = 0;
};

// Pins the threads the calling thread starts from here on, and the calling
// thread itself, to one processor; the calling thread is let go on
// destruction.
class OneProcessor {
public:
    OneProcessor()
    {
        m_pinned = sched_getaffinity(0, sizeof(m_before), &m_before) == 0;
        int cpu = 0;
        while (m_pinned && cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &m_before)) {
            ++cpu;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_pinned = m_pinned && sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneProcessor()
    {
        if (m_pinned) {
            sched_setaffinity(0, sizeof(m_before), &m_before);
        }
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_before;
    bool m_pinned;
};

// A received frame as the receive queue counts it against its cap.
size_t queuedCost(size_t bodySize)
{
    return sizeof(MGNetMsg) + bodySize;
}

} // namespace

TEST_F(NetConnectionTest, RequestsGoOutInOrderWithTheirSerialsAndResponsesReachTheirSessions)
{
    ProbeConnection* connection = connected();
    TestSession* first = new TestSession(&log, "first", 1001, "hello", 3);
    TestSession* second = new TestSession(&log, "second", 1002);
    auto firstGone = DeathWatch::attach(first);

    // two sessions in one frame: consecutive serials, sent in that order
    EXPECT_EQ(connection->StartSession(first), 1u);
    EXPECT_EQ(connection->StartSession(second), 2u);
    first->release();
    second->release();
    EXPECT_FALSE(*firstGone) << "the connection keeps a waiting session";

    ASSERT_TRUE(server->waitForRequests(2));
    const std::vector<NetFrame> requests = server->requests();
    EXPECT_EQ(requests[0].serial, 1u);
    EXPECT_EQ(requests[0].id, 1001u);
    EXPECT_EQ(requests[0].type, EMGNetMsgType_Request);
    EXPECT_EQ(requests[0].tag, 3);
    EXPECT_EQ(requests[0].reserved, 0u);
    EXPECT_EQ(requests[0].len, 6u);
    EXPECT_EQ(requests[0].body, stringBody("hello"));
    // an empty body goes out as the header alone
    EXPECT_EQ(requests[1].serial, 2u);
    EXPECT_EQ(requests[1].len, 0u);
    EXPECT_TRUE(requests[1].body.empty());

    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    EXPECT_EQ(log, (EventLog {"first:1001:hello", "second:1002:"}));
    EXPECT_TRUE(*firstGone) << "a session is let go once answered";
}

TEST_F(NetConnectionTest, LargeRequestsQueuedTogetherGoOutWholeInOrder)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    for (int i = 0; i < 20; ++i) {
        TestSession* session = new TestSession(&log, "s", 100 + i, std::string(100000, static_cast<char>('a' + i)));
        EXPECT_EQ(connection->StartSession(session), static_cast<unsigned int>(i + 1));
        session->release();
    }
    ASSERT_TRUE(server->waitForRequests(20));
    const std::vector<NetFrame> requests = server->requests();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(requests[i].serial, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(requests[i].id, static_cast<uint32_t>(100 + i));
        EXPECT_TRUE(requests[i].body == stringBody(std::string(100000, static_cast<char>('a' + i))));
    }
}

// Requests of every size, started together and one by one: each goes out
// whole and in order, whether the socket takes it at once, in part or only
// after those ahead of it.
TEST_F(NetConnectionTest, RequestsOfEverySizeGoOutWholeInOrder)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    const size_t sizes[] = { 0, 1, MGNetMsg::kMaxBodyLength, 17, 0, 700000, 3, MGNetConnectionImpl::kReadChunk, 40 };
    std::vector<std::string> bodies;
    // all in one frame, the first large one ahead of the rest; then the
    // same one per frame, after the one before went out
    for (int round = 0; round < 2; ++round) {
        for (size_t size : sizes) {
            // a string field: the text and its terminator
            const std::string text = size == 0 ? std::string() : pattern(size - 1);
            const std::string body = size == 0 ? std::string() : text + std::string(1, '\0');
            TestSession* session = new TestSession(&log, "s", static_cast<int>(bodies.size()));
            session->onSend = [size, text](MGNetStream& stream) {
                if (size > 0) {
                    stream.WriteString(text);
                }
            };
            EXPECT_EQ(connection->StartSession(session), bodies.size() + 1);
            session->release();
            bodies.push_back(body);
            if (round == 1) {
                ASSERT_TRUE(server->waitForRequests(bodies.size()));
            }
        }
    }
    ASSERT_TRUE(server->waitForRequests(bodies.size()));
    const std::vector<NetFrame> requests = server->requests();
    ASSERT_EQ(requests.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(requests[i].serial, i + 1);
        EXPECT_EQ(requests[i].id, i);
        EXPECT_EQ(requests[i].len, bodies[i].size());
        EXPECT_TRUE(requests[i].body == bodies[i]) << "request " << i << " of " << bodies[i].size() << " bytes";
    }
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
}

TEST_F(NetConnectionTest, SessionsStartOnlyWhenConnected)
{
    server->setHandler(silent);
    ProbeConnection* connection = makeConnection();
    TestSession* session = new TestSession(&log, "s", 1);

    // never connected
    EXPECT_EQ(connection->StartSession(session), 0u);
    // still connecting
    connection->Connect("127.0.0.1", server->port(), nullptr);
    EXPECT_EQ(connection->GetState(), EMGNetState_Connecting);
    EXPECT_EQ(connection->StartSession(session), 0u);
    EXPECT_EQ(session->retainCount(), 1u) << "a session that was not started is not kept";

    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    EXPECT_EQ(connection->StartSession(session), 1u) << "refused starts used no serial";
    session->release();
}

TEST_F(NetConnectionTest, ResponsesAndPushesAreDispatchedInArrivalOrder)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    TestReceiver* receiver = new TestReceiver(&log, "push", 50);
    connection->StartReceiver(receiver);
    receiver->release();
    TestSession* a = new TestSession(&log, "a", 10);
    TestSession* b = new TestSession(&log, "b", 11);
    ASSERT_EQ(connection->StartSession(a), 1u);
    ASSERT_EQ(connection->StartSession(b), 2u);
    a->release();
    b->release();
    ASSERT_TRUE(server->waitForRequests(2));

    // several frames in one write, answered out of order
    server->send(netResponse(11, 2, stringBody("B")) + netPush(50, stringBody("P")) +
                 netResponse(10, 1, stringBody("A")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 3; }));
    EXPECT_EQ(log, (EventLog {"b:11:B", "push:P", "a:10:A"}));
}

TEST_F(NetConnectionTest, FramesArriveWholeHoweverTheyAreCut)
{
    ProbeConnection* connection = connected();
    BodyReceiver* receiver = new BodyReceiver(7);
    connection->StartReceiver(receiver);

    // one frame byte by byte, then an empty-bodied one, then 1 MiB
    const std::string small = pattern(40);
    const std::string large = pattern(MGNetMsg::kMaxBodyLength);
    server->sendBytewise(netPush(7, small));
    server->send(netPush(7, std::string()));
    server->send(netPush(7, large));
    ASSERT_TRUE(pumpUntil([&]() { return receiver->bodies.size() == 3; }));
    EXPECT_EQ(receiver->bodies[0], small);
    EXPECT_TRUE(receiver->bodies[1].empty());
    EXPECT_TRUE(receiver->bodies[2] == large) << "the 1 MiB body arrives intact";
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
    receiver->release();
}

// Frames are read many at a time into a buffer: frames that end at, just
// before or just past its end, frames longer than it and empty ones among
// small ones, all in one write, arrive whole and in order.
TEST_F(NetConnectionTest, FramesAroundTheReadBufferArriveWholeInOrder)
{
    ProbeConnection* connection = connected();
    BodyReceiver* receiver = new BodyReceiver(7);
    connection->StartReceiver(receiver);
    receiver->release();
    const size_t chunk = MGNetConnectionImpl::kReadChunk;
    const size_t header = sizeof(MGNetMsgHeader);
    const size_t sizes[] = { chunk - header - 1, 1, chunk - header, 0, chunk - header + 1, 5, chunk, 3 * chunk + 7,
                             0, 0, MGNetMsg::kMaxBodyLength, 100, chunk / 2, chunk / 2, chunk / 2 };
    std::string bytes;
    std::vector<std::string> bodies;
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (size_t size : sizes) {
            bodies.push_back(pattern(size + bodies.size()).substr(bodies.size()));
            bytes += netPush(7, bodies.back());
            // small frames between, so the big ones start anywhere
            for (int i = 0; i < repeat * 7; ++i) {
                bodies.push_back(std::to_string(i));
                bytes += netPush(7, bodies.back());
            }
        }
    }
    server->send(bytes);
    ASSERT_TRUE(pumpUntil([&]() { return receiver->bodies.size() >= bodies.size(); }));
    ASSERT_EQ(receiver->bodies.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_TRUE(receiver->bodies[i] == bodies[i]) << "frame " << i << " of " << bodies[i].size() << " bytes";
    }
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
}

// Frames the connection must refuse, each on a fresh connection: the
// connection closes, nothing of the frame is delivered, and the listener
// hears it once.
TEST_F(NetConnectionTest, BrokenFramesCloseTheConnection)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a header announcing one byte more than the limit", netHeader(MGNetMsg::kMaxBodyLength + 1, 7, 0, 0)},
        {"a close in the middle of the body", netHeader(100, 7, 0, 0) + pattern(50)},
        {"a close in the middle of the header", netHeader(0, 7, 0, 0).substr(0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newCase();
        ProbeConnection* connection = connected();
        BodyReceiver* receiver = new BodyReceiver(7);
        connection->StartReceiver(receiver);
        receiver->release();

        server->send(c.bytes);
        server->closeClient();
        ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
        EXPECT_EQ(log, (EventLog {"L:disconnected"}));
        EXPECT_TRUE(receiver->bodies.empty());
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST_F(NetConnectionTest, AnOversizedHeaderClosesWithoutWaitingForItsBodyAndSaysWhy)
{
    ProbeConnection* connection = connected();
    BodyReceiver* receiver = new BodyReceiver(7);
    connection->StartReceiver(receiver);
    receiver->release();
    // the server stays open: the client closes on the header alone, after
    // dispatching the frame before it
    LogCapture capture;
    server->send(netPush(7, "before") + netHeader(MGNetMsg::kMaxBodyLength + 1, 9, 0, 0) + pattern(100));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
    EXPECT_TRUE(server->waitForClientsGone(1));
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    EXPECT_EQ(receiver->bodies, (std::vector<std::string> {"before"}));
    EXPECT_TRUE(capture.contains("a frame of message id 9 announced 1048577 body bytes, more than the limit of "
                                 "1048576; connection closed"))
        << capture.joined();
}

TEST_F(NetConnectionTest, FramesWhoseTypeDoesNotFitTheirSerialAreDroppedAndLogged)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    TestSession* session = new TestSession(&log, "s", 10);
    ASSERT_EQ(connection->StartSession(session), 1u);
    auto sessionGone = DeathWatch::attach(session);
    session->release();
    TestReceiver* receiver = new TestReceiver(&log, "r", 10);
    connection->StartReceiver(receiver);
    receiver->release();
    ASSERT_TRUE(server->waitForRequests(1));

    struct Case {
        uint32_t serial;
        uint8_t type;
    };
    const Case bad[] = {{1, EMGNetMsgType_Push},     {1, EMGNetMsgType_Request}, {1, 9},
                        {0, EMGNetMsgType_Response}, {0, EMGNetMsgType_Request}, {0, 255}};
    std::string bytes;
    for (const Case& c : bad) {
        bytes += netFrame(10, c.serial, c.type, stringBody("bad"));
    }
    // a good push after them shows the connection carried on
    bytes += netPush(10, stringBody("good"));

    LogCapture capture;
    server->send(bytes);
    ASSERT_TRUE(pumpUntil([&]() { return !log.empty(); }));
    EXPECT_EQ(log, (EventLog {"r:good"}));
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
    EXPECT_FALSE(*sessionGone) << "the session still waits for a real response";
    ASSERT_EQ(capture.all().size(), 6u) << capture.joined();
    EXPECT_TRUE(capture.contains("dropped a frame of type 0 with serial 1 (message id 10)")) << capture.joined();
    EXPECT_TRUE(capture.contains("dropped a frame of type 2 with serial 0")) << capture.joined();
    EXPECT_TRUE(capture.contains("dropped a frame of type 255 with serial 0")) << capture.joined();

    // the session still gets its real response
    server->send(netResponse(10, 1, stringBody("late")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    EXPECT_EQ(log.back(), "s:10:late");
}

TEST_F(NetConnectionTest, ResponsesWithoutSessionAndPushesWithoutReceiversAreDroppedQuietly)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    TestSession* removed = new TestSession(&log, "removed", 1);
    const unsigned int serial = connection->StartSession(removed);
    ASSERT_EQ(serial, 1u);
    auto removedGone = DeathWatch::attach(removed);
    removed->release();
    connection->RemoveSession(serial);
    EXPECT_TRUE(*removedGone);
    connection->RemoveSession(12345); // unknown: nothing
    TestReceiver* receiver = new TestReceiver(&log, "r", 2);
    connection->StartReceiver(receiver);
    receiver->release();

    LogCapture capture;
    server->send(netResponse(1, 1, stringBody("x")) + netResponse(1, 99, stringBody("x")) +
                 netPush(3, stringBody("x")) + netPush(2, stringBody("marker")));
    ASSERT_TRUE(pumpUntil([&]() { return !log.empty(); }));
    EXPECT_EQ(log, (EventLog {"r:marker"}));
    EXPECT_TRUE(capture.all().empty()) << capture.joined();
}

TEST_F(NetConnectionTest, ReceiversChangedDuringTheirDispatchTakeEffectAfterIt)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    TestReceiver* a = new TestReceiver(&log, "a", 5);
    TestReceiver* b = new TestReceiver(&log, "b", 5);
    TestReceiver* late = new TestReceiver(&log, "late", 5);
    TestReceiver* brief = new TestReceiver(&log, "brief", 5);
    TestReceiver* other = new TestReceiver(&log, "other", 6);
    TestReceiver* twice = new TestReceiver(&log, "twice", 5);
    connection->StartReceiver(a);
    connection->StartReceiver(b);
    connection->StartReceiver(twice);
    connection->StartReceiver(twice);

    int aCalls = 0;
    a->onRecv = [&]() {
        if (++aCalls > 1) {
            return;
        }
        // on the first push: a new receiver for the same id waits for the
        // next push; the receiver itself leaves after this one; one added
        // and removed within the walk ends up removed; another id's
        // receiver counts at once
        connection->StartReceiver(late);
        connection->RemoveReceiver(a);
        connection->StartReceiver(brief);
        connection->RemoveReceiver(brief);
        connection->StartReceiver(other);
    };

    server->send(netPush(5, stringBody("1")) + netPush(6, stringBody("1")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 5; }));
    EXPECT_EQ(log, (EventLog {"a:1", "b:1", "twice:1", "twice:1", "other:1"}));

    log.clear();
    server->send(netPush(5, stringBody("2")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 4; }));
    EXPECT_EQ(log, (EventLog {"b:2", "twice:2", "twice:2", "late:2"}));

    // one registration at a time goes; unknown receivers are ignored
    log.clear();
    connection->RemoveReceiver(twice);
    connection->RemoveReceiver(a);
    connection->RemoveReceiver(nullptr);
    server->send(netPush(5, stringBody("3")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 3; }));
    EXPECT_EQ(log, (EventLog {"b:3", "twice:3", "late:3"}));

    for (TestReceiver* r : {a, b, late, brief, other, twice}) {
        r->release();
    }
}

TEST_F(NetConnectionTest, AReceiverForTheIdThatMarksNoDispatchNeverRegistersAndHangsNothing)
{
    ProbeConnection* connection = connected();
    TestReceiver* minusOne = new TestReceiver(&log, "minusOne", -1);
    TestReceiver* other = new TestReceiver(&log, "other", 5);
    connection->StartReceiver(minusOne);
    connection->RemoveReceiver(minusOne);
    connection->StartReceiver(minusOne);
    connection->StartReceiver(other);
    server->send(netPush(5, stringBody("a")) + netPush(0xFFFFFFFFu, stringBody("b")) + netPush(5, stringBody("c")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    EXPECT_EQ(log, (EventLog {"other:a", "other:c"}));
    minusOne->release();
    other->release();
}

TEST_F(NetConnectionTest, ASessionHandlerThatDisconnectsEndsTheFramesDispatch)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    TestSession* session = new TestSession(&log, "s", 1);
    session->onRecv = [&]() { connection->Disconnect(); };
    TestReceiver* receiver = new TestReceiver(&log, "r", 2);
    connection->StartReceiver(receiver);
    ASSERT_EQ(connection->StartSession(session), 1u);
    ASSERT_TRUE(server->waitForRequests(1));

    server->send(netResponse(1, 1, stringBody("x")) + netPush(2, stringBody("after")));
    ASSERT_TRUE(pumpUntil([&]() { return !log.empty(); }));
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(log, (EventLog {"s:1:x", "L:disconnected"}));
    EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
    session->release();
    receiver->release();
}

TEST_F(NetConnectionTest, AReceiverHandlerThatDisconnectsLetsTheOtherReceiversOfThePushRun)
{
    ProbeConnection* connection = connected();
    TestReceiver* first = new TestReceiver(&log, "first", 2);
    TestReceiver* second = new TestReceiver(&log, "second", 2);
    first->onRecv = [&]() { connection->Disconnect(); };
    connection->StartReceiver(first);
    connection->StartReceiver(second);

    server->send(netPush(2, stringBody("x")) + netPush(2, stringBody("y")));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(log, (EventLog {"first:x", "L:disconnected", "second:x"}));
    first->release();
    second->release();
}

TEST_F(NetConnectionTest, AServerThatClosesLeavesSessionsWaitingAndUnschedulesTheConnection)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    EXPECT_EQ(connection->retainCount(), 2u) << "the scheduler holds a connected connection";
    TestSession* answered = new TestSession(&log, "answered", 1);
    ASSERT_EQ(connection->StartSession(answered), 1u);
    answered->release();
    TestSession* waiting = new TestSession(&log, "waiting", 2);
    ASSERT_EQ(connection->StartSession(waiting), 2u);
    auto waitingGone = DeathWatch::attach(waiting);
    waiting->release();
    ASSERT_TRUE(server->waitForRequests(2));

    // the response and the close are seen in the same frame: the response
    // is dispatched before the end is reported
    server->send(netResponse(1, 1, stringBody("x")));
    server->closeClient();
    ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
    // not noticed yet: the request is taken but can never go out
    TestSession* unsent = new TestSession(&log, "unsent", 3);
    EXPECT_EQ(connection->StartSession(unsent), 3u);
    unsent->release();
    frame();
    EXPECT_EQ(log, (EventLog {"answered:1:x", "L:disconnected"}));
    EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_FALSE(*waitingGone) << "a session whose response never came stays until removed";
    EXPECT_EQ(connection->retainCount(), 1u) << "no longer scheduled";
    connection->RemoveSession(2);
    EXPECT_TRUE(*waitingGone);
}

// A server that pushes and closes at once: every frame that arrived whole
// is dispatched, in order, before the disconnection; a frame cut short by
// the close is not. Whether the client saw the close before dispatching
// anything or while frames were still coming in makes no difference.
TEST_F(NetConnectionTest, EverythingReceivedBeforeTheServerClosesIsDispatchedFirst)
{
    const struct {
        int pushes;
        bool oneWrite; // all in one write, or a write per push
        bool pumping; // frames run while the pushes arrive
    } cases[] = {
        { 100, true, false },
        { 1000, true, false },
        { 100, false, true },
        { 1000, false, true },
        { 1000, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pushes) + (c.oneWrite ? " pushes in one write" : " pushes, a write each") +
                     (c.pumping ? ", dispatched as they come" : ", dispatched after the close"));
        newCase();
        ProbeConnection* connection = connected();
        TestReceiver* receiver = new TestReceiver(&log, "r", 7);
        connection->StartReceiver(receiver);
        receiver->release();
        std::string bytes;
        EventLog expected;
        for (int i = 0; i < c.pushes; ++i) {
            const std::string push = netPush(7, stringBody(std::to_string(i)));
            if (c.oneWrite) {
                bytes += push;
            } else {
                server->send(push);
            }
            expected.push_back("r:" + std::to_string(i));
        }
        expected.push_back("L:disconnected");
        server->send(bytes + netPush(7, stringBody("cut short")).substr(0, 25));
        server->closeClient();
        if (c.pumping) {
            ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
        } else {
            ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
            frame();
        }
        EXPECT_EQ(log, expected);
        EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
        log.clear();
    }
}

// The same when the connection came up and went down between two frames:
// the listener hears it connect, then the pushes, then the end.
TEST_F(NetConnectionTest, AConnectionThatComesAndGoesBetweenTwoFramesStillDeliversItsPushes)
{
    ProbeConnection* connection = makeConnection();
    TestReceiver* receiver = new TestReceiver(&log, "r", 7);
    connection->StartReceiver(receiver);
    receiver->release();
    connection->Connect("127.0.0.1", server->port(), makeListener("L"));
    ASSERT_TRUE(server->waitForClients(1));
    server->send(netPush(7, stringBody("hello")) + netPush(7, stringBody("bye")));
    server->closeClient();
    ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
    EXPECT_EQ(connection->GetState(), EMGNetState_Connecting);
    frame();
    EXPECT_EQ(log, (EventLog {"L:connected", "r:hello", "r:bye", "L:disconnected"}));

    // a listener that drops the connection as it comes up hears no pushes
    log.clear();
    RecordingListener* dropping = makeListener("D");
    dropping->onConnected = [&]() { connection->Disconnect(); };
    connection->Connect("127.0.0.1", server->port(), dropping);
    ASSERT_TRUE(server->waitForClients(2));
    server->send(netPush(7, stringBody("unheard")));
    server->closeClient();
    ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
    frame();
    EXPECT_EQ(log, (EventLog {"D:connected", "D:disconnected"}));

    // without anything received, only the end is reported
    log.clear();
    connection->Connect("127.0.0.1", server->port(), makeListener("E"));
    ASSERT_TRUE(server->waitForClients(3));
    server->closeClient();
    ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
    frame();
    EXPECT_EQ(log, (EventLog {"E:disconnected"}));
}

TEST_F(NetConnectionTest, ConnectionsThatNeverComeUpReportOnlyTheirEnd)
{
    // a port nobody listens on any more, and a name that cannot resolve
    NetLoopbackServer closed;
    const std::string refusedPort = closed.port();
    closed.stopListening();
    struct Case {
        const char* host;
        std::string port;
    };
    const Case cases[] = {{"127.0.0.1", refusedPort}, {"nonexistent.invalid", "80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        log.clear();
        ProbeConnection* connection = makeConnection();
        connection->Connect(c.host, c.port, makeListener("L"));
        EXPECT_EQ(connection->GetState(), EMGNetState_Connecting);
        ASSERT_TRUE(
            pumpUntil([&]() { return connection->GetState() != EMGNetState_Connecting; }));
        EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        EXPECT_EQ(log, (EventLog {"L:disconnected"}));
        EXPECT_EQ(connection->retainCount(), 1u) << "no longer scheduled";
    }
}

TEST_F(NetConnectionTest, ConnectingAgainReplacesTheNetworkHalfAndKeepsSerialsAndReceivers)
{
    ProbeConnection* connection = connected();
    TestReceiver* receiver = new TestReceiver(&log, "r", 3);
    connection->StartReceiver(receiver);
    receiver->release();
    TestSession* session = new TestSession(&log, "s", 1);
    ASSERT_EQ(connection->StartSession(session), 1u);

    connection->Connect("127.0.0.1", server->port(), makeListener("M"));
    EXPECT_EQ(log, (EventLog {"L:disconnected"})) << "the old listener hears the end first";
    EXPECT_EQ(connection->GetState(), EMGNetState_Connecting);
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    EXPECT_EQ(log, (EventLog {"L:disconnected", "M:connected"}));
    ASSERT_TRUE(server->waitForClients(2));

    EXPECT_EQ(connection->StartSession(session), 2u) << "serials go on";
    session->release();
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 3; }));
    EXPECT_EQ(log[2], "s:1:") << "answered on the new connection under its new serial";
    server->send(netPush(3, stringBody("again")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 4; }));
    EXPECT_EQ(log[3], "r:again") << "receivers stay registered";
}

TEST_F(NetConnectionTest, AListenerPassedAgainSurvivesTheReplacement)
{
    ProbeConnection* connection = makeConnection();
    RecordingListener* listener = new RecordingListener(&log, "L");
    auto listenerGone = DeathWatch::attach(listener);
    connection->Connect("127.0.0.1", server->port(), listener);
    listener->release(); // the connection is its only owner
    connection->Connect("127.0.0.1", server->port(), listener);
    EXPECT_FALSE(*listenerGone);
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    EXPECT_EQ(log, (EventLog {"L:disconnected", "L:connected"}));

    connection->Disconnect();
    EXPECT_EQ(log.back(), "L:disconnected");
    EXPECT_TRUE(*listenerGone) << "let go after its last call";
    connection->Disconnect();
    EXPECT_EQ(log.size(), 3u) << "a second disconnect calls nobody";
}

TEST_F(NetConnectionTest, AnOldListenerThatReconnectsDuringConnectGivesWayToIt)
{
    ProbeConnection* connection = connected();
    RecordingListener* old = makeListener("old");
    RecordingListener* again = new RecordingListener(&log, "again");
    old->onDisconnected = [&]() { connection->Connect("127.0.0.1", server->port(), again); };
    connection->Connect("127.0.0.1", server->port(), old);
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    log.clear();

    connection->Connect("127.0.0.1", server->port(), makeListener("new"));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    EXPECT_EQ(log, (EventLog {"old:disconnected", "new:connected"}));
    EXPECT_EQ(again->retainCount(), 1u) << "the attempt that gave way let go of its listener";
    again->release();
}

TEST_F(NetConnectionTest, DisconnectWhileConnectingHearsOnlyTheEnd)
{
    // Torn down at every stage of coming up: during the lookup, the connect
    // and right after. Nothing hangs and nothing is reported late.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ProbeConnection* connection = makeConnection();
        connection->Connect(attempt % 2 ? "localhost" : "127.0.0.1", server->port(), makeListener("L"));
        std::this_thread::sleep_for(std::chrono::microseconds(attempt * 100));
        connection->Disconnect();
        EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
    }
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(log, EventLog(20, "L:disconnected"));
}

TEST_F(NetConnectionTest, DisconnectWithTrafficUnderWayReturnsPromptly)
{
    // The server sends a megabyte the client never reads and the client
    // has requests queued: the close drops both.
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    for (int i = 0; i < 50; ++i) {
        TestSession* session = new TestSession(&log, "s", 1, pattern(60000));
        EXPECT_EQ(connection->StartSession(session), static_cast<unsigned int>(i + 1));
        session->release();
    }
    server->send(netPush(1, pattern(MGNetMsg::kMaxBodyLength)));
    connection->Disconnect();
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    EXPECT_TRUE(server->waitForClientsGone(1));
}

TEST_F(NetConnectionTest, PurgingTheSchedulerTearsDownALiveConnectionWithoutCallingItsListener)
{
    ProbeConnection* connection = connected();
    auto gone = DeathWatch::attach(connection);
    // the test lets go; the scheduler is the last owner
    connections.clear();
    connection->release();
    EXPECT_FALSE(*gone);
    director->getScheduler()->unscheduleAll();
    EXPECT_TRUE(*gone);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(server->waitForClientsGone(1));
}

// Its owner gone (a deleted manager), a live connection is held by the
// scheduler alone; a script still holding it may disconnect or reconnect it.
TEST_F(NetConnectionTest, AConnectionHeldOnlyByTheSchedulerCanBeDisconnectedOrConnectedAgain)
{
    ProbeConnection* connection = connected();
    auto gone = DeathWatch::attach(connection);
    connections.clear();
    connection->release();
    connection->Connect("127.0.0.1", server->port(), makeListener("M"));
    EXPECT_FALSE(*gone);
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    connection->Disconnect();
    EXPECT_TRUE(*gone);
    EXPECT_EQ(log, (EventLog {"L:disconnected", "M:connected", "M:disconnected"}));
    EXPECT_TRUE(server->waitForClientsGone(2));
}

TEST_F(NetConnectionTest, AConnectionDroppedDuringItsOwnDispatchLivesUntilTheDispatchEnds)
{
    ProbeConnection* connection = connected();
    auto gone = DeathWatch::attach(connection);
    connections.clear();
    TestReceiver* receiver = new TestReceiver(&log, "r", 1);
    receiver->onRecv = [&]() {
        // the last outside owner lets go mid-dispatch
        connection->Disconnect();
        connection->release();
    };
    connection->StartReceiver(receiver);
    receiver->release();
    server->send(netPush(1, stringBody("x")) + netPush(1, stringBody("y")));
    ASSERT_TRUE(pumpUntil([&]() { return *gone; }));
    EXPECT_EQ(log, (EventLog {"r:x", "L:disconnected"}));
}

TEST_F(NetConnectionTest, TheSerialSkipsZeroWhenItWraps)
{
    ProbeConnection* connection = connected();
    connection->setNextSerial(0xFFFFFFFFu);
    TestSession* last = new TestSession(&log, "last", 1);
    TestSession* wrapped = new TestSession(&log, "wrapped", 2);
    EXPECT_EQ(connection->StartSession(last), 0xFFFFFFFFu);
    EXPECT_EQ(connection->StartSession(wrapped), 1u);
    last->release();
    wrapped->release();
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    EXPECT_EQ(log, (EventLog {"last:1:", "wrapped:2:"}));
}

TEST_F(NetConnectionTest, ASendHandlerThatDisconnectsSendsNothing)
{
    ProbeConnection* connection = connected();
    TestSession* session = new TestSession(&log, "s", 1);
    session->onSend = [&](MGNetStream&) { connection->Disconnect(); };
    EXPECT_EQ(connection->StartSession(session), 0u);
    EXPECT_EQ(session->retainCount(), 1u);
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    session->release();
}

// A server pours out small pushes as fast as it can while the game runs
// at 60 frames a second: the receive queue fills between frames far faster
// than a frame takes it, and every push still arrives, in order, on the
// same connection.
TEST_F(NetConnectionTest, ABurstOfSmallPushesArrivesWholeWhileTheGameRunsAtItsPace)
{
    ProbeConnection* connection = connected();
    // a queue of about a thousand such pushes: the burst is hundreds of
    // times that
    connection->setQueueCap(64u << 10);
    SequenceReceiver* receiver = new SequenceReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    const uint32_t pushes = 250000;
    server->send(numberedPushes(pushes, 4));

    paceUntil([&]() { return receiver->received >= pushes || connection->GetState() != EMGNetState_Connected; });
    EXPECT_EQ(receiver->received, pushes);
    EXPECT_EQ(receiver->outOfTurn, 0u);
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
    EXPECT_EQ(log, EventLog());
    EXPECT_TRUE(server->waitSent());
}

// While nothing is dispatched (a paused director), the network half reads
// up to the queue's cap and stops; the rest waits in the socket and on the
// server. Once frames run again, the reading goes on where it stopped.
TEST_F(NetConnectionTest, AStalledMainThreadHoldsTheQueueAtItsCapAndLosesNothing)
{
    const struct {
        const char* what;
        uint32_t pushes;
        size_t bodySize;
        size_t cap;
    } cases[] = {
        {"small pushes", 40000, 4, 64u << 10},
        {"pushes of the largest body", 12, MGNetMsg::kMaxBodyLength, 5u << 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newCase();
        ProbeConnection* connection = connected();
        connection->setQueueCap(c.cap);
        SequenceReceiver* receiver = new SequenceReceiver();
        connection->StartReceiver(receiver);
        receiver->release();
        server->send(numberedPushes(c.pushes, c.bodySize));

        // The frame that fills the cap is the last one read.
        const auto heldAtTheCap = [&]() {
            const size_t held = connection->queuedBytes();
            EXPECT_GE(held, c.cap);
            EXPECT_LT(held, c.cap + queuedCost(c.bodySize));
        };
        ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
        heldAtTheCap();
        const size_t held = connection->queuedBytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(connection->queuedBytes(), held) << "the queue stopped growing";
        EXPECT_EQ(connection->networkState(), EMGNetState_Connected);
        EXPECT_EQ(receiver->received, 0u);

        // one frame takes the queue; the network half reads again, up to
        // the cap again
        frame();
        EXPECT_GT(receiver->received, 0u);
        EXPECT_LT(receiver->received, c.pushes);
        ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
        heldAtTheCap();

        ASSERT_TRUE(pumpUntil([&]() { return receiver->received >= c.pushes; }));
        EXPECT_EQ(receiver->received, c.pushes);
        EXPECT_EQ(receiver->outOfTurn, 0u);
        EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
        EXPECT_EQ(log, EventLog());
        EXPECT_TRUE(server->waitSent());
    }
}

// The server pushes more than the queue holds to a game stalled in a
// handler and goes away, with a FIN or an RST; the game then sends, and
// the send fails. Writing ends there, but reading goes on to its own end:
// every push that arrived whole is dispatched, in order, before the one
// disconnection, and the requests go nowhere.
TEST_F(NetConnectionTest, ASendThatFailsWhileReadingWaitsLosesNothingReceived)
{
    const struct {
        const char* what;
        bool reset;
    } cases[] = {
        {"the server closes", false},
        {"the server resets", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newCase();
        server->setHandler(silent);
        ProbeConnection* connection = connected();
        connection->setQueueCap(4u << 10);
        SequenceReceiver* receiver = new SequenceReceiver();
        connection->StartReceiver(receiver);
        receiver->release();
        const uint32_t pushes = 1000;
        server->send(numberedPushes(pushes, 4));
        if (c.reset) {
            server->resetClient();
        } else {
            server->closeClient();
        }
        ASSERT_TRUE(server->waitSent());
        ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));

        // Sends until one fails: a closed server answers the first with a
        // reset, and a reset one has answered already. A send that fails is
        // the I/O thread's to find out, whenever the machine runs it: sends
        // go on, a moment apart, until it has, or for a while far past that.
        const auto failed = [&]() {
            return connection->writeEnded() || connection->networkState() != EMGNetState_Connected;
        };
        unsigned int started = 0;
        const auto deadline = Clock::now() + kEventDeadline;
        while (!failed() && Clock::now() < deadline) {
            TestSession* session = new TestSession(&log, "s", 1);
            EXPECT_EQ(connection->StartSession(session), ++started);
            session->release();
            waitUntil(failed, std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(connection->writeEnded());
        EXPECT_EQ(connection->networkState(), EMGNetState_Connected) << "reading waits for the game";

        ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
        EXPECT_EQ(receiver->received, pushes);
        EXPECT_EQ(receiver->outOfTurn, 0u);
        EXPECT_EQ(log, (EventLog {"L:disconnected"}));
        EXPECT_EQ(server->requestCount(), 0u);
    }
}

// The same over random sizes, caps and moments, with the game stalled or
// running its frames: every push that arrived whole is dispatched in order
// before the one disconnection, whatever the game sent.
TEST_F(NetConnectionTest, AFailedSendNeverCostsAPushThatArrivedWhole)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 8; ++round) {
        const bool reset = random() % 2 == 0;
        const bool stalled = random() % 2 == 0;
        const size_t bodySize = 4 + random() % 600;
        // all of it fits in the client's socket, so the server's close comes
        // after the last byte however long the game stalls
        const uint32_t pushes = 1 + random() % (40000 / (sizeof(MGNetMsgHeader) + bodySize));
        const size_t cap = 256 + random() % (16u << 10);
        const unsigned int sends = 1 + random() % 4;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(pushes) + " pushes of " +
                     std::to_string(bodySize) + " bytes, a cap of " + std::to_string(cap) + ", " +
                     std::to_string(sends) + " sends after the server's " + (reset ? "reset" : "close") +
                     (stalled ? ", the game stalled" : ", the game running"));
        newCase();
        server->setHandler(silent);
        ProbeConnection* connection = connected();
        connection->setQueueCap(cap);
        SequenceReceiver* receiver = new SequenceReceiver();
        connection->StartReceiver(receiver);
        receiver->release();
        server->send(numberedPushes(pushes, bodySize));
        if (reset) {
            server->resetClient();
        } else {
            server->closeClient();
        }
        ASSERT_TRUE(server->waitSent());
        for (unsigned int i = 0; i < sends; ++i) {
            TestSession* session = new TestSession(&log, "s", 1);
            connection->StartSession(session);
            session->release();
            if (stalled) {
                waitUntil([&]() { return connection->writeEnded(); }, std::chrono::milliseconds(20));
            } else {
                frame();
            }
        }
        ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
        EXPECT_EQ(receiver->received, pushes);
        EXPECT_EQ(receiver->outOfTurn, 0u);
        EXPECT_EQ(log, (EventLog {"L:disconnected"}));
        EXPECT_EQ(server->requestCount(), 0u);
    }
}

// A wait for data that completes while reading is paused is held until the
// main thread has taken the queue: the reading it goes on to fills the
// queue and pauses again before the resume of the first pause runs. That
// resume leaves the newer pause alone, and data that comes then finds the
// connection waiting for the next take: every push arrives, a request goes
// out and the server's close is heard.
TEST_F(NetConnectionTest, APauseSetAgainBeforeTheResumeRunsKeepsTheConnectionGoing)
{
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    connection->setQueueCap(4u << 10);
    SequenceReceiver* receiver = new SequenceReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    // 1: a wait that completed while paused is held; 2: it goes on; 3: a
    // wait completed while paused again. Shared with the I/O thread, which
    // a failed assertion leaves running past this test's end.
    const std::shared_ptr<std::atomic<int>> stagePtr = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& stage = *stagePtr;
    connection->setReadWaitHook([connection, stagePtr]() {
        std::atomic<int>& stage = *stagePtr;
        if (!connection->readPaused()) {
            return;
        }
        int expected = 0;
        if (stage.compare_exchange_strong(expected, 1)) {
            waitUntil([&]() { return stage.load() >= 2; });
            return;
        }
        expected = 2;
        stage.compare_exchange_strong(expected, 3);
    });
    // a held wait never outlasts the test
    const std::shared_ptr<void> letGo(nullptr, [stagePtr](void*) {
        int held = 1;
        stagePtr->compare_exchange_strong(held, 4);
    });

    uint32_t pushes = 0;
    const auto push = [&](uint32_t n) {
        server->send(numberedPushes(n, 4, pushes));
        pushes += n;
    };
    push(1000);
    ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
    // what comes now completes the wait armed before the pause
    push(1);
    ASSERT_TRUE(waitUntil([&]() { return stage.load() == 1; }));
    // The take reads what the socket holds and posts the resume, behind
    // the held wait. What comes next is for the held wait to read, once
    // the main thread no longer counts as polling.
    connection->takeReceived();
    push(1000);
    ASSERT_TRUE(server->waitSent());
    std::this_thread::sleep_for(2 * MGNetConnectionImpl::kBusyPoll);
    stage = 2;
    ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
    push(1);
    ASSERT_TRUE(waitUntil([&]() { return stage.load() == 3; }));

    ASSERT_TRUE(pumpUntil([&]() { return receiver->received >= pushes; }));
    TestSession* session = new TestSession(&log, "s", 5);
    ASSERT_EQ(connection->StartSession(session), 1u);
    session->release();
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_EQ(server->requests()[0].id, 5u);
    server->closeClient();
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
    EXPECT_EQ(receiver->received, pushes);
    EXPECT_EQ(receiver->outOfTurn, 0u);
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
}

// The server streams small pushes faster than the game, at its pace,
// dispatches them, with the client's threads and the server's on one
// processor, and leaves the game's requests unread for a while: they queue
// up behind those the socket took. Reading goes on in one chain of drains,
// and once the server reads again the requests all reach it, in order,
// while the stream goes on.
TEST_F(NetConnectionTest, RequestsQueuedDuringAStreamReachTheServerWhileItStreams)
{
    OneProcessor processor;
    ASSERT_TRUE(processor.pinned());
    newCase(); // its threads on that processor too
    server->setHandler(silent);
    ProbeConnection* connection = connected();
    SequenceReceiver* receiver = new SequenceReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    const uint32_t perChunk = 1u << 16;
    const size_t chunks = 1000; // about 1.4 GB
    server->sendRepeated(numberedPushes(perChunk, 4), chunks);
    ASSERT_TRUE(pumpUntil([&]() { return receiver->received > 0; }));

    server->holdRequests();
    // more than the sockets hold: the rest waits for the I/O thread
    const unsigned int requests = 12;
    const std::string text = pattern(MGNetMsg::kMaxBodyLength - 1);
    for (unsigned int i = 0; i < requests; ++i) {
        TestSession* session = new TestSession(&log, "s", static_cast<int>(i));
        session->onSend = [&text](MGNetStream& stream) { stream.WriteString(text); };
        ASSERT_EQ(connection->StartSession(session), i + 1);
        session->release();
    }
    // The game at its pace, while the requests wait and then until they
    // have all arrived, or the stream, far longer than they need to get
    // through, has ended.
    const uint32_t heldFor = receiver->received + 2 * perChunk;
    paceUntil([&]() { return receiver->received >= heldFor || !server->sending(); });
    server->readRequests();
    paceUntil([&]() { return server->requestCount() >= requests || !server->sending(); });

    EXPECT_TRUE(server->sending()) << "the stream goes on";
    ASSERT_EQ(server->requestCount(), requests);
    const std::vector<NetFrame> received = server->requests();
    for (unsigned int i = 0; i < requests; ++i) {
        EXPECT_EQ(received[i].serial, i + 1);
        EXPECT_EQ(received[i].id, i);
        EXPECT_TRUE(received[i].body == stringBody(text)) << "request " << i;
    }
    EXPECT_LE(connection->mostDrainsPosted(), 1u);
    EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
    EXPECT_EQ(log, EventLog());
}

// Each case of a table starts clean: the connections the cases before left,
// in whatever state, are gone before it starts, heard then and not in the
// middle of it.
TEST_F(NetConnectionTest, EachCaseOfATableStartsWithNothingLeftOfTheOnesBefore)
{
    const struct {
        const char* what;
        std::function<void(ProbeConnection*, NetLoopbackServer&)> leave;
    } cases[] = {
        {"connected and idle", [](ProbeConnection*, NetLoopbackServer&) {}},
        {"held at its cap",
         [](ProbeConnection* connection, NetLoopbackServer& server) {
             connection->setQueueCap(1u << 10);
             server.send(numberedPushes(1000, 4));
             EXPECT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
         }},
        {"closed by the server, not yet dispatched",
         [](ProbeConnection* connection, NetLoopbackServer& server) {
             server.closeClient();
             EXPECT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newCase();
        ProbeConnection* before = connected();
        c.leave(before, *server);
        auto beforeGone = DeathWatch::attach(before);

        newCase();
        EXPECT_TRUE(*beforeGone);
        EXPECT_EQ(log, EventLog());
        ProbeConnection* connection = connected();
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        EXPECT_EQ(log, EventLog());
        EXPECT_EQ(connection->GetState(), EMGNetState_Connected);
    }
}

// A frame over the body limit behind a backlog larger than the queue: the
// backlog is delivered in order, then the connection closes for that frame.
TEST_F(NetConnectionTest, AnOversizedHeaderBehindAFullQueueClosesAfterTheFramesBeforeIt)
{
    ProbeConnection* connection = connected();
    connection->setQueueCap(4u << 10);
    SequenceReceiver* receiver = new SequenceReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    LogCapture capture;
    server->send(numberedPushes(3000, 4) + netHeader(MGNetMsg::kMaxBodyLength + 1, 9, 0, 0));
    ASSERT_TRUE(waitUntil([&]() { return connection->readPaused(); }));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Disconnected; }));
    EXPECT_EQ(receiver->received, 3000u);
    EXPECT_EQ(receiver->outOfTurn, 0u);
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    EXPECT_TRUE(capture.contains("a frame of message id 9 announced 1048577 body bytes, more than the limit of "
                                 "1048576; connection closed"))
        << capture.joined();
}

TEST_F(NetConnectionTest, ABacklogUnderTheCapIsDispatchedInOneFrame)
{
    ProbeConnection* connection = connected();
    BodyReceiver* receiver = new BodyReceiver(1);
    connection->StartReceiver(receiver);
    receiver->release();
    server->send(decimalPushes(1000));
    ASSERT_TRUE(waitReceived(connection, 1000));
    frame();
    ASSERT_EQ(receiver->bodies.size(), 1000u);
    EXPECT_EQ(receiver->bodies.front(), "0");
    EXPECT_EQ(receiver->bodies.back(), "999");
}

// Asks for the client's stop as it takes the push whose body is "10".
class StopAtTenReceiver : public BodyReceiver {
public:
    StopAtTenReceiver()
        : BodyReceiver(1)
    {
    }
    void OnRecv(MGNetStream& stream) override
    {
        BodyReceiver::OnRecv(stream);
        if (bodies.back() == "10") {
            stage2d::ccRequestStop();
        }
    }
};

// After a stop nothing more reaches the game: the handler that runs ends,
// and the pushes queued behind it wait, each still there for a process that
// goes on.
TEST_F(NetConnectionTest, AfterAStopNoQueuedPushIsDispatched)
{
    ProbeConnection* connection = connected();
    StopAtTenReceiver* receiver = new StopAtTenReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    server->send(decimalPushes(1000));
    ASSERT_TRUE(waitReceived(connection, 1000));
    frame();
    EXPECT_EQ(receiver->bodies.size(), 11u);
    frame();
    EXPECT_EQ(receiver->bodies.size(), 11u);
    stage2d::ccClearStopRequest();
    frame();
    ASSERT_EQ(receiver->bodies.size(), 1000u);
    EXPECT_EQ(receiver->bodies[11], "11");
    EXPECT_EQ(receiver->bodies.back(), "999");
}

// The network's close is news like its messages: one the frame found behind
// the push whose handler asked for the stop is not heard (the listener could
// connect again in the ending frame); it waits, for a process that goes on.
TEST_F(NetConnectionTest, AfterAStopTheListenerDoesNotHearTheClose)
{
    ProbeConnection* connection = connected();
    StopAtTenReceiver* receiver = new StopAtTenReceiver();
    connection->StartReceiver(receiver);
    receiver->release();
    server->send(decimalPushes(12));
    server->closeClient();
    ASSERT_TRUE(waitNetworkState(connection, EMGNetState_Disconnected));
    frame();
    frame();
    const EventLog heard = log;
    const size_t bodies = receiver->bodies.size();
    const EMGNetState state = connection->GetState();
    stage2d::ccClearStopRequest();
    EXPECT_EQ(bodies, 11u);
    EXPECT_EQ(heard, EventLog {}) << "no OnDisconnected after the stop";
    EXPECT_EQ(state, EMGNetState_Connected);
    frame();
    EXPECT_EQ(receiver->bodies.size(), 12u);
    EXPECT_EQ(log, (EventLog {"L:disconnected"}));
    EXPECT_EQ(connection->GetState(), EMGNetState_Disconnected);
}

// Counts into the log when it runs: an update entry of priority 0.
class ZeroPriorityUpdate : public stage2d::CCObject {
public:
    explicit ZeroPriorityUpdate(EventLog* log)
        : m_log(log)
    {
    }
    void update(float) override { m_log->push_back("zero"); }

private:
    EventLog* m_log;
};

TEST_F(NetConnectionTest, NetworkResultsAreDispatchedBeforeTheUpdatesOfPriorityZero)
{
    ProbeConnection* connection = connected();
    ZeroPriorityUpdate* zero = new ZeroPriorityUpdate(&log);
    director->getScheduler()->scheduleUpdateForTarget(zero, 0, false);
    TestReceiver* receiver = new TestReceiver(&log, "r", 1);
    connection->StartReceiver(receiver);
    receiver->release();
    server->send(netPush(1, stringBody("x")));
    ASSERT_TRUE(waitReceived(connection, 1));
    log.clear();
    frame();
    EXPECT_EQ(log, (EventLog {"r:x", "zero"}));
    director->getScheduler()->unscheduleUpdateForTarget(zero);
    zero->release();
}

using NetConnectionDeathTest = NetConnectionTest;

TEST_F(NetConnectionDeathTest, PreconditionsStopTheProgram)
{
    ProbeConnection* connection = makeConnection();
    EXPECT_DEATH(connection->StartSession(nullptr), "pSession");
    EXPECT_DEATH(connection->StartReceiver(nullptr), "pReceiver");
}
