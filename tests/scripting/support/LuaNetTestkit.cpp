// The Lua test driver's servers: a game server on 127.0.0.1
// (support/NetLoopbackServer.h) and the HTTP fixture server
// (support/linux/HttpFixtureServer.h), each started and stopped by the script,
// plus a wall clock, a sleep for pumping frames while they answer, and how
// long a wait for them lasts at most.
//
//   testkit.serverStart([echo = true]) -> port (a string); echo: every
//       request is answered with a response of its id, serial and body
//   testkit.serverEcho(boolean)
//   testkit.serverWaitRequests(n) / serverWaitClients(n) / serverWaitGone(n)
//       -> boolean (false after testkit.eventDeadline)
//   testkit.serverRequests() -> {{id=, serial=, type=, tag=, reserved=, body=}, ...}
//   testkit.serverPush(id, body) / serverResponse(id, serial, body) /
//       serverSend(bytes) / serverClose(): to the latest client, in order
//   testkit.serverStop()
//   testkit.httpStart() -> "http://127.0.0.1:PORT", or nil when it cannot
//   testkit.httpStop()
//   testkit.clock() -> seconds of a monotonic clock
//   testkit.sleep(ms)
//   testkit.eventDeadline: seconds a wait for what a script expects lasts
//       at most (far past what a crowded machine needs)
//   testkit.stream([bytes]) -> a new autoreleased MGNetStream over the bytes
//       (scripts cannot make one themselves)
//   testkit.streamBytes(stream) -> all of its bytes, zeros included

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "LuaNetTestkit.h"
#include "MGNetStream.h"
#include "support/EventWait.h"
#include "support/NetLoopbackServer.h"
#include "support/linux/HttpFixtureServer.h"
#include "tolua_fix.h"

namespace {

std::unique_ptr<stage2d_test::NetLoopbackServer> g_server;
std::unique_ptr<stage2d_test::HttpFixtureServer> g_http;

stage2d_test::NetLoopbackServer& server(lua_State* L)
{
    if (!g_server) {
        luaL_error(L, "no game server: call testkit.serverStart() first");
    }
    return *g_server;
}

std::string bytesAt(lua_State* L, int index)
{
    size_t length = 0;
    const char* data = luaL_checklstring(L, index, &length);
    return std::string(data, length);
}

stage2d_test::NetLoopbackServer::RequestHandler answering(bool echo)
{
    return [echo](const stage2d_test::NetFrame& request) {
        return echo ? stage2d_test::NetLoopbackServer::EchoResponse(request) : std::string();
    };
}

int serverStart(lua_State* L)
{
    const bool echo = lua_isnoneornil(L, 1) || lua_toboolean(L, 1);
    g_server.reset();
    g_server.reset(new stage2d_test::NetLoopbackServer(answering(echo)));
    lua_pushstring(L, g_server->port().c_str());
    return 1;
}

int serverEcho(lua_State* L)
{
    server(L).setHandler(answering(lua_toboolean(L, 1)));
    return 0;
}

int serverWaitRequests(lua_State* L)
{
    lua_pushboolean(L, server(L).waitForRequests(static_cast<size_t>(luaL_checkinteger(L, 1))));
    return 1;
}

int serverWaitClients(lua_State* L)
{
    lua_pushboolean(L, server(L).waitForClients(static_cast<size_t>(luaL_checkinteger(L, 1))));
    return 1;
}

int serverWaitGone(lua_State* L)
{
    lua_pushboolean(L, server(L).waitForClientsGone(static_cast<size_t>(luaL_checkinteger(L, 1))));
    return 1;
}

int serverRequests(lua_State* L)
{
    const std::vector<stage2d_test::NetFrame> frames = server(L).requests();
    lua_createtable(L, static_cast<int>(frames.size()), 0);
    for (size_t i = 0; i < frames.size(); ++i) {
        const stage2d_test::NetFrame& frame = frames[i];
        lua_createtable(L, 0, 6);
        lua_pushnumber(L, frame.id);
        lua_setfield(L, -2, "id");
        lua_pushnumber(L, frame.serial);
        lua_setfield(L, -2, "serial");
        lua_pushnumber(L, frame.type);
        lua_setfield(L, -2, "type");
        lua_pushnumber(L, static_cast<unsigned char>(frame.tag));
        lua_setfield(L, -2, "tag");
        lua_pushnumber(L, frame.reserved);
        lua_setfield(L, -2, "reserved");
        lua_pushlstring(L, frame.body.data(), frame.body.size());
        lua_setfield(L, -2, "body");
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int serverPush(lua_State* L)
{
    const uint32_t id = static_cast<uint32_t>(luaL_checknumber(L, 1));
    server(L).send(stage2d_test::netPush(id, bytesAt(L, 2)));
    return 0;
}

int serverResponse(lua_State* L)
{
    const uint32_t id = static_cast<uint32_t>(luaL_checknumber(L, 1));
    const uint32_t serial = static_cast<uint32_t>(luaL_checknumber(L, 2));
    server(L).send(stage2d_test::netResponse(id, serial, bytesAt(L, 3)));
    return 0;
}

int serverSend(lua_State* L)
{
    server(L).send(bytesAt(L, 1));
    return 0;
}

int serverClose(lua_State* L)
{
    server(L).closeClient();
    return 0;
}

int serverStop(lua_State*)
{
    g_server.reset();
    return 0;
}

int httpStart(lua_State* L)
{
    g_http.reset();
    g_http.reset(new stage2d_test::HttpFixtureServer());
    if (!g_http->ok()) {
        g_http.reset();
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, g_http->url().c_str());
    return 1;
}

int httpStop(lua_State*)
{
    g_http.reset();
    return 0;
}

int clock(lua_State* L)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lua_pushnumber(L, std::chrono::duration<double>(now).count());
    return 1;
}

int sleep(lua_State* L)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(luaL_checkinteger(L, 1)));
    return 0;
}

