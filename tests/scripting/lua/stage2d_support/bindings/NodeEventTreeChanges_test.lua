-- Node event handlers run while nodes walk their children: a child's "enter",
-- "exit" and "cleanup" come while its parent walks its children (in its
-- onEnter, onExit or cleanup pass, or in removeAllChildren). A handler call
-- that would change the children being walked (natively the program stops
-- on the walk's guard) is a script error naming the call; the walk goes on,
-- and so does the process. Changes to nodes that are not being walked are
-- made.

local T = testkit

local WALKED = " walks its children (in a node event): the children of a node being walked may not change;"
    .. " defer the call, e.g. to a scheduled function"

-- A parent with the children a (tag 1) and b (tag 2), in the running scene
-- unless `outside`; each child's handler records its events.
local function family(outside)
    local f = { scene = T.runningScene(), parent = CCNode:create(), a = CCNode:create(), b = CCNode:create(),
        events = {} }
    f.parent:addChild(f.a, 0, 1)
    f.parent:addChild(f.b, 0, 2)
    for _, name in ipairs({ "a", "b" }) do
        f[name]:registerScriptHandler(function(event)
            f.events[#f.events + 1] = name .. ":" .. event
            if f.act and name == "a" and event == f.when then
                f.result = T.pack(pcall(f.act, f))
            end
        end)
    end
    if not outside then
        f.scene:addChild(f.parent)
    end
    return f
end

-- How a walk starts, and the event of child a that acts inside it.
local WALKS = {
    { "the parent leaves the scene", "exit", false, function(f) f.parent:removeFromParentAndCleanup(true) end },
    { "the parent is cleaned up", "cleanup", false, function(f) f.parent:removeFromParentAndCleanup(true) end },
    { "the parent removes its children", "exit", false,
      function(f) f.parent:removeAllChildrenWithCleanup(true) end },
    { "the parent removes its children with cleanup", "cleanup", false,
      function(f) f.parent:removeAllChildren() end },
    { "the parent enters the scene", "enter", true, function(f) f.scene:addChild(f.parent) end },
}

-- What the handler tries, and what it is told.
local CALLS = {
    { function(f) f.a:removeFromParentAndCleanup(true) end, "removeFromParentAndCleanup while the parent" },
    { function(f) f.a:removeFromParent() end, "removeFromParent while the parent" },
    { function(f) f.parent:removeAllChildrenWithCleanup(true) end, "removeAllChildrenWithCleanup while the parent" },
    { function(f) f.parent:removeAllChildren() end, "removeAllChildren while the parent" },
    { function(f) f.parent:removeChild(f.b, true) end, "removeChild while the parent" },
    { function(f) f.parent:removeChild(nil, true) end, "removeChild while the parent" },
    { function(f) f.parent:removeChildByTag(2, true) end, "removeChildByTag while the parent" },
    { function(f) f.parent:addChild(CCNode:create()) end, "addChild while the parent" },
    { function(f) f.a:changeParentTo(f.scene) end, "changeParentTo while the parent" },
    { function(f) f.parent:cleanup() end, "cleanup while the node" },
    { function(f) f.parent:removeFromParentAndCleanup(false) end, "removeFromParentAndCleanup while the node" },
}

test("a handler changing the children its parent walks gets a script error, and the walk goes on", function()
    for _, walk in ipairs(WALKS) do
        local what, when, outside, start = walk[1], walk[2], walk[3], walk[4]
        -- the walk as it goes without a handler acting (the next family's
        -- scene replaces this one's)
        local plain = family(outside)
        start(plain)
        plain = { events = table.concat(plain.events, " "), children = plain.parent:getChildrenCount(),
            parentRuns = plain.parent:isRunning(), aRuns = plain.a:isRunning() }
        for _, call in ipairs(CALLS) do
            local case = what .. ", " .. call[2]
            local f = family(outside)
            f.when, f.act = when, call[1]
            start(f)
            T.ok(f.result, case .. ": the handler acted")
            T.eq(f.result[1], false, case .. ": refused")
            T.eq(tostring(f.result[2]), "ASSERT FAILED ON LUA EXECUTE: " .. call[2] .. WALKED, case)
            -- every child heard the walk, and the tree is what the walk alone makes
            T.eq(table.concat(f.events, " "), plain.events, case .. ": the events")
            T.eq(f.parent:getChildrenCount(), plain.children, case .. ": the parent's children")
            T.eq(f.parent:isRunning(), plain.parentRuns, case .. ": the parent runs")
            T.eq(f.a:isRunning(), plain.aRuns, case .. ": a runs")
        end
    end
end)

test("the refusal reaches the scripts' error handler like any handler error", function()
    local f = family()
    f.a:registerScriptHandler(function(event)
        if event == "exit" then
            f.a:removeFromParentAndCleanup(true)
        end
    end)
    f.parent:removeAllChildrenWithCleanup(true)
    T.eq(#T.handlerErrors, 1, "one error reported")
    T.ok(T.handlerErrors[1]:find("removeFromParentAndCleanup while the parent" .. WALKED, 1, true),
        T.handlerErrors[1])
    T.handlerErrors = {}
    T.eq(f.parent:getChildrenCount(), 0, "the parent removed both children")
    T.frame()
end)

test("changes to nodes that are not being walked are made, and deferred ones after the event", function()
    local f = family(true)
    local grandchild, elsewhere = CCNode:create(), CCNode:create()
    local heard = {}
    f.a:registerScriptHandler(function(event)
        heard[#heard + 1] = event
        if event == "enter" then
            f.a:addChild(grandchild) -- its own children: it is not walking them
        elseif event == "exit" then
            f.scene:addChild(elsewhere) -- the scene is not walking its children
            f.a:removeAllChildrenWithCleanup(true)
        end
    end)
    f.scene:addChild(f.parent)
    T.ok(rawequal(grandchild:getParent(), f.a), "the child took a child")
    T.ok(grandchild:isRunning(), "which entered")
    f.parent:removeFromParentAndCleanup(true)
    T.ok(rawequal(elsewhere:getParent(), f.scene), "the scene took a node")
    T.eq(f.a:getChildrenCount(), 0, "the child let its own go")
    T.eq(table.concat(heard, " "), "enter exit cleanup")

    -- what the parent's walk may not take, a scheduled function does
    local later = family(true)
    local scheduler = CCDirector:sharedDirector():getScheduler()
    later.a:registerScriptHandler(function(event)
        if event == "enter" then
            local id
            id = scheduler:scheduleScriptFunc(function()
                scheduler:unscheduleScriptEntry(id)
                later.parent:removeChild(later.b, true)
            end, 0, false)
        end
    end)
    later.scene:addChild(later.parent)
    T.eq(later.parent:getChildrenCount(), 2, "nothing changed inside the event")
    T.frames(2) -- a timer starts counting at its first frame
    T.eq(later.parent:getChildrenCount(), 1, "the sibling went after it")
    T.ok(rawequal(later.parent:getChildAt(0), later.a))
end)

-- The classes with tree changes of their own: each refuses inside a walk.
test("the nodes' own tree changes are refused inside a walk too", function()
    local fixtures = T.scriptDir() .. "fixtures/"
    local texture = CCTextureCache:sharedTextureCache():addImage(fixtures .. "sheet.png")
    local function sprite()
        return CCSprite:createWithTexture(texture)
    end
    local function layer()
        return CCLayer:create()
    end
    local function particles()
        local system = CCParticleSystemQuad:create()
        system:setTexture(texture)
        return system
    end
    local function node()
        return CCNode:create()
    end
    -- Calls on the parent, each { name, call (parent, a sibling, the kind's
    -- child maker), who walks (the parent when not given) }; each kind with
    -- its maker, its children's and the calls its class declares itself.
    local addChild = { "addChild", function(p, _, make) p:addChild(make()) end }
    local removeChild = { "removeChild", function(p, b) p:removeChild(b, true) end }
    local removeChildAtIndex = { "removeChildAtIndex", function(p) p:removeChildAtIndex(1, true) end }
    local removeAll = { "removeAllChildrenWithCleanup", function(p) p:removeAllChildrenWithCleanup(true) end }
    local kinds = {
        { "CCSprite", function() return CCSprite:create() end, sprite, { addChild, removeChild, removeAll } },
        { "CCSpriteBatchNode", function() return CCSpriteBatchNode:createWithTexture(texture) end, sprite,
          { addChild, removeChild, removeChildAtIndex, removeAll } },
        { "CCParticleBatchNode", function() return CCParticleBatchNode:createWithTexture(texture) end, particles,
          { addChild, removeChild, removeChildAtIndex, removeAll } },
        { "CCMenu", function() return CCMenu:create() end, function() return CCMenuItem:create() end, { addChild } },
        -- its own addChild takes a ratio and an offset
        { "CCParallaxNode", function() return CCParallaxNode:create() end, node,
          { { "addChild", function(p) p:addChild(node(), 1, ccp(1, 1), ccp(0, 0)) end }, removeChild, removeAll },
          function(p, child) p:addChild(child, 1, ccp(1, 1), ccp(0, 0)) end },
        { "CCLayerMultiplex", function() return CCLayerMultiplex:createWithLayer(layer()) end, layer,
          { { "switchTo", function(p) p:switchTo(0) end },
            { "switchToAndReleaseMe", function(p) p:switchToAndReleaseMe(0) end } } },
        { "CCControlButton", function() return CCControlButton:create("Tap", "Arial", 30) end, node,
          { { "onExit", function(p) p:onExit() end, "the node" } } },
        { "CCEditBox", function()
              return CCEditBox:create(CCSize(100, 30), CCScale9Sprite:create(fixtures .. "sheet.png"))
          end, node, { { "onExit", function(p) p:onExit() end, "the node" } } },
    }
    local cases = {}
    for _, kind in ipairs(kinds) do
        for _, call in ipairs(kind[4]) do
            cases[#cases + 1] = { kind[1], kind[2], kind[3], call[2], call[1] .. " while " .. (call[3] or "the parent"),
                kind[5] or function(p, child) p:addChild(child) end }
        end
    end
    for i, c in ipairs(cases) do
        local name, makeParent, makeChild, call, expected, add = c[1], c[2], c[3], c[4], c[5], c[6]
        local scene = T.runningScene()
        local parent = makeParent()
        local a, b = makeChild(), makeChild()
        add(parent, a)
        add(parent, b)
        scene:addChild(parent)
        local result
        a:registerScriptHandler(function(event)
            if event == "exit" then
                result = T.pack(pcall(call, parent, b, makeChild))
            end
        end)
        parent:removeFromParentAndCleanup(true)
        local case = i .. " " .. name .. " " .. expected
        T.ok(result, case .. ": the handler acted")
        T.eq(result[1], false, case .. ": refused")
        T.eq(tostring(result[2]), "ASSERT FAILED ON LUA EXECUTE: " .. expected .. WALKED, case)
        T.ok(not parent:isRunning() and not b:isRunning(), case .. ": the walk went on")
    end

    -- a scroll view's children go into its container, which is what walks
    local scene = T.runningScene()
    local view = CCScrollView:create()
    local a = CCNode:create()
    view:addChild(a)
    scene:addChild(view)
    local result
    a:registerScriptHandler(function(event)
        if event == "exit" then
            result = T.pack(pcall(function() view:addChild(CCNode:create()) end))
        end
    end)
    view:removeFromParentAndCleanup(true)
    T.ok(result and result[1] == false, "the scroll view refused")
    T.eq(tostring(result[2]), "ASSERT FAILED ON LUA EXECUTE: addChild while the parent" .. WALKED)
end)
