#ifndef MOBILEGAME_NET_MGNETMANAGER_H
#define MOBILEGAME_NET_MGNETMANAGER_H

#include <string>

#include "cocoa/CCObject.h"

namespace stage2d {
class CCDictionary;
}

class MGNetConnection;
class MGNetConnectionListener;
class MGNetReceiver;
class MGNetSession;

// Named connections, so scripts reach a game server's connection from
// anywhere. Each operation comes by name and, without the name, for the
// default connection; a name without a connection does nothing. Main thread
// only.
class MGNetManager : public stage2d::CCObject {
public:
    // Created on first use; null for good once purged.
    static MGNetManager* SharedManager();
    // Deletes the shared manager whatever holds it.
    static void PurgeSharedManager();

    MGNetManager();
    ~MGNetManager() override;

    // The connection under name, created when there is none; the manager is
    // its only owner then.
    MGNetConnection* CreateConnection(const std::string& name);
    // Disposes the connection under name (its listener hears
    // OnDisconnected) and lets go of it.
    void RemoveConnection(const std::string& name);
    void SetDefaultConnection(const std::string& name) { m_strDefaultConnection = name; }

    MGNetConnection* GetConnection(const std::string& name);
    MGNetConnection* GetConnection() { return GetConnection(m_strDefaultConnection); }

    void ConnectConnection(const std::string& name, const std::string& host, const std::string& port,
                           MGNetConnectionListener* pListener);
    void ConnectConnection(const std::string& host, const std::string& port, MGNetConnectionListener* pListener)
    {
        ConnectConnection(m_strDefaultConnection, host, port, pListener);
    }
    void DisconnectConnection(const std::string& name);
    void DisconnectConnection() { DisconnectConnection(m_strDefaultConnection); }

    // The request's serial; 0 when the connection is missing or not
    // connected, or the session's writing failed (nothing is sent then).
    unsigned int StartSession(const std::string& name, MGNetSession* pSession);
    unsigned int StartSession(MGNetSession* pSession) { return StartSession(m_strDefaultConnection, pSession); }
    void RemoveSession(const std::string& name, unsigned int serial);
    void RemoveSession(unsigned int serial) { RemoveSession(m_strDefaultConnection, serial); }
    void StartReceiver(const std::string& name, MGNetReceiver* pReceiver);
    void StartReceiver(MGNetReceiver* pReceiver) { StartReceiver(m_strDefaultConnection, pReceiver); }
    void RemoveReceiver(const std::string& name, MGNetReceiver* pReceiver);
    void RemoveReceiver(MGNetReceiver* pReceiver) { RemoveReceiver(m_strDefaultConnection, pReceiver); }

private:
    static MGNetManager* s_instance;
    static bool s_purged;

    stage2d::CCDictionary* m_pConnections; // name -> MGNetConnection
    std::string m_strDefaultConnection;
};

#endif
