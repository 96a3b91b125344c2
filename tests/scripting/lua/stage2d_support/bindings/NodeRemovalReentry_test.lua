-- A removal or an addition that no walk runs (the parent removes the child
-- itself, an action or a scheduled function does) calls the node's handlers
-- with no guard up: a handler may remove the node again, remove or empty its
-- parent, or let the node's last reference go. The removal or addition goes
-- on with the node it holds, each node hears each event once, and a node
-- removed again meanwhile is not removed twice.

local T = testkit

-- A scene > grandparent > parent > { n, sibling }, each node recording its
-- events; only the tree holds parent, n and sibling.
local function family()
    local f = { scene = T.runningScene(), grandparent = CCNode:create(), parent = CCNode:create(),
        n = CCNode:create(), sibling = CCNode:create(), events = {} }
    f.grandparent:addChild(f.parent)
    f.parent:addChild(f.n)
    f.parent:addChild(f.sibling)
    f.scene:addChild(f.grandparent)
    for _, name in ipairs({ "parent", "n", "sibling" }) do
        f[name]:registerScriptHandler(function(event)
            f.events[name] = (f.events[name] or "") .. event .. " "
            if name == "n" and event == f.when and not f.acted then
                f.acted = true
                f.act(f)
            end
        end)
    end
    T.drain()
    return f
end

-- How the removal of n starts, with no walk running.
local STARTS = {
    { "parent:removeChild", function(f) f.parent:removeChild(f.n, true) end },
    { "removeFromParentAndCleanup", function(f) f.n:removeFromParentAndCleanup(true) end },
    { "removeChildByTag", function(f)
        f.n:setTag(7)
        f.parent:removeChildByTag(7, true)
    end },
    { "an action", function(f)
        f.n:runAction(CCCallFunc:create(function() f.n:removeFromParentAndCleanup(true) end))
        T.frame()
    end },
    { "a scheduled function", function(f)
        local scheduler = CCDirector:sharedDirector():getScheduler()
        local id
        id = scheduler:scheduleScriptFunc(function()
            scheduler:unscheduleScriptEntry(id)
            f.parent:removeChild(f.n, true)
        end, 0, false)
        T.frames(2)
    end },
}

-- What n's handler does, what the parent and the sibling hear then (n
-- always hears "exit cleanup" once), and the children the parent keeps ("dead"
-- when only the removal held it).
local ACTS = {
    { "removes n again", function(f) f.n:removeFromParentAndCleanup(true) end, nil, nil, 1 },
    { "removes n through its parent", function(f) f.parent:removeChild(f.n, true) end, nil, nil, 1 },
    { "removes the parent", function(f) f.parent:removeFromParentAndCleanup(true) end, "exit cleanup ",
      "exit cleanup ", "dead" },
    { "empties the parent", function(f) f.parent:removeAllChildren() end, nil, "exit cleanup ", 0 },
}

test("a node's exit or cleanup handler that removes it again, or its parent, while it is removed", function()
    for _, start in ipairs(STARTS) do
        for _, when in ipairs({ "exit", "cleanup" }) do
            for _, act in ipairs(ACTS) do
                local case = start[1] .. ", " .. when .. " handler " .. act[1]
                local f = family()
                f.when, f.act = when, act[2]
                start[2](f)
                T.ok(f.acted, case .. ": the handler acted")
                T.eq(f.events.n, "exit cleanup ", case .. ": n's events")
                T.eq(f.events.parent, act[3], case .. ": the parent's events")
                T.eq(f.events.sibling, act[4], case .. ": the sibling's events")
                if act[5] == "dead" then
                    T.raises(function() f.parent:getTag() end, "invalid 'self'")
                else
                    T.eq(f.parent:getChildrenCount(), act[5], case .. ": the parent's children")
                    T.ok(rawequal(f.parent:getParent(), f.grandparent), case .. ": the parent stays")
                end
                T.drain()
                T.raises(function() f.n:getTag() end, "invalid 'self'") -- gone with the tree's hold
            end
        end
    end
end)

test("an enter handler that removes its node and lets the script's reference go", function()
    local scene = T.runningScene()
    local parent = CCNode:create()
    scene:addChild(parent)
    local n = CCNode:create()
    n:retain()
    T.drain()
    local heard = {}
    n:registerScriptHandler(function(event)
        heard[#heard + 1] = event
        if event == "enter" then
            n:removeFromParentAndCleanup(true)
            n:release()
        end
    end)
    parent:addChild(n)
    T.eq(table.concat(heard, " "), "enter exit cleanup")
    T.eq(parent:getChildrenCount(), 0)
    T.drain()
    T.raises(function() n:getTag() end, "invalid 'self'")

    -- removed and added again inside its enter: it enters once more, no more
    local m = CCNode:create()
    heard = {}
    m:registerScriptHandler(function(event)
        heard[#heard + 1] = event
        if event == "enter" and #heard == 1 then
            m:removeFromParentAndCleanup(false)
            parent:addChild(m)
        end
    end)
    parent:addChild(m)
    T.eq(table.concat(heard, " "), "enter exit enter")
    T.ok(rawequal(m:getParent(), parent) and m:isRunning())
    T.eq(parent:getChildrenCount(), 1)
end)
