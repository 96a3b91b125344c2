#include "MGNetConnection.h"

#include <algorithm>
#include <new>
#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGNetConnectionImpl.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"
#include "MGNetStream.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"
#include "support/data_support/ccCArray.h"

using stage2d::CCArray;
using stage2d::CCDictionary;
using stage2d::CCDirector;

namespace {

// Dictionary keys are int; serials and message ids keep their 32 bits.
int keyOf(uint32_t value)
{
    return static_cast<int>(value);
}

// A change of registrations made while their message id is dispatched;
// the array is created on first use and kept.
void appendPending(CCArray*& pending, MGNetReceiver* pReceiver)
{
    if (!pending) {
        pending = new CCArray();
        pending->init();
    }
    pending->addObject(pReceiver);
}

} // namespace

MGNetConnection::MGNetConnection()
    : m_impl(nullptr)
    , m_pSessions(nullptr)
    , m_pReceivers(nullptr)
    , m_pListener(nullptr)
    , m_eState(EMGNetState_Disconnected)
    , m_nSerial(1)
    , m_nLockReceiverMsgType(-1)
    , m_pLockAddReceivers(nullptr)
    , m_pLockRemoveReceivers(nullptr)
    , m_bShortOfMemory(false)
    , m_bCloseSaid(false)
{
    std::unique_ptr<CCDictionary> sessions(new CCDictionary());
    m_pReceivers = new CCDictionary();
    m_pSessions = sessions.release();
}

MGNetConnection::~MGNetConnection()
{
    CC_PLATFORM_ASSERT(m_nLockReceiverMsgType == -1);
    ClearMsgQuene();
    CC_SAFE_RELEASE_NULL(m_pListener);
    delete m_impl;
    m_impl = nullptr;
    CC_SAFE_RELEASE(m_pSessions);
    CC_SAFE_RELEASE(m_pReceivers);
    CC_SAFE_RELEASE(m_pLockRemoveReceivers);
    CC_SAFE_RELEASE(m_pLockAddReceivers);
}

void MGNetConnection::Connect(const std::string& host, const std::string& port, MGNetConnectionListener* pListener)
{
    // The scheduler's reference may be the only one (a script's connection
    // whose manager is gone); tearing down the old network half drops it.
    retain();
    // first, so that the listener of the connection being replaced may be
    // passed again
    CC_SAFE_RETAIN(pListener);
    Disconnect();
    if (m_impl) {
        // The old listener connected again from its OnDisconnected. This
        // call, which made it hear that, goes on: the attempt it started
        // ends unreported, or the two would take turns forever.
        ClearMsgQuene();
        delete m_impl;
        m_impl = nullptr;
        CC_SAFE_RELEASE_NULL(m_pListener);
    }
    // A connection refused memory stays disconnected, its listener not
    // kept, and the caller hears std::bad_alloc.
    try {
        m_impl = new MGNetConnectionImpl(host, port);
        CCDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, kUpdatePriority, false);
    } catch (...) {
        delete m_impl;
        m_impl = nullptr;
        CC_SAFE_RELEASE(pListener);
        release();
        throw;
    }
    m_pListener = pListener;
    m_eState = EMGNetState_Connecting;
    m_bCloseSaid = false;
    release();
}

void MGNetConnection::Disconnect()
{
    m_eState = EMGNetState_Disconnected;
    if (!m_impl) {
        return;
    }
    // When the scheduler held the last reference, this call still ends
    // before the connection goes.
    retain();
    CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
    ClearMsgQuene();
    delete m_impl;
    m_impl = nullptr;

    // The listener may connect again from its handler; this connection is
    // ready for it.
    MGNetConnectionListener* pListener = m_pListener;
    m_pListener = nullptr;
    if (pListener) {
        pListener->OnDisconnected();
        pListener->release();
    }
    release();
}

