-- The colour protocol and the immediate drawing functions, drawn into a
-- render texture and read back.

local T = testkit

-- Draws with fn into a fresh 32 x 32 render texture cleared to black and
-- returns its pixels as an image (the script's reference released).
local function drawn(fn)
    local rt = CCRenderTexture:create(32, 32)
    rt:beginWithClear(0, 0, 0, 1)
    fn()
    rt:endToLua()
    local image = rt:newCCImage(false)
    local data = image:getData()
    local width = image:getWidth()
    image:release()
    -- rows from the bottom (not flipped); x, y in texture pixels
    return function(x, y)
        local i = (y * width + x) * 4 + 1
        return data:byte(i, i + 3)
    end
end

local function near(actual, expected, what)
    T.ok(math.abs(actual - expected) <= 3, string.format("%s: %d, expected %d", what, actual, expected))
end

test("the colour protocol of a coloured node: references, bytes, and a dead node", function()
    local node = CCNodeRGBA:new()
    local rgba = node.__CCRGBAProtocol__
    T.eq(tolua.type(rgba), "CCRGBAProtocol")
    rgba:setOpacity(127.9)
    T.eq(rgba:getOpacity(), 127)
    T.eq(node:getOpacity(), 127, "the node's own opacity")
    local color = rgba:getColor()
    T.eq(tolua.type(color), "const ccColor3B")
    rgba:setColor(ccc3(10, 20, 30))
    T.eq(color.g, 20, "the reference follows the node")
    rgba:updateDisplayedColor(ccc3(255, 255, 255))
    T.eq(rgba:getDisplayedColor().b, 30)
    rgba:setCascadeOpacityEnabled(true)
    T.eq(rgba:isCascadeOpacityEnabled(), true)
    rgba:updateDisplayedOpacity(255)
    T.eq(rgba:getDisplayedOpacity(), 127)
    T.raises(function() rgba:setColor(nil) end, "error in function 'setColor'.")
    node:release()
    -- the node died: its interface's value is empty too
    T.raises(function() rgba:getOpacity() end, "invalid 'self' in function 'getOpacity'")
    T.raises(function() return node.__CCRGBAProtocol__ end, "invalid 'self' in accessing variable '__CCRGBAProtocol__'")
end)

test("rectangles, lines and circles in the draw colour", function()
    local pixel = drawn(function()
        ccDrawSolidRect(ccp(0, 0), ccp(16, 16), ccc4f(0, 0, 1, 1))
        ccDrawColor4B(255, 0, 0, 255)
        ccDrawLine(ccp(0, 24.5), ccp(32, 24.5))
        ccDrawColor4F(0.5, 1, 0, 1)
        ccDrawCircle(ccp(24, 8.5), 4, 0, 32, true, 1, 1)
        ccDrawColor4B(256, 255, 255, 255)
        ccDrawRect(ccp(18.5, 14.5), ccp(30.5, 30.5))
    end)
    local r, g, b = pixel(8, 8)
    near(b, 255, "solid rect blue")
    near(r, 0, "solid rect red")
    r, g, b = pixel(4, 24)
    near(r, 255, "line red")
    near(g, 0, "line green")
    -- fractions of ccDrawColor4F stay: half red
    r, g = pixel(26, 8)
    near(r, 128, "circle red")
    near(g, 255, "circle green")
    -- 256 keeps its low eight bits: no red
    r, g, b = pixel(18, 20)
    near(r, 0, "rect red")
    near(g, 255, "rect green")
end)

test("point lists: a table of points, never more than given", function()
    local pixel = drawn(function()
        ccDrawColor4B(255, 255, 255, 255)
        ccDrawSolidPoly({ ccp(0, 0), ccp(10, 0), ccp(10, 10), ccp(0, 10) }, 4, ccc4f(0, 1, 0, 1))
        ccDrawPoly({ ccp(20.5, 0), ccp(20.5, 31) }, 2, false)
        ccPointSize(4)
        ccDrawPoints({ ccp(28, 28), ccp(28, 20) }, 2)
        ccDrawPoints(ccp(28, 12), 1)
        ccDrawPoint(ccp(28, 4))
    end)
    local r, g = pixel(5, 5)
    near(g, 255, "filled polygon")
    near(r, 0, "filled polygon red")
    r = pixel(20, 16)
    near(r, 255, "open line")
    for _, y in ipairs({ 28, 20, 12, 4 }) do
        near((pixel(28, y)), 255, "point at " .. y)
    end
    -- one point value holds one point
    T.raises(function() ccDrawPoints(ccp(1, 1), 2) end, "argument out of range in function 'ccDrawPoints'")
    T.raises(function() ccDrawPoly({ ccp(1, 1) }, 3, true) end, "argument out of range in function 'ccDrawPoly'")
    T.raises(function() ccDrawSolidPoly(nil, 1, ccc4f(1, 1, 1, 1)) end,
        "argument out of range in function 'ccDrawSolidPoly'")
    T.raises(function() ccDrawPoly({ ccp(1, 1), 5 }, 2, true) end, "error in function 'ccDrawPoly'.")
    T.raises(function() ccDrawSolidPoly({ ccp(1, 1) }, 1, nil) end, "error in function 'ccDrawSolidPoly'.")
    ccDrawPoints(nil, 0)
    ccDrawPoints({}, 0)
end)

test("curves: defaults, no spline points, and a bounded number of segments", function()
    local pixel = drawn(function()
        ccDrawColor4B(255, 255, 255, 255)
        ccDrawCircle(ccp(16, 16.5), 8, 0, 24, true)
        ccDrawQuadBezier(ccp(0, 0), ccp(16, 32), ccp(32, 0), 16)
        ccDrawCubicBezier(ccp(0, 0), ccp(8, 32), ccp(24, 32), ccp(32, 0), 16)
        ccDrawCatmullRom(nil, 16)
        ccDrawCardinalSpline(nil, 0.5, 16)
    end)
    -- five arguments: both scales 1
    near((pixel(20, 16)), 255, "the circle's line to the centre")
    T.raises(function() ccDrawCircle(ccp(0, 0), 1, 0, 2 ^ 31, false) end,
        "argument out of range in function 'ccDrawCircle'")
    T.raises(function() ccDrawQuadBezier(ccp(0, 0), ccp(0, 0), ccp(0, 0), 2 ^ 32) end,
        "argument out of range in function 'ccDrawQuadBezier'")
    T.raises(function() ccDrawCircle(nil, 1, 0, 2, false) end, "error in function 'ccDrawCircle'.")
end)
