-- Getters that give a reference to their object's own value: the value read
-- shows every later change, cannot be taken over, and never outlives the
-- storage it refers to.

local T = testkit

local function rich()
    local label = CCRichLabel:create()
    label:setVisibleRect(CCRectMake(1, 2, 30, 40))
    return label
end

local cases = {
    {
        what = "CCMotionStreak:getColor", type = "const ccColor3B",
        make = function() return CCMotionStreak:create(1, 1, 4, ccc3(10, 20, 30), nil) end,
        get = function(o) return o:getColor() end,
        change = function(o) o:setColor(ccc3(7, 8, 9)) end,
        read = function(v) return v.g end, before = 20, after = 8,
    },
    {
        what = "CCLabelBMFont:getColor", type = "const ccColor3B",
        make = function()
            local label = CCLabelBMFont:create()
            label:setColor(ccc3(10, 20, 30))
            return label
        end,
        get = function(o) return o:getColor() end,
        change = function(o) o:setColor(ccc3(7, 8, 9)) end,
        read = function(v) return v.b end, before = 30, after = 9,
    },
    {
        what = "CCMenuItemLabel:getDisabledColor", type = "const ccColor3B",
        make = function() return CCMenuItemLabel:create(CCLabelTTF:create("x", "Arial", 12)) end,
        get = function(o) return o:getDisabledColor() end,
        change = function(o) o:setDisabledColor(ccc3(1, 2, 3)) end,
        read = function(v) return v.r end, before = 126, after = 1,
    },
    {
        what = "CCScrollView:getContentSize", type = "const CCSize",
        make = function()
            local view = CCScrollView:create()
            view:setContentSize(CCSize(400, 600))
            return view
        end,
        get = function(o) return o:getContentSize() end,
        change = function(o) o:setContentSize(CCSize(400, 800)) end,
        read = function(v) return v.height end, before = 600, after = 800,
    },
    {
        what = "CCRichLabel:getVisibleRect", type = "const CCRect",
        make = rich,
        get = function(o) return o:getVisibleRect() end,
        change = function(o) o:setVisibleRect(CCRectMake(1, 2, 30, 50)) end,
        read = function(v) return v.size.height end, before = 40, after = 50,
    },
}

test("the value read is the object's own and shows later changes", function()
    for _, c in ipairs(cases) do
        local owner = c.make()
        local value = c.get(owner)
        T.eq(tolua.type(value), c.type, c.what)
        T.eq(c.read(value), c.before, c.what .. " before")
        c.change(owner)
        T.eq(c.read(value), c.after, c.what .. " after the change")
        T.raises(function() tolua.takeownership(value) end, "a value its owner holds cannot be owned")
        T.eq(c.read(c.get(owner)), c.after, c.what .. " still the owner's")
    end
end)

test("a reference never outlives the storage it refers to", function()
    -- the scroll view's size is its container's: the value empties with it
    local view = CCScrollView:create()
    view:retain()
    view:setContentSize(CCSize(400, 600))
    local size = view:getContentSize()
    view:setContainer(CCLayer:create())
    T.drain() -- the old container goes
    T.raises(function() return size.height end, "invalid 'self'")
    T.eq(view:getContentSize().height, view:getContainer():getContentSize().height, "the new container's size")
    view:release()

    -- the rich label keeps its rectangle's storage until it dies
    local label = rich()
    label:retain()
    local rect = label:getVisibleRect()
    label:clearVisibleRect()
    T.eq(label:hasVisibleRect(), false)
    T.eq(rect.size.height, 0, "emptied, still the label's")
    label:setVisibleRect(CCRectMake(0, 0, 5, 6))
    T.eq(rect.size.height, 6, "the same storage again")
    label:release()
    T.drain()
    T.raises(function() return rect.size.height end, "invalid 'self'")
end)

test("a reference empties when its object dies, and so does what is read out of it", function()
    for _, c in ipairs(cases) do
        local owner = c.make()
        owner:retain()
        local value = c.get(owner)
        T.eq(c.read(value), c.before, c.what)
        owner:cleanup() -- a streak's update holds it
        owner:release()
        T.drain()
        T.raises(function() owner:getTag() end, "invalid 'self'")
        local ok, err = pcall(c.read, value)
        T.ok(not ok and tostring(err):find("invalid 'self'", 1, true), c.what .. ": " .. tostring(err))
    end

    local label = rich()
    label:retain()
    local rect = label:getVisibleRect()
    local origin, size = rect.origin, label:getVisibleRect().size
    T.eq(origin.y, 2)
    origin.x = 9
    T.eq(label:getVisibleRect().origin.x, 9, "written through to the label")
    T.eq(size.width, 30)
    label:release()
    T.drain()
    for _ = 1, 50 do
        rich() -- new labels may take the freed memory
    end
    T.drain()
    T.raises(function() return origin.x end, "invalid 'self' in accessing variable 'x'")
    T.raises(function() origin.x = 1 end, "invalid 'self' in accessing variable 'x'")
    T.raises(function() return size.width end, "invalid 'self' in accessing variable 'width'")
    T.raises(function() return rect.origin end, "invalid 'self' in accessing variable 'origin'")
end)

test("a reference whose object died is refused where its value is taken", function()
    local view = CCScrollView:create()
    view:retain()
    local size = view:getContentSize()
    local label = rich()
    label:retain()
    local rect = label:getVisibleRect()
    local origin, rectSize = rect.origin, rect.size
    view:release()
    label:release()
    T.drain()
    local node = CCNode:create()
    local streak = CCMotionStreak:create(1, 1, 4, ccc3(10, 20, 30), nil)
    local kept = CCRect(1, 2, 3, 4)
    local calls = {
        -- the call, where the dead value is, the function named
        { function() node:setContentSize(size) end, 2, "setContentSize" },
        { function() return CCRect(0, 0, 5, 5):intersectsRect(rect) end, 2, "intersectsRect" },
        { function() return CCSize(1, 2):equals(size) end, 2, "equals" },
        { function() streak:setPosition(origin) end, 2, "setPosition" }, -- taken by value
        { function() return CCRect(0, 0, 5, 5):containsPoint(origin) end, 2, "containsPoint" },
        { function() ccDrawPoints(origin, 1) end, 1, "ccDrawPoints" }, -- written by hand
        { function() ccDrawPoly({ ccp(0, 0), origin }, 2, false) end, 1, "ccDrawPoly" },
    }
    for _, c in ipairs(calls) do
        T.raises(c[1], string.format("dead object for argument #%d in function '%s'", c[2], c[3]))
    end
    T.raises(function() kept.origin = origin end, "dead object for argument #2 in accessing variable 'origin'")
    T.raises(function() kept.size = rectSize end, "dead object for argument #2 in accessing variable 'size'")
    T.eq(kept.origin.y, 2, "the record is unchanged")
    T.eq(node:getContentSize().width, 0, "and so is the node")
end)

test("an interface of an engine object is its object's, never the script's", function()
    local sprite = CCSprite:create()
    sprite:retain()
    local rgba = sprite.__CCRGBAProtocol__
    local cast = tolua.cast(sprite, "CCRGBAProtocol")
    T.ok(rawequal(rgba, cast), "one script value for the interface")
    -- taken over, its collector would free memory inside the sprite
    T.raises(function() tolua.takeownership(rgba) end, "a value its owner holds cannot be owned")
    rgba:setOpacity(9)
    T.eq(sprite:getOpacity(), 9)
    rgba, cast = nil, nil
    collectgarbage("collect")
    sprite:release()
    T.drain()
end)
