-- The draw node, the rich label with a Lua link delegate, and the window, as
-- scripts see them (surface (x, y) of the 320 x 480 view is design
-- (2x, 960 - 2y); pixels are read from the bottom left).

local T = testkit

local function tap(x, y)
    T.touch("began", { 1, x / 2, (960 - y) / 2 })
    T.touch("ended", { 1, x / 2, (960 - y) / 2 })
end

local function runningScene()
    local scene = CCScene:create()
    T.runScene(scene)
    return scene
end

-- The colour of the surface pixel at design (x, y).
local function pixel(x, y)
    return T.readPixels(x / 2, y / 2, 1, 1):byte(1, 3)
end

test("a draw node fills a polygon given as a table of points", function()
    local scene = runningScene()
    local node = CCDrawNode:create()
    scene:addChild(node)
    local square = { ccp(100, 100), ccp(300, 100), ccp(300, 300), ccp(100, 300) }
    node:drawPolygon(square, 4, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0))
    node:drawDot(ccp(500, 500), 40, ccc4f(0, 0, 1, 1))
    T.frame()
    local r, g, b = pixel(200, 200)
    T.ok(r > 240 and g < 15 and b < 15, "red inside the square: " .. r .. "," .. g .. "," .. b)
    r, g, b = pixel(500, 500)
    T.ok(b > 240 and r < 15, "blue in the dot")
    r = pixel(400, 200)
    T.ok(r < 15, "nothing beside them")

    -- the count is how many of the table's points are used
    node:clear()
    node:drawPolygon(square, 2, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0))
    T.frame()
    r = pixel(200, 200)
    T.ok(r < 15, "fewer than three points draw nothing")
    T.raises(function() node:drawPolygon(square, 5, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0)) end,
        "argument out of range in function 'drawPolygon'")
    T.raises(function() node:drawPolygon({ ccp(0, 0), 7, ccp(1, 1) }, 3, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0)) end,
        "invalid point in function 'drawPolygon'")
    T.raises(function() node:drawPolygon(ccp(0, 0), 1, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0)) end,
        "argument #2 is 'CCPoint'; 'table' expected.")
    T.raises(function() node:drawPolygon(square, 4, nil, 0, ccc4f(0, 0, 0, 0)) end, "argument #4 is 'nil'; 'value' expected.")

    local blend = node:getBlendFunc()
    T.eq(tolua.type(blend), "ccBlendFunc")
    node:setBlendFunc(blend)
    -- made by new, a draw node needs init before it draws
    local bare = CCDrawNode:new_local()
    T.eq(bare:init(), true)
    bare:drawSegment(ccp(0, 0), ccp(10, 10), 2, ccc4f(1, 1, 1, 1))
    T.eq(tolua.type(CCDrawNode()), "CCDrawNode")
end)

test("a rich label's link calls the Lua delegate the label owns", function()
    local scene = runningScene()
    local label = CCRichLabel:create("ignored", "Arial", 20, CCSize(400, 0))
    T.eq(label:getFontSize(), 20)
    T.eq(label:getFontName(), "Arial")
    label:setString('<T><T>ab</T><T l="shop">cd</T></T>')
    scene:addChild(label)
    T.frame()
    local links = {}
    local before = T.handlerCount()
    local first = CCLuaRichLabelDelegate:new(function(l, link)
        links[#links + 1] = tolua.type(l) .. " " .. link
    end)
    label:setDelegate(first)
    T.ok(rawequal(label:getDelegate(), first), "the label's delegate")
    -- from a script: the link comes back as the extra result
    T.eq(first:onClickLink(label, "map"), "map")
    T.eq(table.concat(links, ","), "CCRichLabel map")
    -- a tap on the link text
    links = {}
    tap(25, 10)
    T.eq(table.concat(links, ","), "CCRichLabel shop", "the link under the finger")

    -- a new delegate replaces and destroys the old one, which gives its
    -- handler back and is gone for the script too
    local second = CCLuaRichLabelDelegate(function(l, link) links[#links + 1] = "second " .. link end)
    label:setDelegate(second)
    T.eq(T.handlerCount(), before + 1, "the first handler is given back")
    T.raises(function() first:onClickLink(label, "x") end, "invalid 'self' in function 'onClickLink'")
    label:setDelegate(second)
    T.ok(rawequal(label:getDelegate(), second), "the same delegate again changes nothing")

    -- the label owns the collected one: the collector leaves it alone
    collectgarbage("collect")
    collectgarbage("collect")
    links = {}
    tap(25, 10)
    T.eq(table.concat(links, ","), "second shop")

    -- one owner at a time: another label takes it over
    local other = CCRichLabel:create()
    other:setDelegate(label:getDelegate())
    T.eq(label:getDelegate(), nil)
    T.ok(other:getDelegate() ~= nil)
    other:setDelegate(nil)
    T.eq(other:getDelegate(), nil)
    T.eq(T.handlerCount(), before)
    T.raises(function() CCLuaRichLabelDelegate:new(nil) end, "error in function 'new'.")
end)

test("rich label settings; the visible rectangle comes back as a reference", function()
    local label = CCRichLabel:create()
    label:setFontSize(12.7)
    T.eq(label:getFontSize(), 12)
    label:setFontName(nil)
    label:setFontName("DejaVu Sans")
    T.eq(label:getFontName(), "DejaVu Sans")
    label:setFontFillColor(ccc3(255, 0, 0))
    label:setDimensions(CCSize(300, 200))
    T.eq(label:getDimensions().width, 300)
    label:setLineSpace(4)
    T.eq(label:getLineSpace(), 4)
    T.eq(label:hasVisibleRect(), false)
    T.eq(label:getVisibleRect().size.width, 0, "the empty rectangle")
    label:setVisibleRect(CCRectMake(1, 2, 30, 40))
    local rect = label:getVisibleRect()
    T.eq(tolua.type(rect), "const CCRect")
    T.eq(rect.size.height, 40)
    label:clearVisibleRect()
    T.eq(rect.size.height, 0, "still readable, and empty, once the label drops its rectangle")
    T.eq(label:hasVisibleRect(), false)
    label:autoContentWidth(true)
    T.eq(label:isAutoContentWidth(), true)
    label:autoContentHeight(true)
    T.eq(label:isAutoContentHeight(), true)
    label:setString(nil)
    label:appendString(nil)
    label:appendString("<T>x</T>")
    label:updateLayout()
end)

test("a window: its flag, its parents' visibility and its touch test", function()
    local win = CCWin:create()
    T.eq(win:isEnabled(), true)
    win:setEnabled(false)
    T.eq(win:isEnabled(), false)
    T.eq(win:hasVisibleParents(), true, "no parent")
    -- without a parent a touch is never inside
    T.eq(win:isTouchInside(T.newTouch()), false)
    T.raises(function() win:isTouchInside(nil) end, "error in function 'isTouchInside'")
    local scene = runningScene()
    win = CCWin:create()
    scene:addChild(win)
    T.eq(win:hasVisibleParents(), true)
    T.eq(type(win:isTouchInside(T.newTouch())), "boolean")
end)
