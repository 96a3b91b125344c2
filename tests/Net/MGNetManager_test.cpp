/*
 * Drives a manager of named connections against real loopback servers and checks who owns, finds
 * and ends each connection. A test creates connections by name, pumps frames until the expected
 * callbacks have been written to the shared log, then compares that log with exact strings. Calls
 * without a name go through the default name, so both overloads are tried side by side. Reference
 * counts and death watches show when a connection is really gone, because its pointer must not be
 * used after that. The shared manager is tested apart, in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "MGNetManager.h"
#include "NetTestSupport.h"

using namespace stage2d_test;

namespace {

class NetManagerTest : public NetConnectionTest {
protected:
    void TearDown() override
    {
        // Deleting null does nothing, so a test may delete the manager itself as long as it then
        // sets the pointer to null.
        delete manager;
        NetConnectionTest::TearDown();
    }

    MGNetManager* manager = new MGNetManager();
};

} // namespace

TEST_F(NetManagerTest, ConnectionsAreFoundByTheirExactName)
{
    MGNetConnection* game = manager->CreateConnection("game");
    ASSERT_NE(game, nullptr);
    // Creating a name a second time hands back the existing connection and adds no reference, as
    // the count of 1 below confirms.
    EXPECT_EQ(manager->CreateConnection("game"), game);
    EXPECT_EQ(manager->GetConnection("game"), game);
    EXPECT_EQ(game->retainCount(), 1u) << "the manager is its only owner";
    EXPECT_EQ(manager->GetConnection("Game"), nullptr);
    EXPECT_EQ(manager->GetConnection(), nullptr) << "the default name is \"\" until set";

    // The empty string is a name like the others. Since the default is still "", this connection
    // at once becomes the one found without a name.
    MGNetConnection* unnamed = manager->CreateConnection("");
    EXPECT_NE(unnamed, game);
    EXPECT_EQ(manager->GetConnection(), unnamed);
    manager->SetDefaultConnection("game");
    EXPECT_EQ(manager->GetConnection(), game);
    // The default may name a connection that does not exist. The lookup then gives null and does
    // not fall back to "game" or the unnamed one.
    manager->SetDefaultConnection("nothing yet");
    EXPECT_EQ(manager->GetConnection(), nullptr);

    // Attached before the removal, because afterwards game points to a destroyed object and just
    // the flag may be read.
    auto gameGone = DeathWatch::attach(game);
    manager->RemoveConnection("game");
    EXPECT_TRUE(*gameGone);
    EXPECT_EQ(manager->GetConnection("game"), nullptr);
    manager->RemoveConnection("game"); // nothing left: nothing happens
}

TEST_F(NetManagerTest, OperationsOnAMissingNameDoNothing)
{
    TestSession* session = new TestSession(&log, "s", 1);
    TestReceiver* receiver = new TestReceiver(&log, "r", 1);
    // Made directly so that the test holds the one reference and can check the count at the end.
    RecordingListener* listener = new RecordingListener(&log, "L");

    // Calls come in pairs: one with a name nobody created, one through the default name, which has
    // no connection here either.
    manager->ConnectConnection("missing", "127.0.0.1", server->port(), listener);
    manager->ConnectConnection("127.0.0.1", server->port(), listener);
    // Serial 0 means not started; real serials begin at 1.
    EXPECT_EQ(manager->StartSession("missing", session), 0u);
    EXPECT_EQ(manager->StartSession(session), 0u);
    manager->StartReceiver("missing", receiver);
    manager->StartReceiver(receiver);
    manager->RemoveReceiver("missing", receiver);
    manager->RemoveSession("missing", 1);
    manager->DisconnectConnection("missing");
    manager->DisconnectConnection();
    // A few frames give work queued by mistake the chance to show itself in the log before it is
    // checked.
    for (int i = 0; i < 3; ++i) {
        frame();
    }

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(session->retainCount(), 1u);
    EXPECT_EQ(receiver->retainCount(), 1u);
    EXPECT_EQ(listener->retainCount(), 1u) << "a listener for a missing name is neither kept nor called";
    EXPECT_EQ(server->clientCount(), 0u);
    session->release();
    receiver->release();
    listener->release();
}

TEST_F(NetManagerTest, NamedConnectionsReachTheirOwnServers)
{
    // This server answers every request with "chat", so the body of an answer tells which server
    // it came from.
    NetLoopbackServer chat(
        [](const NetFrame& request) { return netResponse(request.id, request.serial, stringBody("chat")); });
    manager->CreateConnection("game");
    manager->CreateConnection("chat");
    manager->SetDefaultConnection("game");
    manager->ConnectConnection("127.0.0.1", server->port(), makeListener("game"));
    manager->ConnectConnection("chat", "127.0.0.1", chat.port(), makeListener("chat"));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    EXPECT_EQ(manager->GetConnection("game")->GetState(), EMGNetState_Connected);
    EXPECT_EQ(manager->GetConnection("chat")->GetState(), EMGNetState_Connected);
    log.clear();

    TestReceiver* pushes = new TestReceiver(&log, "push", 9);
    manager->StartReceiver("chat", pushes);
    TestSession* toGame = new TestSession(&log, "toGame", 1, "g");
    TestSession* toChat = new TestSession(&log, "toChat", 2);
    EXPECT_EQ(manager->StartSession(toGame), 1u);
    EXPECT_EQ(manager->StartSession("chat", toChat), 1u) << "each connection counts its own serials";
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    // The two servers answer independently, so the arrival order is not fixed. Sorting puts
    // "toChat" before "toGame", as C comes before G.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (EventLog {"toChat:2:chat", "toGame:1:g"}));

    chat.send(netPush(9, stringBody("p")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 3; }));
    EXPECT_EQ(log.back(), "push:p");

    // a waiting session removed by name is never answered; the push behind
    // its response shows the response has been dealt with
    log.clear();
    // From here the handler gives no answer of its own; the test sends the response by hand once
    // the session has been removed.
    server->setHandler([](const NetFrame&) { return std::string(); });
    TestReceiver* gamePushes = new TestReceiver(&log, "gamePush", 9);
    manager->StartReceiver(gamePushes);
    // The connection holds its own reference from StartReceiver, so the test can drop its own at
    // once and the push is still heard.
    gamePushes->release();
    // An answered session can be started again. The game connection has used serial 1, so this
    // start gets 2.
    EXPECT_EQ(manager->StartSession(toGame), 2u);
    // Two counts the earlier "g" request as well. Waiting here makes sure the second one has left
    // before its session is removed.
    ASSERT_TRUE(server->waitForRequests(2));
    manager->RemoveSession(2);
    // Id 1 and serial 2 match the removed session exactly. Had it still been waiting,
    // "toGame:1:late" would stand in the log ahead of the push.
    server->send(netResponse(1, 2, stringBody("late")) + netPush(9, stringBody("q")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 1; }));
    EXPECT_EQ(log, (EventLog {"gamePush:q"}));

    log.clear();
    manager->RemoveReceiver("chat", pushes);
    manager->DisconnectConnection("chat");
    manager->DisconnectConnection();
    // No frame is pumped in between: Disconnect calls the listener before it returns, so the log
    // follows the order of the two calls.
    EXPECT_EQ(log, (EventLog {"chat:disconnected", "game:disconnected"}));
    toGame->release();
    toChat->release();
    pushes->release();
}

TEST_F(NetManagerTest, RemovingAConnectedConnectionDisconnectsItFirst)
{
    MGNetConnection* connection = manager->CreateConnection("game");
    RecordingListener* listener = makeListener("L");
    bool foundDuringDisconnect = false;
    listener->onDisconnected = [&]() { foundDuringDisconnect = manager->GetConnection("game") == connection; };
    manager->ConnectConnection("game", "127.0.0.1", server->port(), listener);
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    auto gone = DeathWatch::attach(connection);

    manager->RemoveConnection("game");
    // Both entries are there without another pump, so the listener was called inside
    // RemoveConnection.
    EXPECT_EQ(log, (EventLog {"L:connected", "L:disconnected"}));
    EXPECT_TRUE(foundDuringDisconnect) << "still registered while its listener hears the end";
    EXPECT_EQ(manager->GetConnection("game"), nullptr);
    EXPECT_TRUE(*gone) << "unscheduled, so nothing else holds it";
}

TEST_F(NetManagerTest, AListenerThatRemovesItsConnectionAgainIsSafe)
{
    MGNetConnection* connection = manager->CreateConnection("game");
    RecordingListener* listener = makeListener("L");
    // The listener runs while the outer RemoveConnection is still at work, so this is a nested
    // call for the same name. It must neither report a second disconnect nor release the
    // connection twice.
    listener->onDisconnected = [&]() { manager->RemoveConnection("game"); };
    manager->ConnectConnection("game", "127.0.0.1", server->port(), listener);
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    manager->RemoveConnection("game");
    EXPECT_EQ(log, (EventLog {"L:connected", "L:disconnected"}));
    EXPECT_EQ(manager->GetConnection("game"), nullptr);
}

TEST_F(NetManagerTest, AConnectionOutlivesItsManagerUntilItDisconnects)
{
    MGNetConnection* connection = manager->CreateConnection("game");
    manager->ConnectConnection("game", "127.0.0.1", server->port(), makeListener("L"));
    ASSERT_TRUE(pumpUntil([&]() { return connection->GetState() == EMGNetState_Connected; }));
    // The client can count as connected before the server has accepted it, and the server can send
    // only to a client it has accepted.
    ASSERT_TRUE(server->waitForClients(1));
    auto gone = DeathWatch::attach(connection);
    TestReceiver* receiver = new TestReceiver(&log, "r", 4);
    connection->StartReceiver(receiver);
    receiver->release();

    delete manager;
    // Keeps TearDown from deleting the manager a second time.
    manager = nullptr;
    EXPECT_FALSE(*gone) << "the scheduler still holds it";
    server->send(netPush(4, stringBody("still here")));
    ASSERT_TRUE(pumpUntil([&]() { return log.size() == 2; }));
    // The close from the server's side ends the connection, which lets go of the last reference.
    // From then on only the flag may be read, not the pointer.
    server->closeClient();
    ASSERT_TRUE(pumpUntil([&]() { return *gone; }));
    EXPECT_EQ(log, (EventLog {"L:connected", "r:still here", "L:disconnected"}));
}

// The child exits with 7 only if both calls gave the same manager and it stayed null after the
// purge; otherwise it exits with 1. The connection created before the purge gives it something to
// clean up.
TEST(MGNetManagerSharedDeathTest, SharedManagerIsGoneForGoodAfterThePurge)
{
    // A purge is final for the process, so it runs in a child of its own.
    EXPECT_EXIT(
        {
            MGNetManager* shared = MGNetManager::SharedManager();
            const bool same = shared && MGNetManager::SharedManager() == shared;
            shared->CreateConnection("game");
            MGNetManager::PurgeSharedManager();
            const bool gone = !MGNetManager::SharedManager() && !MGNetManager::SharedManager();
            MGNetManager::PurgeSharedManager(); // twice: nothing more
            std::exit(same && gone ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}
