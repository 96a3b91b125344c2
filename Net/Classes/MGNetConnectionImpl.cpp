#include "MGNetConnectionImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <new>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "MGNetSocketNow.h"
#include "platform/CCStopRequest.h"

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
        try {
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
        } catch (const std::bad_alloc&) {
            // a lookup refused memory fails its connection, and only that
            boost::mutex::scoped_lock lock(lookup->mutex);
            if (MGNetConnectionImpl* owner = lookup->owner) {
                owner->m_bOutOfMemory.store(true, std::memory_order_relaxed);
                owner->SetState(EMGNetState_Disconnected);
            }
        }
    }
};

MGNetConnectionImpl::MGNetConnectionImpl(const std::string& host, const std::string& port)
    : m_lookupWork(boost::asio::make_work_guard(m_ioService))
    , m_lookup(std::make_shared<MGNetLookup>())
    , m_socket(m_ioService)
    , m_nReadStart(0)
    , m_nReadEnd(0)
    , m_nBodyRead(0)
    , m_nReadFd(-1)
    , m_bReadEnded(false)
    , m_nLastPoll(0)
    , m_watchTimer(m_ioService)
    , m_bWaitArmed(false)
    , m_bTimerArmed(false)
    , m_nDrainsPosted(0)
    , m_nMostDrainsPosted(0)
    , m_nPausedWorkFor(0)
    , m_nWriting(0)
    , m_nFrontSent(0)
    , m_bClosed(false)
    , m_bWriteEnded(false)
    , m_nPostedSent(0)
    , m_bWritePosted(false)
    , m_bIoWriting(false)
    , m_nSendFd(-1)
    , m_eState(EMGNetState_Connecting)
    , m_bRecvPending(false)
    , m_bReadPaused(false)
    , m_nRecvBytes(0)
    , m_nMaxRecvBytes(kMaxQueuedBytes)
    , m_nPause(0)
    , m_bReadWaitHooked(false)
    , m_bOutOfMemory(false)
    , m_bWakeOwed(false)
    , m_nResumeOwed(0)
{
    m_lookup->owner = this;
    try {
        stage2d::CCSignalsToMainThread signalsToMain;
        // A standard thread: a detached thread of the threads library hands
        // its bookkeeping back in a way the race checker cannot follow.
        std::thread(&MGNetLookup::run, m_lookup, host, port).detach();
        m_thread = boost::thread([this]() { runLoop(); });
    } catch (const std::system_error&) {
        failedToStart();
    } catch (const boost::thread_resource_error&) {
        failedToStart();
    } catch (const std::bad_alloc&) {
        failedToStart();
    }
}

void MGNetConnectionImpl::runLoop()
{
    for (;;) {
        try {
            m_ioService.run();
            return;
        } catch (const std::bad_alloc&) {
            // What this connection was reading or writing is in no state to
            // go on: it closes, its listener hears of it, and the process
            // goes on.
            m_bOutOfMemory.store(true, std::memory_order_relaxed);
            do_close();
        }
    }
}

void MGNetConnectionImpl::closeFromMain()
{
    try {
        boost::asio::post(m_ioService, [this]() { do_close(); });
    } catch (const std::bad_alloc&) {
        // (no memory to ask the I/O thread: its loop ends where it is, and
        // the socket closes with this object)
        m_bOutOfMemory.store(true, std::memory_order_relaxed);
        m_ioService.stop();
        SetState(EMGNetState_Disconnected);
    }
}

void MGNetConnectionImpl::failedToStart()
{
    // no thread to be had: a connection that failed
    abandonLookup();
    m_lookupWork.reset();
    SetState(EMGNetState_Disconnected);
}

MGNetConnectionImpl::~MGNetConnectionImpl()
{
    abandonLookup();
    closeFromMain();
    if (m_thread.joinable()) {
        stage2d::CCStopAwaitThreads awaiting({ stage2d::ccThreadId(m_thread) });
        m_thread.join();
    }
    // The I/O thread has ended: whatever it left is the main thread's now,
    // requests posted after the close included.
    m_pReadMsg.reset();
    m_writeMsgs.clear();
    m_postedMsgs.clear();
    m_recvMsgs.clear();
    boost::system::error_code ignored;
    m_socket.close(ignored);
}

