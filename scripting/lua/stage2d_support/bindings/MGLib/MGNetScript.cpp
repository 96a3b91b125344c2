#include "MGNetScript.h"

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "MGNetStream.h"
#include "script_support/CCScriptSupport.h"

using stage2d::CCLuaStack;
using stage2d::CCScriptEngineManager;
using stage2d::ccLuaInstalledStack;
using stage2d::ccLuaReleaseHandler;
using stage2d::ccLuaStack;

namespace {

const char* const kStreamType = "MGNetStream";

} // namespace

MGNetScriptEngineRef::MGNetScriptEngineRef()
    : m_pEngine(ccLuaInstalledStack() ? CCScriptEngineManager::sharedManager()->getScriptEngine() : nullptr)
{
}

CCLuaStack* MGNetScriptEngineRef::GetStack() const
{
    if (CCScriptEngineManager::sharedManager()->getScriptEngine() != m_pEngine) {
        return nullptr;
    }
    return ccLuaStack(m_pEngine);
}

void MGNetScriptEngineRef::ReleaseHandler(int& nHandler) const
{
    if (GetStack()) {
        ccLuaReleaseHandler(nHandler);
    }
    nHandler = 0;
}

// ---- connection listener

MGNetScriptConnectionListener* MGNetScriptConnectionListener::Create(int nConnectedHandler, int nDisconnectedHandler)
{
    MGNetScriptConnectionListener* pListener =
        new MGNetScriptConnectionListener(nConnectedHandler, nDisconnectedHandler);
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
    m_pEngine.ReleaseHandler(m_nConnectedHandler);
    m_pEngine.ReleaseHandler(m_nDisconnectedHandler);
}

void MGNetScriptConnectionListener::OnConnected()
{
    CCLuaStack* stack = m_nConnectedHandler ? m_pEngine.GetStack() : nullptr;
    if (stack) {
        stack->executeFunctionByHandler(m_nConnectedHandler, 0);
    }
}

void MGNetScriptConnectionListener::OnDisconnected()
{
    CCLuaStack* stack = m_nDisconnectedHandler ? m_pEngine.GetStack() : nullptr;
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
    m_pEngine.ReleaseHandler(m_nRecvHandler);
    m_pEngine.ReleaseHandler(m_nSendHandler);
}

void MGNetScriptSession::OnSend(MGNetStream& stream)
{
    CCLuaStack* stack = m_nSendHandler ? m_pEngine.GetStack() : nullptr;
    if (stack) {
        stack->pushCCObject(&stream, kStreamType);
        stack->executeFunctionByHandler(m_nSendHandler, 1);
    }
}

void MGNetScriptSession::OnRecv(uint32_t msgType, MGNetStream& stream)
{
    CCLuaStack* stack = m_nRecvHandler ? m_pEngine.GetStack() : nullptr;
    if (stack) {
        stack->pushInt(static_cast<int>(msgType));
        stack->pushCCObject(&stream, kStreamType);
        stack->executeFunctionByHandler(m_nRecvHandler, 2);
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
    m_pEngine.ReleaseHandler(m_nHandler);
}

void MGNetScriptReceiver::OnRecv(MGNetStream& stream)
{
    CCLuaStack* stack = m_nHandler ? m_pEngine.GetStack() : nullptr;
    if (stack) {
        stack->pushCCObject(&stream, kStreamType);
        stack->executeFunctionByHandler(m_nHandler, 1);
    }
}