unsigned int MGNetConnection::StartSession(MGNetSession* pSession)
{
    CC_PLATFORM_ASSERT(pSession);
    if (m_eState != EMGNetState_Connected) {
        return 0;
    }
    CC_PLATFORM_ASSERT(m_impl != NULL);

    const uint32_t serial = m_nSerial;
    // 0 marks a push: a wrapping counter goes on at 1
    m_nSerial = serial + 1 == 0 ? 1 : serial + 1;

    std::unique_ptr<MGNetMsg> msg(new MGNetMsg());
    msg->m_header.msg_serial = serial;
    if (!pSession->DoSend(*msg)) {
        return 0; // its writer failed: a request cut short is not sent
    }
    if (m_eState != EMGNetState_Connected) {
        // the session's own handler disconnected (or reconnected) this
        // connection: the request has nowhere to go
        return 0;
    }
    // Kept before the request goes, and let go of when it cannot go: a
    // request sent is always answered to its session, and one the caller is
    // told failed (std::bad_alloc) was never sent.
    m_pSessions->setObject(pSession, keyOf(serial));
    try {
        m_impl->PostWrite(std::move(msg));
    } catch (...) {
        m_pSessions->removeObjectForKey(keyOf(serial));
        throw;
    }
    return serial;
}

void MGNetConnection::RemoveSession(unsigned int serial)
{
    m_pSessions->removeObjectForKey(keyOf(serial));
}

void MGNetConnection::StartReceiver(MGNetReceiver* pReceiver)
{
    CC_PLATFORM_ASSERT(pReceiver);
    const int id = pReceiver->GetRecvMsgType();
    if (id == m_nLockReceiverMsgType) {
        appendPending(m_pLockAddReceivers, pReceiver);
        return;
    }
    CCArray* receivers = static_cast<CCArray*>(m_pReceivers->objectForKey(id));
    if (!receivers) {
        receivers = CCArray::create();
        m_pReceivers->setObject(receivers, id);
    }
    receivers->addObject(pReceiver);
}

void MGNetConnection::RemoveReceiver(MGNetReceiver* pReceiver)
{
    if (!pReceiver) {
        return;
    }
    const int id = pReceiver->GetRecvMsgType();
    if (id == m_nLockReceiverMsgType) {
        appendPending(m_pLockRemoveReceivers, pReceiver);
        return;
    }
    CCArray* receivers = static_cast<CCArray*>(m_pReceivers->objectForKey(id));
    if (!receivers) {
        return;
    }
    // the first occurrence only: each registration is removed on its own
    const unsigned int index = receivers->indexOfObject(pReceiver);
    if (index == stage2d::CC_INVALID_INDEX) {
        return;
    }
    receivers->removeObjectAtIndex(index);
    if (receivers->count() == 0) {
        m_pReceivers->removeObjectForKey(id);
    }
}

void MGNetConnection::update(float dt)
{
    if (!m_impl) {
        return;
    }
    // A listener or handler may let go of this connection; it lives until
    // this frame's work is over.
    retain();
    try {
        dispatch();
        m_bShortOfMemory = false;
    } catch (const std::bad_alloc&) {
        // What was received and not yet handed stays queued: it is handed
        // at the next frame (said once for a shortage, however long).
        if (!m_bShortOfMemory) {
            m_bShortOfMemory = true;
            try {
                stage2d::CCLog("MGNetConnection: out of memory handing what was received; it is handed at the next "
                               "frame");
            } catch (const std::bad_alloc&) {
            }
        }
    }
    release();
}

void MGNetConnection::dispatch()
{
    // after a stop nothing more reaches the game
    if (stage2d::ccStopRequested()) {
        return;
    }
    const EMGNetState state = m_impl->GetState();
    if (state == EMGNetState_Disconnected) {
        DispatchClosed();
        return;
    }
    if (state != m_eState) {
        SwitchToState(state);
    }
    if (!m_impl || m_eState != EMGNetState_Connected) {
        return;
    }
    m_impl->Recv(m_msgQuene);
    DispatchQuene();
}

