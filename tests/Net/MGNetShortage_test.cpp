// A connection refused each allocation in turn, where the game meets it: a
// session's start, a received 1 MiB push and a flood of pushes. A refusal
// costs its moment: a request the caller is told failed was not sent, one
// sent is answered, a push is handed at a later frame, in the order it came,
// or its connection closes (its listener hearing it), and the process goes
// on. The sweeps run in a process of
// their own with FailingAllocation.c preloaded, each case run there by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "support/LogCapture.h"
#include "support/linux/AllocationRefusal.h"

using namespace stage2d_test;

namespace {

// Hears connections and closes without taking memory (a refused allocation
// lands in the network code, not here).
class CountingNetListener : public MGNetConnectionListener {
public:
    void OnConnected() override { ++connected; }
    void OnDisconnected() override { ++disconnected; }
    int connected = 0;
    int disconnected = 0;
};

// Hears pushes without taking memory: the tag in their first four bytes,
// and whether they came whole.
class CountingReceiver : public MGNetReceiver {
public:
    CountingReceiver(int msgType, unsigned int length)
        : MGNetReceiver(msgType)
        , m_length(length)
    {
    }
    void OnRecv(MGNetStream& stream) override
    {
        lastTag = stream.ReadUInt();
        whole = whole && stream.GetLength() == m_length;
        ++heard;
    }
    unsigned int lastTag = 0;
    int heard = 0;
    bool whole = true;

private:
    unsigned int m_length;
};

// Hears pushes without taking memory: the tags in their first four bytes,
// in the order heard, into room kept beforehand.
class TagOrderReceiver : public MGNetReceiver {
public:
    TagOrderReceiver(int msgType, size_t expected)
        : MGNetReceiver(msgType)
    {
        tags.reserve(expected);
    }
    void OnRecv(MGNetStream& stream) override
    {
        if (tags.size() < tags.capacity()) {
            tags.push_back(stream.ReadUInt());
        } else {
            ++beyond;
        }
    }
    std::vector<unsigned int> tags;
    int beyond = 0;
};

// A push of `length` body bytes, tagged.
std::string taggedPush(uint32_t id, uint32_t tag, size_t length)
{
    std::string body(length, 'p');
    for (int i = 0; i < 4; ++i) {
        body[i] = static_cast<char>(tag >> (8 * i));
    }
    return netPush(id, body);
}

// The largest push a connection takes, tagged.
std::string largestPush(uint32_t id, uint32_t tag)
{
    return taggedPush(id, tag, MGNetMsg::kMaxBodyLength);
}

class NetConnectionShortageTest : public NetConnectionTest {
protected:
    // A case of a push sweep: a new server, a connection to it with a
    // counting listener, and a counting receiver of message id 7.
    void startPushCase()
    {
        newCase();
        listener = new CountingNetListener();
        connection = makeConnection();
        connection->Connect("127.0.0.1", server->port(), listener);
        EXPECT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
        // connected once the system took the connection; the server sends
        // to it only once it has accepted it (a busy machine runs that late)
        EXPECT_TRUE(server->waitForClients(1));
        receiver = new CountingReceiver(7, MGNetMsg::kMaxBodyLength);
        connection->StartReceiver(receiver);
    }

    // The case's connection closed: the game connects again, and the next
    // push comes.
    void expectThePushAfterConnectingAgain()
    {
        const int before = receiver->heard;
        connection->setReadWaitHook(nullptr);
        connection->Connect("127.0.0.1", server->port(), listener);
        ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
        ASSERT_TRUE(server->waitForClients(2));
        server->send(largestPush(7, 0xC0FFEE));
        ASSERT_TRUE(pumpUntil([&]() { return receiver->heard == before + 1; }));
        EXPECT_EQ(0xC0FFEEu, receiver->lastTag);
    }

    void endPushCase()
    {
        connection->setReadWaitHook(nullptr);
        connection->RemoveReceiver(receiver);
        receiver->release();
        connection->Disconnect();
        listener->release();
    }

