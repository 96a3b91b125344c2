-- Tile maps as scripts see them: a TMX map made from text, its layer, object
-- group and reader records, and the colour-coded tile-map atlas.

local T = testkit

local TMX = [[<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width="4" height="3" tilewidth="8" tileheight="8">
 <properties><property name="mood" value="calm"/></properties>
 <tileset firstgid="1" name="tiles" tilewidth="8" tileheight="8">
  <image source="tiles.png" width="16" height="16"/>
  <tile id="2"><properties><property name="kind" value="water"/></properties></tile>
 </tileset>
 <layer name="ground" width="4" height="3">
  <properties><property name="depth" value="1"/></properties>
  <data encoding="csv">
1,2,3,4,
0,1,0,2,
4,3,2,1
</data>
 </layer>
 <objectgroup name="things">
  <properties><property name="kind" value="spawn"/></properties>
  <object name="hero" x="8" y="16" width="8" height="8"/>
 </objectgroup>
</map>]]

-- A folder with the tileset image (2 x 2 tiles of 8 x 8).
local function tilesFolder()
    local dir = T.tempdir()
    T.ok(T.writePNG(dir .. "tiles.png", 16, 16, 0, 128, 255, 255), "tileset written")
    return dir
end

local function map()
    local m = CCTMXTiledMap:createWithXML(TMX, tilesFolder())
    T.ok(m ~= nil, "the map parses")
    return m
end

test("a map made from text: sizes, layers, groups and properties", function()
    local m = map()
    T.eq(m:getMapSize().width, 4)
    T.eq(m:getMapSize().height, 3)
    T.eq(m:getTileSize().width, 8)
    T.eq(m:getMapOrientation(), CCTMXOrientationOrtho)
    T.eq(m:propertyNamed("mood"):getCString(), "calm")
    T.eq(m:propertyNamed("none"), nil)
    T.eq(m:getProperties():count(), 1)
    T.eq(m:propertiesForGID(3):valueForKey("kind"):getCString(), "water")
    T.eq(m:propertiesForGID(1), nil)
    T.eq(m:layerNamed("none"), nil)
    T.eq(m:objectGroupNamed("none"), nil)
    T.eq(m:getObjectGroups():count(), 1)

    local group = m:objectGroupNamed("things")
    T.eq(tolua.type(group), "CCTMXObjectGroup")
    T.eq(group:getGroupName(), "things")
    T.eq(group:propertyNamed("kind"):getCString(), "spawn")
    T.eq(group:getObjects():count(), 1)
    T.eq(group:objectNamed("hero"):valueForKey("name"):getCString(), "hero")
    T.eq(group:objectNamed("nobody"), nil)
    local offset = group:getPositionOffset()
    group:setPositionOffset(ccp(3, 4))
    T.eq(offset.x, 0, "a copy")
    T.eq(group:getPositionOffset().y, 4)
    group:setGroupName("other")
    T.eq(group:getGroupName(), "other")
    group:setGroupName(nil)
    T.eq(group:getGroupName(), "")

    m:setMapSize(CCSize(5, 5))
    T.eq(m:getMapSize().width, 5)
    m:setMapOrientation(CCTMXOrientationIso)
    T.eq(m:getMapOrientation(), 2)
    local props = CCDictionary:create()
    m:setProperties(props)
    T.ok(rawequal(m:getProperties(), props), "the dictionary it keeps")
    m:setObjectGroups(nil)
    T.eq(m:getObjectGroups(), nil)
end)

test("failed reads give nil", function()
    T.eq(CCTMXTiledMap:createWithXML("this is no map", ""), nil)
    T.eq(CCTMXTiledMap:createWithXML("", ""), nil)
    T.eq(CCTMXTiledMap:createWithXML(nil, nil), nil)
    T.eq(CCTMXTiledMap:create("no such.tmx"), nil)
    T.eq(CCTMXTiledMap:create(nil), nil)
    T.eq(CCTMXMapInfo:formatWithXML("<map", ""), nil)
    T.eq(CCTMXMapInfo:formatWithTMXFile("no such.tmx"), nil)
    T.eq(CCTileMapAtlas:create("no such.png", "no such.tga", 8, 8), nil)
end)

