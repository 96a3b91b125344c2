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

test("a row held while the list reloads with fewer rows: the touch is cancelled, no row outside the list", function()
    local screen = tableScreen()
    local view = screen.table
    local phases = {}
    view:registerScriptTouchHandler(function(phase)
        phases[#phases + 1] = phase
        return true
    end)
    events(screen)
    T.touch("began", { 1, 160, 470 })
    T.eq(events(screen), "highlight 4 true", "the lowest visible row lit")
    -- the server's new list has three rows
    view:SetCellNum(3)
    view:reloadData()
    T.touch("ended", { 1, 160, 470 })
    local seen = events(screen)
    T.ok(seen:find("highlight 4 false", 1, true), "the row went dark while it was row 4: " .. seen)
    T.eq(seen:find("touch", 1, true), nil, "no row touched: " .. seen)
    -- (a cell recycled as the list is counted anew reads no row: which item
    -- its row holds now only the game knows)
    for what, idx in seen:gmatch("(%a+) (%d+)") do
        T.ok(tonumber(idx) < 50 or what == "remove" and idx == "4294967295", "only rows of the list: " .. seen)
    end
    -- (0 began, 2 ended, 3 cancelled)
    T.eq(table.concat(phases, " "), "0 3", "the touch heard cancelled")

    -- the list of three takes the next tap
    T.touch("began", { 1, 160, 470 })
    T.touch("ended", { 1, 160, 470 })
    seen = events(screen)
    T.eq(seen:find("4294967295", 1, true), nil, seen)
    T.eq(table.concat(phases, " "), "0 3 0 2", "the next tap")
end)

-- A script list of `count` rows of 100 over the lowest 500 points of a
-- running scene, the first at the top, not yet filled.
local function rowsOnStage(count)
    local scene = CCScene:create()
    T.runScene(scene)
    local view = CCLuaTableView:create()
    view:setViewSize(CCSize(640, 500))
    view:SetCellSize(640, 100)
    view:setVerticalFillOrder(kCCTableViewFillTopDown)
    view:SetCellTemplate("layouts/rows/row")
    view:SetCellNum(count)
    scene:addChild(view)
    return view
end

-- A shop's list whose handlers change it as they run: the tapped row
-- marked bought (redrawn), the list refreshed with as many rows or fewer,
-- the row taken out. Whichever handler of a tap does it, the tap leaves no
-- row lit, the highlight handler is heard once at the press and once at the
-- release, the touch handler once on the tapped row (not at all when the
-- row went), with no script error; the next tap is as ever.
test("a handler of a tap that changes its list leaves no row lit and is heard once", function()
    local changes = {
        { "redraws the row", true, function(view, cell) view:updateCellAtIndex(cell:getIdx()) end },
        { "reloads as many rows", true, function(view) view:reloadData() end },
        { "reloads fewer rows", false, function(view)
            view:SetCellNum(2)
            view:reloadData()
        end },
        { "removes the row", false, function(view, cell)
            if cell:getIdx() < view:GetCellNum() then
                view:SetCellNum(view:GetCellNum() - 1)
                view:removeCellAtIndex(cell:getIdx())
            end
        end },
    }
    for _, handler in ipairs({ "highlight", "unhighlight", "touch" }) do
        for _, change in ipairs(changes) do
            local name, rowStays, run = change[1], change[2], change[3]
            local what = handler .. " handler " .. name
            local view = rowsOnStage(10)
            local lit, heard, touched, runs = {}, {}, {}, 0
            local function hear(kind, cell)
                heard[kind] = (heard[kind] or 0) + 1
                -- (bounded, so that a handler heard again and again ends)
                if kind == handler and runs < 50 then
                    runs = runs + 1
                    run(view, cell)
                end
            end
            -- a cell filled anew is drawn unlit
            view:SetCellUpdateHandler(function(cell) lit[cell] = nil end)
            view:SetCellHighlightHandler(function(cell, on)
                lit[cell] = on or nil
                hear(on and "highlight" or "unhighlight", cell)
            end)
            view:SetCellTouchHandler(function(cell)
                touched[#touched + 1] = cell:getIdx()
                hear("touch", cell)
            end)
            view:reloadData()
            -- row 4, at the list's foot
            local lines = T.logged(function()
                T.touch("began", { 1, 160, 470 })
                T.touch("ended", { 1, 160, 470 })
            end)
            T.eq(table.concat(lines, "\n"), "", what .. ": no script error")
            T.eq(heard.highlight, 1, what .. ": lit once")
            T.eq(heard.unhighlight, 1, what .. ": put out once")
            local tapped = (rowStays or handler == "touch") and "4" or ""
            T.eq(table.concat(touched, " "), tapped, what .. ": the rows touched")
            for i = 0, view:GetCellNum() - 1 do
                local cell = view:cellAtIndex(i)
                T.ok(not (cell and lit[cell]), what .. ": row " .. i .. " lit")
            end

            view:SetCellHighlightHandler(function(cell, on) lit[cell] = on or nil end)
            view:SetCellTouchHandler(function(cell) touched[#touched + 1] = cell:getIdx() end)
            view:SetCellNum(10)
            view:reloadData()
            touched = {}
            T.touch("began", { 1, 160, 470 })
            T.ok(lit[view:cellAtIndex(4)], what .. ": the next tap lights its row")
            T.touch("ended", { 1, 160, 470 })
            T.eq(table.concat(touched, " "), "4", what .. ": the next tap")
            for i = 0, 9 do
                local cell = view:cellAtIndex(i)
                T.ok(not (cell and lit[cell]), what .. ": row " .. i .. " lit after the next tap")
            end
            view:removeFromParentAndCleanup(true)
        end
    end
end)

-- A shop sells the item whose row the player holds: the game takes it out
-- of its list and the row out of the view while the finger is on it, and the
-- highlight handler redraws its row as the row goes dark. After the list
-- was dragged by part of a row, each row shows its own item, the row
-- uncovered at the foot is filled and the list is a row shorter at once.
test("a row the game removes while it is held leaves each row its own item", function()
    local view = rowsOnStage(20)
    view:SetCellSize(640, 90)
    local items, shows = {}, {}
    for i = 1, 20 do
        items[i] = "item" .. (i - 1)
    end
    view:SetCellUpdateHandler(function(cell, idx) shows[cell] = items[idx + 1] end)
    view:SetCellHighlightHandler(function(cell) view:updateCellAtIndex(cell:getIdx()) end)
    view:reloadData()
    -- down by two thirds of a row and back by a third: rows 0 to 5 in sight
    view:setContentOffset(ccp(0, 500 - 1800 + 60))
    view:setContentOffset(ccp(0, 500 - 1800 + 30))
    -- row 2 spans 260 .. 350 points up
    T.touch("began", { 1, 160, 330 })
    table.remove(items, 3)
    view:SetCellNum(#items)
    view:removeCellAtIndex(2)
    T.touch("ended", { 1, 160, 330 })
    local shown, wanted = {}, {}
    for i = 0, 8 do
        local cell = view:cellAtIndex(i)
        shown[#shown + 1] = i .. "=" .. (cell and shows[cell] or "nil")
        wanted[#wanted + 1] = i .. "=" .. ((cell or i <= 5) and items[i + 1] or "nil")
    end
    T.eq(table.concat(shown, " "), table.concat(wanted, " "), "what the rows show")
    T.eq(view:getContainer():getContentSize().height, 19 * 90, "the list's length")
    view:removeFromParentAndCleanup(true)
end)

-- A list of twenty rows flicked to its end glides there, past it and
-- back; the server's new list of three rows reloaded at any frame of that,
-- it comes to rest within its new bounds.
test("a list reloaded with fewer rows while it glides comes to rest within its bounds", function()
    for reloadAt = 0, 14 do
        local view = rowsOnStage(20)
        view:SetCellUpdateHandler(function() end)
        view:reloadData()
        -- near the list's end; the finger goes up 60 points a frame
        view:setContentOffset(ccp(0, -100))
        T.touch("began", { 1, 160, 470 })
        for y = 440, 380, -30 do
            T.touch("moved", { 1, 160, y })
            T.frame()
        end
        T.touch("ended", { 1, 160, 380 })
        for _ = 1, reloadAt do
            T.frame()
        end
        view:SetCellNum(3)
        view:reloadData()
        for _ = 1, 120 do
            T.frame()
        end
        local at = view:getContentOffset().y
        local lo, hi = view:minContainerOffset().y, view:maxContainerOffset().y
        T.eq(at, math.max(math.min(at, hi), lo), "reloaded at frame " .. reloadAt .. ": at rest within " .. lo .. " .. " .. hi)
        view:removeFromParentAndCleanup(true)
    end
end)

-- The rows of a list of rows of 100 (the first at the top) that are in
-- the view's 500 points, each with its cell: "" when all are.
local function blankRowsInSight(view)
    local count = view:GetCellNum()
    local top = count * 100 + view:getContentOffset().y
    local blank = {}
    for i = 0, count - 1 do
        local rowTop = top - 100 * i
        if rowTop - 100 < 500 and rowTop > 0 and not view:cellAtIndex(i) then
            blank[#blank + 1] = i
        end
    end
    return table.concat(blank, " ")
end

-- A list whose highlight handler reloads it (to draw the row pressed and
-- released): the game scrolls the held row out of sight, at once or
-- animated, and every row in sight keeps its cell where the game put the
-- list; a press on the scrolled list leaves it there and its tap is heard.
test("a list its highlight handler reloads keeps its rows and its place", function()
    for _, animated in ipairs({ false, true }) do
        local view = rowsOnStage(30)
        local touched = {}
        view:SetCellUpdateHandler(function() end)
        view:SetCellHighlightHandler(function() view:reloadData() end)
        view:SetCellTouchHandler(function(cell) touched[#touched + 1] = cell:getIdx() end)
        view:reloadData()
        view:setContentOffset(ccp(0, -1250))
        -- 240 points up: row 15
        T.touch("began", { 1, 160, 360 })
        T.eq(view:getContentOffset().y, -1250, "the press leaves the list where it was")
        view:setContentOffset(ccp(0, -650), animated)
        for _ = 1, 30 do
            T.frame()
        end
        T.touch("ended", { 1, 160, 360 })
        for _ = 1, 60 do
            T.frame()
        end
        local what = animated and "animated: " or "at once: "
        T.eq(view:getContentOffset().y, -650, what .. "where the game put the list")
        T.eq(blankRowsInSight(view), "", what .. "the rows in sight without a cell")
        T.eq(table.concat(touched, " "), "", what .. "the held row scrolled away is not touched")
        -- 240 points up: row 21
        T.touch("began", { 1, 160, 360 })
        T.touch("ended", { 1, 160, 360 })
        T.eq(view:getContentOffset().y, -650, what .. "a tap leaves the list where it was")
        T.eq(table.concat(touched, " "), "21", what .. "the next tap")
        view:removeFromParentAndCleanup(true)
    end
end)

-- The game's count and the row it takes out or puts in disagree: one line
-- names the list and the two counts, and the list shows what it counts.
test("a count that disagrees with a removal or an insertion is said, and the list shows the count", function()
    local view = rowsOnStage(7)
    view:SetCellUpdateHandler(function() end)
    view:reloadData()
    local lines = T.logged(function()
        view:SetCellNum(0)
        view:removeCellAtIndex(0)
    end)
    T.eq(table.concat(lines, "\n"), 'Stage2d: CCLuaTableView of cells "layouts/rows/row": removeCellAtIndex(0) finds ' ..
        "its data source counting 0 rows where 6 were to be; the list shows the 0 counted", "the line")
    T.eq(view:getContainer():getChildrenCount(), 0, "no row drawn")
    T.eq(view:getContainer():getContentSize().height, 0, "no content")

    view:SetCellNum(5)
    view:reloadData()
    lines = T.logged(function() view:insertCellAtIndex(0) end)
    T.eq(table.concat(lines, "\n"), 'Stage2d: CCLuaTableView of cells "layouts/rows/row": insertCellAtIndex(0) finds ' ..
        "its data source counting 5 rows where 6 were to be; the list shows the 5 counted", "the line")
    T.eq(view:getContainer():getChildrenCount(), 5, "the rows counted")
    T.eq(blankRowsInSight(view), "", "the rows in sight without a cell")
    view:removeFromParentAndCleanup(true)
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

-- What a cell's handler reads for itself (a module it requires, found only
-- through the file lookup, and a file's bytes) is its own, not the making's:
-- it is read after the making was refused for the cell's pictures, which
-- the refusal still ends (the pictures past its limit are not made).
test("a cell's handler reads its modules and files after its making was refused", function()
    local dir = T.tempdir()
    CCFileUtils:sharedFileUtils():setSearchPaths({ here, dir })
    local pictures = {}
    for i = 1, 8 do
        pictures[i] = T.solidPng(dir .. "picture" .. i .. ".png", 1024, 1024, 20 * i, 0, 0)
    end
    T.writefile(dir .. "cellmodule.lua", "return 'a module'")
    T.writefile(dir .. "coins.txt", "1200 coins")
    local view = CCLuaTableView:create()
    view:setViewSize(CCSize(100, 100))
    view:SetCellSize(100, 10)
    view:SetCellTemplate("layouts/rows/row")
    view:SetCellNum(1)
    local made, read = 0, nil
    view:SetCellUpdateHandler(function()
        for _, picture in ipairs(pictures) do
            made = made + (CCSprite:create(picture) and 1 or 0)
        end
        local ok, module = pcall(require, "cellmodule")
        read = (ok and module or "no module") .. ", " .. tostring(CCFileUtils:sharedFileUtils():getFileData("coins.txt"))
    end)
    local lines = T.logged(function() view:reloadData() end)
    T.ok(made > 0 and made < #pictures, made .. " of the pictures made")
    T.eq(read, "a module, 1200 coins", "what the handler read")
    T.eq(#lines, 1, "one line: " .. table.concat(lines, "\n"))
    T.ok(lines[1]:find("^Stage2d: CCTableView: one reload or scroll would pass its cost limit of 200000 units " ..
        "making .* of 1024 x 1024 pixels; refused: the picture .*picture%d%.png; load such pictures with " ..
        "CCTextureCache:sharedTextureCache%(%):addImage before the screen$"), "the refusal: " .. tostring(lines[1]))
    package.loaded.cellmodule = nil
    CCFileUtils:sharedFileUtils():setSearchPaths({ here })
    CCTextureCache:sharedTextureCache():removeUnusedTextures()
end)
