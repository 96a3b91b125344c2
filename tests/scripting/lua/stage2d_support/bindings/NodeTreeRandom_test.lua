-- Random tree changes made from every place a script runs while the tree
-- changes: node event handlers ("enter", "exit", "cleanup"), actions' calls,
-- node update handlers and scheduled functions. Each sequence builds a small
-- tree in a new scene and lets them add, remove, reorder and empty nodes,
-- replace the scene, let references go, set parent links, and change the
-- lists getChildren and getDescendants gave or hand them to objects that add
-- to the lists they keep, each change in pcall (a refusal is a script
-- error). Whatever they do, no walk reads freed memory (the sanitizers stop
-- the run), a node hears "enter" and "exit" in turn, setParent changes no
-- link, and at the end of a sequence the tree is whole: a node runs exactly
-- when it is in the running scene's tree, and none was freed while running.
--
-- NODE_TREE_SEED and NODE_TREE_SEQUENCES choose the first seed and how many
-- sequences run (one seed each, counting up); a failure names its seed, and
-- the seeds run are written to standard error as they start, so that a
-- crash's seed is the last one written. A sequence leaves nothing running
-- behind it, so its seed alone mostly reproduces it; the run from the first
-- seed always does.

local T = testkit

local FIRST_SEED = tonumber(os.getenv("NODE_TREE_SEED")) or 60001
local SEQUENCES = tonumber(os.getenv("NODE_TREE_SEQUENCES")) or 3000
-- NODE_TREE_TRACE=1 writes what a sequence does to standard error
local TRACE = os.getenv("NODE_TREE_TRACE") and function(...)
    io.stderr:write(table.concat({ ... }, " "), "\n")
end or function() end

local director = CCDirector:sharedDirector()
local scheduler = director:getScheduler()

