// The connection against a raw blocking socket speaking the same frames to
// the same server, measured in turns within one run: the round trip of a
// 64-byte request and the message rate with 64 requests outstanding. Each
// reports the connection's figure, the socket's and their ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGNetConnection.h"
#include "MGNetMsg.h"
#include "MGNetSession.h"
#include "MGNetStream.h"
#include "support/NetLoopbackServer.h"

using boost::asio::ip::tcp;
using stage2d::CCDirector;
using stage2d::CCScheduler;

namespace {

using Clock = std::chrono::steady_clock;

const size_t kBody = 64;

// Answers every request with a response of the same id, serial and body.
// A thread per connection reads in bulk and writes each read's answers at
// once, so the server is never what the two clients wait for. It serves
// exactly `clients` connections, each until its client closes.
class EchoServer {
public:
    explicit EchoServer(int clients)
        : m_acceptor(m_io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0))
        , m_port(m_acceptor.local_endpoint().port())
        , m_clients(clients)
    {
        m_accepting = std::thread([this, clients]() {
            for (int i = 0; i < clients; ++i) {
                auto socket = std::make_shared<tcp::socket>(m_io);
                boost::system::error_code error;
                m_acceptor.accept(*socket, error);
                if (error) {
                    return;
                }
                ++m_accepted;
                socket->set_option(tcp::no_delay(true), error);
                m_serving.emplace_back([socket]() { serve(*socket); });
            }
        });
    }

    ~EchoServer()
    {
        // clients that never came: stand-ins that close at once
        for (int i = m_accepted; i < m_clients; ++i) {
            tcp::socket standIn(m_io);
            boost::system::error_code ignored;
            standIn.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), m_port), ignored);
        }
        m_accepting.join();
        for (std::thread& t : m_serving) {
            t.join();
        }
    }

    unsigned short port() const { return m_port; }

private:
    static void serve(tcp::socket& socket)
    {
        std::vector<char> in(64 << 10);
        size_t have = 0;
        std::string out;
        for (;;) {
            boost::system::error_code error;
            have += socket.read_some(boost::asio::buffer(&in[have], in.size() - have), error);
            if (error) {
                return;
            }
            size_t pos = 0;
            out.clear();
            while (have - pos >= sizeof(MGNetMsgHeader)) {
                MGNetMsgHeader header;
                std::memcpy(&header, &in[pos], sizeof(header));
                const size_t frame = sizeof(header) + header.msg_len;
                if (frame > in.size()) {
                    in.resize(frame);
                }
                if (have - pos < frame) {
                    break;
                }
                header.msg_type = EMGNetMsgType_Response;
                out.append(reinterpret_cast<const char*>(&header), sizeof(header));
                out.append(&in[pos + sizeof(header)], frame - sizeof(header));
                pos += frame;
            }
            std::memmove(&in[0], &in[pos], have - pos);
            have -= pos;
            if (!out.empty()) {
                boost::asio::write(socket, boost::asio::buffer(out), error);
                if (error) {
                    return;
                }
            }
        }
    }

    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
    const unsigned short m_port;
    const int m_clients;
    std::atomic<int> m_accepted {0};
    std::thread m_accepting;
    std::vector<std::thread> m_serving;
};

// A request with a body of kBody bytes; counts the responses.
class CountingSession : public MGNetSession {
public:
    CountingSession()
        : MGNetSession(1, 0)
    {
    }
    void OnSend(MGNetStream& s) override { s.WriteString(std::string(kBody - 1, 'x')); }
    void OnRecv(uint32_t, MGNetStream&) override { ++answered; }
    long long answered = 0;
};

// The raw client: a blocking socket on the calling thread, each request one
// write, each response one read of its known length.
class RawClient {
public:
    explicit RawClient(unsigned short port)
        : m_socket(m_io)
        , m_response(sizeof(MGNetMsgHeader) + kBody, '\0')
    {
        m_socket.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port), m_error);
        if (!m_error) {
            m_socket.set_option(tcp::no_delay(true), m_error);
        }
        MGNetStream body;
        body.WriteString(std::string(kBody - 1, 'x'));
        m_body = body.GetBuffer();
    }

    bool ok() const { return !m_error; }

    void send()
    {
        if (!m_error) {
            const std::string request = stage2d_test::netFrame(1, ++m_serial, EMGNetMsgType_Request, m_body);
            boost::asio::write(m_socket, boost::asio::buffer(request), m_error);
        }
    }

    void receive()
    {
        if (!m_error) {
            boost::asio::read(m_socket, boost::asio::buffer(&m_response[0], m_response.size()), m_error);
        }
    }

    void close()
    {
        boost::system::error_code ignored;
        m_socket.close(ignored);
    }

