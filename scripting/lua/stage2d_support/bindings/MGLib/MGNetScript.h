#ifndef MOBILEGAME_NET_MGNETSCRIPT_H
#define MOBILEGAME_NET_MGNETSCRIPT_H

// The script side of a connection: a listener, a session and a receiver that
// call Lua handlers. Each owns its handler ids (0: none) and gives them back
// when it dies; both only under the Lua engine it was made under.

#include "CCLuaEngine.h"
#include "MGNetConnection.h"
#include "MGNetReceiver.h"
#include "MGNetSession.h"

// OnConnected() and OnDisconnected() call their handlers without arguments.
class MGNetScriptConnectionListener : public MGNetConnectionListener {
public:
    static MGNetScriptConnectionListener* Create(int nConnectedHandler, int nDisconnectedHandler);

    MGNetScriptConnectionListener(int nConnectedHandler, int nDisconnectedHandler);
    ~MGNetScriptConnectionListener() override;

    void OnConnected() override;
    void OnDisconnected() override;

protected:
    int m_nConnectedHandler;
    int m_nDisconnectedHandler;
    stage2d::CCLuaEngineRef m_pEngine;
};

// send(stream) writes the request; recv(message id, stream) reads the
// response. A stream lives until its handler returns. A send handler that
// raises an error (or cannot be given its stream) leaves the request
// unsent.
class MGNetScriptSession : public MGNetSession {
public:
    static MGNetScriptSession* Create(int msgType, char tag, int nSendHandler, int nRecvHandler);

    MGNetScriptSession(int msgType, char tag, int nSendHandler, int nRecvHandler);
    ~MGNetScriptSession() override;

    void OnSend(MGNetStream& stream) override;
    void OnRecv(uint32_t msgType, MGNetStream& stream) override;

protected:
    int m_nSendHandler;
    int m_nRecvHandler;
    stage2d::CCLuaEngineRef m_pEngine;
};

// handler(stream) reads a push.
class MGNetScriptReceiver : public MGNetReceiver {
public:
    static MGNetScriptReceiver* Create(int msgType, int nHandler);

    MGNetScriptReceiver(int msgType, int nHandler);
    ~MGNetScriptReceiver() override;

    void OnRecv(MGNetStream& stream) override;

protected:
    int m_nHandler;
    stage2d::CCLuaEngineRef m_pEngine;
};

#endif
