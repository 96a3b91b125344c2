#ifndef STAGE2D_SAMPLES_SERVER_GAMESERVER_H
#define STAGE2D_SAMPLES_SERVER_GAMESERVER_H

// The sample game's server on an event loop the caller runs: it accepts
// clients, answers their logins and pings (SampleProtocol.h) and pushes the
// news to every player logged in once per news interval. Every event goes to
// standard output, one line each.

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace sample {

class GameClient;

// One line "sample_server: ..." on standard output, flushed at once.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

class GameServer {
public:
    // Listens on host:port (port 0: one the system picks); throws
    // boost::system::system_error when it cannot.
    GameServer(boost::asio::io_context& io, const std::string& host, unsigned short port,
               std::chrono::milliseconds newsInterval = std::chrono::seconds(1));
    ~GameServer();

    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    boost::asio::ip::tcp::endpoint endpoint() const;

    // Starts accepting and the news; the caller runs the event loop.
    void start();
    // Closes the listener and every client and ends the news, for good:
    // nothing that completes afterwards starts anything, so the event loop
    // runs dry. Calling it again does nothing.
    void stop();
    bool stopped() const { return m_bStopped; }

    // The news timer's handler; a tick that had already fired when stop()
    // cancelled the timer still reaches it, without an error.
    void onNews(const boost::system::error_code& error);

    // A client's connection has closed.
    void gone(const std::shared_ptr<GameClient>& client);

private:
    void accept();
    void scheduleNews();

    boost::asio::io_context& m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_news;
    std::chrono::milliseconds m_newsInterval;
    std::set<std::shared_ptr<GameClient>> m_clients;
    unsigned int m_accepted = 0;
    uint32_t m_newsSequence = 0;
    bool m_bStopped = false;
};

} // namespace sample

#endif