test("layer tiles: read, set with flags, remove; coordinates outside read as empty", function()
    local layer = map():layerNamed("ground")
    T.eq(tolua.type(layer), "CCTMXLayer")
    T.eq(layer:getLayerName(), "ground")
    T.eq(layer:propertyNamed("depth"):getCString(), "1")
    local size = layer:getLayerSize()
    size.width = 99
    T.eq(layer:getLayerSize().width, 4, "a copy")
    T.eq(layer:getMapTileSize().height, 8)
    T.eq(layer:getLayerOrientation(), CCTMXOrientationOrtho)

    T.eq(layer:tileGIDAt(ccp(0, 0)), 1)
    T.eq(layer:tileGIDAt(ccp(3, 0)), 4)
    T.eq(layer:tileGIDAt(ccp(3, 2)), 1)
    T.eq(layer:tileGIDAt(ccp(0, 1)), 0)
    T.eq(layer:tileAt(ccp(0, 1)), nil, "an empty tile has no sprite")
    local tile = layer:tileAt(ccp(1, 0))
    T.eq(tolua.type(tile), "CCSprite")
    T.ok(rawequal(layer:tileAt(ccp(1, 0)), tile), "the same sprite again")
    local at = layer:positionAt(ccp(1, 1))
    T.eq(at.x, 8)
    T.eq(at.y, 8)

    layer:setTileGID(3, ccp(0, 1))
    T.eq(layer:tileGIDAt(ccp(0, 1)), 3)
    layer:setTileGID(4, ccp(2, 1), kCCTMXTileVerticalFlag)
    T.eq(layer:tileGIDAt(ccp(2, 1)), 4, "the flags are not part of the id")
    layer:setTileGID(2, ccp(2, 1), kCCTMXTileHorizontalFlag + kCCTMXTileDiagonalFlag)
    T.eq(layer:tileGIDAt(ccp(2, 1)), 2)
    layer:setTileGID(0, ccp(1, 0))
    T.eq(layer:tileGIDAt(ccp(1, 0)), 0)
    T.eq(layer:tileAt(ccp(1, 0)), nil)
    layer:removeTileAt(ccp(0, 0))
    T.eq(layer:tileGIDAt(ccp(0, 0)), 0)
    -- an id outside the tileset changes nothing
    layer:setTileGID(99, ccp(3, 0))
    T.eq(layer:tileGIDAt(ccp(3, 0)), 4)
    T.raises(function() layer:setTileGID({}, ccp(0, 0)) end, "error in function 'setTileGID'.")
    T.raises(function() layer:setTileGID(1, nil) end, "error in function 'setTileGID'.")

    for _, p in ipairs({ ccp(4, 0), ccp(0, 3), ccp(-1, 0), ccp(0, -0.5), ccp(1e9, 1e9), ccp(0 / 0, 0) }) do
        T.eq(layer:tileGIDAt(p), 0)
        T.eq(layer:tileAt(p), nil)
        layer:setTileGID(1, p)
        layer:removeTileAt(p)
    end

    -- a number is no tile array: the layer keeps its own
    local tiles = layer:getTiles()
    T.eq(type(tiles), "userdata")
    T.eq(layer:setTiles(5), 5)
    T.eq(layer:setTiles(-1), 0)
    T.ok(layer:getTiles() == tiles, "the same tiles")
    T.eq(layer:tileGIDAt(ccp(3, 2)), 1)
    T.raises(function() layer:setTiles("x") end, "error in function 'setTiles'.")

    -- after releaseMap the layer has no tiles to read or write
    layer:releaseMap()
    T.eq(layer:getTiles(), nil)
    T.eq(layer:tileGIDAt(ccp(3, 2)), 0)
    T.eq(layer:tileAt(ccp(3, 2)), nil)
    layer:setTileGID(1, ccp(3, 2))
    layer:removeTileAt(ccp(3, 2))
    layer:releaseMap()
    -- and it still draws what it had
    local scene = CCScene:create()
    scene:addChild(layer:getParent())
    T.runScene(scene)
    T.frame()
end)

