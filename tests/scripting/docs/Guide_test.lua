-- The guide docs/writing-a-game.md, read at test time: its files make a game
-- folder that is played here (a tap on the star scores, the button starts
-- again, the time line runs, the model ends with the game), what it says of
-- touches holds, and every other Lua block runs in the same state and does
-- what the guide says of it.

local T = testkit
local guidePath = T.scriptDir() .. "../../../docs/writing-a-game.md"

-- The fenced blocks of the guide in order: { lang =, file =, code = }.
local function blocks(path)
    local f = assert(io.open(path, "rb"), "the guide " .. path)
    local text = f:read("*a")
    f:close()
    local found = {}
    local current = nil
    for line in (text .. "\n"):gmatch("(.-)\n") do
        if current then
            if line:match("^```%s*$") then
                found[#found + 1] = current
                current = nil
            else
                current.code = current.code .. line .. "\n"
            end
        else
            local info = line:match("^```(.*)$")
            if info then
                current = { lang = info:match("^(%S*)"), file = info:match("file=(%S+)"), code = "" }
            end
        end
    end
    T.ok(current == nil, "every block of the guide is closed")
    return found
end

local guide = blocks(guidePath)

local function writeFile(path, text)
    local dir = path:match("(.*)/")
    if dir then
        os.execute("mkdir -p '" .. dir .. "'")
    end
    local f = assert(io.open(path, "wb"))
    f:write(text)
    f:close()
end

-- The guide's game, written out and put where the client puts a game.
local game = T.tempdir() .. "mygame/"
local files, fragments = {}, {}
for _, b in ipairs(guide) do
    if b.file then
        writeFile(game .. b.file, b.code)
        files[b.file] = true
    elseif b.lang == "lua" then
        fragments[#fragments + 1] = b.code
    end
end
-- the picture and sounds of the guide's own ("of your own")
T.writefile(game .. "img/.keep", "")
T.solidPng(game .. "img/ball.png", 40, 30, 200, 60, 60)
T.wav(game .. "snd/pop.wav", 2205)
T.wav(game .. "snd/theme.wav", 22050)
CCFileUtils:sharedFileUtils():addSearchPath(game)
package.path = game .. "?.lua;" .. package.path
RESOURCE_PATH = game
DOWNLOAD_PATH = T.tempdir()
WRITABLE_PATH = T.tempdir()

-- A tap at a design point (the test view shows the design area at half size).
local function tap(x, y)
    T.touch("began", { 1, x / 2, (960 - y) / 2 })
    T.touch("ended", { 1, x / 2, (960 - y) / 2 })
end

test("the guide's files make the game folder it describes", function()
    for _, name in ipairs({ "Application.lua", "ui/board.xml", "ui/Board.lua", "models/game.xml",
        "models/Rules.lua", "anim/pop.xml" }) do
        T.ok(files[name], "the guide gives " .. name)
    end
    T.ok(#fragments >= 5, "and the other blocks: " .. #fragments)
end)

test("the guide's game plays: a tap on the star scores, the time line pops it", function()
    local trap = __G__TRACKBACK__
    dofile(game .. "Application.lua")
    T.eq(type(__G__TRACKBACK__), "function", "the guide's traceback handler")
    T.ok(__G__TRACKBACK__ ~= trap, "is the game's own")
    __G__TRACKBACK__ = trap -- errors still fail this case
    for _, name in ipairs({ "applicationDidFinishLaunching", "applicationDidEnterBackground",
        "applicationWillEnterForeground", "applicationWillDestroyed" }) do
        T.eq(type(Application[name]), "function", name)
    end

    Application.applicationDidFinishLaunching()
    T.frames(2)
    local model = CCModelManager:SharedManager():GetRootModel()
    T.ok(model, "the root model runs")
    T.eq(model:GetComponent("rules"):number("points", 1), 10, "the settings, from the model's Data")
    local board = model:GetComponent("board"):GetRootNode()
    T.eq(board.score:getString(), "0", "the layout's ids are fields")
    T.eq(board:getParent(), CCDirector:sharedDirector():getRunningScene(), "the board is in the scene")

    tap(100, 100) -- beside the star
    T.frames(2)
    T.eq(board.score:getString(), "0", "a tap beside the star")
    tap(320, 480)
    T.eq(board.score:getString(), "10", "a tap on the star scores the model's points")
    T.frame(0.01)
    T.ok(board.star:getScale() > 1.2, "the time line pops the star: " .. board.star:getScale())
    T.frames(30, 0.05)
    T.near(board.star:getScale(), 1, 1e-6, "and brings it back")
    tap(320, 480)
    T.eq(board.score:getString(), "20", "again")
    -- the button, in a full-screen menu above the star, which the star's
    -- touches pass through
    tap(195, 120)
    T.eq(board.score:getString(), "20", "beside the button")
    tap(430, 150)
    T.eq(board.score:getString(), "0", "the button's tapHandler starts again")
    tap(320, 480)
    T.eq(board.score:getString(), "10", "and the star scores as before")

    Application.applicationDidEnterBackground()
    Application.applicationWillEnterForeground()
    Application.applicationWillDestroyed()
    T.eq(CCModelManager:SharedManager():GetRootModel(), nil, "the model ends with the game")
end)

-- What "Which node takes a touch" says, on the guide's board in a scene of
-- its own.
test("the node that takes a touch is the one the guide says", function()
    local scene = T.runningScene()
    local board = CCNodeManager:SharedManager():CreateNode("ui/board")
    scene:addChild(board)
    board:start(1)
    T.frame()

    -- a full-screen touch layer above the button takes its touches, and
    -- all of each touch whatever its handler returns
    local cover = CCLayer:create()
    cover:setTouchPassThrough(false)
    local phases = {}
    cover:registerScriptTouchHandler(function(phase)
        phases[#phases + 1] = phase
        return false
    end)
    scene:addChild(cover)
    tap(320, 480)
    tap(320, 120)
    T.eq(board.score:getString(), "0", "the star's touch went to the layer above")
    T.eq(table.concat(phases, ","), "0,2,0,2", "the layer got every phase though it answered false")
    cover:setTouchPassThrough(true) -- left pass-through, it is not in the way
    tap(320, 480)
    T.eq(board.score:getString(), "1", "a pass-through layer")
    T.eq(#phases, 4, "and takes nothing itself")
    cover:removeFromParentAndCleanup(true)

    -- an invisible node, or one not touch-enabled, is not found, nor is
    -- anything below it
    for _, hide in ipairs({ function(on) board.star:setVisible(not on) end,
        function(on) board.star:setTouchEnabled(not on) end, function(on) board:setTouchEnabled(not on) end }) do
        hide(true)
        tap(320, 480)
        T.eq(board.score:getString(), "1", "hidden from touches")
        hide(false)
    end

    -- a node that is not a layer takes nothing and hides what is below it
    local sprite = CCSprite:create("img/ball.png")
    sprite:setPosition(320, 480)
    sprite:setTouchPassThrough(false)
    scene:addChild(sprite)
    tap(320, 480)
    T.eq(board.score:getString(), "1", "a sprite above the star")
    sprite:setTouchPassThrough(true)
    tap(320, 480)
    T.eq(board.score:getString(), "2", "the same sprite pass-through")

    -- the child drawn last is asked first: where the button (in the menu,
    -- the later child) covers the star, the button takes the touch; beside
    -- it the star does
    board.star:setPosition(200, 80)
    tap(250, 120)
    T.eq(board.score:getString(), "0", "the button above the star")
    tap(250, 180)
    T.eq(board.score:getString(), "1", "the star where no item is")
end)

test("every other block of the guide runs as it stands", function()
    T.runningScene()
    for i, code in ipairs(fragments) do
        local chunk, err = loadstring(code, "=guide block " .. i)
        T.ok(chunk, tostring(err))
        local ok, runErr = pcall(chunk)
        T.ok(ok, "guide block " .. i .. ": " .. tostring(runErr))
    end
    T.ok(CCDirector:sharedDirector():isDisplayStats(), "the statistics overlay is on")
    CCDirector:sharedDirector():setDisplayStats(false)

    -- the headless stand-in for taps: one hit a frame, as many as asked
    local hits = {}
    autoplay({ hit = function(_, points) hits[#hits + 1] = points end }, 2)
    T.frames(4)
    T.eq(table.concat(hits, ","), "1,1", "autoplay hits the board twice")
    autoplay({ hit = function() T.ok(false, "no hits without the variable") end })
    T.frames(2)
end)

test("the guide's picture, actions, sound and saved values do what it says", function()
    local scene = T.runningScene()
    local holder = T.nodeAt(scene, 100, 50)

    -- a picture the player drags, in a layer of its own
    local drag = draggable("img/ball.png")
    holder:addChild(drag)
    drag:setPosition(200, 300)
    T.eq(drag:getContentSize().width, 40, "the layer has the picture's size")
    T.touch("began", { 1, (100 + 210) / 2, (960 - (50 + 310)) / 2 })
    T.touch("moved", { 1, (100 + 260) / 2, (960 - (50 + 370)) / 2 })
    T.nearPoint(ccp(drag:getPosition()), 250, 360, "dragged by the finger's way", 0.5)
    T.touch("ended", { 1, (100 + 260) / 2, (960 - (50 + 370)) / 2 })

    local lines = T.logged(function()
        local ball = addBall(scene, 320, 200)
        T.eq(ball:getContentSize().width, 40, "the picture's size")
        T.eq(ball:getParent(), scene)
        bounce(ball)
        local low, high = 200, 200
        for _ = 1, 40 do
            T.frame(0.05)
            low = math.min(low, ball:getPositionY())
            high = math.max(high, ball:getPositionY())
        end
        T.near(high, 300, 1, "up 100 points")
        T.near(low, 200, 1, "and down again")
        T.eq(ball:numberOfRunningActions(), 1, "for ever")

        local other = addBall(scene, 100, 100)
        local children = scene:getChildrenCount()
        fadeAway(other)
        T.frames(2, 0.1)
        T.ok(other:getOpacity() < 255, "fading out")
        T.frames(8, 0.1)
        T.eq(scene:getChildrenCount(), children - 1, "faded out and taken away")

        T.ok(pop() ~= 0xFEEDBAB, "the effect plays")
        startMusic()
        T.ok(SimpleAudioEngine:sharedEngine():isBackgroundMusicPlaying(), "the music plays")
        SimpleAudioEngine:sharedEngine():stopBackgroundMusic()
    end)
    T.eq(#lines, 0, "every file is found:\n" .. table.concat(lines, "\n"))

    T.eq(bestScore(), 0, "0 the first time")
    saveScore(7)
    saveScore(3)
    T.eq(bestScore(), 7)
    CCUserDefault:purgeSharedUserDefault()
    T.eq(bestScore(), 7, "read back from its file")
end)

-- The guide's list of names: "Zoë" typed in row 2's box lands on that row's
-- item however the game changes the list while the box is open, or on none
-- when the item went; no other item changes.
test("the guide's list of names saves what is typed on its own item", function()
    local changes = {
        ["the row typed in taken out"] = function(items, list)
            table.remove(items, 3)
            list:SetCellNum(#items)
            list:removeCellAtIndex(2)
        end,
        ["the first row taken out"] = function(items, list)
            table.remove(items, 1)
            list:SetCellNum(#items)
            list:removeCellAtIndex(0)
        end,
        ["a row put on top, the list reloaded"] = function(items, list)
            table.insert(items, 1, { id = 100, name = "new" })
            list:SetCellNum(#items)
            list:reloadData()
        end,
        ["the first row dropped, the list reloaded"] = function(items, list)
            table.remove(items, 1)
            list:SetCellNum(#items)
            list:reloadData()
        end,
        ["scrolled out of sight"] = function(_, list)
            list:setContentOffset(ccp(0, list:getContentOffset().y + 400))
        end,
        ["the row redrawn"] = function(_, list) list:updateCellAtIndex(2) end,
    }
    for what, change in pairs(changes) do
        local scene = T.runningScene()
        local items = {}
        for i = 1, 10 do
            items[i] = { id = i, name = "hero" .. (i - 1) }
        end
        local list = nameList(items, 400, 300)
        scene:addChild(list)
        T.frame()
        local box = list:cellAtIndex(2):getChildByTag(1)
        box:touchDownAction(box, 0)
        box:setText("")
        T.insertText("Zoë")
        change(items, list)
        T.insertText("\n")
        T.frame()
        local seen = {}
        for _, item in ipairs(items) do
            seen[item.id] = item.name
        end
        for id = 1, 10 do
            if seen[id] then
                T.eq(seen[id], id == 3 and "Zoë" or "hero" .. (id - 1), what .. ": item " .. id)
            end
        end
        T.eq(seen[100], items[1].id == 100 and "new" or nil, what .. ": the new item")
        list:removeFromParentAndCleanup(true)
    end
end)

-- The guide's list of names shows what its items hold: after each change the
-- game makes (new names, a rename, a sort, a search narrowed and widened,
-- a scroll) and each one the player types, every row in sight shows its
-- item's name as the items hold it, and every box in sight opened and
-- closed without typing leaves every name as it was.
test("the guide's list of names shows what its items hold and writes no old name back", function()
    local scene = T.runningScene()
    local all, items = {}, {}
    for i = 0, 9 do
        all[i + 1] = { id = i, name = "n" .. i }
        items[i + 1] = all[i + 1]
    end
    local list = nameList(items, 400, 300)
    scene:addChild(list)
    T.frame()
    local function names()
        local out = {}
        for _, it in ipairs(all) do
            out[it.id] = it.name
        end
        return out
    end
    local function box(idx)
        local cell = list:cellAtIndex(idx)
        return cell and cell:getChildByTag(1)
    end
    local function typeInto(idx, text)
        local b = box(idx)
        b:touchDownAction(b, 0)
        T.insertText(text)
    end
    local function check(what)
        T.frame()
        local inSight = 0
        for idx = 0, #items - 1 do
            local b = box(idx)
            if b then
                inSight = inSight + 1
                T.eq(b:getText(), items[idx + 1].name, what .. ": row " .. idx .. " shows its item")
            end
        end
        T.ok(inSight >= 1, what .. ": rows in sight")
        local before = names()
        for idx = 0, #items - 1 do
            if box(idx) then
                typeInto(idx, "\n")
                T.frame()
            end
        end
        local after = names()
        for id = 0, 9 do
            T.eq(after[id], before[id], what .. ": item " .. id .. " after the boxes opened and closed")
        end
    end
    local steps = {
        { "a search narrowed to item 4", function() showMatching(list, items, all, "4") end },
        { "\"X\" typed into item 4", function() typeInto(0, "X\n") end, { 4, "n4X" } },
        { "the search widened", function() showMatching(list, items, all, "") end, { 4, "n4X" } },
        { "every name new from a server, the list reloaded", function()
            for _, it in ipairs(all) do
                it.name = "srv" .. it.id
            end
            list:reloadData()
        end },
        { "one item renamed, its row redrawn", function()
            items[2].name = "renamed"
            list:updateCellAtIndex(1)
        end, { 1, "renamed" } },
        { "typed into, its row redrawn while open, typed into again", function()
            typeInto(2, "ab")
            list:updateCellAtIndex(2)
            T.insertText("c\n")
        end, { 2, "srv2abc" } },
        { "sorted by name, last first", function()
            table.sort(items, function(a, b) return a.name > b.name end)
            list:reloadData()
        end },
        { "scrolled to its end", function()
            list:setContentOffset(ccp(0, 0))
        end },
    }
    for _, step in ipairs(steps) do
        step[2]()
        if step[3] then
            T.eq(names()[step[3][1]], step[3][2], step[1] .. ": item " .. step[3][1])
        end
        check(step[1])
    end
    T.eq(names()[4], "srv4", "the server's name on item 4")
    list:removeFromParentAndCleanup(true)
end)

-- What the touch section says of a cancel, on its aim: a scene asked to
-- leave mid-touch cancels the touch there and then, once.
test("the guide's aim lets go when its scene leaves mid-touch", function()
    local scene = T.runningScene()
    local layer, aiming = aimLayer()
    layer:setContentSize(CCSize(640, 960))
    scene:addChild(layer)
    T.frame()
    T.touch("began", { 1, 160, 240 })
    T.ok(aiming(), "aiming while the finger is down")
    local director = CCDirector:sharedDirector()
    director:pushScene(CCScene:create())
    T.ok(not aiming(), "let go as soon as the switch is asked for")
    T.frame()
    T.touch("ended", { 1, 160, 240 })
    director:popScene()
    T.frame()
    T.touch("began", { 1, 160, 240 })
    T.ok(aiming(), "the next touch aims again")
    T.touch("ended", { 1, 160, 240 })
    T.ok(not aiming(), "and lets go when lifted")
    layer:removeFromParentAndCleanup(true)
end)

test("the guide's connection reaches a game server and its session is answered", function()
    local port = T.serverStart()
    local events = {}
    GameNet.connect("127.0.0.1", port, function() events[#events + 1] = "connected" end,
        function() events[#events + 1] = "closed" end)
    T.ok(T.serverWaitClients(1), "the server has the client")
    local deadline = T.clock() + T.eventDeadline
    while #events == 0 and T.clock() < deadline do
        T.frame()
        T.sleep(1)
    end
    T.eq(table.concat(events, ","), "connected")
    local answer = nil
    T.serverEcho(false)
    GameNet.login("guide", function(n) answer = n end)
    T.ok(T.serverWaitRequests(1), "the login request arrived")
    local request = T.serverRequests()[1]
    T.eq(request.id, 1001, "message id")
    local body = T.stream()
    body:WriteInt(7)
    T.serverResponse(1001, request.serial, T.streamBytes(body))
    deadline = T.clock() + T.eventDeadline
    while answer == nil and T.clock() < deadline do
        T.frame()
        T.sleep(1)
    end
    T.eq(answer, 7, "the server's number")
    GameNet.close()
    T.serverStop()
end)

test("the guide's download lands in the download folder", function()
    local base = T.httpStart()
    local done = nil
    local downloader = downloadInto(base .. "/files/", "a.txt", function(path, ok, err)
        done = { path = path, ok = ok, err = err }
    end)
    T.eq(downloader:GetFileNum(), 1)
    local deadline = T.clock() + T.eventDeadline
    while done == nil and T.clock() < deadline do
        T.frame()
        T.sleep(1)
    end
    T.ok(done, "the listener heard of the file")
    T.eq(done.path, "a.txt")
    T.eq(done.ok, true, tostring(done.err))
    local f = assert(io.open(DOWNLOAD_PATH .. "a.txt", "rb"))
    T.eq(f:read("*a"), "a.txt\n", "the file's bytes")
    f:close()
    T.httpStop()
end)
