-- The sample's talk with its game server (samples/server/sample_server.cpp)
-- over one named connection of the network manager: a login session, ping
-- sessions and a receiver for the server's news pushes. Whoever uses it
-- hands in the functions that hear about it (see SampleNet.start).

local SampleNet = {}

-- Message ids, as the server has them.
local MSG_LOGIN = 1001
local MSG_PING = 1002
local MSG_NEWS = 2001
local LOGIN_WELCOME = 0

local CONNECTION = "game"

local manager = nil
local host, port = nil, nil
local events = {}
local online = false
local pingSequence = 0
local player = { name = "guest", version = "sample" }

-- "host:port" as two texts; nil when it is not of that form.
function SampleNet.parseAddress(address)
    if type(address) ~= "string" then
        return nil
    end
    local h, p = address:match("^([%w%.%-]+):(%d+)$")
    if not h or tonumber(p) < 1 or tonumber(p) > 65535 then
        return nil
    end
    return h, p
end

local function login()
    local session = MGNetScriptSession:Create(MSG_LOGIN, 0, function(stream)
        stream:WriteString(player.name)
        stream:WriteString(player.version)
    end, function(msgId, stream)
        local result, playerId, greeting = stream:Read(EMGNDT_INT, EMGNDT_UINT, EMGNDT_STRING)
        online = result == LOGIN_WELCOME
        if online then
            events.loggedIn(player.name, playerId, greeting)
        else
            events.refused(greeting)
        end
    end)
    manager:StartSession(CONNECTION, session)
end

-- The connection keeps its listener until it disconnects; each attempt
-- has one of its own.
local function connect()
    events.connecting(host .. ":" .. port)
    manager:ConnectConnection(CONNECTION, host, port, MGNetScriptConnectionListener:Create(login, function()
        online = false
        events.offline("disconnected from " .. host .. ":" .. port)
    end))
end

-- Starts talking to the server at `address` ("host:port") as `who` (name
-- and version, for the login); without an address the game stays offline.
-- `handlers` holds connecting(address), loggedIn(name,
-- id, greeting), refused(reason), pong(sequence, count), news(sequence,
-- text) and offline(why).
function SampleNet.start(address, who, handlers)
    events = handlers
    player = who
    host, port = SampleNet.parseAddress(address)
    if not host then
        events.offline(address and ("not a server address: " .. address) or "no game server given")
        return
    end
    manager = MGNetManager:SharedManager()
    manager:CreateConnection(CONNECTION)
    -- pushes reach the receiver as long as the connection exists
    manager:StartReceiver(CONNECTION, MGNetScriptReceiver:Create(MSG_NEWS, function(stream)
        local sequence, text = stream:Read(EMGNDT_UINT, EMGNDT_STRING)
        events.news(sequence, text)
    end))
    connect()
end

function SampleNet.isOnline()
    return online
end

-- A ping when logged in; otherwise another try to connect.
function SampleNet.ping()
    if not manager then
        return
    end
    if not online then
        if manager:GetConnection(CONNECTION):GetState() == EMGNetState_Disconnected then
            connect()
        end
        return
    end
    pingSequence = pingSequence + 1
    manager:StartSession(CONNECTION, MGNetScriptSession:Create(MSG_PING, 0, function(stream)
        stream:WriteUInt(pingSequence)
    end, function(msgId, stream)
        events.pong(stream:Read(EMGNDT_UINT, EMGNDT_UINT))
    end))
end

-- Closes the connection; nobody hears of it.
function SampleNet.stop()
    if not manager then
        return
    end
    online = false
    events = { offline = function() end }
    manager:RemoveConnection(CONNECTION)
    manager = nil
end

return SampleNet