test("tilesets, layer and map records", function()
    local dir = tilesFolder()
    local info = CCTMXMapInfo:formatWithXML(TMX, dir)
    T.eq(info:getLayers():count(), 1)
    T.eq(info:getTilesets():count(), 1)
    T.eq(info:getObjectGroups():count(), 1)
    T.eq(info:getOrientation(), CCTMXOrientationOrtho)
    T.eq(info:getMapSize().width, 4)
    T.eq(info:getProperties():count(), 1)
    T.eq(info:getTileProperties():count(), 1)

    local tileset = tolua.cast(info:getTilesets():objectAtIndex(0), "CCTMXTilesetInfo")
    local layerInfo = tolua.cast(info:getLayers():objectAtIndex(0), "CCTMXLayerInfo")
    T.eq(layerInfo:getProperties():count(), 1)

    local layer = CCTMXLayer:create(tileset, layerInfo, info)
    T.eq(layer:tileGIDAt(ccp(1, 0)), 2)
    T.ok(rawequal(layer:getTileSet(), tileset), "the tileset it keeps")
    -- the layer took the record's tiles: a second layer from it has none
    T.eq(CCTMXLayer:create(tileset, layerInfo, info), nil)
    -- setting up gives the tileset its image's size
    layer:setupTiles()
    local r = tileset:rectForGID(2)
    T.eq(r.origin.x, 8)
    T.eq(r.origin.y, 0)
    T.eq(r.size.width, 8)
    local flipped = tileset:rectForGID(2 + kCCTMXTileHorizontalFlag)
    T.ok(flipped:equals(r), "the flag bits are ignored")
    T.eq(tileset:rectForGID(4).origin.y, 8)
    T.eq(CCTMXLayer:create(nil, nil, nil), nil)
    T.eq(CCTMXLayer:create(tileset, nil, info), nil)
    layer:setLayerSize(CCSize(100, 100))
    T.eq(layer:getLayerSize().width, 100)
    T.eq(layer:tileGIDAt(ccp(50, 50)), 0, "the tiles it holds decide what is inside")
    layer:setLayerName("renamed")
    T.eq(layer:getLayerName(), "renamed")
    layer:setLayerOrientation(CCTMXOrientationHex)
    T.eq(layer:getLayerOrientation(), 1)

    -- the reader's own state
    info:setParentGID(7)
    T.eq(info:getParentGID(), 7)
    info:setParentElement(TMXPropertyTile)
    T.eq(info:getParentElement(), 5)
    info:setLayerAttribs(TMXLayerAttribBase64 + TMXLayerAttribZlib)
    T.eq(info:getLayerAttribs(), 10)
    info:setTMXFileName("a.tmx")
    T.eq(info:getTMXFileName(), "a.tmx")
    info:setCurrentString("")
    info:setStoringCharacters(true)
    T.eq(info:getStoringCharacters(), true)
    info:textHandler(nil, "abc", 3)
    T.eq(info:getCurrentString(), "abc")
    -- never more bytes than the text has
    T.raises(function() info:textHandler(nil, "abc", 4) end, "argument out of range in function 'textHandler'")
    T.raises(function() info:textHandler(nil, nil, 1) end, "argument out of range")
    info:textHandler(nil, "abc", 0)
    info:textHandler(nil, "abc", -5)
    T.eq(info:getCurrentString(), "abc")
    -- one attribute string: a name without a value, given back
    T.eq(info:startElement(nil, "map", "width"), "width")
    T.eq(info:startElement(nil, "layer", nil), nil)
    info:endElement(nil, "layer")
    T.eq(info:parseXMLString("<map"), false)
    T.eq(info:parseXMLFile("no such.tmx"), false)
end)

