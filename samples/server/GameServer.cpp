/*
 * Runs a small TCP game server on one event loop, where each asynchronous operation's handler
 * starts the next. An accepted connection becomes a client in the server's set; it reads a header,
 * then a body, answers the request and sends frames through its own queue. A timer pushes news to
 * the logged-in clients of that set. Closing takes a client out of the set, and stopping the
 * server closes every client, with flags that keep handlers already due from starting new work.
 * Nothing is locked, so one thread has to run the loop.
 */
#include "GameServer.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "SampleProtocol.h"

namespace sample {

using boost::asio::ip::tcp;

namespace {

const char* const kProgram = "sample_server";
const size_t kMaxNameLength = 32;

} // namespace

// Whoever started the server reads its events as they happen.
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("%s: ", kProgram);
    vprintf(format, args);
    printf("\n");
    // Output to a pipe or file is block-buffered, so without the flush a reader there would see
    // events late.
    fflush(stdout);
    va_end(args);
}

namespace {

// A player name is 1 to 32 bytes without control characters.
bool acceptableName(const std::string& name)
{
    // The limit counts bytes, not characters: in UTF-8, 16 two-byte letters already fill the 32.
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    // The bytes are compared as unsigned; where char is signed, 0x80 and above would be negative,
    // fall below 0x20 and refuse every non-ASCII name.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace

// One connected client: reads frames one after the other, writes queued
// frames in order. Lives while a read or write is pending on it.
class GameClient : public std::enable_shared_from_this<GameClient> {
public:
    GameClient(GameServer& server, tcp::socket socket, unsigned int number)
        : m_server(server), m_socket(std::move(socket)), m_number(number)
    {
    }

    // Kept apart from the constructor because readHeader() calls shared_from_this(), which needs a
    // shared_ptr that already owns the client.
    void start() { readHeader(); }
    void close();
    void send(const std::string& bytes);

    bool loggedIn() const { return m_bLoggedIn; }
    unsigned int number() const { return m_number; }

private:
    void readHeader();
    void readBody();
    void handle();
    void writeNext();
    void login(uint32_t serial, MGNetStream& in);
    void ping(uint32_t serial, MGNetStream& in);

    GameServer& m_server;
    tcp::socket m_socket;
    unsigned int m_number;
    // Holds the one frame being read; header and body reads take turns on it, so only one read may
    // be pending.
    MGNetMsg m_msg;
    // The front entry is the frame being written and stays queued until its write completes; later
    // ones wait behind it.
    std::deque<std::string> m_outbox;
    bool m_bLoggedIn = false;
    bool m_bClosed = false;
    std::string m_name;
    uint32_t m_pings = 0;
};

GameServer::GameServer(boost::asio::io_context& io, const std::string& host, unsigned short port,
                       std::chrono::milliseconds newsInterval)
    : m_io(io), m_acceptor(io), m_news(io), m_newsInterval(newsInterval)
{
    // make_address() takes a numeric address only; a host name such as "localhost" makes it throw.
    const tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
    m_acceptor.open(endpoint.protocol());
    // Has to be set before bind(), so that a restarted server can take the port while old
    // connections still linger in TIME_WAIT.
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
}

GameServer::~GameServer()
{
    stop();
}

tcp::endpoint GameServer::endpoint() const
{
    // Asks the socket, so a server created with port 0 reports the port it really got.
    return m_acceptor.local_endpoint();
}

void GameServer::start()
{
    if (m_bStopped) {
        return;
    }
    accept();
    scheduleNews();
}

void GameServer::gone(const std::shared_ptr<GameClient>& client)
{
    // The erase count limits the message to clients that were still in the set.
    if (m_clients.erase(client) > 0) {
        say("client %u left", client->number());
    }
}

void GameServer::accept()
{
    m_acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        // An accept that completed just before the stop must not bring in a
        // client that would keep the loop running.
        if (error || m_bStopped) {
            return;
        }
        boost::system::error_code ignored;
        // Turns off Nagle's algorithm so that small frames go out without waiting to be combined.
        socket.set_option(tcp::no_delay(true), ignored);
        // Fails if the peer has already gone; the endpoint is then the default one and the
        // client's first read reports the error.
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        // Numbers start at 1 and double as player ids; a refused login answers with 0 instead.
        std::shared_ptr<GameClient> client = std::make_shared<GameClient>(*this, std::move(socket), ++m_accepted);
        m_clients.insert(client);
        say("client %u connected from %s:%u", client->number(), peer.address().to_string().c_str(),
            static_cast<unsigned int>(peer.port()));
        client->start();
        accept();
    });
}

void GameServer::scheduleNews()
{
    // Counted from the end of the previous tick's work, so ticks do not pile up behind a slow one.
    m_news.expires_after(m_newsInterval);
    m_news.async_wait([this](const boost::system::error_code& error) { onNews(error); });
}

void GameServer::onNews(const boost::system::error_code& error)
{
    // cancel() cannot take back a tick that has already fired: the flag
    // keeps it from arming the timer again
    if (error || m_bStopped) {
        return;
    }
    unsigned int players = 0;
    for (const std::shared_ptr<GameClient>& client : m_clients) {
        players += client->loggedIn() ? 1 : 0;
    }
    if (players > 0) {
        // numbered as sent: ticks before the first login (a slow start) use
        // up no numbers
        ++m_newsSequence;
        const std::string bytes =
            newsPush(m_newsSequence, std::to_string(players) + (players == 1 ? " player" : " players") + " online");
        for (const std::shared_ptr<GameClient>& client : m_clients) {
            if (client->loggedIn()) {
                // Only queues or starts a write and never closes a client directly, so the set
                // does not change during this loop.
                client->send(bytes);
            }
        }
        say("news %u pushed to %u player(s)", m_newsSequence, players);
    }
    scheduleNews();
}

