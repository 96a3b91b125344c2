/*
 * Lets Lua functions act as the listener, session and receiver of a network connection. Each
 * object holds integer handler ids and a reference to its engine, from which it asks for the stack
 * at every event, and it releases the ids in its destructor. An event pushes its arguments, then
 * runs the handler with their count; without a handler or a stack it does nothing. Incoming
 * messages go through a stricter path than other events: a handler that could not be given its
 * message makes OnRecv throw, so the caller must be ready for MGNetHandOverRefused.
 */
#include "MGNetScript.h"

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "script_support/CCScriptSupport.h"

using stage2d::CCLuaStack;

namespace {

const char* const kStreamScriptType = "MGNetStream";

} // namespace

// ---- connection listener

MGNetScriptConnectionListener* MGNetScriptConnectionListener::Create(int nConnectedHandler, int nDisconnectedHandler)
{
    MGNetScriptConnectionListener* pListener =
        new MGNetScriptConnectionListener(nConnectedHandler, nDisconnectedHandler);
    // Handed out autoreleased, so a caller that wants to keep it must retain it.
    pListener->autorelease();
    return pListener;
}

MGNetScriptConnectionListener::MGNetScriptConnectionListener(int nConnectedHandler, int nDisconnectedHandler)
    : m_nConnectedHandler(nConnectedHandler)
    , m_nDisconnectedHandler(nDisconnectedHandler)
{
}

MGNetScriptConnectionListener::~MGNetScriptConnectionListener()
{
    m_pEngine.releaseHandler(m_nConnectedHandler);
    m_pEngine.releaseHandler(m_nDisconnectedHandler);
}

void MGNetScriptConnectionListener::OnConnected()
{
    // The stack is fetched for each event, since it may be gone by the time one arrives; the event
    // then passes in silence.
    CCLuaStack* stack = m_nConnectedHandler ? m_pEngine.getStack() : nullptr;
    if (stack) {
        stack->executeFunctionByHandler(m_nConnectedHandler, 0);
    }
}

void MGNetScriptConnectionListener::OnDisconnected()
{
    CCLuaStack* stack = m_nDisconnectedHandler ? m_pEngine.getStack() : nullptr;
    if (stack) {
        stack->executeFunctionByHandler(m_nDisconnectedHandler, 0);
    }
}

// ---- session

MGNetScriptSession* MGNetScriptSession::Create(int msgType, char tag, int nSendHandler, int nRecvHandler)
{
    MGNetScriptSession* pSession = new MGNetScriptSession(msgType, tag, nSendHandler, nRecvHandler);
    pSession->autorelease();
    return pSession;
}

MGNetScriptSession::MGNetScriptSession(int msgType, char tag, int nSendHandler, int nRecvHandler)
    : MGNetSession(msgType, tag)
    , m_nSendHandler(nSendHandler)
    , m_nRecvHandler(nRecvHandler)
{
}

MGNetScriptSession::~MGNetScriptSession()
{
    m_pEngine.releaseHandler(m_nRecvHandler);
    m_pEngine.releaseHandler(m_nSendHandler);
}

void MGNetScriptSession::OnSend(MGNetStream& stream)
{
    CCLuaStack* stack = m_nSendHandler ? m_pEngine.getStack() : nullptr;
    if (stack) {
        // The stream is passed by address and not copied, so the handler fills the very stream the
        // session was given.
        stack->pushCCObject(&stream, kStreamScriptType);
        bool failed = false;
        stack->executeFunctionByHandler(m_nSendHandler, 1, failed);
        if (failed) {
            // (the error was reported as any script error)
            WriteFailed();
        }
    }
}

void MGNetScriptSession::OnRecv(uint32_t msgType, MGNetStream& stream)
{
    // Without a handler the answer is dropped and the method returns normally; only a refused
    // handover throws.
    CCLuaStack* stack = m_nRecvHandler ? m_pEngine.getStack() : nullptr;
    if (stack) {
        // an answer the handler did not get for want of memory is not lost:
        // the connection hands it again (and says so)
        {
            // The guard covers the pushes alone: the inner block ends its life before the handler
            // is run.
            CCLuaStack::HandingOver handingOver(stack);
            stack->pushInt(static_cast<int>(msgType));
            stack->pushCCObject(&stream, kStreamScriptType);
        }
        // The 2 must match the pushes above, message id first and stream second.
        if (!stack->handOverToHandler(m_nRecvHandler, 2)) {
            throw MGNetHandOverRefused();
        }
    }
}

// ---- receiver

MGNetScriptReceiver* MGNetScriptReceiver::Create(int msgType, int nHandler)
{
    MGNetScriptReceiver* pReceiver = new MGNetScriptReceiver(msgType, nHandler);
    pReceiver->autorelease();
    return pReceiver;
}

MGNetScriptReceiver::MGNetScriptReceiver(int msgType, int nHandler)
    : MGNetReceiver(msgType)
    , m_nHandler(nHandler)
{
}

MGNetScriptReceiver::~MGNetScriptReceiver()
{
    m_pEngine.releaseHandler(m_nHandler);
}

// Follows the same steps as the session's OnRecv, with the stream as the only argument: a push is
// not answered by id, since the receiver was made for one message type.
void MGNetScriptReceiver::OnRecv(MGNetStream& stream)
{
    CCLuaStack* stack = m_nHandler ? m_pEngine.getStack() : nullptr;
    if (stack) {
        {
            CCLuaStack::HandingOver handingOver(stack);
            stack->pushCCObject(&stream, kStreamScriptType);
        }
        if (!stack->handOverToHandler(m_nHandler, 1)) {
            throw MGNetHandOverRefused();
        }
    }
}