-- Park-Miller: exact in doubles, the same on every build.
local function generator(seed)
    local state = seed % 2147483646 + 1
    local rng = {}
    function rng.int(n)
        state = state * 16807 % 2147483647
        return state % n + 1
    end
    function rng.chance(percent)
        return rng.int(100) <= percent
    end
    function rng.pick(list)
        return list[rng.int(#list)]
    end
    return rng
end

local function alive(node)
    return node ~= nil and pcall(function() return node:getTag() end)
end

local texture = CCTextureCache:sharedTextureCache():addImage(T.scriptDir() .. "fixtures/sheet.png")

-- A map with a record of each kind a parse adds to the lists of its reader.
local TMX = [[<?xml version="1.0"?>
<map version="1.0" orientation="orthogonal" width="1" height="1" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><image source="t.png" width="8" height="8"/></tileset>
 <layer name="l" width="1" height="1"><data encoding="csv">1</data></layer>
 <objectgroup name="g"><object name="o" x="0" y="0"/></objectgroup>
</map>]]

-- Changes made through a list a node keeps, or by an object it is handed to.
local LIST_CHANGES = {
    function(list) list:removeAllObjects() end,
    function(list) list:removeObjectAtIndex(0, true) end,
    function(list) list:addObject(CCString:create("not a node")) end,
    function(list) list:exchangeObjectAtIndex(0, list:count() - 1) end,
    function(list) list:reverseObjects() end,
    function(list) list:insertObject(CCNode:create(), 0) end,
    function(list)
        local animation = CCAnimation:create()
        animation:setFrames(list)
        animation:addSpriteFrameWithTexture(texture, CCRect(0, 0, 1, 1))
    end,
    function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setLayers(list)
        info:parseXMLString(TMX)
    end,
    function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setObjectGroups(list)
        info:parseXMLString(TMX)
    end,
    function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setTilesets(list)
        info:parseXMLString(TMX)
    end,
    function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        tolua.cast(info:getObjectGroups():lastObject(), "CCTMXObjectGroup"):setObjects(list)
        info:startElement(nil, "object", "name")
    end,
    function(list) CCTMXTiledMap:createWithXML("<map/>", ""):setObjectGroups(list) end,
    function(list)
        local toggle = CCMenuItemToggle:create(CCMenuItem:create())
        toggle:setSubItems(list)
        toggle:addSubItem(CCMenuItem:create())
    end,
}

-- The kinds of node a sequence makes, those with tree changes of their own
-- among them.
local KINDS = {
    function() return CCNode:create() end,
    function() return CCNode:create() end,
    function() return CCLayer:create() end,
    function() return CCSprite:createWithTexture(texture) end,
    function() return CCSprite:createWithTexture(texture) end,
    function() return CCSpriteBatchNode:createWithTexture(texture) end,
    function() return CCMenu:create() end,
    function() return CCMenuItem:create() end,
    function() return CCParallaxNode:create() end,
    function()
        local toggle = CCMenuItemToggle:create(CCMenuItem:create())
        toggle:addSubItem(CCMenuItem:create())
        return toggle
    end,
    function()
        local multiplex = CCLayerMultiplex:createWithLayer(CCLayer:create())
        multiplex:addLayer(CCLayer:create())
        return multiplex
    end,
    function() return CCClippingNode:create(CCNode:create()) end,
    function() return CCParticleBatchNode:createWithTexture(texture) end,
    function()
        local system = CCParticleSystemQuad:create()
        system:setTexture(texture)
        return system
    end,
}

local function runSequence(seed)
    local rng = generator(seed)
    local s = { nodes = {}, state = {}, held = {}, entries = {}, problems = {}, depth = 0, pushed = 0 }
    local scene = CCScene:create()
    T.runScene(scene)
    s.scene = scene

    local function problem(text)
        s.problems[#s.problems + 1] = text
    end

    local act

    -- a node whose handler hears every event, checks it and may act
    local function newNode()
        local node = rng.pick(KINDS)()
        local id = #s.nodes + 1
        s.nodes[id] = node
        s.state[id] = "out"
        TRACE(string.rep("  ", s.depth), "new node", id, tolua.type(node))
        node:registerScriptHandler(function(event)
            TRACE(string.rep("  ", s.depth), "node", id, event)
            if event == "enter" then
                if s.state[id] ~= "out" then
                    problem("node " .. id .. " heard enter twice")
                end
                if not node:isRunning() then
                    problem("node " .. id .. " entered but does not run")
                end
                s.state[id] = "in"
            elseif event == "exit" then
                if s.state[id] ~= "in" then
                    problem("node " .. id .. " heard exit without enter")
                end
                if node:isRunning() then
                    problem("node " .. id .. " exited but runs")
                end
                s.state[id] = "out"
            end
            if rng.chance(35) then
                act()
            end
        end)
        if rng.chance(30) then
            node:retain()
            s.held[id] = (s.held[id] or 0) + 1
        end
        return node
    end

    local function anyNode()
        local node = s.nodes[rng.int(#s.nodes)]
        return alive(node) and node or nil
    end

    local function anyParent()
        if rng.chance(25) then
            return alive(s.scene) and s.scene or nil
        end
        return anyNode()
    end

    local function callback()
        return function()
            if rng.chance(70) then
                act()
            end
        end
    end

    local actions = {
        function() -- add a node, new or not
            local parent = anyParent()
            local child = rng.chance(40) and newNode() or anyNode()
            if parent and child then
                TRACE(string.rep("  ", s.depth), "add", tolua.type(child), "to", tolua.type(parent))
                parent:addChild(child, rng.int(5) - 3)
            end
        end,
        function()
            local node = anyNode()
            if node then
                node:removeFromParentAndCleanup(rng.chance(70))
            end
        end,
        function()
            local node = anyNode()
            local parent = node and node:getParent()
            if parent then
                parent:removeChild(node, rng.chance(70))
            end
        end,
        function()
            local parent = anyParent()
            if parent then
                parent:removeAllChildrenWithCleanup(rng.chance(70))
            end
        end,
        function()
            local node = anyNode()
            local parent = node and node:getParent()
            if parent then
                parent:reorderChild(node, rng.int(7) - 4)
            end
        end,
        function()
            local parent = anyParent()
            if parent then
                parent:visit()
            end
        end,
        function()
            local parent = anyParent()
            local list = parent and parent:getChildren()
            if list and tolua.type(parent) == "CCSpriteBatchNode" and rng.chance(50) then
                list = parent:getDescendants()
            end
            if list and list:count() > 0 then
                T.ok(tolua.cast(list:objectAtIndex(list:count() - 1), "CCNode"):getParent() ~= nil)
                rng.pick(LIST_CHANGES)(list)
            end
        end,
        function() -- replace the scene, taking a node along
            local next = CCScene:create()
            local node = anyNode()
            if node and rng.chance(50) then
                node:changeParentTo(next)
            end
            -- now and then through a transition, which runs both scenes' events itself
            director:replaceScene(rng.chance(30) and CCTransitionMoveInL:create(2 / 60, next) or next)
            s.scene = next
        end,
        function() -- push a scene over the running one, or pop back (never the last: that ends the game)
            if rng.chance(50) or s.pushed == 0 then
                local next = CCScene:create()
                director:pushScene(next)
                s.scene = next
                s.pushed = s.pushed + 1
            else
                -- (counted first: the stack is popped before the popped
                -- scene's cleanup handlers run, which may be refused)
                s.pushed = s.pushed - 1
                director:popScene()
            end
        end,
        function() -- let a reference go
            for id, count in pairs(s.held) do
                if count > 0 and rng.chance(50) then
                    s.held[id] = count - 1
                    s.nodes[id]:release()
                    return
                end
            end
        end,
        function()
            local node = anyNode()
            if node then
                node:runAction(CCSequence:createWithTwoActions(CCDelayTime:create(rng.int(3) / 60),
                    CCCallFunc:create(callback())))
            end
        end,
        function()
            local node = anyNode()
            if node then
                node:runAction(CCRepeatForever:create(CCSequence:createWithTwoActions(CCDelayTime:create(1 / 60),
                    CCCallFunc:create(callback()))))
            end
        end,
        function()
            local node = anyNode()
            if node then
                node:scheduleUpdateWithPriorityLua(callback(), 0)
            end
        end,
        function()
            local f = callback()
            local id = scheduler:scheduleScriptFunc(f, rng.int(3) / 60, false)
            s.entries[#s.entries + 1] = id
        end,
        function()
            local node = anyNode()
            local parent = anyParent()
            if node and parent then
                node:changeParentTo(parent)
            end
        end,
        function()
            local node = anyNode()
            if node then
                node:cleanup()
            end
        end,
        function() -- a parent link set by hand: no call changes it
            local node = anyNode()
            if node then
                local parent = node:getParent()
                local target = rng.pick({ function() end, anyNode, anyParent, function() return parent end })()
                TRACE(string.rep("  ", s.depth), "setParent", tolua.type(node), "to", tolua.type(target))
                local ok = pcall(function() node:setParent(target) end)
                if not rawequal(node:getParent(), parent) then
                    problem("setParent changed a link (" .. tostring(ok) .. ")")
                end
            end
        end,
        function() -- what some kinds change in their own tree
            local node = anyNode()
            local kind = node and tolua.type(node)
            if kind == "CCMenuItemToggle" then
                node:setSelectedIndex(rng.int(2) - 1)
            elseif kind == "CCLayerMultiplex" then
                node:switchTo(rng.int(2) - 1)
            elseif kind == "CCClippingNode" then
                -- a stencil of its own: one also in the tree hears its
                -- events from both
                node:setStencil(rng.chance(80) and CCNode:create() or nil)
            end
        end,
    }

    act = function()
        if s.depth >= 3 or s.done then
            return
        end
        s.depth = s.depth + 1
        local which = rng.int(#actions)
        TRACE(string.rep("  ", s.depth - 1), "action", which)
        local ok, err = pcall(actions[which])
        if not ok then
            TRACE(string.rep("  ", s.depth - 1), "refused:", tostring(err):sub(1, 120))
        end
        s.depth = s.depth - 1
    end

    for _ = 1, 4 + rng.int(6) do
        local parent = anyParent() or scene
        pcall(function() parent:addChild(newNode(), rng.int(5) - 3) end)
    end
    T.drain()
    for _ = 1, 10 + rng.int(20) do
        if rng.chance(30) then
            T.frame()
        else
            act()
        end
    end
    T.frames(2)

    -- the tree is whole: each child knows its parent, runs with it and heard
    -- what it is; a node runs exactly when the running scene is its root
    -- (a transition under way, which runs scenes of its own, ends first), and
    -- none was freed while it ran
    s.done = true
    -- (asked of the object: a scene's script value made afresh, once the
    -- one its creator had was collected, comes as a CCScene)
    for _ = 1, 10 do
        if not tolua.cast(director:getRunningScene(), "CCTransitionScene") then
            break
        end
        T.frame()
    end
    local running = director:getRunningScene()
    for id, node in ipairs(s.nodes) do
        if alive(node) then
            local expected = node:isRunning() and "in" or "out"
            if s.state[id] ~= expected then
                problem("node " .. id .. " runs " .. tostring(node:isRunning()) .. " but heard " .. s.state[id])
            end
            local root = node
            while root:getParent() do
                root = root:getParent()
            end
            if node:isRunning() ~= rawequal(root, running) then
                problem("node " .. id .. " (" .. tolua.type(node) .. ") runs " .. tostring(node:isRunning())
                    .. (rawequal(root, running) and " in" or " outside") .. " the running scene's tree")
            end
            local list = node:getChildren()
            for i = 0, (list and list:count() or 0) - 1 do
                -- a node without a script value of its own comes as a CCObject
                local child = tolua.cast(list:objectAtIndex(i), "CCNode")
                if child == nil or child.getParent == nil then
                    problem("child " .. i .. " of node " .. id .. " (" .. tolua.type(node) .. ") is a "
                        .. tolua.type(child))
                elseif not rawequal(child:getParent(), node) then
                    problem("a child of node " .. id .. " has another parent")
                elseif child:isRunning() ~= node:isRunning() then
                    problem("a child of node " .. id .. " runs " .. tostring(child:isRunning()))
                end
            end
        elseif s.state[id] ~= "out" then
            problem("node " .. id .. " was freed after enter without exit")
        end
    end
    -- nothing of this sequence acts in the next one, nor keeps a node alive
    for _, id in ipairs(s.entries) do
        scheduler:unscheduleScriptEntry(id)
    end
    for _, node in ipairs(s.nodes) do
        -- either may let the node's last reference go
        if alive(node) then
            node:unscheduleUpdate()
        end
        if alive(node) then
            node:stopAllActions()
        end
    end
    for id, count in pairs(s.held) do
        for _ = 1, count do
            s.nodes[id]:release()
        end
    end
    if s.pushed > 0 then
        director:popToRootScene()
        T.frame()
    end
    T.runScene(CCScene:create())
    T.drain()
    if #s.problems > 0 then
        error(table.concat(s.problems, "; "), 0)
    end
end

test("random tree changes from handlers, actions and scheduled functions", function()
    for seed = FIRST_SEED, FIRST_SEED + SEQUENCES - 1 do
        io.stderr:write(seed, (seed - FIRST_SEED) % 20 == 19 and "\n" or " ")
        io.stderr:flush()
        local ok, err = xpcall(function() runSequence(seed) end, debug.traceback)
        if not ok then
            error(string.format("seed %d (NODE_TREE_SEED=%d NODE_TREE_SEQUENCES=1, or the run from NODE_TREE_SEED=%d"
                .. " NODE_TREE_SEQUENCES=%d): %s", seed, seed, FIRST_SEED, seed - FIRST_SEED + 1, tostring(err)), 0)
        end
        if #T.handlerErrors > 0 then
            error("seed " .. seed .. ": a script error reached the error handler: " .. T.handlerErrors[1], 0)
        end
    end
end)