    AllocationRefusal refusal;
    CountingNetListener* listener = nullptr;
    ProbeConnection* connection = nullptr;
    CountingReceiver* receiver = nullptr;
};

// Each allocation of StartSession refused in turn: when it throws, the
// server never reads the request (the retry's is the only one), and when it
// does not, the answer reaches the session; either way one request, one
// answer.
TEST_F(NetConnectionShortageTest, AStartedSessionIsSentOnceAndAnsweredWhateverAllocationIsRefused)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    ProbeConnection* connection = connected();
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        const std::string name = "s" + std::to_string(nth);
        TestSession* session = new TestSession(&log, name, 42, name);
        unsigned int serial = 0;
        bool threw = false;
        met = refusal.run(nth, [&]() { serial = connection->StartSession(session); }, &threw);
        if (threw) {
            EXPECT_EQ(0u, serial);
            serial = connection->StartSession(session);
        }
        session->release();
        EXPECT_NE(0u, serial);
        ASSERT_TRUE(pumpUntil([&]() { return std::count(log.begin(), log.end(), name + ":42:" + name) > 0; }))
            << "the answer reaches the session";
        size_t read = 0;
        for (const NetFrame& request : server->requests()) {
            read += request.body == stringBody(name) ? 1 : 0;
        }
        EXPECT_EQ(1u, read) << "the server read the request once";
        EXPECT_EQ(1, std::count(log.begin(), log.end(), name + ":42:" + name));
    });
    EXPECT_GT(swept, 3u) << "a session's start allocates";
}

// A received 1 MiB push, each allocation of the main thread's reading and
// dispatching of it refused in turn (the I/O thread held back meanwhile):
// it is handed at a later frame, or its connection closes and its listener
// hears it; the game connects again and the next push arrives.
TEST_F(NetConnectionShortageTest, ALargePushRefusedMemoryOnTheMainThreadIsHandedLaterOrClosesItsConnection)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        startPushCase();
        // (held a while at most: a connection that closes waits for it)
        std::atomic<bool> holdIo(true);
        connection->setReadWaitHook([&holdIo]() {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (holdIo.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        server->send(largestPush(7, static_cast<uint32_t>(nth)));
        // the main thread reads it all, the refusal carried from poll to poll
        unsigned long left = nth;
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        while (receiver->heard == 0 && listener->disconnected == 0 && std::chrono::steady_clock::now() < deadline) {
            if (left > 0) {
                refusal.arm(left);
            }
            connection->update(1.0f / 60);
            if (left > 0) {
                left = refusal.remaining();
            }
        }
        met = left == 0;
        holdIo = false;
        ASSERT_TRUE(receiver->heard == 1 || listener->disconnected == 1) << "handed, or closed";
        if (receiver->heard == 1) {
            EXPECT_EQ(nth, receiver->lastTag);
            EXPECT_TRUE(receiver->whole);
        } else {
            expectThePushAfterConnectingAgain();
        }
        EXPECT_EQ(1, receiver->heard);
        endPushCase();
    });
    EXPECT_GT(swept, 3u) << "a push is read and handed with memory of its own";
}

