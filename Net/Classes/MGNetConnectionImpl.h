#ifndef MOBILEGAME_NET_MGNETCONNECTIONIMPL_H
#define MOBILEGAME_NET_MGNETCONNECTIONIMPL_H

#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "MGNetConnection.h"

struct MGNetLookup;

// The network half of a connection. Its I/O thread runs an event loop that
// looks the host up, connects, writes requests in the order they were
// posted and reads frames; received frames and the state reach the main
// thread through a queue and a field under one mutex, which the connection
// polls once per frame. Nothing here calls engine or script code.
//
// There is no timer: no connect or read timeout, no keep-alive.
class MGNetConnectionImpl {
public:
    // Received bytes (each frame counted with its in-memory overhead) that
    // may wait for the main thread. The main thread takes everything each
    // frame, so only a stalled main thread (a paused director) gets near it;
    // past it the connection closes rather than grow without end.
    static constexpr size_t kMaxQueuedBytes = 32u << 20;

    // Starts the lookup and the I/O thread (main thread).
    MGNetConnectionImpl(const std::string& host, const std::string& port);
    // Closes on the I/O thread, waits for it to end and discards what the
    // main thread has not taken (main thread). Never waits for a lookup.
    ~MGNetConnectionImpl();

    MGNetConnectionImpl(const MGNetConnectionImpl&) = delete;
    MGNetConnectionImpl& operator=(const MGNetConnectionImpl&) = delete;

    // Main thread.
    EMGNetState GetState();
    // Moves every received frame, in arrival order, to the end of queue.
    void Recv(MGNetMsgQuene& queue);
    // True once the network side closed because kMaxQueuedBytes was passed.
    bool IsRecvQueueOverflowed();
    // Why the network side closed the connection itself (the queue's cap,
    // a frame over the body limit); empty while open and after the peer's
    // close or a network error.
    std::string GetCloseReason();
    // Hands a request to the I/O thread, which owns it from here on.
    void PostWrite(std::unique_ptr<MGNetMsg> msg);

private:
    friend struct MGNetLookup;

    // I/O thread.
    void SetState(EMGNetState state);
    // False, with the frame dropped, when the queue is full.
    bool AddRecvMsg(std::unique_ptr<MGNetMsg> msg);
    void do_write(std::unique_ptr<MGNetMsg> msg);
    void do_close();
    void handle_resolve(const boost::system::error_code& error,
                        const boost::asio::ip::tcp::resolver::results_type& endpoints);
    void handle_connect(const boost::system::error_code& error);
    void handle_read_header(const boost::system::error_code& error);
    void handle_read_body(const boost::system::error_code& error);
    void handle_write_header(const boost::system::error_code& error);
    void handle_write_body(const boost::system::error_code& error);
    void start_read_header();
    void start_write_header();
    // Any thread: no lookup result is posted after this returns.
    void abandonLookup();

    boost::asio::io_context m_ioService;
    // Keeps the event loop running while the lookup, which runs outside it,
    // is under way.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_lookupWork;
    std::shared_ptr<MGNetLookup> m_lookup;
    boost::asio::ip::tcp::resolver::results_type m_endpoints;
    boost::asio::ip::tcp::socket m_socket;
    std::unique_ptr<MGNetMsg> m_pReadMsg;
    std::deque<std::unique_ptr<MGNetMsg>> m_writeMsgs;
    // Set by do_close: every handler that completes afterwards returns at
    // once, so nothing new starts and the event loop runs dry.
    bool m_bClosed;

    boost::mutex m_mutex; // guards the fields below
    MGNetMsgQuene m_recvMsgs;
    size_t m_nRecvBytes;
    bool m_bRecvOverflow;
    std::string m_closeReason;
    EMGNetState m_eState;

    boost::thread m_thread;
};

#endif
