-- A game updating its files while it runs: whatever the engine puts under a
-- name already made from (a download, an unzip, a rename) or takes away (a
-- removal) is what the next making under that name shows, for every kind
-- of file a cache keeps what it made from.

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local N = dofile(here .. "bindings/MGLib/NetTestSupport.lua")

local fileUtils = CCFileUtils:sharedFileUtils()
local base = T.httpStart()

local function readFile(path)
    local f = assert(io.open(path, "rb"))
    local data = f:read("*a")
    f:close()
    return data
end

local pngDir = T.tempdir()
-- The bytes of a white PNG of w x h pixels.
local function png(w, h)
    local path = pngDir .. w .. "x" .. h .. ".png"
    T.solidPng(path, w, h, 255, 255, 255)
    return readFile(path)
end

-- Each kind: the files of version v (name -> bytes) and what a making
-- under the name shows of it, which tells the versions apart.
local kinds = {
    {
        name = "picture",
        files = function(v) return { ["u/pic.png"] = png(4 + 4 * v, 2) } end,
        shown = function() return CCSprite:create("u/pic.png"):getContentSize().width end,
        expected = function(v) return 4 + 4 * v end,
    },
    {
        name = "layout",
        files = function(v) return { ["u/lay.xml"] = '<UI><Node tag="' .. (10 + v) .. '"/></UI>' } end,
        shown = function() return CCNodeManager:SharedManager():CreateNode("u/lay"):getTag() end,
        expected = function(v) return 10 + v end,
    },
    {
        -- a layout that inherits the updated one and is not updated itself
        name = "inheriting layout",
        files = function(v) return { ["u/base.xml"] = '<UI><Node tag="' .. (20 + v) .. '"/></UI>' } end,
        shown = function() return CCNodeManager:SharedManager():CreateNode("u/derived"):getTag() end,
        expected = function(v) return 20 + v end,
    },
    {
        name = "bitmap font",
        files = function(v)
            local advance = 4 + 2 * v
            return {
                ["u/font.fnt"] = "info face=\"t\" size=8 padding=0,0,0,0\n" ..
                    "common lineHeight=8 base=8 scaleW=16 scaleH=16 pages=1\n" ..
                    "page id=0 file=\"font.png\"\n" ..
                    "char id=65 x=0 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=" .. advance .. " page=0\n",
                ["u/font.png"] = png(16, 16),
            }
        end,
        shown = function() return CCLabelBMFont:create("AA", "u/font.fnt"):getContentSize().width end,
        -- two advances
        expected = function(v) return 2 * (4 + 2 * v) end,
    },
    {
        name = "sprite sheet",
        files = function(v)
            local w = 2 + 2 * v
            return {
                ["u/sheet.plist"] = '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>' ..
                    "<key>frames</key><dict><key>cell</key><dict>" ..
                    "<key>frame</key><string>{{0,0},{" .. w .. ",2}}</string>" ..
                    "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>" ..
                    "<key>sourceSize</key><string>{" .. w .. ",2}</string></dict></dict>" ..
                    "<key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>\n",
                ["u/sheet.png"] = png(w, 2),
            }
        end,
        shown = function()
            CCSpriteFrameCache:sharedSpriteFrameCache():addSpriteFramesWithFile("u/sheet.plist")
            return CCSprite:createWithSpriteFrameName("cell"):getContentSize().width
        end,
        expected = function(v) return 2 + 2 * v end,
    },
    {
        name = "model",
        files = function(v) return { ["u/mod.xml"] = '<Root><Model name="m' .. v .. '"/></Root>' } end,
        shown = function() return CCModelManager:SharedManager():CreateModel("u/mod"):GetName() end,
        expected = function(v) return "m" .. v end,
    },
    {
        name = "time line",
        files = function(v) return { ["u/line.xml"] = '<Root fps="10"><TimeLine duration="' .. (10 * (v + 1)) ..
            '"/></Root>' } end,
        shown = function() return CCATimeLineManager:SharedManager():CreateTimeLine("u/line"):GetDuration() end,
        expected = function(v) return v + 1 end,
    },
}

