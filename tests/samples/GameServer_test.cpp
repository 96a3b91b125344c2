// The sample's game server stops for good: once stopped, nothing that
// completes afterwards (a news tick or an accept already under way) starts
// anything, so its event loop runs dry.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "GameServer.h"
#include "MGNetMsg.h"
#include "SampleProtocol.h"
#include "support/EventWait.h"

namespace {

using boost::asio::ip::tcp;

// Runs io until it has nothing left to do or the event deadline passed;
// true when it ran dry.
bool runsDry(boost::asio::io_context& io)
{
    io.restart();
    io.run_for(stage2d_test::kEventDeadline);
    return io.stopped();
}

// A blocking client whose reads give up at the event deadline.
struct Player {
    explicit Player(const tcp::endpoint& server)
        : socket(io)
    {
        socket.connect(server);
        const timeval limit = { static_cast<time_t>(stage2d_test::kEventDeadline.count()), 0 };
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    }

    // The next frame's message id; 0 when the server closed or nothing came.
    uint32_t nextId()
    {
        MGNetMsg msg;
        boost::system::error_code error;
        boost::asio::read(socket, boost::asio::buffer(&msg.m_header, sizeof(msg.m_header)), error);
        if (error || !msg.DecodeHeader()) {
            return 0;
        }
        boost::asio::read(socket, boost::asio::buffer(&msg.m_body[0], msg.m_body.size()), error);
        return error ? 0 : static_cast<uint32_t>(msg.m_header.msg_id);
    }

    boost::asio::io_context io;
    tcp::socket socket;
};

} // namespace

// A tick that had fired before stop() cancelled the timer still reaches the
// handler, without an error: it must not arm the timer again.
TEST(SampleGameServer, ATickThatFiredBeforeTheStopArmsNothing)
{
    boost::asio::io_context io;
    sample::GameServer server(io, "127.0.0.1", 0);
    server.start();
    server.stop();
    server.onNews(boost::system::error_code());
    EXPECT_TRUE(runsDry(io)) << "the news timer was armed again after the stop";
    EXPECT_TRUE(server.stopped());
}

// With news every millisecond to a logged-in player (ticks fire all the
// time), a stop from the event loop, as a signal brings it, ends the loop
// and closes the player's connection; starting again does nothing.
TEST(SampleGameServer, AStopWhileTheNewsRunsEndsTheLoop)
{
    boost::asio::io_context io;
    sample::GameServer server(io, "127.0.0.1", 0, std::chrono::milliseconds(1));
    server.start();
    std::promise<void> ended;
    std::future<void> loop = ended.get_future();
    std::thread thread([&]() {
        io.run();
        ended.set_value();
    });

    Player player(server.endpoint());
    boost::asio::write(player.socket, boost::asio::buffer(sample::loginRequest(1, "guest", "test")));
    EXPECT_EQ(player.nextId(), static_cast<uint32_t>(sample::kMsgLogin));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(player.nextId(), static_cast<uint32_t>(sample::kMsgNews)) << "news " << i;
    }
    boost::asio::post(io, [&]() { server.stop(); });
    const bool stopped = loop.wait_for(stage2d_test::kEventDeadline) == std::future_status::ready;
    if (!stopped) {
        io.stop(); // so the test itself ends
    }
    thread.join();
    EXPECT_TRUE(stopped) << "the event loop went on after the stop";

    // what was in flight may still come; then the connection is closed
    int more = 0;
    while (player.nextId() == static_cast<uint32_t>(sample::kMsgNews) && more < 1000) {
        ++more;
    }
    EXPECT_LT(more, 1000);

    server.start();
    EXPECT_TRUE(runsDry(io)) << "a stopped server started again";
}