void MGNetConnection::DispatchClosed()
{
    // Said once for the close, however many frames a shortage makes of
    // what follows.
    if (!m_bCloseSaid) {
        const std::string reason = m_impl->GetCloseReason();
        if (!reason.empty()) {
            stage2d::CCLog("MGNetConnection: %s; connection closed", reason.c_str());
        }
        m_bCloseSaid = true;
    }
    // what arrived whole before the close is dispatched first
    m_impl->Recv(m_msgQuene);
    if (HasFront()) {
        if (m_eState == EMGNetState_Connecting) {
            // connected and closed between two frames: the listener hears
            // of the connection before its messages
            SwitchToState(EMGNetState_Connected);
        }
        if (m_eState != EMGNetState_Connected) {
            return; // the listener disconnected or connected again
        }
        DispatchQuene();
        if (m_eState != EMGNetState_Connected) {
            return; // a handler disconnected or connected again
        }
    }
    // The close is news of the network like its messages: after a stop in a
    // handler above, the listener does not hear it.
    if (stage2d::ccStopRequested()) {
        return;
    }
    Disconnect();
}

void MGNetConnection::DispatchQuene()
{
    // A handler that disconnects empties the queue: nothing after the
    // current message is dispatched. Nor is anything after a stop: the game
    // ends after the handler that runs. A message stays at the front until
    // its handlers have what they need, so one refused memory is dispatched
    // at the next frame.
    while (HasFront() && !stage2d::ccStopRequested()) {
        const MGNetMsg& msg = Front();
        const uint32_t serial = msg.m_header.msg_serial;
        const unsigned int type = msg.m_header.msg_type;
        // Routing is by serial; a type that does not fit it is the server's
        // fault and never stops the program.
        if (serial != 0 && type == EMGNetMsgType_Response) {
            DispatchResponse();
        } else if (serial == 0 && type == EMGNetMsgType_Push) {
            DispatchPush();
        } else {
            stage2d::CCLog("MGNetConnection: dropped a frame of type %u with serial %u (message id %u)", type,
                           static_cast<unsigned int>(serial), static_cast<unsigned int>(msg.m_header.msg_id));
            TakeFront();
        }
    }
}

std::unique_ptr<MGNetMsg> MGNetConnection::TakeFront()
{
    if (m_pHeldFront) {
        return std::move(m_pHeldFront);
    }
    std::unique_ptr<MGNetMsg> msg = std::move(m_msgQuene.front());
    m_msgQuene.pop_front();
    return msg;
}

void MGNetConnection::HoldBack(std::unique_ptr<MGNetMsg> msg)
{
    CC_PLATFORM_ASSERT(!m_pHeldFront);
    m_pHeldFront = std::move(msg);
}

void MGNetConnection::ForgetHeard()
{
    // (emptied, its room kept: filling it again allocates nothing)
    std::vector<MGNetReceiver*> heard;
    heard.swap(m_vecHeardFront);
    for (MGNetReceiver* receiver : heard) {
        receiver->release();
    }
    heard.clear();
    heard.swap(m_vecHeardFront);
}

void MGNetConnection::DispatchResponse()
{
    const int key = keyOf(Front().m_header.msg_serial);
    MGNetSession* session = static_cast<MGNetSession*>(m_pSessions->objectForKey(key));
    if (!session) {
        TakeFront();
        return; // removed, or never ours
    }
    // (the handler's stream first: a refusal leaves the response queued)
    MGNetStream* stream = MGNetSession::NewRecvStream(Front());
    std::unique_ptr<MGNetMsg> msg = TakeFront();
    // alive until its handler has returned, even when the handler removes it
    session->retain();
    try {
        session->OnRecv(msg->m_header.msg_id, *stream);
    } catch (const MGNetHandOverRefused&) {
        // nothing was heard: the session waits for it, handed at a later
        // frame before what came after it
        stream->release();
        session->release();
        HoldBack(std::move(msg));
        throw;
    } catch (...) {
        // the handler's own failure: the response was handed
        stream->release();
        m_pSessions->removeObjectForKey(key);
        session->release();
        throw;
    }
    stream->release();
    m_pSessions->removeObjectForKey(key);
    session->release();
}