EMGNetState MGNetConnectionImpl::GetState()
{
    return m_eState.load(std::memory_order_acquire);
}

void MGNetConnectionImpl::SetState(EMGNetState state)
{
    // frames queued before this are seen by whoever sees the state
    m_eState.store(state, std::memory_order_release);
}

void MGNetConnectionImpl::Recv(MGNetMsgQuene& queue)
{
    m_nLastPoll.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // what a shortage kept from being asked of the I/O thread before
    if (m_bWakeOwed) {
        wakeWriter();
    }
    if (m_nResumeOwed != 0) {
        postResume(m_nResumeOwed);
    }
    boost::mutex::scoped_try_lock reading(m_readMutex);
    if (!reading.owns_lock()) {
        // The I/O thread is reading: what it queued so far, and the rest in
        // a later poll.
        takeQueued(queue);
        return;
    }
    // first what the I/O thread read before, then what is there now
    takeQueued(queue);
    moveFramesTo(m_readFrames, queue);
    if (m_nReadFd < 0 || m_bReadEnded) {
        return;
    }
    // Frames read here are dispatched at once, past the queue: only the
    // budget bounds them. (Each is kept from the moment its bytes leave the
    // buffer, so a refusal loses none; those it leaves here go before what
    // the I/O thread reads on.)
    std::string refusal;
    const ReadEnd end = readAvailable(m_readFrames, kMainReadBudget, SIZE_MAX, refusal);
    if (end == ReadClosed || end == ReadRefused) {
        // delivered up to here; the I/O thread closes the connection
        m_bReadEnded = true;
        if (!refusal.empty()) {
            boost::mutex::scoped_lock lock(m_mutex);
            m_closeReason.swap(refusal);
        }
        closeFromMain();
    }
    moveFramesTo(m_readFrames, queue);
}

void MGNetConnectionImpl::takeQueued(MGNetMsgQuene& queue)
{
    if (!m_bRecvPending.load(std::memory_order_acquire)) {
        return; // nothing came: no lock taken
    }
    bool paused = false;
    uint64_t pause = 0;
    {
        boost::mutex::scoped_lock lock(m_mutex);
        if (queue.empty()) {
            queue.swap(m_recvMsgs);
        } else {
            moveFramesTo(m_recvMsgs, queue);
        }
        m_bRecvPending.store(false, std::memory_order_relaxed);
        m_nRecvBytes = 0;
        paused = m_bReadPaused.load(std::memory_order_relaxed);
        pause = m_nPause;
        m_bReadPaused.store(false, std::memory_order_release);
    }
    if (paused) {
        // one resume per pause: the I/O thread reads again
        postResume(pause);
    }
}

void MGNetConnectionImpl::postResume(uint64_t pause)
{
    m_nResumeOwed = 0;
    try {
        boost::asio::post(m_ioService, [this, pause]() { resume(pause); });
    } catch (const std::bad_alloc&) {
        m_nResumeOwed = pause; // asked again at the next poll
    }
}

std::string MGNetConnectionImpl::GetCloseReason()
{
    boost::mutex::scoped_lock lock(m_mutex);
    if (m_closeReason.empty() && m_bOutOfMemory.load(std::memory_order_relaxed)) {
        return "the connection ran out of memory";
    }
    return m_closeReason;
}

void MGNetConnectionImpl::SetMaxQueuedBytes(size_t bytes)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_nMaxRecvBytes = std::max<size_t>(bytes, 1);
}

size_t MGNetConnectionImpl::GetQueuedBytes()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return m_nRecvBytes;
}

bool MGNetConnectionImpl::IsReadPaused()
{
    return m_bReadPaused.load(std::memory_order_acquire);
}

bool MGNetConnectionImpl::IsWriteEnded()
{
    return m_bWriteEnded.load(std::memory_order_acquire);
}

unsigned MGNetConnectionImpl::GetMostDrainsPosted()
{
    return m_nMostDrainsPosted.load(std::memory_order_relaxed);
}

void MGNetConnectionImpl::SetReadWaitHook(std::function<void()> hook)
{
    boost::mutex::scoped_lock lock(m_mutex);
    m_readWaitHook = std::move(hook);
    m_bReadWaitHooked.store(static_cast<bool>(m_readWaitHook), std::memory_order_relaxed);
}

