#ifndef STAGE2D_TESTS_SUPPORT_NETLOOPBACKSERVER_H
#define STAGE2D_TESTS_SUPPORT_NETLOOPBACKSERVER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "MGNetMsg.h"
#include "support/EventWait.h"

namespace stage2d_test {

// A frame as the server read it.
struct NetFrame {
    uint32_t len = 0;
    uint32_t id = 0;
    uint32_t reserved = 0;
    uint32_t serial = 0;
    uint8_t type = 0;
    char tag = 0;
    std::string body;
};

// The 18 header bytes of a frame announcing len body bytes.
inline std::string netHeader(uint32_t len, uint32_t id, uint32_t serial, uint8_t type, char tag = 0)
{
    MGNetMsg msg;
    msg.m_header.msg_len = len;
    msg.m_header.msg_id = id;
    msg.m_header.msg_serial = serial;
    msg.m_header.msg_type = type;
    msg.m_header.msg_tag = tag;
    return std::string(reinterpret_cast<const char*>(&msg.m_header), sizeof(msg.m_header));
}

inline std::string netFrame(uint32_t id, uint32_t serial, uint8_t type, const std::string& body)
{
    return netHeader(static_cast<uint32_t>(body.size()), id, serial, type) + body;
}

inline std::string netResponse(uint32_t id, uint32_t serial, const std::string& body)
{
    return netFrame(id, serial, EMGNetMsgType_Response, body);
}

inline std::string netPush(uint32_t id, const std::string& body)
{
    return netFrame(id, 0, EMGNetMsgType_Push, body);
}

// A game server on 127.0.0.1 at a port the system picks, run by a thread
// of its own. Every request it reads is recorded and handed to the request
// handler, whose bytes (if any) go back to that client. The test steers the
// latest client: writes in one piece or byte by byte, and closes. All socket
// work happens on the server thread, in the order the test asked for it.
class NetLoopbackServer {
public:
    using RequestHandler = std::function<std::string(const NetFrame&)>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait {kEventDeadline};

    // Answers a request with a response of its id, serial and body.
    static std::string EchoResponse(const NetFrame& request)
    {
        return netResponse(request.id, request.serial, request.body);
    }

    explicit NetLoopbackServer(RequestHandler handler = EchoResponse)
        : m_work(boost::asio::make_work_guard(m_io))
        , m_acceptor(m_io)
        , m_handler(std::move(handler))
    {
        using boost::asio::ip::tcp;
        const tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
        m_port = m_acceptor.local_endpoint().port();
        accept();
        m_thread = std::thread([this]() { m_io.run(); });
    }

    ~NetLoopbackServer()
    {
        boost::asio::post(m_io, [this]() {
            boost::system::error_code ignored;
            m_acceptor.close(ignored);
            for (const std::shared_ptr<Client>& client : m_clients) {
                client->socket.close(ignored);
                client->timer.cancel();
            }
            m_io.stop();
        });
        m_thread.join();
    }

    NetLoopbackServer(const NetLoopbackServer&) = delete;
    NetLoopbackServer& operator=(const NetLoopbackServer&) = delete;

    std::string port() const { return std::to_string(m_port); }

    void setHandler(RequestHandler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handler = std::move(handler);
    }

    std::vector<NetFrame> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    size_t requestCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

    // Something send(), sendRepeated(), sendBytewise(), closeClient() or
    // resetClient() queued is not done yet.
    bool sending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pendingActions > 0;
    }