// The same push, each allocation of the I/O thread's from the moment the
// bytes are there refused in turn: the push is handed, or its connection
// closes, its listener hearing it ("ran out of memory"), and the process
// goes on.
TEST_F(NetConnectionShortageTest, ALargePushRefusedMemoryOnTheIoThreadClosesOnlyItsConnection)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        startPushCase();
        // armed by the I/O thread itself at the first wait that completes;
        // what was left of it read there at a later one
        std::atomic<int> stage(0);
        std::atomic<unsigned long> left(nth);
        const AllocationRefusal& refuse = refusal;
        connection->setReadWaitHook([&stage, &left, &refuse, nth]() {
            int expected = 0;
            if (stage.compare_exchange_strong(expected, 1)) {
                refuse.arm(nth);
            } else if (stage.load() == 2) {
                left = refuse.remaining();
                refuse.arm(0);
                stage = 3;
            }
        });
        server->send(largestPush(7, static_cast<uint32_t>(nth)));
        // no frame meanwhile: the I/O thread reads it all
        ASSERT_TRUE(waitUntil([&]() {
            return connection->queuedBytes() >= MGNetMsg::kMaxBodyLength ||
                   connection->networkState() == EMGNetState_Disconnected;
        }));
        met = connection->networkState() == EMGNetState_Disconnected;
        if (!met) {
            // one byte more wakes the I/O thread, which says what is left
            stage = 2;
            server->send(netPush(8, "x"));
            ASSERT_TRUE(waitUntil([&]() {
                return stage.load() == 3 || connection->networkState() == EMGNetState_Disconnected;
            }));
            met = stage.load() != 3 || left.load() == 0;
        }
        ASSERT_TRUE(pumpUntil([&]() { return receiver->heard == 1 || listener->disconnected == 1; }));
        if (listener->disconnected == 1) {
            // (closed after the push was taken whole: it is handed first)
            EXPECT_TRUE(met);
            EXPECT_TRUE(receiver->heard == 0 || receiver->lastTag == nth);
            expectThePushAfterConnectingAgain();
        } else {
            EXPECT_EQ(nth, receiver->lastTag);
        }
        EXPECT_TRUE(receiver->whole);
        endPushCase();
    });
    EXPECT_GT(swept, 2u) << "a push is read with memory of its own";
}

// Numbered pushes of 60,000 bytes flooding a connection, read by the main
// thread while the I/O thread is held, each allocation of 60,000 bytes or
// more of that reading and handing refused in turn (carried from poll to
// poll); then more pushes, which the I/O thread reads and queues before the
// next poll: every push is heard once, in the order it came, whichever
// thread read it.
TEST_F(NetConnectionShortageTest, PushesReadBeforeARefusalOnTheMainThreadAreHandedBeforeThoseReadOnTheIoThread)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const auto refuseFrom = AllocationRefusal::preloadFunction<AllocationRefusal::RefuseFrom>(
        "stage2d_test_refuse_allocation_from");
    const auto pending =
        AllocationRefusal::preloadFunction<AllocationRefusal::Pending>("stage2d_test_allocations_before_refusal");
    const auto countNew = AllocationRefusal::preloadFunction<AllocationRefusal::CountNew>("stage2d_test_count_new");
    ASSERT_TRUE(refuseFrom && pending && countNew);
    const size_t length = 60000;
    const uint32_t first = 8;
    const uint32_t pushes = first + 4;
    const auto numberedPushes = [length](uint32_t from, uint32_t to) {
        std::string flood;
        for (uint32_t tag = from; tag <= to; ++tag) {
            flood += taggedPush(9, tag, length);
        }
        return flood;
    };
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        startPushCase();
        TagOrderReceiver* numbered = new TagOrderReceiver(9, pushes + 1);
        connection->StartReceiver(numbered);
        // (held a while at most: a case that goes wrong still ends)
        std::atomic<bool> holdIo(true);
        connection->setReadWaitHook([&holdIo]() {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (holdIo.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        server->send(numberedPushes(1, first));
        unsigned long left = nth;
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        while (left > 0 && numbered->tags.size() < first && std::chrono::steady_clock::now() < deadline) {
            countNew(1);
            refuseFrom(length, left);
            connection->update(1.0f / 60);
            left = pending();
            refuseFrom(0, 0);
            countNew(0);
        }
        met = left == 0;
        // the I/O thread reads on, with memory, before the next poll
        holdIo = false;
        server->send(numberedPushes(first + 1, pushes));
        const size_t cost = sizeof(MGNetMsg) + length;
        ASSERT_TRUE(waitUntil([&]() { return connection->queuedBytes() >= cost * (pushes - first); }));
        ASSERT_TRUE(pumpUntil([&]() { return numbered->tags.size() >= pushes; }));
        std::vector<unsigned int> inOrder;
        for (uint32_t tag = 1; tag <= pushes; ++tag) {
            inOrder.push_back(tag);
        }
        EXPECT_EQ(inOrder, numbered->tags) << "heard once each, in the order they came";
        EXPECT_EQ(0, numbered->beyond);
        EXPECT_EQ(0, listener->disconnected);
        connection->RemoveReceiver(numbered);
        numbered->release();
        endPushCase();
    });
    EXPECT_GT(swept, 3u) << "the pushes are read and handed with memory of their own";
}

