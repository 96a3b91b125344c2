-- Scripts downloading files through MGLib from the HTTP test server, with
-- their file and queue listeners, pumped frame by frame.

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local N = dofile(here .. "NetTestSupport.lua")
local pump = N.pump

local base = T.httpStart()

local function readFile(path)
    local f = io.open(path, "rb")
    if not f then
        return nil
    end
    local data = f:read("*a")
    f:close()
    return data
end

-- A downloader over the server's /files/ into a fresh folder.
local function downloader()
    local d = MGWebFileDownloader()
    local root = T.tempdir()
    T.eq(d:SetWebRoot(base .. "/files/"), base .. "/files/")
    T.eq(d:SetLocalRoot(root), root)
    return d, root
end

test("the test server runs", function()
    T.ok(base ~= nil, "HTTP server started")
end)

test("a downloaded file is what the next look-up of its name finds", function()
    local d, root = downloader()
    local game = T.tempdir()
    T.writefile(game .. "a.txt", "the game's own")
    local fileUtils = CCFileUtils:sharedFileUtils()
    local old = fileUtils:getSearchPaths()
    fileUtils:setSearchPaths({ root, game })
    T.eq(fileUtils:fullPathForFilename("a.txt"), game .. "a.txt", "the game's own")
    local result
    d:AddFile("a.txt", "a.txt", MGWebFileLoadScriptListener:Create(function(_, r) result = r end, false))
    T.ok(pump(function() return result ~= nil end), "the download ended")
    T.eq(result, "success")
    T.eq(fileUtils:fullPathForFilename("a.txt"), root .. "a.txt", "the download over a name looked up")
    T.ok(readFile(root .. "a.txt") ~= "the game's own")
    fileUtils:setSearchPaths(old)
end)