-- How each writer puts version v of a kind's files into the download
-- folder, through the engine.
local staging = T.tempdir()
local writers = {
    {
        name = "a download",
        put = function(download, files)
            local d = MGWebFileDownloader()
            d:SetWebRoot(base .. "/disk?path=" .. staging)
            d:SetLocalRoot(download)
            local pending = 0
            for name, bytes in pairs(files) do
                T.writefile(staging .. name, bytes)
                pending = pending + 1
                d:AddFile(name, name, MGWebFileLoadScriptListener:Create(function(_, result)
                    T.eq(result, "success", name .. " downloaded")
                    pending = pending - 1
                end, false))
            end
            T.ok(N.pump(function() return pending == 0 end, 60), "the downloads ended")
        end,
    },
    {
        name = "an unzip",
        put = function(download, files)
            local entries = {}
            for name, bytes in pairs(files) do
                entries[#entries + 1] = { name, bytes }
            end
            T.ok(T.writezip(staging .. "update.zip", entries), "archive written")
            T.eq(fileUtils:unzipFile(staging .. "update.zip", download), true, "unzipped")
        end,
    },
    {
        name = "a rename",
        put = function(download, files)
            for name, bytes in pairs(files) do
                -- written beside it first, under a name nothing made from
                T.writefile(download .. name .. ".part", bytes)
                T.eq(fileUtils:renameFile(download .. name .. ".part", download .. name), true, "renamed")
            end
        end,
    },
}

local function check(kind, v, what)
    local ok, shown = pcall(kind.shown)
    T.ok(ok, kind.name .. " " .. what .. ": made (" .. tostring(shown) .. ")")
    if type(shown) == "number" then
        T.near(shown, kind.expected(v), 1e-4, kind.name .. " " .. what)
    else
        T.eq(shown, kind.expected(v), kind.name .. " " .. what)
    end
end

-- The game's own version 0; the writer's 1 over it, then 2 over that (a
-- name already made from); removed, the game's own again; downloaded anew,
-- 3.
for _, writer in ipairs(writers) do
    for _, kind in ipairs(kinds) do
        test(kind.name .. " updated by " .. writer.name .. ": the next making shows the update", function()
            T.ok(base ~= nil, "HTTP server started")
            local game = T.tempdir()
            local download = fileUtils:getWritablePath() .. "Download/"
            fileUtils:removeDirectory(download)
            fileUtils:createDirectories(download)
            local old = fileUtils:getSearchPaths()
            fileUtils:setSearchPaths({ download, game })
            T.writefile(game .. "u/derived.xml", '<UI><Node inherit="base"/></UI>')
            for name, bytes in pairs(kind.files(0)) do
                T.writefile(game .. name, bytes)
            end
            check(kind, 0, "the game's own")
            writer.put(download, kind.files(1))
            check(kind, 1, "the first update, over the game's own")
            writer.put(download, kind.files(2))
            check(kind, 2, "the second update, over the first")
            for name in pairs(kind.files(2)) do
                T.eq(fileUtils:removeFile(download .. name), true, "removed " .. name)
            end
            check(kind, 0, "the update removed")
            writers[1].put(download, kind.files(3))
            check(kind, 3, "downloaded after the removal")
            fileUtils:setSearchPaths(old)
            fileUtils:removeDirectory(download)
        end)
    end
end

test("a sprite holding a picture made before an update keeps it", function()
    local download = fileUtils:getWritablePath() .. "Download/"
    fileUtils:createDirectories(download)
    local old = fileUtils:getSearchPaths()
    fileUtils:setSearchPaths({ download })
    writers[2].put(download, { ["kept.png"] = png(6, 2) })
    local before = CCSprite:create("kept.png")
    local scene = CCScene:create()
    scene:addChild(before)
    T.runScene(scene)
    writers[2].put(download, { ["kept.png"] = png(10, 2) })
    T.eq(CCSprite:create("kept.png"):getTexture():getPixelsWide(), 10, "the update")
    T.frames(2)
    T.eq(before:getTexture():getPixelsWide(), 6, "the sprite's own, still alive")
    fileUtils:setSearchPaths(old)
    fileUtils:removeDirectory(download)
end)
