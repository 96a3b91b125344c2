#ifndef MOBILEGAME_NET_MGNETCONNECTION_H
#define MOBILEGAME_NET_MGNETCONNECTION_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "MGNetMsg.h"
#include "cocoa/CCObject.h"

namespace stage2d {
class CCArray;
class CCDictionary;
} // namespace stage2d

class MGNetSession;
class MGNetReceiver;
class MGNetConnectionImpl;

// State of a connection. The network half moves only forward: Connecting to
// Connected or Disconnected, Connected to Disconnected.
enum EMGNetState {
    EMGNetState_Connecting = 0,
    EMGNetState_Connected = 1,
    EMGNetState_Disconnected = 2,
};

// Received frames on their way from the I/O thread to the dispatch; owned.
typedef std::deque<std::unique_ptr<MGNetMsg>> MGNetMsgQuene;

// Hears that a connection has connected or disconnected.
class MGNetConnectionListener : public stage2d::CCObject {
public:
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
};

// One TCP connection to a game server, as the main thread sees it. Sessions
// (a request and its response) and receivers (pushes by message id) are
// started on it; once per frame, at priority kUpdatePriority, update() picks
// up what the I/O thread received and dispatches it. Everything here runs on
// the main thread.
//
// While connecting or connected the scheduler holds a reference, so the
// connection is never destroyed under its own update: let go of it with
// Disconnect() and release(), never delete.
class MGNetConnection : public stage2d::CCObject {
public:
    // Before the updates of priority 0, so a frame's network results reach
    // the scripts before time lines and downloads run.
    static constexpr int kUpdatePriority = -10000;

    MGNetConnection();
    ~MGNetConnection() override;

    // Tears down any current network half (its listener hears
    // OnDisconnected), starts a new one and schedules update().
    void Connect(const std::string& host, const std::string& port, MGNetConnectionListener* pListener);
    void Disconnect();
    void Dispose() { Disconnect(); }
    EMGNetState GetState() const { return m_eState; }

    // Sends the session's request and keeps the session until its response;
    // the request's serial, or 0 when not connected or when the session's
    // writing failed (nothing is sent then).
    unsigned int StartSession(MGNetSession* pSession);
    void RemoveSession(unsigned int serial);
    // Each registration is called once per push of the receiver's id.
    void StartReceiver(MGNetReceiver* pReceiver);
    void RemoveReceiver(MGNetReceiver* pReceiver);

    void update(float dt) override;

protected:
    // update's work: state change, hand-off, dispatch
    void dispatch();
    // The network half has closed: what it received whole before the close
    // is dispatched, in order, then the connection disconnects.
    void DispatchClosed();
    // Dispatches m_msgQuene until it is empty.
    void DispatchQuene();
    void SwitchToState(EMGNetState state);
    void ClearMsgQuene();
    // Dispatch the message at the front of m_msgQuene, which leaves it once
    // its handlers have what they need (std::bad_alloc before that leaves
    // it there; a handler's MGNetHandOverRefused holds it back, to go first
    // at the next frame to the handlers that did not hear it).
    void DispatchResponse();
    void DispatchPush();
    std::unique_ptr<MGNetMsg> TakeFront();
    // Whether a message waits to be dispatched (held back or queued), and
    // the first that does.
    bool HasFront() const { return m_pHeldFront || !m_msgQuene.empty(); }
    const MGNetMsg& Front() const { return m_pHeldFront ? *m_pHeldFront : *m_msgQuene.front(); }
    // Keeps a message whose hand-over was refused (MGNetHandOverRefused) to
    // go first at the next dispatch; nothing is allocated.
    void HoldBack(std::unique_ptr<MGNetMsg> msg);
    void ForgetHeard();
    // Applies the registration changes recorded during a dispatch.
    void ApplyPending(stage2d::CCArray*& pending, void (MGNetConnection::*apply)(MGNetReceiver*));

    MGNetMsgQuene m_msgQuene;
    MGNetConnectionImpl* m_impl;
    stage2d::CCDictionary* m_pSessions; // serial -> MGNetSession
    stage2d::CCDictionary* m_pReceivers; // message id -> CCArray of MGNetReceiver
    MGNetConnectionListener* m_pListener;
    EMGNetState m_eState;
    uint32_t m_nSerial;
    // The message id whose receivers are being called, -1 when none; their
    // registrations change only after the walk. Receivers for the id -1
    // (0xFFFFFFFF) therefore never register.
    int m_nLockReceiverMsgType;
    stage2d::CCArray* m_pLockAddReceivers;
    stage2d::CCArray* m_pLockRemoveReceivers;
    // A shortage was said and has not passed yet.
    bool m_bShortOfMemory;
    // The message taken out for its handlers whose hand-over was refused:
    // it goes before the queue. For a push, the receivers that heard it
    // before the refusal (kept, and not called again with it).
    std::unique_ptr<MGNetMsg> m_pHeldFront;
    std::vector<MGNetReceiver*> m_vecHeardFront;
    // The close of the current network half was said.
    bool m_bCloseSaid;
};

#endif
