-- The child list getChildren hands out is the node's own: scripts read and
-- count it, but change the children only through the node. A change made to
-- the list itself is a script error, inside a walk or not; a handler that
-- reorders and draws the children its parent walks changes nothing of the
-- walk: every child hears each event once.

local T = testkit

local OWN = " on a list a node keeps of its own (its children): the list changes only through the node"
    .. " (addChild, removeChild, reorderChild)"

-- A running parent with children a, b and c, each recording its events.
local function family()
    local f = { scene = T.runningScene(), parent = CCNode:create(), heard = {} }
    for _, name in ipairs({ "a", "b", "c" }) do
        local child = CCNode:create()
        f[name] = child
        f.parent:addChild(child)
        child:registerScriptHandler(function(event)
            f.heard[#f.heard + 1] = name .. ":" .. event
            if name == "a" and event == "exit" and f.act then
                f.result = T.pack(pcall(f.act, f))
            end
        end)
    end
    f.scene:addChild(f.parent)
    f.heard = {}
    T.drain()
    return f
end

-- Each change to the list, with the call the error names.
local CHANGES = {
    { "removeAllObjects", function(list) list:removeAllObjects() end },
    { "removeObjectAtIndex", function(list) list:removeObjectAtIndex(0, true) end },
    { "removeLastObject", function(list) list:removeLastObject(true) end },
    { "removeObject", function(list, f) list:removeObject(f.b, true) end },
    { "fastRemoveObject", function(list, f) list:fastRemoveObject(f.b) end },
    { "fastRemoveObjectAtIndex", function(list) list:fastRemoveObjectAtIndex(1) end },
    { "removeObjectsInArray", function(list, f) list:removeObjectsInArray(CCArray:createWithObject(f.b)) end },
    { "addObject", function(list) list:addObject(CCString:create("not a node")) end },
    { "addObjectsFromArray", function(list) list:addObjectsFromArray(CCArray:createWithObject(CCNode:create())) end },
    { "insertObject", function(list) list:insertObject(CCString:create("x"), 0) end },
    { "replaceObjectAtIndex", function(list) list:replaceObjectAtIndex(0, CCString:create("x"), true) end },
    { "exchangeObjectAtIndex", function(list) list:exchangeObjectAtIndex(1, 2) end },
    { "exchangeObject", function(list, f) list:exchangeObject(f.b, f.c) end },
    { "reverseObjects", function(list) list:reverseObjects() end },
    { "reduceMemoryFootprint", function(list) list:reduceMemoryFootprint() end },
}

test("the list is read and counted as the node's own, and changed only through the node", function()
    local f = family()
    local list = f.parent:getChildren()
    T.eq(list:count(), 3)
    T.ok(rawequal(list, f.parent:getChildren()), "the same list each time")
    T.ok(rawequal(list:objectAtIndex(1), f.b))
    T.ok(rawequal(list:lastObject(), f.c))
    T.eq(list:indexOfObject(f.c), 2)
    T.ok(list:containsObject(f.a))
    for _, change in ipairs(CHANGES) do
        T.raises(function() change[2](list, f) end, "ASSERT FAILED ON LUA EXECUTE: " .. change[1] .. OWN)
        T.eq(list:count(), 3, change[1] .. ": the list is as it was")
        T.ok(rawequal(list:objectAtIndex(0), f.a) and rawequal(list:objectAtIndex(1), f.b), change[1])
    end
    -- nor handed to an engine object that changes the list it keeps
    local toggle = CCMenuItemToggle:create(CCMenuItem:create())
    T.raises(function() toggle:setSubItems(list) end, "ASSERT FAILED ON LUA EXECUTE: setSubItems" .. OWN)
    f.parent:addChild(CCNode:create())
    T.eq(list:count(), 4, "the node's changes show in the list")
    -- a copy is the script's own
    local copy = CCArray:createWithArray(list)
    copy:removeAllObjects()
    T.eq(copy:count(), 0)
    T.eq(list:count(), 4)
end)

test("a list changed by a child's exit handler while its parent leaves", function()
    for _, change in ipairs(CHANGES) do
        local f = family()
        f.act = function() change[2](f.parent:getChildren(), f) end
        f.parent:removeFromParentAndCleanup(true)
        T.ok(f.result and f.result[1] == false, change[1] .. ": refused")
        T.eq(tostring(f.result[2]), "ASSERT FAILED ON LUA EXECUTE: " .. change[1] .. OWN, change[1])
        T.eq(table.concat(f.heard, " "), "a:exit b:exit c:exit a:cleanup b:cleanup c:cleanup", change[1])
    end
end)

test("children reordered and drawn by a handler while their parent walks them hear each event once", function()
    local f = family()
    f.act = function()
        f.parent:reorderChild(f.c, -1)
        f.parent:reorderChild(f.a, 5)
        f.parent:visit()
    end
    f.parent:removeFromParentAndCleanup(true)
    T.eq(f.result[1], true, "the handler ran")
    T.eq(table.concat(f.heard, " "), "a:exit b:exit c:exit c:cleanup b:cleanup a:cleanup",
        "exit in the order the walk started with; cleanup in the new order")
end)
