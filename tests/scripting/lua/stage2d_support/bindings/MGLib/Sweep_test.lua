-- Every function of the networking library answers nil and wrong-typed
-- arguments, and a dead or missing self, with a result or a script error.

local T = testkit

local f = function() end

-- A downloader whose transfers go nowhere (nothing listens on port 9) and
-- land, if at all, in a folder of its own.
local function quietDownloader()
    local d = MGWebFileDownloader()
    d:SetWebRoot("http://127.0.0.1:9/")
    d:SetLocalRoot(T.tempdir())
    return d
end

-- Method names of each class, with an object to call them on. "delete",
-- "new" (whose objects nobody owns) and the purge of the shared manager are
-- left out.
local function methodCases()
    return {
        { MGNetStream, T.stream("\1\2\3\4\5\6\7\8abc\0"), { "GetBuffer", "SetBuffer", "GetLength", "GetLeftLength",
            "GetPos", "SetPos", "ReadInt", "ReadUInt", "ReadInt64", "ReadShort", "ReadUShort", "ReadChar",
            "ReadUChar", "ReadFloat", "ReadDouble", "WriteInt", "WriteUInt", "WriteInt64", "WriteShort",
            "WriteUShort", "WriteChar", "WriteUChar", "WriteFloat", "WriteDouble", "ReadString", "WriteString",
            "ReadStream", "WriteStream", "Read", "Write", "ReadType", "WriteType", "ReadArray", "WriteArray" } },
        { MGNetSession, MGNetSession(1, 2), { "OnSend", "OnRecv" } },
        { MGNetReceiver, MGNetReceiver(1), { "GetRecvMsgType", "OnRecv" } },
        { MGNetManager, MGNetManager(), { "CreateConnection", "RemoveConnection", "SetDefaultConnection",
            "ConnectConnection", "DisconnectConnection", "GetConnection", "StartSession", "RemoveSession",
            "StartReceiver", "RemoveReceiver" } },
        { MGNetConnectionListener, MGNetScriptConnectionListener(f, f), { "OnConnected", "OnDisconnected" } },
        { MGNetConnection, MGNetConnection(), { "GetState", "Connect", "Disconnect", "StartSession",
            "RemoveSession", "StartReceiver", "RemoveReceiver" } },
        { MGNetSession, MGNetScriptSession(1, 2, f, f), { "OnSend", "OnRecv" } },
        { MGNetReceiver, MGNetScriptReceiver(1, f), { "GetRecvMsgType", "OnRecv" } },
        { MGWebFileLoaderListener, MGWebFileLoaderScriptListener:Create(f), { "OnQueneUpdated" } },
        { MGWebFileLoadListener, MGWebFileLoadScriptListener:Create(f, true), { "IsNeedErrMsg", "OnLoadResult" } },
        { MGWebFileDownloader, quietDownloader(), { "SetWebRoot", "SetLocalRoot", "SetMaxConnection",
            "SetMaxRetryTimes", "SetSleepTime", "GetSleepTime", "SetListener", "SetUpdateNumPerFrame",
            "GetUpdateNumPerFrame", "AddFile", "RemoveFile", "NotifyQueneUpdated", "GetFileNum" } },
    }
end

-- Class functions and constructors whose objects are collected or
-- autoreleased.
local classCases = {
    { MGNetStream, { "SizeOf" } },
    { MGNetSession, { "new_local", ".call" } },
    { MGNetReceiver, { "new_local", ".call" } },
    { MGNetManager, { "new_local", ".call", "SharedManager" } },
    { MGNetConnection, { "new_local", ".call" } },
    { MGNetScriptConnectionListener, { "new_local", ".call", "Create" } },
    { MGNetScriptSession, { "new_local", ".call", "Create" } },
    { MGNetScriptReceiver, { "new_local", ".call", "Create" } },
    { MGWebFileDownloader, { "new_local", ".call" } },
    { MGWebFileLoadScriptListener, { "Create" } },
    { MGWebFileLoaderScriptListener, { "Create" } },
}

test("methods answer bad argument lists", function()
    local total = 0
    for _, case in ipairs(methodCases()) do
        local class, object, names = case[1], case[2], case[3]
        local calls, raised = T.sweep(class, names, 4, object)
        T.ok(raised > 0, tolua.type(object) .. ": some calls raised")
        total = total + calls
        T.frame()
    end
    T.ok(total > 3000, "calls made: " .. total)
    -- whatever the connections started, a few frames later is quiet
    for _ = 1, 5 do
        T.frame()
    end
    collectgarbage("collect")
end)

test("class functions and constructors answer bad argument lists", function()
    for _, case in ipairs(classCases) do
        local calls, raised = T.sweep(case[1], case[2], 5)
        T.ok(raised > 0 and raised <= calls, "some calls raised")
        -- with an instance or nothing in place of the class table, all raise
        calls, raised = T.sweep(case[1], case[2], 2, false)
        T.eq(raised, calls)
    end
    collectgarbage("collect")
end)

local withoutArguments = { GetLength = true, GetRecvMsgType = true, GetConnection = true, GetState = true,
    GetFileNum = true, OnConnected = true, IsNeedErrMsg = true }

test("methods refuse a missing or dead self without reaching native code", function()
    local dead = {}
    dead.MGNetStream = T.stream()
    dead.MGNetScriptSession = MGNetScriptSession:Create(1, 2, f, f)
    dead.MGNetScriptReceiver = MGNetScriptReceiver:Create(1, f)
    dead.MGNetScriptConnectionListener = MGNetScriptConnectionListener:Create(f, f)
    dead.MGWebFileLoadScriptListener = MGWebFileLoadScriptListener:Create(f, true)
    dead.MGWebFileLoaderScriptListener = MGWebFileLoaderScriptListener:Create(f)
    T.drain()
    for _, class in ipairs({ MGNetManager, MGNetConnection, MGWebFileDownloader }) do
        local object = class:new()
        object:delete()
        dead[tolua.type(object)] = object
    end
    local deadFor = {
        MGNetSession = dead.MGNetScriptSession,
        MGNetReceiver = dead.MGNetScriptReceiver,
        MGNetConnectionListener = dead.MGNetScriptConnectionListener,
        MGWebFileLoaderListener = dead.MGWebFileLoaderScriptListener,
        MGWebFileLoadListener = dead.MGWebFileLoadScriptListener,
    }
    for _, case in ipairs(methodCases()) do
        local class, object, names = case[1], case[2], case[3]
        local name = tolua.type(object)
        local corpse = deadFor[name] or dead[name]
        T.ok(corpse ~= nil, "a dead " .. name)
        for _, self in ipairs({ corpse, false, 0 }) do
            local calls, raised = T.sweep(class, names, 1, self)
            T.eq(raised, calls, name .. " with self " .. tostring(self))
        end
        for _, method in ipairs(names) do
            if withoutArguments[method] then
                T.raises(function() object[method](corpse) end, "invalid 'self' in function '" .. method .. "'")
            end
        end
    end
    for _, name in ipairs({ "MGNetManager", "MGNetConnection", "MGWebFileDownloader" }) do
        T.raises(function() dead[name]:delete() end, "invalid 'self' in function 'delete'")
    end
    collectgarbage("collect")
end)
