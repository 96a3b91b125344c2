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