private:
    boost::asio::io_context m_io;
    tcp::socket m_socket;
    boost::system::error_code m_error;
    std::string m_body;
    std::string m_response;
    uint32_t m_serial = 0;
};

// The connection, driven as a game's main thread drives it: the scheduler's
// update, here as often as it can run.
class Driven {
public:
    explicit Driven(unsigned short port)
        : m_connection(new MGNetConnection())
        , m_session(new CountingSession())
        , m_scheduler(CCDirector::sharedDirector()->getScheduler())
    {
        m_connection->Connect("127.0.0.1", std::to_string(port), nullptr);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (m_connection->GetState() == EMGNetState_Connecting && Clock::now() < deadline) {
            m_scheduler->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~Driven()
    {
        m_connection->Disconnect();
        m_connection->release();
        m_session->release();
    }

    bool ok() const { return m_connection->GetState() == EMGNetState_Connected; }
    void send() { m_connection->StartSession(m_session); }
    long long answered() const { return m_session->answered; }
    // Frames until `count` responses in all have come (or the connection
    // dropped). Between two it yields the processor, as a game's main
    // thread does between frames: a loop that never lets go would compete
    // with the I/O thread it waits for.
    void pumpUntil(long long count)
    {
        while (m_session->answered < count && ok()) {
            m_scheduler->update(0);
            std::this_thread::yield();
        }
    }

private:
    MGNetConnection* m_connection;
    CountingSession* m_session;
    CCScheduler* m_scheduler;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Round trips in blocks of 200, the connection's and the socket's blocks
// taking turns (which goes first alternates). Counters: microseconds per
// round trip of each, and the ratio connection / socket (target: at most
// 1.3).
static void BM_RoundTripConnectionVsSocket(benchmark::State& state)
{
    const int kBlock = 200;
    EchoServer server(2);
    Driven connection(server.port());
    RawClient raw(server.port());
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("no connection");
        raw.close();
        return;
    }
    double connectionTime = 0;
    double rawTime = 0;
    bool connectionFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == connectionFirst) {
                for (int i = 0; i < kBlock; ++i) {
                    const long long before = connection.answered();
                    connection.send();
                    connection.pumpUntil(before + 1);
                }
                connectionTime += seconds(Clock::now() - start);
            } else {
                for (int i = 0; i < kBlock; ++i) {
                    raw.send();
                    raw.receive();
                }
                rawTime += seconds(Clock::now() - start);
            }
        }
        connectionFirst = !connectionFirst;
    }
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("connection dropped");
    }
    raw.close();
    const double trips = static_cast<double>(state.iterations()) * kBlock;
    state.counters["connection_us"] = connectionTime / trips * 1e6;
    state.counters["socket_us"] = rawTime / trips * 1e6;
    state.counters["ratio"] = rawTime > 0 ? connectionTime / rawTime : 0;
}
BENCHMARK(BM_RoundTripConnectionVsSocket)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

// Blocks of 20,000 requests with 64 outstanding at any time, the
// connection's and the socket's blocks taking turns. The connection's
// main thread tops the outstanding requests up after each frame's update.
// Counters: messages per second of each and the ratio connection / socket
// (target: at least 0.7).
static void BM_MessageRateConnectionVsSocket(benchmark::State& state)
{
    const long long kBlock = 20000;
    const long long kOutstanding = 64;
    EchoServer server(2);
    Driven connection(server.port());
    RawClient raw(server.port());
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("no connection");
        raw.close();
        return;
    }
    double connectionTime = 0;
    double rawTime = 0;
    bool connectionFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == connectionFirst) {
                const long long base = connection.answered();
                long long sent = 0;
                while (connection.answered() - base < kBlock && connection.ok()) {
                    while (sent - (connection.answered() - base) < kOutstanding && sent < kBlock) {
                        connection.send();
                        ++sent;
                    }
                    connection.pumpUntil(connection.answered() + 1);
                }
                connectionTime += seconds(Clock::now() - start);
            } else {
                for (long long i = 0; i < kOutstanding; ++i) {
                    raw.send();
                }
                for (long long i = 0; i < kBlock; ++i) {
                    raw.receive();
                    if (i + kOutstanding < kBlock) {
                        raw.send();
                    }
                }
                rawTime += seconds(Clock::now() - start);
            }
        }
        connectionFirst = !connectionFirst;
    }
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("connection dropped");
    }
    raw.close();
    const double messages = static_cast<double>(state.iterations()) * static_cast<double>(kBlock);
    state.counters["connection_per_s"] = connectionTime > 0 ? messages / connectionTime : 0;
    state.counters["socket_per_s"] = rawTime > 0 ? messages / rawTime : 0;
    state.counters["ratio"] = connectionTime > 0 ? rawTime / connectionTime : 0;
}
BENCHMARK(BM_MessageRateConnectionVsSocket)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
