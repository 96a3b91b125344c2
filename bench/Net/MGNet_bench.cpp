#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGNetConnection.h"
#include "MGNetConnectionImpl.h"
#include "MGNetMsg.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"
#include "MGNetStream.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/FramePace.h"
#include "support/NetLoopbackServer.h"
#include "support/Spread.h"

using namespace stage2d;

namespace {

// A request of mixed fields, the kind a game sends: every fixed-width type
// and two strings. It reads a response of the same shape back.
class MixedSession : public MGNetSession {
public:
    MixedSession()
        : MGNetSession(2001, 1)
    {
    }

    void OnSend(MGNetStream& s) override
    {
        s.WriteChar(1);
        s.WriteUChar(200);
        s.WriteShort(-1234);
        s.WriteUShort(54321);
        s.WriteInt(-123456789);
        s.WriteUInt(3000000000u);
        s.WriteInt64(-1234567890123LL);
        s.WriteFloat(3.25f);
        s.WriteDouble(-2.5e100);
        s.WriteString("player-0001");
        s.WriteString("a longer text field of the request");
    }

    void OnRecv(uint32_t, MGNetStream& s) override
    {
        sum += s.ReadChar() + s.ReadUChar() + s.ReadShort() + s.ReadUShort() + s.ReadInt() + s.ReadUInt();
        sum += s.ReadInt64() + static_cast<long long>(s.ReadFloat()) + static_cast<long long>(s.ReadDouble() > 0);
        sum += static_cast<long long>(s.ReadString().size() + s.ReadString().size());
    }

    long long sum = 0;
};

// Sends a body of a fixed size and counts responses.
class SizedSession : public MGNetSession {
public:
    explicit SizedSession(size_t size)
        : MGNetSession(1, 0)
        , m_body(size, 'x')
    {
    }
    void OnSend(MGNetStream& s) override { s.WriteString(m_body.substr(0, m_body.size() - 1)); }
    void OnRecv(uint32_t, MGNetStream&) override { ++answered; }
    long long answered = 0;

private:
    std::string m_body;
};

class CountingReceiver : public MGNetReceiver {
public:
    // busy: how long each push keeps the handler, as a script's would
    explicit CountingReceiver(std::chrono::nanoseconds busy = std::chrono::nanoseconds(0))
        : MGNetReceiver(7)
        , m_busy(busy)
    {
    }
    void OnRecv(MGNetStream& s) override
    {
        sum += s.ReadInt();
        if (m_busy.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + m_busy;
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    }
    long long sum = 0;

private:
    std::chrono::nanoseconds m_busy;
};

// A connection whose dispatch queue can be filled directly.
class QueueConnection : public MGNetConnection {
public:
    void queue(std::unique_ptr<MGNetMsg> msg) { m_msgQuene.push_back(std::move(msg)); }
};

// A new connection to the server, the director's scheduler ticked until it
// is up; null, with the benchmark skipped, when it did not come up within
// ten seconds.
template <typename Connection>
Connection* connectTo(benchmark::State& state, const std::string& port)
{
    Connection* connection = new Connection();
    connection->Connect("127.0.0.1", port, nullptr);
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (connection->GetState() == EMGNetState_Connecting && std::chrono::steady_clock::now() < deadline) {
        scheduler->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (connection->GetState() != EMGNetState_Connected) {
        state.SkipWithError("no connection");
        connection->release();
        return nullptr;
    }
    return connection;
}

} // namespace

// 100,000 mixed-field requests framed as the session does (stream, body,
// header), then each frame decoded as the network half does (header, body)
// and read back as the response handler does. One item is one message
// encoded and decoded.
static void BM_EncodeDecodeMixedMessages(benchmark::State& state)
{
    constexpr int kMessages = 100000;
    MixedSession* session = new MixedSession();
    std::string wire;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            MGNetMsg request;
            request.m_header.msg_serial = static_cast<uint32_t>(i + 1);
            session->DoSend(request);
            wire.assign(reinterpret_cast<const char*>(&request.m_header), sizeof(request.m_header));
            wire += request.m_body;

            MGNetMsg response;
            std::memcpy(&response.m_header, wire.data(), sizeof(response.m_header));
            response.m_header.msg_type = EMGNetMsgType_Response;
            if (!response.DecodeHeader()) {
                state.SkipWithError("refused header");
                break;
            }
            std::memcpy(&response.m_body[0], wire.data() + sizeof(response.m_header), response.m_body.size());
            session->DoRecv(response);
        }
    }
    benchmark::DoNotOptimize(session->sum);
    session->release();
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_EncodeDecodeMixedMessages)->Unit(benchmark::kMillisecond);

