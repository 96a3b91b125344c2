// The connection against a raw socket speaking the same frames to the same
// server, measured in turns within one run: the round trip of a 64-byte
// request and the message rate with 64 requests outstanding. Each reports
// the connection's figure, the socket's and their ratio, at two polling
// rates (the argument poll_us):
// - 0: the driver polls as often as it can, so the connection takes its
//   busy-poll branch (a main thread polling more often than every 2 ms
//   reads the socket itself and the I/O thread keeps off it); the baseline
//   is a blocking socket on the calling thread, the fastest there is;
// - 16667: once per 1/60 s, as the director's scheduler updates a game's
//   connection once a frame, which never takes that branch (the I/O thread
//   reads and queues, the frame's update dispatches); the baseline is a
//   socket read once a frame as well, what it holds taken without waiting.
//   Both then answer in whole frames, so their times match unless one
//   misses a frame; the CPU figures (every thread of the client, the
//   server's excluded) show what each costs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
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
#include "support/FramePace.h"
#include "support/NetLoopbackServer.h"
#include "support/Spread.h"
#include "support/linux/CpuTime.h"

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
                m_serving.emplace_back([this, socket]() {
                    addClock();
                    serve(*socket);
                });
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

    // CPU time of the serving threads so far, to be taken out of the
    // process's.
    double cpuSeconds()
    {
        std::lock_guard<std::mutex> lock(m_clocksMutex);
        double total = 0;
        for (const bench::ThreadCpuClock& clock : m_clocks) {
            total += clock.seconds();
        }
        return total;
    }

private:
    void addClock()
    {
        bench::ThreadCpuClock clock;
        std::lock_guard<std::mutex> lock(m_clocksMutex);
        m_clocks.push_back(clock);
    }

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
    std::mutex m_clocksMutex;
    std::vector<bench::ThreadCpuClock> m_clocks;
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

    // What has arrived, read without waiting: the responses it completes.
    long long receiveAvailable()
    {
        if (m_error) {
            return 0;
        }
        const size_t ready = m_socket.available(m_error);
        if (m_error || ready == 0) {
            return 0;
        }
        if (m_pending.size() < ready) {
            m_pending.resize(ready);
        }
        boost::asio::read(m_socket, boost::asio::buffer(&m_pending[0], ready), m_error);
        m_partial += ready;
        const long long complete = static_cast<long long>(m_partial / m_response.size());
        m_partial %= m_response.size();
        return complete;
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
    std::vector<char> m_pending;
    size_t m_partial = 0;
    uint32_t m_serial = 0;
};

// The connection, driven as a game's main thread drives it: the scheduler's
// update, once a frame at the given pace.
class Driven {
public:
    Driven(unsigned short port, bench::FramePace& pace)
        : m_connection(new MGNetConnection())
        , m_session(new CountingSession())
        , m_scheduler(CCDirector::sharedDirector()->getScheduler())
        , m_pace(pace)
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
    // dropped).
    void pumpUntil(long long count)
    {
        while (m_session->answered < count && ok()) {
            if (m_pace.paced()) {
                m_scheduler->update(m_pace.next());
            } else {
                m_scheduler->update(0);
                m_pace.next();
            }
        }
    }

private:
    MGNetConnection* m_connection;
    CountingSession* m_session;
    CCScheduler* m_scheduler;
    bench::FramePace& m_pace;
};

// Wall and CPU time of one side's blocks, the CPU of the client's threads
// only (the process's less the server's).
struct Side {
    std::vector<double> wall;
    std::vector<double> cpu;
};

class Timed {
public:
    Timed(EchoServer& server, Side& side)
        : m_server(server)
        , m_side(side)
        , m_start(Clock::now())
        , m_cpu(bench::processCpuSeconds() - server.cpuSeconds())
    {
    }
    ~Timed()
    {
        m_side.wall.push_back(std::chrono::duration<double>(Clock::now() - m_start).count());
        m_side.cpu.push_back(bench::processCpuSeconds() - m_server.cpuSeconds() - m_cpu);
    }

private:
    EchoServer& m_server;
    Side& m_side;
    const Clock::time_point m_start;
    const double m_cpu;
};

// Counters per unit of work (a round trip or a message): the medians of
// the blocks, and the ratio of each round's pair.
void reportSides(benchmark::State& state, const Side& connection, const Side& socket, double units,
                 bool rate)
{
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> connectionWall;
    std::vector<double> socketWall;
    for (size_t i = 0; i < connection.wall.size() && i < socket.wall.size(); ++i) {
        ratios.push_back(rate ? socket.wall[i] / connection.wall[i] : connection.wall[i] / socket.wall[i]);
        cpuRatios.push_back(socket.cpu[i] > 0 ? connection.cpu[i] / socket.cpu[i] : 0);
    }
    const double connectionTime = bench::spreadOf(connection.wall).median;
    const double socketTime = bench::spreadOf(socket.wall).median;
    if (rate) {
        state.counters["connection_per_s"] = connectionTime > 0 ? units / connectionTime : 0;
        state.counters["socket_per_s"] = socketTime > 0 ? units / socketTime : 0;
    } else {
        state.counters["connection_us"] = connectionTime / units * 1e6;
        state.counters["socket_us"] = socketTime / units * 1e6;
    }
    bench::reportSpread(state, "ratio", ratios);
    state.counters["connection_cpu_us"] = bench::spreadOf(connection.cpu).median / units * 1e6;
    state.counters["socket_cpu_us"] = bench::spreadOf(socket.cpu).median / units * 1e6;
    bench::reportSpread(state, "cpu_ratio", cpuRatios);
}

