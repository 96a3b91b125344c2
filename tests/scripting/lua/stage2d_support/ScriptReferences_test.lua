-- The references a script holds to engine objects are counted: retain, new,
-- copies and removals without release give it one; release, autorelease and
-- delete give one back, and are refused when the script holds none, since
-- that reference belongs to a pool, a parent or an action.

local T = testkit

local REFUSED = "release of a reference the script does not hold in function '%s'"

local function refused(name)
    return string.format(REFUSED, name)
end

local function alive(object)
    return pcall(function() return object:retainCount() end)
end

test("the usual patterns keep working", function()
    -- create + retain ... release, across frames
    local node = CCNode:create()
    node:retain()
    T.frame()
    T.drain()
    T.ok(alive(node), "kept by the script's reference")
    node:release()
    T.ok(not alive(node), "its last reference went")

    -- new ... release, and new ... autorelease
    local image = CCImage:new()
    T.eq(image:retainCount(), 1)
    image:release()
    T.ok(not alive(image), "released")
    local label = CCLabelTTF:new()
    label:autorelease()
    T.ok(alive(label), "the pool holds it")
    T.drain()
    T.ok(not alive(label), "drained")

    -- retain ... autorelease
    node = CCNode:create()
    node:retain()
    node:autorelease()
    T.eq(node:retainCount(), 2)
    T.drain()
    T.ok(not alive(node), "both pool references went at the drain")

    -- retain twice, release twice, across frames
    node = CCNode:create()
    node:retain()
    node:retain()
    T.frame()
    node:release()
    T.frame()
    T.ok(alive(node), "one reference left")
    node:release()
    T.ok(not alive(node), "none left")

    -- delete of an object made by new
    local rgba = CCNodeRGBA:new()
    rgba:delete()
    T.ok(not alive(rgba), "deleted")
end)

test("calls that hand the caller a reference", function()
    local array = CCArray:create()
    local copy = array:copy()
    T.drain()
    T.ok(alive(copy), "a copy is not autoreleased")
    copy:release()
    T.ok(not alive(copy), "the copy's one reference was the script's")

    array = CCArray:create()
    array:retain()
    local a, b, c, d = CCNode:create(), CCNode:create(), CCNode:create(), CCNode:create()
    for _, n in ipairs({ a, b, c, d }) do
        array:addObject(n)
    end
    T.drain()
    -- removals without release hand the array's reference over
    array:removeObject(a, false)
    array:removeObjectAtIndex(0, false)
    array:removeLastObject(false)
    T.eq(array:count(), 1)
    for _, n in ipairs({ a, b, d }) do
        T.ok(alive(n), "handed over")
        n:release()
        T.ok(not alive(n), "released by the script")
    end
    -- one not in the array hands nothing over; with release nothing either
    local other = CCNode:create()
    array:removeObject(other, false)
    T.raises(function() other:release() end, refused("release"))
    array:removeObject(c)
    T.ok(not alive(c), "the array released it")
    array:release()
end)

test("a collected value: delete takes the collector's reference once", function()
    local parent = CCNode:create()
    parent:retain()
    local rgba = CCNodeRGBA:new_local()
    T.raises(function() rgba:release() end, refused("release"))
    parent:addChild(rgba)
    rgba:delete()
    T.ok(alive(rgba), "the parent holds it")
    T.raises(function() rgba:delete() end, refused("delete"))
    collectgarbage("collect") -- its collector does not run any more
    T.ok(alive(rgba), "still the parent's")
    parent:removeAllChildren()
    T.ok(not alive(rgba), "gone with the parent's reference")
    parent:release()
end)

test("a give-back the script does not hold is refused and the process lives on", function()
    -- release of a created node: the pool's reference
    local node = CCNode:create()
    T.raises(function() node:release() end, refused("release"))
    T.frame()
    T.drain()
    T.ok(not alive(node), "the pool let go of it once")

    -- autorelease of a created node, then a frame
    node = CCNode:create()
    T.raises(function() node:autorelease() end, refused("autorelease"))
    T.frame()
    T.drain()
    T.ok(not alive(node), "drained once")

    -- delete of a created object
    local label = CCLabelTTF:create("x", "Arial", 12)
    T.raises(function() label:delete() end, refused("delete"))
    T.drain()
    T.ok(not alive(label), "the pool's reference went")

    -- release after the object's own release
    node = CCNode:create()
    node:retain()
    node:release()
    T.raises(function() node:release() end, refused("release"))
    T.drain()

    -- a node held by a parent and a running action
    local parent = CCNode:create()
    parent:retain()
    node = CCNode:create()
    parent:addChild(node)
    node:runAction(CCMoveBy:create(1, CCPoint(1, 1)))
    T.raises(function() node:release() end, refused("release"))
    T.raises(function() node:autorelease() end, refused("autorelease"))
    T.frame()
    T.drain()
    T.ok(alive(node), "the parent and the action hold it")

    -- handing an engine object to the collector
    parent:removeAllChildren()
    node = CCNode:create()
    parent:addChild(node)
    T.raises(function() tolua.takeownership(node) end, refused("takeownership"))
    T.raises(function() tolua.takeownership(CCNodeRGBA:new_local()) end, refused("takeownership"))
    collectgarbage("collect")
    T.ok(alive(node), "still the parent's")
    T.eq(tolua.takeownership(CCPoint:new(1, 2)), true, "a value made by new is the script's to hand over")
    parent:removeAllChildren()
    parent:release()

    -- release on a dead value
    node = CCNode:create()
    T.drain()
    T.raises(function() node:release() end, "invalid 'self' in function 'release'")
    T.raises(function() node:retain() end, "invalid 'self' in function 'retain'")
end)

test("values read out of their owner stay the owner's", function()
    local OWNED = "a value its owner holds cannot be owned in function 'takeownership'"
    local rect = CCRect(1, 2, 3, 4)
    local size = rect.size
    T.raises(function() tolua.takeownership(size) end, OWNED)
    local node = CCNodeRGBA:new_local()
    node:init()
    node:setColor(ccc3(10, 20, 30))
    local colour = node:getColor() -- a reference into the node
    T.raises(function() tolua.takeownership(colour) end, OWNED)
    collectgarbage("collect")
    T.eq(rect.size.width, 3, "the rectangle keeps its size")
    T.eq(node:getColor().g, 20)
    -- a copy made by new is the script's
    local own = CCSize:new(size.width, size.height)
    T.eq(tolua.takeownership(own), true)
end)

test("the count goes with the object", function()
    local node = CCNode:create()
    node:retain()
    node:release()
    T.drain()
    T.ok(not alive(node), "dead")
    -- a new object never inherits another's references
    local again = CCNode:create()
    T.raises(function() again:release() end, refused("release"))
    T.drain()
end)
