-- The three label kinds as scripts use them: each drawn and read back, and
-- their text, font and layout settings.

local T = testkit

local dir = T.tempdir()
-- a character map of one red 32 x 32 cell per character from "0"
local MAP = T.solidPng(dir .. "digits.png", 64, 32, 255, 0, 0)
-- a bitmap font with one blue 32 x 32 glyph, "A"
local PAGE = T.solidPng(dir .. "glyphs.png", 64, 64, 0, 0, 255)
local FNT = dir .. "font.fnt"
T.ok(T.writefile(FNT, table.concat({
    'info face="Test" size=32 bold=0 italic=0 charset="" unicode=0 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 spacing=0,0',
    "common lineHeight=32 base=32 scaleW=64 scaleH=64 pages=1 packed=0",
    'page id=0 file="glyphs.png"',
    "chars count=1",
    "char id=65 x=0 y=0 width=32 height=32 xoffset=0 yoffset=0 xadvance=32 page=0 chnl=0",
    "",
}, "\n")), "font written")

-- How many pixels of the surface rectangle are bright.
local function brightPixels(x0, y0, x1, y1)
    local n = 0
    for x = x0, x1, 2 do
        for y = y0, y1, 2 do
            local r, g, b = T.pixel(x, y)
            if r + g + b > 450 then
                n = n + 1
            end
        end
    end
    return n
end

test("the three label kinds draw their text", function()
    local scene = T.runningScene()
    -- design (100, 100) to (228, 132): surface (50, 50) to (114, 66)
    local atlas = CCLabelAtlas:create("0101", MAP, 32, 32, string.byte("0"))
    atlas:setPosition(100, 100)
    scene:addChild(atlas)
    -- "AAA" of 32-point glyphs from design (100, 300): surface (50, 150) on
    local bitmap = CCLabelBMFont:create("AAA", FNT)
    bitmap:setPosition(100 + 48, 300 + 16)
    scene:addChild(bitmap)
    local ttf = CCLabelTTF:create("MMMM", "Arial", 80)
    ttf:setPosition(320, 600)
    scene:addChild(ttf)
    T.frame()
    T.eq(T.colourAt(60, 58), "red", "character map")
    T.eq(T.colourAt(105, 58), "red", "the last cell")
    T.eq(T.colourAt(120, 58), "black", "after the text")
    T.eq(T.colourAt(60, 158), "blue", "bitmap font")
    T.eq(T.colourAt(92, 158), "blue", "the third glyph")
    T.eq(T.colourAt(105, 158), "black", "after the text")
    -- design (320, 600) is surface (160, 300); 80-point capitals reach about
    -- 20 surface pixels up and down, four of them about 70 to each side
    T.ok(brightPixels(100, 290, 220, 310) > 20, "platform font")
    T.eq(brightPixels(100, 330, 220, 360), 0, "nothing above it")
    -- shorter texts draw less
    atlas:setString("0")
    bitmap:setString("A")
    ttf:setString("")
    T.frame()
    T.eq(T.colourAt(60, 58), "red")
    T.eq(T.colourAt(90, 58), "black", "one cell left")
    T.eq(T.colourAt(92, 158), "black", "one glyph left")
    T.eq(brightPixels(100, 290, 220, 310), 0, "no text, nothing drawn")
end)

test("a nil text is the empty text for every label", function()
    local atlas = CCLabelAtlas:create("12", MAP, 32, 32, string.byte("0"))
    atlas:setString(nil)
    T.eq(atlas:getString(), "")
    local bitmap = CCLabelBMFont:create("AA", FNT)
    bitmap:setString(nil)
    T.eq(bitmap:getString(), "")
    local ttf = CCLabelTTF:create("text", "Arial", 12)
    ttf:setString(nil)
    T.eq(ttf:getString(), "")
    T.eq(CCLabelTTF:create(nil, nil, 12):getString(), "")
    T.eq(CCLabelAtlas:create(nil, MAP, 32, 32, 48):getString(), "")
    local item = CCMenuItemLabel:create(CCLabelTTF:create("x", "Arial", 12))
    item:setString(nil)
    T.eq(tolua.cast(item:getLabel(), "CCLabelTTF"):getString(), "")
end)

test("labels made by new can be used and shown before their init", function()
    local scene = T.runningScene()
    local bitmap = CCLabelBMFont:new_local()
    local ttf = CCLabelTTF:new_local()
    T.eq(bitmap:getString(), "")
    T.eq(ttf:getString(), "")
    bitmap:setFntFile(FNT)
    bitmap:setString("AA")
    ttf:setFontSize(30)
    ttf:setString("text")
    scene:addChild(bitmap)
    scene:addChild(ttf)
    T.frames(2)
    T.eq(bitmap:init(), true, "init again: an empty label")
    T.eq(bitmap:getString(), "")
    T.eq(ttf:init(), true)
    T.frames(1)
    local kept = CCLabelTTF:new()
    T.eq(kept:retainCount(), 1, "not autoreleased")
    kept:delete()
end)