const long long kFramePollMicros = 16667;

} // namespace

// Round trips in blocks, the connection's and the socket's blocks taking
// turns (which goes first alternates): 200 a block when polling fast, 10
// (a frame each) once a frame. Counters: microseconds per round trip of
// each (the medians of the blocks), ratio connection / socket (the median
// of the rounds, with _min and _max; target when polling fast: at most
// 1.3), and the same for the CPU per round trip (connection_cpu_us,
// socket_cpu_us, cpu_ratio).
static void BM_RoundTripConnectionVsSocket(benchmark::State& state)
{
    bench::FramePace pace{std::chrono::microseconds(state.range(0))};
    const int kBlock = pace.paced() ? 10 : 200;
    EchoServer server(2);
    Driven connection(server.port(), pace);
    RawClient raw(server.port());
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("no connection");
        raw.close();
        return;
    }
    Side connectionSide;
    Side socketSide;
    bool connectionFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == connectionFirst) {
                Timed timed(server, connectionSide);
                for (int i = 0; i < kBlock; ++i) {
                    const long long before = connection.answered();
                    connection.send();
                    connection.pumpUntil(before + 1);
                }
            } else if (pace.paced()) {
                Timed timed(server, socketSide);
                for (int i = 0; i < kBlock; ++i) {
                    raw.send();
                    do {
                        pace.next();
                    } while (raw.receiveAvailable() == 0 && raw.ok());
                }
            } else {
                Timed timed(server, socketSide);
                for (int i = 0; i < kBlock; ++i) {
                    raw.send();
                    raw.receive();
                }
            }
        }
        connectionFirst = !connectionFirst;
    }
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("connection dropped");
    }
    raw.close();
    reportSides(state, connectionSide, socketSide, kBlock, false);
}
BENCHMARK(BM_RoundTripConnectionVsSocket)
    ->ArgName("poll_us")
    ->Arg(0)
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripConnectionVsSocket)
    ->ArgName("poll_us")
    ->Arg(kFramePollMicros)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Blocks of requests with 64 outstanding at any time, the connection's and
// the socket's blocks taking turns: 20,000 a block when polling fast, 1,920
// (30 frames' worth) once a frame. Each frame the outstanding requests are
// topped up after the update (the connection) or the read (the socket).
// Counters: messages per second of each, ratio connection / socket (the
// median of the rounds, with _min and _max; target when polling fast: at
// least 0.7), and the CPU per message (connection_cpu_us, socket_cpu_us,
// cpu_ratio connection / socket).
static void BM_MessageRateConnectionVsSocket(benchmark::State& state)
{
    bench::FramePace pace{std::chrono::microseconds(state.range(0))};
    const long long kOutstanding = 64;
    const long long kBlock = pace.paced() ? 30 * kOutstanding : 20000;
    EchoServer server(2);
    Driven connection(server.port(), pace);
    RawClient raw(server.port());
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("no connection");
        raw.close();
        return;
    }
    Side connectionSide;
    Side socketSide;
    bool connectionFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == connectionFirst) {
                Timed timed(server, connectionSide);
                const long long base = connection.answered();
                long long sent = 0;
                while (connection.answered() - base < kBlock && connection.ok()) {
                    while (sent - (connection.answered() - base) < kOutstanding && sent < kBlock) {
                        connection.send();
                        ++sent;
                    }
                    connection.pumpUntil(connection.answered() + 1);
                }
            } else if (pace.paced()) {
                Timed timed(server, socketSide);
                long long sent = 0;
                long long answered = 0;
                while (answered < kBlock && raw.ok()) {
                    while (sent - answered < kOutstanding && sent < kBlock) {
                        raw.send();
                        ++sent;
                    }
                    pace.next();
                    answered += raw.receiveAvailable();
                }
            } else {
                Timed timed(server, socketSide);
                for (long long i = 0; i < kOutstanding; ++i) {
                    raw.send();
                }
                for (long long i = 0; i < kBlock; ++i) {
                    raw.receive();
                    if (i + kOutstanding < kBlock) {
                        raw.send();
                    }
                }
            }
        }
        connectionFirst = !connectionFirst;
    }
    if (!connection.ok() || !raw.ok()) {
        state.SkipWithError("connection dropped");
    }
    raw.close();
    reportSides(state, connectionSide, socketSide, static_cast<double>(kBlock), true);
}
BENCHMARK(BM_MessageRateConnectionVsSocket)
    ->ArgName("poll_us")
    ->Arg(0)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageRateConnectionVsSocket)
    ->ArgName("poll_us")
    ->Arg(kFramePollMicros)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