void MGNetConnectionImpl::countQueued(size_t from)
{
    for (size_t i = from; i < m_recvMsgs.size(); ++i) {
        m_nRecvBytes += queuedCost(m_recvMsgs[i]->m_body.size());
    }
    m_bRecvPending.store(!m_recvMsgs.empty(), std::memory_order_release);
}

size_t MGNetConnectionImpl::queueRoom(size_t reading)
{
    boost::mutex::scoped_lock lock(m_mutex);
    const size_t held = m_nRecvBytes + reading;
    return held < m_nMaxRecvBytes ? m_nMaxRecvBytes - held : 0;
}

bool MGNetConnectionImpl::AddRecvMsgs(std::vector<std::unique_ptr<MGNetMsg>>& msgs, bool full, uint64_t& pause)
{
    boost::mutex::scoped_lock lock(m_mutex);
    const size_t before = m_recvMsgs.size();
    try {
        moveFramesTo(msgs, m_recvMsgs);
    } catch (const std::bad_alloc&) {
        countQueued(before);
        throw;
    }
    countQueued(before);
    // Paused only while there is something to take: the take is what
    // resumes. A queue the main thread emptied meanwhile has room again.
    if (full && !m_recvMsgs.empty()) {
        m_bReadPaused.store(true, std::memory_order_relaxed);
        pause = ++m_nPause;
        return true;
    }
    return false;
}

void MGNetConnectionImpl::PostWrite(std::unique_ptr<MGNetMsg> msg)
{
    {
        boost::mutex::scoped_lock lock(m_postMutex);
        if (m_bWriteEnded.load(std::memory_order_relaxed)) {
            return; // nothing goes out any more: dropped
        }
        // Its place is had before any of it goes out: a request refused
        // memory (std::bad_alloc) was not sent, and one sent is written
        // whole.
        if (m_postedMsgs.size() == m_postedMsgs.capacity()) {
            m_postedMsgs.reserve(std::max<size_t>(8, 2 * m_postedMsgs.size()));
        }
        if (m_nSendFd >= 0 && !m_bIoWriting && m_postedMsgs.empty()) {
            // Nothing ahead of it: sent now, without waking the I/O thread.
            const std::string& body = msg->m_body;
            const long sent = MGNetSendNow(m_nSendFd, &msg->m_header, sizeof(MGNetMsgHeader), body.data(), body.size());
            if (sent == static_cast<long>(sizeof(MGNetMsgHeader) + body.size())) {
                return;
            }
            // The rest waits for the I/O thread, which also finds out about
            // a broken connection.
            m_nPostedSent = sent > 0 ? static_cast<size_t>(sent) : 0;
        }
        m_postedMsgs.push_back(std::move(msg));
    }
    wakeWriter();
}

void MGNetConnectionImpl::wakeWriter()
{
    {
        boost::mutex::scoped_lock lock(m_postMutex);
        m_bWakeOwed = false;
        if (m_bWritePosted || m_postedMsgs.empty()) {
            return;
        }
        m_bWritePosted = true;
    }
    // One wake-up of the I/O thread for everything posted until it runs.
    // A request is the I/O thread's once posted: with no memory to wake it
    // now, the next poll of the main thread does.
    try {
        boost::asio::post(m_ioService, [this]() { do_write(); });
    } catch (const std::bad_alloc&) {
        boost::mutex::scoped_lock lock(m_postMutex);
        m_bWritePosted = false;
        m_bWakeOwed = true;
    }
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
    // Requests are small and answered one by one: each goes out at once
    // rather than wait for the acknowledgement of the one before.
    boost::system::error_code ignored;
    m_socket.set_option(tcp::no_delay(true), ignored);
    {
        boost::mutex::scoped_lock lock(m_readMutex);
        m_readBuf.resize(kReadChunk);
        m_nReadFd = m_socket.native_handle();
    }
    {
        boost::mutex::scoped_lock lock(m_postMutex);
        m_nSendFd = m_socket.native_handle();
    }
    SetState(EMGNetState_Connected);
    watch(boost::system::error_code());
}

