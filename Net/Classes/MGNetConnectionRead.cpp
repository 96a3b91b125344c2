// The I/O thread's reading: it waits for data, reads what the receive
// queue has room for, parses the frames and hands them to the main thread,
// pausing while the queue is full. (The connection's start, its writing and
// its close are MGNetConnectionImpl.cpp's.)

#include "MGNetConnectionImpl.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "MGNetSocketNow.h"
#include "platform/CCStopRequest.h"

using boost::asio::ip::tcp;

void MGNetConnectionImpl::start_wait_read()
{
    if (m_bWaitArmed) {
        return;
    }
    m_bWaitArmed = true;
    m_socket.async_wait(tcp::socket::wait_read, [this](const boost::system::error_code& e) {
        m_bWaitArmed = false;
        if (m_bReadWaitHooked.load(std::memory_order_relaxed)) {
            std::function<void()> hook;
            {
                boost::mutex::scoped_lock lock(m_mutex);
                hook = m_readWaitHook;
            }
            if (hook) {
                hook();
            }
        }
        watch(e);
    });
}

void MGNetConnectionImpl::watch(const boost::system::error_code& error)
{
    if (m_bClosed) {
        return;
    }
    if (error) {
        do_close();
        return;
    }
    if (m_bReadPaused.load(std::memory_order_acquire)) {
        return; // the queue is full: the main thread's take resumes
    }
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    const int64_t busy = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kBusyPoll).count();
    if (now - m_nLastPoll.load(std::memory_order_relaxed) < busy) {
        // the main thread reads what comes; look again later
        if (!m_bTimerArmed) {
            m_bTimerArmed = true;
            m_watchTimer.expires_after(kBusyPoll);
            m_watchTimer.async_wait([this](const boost::system::error_code& e) {
                m_bTimerArmed = false;
                watch(e);
            });
        }
        return;
    }
    // Armed before reading: data that arrives from here on wakes this
    // thread again, even when the read below found the socket empty.
    start_wait_read();
    if (m_nDrainsPosted > 0) {
        return; // the drain on its way reads what came
    }
    drain();
}

void MGNetConnectionImpl::resume(uint64_t pause)
{
    if (pause == m_nPausedWorkFor) {
        m_pausedWork.reset();
    }
    // A wait or a timer left from before the pause may still be under way;
    // watch starts neither a second time.
    watch(boost::system::error_code());
}

void MGNetConnectionImpl::drain()
{
    if (m_bClosed) {
        return;
    }
    bool close = false;
    bool more = false;
    {
        boost::mutex::scoped_try_lock reading(m_readMutex);
        if (!reading.owns_lock()) {
            // The main thread is reading; it takes no more than its budget,
            // so the rest is read here once it is done, without it having to
            // wake this thread.
            post_drain();
            return;
        }
        if (m_bReadEnded) {
            close = true; // the main thread found the end
        } else if (!m_bReadPaused.load(std::memory_order_acquire)) {
            std::string refusal;
            // a frame whose body is being read counts as queued already
            const size_t reading = m_pReadMsg ? queuedCost(m_pReadMsg->m_body.size()) : 0;
            ReadEnd end;
            // Read behind the frames not yet handed over (those a poll of the
            // main thread read before it was refused memory), so that they
            // are queued first.
            try {
                end = readAvailable(m_readFrames, kIoReadBudget, queueRoom(reading), refusal);
            } catch (const std::bad_alloc&) {
                // no memory for the next frame: the connection closes after
                // the frames read whole before it
                m_bOutOfMemory.store(true, std::memory_order_relaxed);
                end = ReadRefused;
            }
            if (!refusal.empty()) {
                boost::mutex::scoped_lock lock(m_mutex);
                m_closeReason = refusal;
            }
            // what came before an end or a refused header is still delivered
            uint64_t pause = 0;
            bool paused = false;
            try {
                paused = AddRecvMsgs(m_readFrames, end == ReadFull, pause);
            } catch (const std::bad_alloc&) {
                // the frames the queue had no room for wait where they are
                // for the main thread's next poll, which takes them after
                // the queue
                m_bOutOfMemory.store(true, std::memory_order_relaxed);
                end = ReadRefused;
            }
            if (paused) {
                // nothing may be under way until the resume comes
                m_pausedWork.reset(new PausedWork(boost::asio::make_work_guard(m_ioService)));
                m_nPausedWorkFor = pause;
            }
            close = end == ReadClosed || end == ReadRefused;
            more = end == ReadBudgetUsed || (end == ReadFull && !paused);
            m_bReadEnded = close;
        }
    }
    if (close) {
        do_close();
    } else if (more) {
        // the rest without waiting for data that may never come
        post_drain();
    }
}

