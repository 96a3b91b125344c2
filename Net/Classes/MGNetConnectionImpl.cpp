#include "MGNetConnectionImpl.h"

#include <string>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

using boost::asio::ip::tcp;

// Shared by a network half and the helper thread that looks its host up.
// The lookup runs on a detached thread of its own, outside the event loop:
// a name server that does not answer would otherwise hold up the close (the
// event loop's own resolver thread is joined when the loop is destroyed).
// The owner is cleared when the network half lets go; a result that comes
// later is thrown away.
struct MGNetLookup {
    boost::mutex mutex;
    MGNetConnectionImpl* owner = nullptr;

    static void run(std::shared_ptr<MGNetLookup> lookup, std::string host, std::string port)
    {
        boost::asio::io_context context;
        tcp::resolver resolver(context);
        boost::system::error_code error;
        // IPv4 only, and only address families the machine has configured
        tcp::resolver::results_type endpoints =
            resolver.resolve(tcp::v4(), host, port, tcp::resolver::address_configured, error);

        boost::mutex::scoped_lock lock(lookup->mutex);
        if (MGNetConnectionImpl* owner = lookup->owner) {
            boost::asio::post(owner->m_ioService,
                              [owner, error, endpoints]() { owner->handle_resolve(error, endpoints); });
        }
    }
};

MGNetConnectionImpl::MGNetConnectionImpl(const std::string& host, const std::string& port)
    : m_lookupWork(boost::asio::make_work_guard(m_ioService))
    , m_lookup(std::make_shared<MGNetLookup>())
    , m_socket(m_ioService)
    , m_bClosed(false)
    , m_nRecvBytes(0)
    , m_bRecvOverflow(false)
    , m_eState(EMGNetState_Connecting)
{
    m_lookup->owner = this;
    try {
        boost::thread(&MGNetLookup::run, m_lookup, host, port).detach();
        m_thread = boost::thread([this]() { m_ioService.run(); });
    } catch (const boost::thread_resource_error&) {
        // no thread to be had: a connection that failed
        abandonLookup();
        m_lookupWork.reset();
        SetState(EMGNetState_Disconnected);
    }
}

MGNetConnectionImpl::~MGNetConnectionImpl()
{
    abandonLookup();
    boost::asio::post(m_ioService, [this]() { do_close(); });
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The I/O thread has ended: whatever it left is the main thread's now.
    // Handlers that never ran (a write posted after the close) go with the
    // event loop and take their messages with them.
    m_pReadMsg.reset();
    m_writeMsgs.clear();
    m_recvMsgs.clear();
    boost::system::error_code ignored;
    m_socket.close(ignored);
}

EMGNetState MGNetConnectionImpl::GetState()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return m_eState;
}

void MGNetConnectionImpl::SetState(EMGNetState state)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_eState = state;
}

void MGNetConnectionImpl::Recv(MGNetMsgQuene& queue)
{
    boost::mutex::scoped_lock lock(m_mutex);
    if (queue.empty()) {
        queue.swap(m_recvMsgs);
    } else {
        for (std::unique_ptr<MGNetMsg>& msg : m_recvMsgs) {
            queue.push_back(std::move(msg));
        }
        m_recvMsgs.clear();
    }
    m_nRecvBytes = 0;
}

bool MGNetConnectionImpl::IsRecvQueueOverflowed()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return m_bRecvOverflow;
}

std::string MGNetConnectionImpl::GetCloseReason()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return m_closeReason;
}

bool MGNetConnectionImpl::AddRecvMsg(std::unique_ptr<MGNetMsg> msg)
{
    const size_t cost = sizeof(MGNetMsg) + msg->m_body.size();
    boost::mutex::scoped_lock lock(m_mutex);
    if (m_nRecvBytes + cost > kMaxQueuedBytes) {
        m_bRecvOverflow = true;
        m_closeReason = "more than " + std::to_string(kMaxQueuedBytes) + " bytes received and not dispatched";
        return false;
    }
    m_nRecvBytes += cost;
    m_recvMsgs.push_back(std::move(msg));
    return true;
}

void MGNetConnectionImpl::PostWrite(std::unique_ptr<MGNetMsg> msg)
{
    boost::asio::post(m_ioService, [this, msg = std::move(msg)]() mutable { do_write(std::move(msg)); });
}

void MGNetConnectionImpl::abandonLookup()
{
    boost::mutex::scoped_lock lock(m_lookup->mutex);
    m_lookup->owner = nullptr;
}