test("queued files reach their listeners and the disk", function()
    local d, root = downloader()
    local results, queue = {}, {}
    local fileListener = MGWebFileLoadScriptListener:Create(function(path, result, err)
        results[#results + 1] = T.pack(path, result, err)
    end, true)
    T.eq(tolua.type(fileListener), "MGWebFileLoadScriptListener")
    T.eq(fileListener:IsNeedErrMsg(), true)
    d:SetListener(MGWebFileLoaderScriptListener:Create(function(who, remaining, succeeded, failed)
        queue[#queue + 1] = { who = who, remaining = remaining, succeeded = succeeded, failed = failed }
    end))

    local added, path, name = d:AddFile("a.txt", "sub/kept.txt", fileListener)
    T.eq(added, true)
    T.eq(path, "a.txt")
    T.eq(name, "sub/kept.txt")
    T.eq(d:AddFile("a.txt", "", nil), false, "already pending")
    T.eq(d:AddFile("b.txt"), true, "the short form: no listener, stored under its path")
    T.eq(d:AddFile("../escape"), true, "queued; refused when its turn comes")
    T.eq(d:GetFileNum(), 3)

    T.ok(pump(function() return d:GetFileNum() == 0 end), "all ended")
    T.eq(#results, 1, "only the file with a listener reports")
    T.eq(results[1].n, 3)
    T.eq(results[1][1], "a.txt")
    T.eq(results[1][2], MGWebFileLoadListener.RESULT_SUCCESS)
    T.eq(results[1][2], "success")
    T.eq(results[1][3], "No error")
    T.eq(readFile(root .. "sub/kept.txt"), "a.txt\n")
    T.eq(readFile(root .. "b.txt"), "b.txt\n")
    T.eq(readFile(root .. "../escape"), nil)

    local succeeded, failed = 0, 0
    for _, q in ipairs(queue) do
        T.ok(rawequal(q.who, d), "the queue listener gets the downloader")
        succeeded = succeeded + q.succeeded
        failed = failed + q.failed
    end
    T.eq(succeeded, 2)
    T.eq(failed, 1)
    T.eq(queue[#queue].remaining, 0)

    d:NotifyQueneUpdated(7, 8)
    T.eq(queue[#queue].succeeded, 7)
    T.eq(queue[#queue].failed, 8)
end)

test("a failed file reports its error text, or nil when none was asked for", function()
    local d = downloader()
    local results = {}
    local function listener(needErrMsg)
        return MGWebFileLoadScriptListener:Create(function(...)
            results[#results + 1] = T.pack(...)
        end, needErrMsg)
    end
    d:AddFile("x", "with-text", listener(true))
    T.ok(pump(function() return #results == 1 end), "first")
    d:SetWebRoot(base .. "/status/")
    d:AddFile("404", "quiet", listener(false))
    T.ok(pump(function() return #results == 2 end), "second")
    T.eq(results[1][2], "success")
    T.eq(results[2][1], "404")
    T.eq(results[2][2], MGWebFileLoadListener.RESULT_FAIL)
    T.eq(results[2].n, 3)
    T.eq(results[2][3], nil)

    d:AddFile("500", "loud", listener(true))
    T.ok(pump(function() return #results == 3 end), "third")
    T.eq(results[3][2], "fail")
    T.eq(type(results[3][3]), "string")
    T.ok(#results[3][3] > 0, "an error text")
end)

test("settings read back, and files can be removed", function()
    local d = downloader()
    T.eq(d:GetSleepTime(), 0)
    d:SetSleepTime(0.5)
    T.eq(d:GetSleepTime(), 0.5)
    d:SetSleepTime(0)
    T.eq(d:GetUpdateNumPerFrame(), 5)
    d:SetUpdateNumPerFrame(-1)
    T.eq(d:GetUpdateNumPerFrame(), 0, "unsigned")
    d:SetUpdateNumPerFrame(2)
    T.eq(d:GetUpdateNumPerFrame(), 2)
    d:SetMaxConnection(1)
    d:SetMaxRetryTimes(0)

    local heard = {}
    d:AddFile("slow/never", "", MGWebFileLoadScriptListener:Create(function(path)
        heard[#heard + 1] = path
    end, false))
    d:AddFile("b.txt", "", MGWebFileLoadScriptListener:Create(function(path)
        heard[#heard + 1] = path
    end, false))
    T.eq(d:RemoveFile("slow/never"), "slow/never")
    T.eq(d:GetFileNum(), 1)
    T.ok(pump(function() return d:GetFileNum() == 0 end), "done")
    T.eq(table.concat(heard, ","), "b.txt")
end)

test("a file removed and added again hears only its own transfer", function()
    local d, root = downloader()
    d:SetMaxRetryTimes(0)
    d:SetWebRoot(base .. "/files/old-")
    local first, second = {}, {}
    d:AddFile("f", "f.bin", MGWebFileLoadScriptListener:Create(function(path, result)
        first[#first + 1] = result
    end, false))
    -- no frames: the first transfer ends, its result not handed out
    local deadline = T.clock() + T.eventDeadline
    while readFile(root .. "f.bin") ~= "old-f\n" and T.clock() < deadline do
        T.sleep(1)
    end
    T.eq(readFile(root .. "f.bin"), "old-f\n", "the first transfer ended")
    d:RemoveFile("f")
    d:SetWebRoot(base .. "/slow/new-")
    T.eq(d:AddFile("f", "f.bin", MGWebFileLoadScriptListener:Create(function(path, result)
        second[#second + 1] = path .. ":" .. result .. ":" .. readFile(root .. "f.bin"):sub(1, 6)
    end, false)), true)
    T.ok(pump(function() return d:GetFileNum() == 0 end), "done")
    N.pumpFor(0.1)
    T.eq(#first, 0, "the removed request hears nothing")
    T.eq(table.concat(second, ","), "f:success:new-f\n", "its own transfer's outcome, once")
    T.eq(#readFile(root .. "f.bin"), 500)
end)

-- A download whose local file is one of the client's own in the writable
-- folder (the save, ...), however the local root reaches it, fails with a
-- line naming the file and writes nothing; the rest of the queue goes on.
test("a download never replaces the save or another file of the engine's", function()
    local writable = CCFileUtils:sharedFileUtils():getWritablePath()
    local defaults = CCUserDefault:sharedUserDefault()
    defaults:setIntegerForKey("coins", 1200)
    defaults:flush()
    T.writefile(writable .. "LocalNotifications.plist", "kept")
    local save = readFile(writable .. "Preferences.plist")
    T.ok(save:find("<integer>1200</integer>", 1, true), "the save holds the coins")
    local link = T.tempdir() .. "to-writable"
    T.eq(os.execute(string.format("ln -s '%s' '%s'", writable, link)), 0)

    for _, root in ipairs({ writable, writable .. "Download/../", link .. "/" }) do
        local d = MGWebFileDownloader()
        d:SetWebRoot(base .. "/files/")
        d:SetLocalRoot(root)
        local heard = {}
        local function listener()
            return MGWebFileLoadScriptListener:Create(function(path, result) heard[path] = result end, false)
        end
        T.eq(d:AddFile("Preferences.plist", "", listener()), true, root)
        T.eq(d:AddFile("update.txt", "", listener()), true)
        T.eq(d:AddFile("schedule", "LocalNotifications.plist", listener()), true)
        T.eq(d:AddFile("damaged", "sub/../Preferences.plist.damaged-2", listener()), true)
        local lines = T.logged(function()
            T.ok(pump(function() return d:GetFileNum() == 0 end), "all ended")
        end)
        T.eq(heard["Preferences.plist"], "fail", root)
        T.eq(heard["schedule"], "fail")
        T.eq(heard["damaged"], "fail")
        T.eq(heard["update.txt"], "success", "the rest of the queue goes on")
        local named = {}
        for _, line in ipairs(lines) do
            local file = line:match('MGWebFileDownloader: [^ ]* failed: "' .. writable:gsub("%p", "%%%0")
                                    .. '([^"]*)" is the engine\'s own file %(.*%); nothing is written for it')
            named[#named + 1] = file or line
        end
        T.eq(table.concat(named, ","), "Preferences.plist,LocalNotifications.plist", root)
        T.eq(readFile(writable .. "Preferences.plist"), save, "the save is unchanged")
        T.eq(readFile(writable .. "LocalNotifications.plist"), "kept")
        T.eq(readFile(writable .. "Preferences.plist.damaged-2"), nil)
        T.eq(readFile(writable .. "update.txt"), "update.txt\n")
        os.remove(writable .. "update.txt")
    end
    CCUserDefault:purgeSharedUserDefault()
    T.eq(CCUserDefault:sharedUserDefault():getIntegerForKey("coins"), 1200, "the game reads its coins")
end)

-- One local file has one pending request, across every downloader of the
-- process (the guide's downloadInto makes one per call): a second request
-- for it (another mirror, under any spelling of it, from this downloader or
-- another) is refused with a line until the first has been heard or
-- removed, so the bytes on disk are always those of the request whose
-- listener heard "success". With results held and three mirrors of
-- different bytes, in one, two or three downloaders, the first mirror's
-- listener hears, and its bytes are the file's.
test("a local file has one pending request, whose bytes are the file's", function()
    local root = T.tempdir()
    T.eq(os.execute(string.format("ln -s '%s' '%salias'", root, root)), 0)
    -- which downloader each mirror's request goes through
    for _, layout in ipairs({ { 1, 1, 1, 1 }, { 1, 2, 2, 1 }, { 1, 2, 3, 3 } }) do
        local where = table.concat(layout, ",")
        local downloaders = {}
        for i = 1, 3 do
            local d = MGWebFileDownloader()
            d:SetWebRoot(base .. "/files/")
            d:SetLocalRoot(root)
            d:SetUpdateNumPerFrame(0)
            d:SetSleepTime(3600) -- results held
            downloaders[i] = d
        end
        local function through(mirror)
            return downloaders[layout[mirror]]
        end
        local function pending()
            return downloaders[1]:GetFileNum() + downloaders[2]:GetFileNum() + downloaders[3]:GetFileNum()
        end
        local function pumpAll()
            for _, d in ipairs(downloaders) do
                d:SetSleepTime(0)
            end
            T.ok(pump(function() return pending() == 0 end), "done " .. where)
            N.pumpFor(0.1)
        end
        local heard = {}
        local function listener()
            return MGWebFileLoadScriptListener:Create(function(path, result)
                heard[#heard + 1] = path .. ":" .. result .. ":" .. tostring(readFile(root .. "update.bin"))
            end, false)
        end
        os.remove(root .. "update.bin")
        T.eq(through(1):AddFile("m1/update.bin", "update.bin", listener()), true, where)
        local added = {}
        local lines = T.logged(function()
            added[1] = through(2):AddFile("m2/update.bin", "update.bin", listener())
            added[2] = through(3):AddFile("m3/update.bin", "./update.bin", listener())
            through(4):SetLocalRoot(root .. "alias/")
            added[3] = through(4):AddFile("m4/update.bin", "update.bin", listener())
            through(4):SetLocalRoot(root)
        end)
        T.eq(added[1], false, "another mirror for the same file " .. where)
        T.eq(added[2], false, "spelt otherwise " .. where)
        T.eq(added[3], false, "through a link " .. where)
        T.eq(#lines, 3, table.concat(lines, "\n"))
        local elsewhere = layout[2] == layout[1] and "" or " of another downloader (web root " .. base .. "/files/)"
        T.ok(lines[1]:find('"m2/update.bin" is not added: its local file ' .. root .. 'update.bin is that of '
                           .. '"m1/update.bin"' .. elsewhere .. ', still pending', 1, true), lines[1])
        T.eq(pending(), 1, where)
        local deadline = T.clock() + T.eventDeadline
        while readFile(root .. "update.bin") == nil and T.clock() < deadline do
            T.sleep(1)
        end
        pumpAll()
        T.eq(table.concat(heard, ","), "m1/update.bin:success:m1/update.bin\n", where)
        T.eq(readFile(root .. "update.bin"), "m1/update.bin\n", where)

        -- heard, or removed: the file is free again
        heard = {}
        T.eq(through(2):AddFile("m2/update.bin", "update.bin", listener()), true, "the first was heard " .. where)
        T.eq(through(2):RemoveFile("m2/update.bin"), "m2/update.bin")
        T.eq(through(3):AddFile("m3/update.bin", "update.bin", listener()), true, "the second was removed " .. where)
        pumpAll()
        T.eq(table.concat(heard, ","), "m3/update.bin:success:m3/update.bin\n", where)
        T.eq(readFile(root .. "update.bin"), "m3/update.bin\n", where)
        downloaders = nil
        collectgarbage("collect")
    end
end)

-- The guide's helper, three mirrors at once with nothing held: the mirrors
-- whose request is refused say so at once, and the one whose listener hears
-- "success" finds its own bytes in the file.
test("three mirrors at once through the guide's helper", function()
    local root = T.tempdir()
    local function downloadInto(webRoot, name, onDone)
        local downloader = MGWebFileDownloader()
        downloader:SetWebRoot(webRoot)
        downloader:SetLocalRoot(root)
        if not downloader:AddFile(name, name, MGWebFileLoadScriptListener:Create(function(path, result, err)
            onDone(path, result == MGWebFileLoadListener.RESULT_SUCCESS, err)
        end, true)) then
            return nil
        end
        return downloader
    end
    for round = 1, 5 do
        os.remove(root .. "update.bin")
        local heard, kept = {}, {}
        for _, mirror in ipairs({ "m1", "m2", "m3" }) do
            kept[mirror] = downloadInto(base .. "/files/" .. mirror .. "/", "update.bin", function(path, ok)
                heard[#heard + 1] = mirror .. ":" .. tostring(ok) .. ":" .. tostring(readFile(root .. path))
            end)
        end
        T.ok(kept.m1 ~= nil and kept.m2 == nil and kept.m3 == nil, "the first mirror's request is the one " .. round)
        T.ok(pump(function() return #heard == 1 end), "heard " .. round)
        N.pumpFor(0.05)
        T.eq(table.concat(heard, ","), "m1:true:m1/update.bin\n", round)
        kept = nil
        collectgarbage("collect")
    end
end)

test("the queue listener can only be replaced through nil", function()
    local d = downloader()
    local f = function() end
    d:SetListener(MGWebFileLoaderScriptListener:Create(f))
    T.raises(function() d:SetListener(MGWebFileLoaderScriptListener:Create(f)) end, "ASSERT FAILED ON LUA EXECUTE")
    d:SetListener(nil)
    d:SetListener(MGWebFileLoaderScriptListener:Create(f))
end)

test("listeners may delete the downloader", function()
    local d = MGWebFileDownloader:new()
    d:SetWebRoot(base .. "/files/")
    d:SetLocalRoot(T.tempdir())
    local heard = 0
    local listener = MGWebFileLoadScriptListener:Create(function()
        heard = heard + 1
        d:delete()
    end, false)
    d:SetUpdateNumPerFrame(0)
    d:AddFile("one", "", listener)
    d:AddFile("two", "", listener)
    T.ok(pump(function() return heard > 0 end), "heard")
    N.pumpFor(0.1)
    T.eq(heard, 1, "the second file ended unreported")
    T.raises(function() d:GetFileNum() end, "invalid 'self' in function 'GetFileNum'")
end)

test("a collected downloader stops its transfers", function()
    local function start()
        local d = downloader()
        d:SetWebRoot(base .. "/")
        d:AddFile("slow/x?chunks=50&delay=20", "x", MGWebFileLoadScriptListener:Create(function()
            error("not heard")
        end, false))
        T.frame()
    end
    start()
    collectgarbage("collect")
    N.pumpFor(0.05)
end)

test("listener calls can be made by scripts", function()
    local seen = {}
    local fileListener = MGWebFileLoadScriptListener:Create(function(...) seen[#seen + 1] = T.pack(...) end, false)
    local p, r, e = fileListener:OnLoadResult("p", "success", "")
    T.eq(p, "p")
    T.eq(r, "success")
    T.eq(e, "")
    T.eq(seen[1][1], "p")
    T.eq(seen[1][3], nil)
    local queueListener = MGWebFileLoaderScriptListener:Create(function(...) seen[#seen + 1] = T.pack(...) end)
    queueListener:OnQueneUpdated(nil, 1, 2, 3)
    T.eq(seen[2].n, 4)
    T.eq(seen[2][1], nil)
    T.eq(seen[2][4], 3)
    T.raises(function() MGWebFileLoadScriptListener:Create(1, true) end, "error in function 'Create'.")
    T.raises(function() MGWebFileLoaderScriptListener:Create(nil) end, "error in function 'Create'.")
end)