void MGNetConnectionImpl::post_drain()
{
    if (m_nDrainsPosted > 0) {
        return;
    }
    ++m_nDrainsPosted;
    if (m_nDrainsPosted > m_nMostDrainsPosted.load(std::memory_order_relaxed)) {
        m_nMostDrainsPosted.store(m_nDrainsPosted, std::memory_order_relaxed);
    }
    boost::asio::post(m_ioService, [this]() {
        --m_nDrainsPosted;
        drain();
    });
}

MGNetConnectionImpl::ReadEnd MGNetConnectionImpl::readAvailable(std::vector<std::unique_ptr<MGNetMsg>>& frames,
                                                                size_t budget, size_t room, std::string& refusal)
{
    size_t taken = 0;
    for (;;) {
        // a body read whole whose frame could not be kept for want of memory
        if (m_pReadMsg && m_nBodyRead == m_pReadMsg->m_body.size()) {
            frames.push_back(std::move(m_pReadMsg));
        }
        // Whole frames first: a read that stopped at the cap left them in
        // the buffer, and one that ends here must not leave them behind.
        if (!m_pReadMsg && !parseFrames(frames, room, refusal)) {
            return ReadRefused;
        }
        // a body under way is read to its end: its memory is spent already
        if (room == 0 && !m_pReadMsg) {
            return ReadFull;
        }
        if (taken >= budget) {
            return ReadBudgetUsed;
        }
        long got;
        if (m_pReadMsg) {
            std::string& body = m_pReadMsg->m_body;
            got = MGNetRecvNow(m_nReadFd, &body[m_nBodyRead], body.size() - m_nBodyRead);
            if (got > 0) {
                m_nBodyRead += static_cast<size_t>(got);
            }
        } else {
            got = MGNetRecvNow(m_nReadFd, &m_readBuf[m_nReadEnd], m_readBuf.size() - m_nReadEnd);
            if (got > 0) {
                m_nReadEnd += static_cast<size_t>(got);
            }
        }
        if (got == kMGNetNothingYet) {
            return ReadWaiting;
        }
        if (got <= 0) {
            return ReadClosed; // the peer's close or an error
        }
        taken += static_cast<size_t>(got);
    }
}

bool MGNetConnectionImpl::parseFrames(std::vector<std::unique_ptr<MGNetMsg>>& frames, size_t& room,
                                      std::string& refusal)
{
    while (room > 0 && m_nReadEnd - m_nReadStart >= sizeof(MGNetMsgHeader)) {
        MGNetMsgHeader header;
        std::memcpy(&header, &m_readBuf[m_nReadStart], sizeof(MGNetMsgHeader));
        const size_t length = header.msg_len;
        const size_t available = m_nReadEnd - m_nReadStart - sizeof(MGNetMsgHeader);
        const bool whole = length <= available;
        const bool tooLongForBuffer = sizeof(MGNetMsgHeader) + length > m_readBuf.size();
        if (!whole && !tooLongForBuffer) {
            break; // the next read completes it
        }
        // The frame that fills the room is still taken, so any frame fits
        // an empty queue; its body is counted before it is made.
        const size_t cost = queuedCost(length);
        room = cost < room ? room - cost : 0;
        std::unique_ptr<MGNetMsg> msg(new MGNetMsg());
        msg->m_header = header;
        if (!msg->DecodeHeader()) {
            refusal = "a frame of message id " + std::to_string(static_cast<uint32_t>(header.msg_id)) + " announced " +
                      std::to_string(static_cast<uint32_t>(header.msg_len)) + " body bytes, more than the limit of " +
                      std::to_string(MGNetMsg::kMaxBodyLength);
            return false;
        }
        const char* body = &m_readBuf[m_nReadStart + sizeof(MGNetMsgHeader)];
        if (whole) {
            std::memcpy(&msg->m_body[0], body, length);
            // kept before its bytes leave the buffer
            frames.push_back(std::move(msg));
            m_nReadStart += sizeof(MGNetMsgHeader) + length;
            continue;
        }
        // too long for the buffer: the rest of its body is read into the
        // message itself
        std::memcpy(&msg->m_body[0], body, available);
        m_nBodyRead = available;
        m_nReadStart = m_nReadEnd = 0;
        m_pReadMsg = std::move(msg);
        return true;
    }
    if (room == 0) {
        return true; // the rest waits where it is for the queue's room
    }
    // A frame cut short moves to the front, so the next read completes it.
    if (m_nReadStart > 0) {
        std::memmove(&m_readBuf[0], &m_readBuf[m_nReadStart], m_nReadEnd - m_nReadStart);
        m_nReadEnd -= m_nReadStart;
        m_nReadStart = 0;
    }
    return true;
}