// 100 small pushes and then a 1 MiB one, read by the I/O thread in one go,
// the big one's body refused: the connection closes for want of memory,
// and the 100 read whole before it are handed first, in order, then the
// close, once.
TEST_F(NetConnectionShortageTest, SmallPushesReadBeforeALargeOneRefusedAreHandedBeforeTheClose)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const auto refuseFrom = AllocationRefusal::preloadFunction<AllocationRefusal::RefuseFrom>(
        "stage2d_test_refuse_allocation_from");
    const auto countNew = AllocationRefusal::preloadFunction<AllocationRefusal::CountNew>("stage2d_test_count_new");
    ASSERT_TRUE(refuseFrom && countNew);
    startPushCase();
    CountingReceiver* small = new CountingReceiver(8, 4);
    connection->StartReceiver(small);
    // armed by the I/O thread itself, before it reads
    std::atomic<bool> armed(false);
    connection->setReadWaitHook([&armed, refuseFrom, countNew]() {
        if (!armed.exchange(true)) {
            countNew(1);
            refuseFrom(MGNetMsg::kMaxBodyLength, 1);
        }
    });
    std::string pushes;
    for (uint32_t tag = 1; tag <= 100; ++tag) {
        pushes += netPush(8, std::string(reinterpret_cast<const char*>(&tag), 4));
    }
    stage2d::test::LogCapture said;
    server->send(pushes + largestPush(7, 1));
    // no frame meanwhile: the I/O thread reads it all
    ASSERT_TRUE(waitUntil([&]() { return connection->networkState() == EMGNetState_Disconnected; }));
    ASSERT_TRUE(pumpUntil([&]() { return listener->disconnected > 0; }));
    EXPECT_EQ(100, small->heard);
    EXPECT_EQ(100u, small->lastTag);
    EXPECT_TRUE(small->whole);
    EXPECT_EQ(0, receiver->heard);
    EXPECT_EQ(1, listener->disconnected);
    EXPECT_EQ(1, said.count("MGNetConnection: the connection ran out of memory; connection closed")) << said.joined();
    expectThePushAfterConnectingAgain();
    EXPECT_EQ(100, small->heard);
    connection->RemoveReceiver(small);
    small->release();
    endPushCase();
}

// A connection the I/O thread closed for want of memory after 20 small
// pushes, its close handed on the main thread with the nth allocation of
// each frame refused, for each n in turn: the pushes read before the close
// are handed first, once each, and the close is said once, however many
// frames the refusals make of it, and its listener hears it once.
TEST_F(NetConnectionShortageTest, AConnectionClosedForAShortageSaysItsCloseOnceWhateverItsHandingMeets)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    const auto refuseFrom =
        AllocationRefusal::preloadFunction<AllocationRefusal::RefuseFrom>("stage2d_test_refuse_allocation_from");
    const auto countNew = AllocationRefusal::preloadFunction<AllocationRefusal::CountNew>("stage2d_test_count_new");
    ASSERT_TRUE(refuseFrom && countNew);
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        startPushCase();
        CountingReceiver* small = new CountingReceiver(8, 4);
        connection->StartReceiver(small);
        std::atomic<bool> armed(false);
        connection->setReadWaitHook([&armed, refuseFrom, countNew]() {
            if (!armed.exchange(true)) {
                countNew(1);
                refuseFrom(MGNetMsg::kMaxBodyLength, 1);
            }
        });
        std::string pushes;
        for (uint32_t tag = 1; tag <= 20; ++tag) {
            pushes += netPush(8, std::string(reinterpret_cast<const char*>(&tag), 4));
        }
        stage2d::test::LogCapture said;
        server->send(pushes + largestPush(7, 1));
        ASSERT_TRUE(waitUntil([&]() { return connection->networkState() == EMGNetState_Disconnected; }));
        met = false;
        for (int frames = 0; frames < 200 && listener->disconnected == 0; ++frames) {
            refusal.arm(nth);
            connection->update(1.0f / 60);
            const bool refused = refusal.remaining() == 0;
            refusal.arm(0);
            met = met || refused;
            if (!refused) {
                break;
            }
        }
        ASSERT_TRUE(pumpUntil([&]() { return listener->disconnected > 0; }));
        EXPECT_EQ(20, small->heard);
        EXPECT_EQ(20u, small->lastTag);
        EXPECT_EQ(1, listener->disconnected);
        EXPECT_EQ(1, said.count("connection closed")) << said.joined();
        connection->RemoveReceiver(small);
        small->release();
        endPushCase();
    });
    EXPECT_GT(swept, 3u);
}