int stream(lua_State* L)
{
    MGNetStream* stream = new MGNetStream(lua_isnoneornil(L, 1) ? std::string() : bytesAt(L, 1));
    stream->autorelease();
    toluafix_pushccobject(L, stream, "MGNetStream");
    return 1;
}

int streamBytes(lua_State* L)
{
    tolua_Error err;
    MGNetStream* stream = tolua_isusertype(L, 1, "MGNetStream", 0, &err)
                              ? static_cast<MGNetStream*>(tolua_tousertype(L, 1, nullptr))
                              : nullptr;
    luaL_argcheck(L, stream != nullptr, 1, "a live MGNetStream");
    const std::string bytes = stream->GetBuffer();
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

const luaL_Reg kNetTestkit[] = {
    {"serverStart", serverStart},
    {"serverEcho", serverEcho},
    {"serverWaitRequests", serverWaitRequests},
    {"serverWaitClients", serverWaitClients},
    {"serverWaitGone", serverWaitGone},
    {"serverRequests", serverRequests},
    {"serverPush", serverPush},
    {"serverResponse", serverResponse},
    {"serverSend", serverSend},
    {"serverClose", serverClose},
    {"serverStop", serverStop},
    {"httpStart", httpStart},
    {"httpStop", httpStop},
    {"clock", clock},
    {"sleep", sleep},
    {"stream", stream},
    {"streamBytes", streamBytes},
    {nullptr, nullptr},
};

} // namespace

namespace stage2d_test {

void openNetTestkit(lua_State* L)
{
    luaL_register(L, "testkit", kNetTestkit);
    // how long a script waits for what it expects before it calls it missing
    lua_pushnumber(L, static_cast<lua_Number>(kEventDeadline.count()));
    lua_setfield(L, -2, "eventDeadline");
    lua_pop(L, 1);
}

void closeNetTestkit()
{
    g_server.reset();
    g_http.reset();
}

} // namespace stage2d_test