// Request and response over loopback to an in-process echo server, the
// main thread ticking the scheduler back to back until the response is
// dispatched, so the connection takes its busy-poll branch (a game polling
// once a frame does not: see BM_RoundTripConnectionVsSocket/poll_us:16667
// in MGNetConnection_bench.cpp). One item is one round trip; the argument
// is the body size.
static void BM_LoopbackRoundTrip(benchmark::State& state)
{
    stage2d_test::NetLoopbackServer server;
    MGNetConnection* connection = connectTo<MGNetConnection>(state, server.port());
    if (!connection) {
        return;
    }
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    SizedSession* session = new SizedSession(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const long long before = session->answered;
        connection->StartSession(session);
        while (session->answered == before && connection->GetState() == EMGNetState_Connected) {
            scheduler->update(0);
        }
    }
    if (connection->GetState() != EMGNetState_Connected) {
        state.SkipWithError("connection dropped");
    }
    connection->Disconnect();
    connection->release();
    session->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

// Baseline for the round trip: the same frames to the same server over a
// blocking socket on the calling thread, with no I/O thread, queue or
// dispatch in between.
static void BM_LoopbackRoundTripBlockingSocket(benchmark::State& state)
{
    using boost::asio::ip::tcp;
    stage2d_test::NetLoopbackServer server;
    boost::asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                 static_cast<unsigned short>(std::stoi(server.port()))),
                   error);
    if (error) {
        state.SkipWithError("no connection");
        return;
    }
    socket.set_option(tcp::no_delay(true));
    const std::string body(static_cast<size_t>(state.range(0)), 'x');
    std::string response(sizeof(MGNetMsgHeader) + body.size(), '\0');
    uint32_t serial = 0;
    for (auto _ : state) {
        const std::string request = stage2d_test::netFrame(1, ++serial, EMGNetMsgType_Request, body);
        boost::asio::write(socket, boost::asio::buffer(request), error);
        boost::asio::read(socket, boost::asio::buffer(&response[0], response.size()), error);
        if (error) {
            state.SkipWithError("connection dropped");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundTripBlockingSocket)->Arg(64)->Arg(4096)->UseRealTime();

// One frame's dispatch of 1,000 queued pushes to a receiver.
static void BM_DispatchQueuedMessages(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    stage2d_test::NetLoopbackServer server;
    QueueConnection* connection = connectTo<QueueConnection>(state, server.port());
    if (!connection) {
        return;
    }
    CountingReceiver* receiver = new CountingReceiver();
    connection->StartReceiver(receiver);
    MGNetStream body;
    body.WriteInt(1);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<MGNetMsg> msg(new MGNetMsg());
            msg->m_header.msg_id = 7;
            msg->m_body = body.GetBuffer();
            msg->EncodeHeader();
            connection->queue(std::move(msg));
        }
        state.ResumeTiming();
        connection->update(0);
    }
    benchmark::DoNotOptimize(receiver->sum);
    connection->Disconnect();
    connection->release();
    receiver->release();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DispatchQueuedMessages)->Arg(1000);

// A server writes a burst of pushes with 4-byte bodies (22 bytes each on
// the wire) as fast as the connection takes them, while the game's frames
// run at 60 a second: between frames the network half fills its queue to
// the cap and waits for the next frame's take, the server waiting on TCP.
// The arguments: the number of pushes, and how long each keeps its handler
// (0, or about what a script handler takes). Counters, each the median of the
// rounds with _min and _max: delivered (the share of the pushes dispatched
// on the still open connection: 1 when none was lost), frames (how many the
// burst took), longest_frame_ms (the longest frame's update: the dispatch
// of what one frame was handed) and pushes_per_s.
static void BM_BurstOfSmallPushesAtSixtyFramesPerSecond(benchmark::State& state)
{
    using Clock = bench::FramePace::Clock;
    const long long pushes = state.range(0);
    MGNetStream body;
    body.WriteInt(1);
    const std::string push = stage2d_test::netPush(7, body.GetBuffer());
    std::string burst;
    burst.reserve(push.size() * static_cast<size_t>(pushes));
    for (long long i = 0; i < pushes; ++i) {
        burst += push;
    }
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    std::vector<double> delivered, frameCounts, longestFrames, rates;
    for (auto _ : state) {
        stage2d_test::NetLoopbackServer server;
        MGNetConnection* connection = connectTo<MGNetConnection>(state, server.port());
        if (!connection) {
            return;
        }
        CountingReceiver* receiver = new CountingReceiver(std::chrono::nanoseconds(state.range(1)));
        connection->StartReceiver(receiver);
        server.send(burst);
        bench::FramePace pace{std::chrono::microseconds(16667)};
        const Clock::time_point start = Clock::now();
        const Clock::time_point deadline = start + std::chrono::seconds(120);
        float dt = 1.0f / 60;
        double longest = 0;
        long long frames = 0;
        while (receiver->sum < pushes && connection->GetState() == EMGNetState_Connected &&
               Clock::now() < deadline) {
            const Clock::time_point before = Clock::now();
            scheduler->update(dt);
            CCPoolManager::sharedPoolManager()->pop();
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - before).count());
            ++frames;
            dt = pace.next();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const bool open = connection->GetState() == EMGNetState_Connected;
        delivered.push_back(open ? static_cast<double>(receiver->sum) / static_cast<double>(pushes) : 0);
        frameCounts.push_back(static_cast<double>(frames));
        longestFrames.push_back(longest);
        rates.push_back(seconds > 0 ? static_cast<double>(receiver->sum) / seconds : 0);
        connection->Disconnect();
        connection->release();
        receiver->release();
    }
    bench::reportSpread(state, "delivered", delivered);
    bench::reportSpread(state, "frames", frameCounts);
    bench::reportSpread(state, "longest_frame_ms", longestFrames, 1e3);
    bench::reportSpread(state, "pushes_per_s", rates);
}
BENCHMARK(BM_BurstOfSmallPushesAtSixtyFramesPerSecond)
    ->ArgNames({"pushes", "handler_ns"})
    ->Args({1000000, 0})
    ->Args({1000000, 1000})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