    size_t clientCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }

    // Waits for the event: false when the deadline passed first.
    bool waitForClients(size_t n, std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&]() { return m_accepted >= n; }, timeout);
    }
    bool waitForRequests(size_t n, std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&]() { return m_requests.size() >= n; }, timeout);
    }
    // Clients whose end of the connection has closed.
    bool waitForClientsGone(size_t n, std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&]() { return m_gone >= n; }, timeout);
    }
    // Everything send(), sendRepeated(), sendBytewise(), closeClient() and
    // resetClient() queued is done.
    bool waitSent(std::chrono::milliseconds timeout = kWait)
    {
        return waitFor([&]() { return m_pendingActions == 0; }, timeout);
    }

    // To the latest client, in call order: the bytes in one write.
    void send(std::string bytes) { queue(Action::Write, std::move(bytes)); }
    // The bytes written times times over, a stream that takes no more
    // memory than they do.
    void sendRepeated(std::string bytes, size_t times) { queue(Action::Write, std::move(bytes), times); }
    // One write per byte, a millisecond apart, so each arrives on its own.
    void sendBytewise(std::string bytes) { queue(Action::Bytewise, std::move(bytes)); }
    // Closes the latest client once what was queued before has been written.
    void closeClient() { queue(Action::Close, std::string()); }
    // Resets the latest client (an RST, not a FIN) once what was queued
    // before has been written and the client's system has acknowledged it.
    void resetClient() { queue(Action::Reset, std::string()); }

    // Requests are left unread from the next one on, in the socket and on
    // the clients, until readRequests().
    void holdRequests()
    {
        boost::asio::post(m_io, [this]() { m_holding = true; });
    }
    void readRequests()
    {
        boost::asio::post(m_io, [this]() {
            m_holding = false;
            std::vector<std::shared_ptr<Client>> held;
            held.swap(m_held);
            for (const std::shared_ptr<Client>& client : held) {
                readHeader(client);
            }
        });
    }

    // New connections are refused from here on.
    void stopListening()
    {
        std::promise<void> done;
        boost::asio::post(m_io, [&]() {
            boost::system::error_code ignored;
            m_acceptor.close(ignored);
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    struct Action {
        enum Kind { Write, Bytewise, Close, Reset } kind;
        std::string bytes;
        bool counted; // queued by the test, so waitSent waits for it
        size_t times = 1; // of a write: how often the bytes go out
        size_t pos = 0;
    };

    struct Client {
        explicit Client(boost::asio::io_context& io)
            : socket(io)
            , timer(io)
        {
        }
        boost::asio::ip::tcp::socket socket;
        boost::asio::steady_timer timer;
        MGNetMsgHeader header;
        std::string body;
        std::deque<Action> actions;
        bool busy = false;
        bool open = true;
    };

    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, pred);
    }

    void note(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    void queue(Action::Kind kind, std::string bytes, size_t times = 1)
    {
        note([&]() { ++m_pendingActions; });
        boost::asio::post(m_io, [this, kind, times, bytes = std::move(bytes)]() mutable {
            if (m_clients.empty()) {
                note([&]() { --m_pendingActions; });
                return;
            }
            enqueue(m_clients.back(), Action {kind, std::move(bytes), true, times});
        });
    }

    void accept()
    {
        auto client = std::make_shared<Client>(m_io);
        m_acceptor.async_accept(client->socket, [this, client](const boost::system::error_code& error) {
            if (error) {
                return; // the acceptor was closed
            }
            boost::system::error_code ignored;
            client->socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            m_clients.push_back(client);
            note([&]() { ++m_accepted; });
            readHeader(client);
            accept();
        });
    }

    void readHeader(const std::shared_ptr<Client>& client)
    {
        if (m_holding) {
            m_held.push_back(client);
            return;
        }
        boost::asio::async_read(client->socket, boost::asio::buffer(&client->header, sizeof(client->header)),
                                [this, client](const boost::system::error_code& error, size_t) {
                                    if (error) {
                                        gone(client);
                                        return;
                                    }
                                    const uint32_t len = client->header.msg_len;
                                    if (len > (16u << 20)) {
                                        gone(client);
                                        return;
                                    }
                                    client->body.assign(len, '\0');
                                    if (len == 0) {
                                        request(client);
                                        return;
                                    }
                                    boost::asio::async_read(client->socket, boost::asio::buffer(&client->body[0], len),
                                                            [this, client](const boost::system::error_code& e, size_t) {
                                                                if (e) {
                                                                    gone(client);
                                                                } else {
                                                                    request(client);
                                                                }
                                                            });
                                });
    }

    void request(const std::shared_ptr<Client>& client)
    {
        NetFrame frame;
        frame.len = client->header.msg_len;
        frame.id = client->header.msg_id;
        frame.reserved = client->header.msg_reserved;
        frame.serial = client->header.msg_serial;
        frame.type = client->header.msg_type;
        frame.tag = client->header.msg_tag;
        frame.body = client->body;
        RequestHandler handler;
        note([&]() {
            m_requests.push_back(frame);
            handler = m_handler;
        });
        if (handler) {
            std::string reply = handler(frame);
            if (!reply.empty()) {
                enqueue(client, Action {Action::Write, std::move(reply), false});
            }
        }
        readHeader(client);
    }

    void gone(const std::shared_ptr<Client>& client)
    {
        if (client->open) {
            client->open = false;
            boost::system::error_code ignored;
            client->socket.close(ignored);
        }
        note([&]() { ++m_gone; });
    }

    void enqueue(const std::shared_ptr<Client>& client, Action action)
    {
        client->actions.push_back(std::move(action));
        if (!client->busy) {
            next(client);
        }
    }

    // Pops the front action as done and goes on with the next one.
    void finish(const std::shared_ptr<Client>& client)
    {
        const bool counted = client->actions.front().counted;
        client->actions.pop_front();
        if (counted) {
            note([&]() { --m_pendingActions; });
        }
        next(client);
    }

    void next(const std::shared_ptr<Client>& client)
    {
        if (client->actions.empty()) {
            client->busy = false;
            return;
        }
        client->busy = true;
        Action& action = client->actions.front();
        if (!client->open) {
            finish(client);
            return;
        }
        switch (action.kind) {
        case Action::Close: {
            boost::system::error_code ignored;
            client->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
            client->open = false;
            client->socket.close(ignored);
            finish(client);
            return;
        }
        case Action::Reset: {
            // what is still unacknowledged would be thrown away by the reset
            int unacknowledged = 0;
            if (ioctl(client->socket.native_handle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
                client->timer.expires_after(std::chrono::milliseconds(1));
                client->timer.async_wait([this, client](const boost::system::error_code&) { next(client); });
                return;
            }
            boost::system::error_code ignored;
            client->socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
            client->open = false;
            client->socket.close(ignored);
            finish(client);
            return;
        }
        case Action::Write:
            if (action.pos == action.times) {
                finish(client);
                return;
            }
            boost::asio::async_write(client->socket, boost::asio::buffer(action.bytes),
                                     [this, client](const boost::system::error_code& error, size_t) {
                                         if (error) {
                                             finish(client);
                                             return;
                                         }
                                         ++client->actions.front().pos;
                                         next(client);
                                     });
            return;
        case Action::Bytewise:
            if (action.pos == action.bytes.size()) {
                finish(client);
                return;
            }
            boost::asio::async_write(client->socket, boost::asio::buffer(&action.bytes[action.pos], 1),
                                     [this, client](const boost::system::error_code& error, size_t) {
                                         if (error) {
                                             finish(client);
                                             return;
                                         }
                                         ++client->actions.front().pos;
                                         client->timer.expires_after(std::chrono::milliseconds(1));
                                         client->timer.async_wait(
                                             [this, client](const boost::system::error_code&) { next(client); });
                                     });
            return;
        }
    }

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    boost::asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
    std::vector<std::shared_ptr<Client>> m_clients; // server thread only
    // Server thread only: requests are left unread, and the clients whose
    // next request waits for that to end.
    bool m_holding = false;
    std::vector<std::shared_ptr<Client>> m_held;
    std::thread m_thread;

    mutable std::mutex m_mutex; // guards the fields below
    std::condition_variable m_changed;
    RequestHandler m_handler;
    std::vector<NetFrame> m_requests;
    size_t m_accepted = 0;
    size_t m_gone = 0;
    size_t m_pendingActions = 0;
};

} // namespace stage2d_test

#endif