void GameServer::stop()
{
    if (m_bStopped) {
        return;
    }
    // Set before anything is closed, so handlers that run later already see the stop.
    m_bStopped = true;
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_news.cancel();
    // closing a client removes it from the set
    std::set<std::shared_ptr<GameClient>> clients = m_clients;
    for (const std::shared_ptr<GameClient>& client : clients) {
        client->close();
    }
}

void GameClient::close()
{
    if (m_bClosed) {
        return;
    }
    // Set first because closing the socket ends pending reads and writes with an error, and their
    // handlers call close() again.
    m_bClosed = true;
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    // Drops the set's reference; the object survives this call through the self of a running
    // handler or the copy made in stop().
    m_server.gone(shared_from_this());
}

void GameClient::readHeader()
{
    // The handler's copy of this pointer keeps the client alive until the read completes, even
    // after it has left the set.
    std::shared_ptr<GameClient> self = shared_from_this();
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_msg.m_header, sizeof(m_msg.m_header)),
                            [this, self](const boost::system::error_code& error, size_t) {
                                if (error || m_bClosed) {
                                    close();
                                    return;
                                }
                                m_msg.m_body.clear();
                                if (!m_msg.DecodeHeader()) {
                                    say("client %u announced a body of %u bytes; closing", m_number,
                                        static_cast<unsigned int>(m_msg.m_header.msg_len));
                                    close();
                                    return;
                                }
                                readBody();
                            });
}

void GameClient::readBody()
{
    std::shared_ptr<GameClient> self = shared_from_this();
    // Reads exactly as many bytes as the body holds once DecodeHeader() has accepted the header.
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_msg.m_body[0], m_msg.m_body.size()),
                            [this, self](const boost::system::error_code& error, size_t) {
                                if (error || m_bClosed) {
                                    close();
                                    return;
                                }
                                // Must finish before readHeader(), which overwrites the frame
                                // being handled.
                                handle();
                                if (!m_bClosed) {
                                    readHeader();
                                }
                            });
}

void GameClient::handle()
{
    const uint32_t id = m_msg.m_header.msg_id;
    const uint32_t serial = m_msg.m_header.msg_serial;
    // A request needs a nonzero serial because the answer repeats it; 0 is what news pushes carry.
    // Such a frame is skipped and the connection stays open.
    if (m_msg.m_header.msg_type != EMGNetMsgType_Request || serial == 0) {
        say("client %u sent a frame of type %u, serial %u; ignored", m_number,
            static_cast<unsigned int>(m_msg.m_header.msg_type), serial);
        return;
    }
    MGNetStream in(m_msg.m_body);
    switch (id) {
    case kMsgLogin:
        login(serial, in);
        break;
    case kMsgPing:
        ping(serial, in);
        break;
    default:
        say("client %u sent request %u with id %u; not answered", m_number, serial, id);
        break;
    }
}

void GameClient::login(uint32_t serial, MGNetStream& in)
{
    // The reads must follow the order in which loginRequest() writes the values: name, then
    // version.
    const std::string name = in.ReadString();
    const std::string version = in.ReadString();
    if (!acceptableName(name)) {
        say("client %u: login refused (a name of %u bytes)", m_number, static_cast<unsigned int>(name.size()));
        // The connection stays open and any earlier login stands, so the client can try again with
        // another name.
        send(loginAnswer(serial, kLoginRefused, 0, "a name is 1 to 32 characters"));
        return;
    }
    m_bLoggedIn = true;
    m_name = name;
    // The version is client text too, so it is printed only if it passes the name rule.
    say("client %u: %s logged in as player %u (client %s)", m_number, m_name.c_str(), m_number,
        acceptableName(version) ? version.c_str() : "?");
    send(loginAnswer(serial, kLoginWelcome, m_number, "welcome, " + m_name));
}

void GameClient::ping(uint32_t serial, MGNetStream& in)
{
    const uint32_t sequence = in.ReadUInt();
    // Counted before answering, so the first answer carries 1.
    ++m_pings;
    say("client %u: ping %u answered", m_number, sequence);
    send(pingAnswer(serial, sequence, m_pings));
}

void GameClient::send(const std::string& bytes)
{
    if (m_bClosed) {
        return;
    }
    m_outbox.push_back(bytes);
    // A size of 1 means no write was in progress. With three quick sends, the first starts writing
    // and the other two are sent in turn by the completion handler.
    if (m_outbox.size() == 1) {
        writeNext();
    }
}

void GameClient::writeNext()
{
    std::shared_ptr<GameClient> self = shared_from_this();
    // The buffer only refers to the string, which is why the handler pops it and not this
    // function; appending to a deque leaves its elements in place.
    boost::asio::async_write(m_socket, boost::asio::buffer(m_outbox.front()),
                             [this, self](const boost::system::error_code& error, size_t) {
                                 if (error) {
                                     close();
                                     return;
                                 }
                                 m_outbox.pop_front();
                                 if (!m_outbox.empty() && !m_bClosed) {
                                     writeNext();
                                 }
                             });
}

} // namespace sample
