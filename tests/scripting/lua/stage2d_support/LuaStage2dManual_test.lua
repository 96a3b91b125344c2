local T = testkit

local fileUtils = CCFileUtils:sharedFileUtils()

test("getFileData returns the whole file, zero bytes included, or nil", function()
    local dir = T.tempdir()
    local bytes = "a\0b\0\0c" .. string.rep("\255", 3)
    T.writefile(dir .. "blob.bin", bytes)
    T.writefile(dir .. "empty.bin", "")
    T.eq(fileUtils:getFileData(dir .. "blob.bin"), bytes, "bytes")
    T.eq(fileUtils:getFileData(dir .. "empty.bin"), "", "an empty file")
    T.eq(fileUtils:getFileData(dir .. "missing.bin"), nil, "a missing file")
    T.eq(fileUtils:getFileData(dir), nil, "a folder")
end)

test("search paths go in and out as tables; numbers count as text", function()
    local old = fileUtils:getSearchPaths()
    local dir = T.tempdir()
    fileUtils:setSearchPaths({ dir, 7 })
    local paths = table.concat(fileUtils:getSearchPaths(), "|")
    local first = string.find(paths, dir, 1, true)
    local second = string.find(paths, "7", (first or 0) + #dir, true)
    T.ok(first and second, "both paths in order, the number as its text: " .. paths)
    fileUtils:setSearchPaths(old)
end)

test("the hand-written functions report bad arguments in tolua++'s form", function()
    T.raises(function() fileUtils:getFileData() end, "error in function 'getFileData'.")
    T.raises(function() fileUtils:getFileData("a", "b") end, "'[no object]' expected")
    T.raises(function() fileUtils.getFileData(nil, "a") end, "invalid 'self' in function 'getFileData'")
    T.raises(function() fileUtils.getSearchPaths(nil) end, "invalid 'self' in function 'getSearchPaths'")
    T.raises(function() fileUtils:setSearchPaths("dir") end, "invalid paths in function 'setSearchPaths'")
    T.raises(function() fileUtils:setSearchPaths({ "ok", {} }) end, "invalid path[i] in function 'setSearchPaths'")
    T.raises(function() fileUtils:setSearchPaths({}, 1) end, "error in function 'setSearchPaths'.")
    T.raises(function() fileUtils:getSearchPaths(1) end, "error in function 'getSearchPaths'.")
end)

-- A fresh folder inside the writable folder, where scripts may delete.
local writableCount = 0
local function writableDir()
    writableCount = writableCount + 1
    local dir = fileUtils:getWritablePath() .. "manual" .. writableCount .. "/"
    fileUtils:createDirectories(dir)
    return dir
end

test("file helpers give failure results instead of errors", function()
    local dir = writableDir()
    T.writefile(dir .. "a.txt", "12345")
    T.eq(fileUtils:getFileSize(dir .. "a.txt"), 5, "size")
    T.eq(fileUtils:getFileSize(dir .. "none.txt"), -1, "size of a missing file")

    T.eq(fileUtils:setLastWriteTime(dir .. "a.txt", 1500000000.9), true, "set time")
    local ok, time = fileUtils:getLastWriteTime(dir .. "a.txt")
    T.eq(ok, true, "read time")
    T.eq(time, 1500000000, "whole seconds")
    ok, time = fileUtils:getLastWriteTime(dir .. "none.txt", 42)
    T.eq(ok, false, "time of a missing file")
    T.eq(time, 42, "the time is left as it was")
    T.eq(fileUtils:setLastWriteTime(dir .. "none.txt", 1), false, "set time of a missing file")

    T.eq(fileUtils:renameFile(dir .. "a.txt", dir .. "b.txt"), true, "rename")
    T.eq(fileUtils:renameFile(dir .. "a.txt", dir .. "c.txt"), false, "rename a missing file")
    T.eq(fileUtils:removeFile(dir .. "b.txt"), true, "remove")
    T.eq(fileUtils:removeFile(dir .. "b.txt"), false, "remove again")

    T.eq(fileUtils:createDirectory(dir .. "x/y"), false, "a folder whose parent is missing")
    T.eq(fileUtils:createDirectories(dir .. "x/y"), true, "with its parents")
    T.eq(fileUtils:createDirectories(dir .. "x/y"), false, "again")
    T.eq(fileUtils:createDirectory(dir .. "x/y"), false, "one that exists")
    T.eq(fileUtils:removeDirectory(dir .. "x"), true, "remove a tree")
    T.eq(T.exists(dir .. "x"), false, "gone")
    T.eq(fileUtils:unzipFile(dir .. "none.zip", dir), false, "unzip a missing archive")
end)

test("removeDirectory refuses the current folder, its ancestors and the root", function()
    -- the driver runs scripts in a scratch folder; this one must survive
    local dir = T.tempdir()
    T.writefile(dir .. "keep/file.txt", "kept")
    T.writefile("here.txt", "kept")
    for _, refused in ipairs({ "", ".", "..", "/", "./", "//", "/.", ".//", "a/..", "../..", "/tmp/.." }) do
        T.eq(fileUtils:removeDirectory(refused), false, "remove " .. string.format("%q", refused))
    end
    T.ok(T.exists("here.txt"), "the current folder's files are still there")
    T.ok(T.exists(dir .. "keep/file.txt"), "other files are still there")
end)

-- Scripts delete only inside the writable folder, judged where a name really
-- leads: after "..", through links of the folders on the way, with the link
-- itself removed rather than what it points to.
test("removal outside the writable folder is refused and logged", function()
    local writable = fileUtils:getWritablePath()
    local outside = T.tempdir()
    local dir = writableDir()
    T.writefile(outside .. "victim.txt", "kept")
    T.writefile(outside .. "tree/leaf.txt", "kept")
    T.writefile("beside.txt", "kept") -- the working folder holds the writable one
    T.eq(os.execute(string.format("ln -s '%s' '%slink'", outside, dir)), 0, "a link pointing outside")

    local refused = {
        { "removeFile", writable .. "../beside.txt" },
        { "removeFile", dir .. "../../beside.txt" },
        { "removeFile", outside .. "victim.txt" },
        { "removeFile", dir .. "link/victim.txt" },
        { "removeFile", "beside.txt" },
        { "removeDirectory", outside .. "tree" },
        { "removeDirectory", dir .. "link/tree" },
        { "removeDirectory", dir .. "link/." },
        { "removeDirectory", writable .. "../" },
        { "removeDirectory", writable },
        { "removeDirectory", dir .. ".." },
        { "removeDirectory", "." },
    }
    for _, case in ipairs(refused) do
        local method, path = case[1], case[2]
        local result
        local lines = T.logged(function() result = fileUtils[method](fileUtils, path) end)
        T.eq(result, false, method .. " " .. path)
        local logged = false
        for _, line in ipairs(lines) do
            logged = logged or (line:find(method .. ": refused to remove", 1, true) ~= nil
                                and line:find("not inside the writable folder", 1, true) ~= nil)
        end
        T.ok(logged, method .. " " .. path .. " is logged")
    end
    T.eq(T.exists(outside .. "victim.txt"), true)
    T.eq(T.exists(outside .. "tree/leaf.txt"), true)
    T.eq(T.exists("beside.txt"), true)
    T.eq(T.exists(dir .. "link/victim.txt"), true, "the link is still there")

    -- inside, removal works as before, through any spelling
    T.writefile(dir .. "a/b.txt", "x")
    T.writefile(dir .. "c.txt", "x")
    T.eq(fileUtils:removeFile(dir .. "a/../c.txt"), true)
    T.eq(T.exists(dir .. "c.txt"), false)
    T.eq(fileUtils:removeDirectory(dir .. "a/"), true)
    T.eq(T.exists(dir .. "a"), false)
    -- a link inside goes as a link: what it points to stays
    T.eq(fileUtils:removeDirectory(dir .. "link/"), true)
    T.eq(T.exists(dir .. "link"), false)
    T.eq(T.exists(outside .. "tree/leaf.txt"), true)
    T.eq(T.exists(outside .. "victim.txt"), true)
end)

-- Renames and unpacking are held to the writable folder the same way: a
-- rename's two names, an archive's folder.
test("renaming and unpacking outside the writable folder are refused and logged", function()
    local writable = fileUtils:getWritablePath()
    local outside = T.tempdir()
    local dir = writableDir()
    T.writefile(outside .. "victim.txt", "theirs")
    T.writefile(dir .. "mine.txt", "mine")
    T.writefile(dir .. "pack.zip", "not read: the folder is refused first")
    T.eq(os.execute(string.format("ln -s '%s' '%slink'", outside, dir)), 0, "a link pointing outside")

    local refused = {
        { "renameFile", { dir .. "mine.txt", outside .. "victim.txt" }, outside .. "victim.txt",
          "is not inside the writable folder" },
        { "renameFile", { dir .. "mine.txt", dir .. "link/victim.txt" }, dir .. "link/victim.txt",
          "is not inside the writable folder" },
        { "renameFile", { outside .. "victim.txt", dir .. "taken.txt" }, outside .. "victim.txt",
          "is not inside the writable folder" },
        { "renameFile", { dir .. "mine.txt", writable .. "../beside.txt" }, writable .. "../beside.txt",
          "is not inside the writable folder" },
        { "unzipFile", { dir .. "pack.zip", outside }, outside, "is not one inside the writable folder" },
        { "unzipFile", { dir .. "pack.zip", dir .. "link" }, dir .. "link", "is not one inside the writable folder" },
    }
    for _, case in ipairs(refused) do
        local method, args, named, why = case[1], case[2], case[3], case[4]
        local result, first, second
        local lines = T.logged(function() result, first, second = fileUtils[method](fileUtils, args[1], args[2]) end)
        local what = method .. " " .. args[1] .. " " .. args[2]
        T.eq(result, false, what)
        T.eq(first, args[1], "the paths as given come back")
        T.eq(second, args[2])
        local logged = false
        for _, line in ipairs(lines) do
            logged = logged or (line:find(method .. ": refused", 1, true) ~= nil
                                and line:find('"' .. named .. '" ' .. why, 1, true) ~= nil)
        end
        T.ok(logged, what .. " is logged: " .. table.concat(lines, "\n"))
    end
    T.eq(fileUtils:getFileData(outside .. "victim.txt"), "theirs")
    T.eq(fileUtils:getFileData(dir .. "mine.txt"), "mine")
    T.eq(T.exists(dir .. "taken.txt"), false)
end)

-- The client's own files in the writable folder are never content: an
-- update unpacked into the writable folder (however its folder is spelt,
-- through a link too) leaves out the entries over them with a line naming
-- each, extracts the rest and answers false; the file helpers and a saved
-- picture refuse them. The save keeps its bytes and the game its coins.
test("an archive or a file helper never writes the save or the engine's other files", function()
    local writable = fileUtils:getWritablePath()
    local defaults = CCUserDefault:sharedUserDefault()
    defaults:setIntegerForKey("coins", 1200)
    defaults:flush()
    local own = { "Preferences.plist", "Preferences.plist.damaged", "Preferences.plist.damaged-2",
                  "UserDefault.xml", "LocalNotifications.plist" }
    for i = 2, #own do
        T.writefile(writable .. own[i], "kept " .. own[i])
    end
    local kept = {}
    for _, name in ipairs(own) do
        kept[name] = fileUtils:getFileData(writable .. name)
    end
    T.ok(kept["Preferences.plist"]:find("<integer>1200</integer>", 1, true), "the save holds the coins")
    local function unchanged(what)
        for _, name in ipairs(own) do
            T.eq(fileUtils:getFileData(writable .. name), kept[name], what .. ": " .. name)
        end
    end

    -- a game's update, and one holding every file of the engine's
    local emptySave = '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                      .. "<key>coins</key><integer>0</integer></dict></plist>\n"
    local update = T.tempdir() .. "update.zip"
    T.writezip(update, { { "readme.txt", "new readme" }, { "Preferences.plist", emptySave },
                         { "levels/1.txt", "level one" } })
    local every = T.tempdir() .. "every.zip"
    T.writezip(every, {
        { "readme.txt", "new readme" },
        { "Preferences.plist", emptySave },
        { "Preferences.plist.damaged-2", "theirs" },
        { "UserDefault.xml", "<userDefaultRoot/>" },
        { "LocalNotifications.plist", "theirs" },
        { "Preferences.plist.damaged/", "" },
        { "Preferences.plist.damaged/inside.txt", "theirs" },
        { "levels/1.txt", "level one" },
    })
    local archives = {
        { update, "Preferences.plist" },
        { every, "Preferences.plist,Preferences.plist.damaged-2,UserDefault.xml,LocalNotifications.plist,"
                 .. "Preferences.plist.damaged/,Preferences.plist.damaged/inside.txt" },
    }
    T.eq(os.execute(string.format("ln -s '%s' '%sloop'", writable, writable)), 0, "a link to the writable folder")
    fileUtils:createDirectory(writable .. "sub")
    for _, folder in ipairs({ writable, writable .. "sub/..", writable .. "loop", writable .. "loop/" }) do
        for _, case in ipairs(archives) do
            local archive, expected = case[1], case[2]
            local what = archive .. " into " .. folder
            local result
            local lines = T.logged(function() result = fileUtils:unzipFile(archive, folder) end)
            T.eq(result, false, what)
            unchanged(what)
            T.eq(fileUtils:getFileData(writable .. "readme.txt"), "new readme", "the rest is extracted: " .. what)
            T.eq(fileUtils:getFileData(writable .. "levels/1.txt"), "level one")
            local refused = {}
            for _, line in ipairs(lines) do
                local entry, named =
                    line:match('unzipFile: refused entry "([^"]*)" of [^:]*: "([^"]*)" is the engine\'s own file')
                if entry then
                    refused[#refused + 1] = entry
                    T.ok(line:find("nothing is written for it", 1, true), line)
                    T.eq(named:sub(1, #writable), writable, "named where it is: " .. line)
                end
            end
            T.eq(table.concat(refused, ","), expected, "each refused entry is named: " .. table.concat(lines, "\n"))
            T.eq(#lines, #refused, table.concat(lines, "\n"))
            fileUtils:removeFile(writable .. "readme.txt")
            fileUtils:removeDirectory(writable .. "levels")
        end
    end

    -- the file helpers
    T.writefile(writable .. "other.plist", "theirs")
    local refused = {
        { "renameFile", { writable .. "other.plist", writable .. "Preferences.plist" }, "Preferences.plist" },
        { "renameFile", { writable .. "other.plist", writable .. "loop/UserDefault.xml" }, "UserDefault.xml" },
        { "renameFile", { writable .. "Preferences.plist", writable .. "moved.plist" }, "Preferences.plist" },
        { "removeFile", { writable .. "Preferences.plist.damaged" }, "Preferences.plist.damaged" },
        { "removeFile", { writable .. "sub/../LocalNotifications.plist" }, "LocalNotifications.plist" },
        { "createDirectory", { writable .. "Preferences.plist.damaged-3" }, "Preferences.plist.damaged-3" },
        { "createDirectories", { writable .. "loop/Preferences.plist.damaged-4/x" }, "Preferences.plist.damaged-4" },
    }
    for _, case in ipairs(refused) do
        local method, args, named = case[1], case[2], case[3]
        local result
        local lines = T.logged(function() result = fileUtils[method](fileUtils, unpack(args)) end)
        local what = method .. " " .. table.concat(args, " ")
        T.eq(result, false, what)
        T.eq(#lines, 1, what .. ": " .. table.concat(lines, "\n"))
        T.ok(lines[1] and lines[1]:find(method .. ": refused", 1, true)
             and lines[1]:find('"' .. writable .. named .. '" is the engine\'s own file', 1, true),
             what .. ": " .. tostring(lines[1]))
    end
    T.eq(T.exists(writable .. "moved.plist"), false)
    T.eq(T.exists(writable .. "Preferences.plist.damaged-3"), false)
    T.eq(T.exists(writable .. "Preferences.plist.damaged-4"), false)
    T.eq(fileUtils:getFileData(writable .. "other.plist"), "theirs")

    -- a picture saved over the save
    local texture = CCRenderTexture:create(4, 4)
    local lines = T.logged(function()
        T.eq(texture:saveToFile("Preferences.plist", kCCImageFormatPNG), false, "a picture over the save")
    end)
    T.ok(lines[1] and lines[1]:find("is the engine's own file (the saved values)", 1, true), tostring(lines[1]))
    unchanged("the file helpers and the picture")

    CCUserDefault:purgeSharedUserDefault()
    T.eq(CCUserDefault:sharedUserDefault():getIntegerForKey("coins"), 1200, "the game reads its coins")
    os.remove(writable .. "loop")
end)
