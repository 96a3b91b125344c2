#ifndef STAGE2D_TESTS_NET_NETTESTSUPPORT_H
#define STAGE2D_TESTS_NET_NETTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MGNetConnection.h"
#include "MGNetConnectionImpl.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"
#include "MGNetStream.h"
#include "support/DirectorTestSupport.h"
#include "support/EventWait.h"
#include "support/NetLoopbackServer.h"
#include "support/NodeTestSupport.h"

namespace stage2d_test {

// Everything the network objects of a test report, in order.
using EventLog = std::vector<std::string>;

class RecordingListener : public MGNetConnectionListener {
public:
    RecordingListener(EventLog* log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }

    void OnConnected() override
    {
        m_log->push_back(m_name + ":connected");
        if (onConnected) {
            onConnected();
        }
    }
    void OnDisconnected() override
    {
        m_log->push_back(m_name + ":disconnected");
        if (onDisconnected) {
            onDisconnected();
        }
    }

    std::function<void()> onConnected, onDisconnected;

private:
    EventLog* m_log;
    std::string m_name;
};

// Writes its body (a string field) and logs responses as
// "<name>:<message id>:<first string field>".
class TestSession : public MGNetSession {
public:
    TestSession(EventLog* log, std::string name, int msgType, std::string body = std::string(), char tag = 0)
        : MGNetSession(msgType, tag)
        , m_log(log)
        , m_name(std::move(name))
        , m_body(std::move(body))
    {
    }

    void OnSend(MGNetStream& stream) override
    {
        if (onSend) {
            onSend(stream);
        } else if (!m_body.empty()) {
            stream.WriteString(m_body);
        }
    }
    void OnRecv(uint32_t msgType, MGNetStream& stream) override
    {
        m_log->push_back(m_name + ":" + std::to_string(msgType) + ":" + stream.ReadString());
        if (onRecv) {
            onRecv();
        }
    }

    std::function<void(MGNetStream&)> onSend;
    std::function<void()> onRecv;

private:
    EventLog* m_log;
    std::string m_name;
    std::string m_body;
};

// Logs pushes as "<name>:<first string field>".
class TestReceiver : public MGNetReceiver {
public:
    TestReceiver(EventLog* log, std::string name, int msgType)
        : MGNetReceiver(msgType)
        , m_log(log)
        , m_name(std::move(name))
    {
    }

    void OnRecv(MGNetStream& stream) override
    {
        m_log->push_back(m_name + ":" + stream.ReadString());
        if (onRecv) {
            onRecv();
        }
    }

    std::function<void()> onRecv;

private:
    EventLog* m_log;
    std::string m_name;
};

// A connection whose network half can be watched without dispatching.
class ProbeConnection : public MGNetConnection {
public:
    // The network half's state; Disconnected when there is none.
    EMGNetState networkState() { return m_impl ? m_impl->GetState() : EMGNetState_Disconnected; }
    void setNextSerial(uint32_t serial) { m_nSerial = serial; }
    // Takes what the network half received into the dispatch queue without
    // dispatching it (the next update dispatches it first); the queue's size.
    size_t takeReceived()
    {
        if (m_impl) {
            m_impl->Recv(m_msgQuene);
        }
        return m_msgQuene.size();
    }
    // The network half's receive queue: a smaller cap, what it holds by
    // the cap's count, and whether reading stopped at the cap.
    void setQueueCap(size_t bytes) { m_impl->SetMaxQueuedBytes(bytes); }
    size_t queuedBytes() { return m_impl ? m_impl->GetQueuedBytes() : 0; }
    bool readPaused() { return m_impl && m_impl->IsReadPaused(); }
    // A write failed: the network half sends nothing more.
    bool writeEnded() { return m_impl && m_impl->IsWriteEnded(); }
    // The most drains of the network half that were on their way at once.
    unsigned mostDrainsPosted() { return m_impl ? m_impl->GetMostDrainsPosted() : 0; }
    // Run on the I/O thread each time a wait for data completes, before
    // anything is read (nothing without a network half).
    void setReadWaitHook(std::function<void()> hook)
    {
        if (m_impl) {
            m_impl->SetReadWaitHook(std::move(hook));
        }
    }
};

// A string field as a body, the way TestSession and TestReceiver read it.
inline std::string stringBody(const std::string& text)
{
    return text + std::string(1, '\0');
}

// Connections against an in-process server; the director's scheduler is
// ticked by hand, one frame at a time, with bounded waits.
class NetConnectionTest : public NodeTest {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override
    {
        NodeTest::SetUp();
        server.reset(new NetLoopbackServer());
    }

    void TearDown() override
    {
        releaseConnections();
        server.reset();
        NodeTest::TearDown();
    }

    // The next case of a table: what the cases before left is gone before
    // it starts (their connections, whose listeners hear it now rather
    // than in the middle of this case, and their server), and the log is
    // empty.
    void newCase()
    {
        releaseConnections();
        server.reset(new NetLoopbackServer());
        log.clear();
    }

    void releaseConnections()
    {
        for (MGNetConnection* connection : connections) {
            connection->Disconnect();
            connection->release();
        }
        connections.clear();
    }

    // One frame: the scheduler, then what the frame autoreleased.
    void frame()
    {
        tick(1.0f / 60);
        stage2d::CCPoolManager::sharedPoolManager()->pop();
    }

    // Frames until done() holds; false when the deadline passed first.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kEventDeadline)
    {
        return waitUntil(
            [&]() {
                if (done()) {
                    return true;
                }
                frame();
                return false;
            },
            deadline);
    }

    // Frames at a game's pace, 60 a second (or back to back while a frame
    // takes longer), until done() holds; false when the deadline passed
    // first.
    bool paceUntil(const std::function<bool()>& done)
    {
        const std::chrono::microseconds period(16667);
        const Clock::time_point deadline = Clock::now() + kEventDeadline;
        Clock::time_point next = Clock::now();
        while (!done()) {
            if (Clock::now() > deadline) {
                return false;
            }
            frame();
            next = std::max(next + period, Clock::now());
            std::this_thread::sleep_until(next);
        }
        return true;
    }

    // Waits, without dispatching, until done() holds; false when the
    // deadline passed first.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kEventDeadline)
    {
        return stage2d_test::waitUntil(done, deadline);
    }

    // Without dispatching: the network half reached state.
    static bool waitNetworkState(ProbeConnection* connection, EMGNetState state)
    {
        return waitUntil([&]() { return connection->networkState() == state; });
    }

    // Without dispatching: n frames have been received.
    static bool waitReceived(ProbeConnection* connection, size_t n)
    {
        return waitUntil([&]() { return connection->takeReceived() >= n; });
    }

    // A connection the test owns; released at the end.
    ProbeConnection* makeConnection()
    {
        ProbeConnection* connection = new ProbeConnection();
        connections.push_back(connection);
        return connection;
    }

    RecordingListener* makeListener(const std::string& name)
    {
        RecordingListener* listener = new RecordingListener(&log, name);
        listener->autorelease();
        return listener;
    }

    // Connected to the server, with the listener "L" logged; the log is
    // cleared afterwards.
    ProbeConnection* connected()
    {
        ProbeConnection* connection = makeConnection();
        connection->Connect("127.0.0.1", server->port(), makeListener("L"));
        EXPECT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
        EXPECT_TRUE(server->waitForClients(1));
        log.clear();
        return connection;
    }

    std::unique_ptr<NetLoopbackServer> server;
    std::vector<MGNetConnection*> connections;
    EventLog log;
};

} // namespace stage2d_test

#endif
