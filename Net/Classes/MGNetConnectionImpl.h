#ifndef MOBILEGAME_NET_MGNETCONNECTIONIMPL_H
#define MOBILEGAME_NET_MGNETCONNECTIONIMPL_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "MGNetConnection.h"

struct MGNetLookup;

// The network half of a connection. Its I/O thread runs an event loop that
// looks the host up, connects, writes requests in the order they were
// posted and reads frames; received frames reach the main thread through a
// queue under a mutex and the state through an atomic field, which the
// connection polls once per frame. Nothing here calls engine or script code.
//
// A request posted while nothing waits to be written goes out at once from
// the posting thread, header and body in one non-blocking call; what the
// socket does not take at once, and requests queued behind it, the I/O
// thread writes, those queued together in one gathered write. Frames are
// read in bulk into a buffer under a lock of their own, by the I/O thread
// when the socket has data (handed over a read's worth at a time, under one
// lock) and by the main thread when it polls and finds the buffer free, so
// that a polling main thread gets its frames without waiting for the I/O
// thread to be scheduled. While the main thread polls more often than
// kBusyPoll, the I/O thread leaves the socket to it and only looks again
// after that long: woken for every frame, it would slow the main thread
// down.
//
// The queue the I/O thread fills is bounded by what its frames take in
// memory: at the cap the I/O thread stops reading, and the rest waits in the
// socket and, through TCP's flow control, on the peer, until the main thread
// takes the queue and so starts the reading again. Nothing is lost and the
// connection stays open, however long the main thread stalls.
//
// A write that fails ends the writing only: what the peer sent before it
// went away is still read and dispatched, and the end of the reading closes
// the connection.
//
// A refused allocation on the I/O thread (or the lookup's) closes this
// connection, whose listener hears of it as of any close, after the frames
// read whole before it; the process goes on. On the main thread it costs the poll: nothing received is lost or
// put out of order (what the poll read goes before what the I/O thread reads
// on), and what could not be asked of the I/O thread is asked at the next
// poll.
//
// There is no timer: no connect or read timeout, no keep-alive.
class MGNetConnectionImpl {
public:
    // Received bytes (each frame counted with its in-memory overhead) that
    // may wait for the main thread; the frame that reaches it is the last
    // one read until the main thread takes the queue. It bounds memory, and
    // so, with the main thread's own read (kMainReadBudget), what one
    // frame's dispatch is handed.
    static constexpr size_t kMaxQueuedBytes = 32u << 20;
    // Bytes one read asks for. A frame longer than this has its body read
    // straight into the message.
    static constexpr size_t kReadChunk = 64u << 10;
    // What the main thread reads itself in one poll, at most; the I/O
    // thread reads the rest.
    static constexpr size_t kMainReadBudget = 4 * kReadChunk;
    // What the I/O thread reads before it lets other work run.
    static constexpr size_t kIoReadBudget = 16 * kReadChunk;
    // A main thread that polled within this long is polling busily.
    static constexpr std::chrono::milliseconds kBusyPoll {2};

    // Starts the lookup and the I/O thread (main thread).
    MGNetConnectionImpl(const std::string& host, const std::string& port);
    // Closes on the I/O thread, waits for it to end and discards what the
    // main thread has not taken (main thread). Never waits for a lookup.
    ~MGNetConnectionImpl();

    MGNetConnectionImpl(const MGNetConnectionImpl&) = delete;
    MGNetConnectionImpl& operator=(const MGNetConnectionImpl&) = delete;

    // Main thread.
    EMGNetState GetState();
    // Moves every received frame, in arrival order, to the end of queue,
    // reading what the socket holds when the I/O thread is not.
    void Recv(MGNetMsgQuene& queue);
    // Why the network side closed the connection itself (a frame over the
    // body limit); empty while open and after the peer's close or a network
    // error.
    std::string GetCloseReason();
    // For tests, which fill a smaller queue: the cap in place of
    // kMaxQueuedBytes (at least 1), what the queue holds by that count, and
    // whether the I/O thread has stopped reading because it is full.
    void SetMaxQueuedBytes(size_t bytes);
    size_t GetQueuedBytes();
    bool IsReadPaused();
    // For tests: a write failed, so nothing more is sent.
    bool IsWriteEnded();
    // For tests: the most drains that were on their way to the event loop
    // at once.
    unsigned GetMostDrainsPosted();
    // For tests: run on the I/O thread each time a wait for data
    // completes, before anything is read.
    void SetReadWaitHook(std::function<void()> hook);
    // Hands a request to the I/O thread, which owns it from here on.
    // std::bad_alloc leaves it unsent.
    void PostWrite(std::unique_ptr<MGNetMsg> msg);

private:
    friend struct MGNetLookup;

