-- What a game's developer sees in the log for a wrong name: a file the game
-- names that is not there is logged once, by the name the game wrote; the
-- warnings about a misspelt layout element keep their texts and are headed
-- by one line naming the file and the element.

local T = testkit
local dir = T.tempdir()
CCFileUtils:sharedFileUtils():addSearchPath(dir)
T.writefile(dir .. "img/.keep", "")
T.solidPng(dir .. "img/ball.png", 4, 4, 255, 0, 0)

local function count(lines, text)
    local n = 0
    for _, line in ipairs(lines) do
        if line:find(text, 1, true) then
            n = n + 1
        end
    end
    return n
end

test("a file the game names that is not there is logged once, as the game wrote its name", function()
    T.writefile(dir .. "ui/menu.xml", [[
<UI><Menu><Childs><MenuItemImage id="play" norFile="img/btn.png"/></Childs></Menu></UI>]])
    local audio = SimpleAudioEngine:sharedEngine()
    local lines = T.logged(function()
        for _ = 1, 3 do -- asked every frame, say
            T.eq(CCSprite:create("img/bal.png"), nil, "a misspelt image")
            audio:playEffect("snd/tapp.wav")
        end
        T.ok(CCSprite:create("img/ball.png"), "the image as it is")
        T.eq(CCSprite:create("img/other.png"), nil)
        audio:preloadEffect("snd/tapp.wav")
        audio:playBackgroundMusic("snd/theme.ogg", true)
        audio:preloadBackgroundMusic("snd/theme.ogg")
        local menu = CCNodeManager:SharedManager():CreateNode("ui/menu")
        T.ok(menu, "the layout loads without its button's image")
        CCLabelBMFont:create("1", "fonts/score.fnt")
        CCSpriteFrameCache:sharedSpriteFrameCache():addSpriteFramesWithFile("sheets/board.plist")
        CCParticleSystemQuad:create("fx/spark.plist")
    end)
    for _, line in ipairs({ 'image not found: "img/bal.png"', 'image not found: "img/other.png"',
        'image not found: "img/btn.png"', 'sound not found: "snd/tapp.wav"', 'sound not found: "snd/theme.ogg"',
        'bitmap font not found: "fonts/score.fnt"', 'sprite sheet not found: "sheets/board.plist"',
        'particle file not found: "fx/spark.plist"' }) do
        T.eq(count(lines, line), 1, line .. " in:\n" .. table.concat(lines, "\n"))
    end
    T.eq(count(lines, "ball.png"), 0, "a file that is there is not named")
    T.eq(count(lines, " not found: "), 8, "one line a name:\n" .. table.concat(lines, "\n"))

    -- later asks stay quiet too
    lines = T.logged(function()
        CCSprite:create("img/bal.png")
        audio:playEffect("snd/tapp.wav")
    end)
    T.eq(#lines, 0, table.concat(lines, "\n"))
end)

test("a time line, layout or model the game names that is not there is logged once, by its file", function()
    local host = CCNode:create()
    local lines = T.logged(function()
        for _ = 1, 3 do -- played every frame, say
            T.eq(CCATimeLineManager:SharedManager():PlayTimeLine("anim/hti", host), nil, "a misspelt time line")
            T.eq(CCNodeManager:SharedManager():CreateNode("ui/brick"), nil, "a misspelt layout")
            T.eq(CCModelManager:SharedManager():CreateModel("tree/farn"), nil, "a misspelt model")
        end
    end)
    local all = table.concat(lines, "\n")
    for _, line in ipairs({ 'time line not found: "anim/hti.xml"', 'layout not found: "ui/brick.xml"',
        'model not found: "tree/farn.xml"' }) do
        T.eq(count(lines, line), 1, line .. " in:\n" .. all)
    end
    T.eq(count(lines, "failed"), 0, "no reader's line:\n" .. all)
    -- making a model says each time that it could not, as it does for any
    -- model class it did not get
    T.eq(count(lines, "cannot make the model class tree/farn"), 3, all)
    T.eq(#lines, 6, "one line a name:\n" .. all)

    -- one that is there but does not parse keeps the readers' own lines,
    -- and is not said to be missing
    T.writefile(dir .. "anim/broken.xml", "<Root>")
    T.writefile(dir .. "ui/broken.xml", "<UI><Node></UI>")
    lines = T.logged(function()
        T.eq(CCATimeLineManager:SharedManager():PlayTimeLine("anim/broken", host), nil)
        T.eq(CCNodeManager:SharedManager():CreateNode("ui/broken"), nil)
    end)
    all = table.concat(lines, "\n")
    T.eq(count(lines, "not found"), 0, all)
    for _, line in ipairs({ "the file anim/broken.xml failed to parse", "loading the animation file anim/broken.xml failed",
        "the file ui/broken.xml failed to parse", "loading the layout file ui/broken.xml failed" }) do
        T.eq(count(lines, line), 1, line .. " in:\n" .. all)
    end
end)

test("a file that is there but unreadable is not said to be missing", function()
    T.writefile(dir .. "img/broken.png", "not a picture")
    local lines = T.logged(function()
        T.eq(CCSprite:create("img/broken.png"), nil)
    end)
    T.eq(count(lines, "not found"), 0, table.concat(lines, "\n"))
end)

test("the warnings of a misspelt layout element are headed once by its file and place", function()
    T.writefile(dir .. "ui/typo.xml", [[
<UI>
  <Node>
    <Childs>
      <Sprit id="ball">
        <Pos x="1" y="2"/><Content w="3" h="4"/><Anchor x="0.5" y="0.5"/>
      </Sprit>
      <LabelTTF id="score" text="0" colr="ff0000"/>
    </Childs>
  </Node>
</UI>]])
    local lines = T.logged(function()
        T.ok(CCNodeManager:SharedManager():CreateNode("ui/typo"), "the rest of the layout loads")
    end)
    local all = table.concat(lines, "\n")
    T.eq(lines[1], "Stage2d: ui/typo.xml: UI/Node/Childs/Sprit is not an element the reader knows there; "
        .. "it is skipped with all it holds (the warnings below)", all)
    -- the reader's own fifteen warnings follow as they were: the element,
    -- its attribute and its three children with theirs
    T.eq(lines[2], "Stage2d: element <Childs> has an unknown element start tag <Sprit>", all)
    T.eq(count(lines, "element <Sprit> has an unknown element start tag <"), 3, all)
    T.eq(count(lines, "element <Sprit> has an unknown element end tag <"), 3, all)
    T.eq(count(lines, " has an unknown attribute "), 8, all)
    T.eq(lines[16], "Stage2d: element <Childs> has an unknown element end tag <Sprit>", all)
    -- an unknown attribute of a known element: its file and place, once
    T.eq(lines[17], "Stage2d: ui/typo.xml: the warnings below are about UI/Node/Childs/LabelTTF", all)
    T.eq(lines[18], "Stage2d: element <LabelTTF> has an unknown attribute colr", all)
    T.eq(#lines, 18, all)
end)

test("a sprite frame the game names that is not in the cache is logged once, by the name asked for", function()
    CCFileUtils:sharedFileUtils():addSearchPath(T.scriptDir() .. "bindings/fixtures")
    CCSpriteFrameCache:sharedSpriteFrameCache():addSpriteFramesWithFile("sheet.plist")
    T.writefile(dir .. "ui/tiles.xml", [[
<UI><Node><Childs><Sprite id="tile"><Frame file="tile0" sheet="sheet.plist"/></Sprite></Childs></Node></UI>]])
    local lines = T.logged(function()
        for _ = 1, 3 do -- asked every frame, say
            T.eq(CCSprite:createWithSpriteFrameName("tile0O"), nil, "a misspelt frame")
            T.ok(CCNodeManager:SharedManager():CreateNode("ui/tiles"), "the layout")
        end
        T.ok(CCSprite:createWithSpriteFrameName("tile00"), "the frame as it is")
    end)
    local all = table.concat(lines, "\n")
    T.eq(count(lines, 'sprite frame not found: "tile0O"'), 1, "from a script:\n" .. all)
    T.eq(count(lines, 'sprite frame not found: "tile0"'), 1, "from a layout:\n" .. all)
    T.eq(#lines, 2, all)
end)
