#include "MGNetConnection.h"

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGNetConnectionImpl.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"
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
    , m_pSessions(new CCDictionary())
    , m_pReceivers(new CCDictionary())
    , m_pListener(nullptr)
    , m_eState(EMGNetState_Disconnected)
    , m_nSerial(1)
    , m_nLockReceiverMsgType(-1)
    , m_pLockAddReceivers(nullptr)
    , m_pLockRemoveReceivers(nullptr)
{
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
    m_impl = new MGNetConnectionImpl(host, port);
    m_pListener = pListener;
    m_eState = EMGNetState_Connecting;
    CCDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, kUpdatePriority, false);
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
    pSession->DoSend(*msg);
    if (m_eState != EMGNetState_Connected) {
        // the session's own handler disconnected (or reconnected) this
        // connection: the request has nowhere to go
        return 0;
    }
    m_impl->PostWrite(std::move(msg));
    m_pSessions->setObject(pSession, keyOf(serial));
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
    dispatch();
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
    const std::string reason = m_impl->GetCloseReason();
    if (!reason.empty()) {
        stage2d::CCLog("MGNetConnection: %s; connection closed", reason.c_str());
    }
    // what arrived whole before the close is dispatched first
    m_impl->Recv(m_msgQuene);
    if (!m_msgQuene.empty()) {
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
    // ends after the handler that runs.
    while (!m_msgQuene.empty() && !stage2d::ccStopRequested()) {
        std::unique_ptr<MGNetMsg> msg = std::move(m_msgQuene.front());
        m_msgQuene.pop_front();
        const uint32_t serial = msg->m_header.msg_serial;
        const unsigned int type = msg->m_header.msg_type;
        // Routing is by serial; a type that does not fit it is the server's
        // fault and never stops the program.
        if (serial != 0 && type == EMGNetMsgType_Response) {
            DispatchResponse(*msg);
        } else if (serial == 0 && type == EMGNetMsgType_Push) {
            DispatchPush(*msg);
        } else {
            stage2d::CCLog("MGNetConnection: dropped a frame of type %u with serial %u (message id %u)", type,
                           static_cast<unsigned int>(serial), static_cast<unsigned int>(msg->m_header.msg_id));
        }
    }
}

void MGNetConnection::DispatchResponse(MGNetMsg& msg)
{
    const int key = keyOf(msg.m_header.msg_serial);
    MGNetSession* session = static_cast<MGNetSession*>(m_pSessions->objectForKey(key));
    if (!session) {
        return; // removed, or never ours
    }
    // alive until its handler has returned, even when the handler removes it
    session->retain();
    session->DoRecv(msg);
    m_pSessions->removeObjectForKey(key);
    session->release();
}

void MGNetConnection::DispatchPush(MGNetMsg& msg)
{
    const int id = keyOf(msg.m_header.msg_id);
    CCArray* receivers = static_cast<CCArray*>(m_pReceivers->objectForKey(id));
    if (!receivers) {
        return;
    }
    receivers->retain();
    m_nLockReceiverMsgType = id;
    for (unsigned int i = 0; i < receivers->count(); ++i) {
        static_cast<MGNetReceiver*>(receivers->objectAtIndex(i))->DoRecv(msg);
    }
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
}
