// The sample game's server: a small game server speaking the client's binary
// TCP protocol (frames of an 18-byte header and a body of packed values, read
// and written with the networking library's own frame and stream classes).
//
//   sample_server [--host ADDRESS] [--port N]
//
// It listens on 127.0.0.1:47100 by default (--port 0: a port the system
// picks), prints "listening on HOST:PORT" once ready and runs until SIGINT
// or SIGTERM. Every event goes to standard output, one line each.
//
// Messages: see SampleProtocol.h; the news goes once a second to every player
// logged in. A request with another id is logged and left unanswered.

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "SampleProtocol.h"

namespace {

using boost::asio::ip::tcp;

const char* const kProgram = "sample_server";
const unsigned short kDefaultPort = 47100;

using namespace sample;

const size_t kMaxNameLength = 32;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line on standard output, flushed at once: whoever started the server
// reads its events as they happen.
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf("%s: ", kProgram);
    vprintf(format, args);
    printf("\n");
    fflush(stdout);
    va_end(args);
}

// A player name is 1 to 32 bytes without control characters.
bool acceptableName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

class Server;

// One connected client: reads frames one after the other, writes queued
// frames in order. Lives while a read or write is pending on it.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(Server& server, tcp::socket socket, unsigned int number)
        : m_server(server), m_socket(std::move(socket)), m_number(number)
    {
    }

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

    Server& m_server;
    tcp::socket m_socket;
    unsigned int m_number;
    MGNetMsg m_msg;
    std::deque<std::string> m_outbox;
    bool m_bLoggedIn = false;
    bool m_bClosed = false;
    std::string m_name;
    uint32_t m_pings = 0;
};

class Server {
public:
    Server(const std::string& host, unsigned short port)
        : m_acceptor(m_io), m_news(m_io), m_signals(m_io, SIGINT, SIGTERM)
    {
        const tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.set_option(tcp::acceptor::reuse_address(true));
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
    }

    tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }

    void run()
    {
        m_signals.async_wait([this](const boost::system::error_code& error, int signal) {
            if (!error) {
                say("stopping on signal %d", signal);
                stop();
            }
        });
        accept();
        scheduleNews();
        m_io.run();
    }

    void gone(const std::shared_ptr<Client>& client)
    {
        if (m_clients.erase(client) > 0) {
            say("client %u left", client->number());
        }
    }

private:
    void accept()
    {
        m_acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) {
                return; // closed while stopping
            }
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            const tcp::endpoint peer = socket.remote_endpoint(ignored);
            std::shared_ptr<Client> client = std::make_shared<Client>(*this, std::move(socket), ++m_accepted);
            m_clients.insert(client);
            say("client %u connected from %s:%u", client->number(), peer.address().to_string().c_str(),
                static_cast<unsigned int>(peer.port()));
            client->start();
            accept();
        });
    }

    void scheduleNews()
    {
        m_news.expires_after(std::chrono::seconds(1));
        m_news.async_wait([this](const boost::system::error_code& error) {
            if (error) {
                return;
            }
            unsigned int players = 0;
            for (const std::shared_ptr<Client>& client : m_clients) {
                players += client->loggedIn() ? 1 : 0;
            }
            if (players > 0) {
                // numbered as sent: ticks before the first login (a slow
                // start) use up no numbers
                ++m_newsSequence;
                const std::string bytes = newsPush(
                    m_newsSequence, std::to_string(players) + (players == 1 ? " player" : " players") + " online");
                for (const std::shared_ptr<Client>& client : m_clients) {
                    if (client->loggedIn()) {
                        client->send(bytes);
                    }
                }
                say("news %u pushed to %u player(s)", m_newsSequence, players);
            }
            scheduleNews();
        });
    }

    void stop()
    {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_news.cancel();
        // closing a client removes it from the set
        std::set<std::shared_ptr<Client>> clients = m_clients;
        for (const std::shared_ptr<Client>& client : clients) {
            client->close();
        }
    }

    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_news;
    boost::asio::signal_set m_signals;
    std::set<std::shared_ptr<Client>> m_clients;
    unsigned int m_accepted = 0;
    uint32_t m_newsSequence = 0;
};

