-- Widgets instanced from a layout call the member functions the layout
-- names, as scripts see them.
local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
CCFileUtils:sharedFileUtils():setSearchPaths({ here })

local manager = CCNodeManager:SharedManager()

local function widgets()
    local scene = CCScene:create()
    T.runScene(scene)
    local node = manager:CreateNode("layouts/widgets", scene, CCNode:create())
    T.ok(node, "the layout is made")
    scene:addChild(node)
    T.frame()
    return node
end

-- The view is 320 x 480 surface pixels over the 640 x 960 design.
local function tap(x, y)
    T.touch("began", { 1, x / 2, (960 - y) / 2 })
    T.touch("ended", { 1, x / 2, (960 - y) / 2 })
end

test("a button's events call the member function with the button and the event", function()
    local node = widgets()
    T.eq(tolua.type(node.ok), "CCControlButton", "the button's member")
    tap(320, 480)
    T.eq(table.concat(node.events or {}, ","), "button true 1,button true 32", "down, then up inside")
    T.ok(node.__event_handler_0 ~= nil, "the script object holds the handler")
    tap(20, 20)
    T.eq(#node.events, 2, "a touch elsewhere sends nothing")
end)

test("a rich label's link calls the member function with the link", function()
    local node = widgets()
    -- Size 20: letters 10 wide, one row 20 high, from (100, 100).
    tap(105, 110)
    T.eq(node.events, nil, "no link there")
    tap(125, 110)
    T.eq(table.concat(node.events or {}, ","), "link shop", "the link")
end)
