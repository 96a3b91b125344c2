-- A layout's script table view as scripts see it: cells filled for their
-- indexes, recycled while a finger drags the list, highlights, touches, and
-- every handler id given back when the view dies.
local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
CCFileUtils:sharedFileUtils():setSearchPaths({ here })

-- The table layout in a running scene, its events cleared.
local function tableScreen()
    local scene = CCScene:create()
    T.runScene(scene)
    local host = CCNode:create()
    local root = CCNodeManager:SharedManager():CreateNode("layouts/table", scene, host)
    T.ok(root, "the layout is made")
    scene:addChild(root)
    return root, scene
end

local function events(screen)
    local text = table.concat(screen.events or {}, ", ")
    screen.events = {}
    return text
end

test("the view asks for its visible cells once instanced", function()
    local screen = tableScreen()
    local view = screen.table
    T.eq(tolua.type(view), "CCLuaTableView", "type")
    T.eq(view:GetCellNum(), 50, "cells")
    T.eq(events(screen), "update 0 new, update 1 new, update 2 new, update 3 new, update 4 new, update 5 new",
        "the rows in the view, the one at its lower edge too")
    T.eq(tolua.type(screen.cells[0]), "CCTableViewCell", "the cell")
    T.eq(screen.cells[0]:getChildAt(0):getTag(), 3, "made from the template")
    T.ok(screen.scrolls >= 1, "told of the first scroll")
    T.eq(screen.scrolledView, view, "with the view")
end)

test("dragging recycles the rows that leave and fills the new ones with them", function()
    local screen = tableScreen()
    events(screen)
    local first = screen.cells[0]
    -- the view covers the lowest 500 points (250 surface pixels); the finger
    -- moves up 180 pixels, 360 points
    for y = 420, 240, -20 do
        T.touch(y == 420 and "began" or "moved", { 1, 160, y })
    end
    T.touch("ended", { 1, 160, 240 })
    local seen = events(screen)
    T.ok(seen:find("highlight 3 true, highlight 3 false", 1, true), "the touched row lit and went dark: " .. seen)
    for _, part in ipairs({ "remove 0", "remove 1", "remove 2", "update 6 reused", "update 7 reused" }) do
        T.ok(seen:find(part, 1, true), part .. ": " .. seen)
    end
    T.ok(seen:find("remove 0", 1, true) < seen:find("update 6", 1, true), "removed before reuse")
    local back = false
    for i = 6, 8 do
        back = back or screen.cells[i] == first
    end
    T.ok(back, "a recycled cell is the same object")
    for _ = 1, 120 do
        T.frame()
    end
    local after = events(screen)
    T.eq(after:find("touch", 1, true), nil, "a drag is no touch of a cell: " .. after)
end)

test("a tap lights a row and touches it", function()
    local screen = tableScreen()
    events(screen)
    T.touch("began", { 1, 160, 470 })
    T.touch("ended", { 1, 160, 470 })
    T.eq(events(screen), "highlight 4 true, highlight 4 false, touch 4", "the lowest visible row")
    screen.table:luaScrollViewDidZoom(screen.table)
    T.eq(events(screen), "zoom CCLuaTableView", "zoom only when a script calls it")
end)

test("every handler id is given back when the view dies", function()
    T.runScene(CCScene:create())
    T.frame()
    T.drain()
    collectgarbage("collect")
    local before = T.handlerCount()
    local screen, scene = tableScreen()
    T.eq(T.handlerCount(), before + 6, "six handlers")
    screen:removeFromParentAndCleanup(true)
    screen = nil
    T.drain()
    T.eq(T.handlerCount(), before, "all released")
end)
