-- A node's parent link names the node whose child list holds it, for as long
-- as that node keeps it: only the parent's additions and removals change it.
-- setParent names the parent a node has and nothing else, even for a child
-- its parent's removal has let go while the list still holds it; and a node
-- another holds stays with it, whichever engine object it is given to.

local T = testkit

local OUT_OF_RANGE = "argument out of range in function 'setParent'"

-- A running parent with children a, b and c; b's handler (exit or cleanup)
-- runs act while its parent's removal of all children is under way.
local function family()
    local f = { scene = T.runningScene(), parent = CCNode:create() }
    for _, name in ipairs({ "a", "b", "c" }) do
        f[name] = CCNode:create()
        f.parent:addChild(f[name])
    end
    f.scene:addChild(f.parent)
    return f
end

test("setParent names the parent the node has, and nothing else", function()
    local f = family()
    local other = CCNode:create()
    T.raises(function() f.a:setParent(other) end, OUT_OF_RANGE)
    T.raises(function() f.a:setParent(f.scene) end, OUT_OF_RANGE)
    T.raises(function() f.a:setParent(nil) end, OUT_OF_RANGE)
    T.raises(function() other:setParent(f.parent) end, OUT_OF_RANGE)
    f.a:setParent(f.parent)
    other:setParent(nil)
    T.ok(rawequal(f.a:getParent(), f.parent))
    T.eq(other:getParent(), nil)
    f.parent:removeFromParentAndCleanup(true)
end)

-- The handler asks for a child the removal has let go to be linked to the
-- parent again (or to another node): refused, and once the parent is gone
-- the child has no parent to read.
for _, case in ipairs({
    { "exit", "the parent", function(f) return f.parent end },
    { "cleanup", "the parent", function(f) return f.parent end },
    { "cleanup", "a sibling", function(f) return f.c end },
    { "exit", "the scene", function(f) return f.scene end },
}) do
    local event, what, target = case[1], case[2], case[3]
    test("a child let go by its parent's removal is not linked to " .. what .. " from a sibling's " .. event,
        function()
            local f = family()
            f.a:retain()
            local result
            f.b:registerScriptHandler(function(e)
                if e == event then
                    T.eq(f.a:getParent(), nil, "let go already")
                    result = T.pack(pcall(function() f.a:setParent(target(f)) end))
                end
            end)
            f.parent:removeAllChildrenWithCleanup(true)
            T.eq(result[1], false, "refused")
            T.ok(tostring(result[2]):find(OUT_OF_RANGE, 1, true), tostring(result[2]))
            T.eq(f.a:getParent(), nil)
            T.eq(f.parent:getChildrenCount(), 0)
            f.parent:removeFromParentAndCleanup(true)
            f.parent = nil
            T.drain()
            T.eq(f.a:getParent(), nil, "no parent to read once the parent is gone")
            T.eq(f.a:isRunning(), false)
            f.a:removeFromParentAndCleanup(true)
            f.a:release()
        end)
end

test("a child let go by its parent's removal may join another node meanwhile", function()
    local f = family()
    local other = CCNode:create()
    f.scene:addChild(other)
    f.b:registerScriptHandler(function(e)
        if e == "cleanup" then
            other:addChild(f.a)
        end
    end)
    f.parent:removeAllChildrenWithCleanup(true)
    T.ok(rawequal(f.a:getParent(), other))
    T.eq(other:getChildrenCount(), 1)
    T.eq(f.a:isRunning(), true, "it entered with its new parent")
    T.eq(f.parent:getChildrenCount(), 0)
    other:removeFromParentAndCleanup(true)
    f.parent:removeFromParentAndCleanup(true)
end)

-- Engine objects that add a node they are given as a child of their own
-- (with the kind of node each takes): each leaves a node another holds with
-- it.
local texture = CCTextureCache:sharedTextureCache():addImage(T.scriptDir() .. "fixtures/sheet.png")
local GIVEN = {
    { "a menu made of it", function(node)
        return CCMenu:createWithArray(CCArray:createWithObject(node))
    end, function() return CCMenuItem:create() end },
    { "a toggle showing it", function(node)
        local toggle = CCMenuItemToggle:create(CCMenuItem:create())
        toggle:addSubItem(node)
        toggle:setSelectedIndex(1)
        return toggle
    end, function() return CCMenuItem:create() end },
    { "a menu item's normal image", function(node)
        local item = CCMenuItemSprite:create(CCNode:create(), CCNode:create())
        item:setNormalImage(node)
        return item
    end },
    { "a menu item's selected image", function(node)
        local item = CCMenuItemSprite:create(CCNode:create(), CCNode:create())
        item:setSelectedImage(node)
        return item
    end },
    { "a menu item's disabled image", function(node)
        local item = CCMenuItemSprite:create(CCNode:create(), CCNode:create())
        item:setDisabledImage(node)
        return item
    end },
    { "a menu item's label", function(node)
        local item = CCMenuItemLabel:create(CCNode:create())
        item:setLabel(node)
        return item
    end },
    { "a scroll view's container", function(node)
        local view = CCScrollView:create()
        view:setContainer(node)
        return view
    end, function() return CCLayer:create() end },
    { "a new scroll view's container", function(node)
        return CCScrollView:create(CCSize(10, 10), node) or CCNode:create()
    end, function() return CCLayer:create() end },
}

for _, case in ipairs(GIVEN) do
    local what, give, make = case[1], case[2], case[3] or function() return CCNode:create() end
    test("a node another holds stays with it as " .. what, function()
        local scene = T.runningScene()
        local holder = CCNode:create()
        local node = make()
        holder:addChild(node)
        scene:addChild(holder)
        local taker = give(node)
        scene:addChild(taker)
        T.ok(rawequal(node:getParent(), holder), "the node keeps its parent")
        T.eq(holder:getChildrenCount(), 1)
        -- nothing else holds it in its list
        local function find(parent)
            local list = parent:getChildren()
            for i = 0, (list and list:count() or 0) - 1 do
                local child = tolua.cast(list:objectAtIndex(i), "CCNode")
                if rawequal(child, node) and not rawequal(parent, holder) then
                    return parent
                end
                local found = find(child)
                if found then
                    return found
                end
            end
        end
        T.eq(find(taker), nil, "held by the object it was given to")
        -- the holder lets it go as usual, and the object still works
        holder:removeAllChildrenWithCleanup(true)
        T.eq(node:getParent(), nil)
        holder:removeFromParentAndCleanup(true)
        taker:visit()
        taker:removeFromParentAndCleanup(true)
        T.drain()
    end)
end
