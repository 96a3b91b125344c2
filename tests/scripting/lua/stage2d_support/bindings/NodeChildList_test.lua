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

-- Objects that keep the list they are given as their own, and add to it:
-- none takes a list a node keeps of its own, so a frame, a layer record or
-- an object group never joins the children of a node.
local texture = CCTextureCache:sharedTextureCache():addImage(T.scriptDir() .. "fixtures/sheet.png")
local TMX = [[<?xml version="1.0"?>
<map version="1.0" orientation="orthogonal" width="1" height="1" tilewidth="8" tileheight="8">
 <tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><image source="t.png" width="8" height="8"/></tileset>
 <layer name="l" width="1" height="1"><data encoding="csv">1</data></layer>
 <objectgroup name="g"><object name="o" x="0" y="0"/></objectgroup>
</map>]]
local HANDED = {
    { "setFrames", function(list)
        local animation = CCAnimation:create()
        animation:setFrames(list)
        animation:addSpriteFrameWithTexture(texture, CCRect(0, 0, 1, 1))
    end },
    { "setLayers", function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setLayers(list)
        info:parseXMLString(TMX)
    end },
    { "setObjectGroups", function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setObjectGroups(list)
        info:parseXMLString(TMX)
    end },
    { "setTilesets", function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        info:setTilesets(list)
        info:parseXMLString(TMX)
    end },
    { "setObjects", function(list)
        local info = CCTMXMapInfo:formatWithXML(TMX, "")
        tolua.cast(info:getObjectGroups():lastObject(), "CCTMXObjectGroup"):setObjects(list)
        info:startElement(nil, "object", "name")
    end },
    { "setObjectGroups", function(list)
        CCTMXTiledMap:createWithXML("<map/>", ""):setObjectGroups(list)
    end },
    { "setSubItems", function(list)
        local toggle = CCMenuItemToggle:create(CCMenuItem:create())
        toggle:setSubItems(list)
        toggle:addSubItem(CCMenuItem:create())
    end },
}
local KEPT = {
    { "children", function()
        local parent = CCNode:create()
        parent:addChild(CCMenuItem:create())
        parent:addChild(CCMenuItem:create())
        return parent, parent:getChildren()
    end },
    { "a batch node's descendants", function()
        local batch = CCSpriteBatchNode:createWithTexture(texture)
        local sprite = CCSprite:createWithTexture(texture)
        batch:addChild(sprite)
        sprite:addChild(CCSprite:createWithTexture(texture))
        return batch, batch:getDescendants()
    end },
}

for _, kept in ipairs(KEPT) do
    test("the list of " .. kept[1] .. " is handed to no object that adds to it", function()
        for _, handed in ipairs(HANDED) do
            local owner, list = kept[2]()
            owner:retain()
            local before = {}
            for i = 0, list:count() - 1 do
                before[i + 1] = list:objectAtIndex(i)
            end
            T.raises(function() handed[2](list) end, "ASSERT FAILED ON LUA EXECUTE: " .. handed[1] .. OWN)
            T.eq(list:count(), #before, handed[1] .. ": the list is as it was")
            for i, node in ipairs(before) do
                T.ok(rawequal(list:objectAtIndex(i - 1), node), handed[1])
                T.ok(tolua.cast(node, "CCNode"):getParent() ~= nil, handed[1] .. ": a node in the tree")
            end
            T.runningScene():addChild(owner)
            owner:visit()
            owner:removeFromParentAndCleanup(true)
            owner:removeAllChildrenWithCleanup(true)
            T.eq(list:count(), 0)
            owner:release()
        end
    end)
end