    // A frame's cost against the receive queue's cap: the message and its body.
    static size_t queuedCost(size_t bodyLength) { return sizeof(MGNetMsg) + bodyLength; }
    // Moves the frames to the end of `to`, in order; a refusal
    // (std::bad_alloc) leaves those not moved in frames.
    template <typename Frames, typename Destination>
    static void moveFramesTo(Frames& frames, Destination& to)
    {
        size_t moved = 0;
        try {
            for (; moved < frames.size(); ++moved) {
                to.push_back(std::move(frames[moved]));
            }
        } catch (const std::bad_alloc&) {
            frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(moved));
            throw;
        }
        frames.clear();
    }

    // The I/O thread's work.
    void runLoop();
    // Main thread: the I/O thread closes the connection (ends its loop when
    // there is no memory to ask it).
    void closeFromMain();
    // Main thread: the I/O thread writes what was posted (at the next poll
    // when there is no memory to ask it now).
    void wakeWriter();
    // Main thread: the I/O thread reads again after that pause (the same).
    void postResume(uint64_t pause);

    // I/O thread.
    void SetState(EMGNetState state);
    // Queues the frames in order. When the read stopped at the cap and
    // the queue holds frames, reading pauses until the main thread takes
    // them; true then, with the pause's generation. A refusal
    // (std::bad_alloc) leaves those not queued in msgs.
    bool AddRecvMsgs(std::vector<std::unique_ptr<MGNetMsg>>& msgs, bool full, uint64_t& pause);
    // Under m_mutex: the queue's frames from that index on are counted, and
    // m_bRecvPending says whether it holds any.
    void countQueued(size_t from);
    // Memory the next read may fill, by the queue's count, when a frame
    // of the given cost is being read.
    size_t queueRoom(size_t reading);
    // Takes the requests the main thread posted since the last call.
    void do_write();
    void do_close();
    void handle_resolve(const boost::system::error_code& error,
                        const boost::asio::ip::tcp::resolver::results_type& endpoints);
    void handle_connect(const boost::system::error_code& error);
    // Reads when the socket has data, or looks again later while the main
    // thread polls busily; nothing while reading is paused.
    void watch(const boost::system::error_code& error);
    // Reading again after the pause of that generation, posted by the main
    // thread's take. A newer pause set before it runs stays.
    void resume(uint64_t pause);
    // Reads what has arrived, up to kIoReadBudget, and queues it.
    void drain();
    // Runs drain again later, unless it is on its way already.
    void post_drain();
    void handle_write(const boost::system::error_code& error);
    // A write failed: nothing more is sent, and reading goes on to its end.
    void end_write();
    void start_wait_read();
    void start_write();

    // Either thread, under m_readMutex.
    enum ReadEnd { ReadWaiting, ReadBudgetUsed, ReadFull, ReadClosed, ReadRefused };
    // Reads up to budget bytes of what has arrived into frames, while the
    // frames begun take less than room bytes of memory (ReadFull once they
    // take it all and the last one is whole: the rest stays in the buffer
    // and the socket); a refused frame's reason goes to refusal.
    ReadEnd readAvailable(std::vector<std::unique_ptr<MGNetMsg>>& frames, size_t budget, size_t room,
                          std::string& refusal);
    // The whole frames in the buffer, moved to frames while room is left
    // (each takes its cost out of it); false when a header is refused.
    bool parseFrames(std::vector<std::unique_ptr<MGNetMsg>>& frames, size_t& room, std::string& refusal);
    // Main thread: the frames the I/O thread queued, to the end of queue.
    void takeQueued(MGNetMsgQuene& queue);
    // Any thread: no lookup result is posted after this returns.
    void abandonLookup();
    // The constructor could not start a thread.
    void failedToStart();

    boost::asio::io_context m_ioService;
    // Keeps the event loop running while the lookup, which runs outside it,
    // is under way.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_lookupWork;
    std::shared_ptr<MGNetLookup> m_lookup;
    boost::asio::ip::tcp::resolver::results_type m_endpoints;
    boost::asio::ip::tcp::socket m_socket;

    // Held while reading, by either thread, and by the close; frames read
    // under it are queued (or taken) under it, so they keep their order.
    boost::mutex m_readMutex; // guards the fields below
    // Bytes read and not yet made into frames: [m_nReadStart, m_nReadEnd).
    std::vector<char> m_readBuf;
    size_t m_nReadStart;
    size_t m_nReadEnd;
    // A frame too long for the buffer, whose body is being read into it.
    std::unique_ptr<MGNetMsg> m_pReadMsg;
    size_t m_nBodyRead; // of m_pReadMsg's body
    // The connected socket; -1 before the connection and from the close on.
    int m_nReadFd;
    // The peer closed, a read failed or a frame was refused: nothing more
    // is read, and the close is on its way.
    bool m_bReadEnded;
    // When the main thread last polled (steady clock ticks).
    std::atomic<int64_t> m_nLastPoll;
    boost::asio::steady_timer m_watchTimer;
    // I/O thread only: a wait for data, or the busy poll's timer, is under
    // way; a resume then starts no second one.
    bool m_bWaitArmed;
    bool m_bTimerArmed;
    // I/O thread only: drains on their way to the event loop, one at most.
    // Reading goes on in one chain of drains at a time, each of them
    // another handler's turn (a write's) after it; a wait that completes
    // meanwhile starts no second chain.
    unsigned m_nDrainsPosted;
    std::atomic<unsigned> m_nMostDrainsPosted; // written by the I/O thread
    // Keeps the event loop running while reading is paused and nothing
    // else is under way, so the resume the main thread posts is run.
    using PausedWork = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    std::unique_ptr<PausedWork> m_pausedWork;
    // The pause m_pausedWork is held for: only its own resume ends it.
    uint64_t m_nPausedWorkFor;
    // Requests to send, in order; the first m_nWriting are being written,
    // of which m_nFrontSent bytes had gone out before.
    std::deque<std::unique_ptr<MGNetMsg>> m_writeMsgs;
    size_t m_nWriting;
    size_t m_nFrontSent;
    std::vector<boost::asio::const_buffer> m_writeBufs;
    // Set by do_close: every handler that completes afterwards returns at
    // once, so nothing new starts and the event loop runs dry.
    bool m_bClosed;
    // Set by end_write (under m_postMutex too): requests are dropped from
    // here on. Read by tests from any thread.
    std::atomic<bool> m_bWriteEnded;

    boost::mutex m_postMutex; // guards the fields below
    // Requests posted by the main thread and not yet taken by do_write; the
    // first had m_nPostedSent bytes sent at once.
    std::vector<std::unique_ptr<MGNetMsg>> m_postedMsgs;
    size_t m_nPostedSent;
    // A do_write is on its way to the event loop: posting again is not needed.
    bool m_bWritePosted;
    // The I/O thread has requests to write: later ones queue behind them.
    bool m_bIoWriting;
    // The connected socket a request may be sent on at once; -1 before the
    // connection and from the close on (the close takes the lock first).
    int m_nSendFd;

    // Written by the I/O thread, read by the main thread without a lock.
    std::atomic<EMGNetState> m_eState;
    // m_recvMsgs holds frames: the main thread's poll takes the lock only
    // then. Changed under m_mutex; set before the state that follows.
    std::atomic<bool> m_bRecvPending;
    // The I/O thread stopped reading at the cap; the main thread's take of
    // the queue, which then holds frames, clears it and posts resume.
    // Changed under m_mutex.
    std::atomic<bool> m_bReadPaused;

    boost::mutex m_mutex; // guards the fields below
    MGNetMsgQuene m_recvMsgs;
    size_t m_nRecvBytes;
    size_t m_nMaxRecvBytes;
    // Counts the pauses; the latest is the one m_bReadPaused stands for.
    uint64_t m_nPause;
    std::string m_closeReason;
    std::function<void()> m_readWaitHook;
    // m_readWaitHook is set: the I/O thread takes the lock only then.
    std::atomic<bool> m_bReadWaitHooked;

    // A refused allocation closed the connection.
    std::atomic<bool> m_bOutOfMemory;
    // Under m_readMutex: frames read and neither queued nor handed over, by
    // either thread (a poll of the main thread refused memory, a queue that
    // had none), each later than every queued one: the I/O thread queues
    // them before what it reads next, and the main thread's poll takes them
    // after the queue.
    std::vector<std::unique_ptr<MGNetMsg>> m_readFrames;
    // Main thread only: a wake-up of the writer and a resume not yet asked
    // for.
    bool m_bWakeOwed;
    uint64_t m_nResumeOwed;

    boost::thread m_thread;
};

#endif
