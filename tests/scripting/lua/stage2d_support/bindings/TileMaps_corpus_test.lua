-- TMX maps of the shared corpus (named by STAGE2D_CORPUS_DIR): scripts read
-- and set tiles and read properties.

local T = testkit

local CORPUS = os.getenv("STAGE2D_CORPUS_DIR")

test("a desert map: read and set tiles of its layer", function()
    if not CORPUS then
        return -- no corpus here
    end
    local map = CCTMXTiledMap:create(CORPUS .. "/tmx/tiled-examples/desert.tmx")
    T.ok(map ~= nil, "the map loads")
    T.eq(map:getMapSize().width, 40)
    T.eq(map:getTileSize().height, 32)
    local ground = map:layerNamed("Ground")
    T.eq(ground:getLayerSize().height, 40)
    local seen = {}
    for x = 0, 39 do
        local gid = ground:tileGIDAt(ccp(x, 0))
        T.ok(gid >= 1 and gid <= 48, "a tile of the one tileset: " .. gid)
        seen[gid] = true
    end
    T.ok(next(seen) ~= nil, "tiles read")
    local sprite = ground:tileAt(ccp(0, 0))
    T.eq(tolua.type(sprite), "CCSprite")
    ground:setTileGID(7, ccp(0, 0))
    T.eq(ground:tileGIDAt(ccp(0, 0)), 7)
    ground:setTileGID(0, ccp(39, 39))
    T.eq(ground:tileGIDAt(ccp(39, 39)), 0)
    T.eq(ground:tileAt(ccp(39, 39)), nil)
    ground:setTileGID(30, ccp(39, 39), kCCTMXTileHorizontalFlag)
    T.eq(ground:tileGIDAt(ccp(39, 39)), 30)
    T.eq(ground:tileGIDAt(ccp(40, 0)), 0, "outside the layer")
    local tileset = ground:getTileSet()
    local r = tileset:rectForGID(2)
    T.eq(r.origin.x, 34, "margin 1, spacing 1, 32-pixel tiles")
    T.eq(r.origin.y, 1)
    T.ok(tileset:rectForGID(2 + kCCTMXTileVerticalFlag):equals(r), "flags ignored")
    -- drawn in a running scene after the changes
    local scene = CCScene:create()
    scene:addChild(map)
    T.runScene(scene)
    T.frame()
end)

test("map, layer, group and tile properties", function()
    if not CORPUS then
        return
    end
    local outside = CCTMXTiledMap:create(CORPUS .. "/tmx/tiled-examples/orthogonal-outside.tmx")
    T.ok(outside ~= nil, "the map loads")
    T.eq(outside:propertyNamed("enemyTint"):getCString(), "#ffa33636")
    T.ok(outside:layerNamed("Ground") ~= nil and outside:layerNamed("Fringe") ~= nil, "both layers")
    local group = outside:objectGroupNamed("Objects")
    T.ok(group:getObjects():count() > 5, "the objects")
    local maggots = group:objectNamed("maggots")
    T.eq(maggots:valueForKey("name"):getCString(), "maggots")
    T.eq(maggots:valueForKey("type"):getCString(), "Location")
    T.eq(group:objectNamed("nobody"), nil)

    local base64 = CCTMXTiledMap:create(CORPUS .. "/tmx/rs-tiled/tiled_base64.tmx")
    local layer = base64:layerNamed("Tile Layer 1")
    T.eq(layer:propertyNamed("prop1"):getCString(), "12")
    T.eq(layer:propertyNamed("prop2"):getCString(), "some text")
    T.eq(layer:getProperties():count() >= 2, true)
    T.eq(base64:propertiesForGID(2):valueForKey("a tile property"):getCString(), "123")
    -- properties set from the script
    local props = CCDictionary:create()
    props:setObject(CCString:create("v"), "k")
    layer:setProperties(props)
    T.eq(layer:propertyNamed("k"):getCString(), "v")

    local info = CCTMXMapInfo:formatWithTMXFile(CORPUS .. "/tmx/rs-tiled/tiled_base64_zlib.tmx")
    T.eq(info:getLayers():count(), 1)
    T.ok(info:getTMXFileName():find("tiled_base64_zlib.tmx", 1, true) ~= nil, "its file")
end)

test("malformed maps give nil", function()
    if not CORPUS then
        return
    end
    for _, name in ipairs({ "tiled-errors/tileset_not_found.tmx", "tiled-errors/tileset_image_not_found_in_map.tmx",
        "tiled-examples/buch-outdoor.png" }) do
        T.eq(CCTMXTiledMap:create(CORPUS .. "/tmx/" .. name), nil, name)
    end
end)