void MGNetConnection::DispatchPush()
{
    const MGNetMsg& front = Front();
    const int id = keyOf(front.m_header.msg_id);
    CCArray* receivers = static_cast<CCArray*>(m_pReceivers->objectForKey(id));
    if (!receivers) {
        TakeFront();
        ForgetHeard();
        return;
    }
    // Every stream is made before the first receiver hears it: a refusal
    // leaves the push queued for the next frame, heard by none. A push
    // whose hand-over was refused midway goes to those that did not hear
    // it yet.
    std::vector<MGNetReceiver*> toHear;
    std::vector<MGNetStream*> streams;
    try {
        toHear.reserve(receivers->count());
        streams.reserve(receivers->count());
        // (room for each that hears it: noting one allocates nothing)
        m_vecHeardFront.reserve(receivers->count());
        for (unsigned int i = 0; i < receivers->count(); ++i) {
            MGNetReceiver* receiver = static_cast<MGNetReceiver*>(receivers->objectAtIndex(i));
            if (std::find(m_vecHeardFront.begin(), m_vecHeardFront.end(), receiver) == m_vecHeardFront.end()) {
                toHear.push_back(receiver);
                streams.push_back(MGNetReceiver::NewRecvStream(front));
            }
        }
    } catch (...) {
        for (MGNetStream* stream : streams) {
            stream->release();
        }
        throw;
    }
    std::unique_ptr<MGNetMsg> msg = TakeFront();
    MGNetConnectionImpl* const impl = m_impl;
    receivers->retain();
    m_nLockReceiverMsgType = id;
    size_t heard = 0;
    try {
        for (; heard < streams.size(); ++heard) {
            toHear[heard]->OnRecv(*streams[heard]);
            streams[heard]->release();
            toHear[heard]->retain();
            m_vecHeardFront.push_back(toHear[heard]);
        }
    } catch (const MGNetHandOverRefused&) {
        for (; heard < streams.size(); ++heard) {
            streams[heard]->release();
        }
        m_nLockReceiverMsgType = -1;
        receivers->release();
        // handed at a later frame to the rest, unless a handler that heard
        // it ended this network half
        if (m_impl == impl && m_eState == EMGNetState_Connected) {
            HoldBack(std::move(msg));
        } else {
            ForgetHeard();
        }
        throw;
    } catch (...) {
        for (; heard < streams.size(); ++heard) {
            streams[heard]->release();
        }
        m_nLockReceiverMsgType = -1;
        receivers->release();
        ForgetHeard();
        throw;
    }
    ForgetHeard();
    m_nLockReceiverMsgType = -1;
    receivers->release();

    // Additions first, so a receiver added and removed during the walk ends
    // up removed.
    ApplyPending(m_pLockAddReceivers, &MGNetConnection::StartReceiver);
    ApplyPending(m_pLockRemoveReceivers, &MGNetConnection::RemoveReceiver);
}

void MGNetConnection::ApplyPending(CCArray*& pending, void (MGNetConnection::*apply)(MGNetReceiver*))
{
    if (!pending || pending->count() == 0) {
        return;
    }
    // Taken out before the walk: a receiver for the id -1, which stands for
    // "no dispatch", goes back to pending rather than into this array.
    CCArray* walk = pending;
    pending = nullptr;
    for (unsigned int i = 0; i < walk->count(); ++i) {
        (this->*apply)(static_cast<MGNetReceiver*>(walk->objectAtIndex(i)));
    }
    walk->release();
}

void MGNetConnection::SwitchToState(EMGNetState state)
{
    if (m_eState >= state || state == EMGNetState_Disconnected) {
        Disconnect();
        return;
    }
    if (state == EMGNetState_Connected) {
        m_eState = EMGNetState_Connected;
        if (m_pListener) {
            m_pListener->OnConnected();
        }
    }
}

void MGNetConnection::ClearMsgQuene()
{
    m_msgQuene.clear();
    m_pHeldFront.reset();
    ForgetHeard();
}