void Client::close()
{
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_server.gone(shared_from_this());
}

void Client::readHeader()
{
    std::shared_ptr<Client> self = shared_from_this();
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_msg.m_header, sizeof(m_msg.m_header)),
                            [this, self](const boost::system::error_code& error, size_t) {
                                if (error) {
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

void Client::readBody()
{
    std::shared_ptr<Client> self = shared_from_this();
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_msg.m_body[0], m_msg.m_body.size()),
                            [this, self](const boost::system::error_code& error, size_t) {
                                if (error) {
                                    close();
                                    return;
                                }
                                handle();
                                if (!m_bClosed) {
                                    readHeader();
                                }
                            });
}

void Client::handle()
{
    const uint32_t id = m_msg.m_header.msg_id;
    const uint32_t serial = m_msg.m_header.msg_serial;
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

void Client::login(uint32_t serial, MGNetStream& in)
{
    const std::string name = in.ReadString();
    const std::string version = in.ReadString();
    if (!acceptableName(name)) {
        say("client %u: login refused (a name of %u bytes)", m_number, static_cast<unsigned int>(name.size()));
        send(loginAnswer(serial, kLoginRefused, 0, "a name is 1 to 32 characters"));
        return;
    }
    m_bLoggedIn = true;
    m_name = name;
    say("client %u: %s logged in as player %u (client %s)", m_number, m_name.c_str(), m_number,
        acceptableName(version) ? version.c_str() : "?");
    send(loginAnswer(serial, kLoginWelcome, m_number, "welcome, " + m_name));
}

void Client::ping(uint32_t serial, MGNetStream& in)
{
    const uint32_t sequence = in.ReadUInt();
    ++m_pings;
    say("client %u: ping %u answered", m_number, sequence);
    send(pingAnswer(serial, sequence, m_pings));
}

void Client::send(const std::string& bytes)
{
    if (m_bClosed) {
        return;
    }
    m_outbox.push_back(bytes);
    if (m_outbox.size() == 1) {
        writeNext();
    }
}

void Client::writeNext()
{
    std::shared_ptr<Client> self = shared_from_this();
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

const char* const kUsage = "Usage: sample_server [--host ADDRESS] [--port N]\n"
                           "  --host ADDRESS  the address to listen on (default: 127.0.0.1)\n"
                           "  --port N        the port, 0 for one the system picks (default: 47100)\n"
                           "Runs until SIGINT or SIGTERM.\n";

bool parsePort(const char* text, unsigned short* port)
{
    if (!*text || strlen(text) > 5 || strspn(text, "0123456789") != strlen(text)) {
        return false;
    }
    const unsigned long value = strtoul(text, nullptr, 10);
    if (value > 65535) {
        return false;
    }
    *port = static_cast<unsigned short>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    unsigned short port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--help")) {
            fputs(kUsage, stdout);
            return 0;
        } else if (!strcmp(argv[i], "--host") && hasValue) {
            host = argv[++i];
        } else if (!strcmp(argv[i], "--port") && hasValue && parsePort(argv[i + 1], &port)) {
            ++i;
        } else {
            fprintf(stderr, "%s: bad argument '%s'\n%s", kProgram, argv[i], kUsage);
            return 2;
        }
    }

    try {
        Server server(host, port);
        const tcp::endpoint endpoint = server.endpoint();
        say("listening on %s:%u", endpoint.address().to_string().c_str(), static_cast<unsigned int>(endpoint.port()));
        server.run();
    } catch (const boost::system::system_error& error) {
        fprintf(stderr, "%s: cannot listen on %s:%u: %s\n", kProgram, host.c_str(), static_cast<unsigned int>(port),
                error.code().message().c_str());
        return 1;
    }
    say("stopped");
    return 0;
}