-- A 24-bit uncompressed TGA of w x h cells, each {r, g, b}, bottom row first.
local function tga(path, w, h, cells)
    local bytes = { string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, w % 256, math.floor(w / 256), h % 256,
        math.floor(h / 256), 24, 0) }
    for _, c in ipairs(cells) do
        bytes[#bytes + 1] = string.char(c[3], c[2], c[1])
    end
    T.ok(T.writefile(path, table.concat(bytes)), "map written")
end

test("the tile-map atlas: tiles by colour, only tiles replace tiles", function()
    local dir = tilesFolder()
    tga(dir .. "map.tga", 3, 2, { { 1, 0, 0 }, { 2, 0, 0 }, { 0, 0, 0 }, { 3, 0, 0 }, { 1, 9, 9 }, { 2, 0, 0 } })
    local atlas = CCTileMapAtlas:create(dir .. "tiles.png", dir .. "map.tga", 8, 8)
    T.ok(atlas ~= nil, "made")
    T.eq(tolua.type(atlas), "CCTileMapAtlas")
    local empty
    for x = 0, 2 do
        for y = 0, 1 do
            if atlas:tileAt(ccp(x, y)).r == 0 then
                empty = ccp(x, y)
            end
        end
    end
    T.ok(empty ~= nil, "one empty cell")
    atlas:setTile(ccc3(3, 0, 0), empty)
    T.eq(atlas:tileAt(empty).r, 0, "an empty cell stays empty")
    local full = ccp(empty.x == 0 and 1 or 0, empty.y)
    atlas:setTile(ccc3(3, 4, 5), full)
    T.eq(atlas:tileAt(full).g, 4)
    local copy = atlas:tileAt(full)
    atlas:setTile(ccc3(1, 0, 0), full)
    T.eq(copy.r, 3, "a copy")
    for _, p in ipairs({ ccp(3, 0), ccp(0, 2), ccp(-1, -1), ccp(0 / 0, 0) }) do
        T.eq(atlas:tileAt(p).r, 0)
        atlas:setTile(ccc3(1, 1, 1), p)
    end
    T.raises(function() atlas:setTile(nil, full) end, "error in function 'setTile'.")
    atlas:releaseMap()
    T.eq(atlas:tileAt(full).r, 0, "no map after releaseMap")
    atlas:setTile(ccc3(2, 0, 0), full)
    atlas:releaseMap()
    local scene = CCScene:create()
    scene:addChild(atlas)
    T.runScene(scene)
    T.frame()
end)

test("tile-map functions answer bad argument lists with script errors", function()    local dir = tilesFolder()
    local m = CCTMXTiledMap:createWithXML(TMX, dir)
    local info = CCTMXMapInfo:formatWithXML(TMX, dir)
    local layer = m:layerNamed("ground")
    local objects = {
        { CCTMXTiledMap, m },
        { CCTMXLayer, layer },
        { CCTMXObjectGroup, m:objectGroupNamed("things") },
        { CCTMXMapInfo, info },
        { CCTMXLayerInfo, tolua.cast(info:getLayers():objectAtIndex(0), "CCTMXLayerInfo") },
        { CCTMXTilesetInfo, tolua.cast(info:getTilesets():objectAtIndex(0), "CCTMXTilesetInfo") },
    }
    tga(dir .. "map.tga", 2, 1, { { 1, 0, 0 }, { 0, 0, 0 } })
    objects[#objects + 1] = { CCTileMapAtlas, CCTileMapAtlas:create(dir .. "tiles.png", dir .. "map.tga", 8, 8) }
    for _, o in ipairs(objects) do
        T.sweepClass(o[1], o[2], 4)
    end
    -- the layer once more, without its map
    layer:releaseMap()
    T.sweep(CCTMXLayer, T.functionNames(CCTMXLayer), 3, layer)
end)