void MGNetConnectionImpl::handle_resolve(const boost::system::error_code& error,
                                         const tcp::resolver::results_type& endpoints)
{
    m_lookupWork.reset();
    if (m_bClosed) {
        return;
    }
    if (error) {
        SetState(EMGNetState_Disconnected);
        return;
    }
    m_endpoints = endpoints;
    // tries the endpoints in the order the lookup gave them
    boost::asio::async_connect(m_socket, m_endpoints,
                               [this](const boost::system::error_code& e, const tcp::endpoint&) { handle_connect(e); });
}

void MGNetConnectionImpl::handle_connect(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error) {
        SetState(EMGNetState_Disconnected);
        return;
    }
    // A request goes out as two writes, header and body: without this the
    // body would wait for the server's delayed acknowledgement of the header.
    boost::system::error_code ignored;
    m_socket.set_option(tcp::no_delay(true), ignored);
    m_pReadMsg.reset(new MGNetMsg());
    SetState(EMGNetState_Connected);
    start_read_header();
}

void MGNetConnectionImpl::start_read_header()
{
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_pReadMsg->m_header, sizeof(MGNetMsgHeader)),
                            [this](const boost::system::error_code& e, size_t) { handle_read_header(e); });
}

void MGNetConnectionImpl::handle_read_header(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error) {
        do_close();
        return;
    }
    if (!m_pReadMsg->DecodeHeader()) {
        const MGNetMsgHeader& header = m_pReadMsg->m_header;
        const std::string reason = "a frame of message id " + std::to_string(static_cast<uint32_t>(header.msg_id)) + " announced " +
                                   std::to_string(static_cast<uint32_t>(header.msg_len)) + " body bytes, more than the limit of " +
                                   std::to_string(MGNetMsg::kMaxBodyLength);
        {
            boost::mutex::scoped_lock lock(m_mutex);
            m_closeReason = reason;
        }
        do_close();
        return;
    }
    const uint32_t length = m_pReadMsg->m_header.msg_len;
    if (length == 0) {
        handle_read_body(boost::system::error_code());
        return;
    }
    boost::asio::async_read(m_socket, boost::asio::buffer(&m_pReadMsg->m_body[0], length),
                            [this](const boost::system::error_code& e, size_t) { handle_read_body(e); });
}

void MGNetConnectionImpl::handle_read_body(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error || !AddRecvMsg(std::move(m_pReadMsg))) {
        do_close();
        return;
    }
    m_pReadMsg.reset(new MGNetMsg());
    start_read_header();
}

void MGNetConnectionImpl::do_write(std::unique_ptr<MGNetMsg> msg)
{
    if (m_bClosed) {
        return; // closed before it could go out: dropped
    }
    const bool idle = m_writeMsgs.empty();
    m_writeMsgs.push_back(std::move(msg));
    if (idle) {
        start_write_header();
    }
}

void MGNetConnectionImpl::start_write_header()
{
    boost::asio::async_write(m_socket, boost::asio::buffer(&m_writeMsgs.front()->m_header, sizeof(MGNetMsgHeader)),
                             [this](const boost::system::error_code& e, size_t) { handle_write_header(e); });
}

void MGNetConnectionImpl::handle_write_header(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error || m_writeMsgs.empty()) {
        do_close();
        return;
    }
    const std::string& body = m_writeMsgs.front()->m_body;
    if (body.empty()) {
        handle_write_body(boost::system::error_code());
        return;
    }
    boost::asio::async_write(m_socket, boost::asio::buffer(body),
                             [this](const boost::system::error_code& e, size_t) { handle_write_body(e); });
}

void MGNetConnectionImpl::handle_write_body(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error || m_writeMsgs.empty()) {
        do_close();
        return;
    }
    m_writeMsgs.pop_front();
    if (!m_writeMsgs.empty()) {
        start_write_header();
    }
}

void MGNetConnectionImpl::do_close()
{
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    abandonLookup();
    m_lookupWork.reset();
    m_pReadMsg.reset();
    m_writeMsgs.clear(); // unsent requests are dropped
    // Pending reads and writes complete with an error and find the flag set.
    boost::system::error_code ignored;
    m_socket.close(ignored);
    SetState(EMGNetState_Disconnected);
    // Nothing is left to do: the loop ends without running what was aborted.
    m_ioService.stop();
}