test("character-map labels", function()
    local atlas = CCLabelAtlas:create("42", MAP, 32, 32, 48)
    T.eq(atlas:getString(), "42")
    T.ok(atlas:getTexture() ~= nil, "the atlas node's texture")
    atlas:setTexture(atlas:getTexture())
    atlas:updateAtlasValues()
    T.eq(CCLabelAtlas:create("1", dir .. "missing.plist"), nil, "no property list, no label")
    T.eq(CCLabelAtlas:create("1", dir .. "missing.png", 32, 32, 48), nil, "no image, no label")
end)

test("bitmap-font labels: remembered text, layout settings and colours", function()
    local label = CCLabelBMFont:create("A", FNT)
    T.eq(label:getFntFile(), FNT)
    label:setString("AA", false)
    T.eq(label:getString(), "A", "glyphs only")
    label:setString("AAA", true)
    T.eq(label:getString(), "AAA")
    label:setCString("AAAA")
    T.eq(label:getString(), "AAAA")
    label:setAlignment(kCCTextAlignmentRight)
    label:setAlignment(99) -- clamped into the alignments
    label:setWidth(64)
    label:setLineBreakWithoutSpace(true)
    label:setAnchorPoint(ccp(0, 0))
    label:setScale(2)
    label:setScaleX(1)
    label:setScaleY(3)
    label:setColor(ccc3(10, 20, 30))
    local colour = label:getColor()
    T.eq(colour.b, 30)
    label:setColor(ccc3(1, 2, 3))
    T.eq(colour.b, 30, "a colour read before is a copy")
    T.eq(label:getColor().b, 3)
    label:setColor(colour) -- accepted back
    T.eq(label:getColor().b, 30)
    T.raises(function() CCMenu:create():setColor(colour) end, "error in function 'setColor'.")
    label:setOpacity(256 + 7)
    T.eq(label:getOpacity(), 7)
    label:setOpacityModifyRGB(false)
    T.eq(label:isOpacityModifyRGB(), false)
    label:setFntFile(nil)
    label:setFntFile(FNT)
    T.eq(label:getFntFile(), FNT)
    T.eq(CCLabelBMFont:create("A", dir .. "missing.fnt"), nil, "no font file, no label")
    T.eq(CCLabelBMFont:create():getString(), "", "an empty label")
    T.eq(CCLabelBMFont:create("A", FNT, 200, 1, ccp(0, 0)):getString(), "A")
    T.raises(function() CCLabelBMFont:create("A", FNT, 200, 1, nil) end, "error in function 'create'.")
    local made = CCLabelBMFont:new_local()
    T.eq(made:init(), true)
    T.eq(made:getString(), "")
    CCLabelBMFont:purgeCachedData()
    T.eq(kCCLabelAutomaticWidth, -1)
end)

test("platform-font labels: alignments, sizes and the default font", function()
    local plain = CCLabelTTF:create()
    T.eq(plain:getHorizontalAlignment(), kCCTextAlignmentLeft)
    T.eq(plain:getFontSize(), 12)
    T.eq(plain:getString(), "")
    local centred = CCLabelTTF:create("text", "Arial", 20)
    T.eq(centred:getHorizontalAlignment(), kCCTextAlignmentCenter)
    T.eq(centred:getVerticalAlignment(), kCCVerticalTextAlignmentTop)
    local boxed = CCLabelTTF:create("text", "Arial", 20, CCSize(100, 40), kCCTextAlignmentRight,
        kCCVerticalTextAlignmentBottom)
    T.eq(boxed:getVerticalAlignment(), kCCVerticalTextAlignmentBottom)
    local size = boxed:getDimensions()
    T.eq(size.width, 100)
    boxed:setDimensions(CCSize(50, 50))
    T.eq(size.width, 100, "a copy")
    T.eq(boxed:getDimensions().width, 50)
    boxed:setHorizontalAlignment(-5)
    T.eq(boxed:getHorizontalAlignment(), kCCTextAlignmentLeft, "clamped into the alignments")
    boxed:setVerticalAlignment(kCCVerticalTextAlignmentCenter)
    T.eq(boxed:getVerticalAlignment(), kCCVerticalTextAlignmentCenter)
    boxed:setFontSize(30)
    T.eq(boxed:getFontSize(), 30)
    boxed:setFontName("Marker Felt")
    T.eq(boxed:getFontName(), "Marker Felt")
    local old = CCLabelTTF:getDefaultFontName()
    T.eq(old, "Helvetica")
    T.eq(CCLabelTTF:setDefaultFontName("Courier"), "Courier")
    T.eq(CCLabelTTF:getDefaultFontName(), "Courier")
    T.eq(CCLabelTTF:create():getFontName(), "Courier", "new labels take it")
    T.eq(plain:getFontName(), "Helvetica", "older ones keep theirs")
    T.eq(CCLabelTTF:setDefaultFontName(nil), "")
    T.eq(CCLabelTTF:getDefaultFontName(), "")
    CCLabelTTF:setDefaultFontName(old)
    T.raises(function() CCLabelTTF.setDefaultFontName("x") end, "error in function 'setDefaultFontName'.")
    local made = CCLabelTTF:new_local()
    T.eq(made:init(), true)
    T.eq(made:getFontSize(), 12)
end)
