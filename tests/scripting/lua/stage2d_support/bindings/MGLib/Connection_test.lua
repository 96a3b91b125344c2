-- Scripts talking to a game server on 127.0.0.1 through MGLib: connections
-- and their listeners, script sessions with send and receive handlers,
-- receivers for pushes, and the network manager, pumped frame by frame.

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local N = dofile(here .. "NetTestSupport.lua")
local hex, bytes, pump = N.hex, N.bytes, N.pump

-- A listener recording "connected" and "disconnected" into events.
local function recordingListener(events)
    return MGNetScriptConnectionListener:Create(function()
        events[#events + 1] = "connected"
    end, function()
        events[#events + 1] = "disconnected"
    end)
end

-- A script-owned connection to the game server, connected, and the server
-- holding a client (what the server sends goes to its latest client).
local function connected(port, events)
    local c = MGNetConnection()
    c:Connect("127.0.0.1", port, recordingListener(events or {}))
    T.ok(pump(function() return c:GetState() == EMGNetState_Connected end), "connected")
    T.ok(T.serverWaitClients(1), "accepted")
    return c
end

-- One value of every type code, and the codes in that order.
local fields = { true, -5, 250, -300, 60000, -70000, 3000000000, -(2 ^ 40), 2 ^ 60, "text", 0.25, 1e-300 }
local codes = {}
for code = 0, 11 do
    codes[#codes + 1] = code
end

test("a connection connects, and its listener hears it", function()
    local port = T.serverStart()
    local events = {}
    local c = MGNetConnection()
    T.eq(c:GetState(), EMGNetState_Disconnected)
    local host, p = c:Connect("127.0.0.1", port, recordingListener(events))
    T.eq(host, "127.0.0.1")
    T.eq(p, port)
    T.eq(c:GetState(), EMGNetState_Connecting)
    T.ok(pump(function() return c:GetState() == EMGNetState_Connected end), "connected")
    T.eq(table.concat(events, ","), "connected")
    T.ok(T.serverWaitClients(1), "the server has the client")

    c:Disconnect()
    T.eq(c:GetState(), EMGNetState_Disconnected)
    T.eq(table.concat(events, ","), "connected,disconnected")
    T.ok(T.serverWaitGone(1), "the server saw it go")
    T.eq(EMGNetState_Connecting, 0)
    T.eq(EMGNetState_Connected, 1)
    T.eq(EMGNetState_Disconnected, 2)
end)

test("a connection that cannot connect reports the disconnection", function()
    local port = T.serverStart()
    T.serverStop()
    local events = {}
    local c = MGNetConnection()
    c:Connect("127.0.0.1", port, recordingListener(events))
    T.ok(pump(function() return c:GetState() == EMGNetState_Disconnected end), "given up")
    T.eq(table.concat(events, ","), "disconnected")
    T.eq(c:StartSession(MGNetScriptSession:Create(1, 0, function() end, function() end)), 0,
        "no serial while not connected")
end)

test("a script session writes every type code and reads the echoed response", function()
    local port = T.serverStart()
    local c = connected(port)
    local response
    local session = MGNetScriptSession:Create(1001, 3, function(stream)
        T.eq(tolua.type(stream), "MGNetStream")
        local args = {}
        for i, code in ipairs(codes) do
            args[#args + 1] = code
            args[#args + 1] = fields[i]
        end
        stream:Write(unpack(args))
    end, function(id, stream)
        response = { id = id, values = T.pack(stream:Read(unpack(codes))), left = stream:GetLeftLength() }
    end)
    T.eq(tolua.type(session), "MGNetScriptSession")
    T.eq(c:StartSession(session), 1)
    T.eq(c:StartSession(MGNetScriptSession:Create(1002, 0, function() end, function() end)), 2)
    T.ok(T.serverWaitRequests(2), "two requests")
    local request = T.serverRequests()[1]
    T.eq(request.id, 1001)
    T.eq(request.serial, 1)
    T.eq(request.type, 1)
    T.eq(request.tag, 3)
    T.eq(request.reserved, 0)
    T.eq(#request.body, 1 + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 5 + 4 + 8)
    T.eq(hex(request.body:sub(1, 7)), "01 FB FA D4 FE 60 EA")

    T.ok(pump(function() return response end), "the response came")
    T.eq(response.id, 1001)
    T.eq(response.values.n, #codes)
    for i = 1, #codes do
        T.eq(response.values[i], fields[i], "code " .. codes[i])
    end
    T.eq(response.left, 0)
end)

test("tags are bytes and message ids signed in handlers", function()
    local port = T.serverStart()
    local c = connected(port)
    local got
    c:StartSession(MGNetScriptSession:Create(-1, 300, function(s) s:WriteInt(1) end, function(id, s)
        got = id
    end))
    T.ok(pump(function() return got end), "answered")
    local request = T.serverRequests()[1]
    T.eq(request.tag, 44, "300 as a byte")
    T.eq(request.id, 4294967295)
    T.eq(got, -1)

    -- a response with another id reaches the session with that id
    T.serverEcho(false)
    got = nil
    local serial = c:StartSession(MGNetScriptSession:Create(5, 0, function() end, function(id, s)
        got = { id = id, text = s:ReadString() }
    end))
    T.ok(T.serverWaitRequests(2), "sent")
    T.serverResponse(6, serial, "six\0")
    T.ok(pump(function() return got end), "answered")
    T.eq(got.id, 6)
    T.eq(got.text, "six")
end)

test("receivers get every push of their message id, each from the first byte", function()
    local port = T.serverStart()
    local c = connected(port)
    local a, b = {}, {}
    local r1 = MGNetScriptReceiver:Create(77, function(s) a[#a + 1] = s:ReadString() end)
    local r2 = MGNetScriptReceiver(77, function(s) b[#b + 1] = s:Read(EMGNDT_STRING, EMGNDT_UCHAR) end)
    T.eq(r1:GetRecvMsgType(), 77)
    c:StartReceiver(r1)
    c:StartReceiver(r2)
    c:StartReceiver(MGNetScriptReceiver:Create(78, function() error("not this one") end))
    T.serverPush(77, "news\0")
    T.ok(pump(function() return #a == 1 and #b == 1 end), "both got it")
    T.eq(a[1], "news")
    T.eq(b[1], "news")

    c:RemoveReceiver(r1)
    c:RemoveReceiver(nil)
    T.serverPush(77, "more\0")
    T.ok(pump(function() return #b == 2 end), "the one left got it")
    T.eq(#a, 1)
    T.eq(b[2], "more")
end)

test("pushes a server sends just before it closes all reach the script before the disconnection", function()
    for _, count in ipairs({ 100, 1000 }) do
        local port = T.serverStart()
        local events = {}
        local c = connected(port, events)
        c:StartReceiver(MGNetScriptReceiver:Create(5, function(s) events[#events + 1] = s:ReadInt() end))
        local frames = {}
        for i = 1, count do
            frames[i] = N.frame(5, 0, 0, bytes(string.format("%02X %02X 00 00", i % 256, math.floor(i / 256))))
        end
        T.serverSend(table.concat(frames))
        T.serverClose()
        T.ok(pump(function() return c:GetState() == EMGNetState_Disconnected end), "closed")
        T.eq(#events, count + 2, count .. " pushes")
        T.eq(events[1], "connected")
        for i = 1, count do
            if events[i + 1] ~= i then
                T.eq(events[i + 1], i, "push " .. i .. " of " .. count)
            end
        end
        T.eq(events[count + 2], "disconnected")
    end
end)

test("a stream lives only while its handler runs", function()
    local port = T.serverStart()
    local c = connected(port)
    local kept
    c:StartReceiver(MGNetScriptReceiver:Create(9, function(s) kept = s end))
    T.serverPush(9, bytes("01 00 00 00"))
    T.ok(pump(function() return kept end), "pushed")
    T.raises(function() kept:ReadInt() end, "invalid 'self' in function 'ReadInt'")
    T.raises(function() kept:Read(EMGNDT_INT) end, "invalid 'self' in function 'MGNetStream_Read'")
end)

test("a handler's script error does not stop the dispatch", function()
    local port = T.serverStart(false)
    local c = connected(port)
    local calls = {}
    local first = c:StartSession(MGNetScriptSession:Create(1, 0, function() end, function()
        calls[#calls + 1] = "first"
        error("broken handler")
    end))
    local second = c:StartSession(MGNetScriptSession:Create(2, 0, function() end, function()
        calls[#calls + 1] = "second"
    end))
    c:StartReceiver(MGNetScriptReceiver:Create(3, function() calls[#calls + 1] = "push" end))
    T.ok(T.serverWaitRequests(2), "sent")
    local errors = N.handlerErrors(function()
        -- in one piece, so they are dispatched together
        T.serverSend(N.frame(1, first, 2) .. N.frame(2, second, 2) .. N.frame(3, 0, 0))
        T.ok(pump(function() return #calls == 3 end), "all three dispatched")
    end)
    T.eq(table.concat(calls, ","), "first,second,push")
    T.eq(#errors, 1)
    T.ok(errors[1]:find("broken handler", 1, true), errors[1])

    -- the failed session was dropped: its serial answers nobody
    T.serverResponse(1, first, "")
    T.serverPush(3, "")
    T.ok(pump(function() return #calls == 4 end), "the push after")
    T.eq(calls[4], "push")
end)

-- Each writer writes a field, then fails: a wrong argument, error(), and
-- the script's memory running out inside it.
test("a session whose writer raises is not sent, and the next one is answered", function()
    local port = T.serverStart()
    local c = connected(port)
    local writers = {
        { "WriteUInt(nil)", function(s) s:WriteUInt(7) s:WriteUInt(nil) end, "WriteUInt" },
        { "error()", function(s) s:WriteUInt(7) error("the writer broke") end, "the writer broke" },
        { "out of memory", function(s)
            s:WriteUInt(7)
            local hog = {}
            T.scriptMemoryLimit(256 * 1024)
            for i = 1, 1e8 do
                hog[i] = { i }
            end
        end },
    }
    local answers = {}
    for _, case in ipairs(writers) do
        local errors = N.handlerErrors(function()
            T.eq(c:StartSession(MGNetScriptSession:Create(31, 0, case[2], function()
                answers[#answers + 1] = case[1]
            end)), 0, case[1] .. ": StartSession failed")
        end)
        T.scriptMemoryLimit(nil)
        if case[3] then
            T.eq(#errors, 1, case[1] .. ": its error reported once")
            T.ok(tostring(errors[1]):find(case[3], 1, true), tostring(errors[1]))
        end
        -- the next session goes out whole and is answered
        local serial = c:StartSession(MGNetScriptSession:Create(32, 0, function(s) s:WriteUInt(7) s:WriteUInt(8) end,
            function(id, s)
                answers[#answers + 1] = id .. ":" .. s:ReadUInt() .. "," .. s:ReadUInt()
            end))
        T.ok(serial ~= 0, case[1] .. ": the next session is sent")
        T.ok(pump(function() return #answers > 0 end), case[1] .. ": answered")
        T.eq(table.concat(answers, " "), "32:7,8", case[1])
        answers = {}
    end
    -- the server read whole requests only: the three that went out
    local requests = T.serverRequests()
    T.eq(#requests, #writers)
    for _, request in ipairs(requests) do
        T.eq(request.id, 32)
        T.eq(hex(request.body), "07 00 00 00 08 00 00 00")
    end
end)

test("handlers can be run by calling the operations", function()
    local events = {}
    local listener = recordingListener(events)
    listener:OnConnected()
    listener:OnDisconnected()
    T.eq(table.concat(events, ","), "connected,disconnected")

    local seen = {}
    local session = MGNetScriptSession(4, 0, function(s) seen[#seen + 1] = "send " .. s:GetLength() end,
        function(id, s) seen[#seen + 1] = "recv " .. id .. " " .. s:ReadString() end)
    session:OnSend(T.stream("ab"))
    session:OnRecv(4000000000, T.stream("x\0"))
    local receiver = MGNetScriptReceiver(4, function(s) seen[#seen + 1] = "push " .. s:GetLength() end)
    receiver:OnRecv(T.stream("abc"))
    T.eq(table.concat(seen, ","), "send 2,recv -294967296 x,push 3")

    -- the plain classes do nothing
    MGNetSession(1, 2):OnSend(T.stream())
    MGNetSession:new_local(1, 2):OnRecv(1, T.stream())
    T.eq(MGNetReceiver(8):GetRecvMsgType(), 8)
    MGNetReceiver(8):OnRecv(T.stream())

    local dead = T.stream()
    T.drain()
    T.raises(function() session:OnSend(nil) end, "error in function 'OnSend'.")
    T.raises(function() session:OnSend(dead) end, "dead object for argument #2 in function 'OnSend'")
    T.raises(function() receiver:OnRecv(dead) end, "dead object for argument #2 in function 'OnRecv'")
end)

test("bridges want functions", function()
    local f = function() end
    T.raises(function() MGNetScriptSession(1, 2, 3, f) end, "error in function 'new'.")
    T.raises(function() MGNetScriptSession:Create(1, 2, f, nil) end, "error in function 'Create'.")
    T.raises(function() MGNetScriptReceiver:new(1, "f") end, "error in function 'new'.")
    T.raises(function() MGNetScriptConnectionListener:Create(f) end, "error in function 'Create'.")
    T.raises(function() MGNetScriptConnectionListener.Create(f, f) end, "argument #1 is 'function'")
end)

test("sessions and receivers must be objects", function()
    local c = MGNetConnection()
    local dead = MGNetScriptSession:Create(1, 0, function() end, function() end)
    local deadReceiver = MGNetScriptReceiver:Create(1, function() end)
    T.drain()
    T.raises(function() c:StartSession(nil) end, "error in function 'StartSession'.")
    T.raises(function() c:StartSession(dead) end, "dead object for argument #2 in function 'StartSession'")
    T.raises(function() c:StartReceiver(nil) end, "error in function 'StartReceiver'.")
    T.raises(function() c:StartReceiver(deadReceiver) end, "dead object for argument #2 in function 'StartReceiver'")
    local m = MGNetManager()
    m:CreateConnection("")
    T.raises(function() m:StartSession(nil) end, "error in function 'StartSession'.")
    T.raises(function() m:StartSession("", dead) end, "dead object for argument #3 in function 'StartSession'")
    T.raises(function() m:StartReceiver("", nil) end, "error in function 'StartReceiver'.")
    T.raises(function() m:StartReceiver(deadReceiver) end, "dead object for argument #2 in function 'StartReceiver'")
    c:RemoveReceiver(deadReceiver)
    m:RemoveReceiver(deadReceiver)
end)

-- The connection a script owns (made with new_local or by calling the
-- class) is disconnected when it is collected or deleted, so nothing stays
-- scheduled for a connection that is gone.
test("a collected or deleted connection disconnects first", function()
    local port = T.serverStart()
    local events = {}
    local function connectAndForget()
        local c = connected(port, events)
        c:StartSession(MGNetScriptSession:Create(1, 0, function() end, function() events[#events + 1] = "late" end))
    end
    T.serverEcho(false)
    connectAndForget()
    collectgarbage("collect")
    collectgarbage("collect")
    T.eq(table.concat(events, ","), "connected,disconnected")
    T.ok(T.serverWaitGone(1), "the server saw it go")
    T.serverResponse(1, 1, "")
    N.pumpFor(0.05)
    T.eq(#events, 2, "nothing more was dispatched")

    events = {}
    local c = connected(port, events)
    c:delete()
    T.eq(table.concat(events, ","), "connected,disconnected")
    T.ok(T.serverWaitGone(2), "the server saw the second go")
    T.raises(function() c:GetState() end, "invalid 'self' in function 'GetState'")
    N.pumpFor(0.05)
end)

test("a connection deleted by its own listener during the dispatch", function()
    local port = T.serverStart()
    local c = MGNetConnection:new()
    local events = {}
    c:Connect("127.0.0.1", port, MGNetScriptConnectionListener:Create(function()
        events[#events + 1] = "connected"
        c:delete()
    end, function()
        events[#events + 1] = "disconnected"
    end))
    T.ok(pump(function() return #events == 2 end), "connected and gone")
    T.eq(table.concat(events, ","), "connected,disconnected")
    T.ok(T.serverWaitGone(1), "closed")
    N.pumpFor(0.05)
end)

test("the manager reaches connections by name and by default", function()
    local port = T.serverStart()
    local m = MGNetManager:SharedManager()
    T.ok(rawequal(m, MGNetManager:SharedManager()), "one shared manager")
    local c, name = m:CreateConnection("game")
    T.eq(name, "game")
    T.eq(tolua.type(c), "MGNetConnection")
    T.ok(rawequal(m:CreateConnection("game"), c), "the same connection again")
    local got, gotName = m:GetConnection("game")
    T.ok(rawequal(got, c), "found by name")
    T.eq(gotName, "game")
    T.eq(m:GetConnection(), nil, "no default connection yet")
    T.eq(m:SetDefaultConnection("game"), "game")
    T.ok(rawequal(m:GetConnection(), c), "the default")

    local events = {}
    local h, p = m:ConnectConnection("127.0.0.1", port, recordingListener(events))
    T.eq(h, "127.0.0.1")
    T.eq(p, port)
    T.ok(pump(function() return c:GetState() == EMGNetState_Connected end), "connected")
    T.ok(T.serverWaitClients(1), "accepted")

    local answers = {}
    local function session(id)
        return MGNetScriptSession:Create(id, 0, function(s) s:WriteInt(id) end,
            function(_, s) answers[#answers + 1] = s:ReadInt() end)
    end
    local serial, n = m:StartSession("game", session(10))
    T.eq(serial, 1)
    T.eq(n, "game")
    T.eq(m:StartSession(session(20)), 2)
    T.eq(T.pack(m:StartSession(session(30))).n, 1, "the default form echoes nothing")
    local none, missing = m:StartSession("nope", session(40))
    T.eq(none, 0)
    T.eq(missing, "nope")
    T.eq(m:RemoveSession(3), nil)
    T.eq(m:RemoveSession("game", 99), "game")
    T.ok(pump(function() return #answers == 2 end), "two answers")
    T.eq(answers[1] + answers[2], 30)

    local pushes = {}
    local r = MGNetScriptReceiver(5, function(s) pushes[#pushes + 1] = s:ReadString() end)
    T.eq(m:StartReceiver("game", r), "game")
    T.serverPush(5, "one\0")
    T.ok(pump(function() return #pushes == 1 end), "pushed")
    m:RemoveReceiver(r)
    m:StartReceiver(r)
    T.eq(m:RemoveReceiver("game", r), "game")
    T.serverPush(5, "two\0")
    N.pumpFor(0.05)
    T.eq(#pushes, 1)

    -- by name: a connection that is not there does nothing
    T.eq(T.pack(m:ConnectConnection("nope", "127.0.0.1", port, recordingListener(events))).n, 3)
    T.eq(m:DisconnectConnection("nope"), "nope")
    T.eq(m:RemoveConnection("nope"), "nope")

    m:DisconnectConnection()
    T.eq(table.concat(events, ","), "connected,disconnected")
    m:ConnectConnection("game", "127.0.0.1", port, recordingListener(events))
    T.ok(pump(function() return c:GetState() == EMGNetState_Connected end), "again")
    m:RemoveConnection("game")
    T.eq(table.concat(events, ","), "connected,disconnected,connected,disconnected")
    T.eq(m:GetConnection("game"), nil)
    m:SetDefaultConnection("")
end)

test("a private manager lets go of its connections with it", function()
    local port = T.serverStart()
    local m = MGNetManager()
    local c = m:CreateConnection("x")
    local events = {}
    m:ConnectConnection("x", "127.0.0.1", port, recordingListener(events))
    T.ok(pump(function() return c:GetState() == EMGNetState_Connected end), "connected")
    m:delete()
    -- the scheduler still holds the connecting or connected one
    T.eq(c:GetState(), EMGNetState_Connected)
    c:Disconnect()
    T.raises(function() c:GetState() end, "invalid 'self' in function 'GetState'")
    T.eq(table.concat(events, ","), "connected,disconnected")
end)

test("the shared manager's reference is not the script's to delete", function()
    local m = MGNetManager:SharedManager()
    local kept = m:CreateConnection("kept")
    T.raises(function() m:delete() end, "release of a reference the script does not hold in function 'delete'")
    T.ok(rawequal(MGNetManager:SharedManager(), m), "the same manager")
    T.ok(rawequal(m:GetConnection("kept"), kept), "with its connections")
    m:RemoveConnection("kept")
end)

test("the shared manager is nil once purged", function()
    local m = MGNetManager:SharedManager()
    MGNetManager:PurgeSharedManager()
    T.eq(MGNetManager:SharedManager(), nil)
    T.eq(MGNetManager:SharedManager(), nil)
    T.raises(function() m:GetConnection() end, "invalid 'self' in function 'GetConnection'")
end)
