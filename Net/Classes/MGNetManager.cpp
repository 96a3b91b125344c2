/*
 * Keeps connections in a dictionary by name and forwards calls to them. CreateConnection has to
 * come first for a name: the forwarding methods look it up through GetConnection and drop the call
 * when nothing is there. RemoveConnection disposes a connection before its entry goes, so the
 * listener can still find it by name meanwhile. The manager itself is a singleton, made on demand
 * until PurgeSharedManager ends it.
 */
#include "MGNetManager.h"

#include "MGNetConnection.h"
#include "cocoa/CCDictionary.h"

using stage2d::CCDictionary;

MGNetManager* MGNetManager::s_instance = nullptr;
bool MGNetManager::s_purged = false;

MGNetManager* MGNetManager::SharedManager()
{
    // A manager let go by a script clears s_instance but not s_purged, so the next call builds a
    // new one with no connections.
    if (!s_instance && !s_purged) {
        s_instance = new MGNetManager();
    }
    return s_instance;
}

void MGNetManager::PurgeSharedManager()
{
    if (s_instance) {
        MGNetManager* instance = s_instance;
        s_instance = nullptr;
        delete instance;
    }
    s_purged = true;
}

MGNetManager::MGNetManager()
    : m_pConnections(new CCDictionary())
{
}

MGNetManager::~MGNetManager()
{
    // A script may let go of the shared manager itself.
    if (s_instance == this) {
        s_instance = nullptr;
    }
    // Connections still connecting or connected are held by the scheduler
    // and run on, unreachable by name, until they disconnect.
    CC_SAFE_RELEASE(m_pConnections);
}

MGNetConnection* MGNetManager::CreateConnection(const std::string& name)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        return connection;
    }
    MGNetConnection* connection = new MGNetConnection();
    try {
        m_pConnections->setObject(connection, name);
    } catch (...) {
        connection->release(); // refused memory: nothing is kept
        throw;
    }
    // The count goes from 1 after new to 2 in the dictionary and back to 1 here; the returned
    // pointer carries no reference for the caller.
    connection->release();
    return connection;
}

void MGNetManager::RemoveConnection(const std::string& name)
{
    MGNetConnection* connection = GetConnection(name);
    if (!connection) {
        return;
    }
    // The listener may remove the same name again from its handler.
    connection->retain();
    connection->Dispose();
    // The handler may also have removed the name and created another connection under it;
    // comparing pointers keeps that newer one registered.
    if (GetConnection(name) == connection) {
        m_pConnections->removeObjectForKey(name);
    }
    connection->release();
}

MGNetConnection* MGNetManager::GetConnection(const std::string& name)
{
    // The cast is unchecked, so nothing but connections may be stored in m_pConnections.
    return static_cast<MGNetConnection*>(m_pConnections->objectForKey(name));
}

void MGNetManager::ConnectConnection(const std::string& name, const std::string& host, const std::string& port,
                                     MGNetConnectionListener* pListener)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        connection->Connect(host, port, pListener);
    }
}

void MGNetManager::DisconnectConnection(const std::string& name)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        connection->Disconnect();
    }
}

unsigned int MGNetManager::StartSession(const std::string& name, MGNetSession* pSession)
{
    MGNetConnection* connection = GetConnection(name);
    return connection ? connection->StartSession(pSession) : 0;
}

void MGNetManager::RemoveSession(const std::string& name, unsigned int serial)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        connection->RemoveSession(serial);
    }
}

void MGNetManager::StartReceiver(const std::string& name, MGNetReceiver* pReceiver)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        connection->StartReceiver(pReceiver);
    }
}

void MGNetManager::RemoveReceiver(const std::string& name, MGNetReceiver* pReceiver)
{
    if (MGNetConnection* connection = GetConnection(name)) {
        connection->RemoveReceiver(pReceiver);
    }
}