void MGNetConnectionImpl::do_write()
{
    std::vector<std::unique_ptr<MGNetMsg>> posted;
    size_t sent = 0;
    {
        boost::mutex::scoped_lock lock(m_postMutex);
        posted.swap(m_postedMsgs);
        sent = m_nPostedSent;
        m_nPostedSent = 0;
        m_bWritePosted = false;
        m_bIoWriting = !m_bClosed && !m_bWriteEnded && (!posted.empty() || !m_writeMsgs.empty());
    }
    if (m_bClosed || m_bWriteEnded) {
        return; // closed, or the connection broke, before they could go out: dropped
    }
    if (!posted.empty() && m_writeMsgs.empty()) {
        m_nFrontSent = sent; // sent in part at once, nothing was ahead of it
    }
    for (std::unique_ptr<MGNetMsg>& msg : posted) {
        m_writeMsgs.push_back(std::move(msg));
    }
    if (m_nWriting == 0) {
        start_write();
    }
}

void MGNetConnectionImpl::start_write()
{
    if (m_writeMsgs.empty()) {
        boost::mutex::scoped_lock lock(m_postMutex);
        // A do_write on its way takes over; otherwise the main thread may
        // send at once again.
        m_bIoWriting = m_bWritePosted;
        return;
    }
    // Every waiting request in one gathered write, each header beside its
    // body; the system takes a bounded number of pieces per call, the rest
    // goes in the calls that follow.
    m_writeBufs.clear();
    for (const std::unique_ptr<MGNetMsg>& msg : m_writeMsgs) {
        m_writeBufs.push_back(boost::asio::buffer(&msg->m_header, sizeof(MGNetMsgHeader)));
        if (!msg->m_body.empty()) {
            m_writeBufs.push_back(boost::asio::buffer(msg->m_body));
        }
    }
    // what went out before of the first request
    size_t skip = m_nFrontSent;
    while (skip > 0) {
        const size_t n = std::min(skip, m_writeBufs.front().size());
        m_writeBufs.front() += n;
        skip -= n;
        if (m_writeBufs.front().size() == 0) {
            m_writeBufs.erase(m_writeBufs.begin());
        }
    }
    m_nWriting = m_writeMsgs.size();
    // Each call hands the system all it takes. Asio's own default is 64 KiB
    // a call, and each call waits a turn behind a drain of the stream: a
    // megabyte of requests would then need 16 MB of pushes read first.
    const auto whatTheSocketTakes = [](const boost::system::error_code& e, size_t) -> size_t {
        return e ? 0 : SIZE_MAX;
    };
    boost::asio::async_write(m_socket, m_writeBufs, whatTheSocketTakes,
                             [this](const boost::system::error_code& e, size_t) { handle_write(e); });
}

void MGNetConnectionImpl::handle_write(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error) {
        end_write();
        return;
    }
    // the requests written are done with; those queued meanwhile go next
    m_writeMsgs.erase(m_writeMsgs.begin(), m_writeMsgs.begin() + static_cast<std::ptrdiff_t>(m_nWriting));
    m_nWriting = 0;
    m_nFrontSent = 0;
    start_write();
}

void MGNetConnectionImpl::end_write()
{
    // The peer may have sent frames before it went away, whole in the
    // socket or in the queue: they are read and dispatched, and the end of
    // the reading closes the connection, as it does without a send.
    {
        boost::mutex::scoped_lock lock(m_postMutex);
        m_bWriteEnded.store(true, std::memory_order_release);
        m_nSendFd = -1;
        m_bIoWriting = false;
        m_postedMsgs.clear();
        m_nPostedSent = 0;
    }
    m_writeMsgs.clear();
    m_nWriting = 0;
    m_nFrontSent = 0;
}

void MGNetConnectionImpl::do_close()
{
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    abandonLookup();
    m_lookupWork.reset();
    m_writeMsgs.clear(); // unsent requests are dropped
    m_nWriting = 0;
    // Pending waits and writes complete with an error and find the flag
    // set. Neither thread reads or sends on the socket while it closes.
    boost::system::error_code ignored;
    {
        boost::mutex::scoped_lock reading(m_readMutex);
        boost::mutex::scoped_lock posting(m_postMutex);
        m_pReadMsg.reset();
        m_bReadEnded = true;
        m_nReadFd = -1;
        m_nSendFd = -1;
        m_socket.close(ignored);
    }
    m_watchTimer.cancel();
    SetState(EMGNetState_Disconnected);
    // Nothing is left to do: the loop ends without running what was aborted.
    m_ioService.stop();
}