// Pushes and answers whose hand-over to their handlers is refused after each
// one heard (a script handler whose message did not fit): each is handed
// again at a later frame, once, in the order they came; a push heard by a
// first receiver before the second's hand-over was refused is not heard
// again by the first.
TEST_F(NetConnectionShortageTest, PushesAndAnswersWhoseHandOverWasRefusedAreHandedLaterOnceInOrder)
{
    // refuses every other hand-over, as one refusal after each handler does
    class RefusingReceiver : public TagOrderReceiver {
    public:
        RefusingReceiver(int msgType, size_t expected)
            : TagOrderReceiver(msgType, expected)
        {
        }
        void OnRecv(MGNetStream& stream) override
        {
            if ((refuseNext = !refuseNext)) {
                throw MGNetHandOverRefused();
            }
            TagOrderReceiver::OnRecv(stream);
        }
        bool refuseNext = false;
    };
    class RefusingSession : public TestSession {
    public:
        using TestSession::TestSession;
        void OnRecv(uint32_t msgType, MGNetStream& stream) override
        {
            if ((refuseNext = !refuseNext)) {
                throw MGNetHandOverRefused();
            }
            TestSession::OnRecv(msgType, stream);
        }
        bool refuseNext = false;
    };
    startPushCase();
    const uint32_t pushes = 40;
    RefusingReceiver* first = new RefusingReceiver(9, pushes);
    RefusingReceiver* second = new RefusingReceiver(9, pushes);
    second->refuseNext = true;
    connection->StartReceiver(first);
    connection->StartReceiver(second);
    std::vector<RefusingSession*> sessions;
    for (int i = 0; i < 10; ++i) {
        sessions.push_back(new RefusingSession(&log, "session" + std::to_string(i), 100 + i, "ask"));
        ASSERT_NE(0u, connection->StartSession(sessions.back()));
    }
    std::string flood;
    for (uint32_t tag = 1; tag <= pushes; ++tag) {
        flood += taggedPush(9, tag, 8);
    }
    server->send(flood);
    ASSERT_TRUE(pumpUntil([&]() { return first->tags.size() >= pushes && second->tags.size() >= pushes; }));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() >= sessions.size(); }));
    std::vector<unsigned int> inOrder;
    for (uint32_t tag = 1; tag <= pushes; ++tag) {
        inOrder.push_back(tag);
    }
    EXPECT_EQ(inOrder, first->tags) << "heard once each, in the order they came";
    EXPECT_EQ(inOrder, second->tags) << "heard once each, in the order they came";
    EXPECT_EQ(0, first->beyond + second->beyond);
    EXPECT_EQ(sessions.size(), log.size()) << "each session answered once";
    for (size_t i = 0; i < sessions.size(); ++i) {
        EXPECT_NE(
            std::find(log.begin(), log.end(), "session" + std::to_string(i) + ":" + std::to_string(100 + i) + ":ask"),
            log.end());
    }
    EXPECT_EQ(0, listener->disconnected);
    connection->RemoveReceiver(first);
    connection->RemoveReceiver(second);
    first->release();
    second->release();
    for (RefusingSession* session : sessions) {
        session->release();
    }
    endPushCase();
}

} // namespace
