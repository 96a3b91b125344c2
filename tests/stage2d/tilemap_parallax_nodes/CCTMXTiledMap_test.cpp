/*
 * Builds small tile maps from TMX text and checks what the layers made from them hold and draw.
 * Most tests join XML fragments, pass them through mapFromXml and then fetch a layer by name to
 * look at its cells, its atlas quads and its tile sprites. Two numberings run through the tests: a
 * cell index counts every cell of a layer row by row, x + y * width, while an atlas index counts
 * only the cells that have a quad. Adding or removing a tile shifts the later atlas indexes but
 * leaves the cell indexes alone, so the edit tests follow both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TileMapTestSupport.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

std::vector<uint32_t> filled(int cells, uint32_t gid) { return std::vector<uint32_t>(static_cast<size_t>(cells), gid); }

// The cell indexes of the atlas quads, in atlas order.
std::vector<int> atlasCells(CCTMXLayer* layer)
{
    // The list shows both which cells have quads and in what order, so one comparison catches a
    // missing quad as well as a misplaced one.
    std::vector<int> out;
    for (unsigned int i = 0; i < layer->atlasIndexCount(); ++i) {
        out.push_back(layer->cellIndexAtAtlasIndex(i));
    }
    return out;
}

// The quad's lower-left vertex and its texture's left/top coordinate.
struct QuadInfo {
    float x, y, z, u, v;
};

// The index is an atlas index. It equals the cell index only while no earlier cell is empty, so
// tests on sparse layers have to count the non-empty cells first. Position comes from the
// bottom-left corner, but u and v come from the top-left one, so that v grows downwards like the
// rows of the sheet.
QuadInfo quadAt(CCTMXLayer* layer, unsigned int index)
{
    const ccV3F_C4B_T2F_Quad& q = layer->getTextureAtlas()->getQuads()[index];
    return {q.bl.vertices.x, q.bl.vertices.y, q.bl.vertices.z, q.tl.texCoords.u, q.tl.texCoords.v};
}

// Each failure message carries the other coordinate, so a single failing axis still shows the
// whole point.
void expectPoint(const CCPoint& actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1e-3) << "y " << actual.y;
    EXPECT_NEAR(actual.y, y, 1e-3) << "x " << actual.x;
}

} // namespace

TEST_F(TileMapTest, MapBuildsVisibleLayersInOrderWithTheLargestSize)
{
    // The GIDs are chosen to separate the two tilesets: the first covers 1 to 4 and the second
    // starts at 5, so GID 6 is its tile with id 1. The layers also differ in size, and the last
    // one has only empty cells, so that the size, tileset and quad checks below cannot pass by
    // accident.
    const std::string body = "<properties><property name=\"title\" value=\"Town\"/></properties>" + tilesetXml() +
                             "<tileset firstgid=\"5\" name=\"more\" tilewidth=\"32\" tileheight=\"32\"><image source=\"tiles.png\"/>"
                             "<tile id=\"1\"><properties><property name=\"door\" value=\"1\"/></properties></tile></tileset>" +
                             layerXml("ground", 10, 10, filled(100, 1)) + layerXml("hidden", 3, 3, filled(9, 2), "base64", " visible=\"0\"") +
                             layerXml("top", 4, 12, filled(48, 6)) + layerXml("empty", 2, 2, filled(4, 0)) +
                             "<objectgroup name=\"things\"><object name=\"a\" x=\"1\" y=\"1\"/></objectgroup>";
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 10, 10, 32, 32, body));
    ASSERT_NE(map, nullptr);

    EXPECT_TRUE(map->getMapSize().equals(CCSizeMake(10, 10)));
    EXPECT_TRUE(map->getTileSize().equals(CCSizeMake(32, 32)));
    EXPECT_EQ(map->getMapOrientation(), CCTMXOrientationOrtho);
    // 10 x 32 wide, 12 x 32 high: the largest layer in each direction
    EXPECT_TRUE(map->getContentSize().equals(CCSizeMake(320, 384)));

    // Three children from four layer elements: the invisible layer gets no child. It also takes no
    // number, so the tags and z orders below run 0, 1, 2 without a gap.
    ASSERT_EQ(map->getChildrenCount(), 3u);
    const char* names[] = {"ground", "top", "empty"};
    for (int i = 0; i < 3; ++i) {
        CCTMXLayer* layer = dynamic_cast<CCTMXLayer*>(map->getChildByTag(i));
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->getLayerName(), names[i]);
        EXPECT_EQ(layer->getZOrder(), i);
        EXPECT_EQ(map->layerNamed(names[i]), layer);
    }
    // An invisible layer cannot be looked up later, because no layer node exists for it.
    EXPECT_EQ(map->layerNamed("hidden"), nullptr);

    // one tileset per layer: the highest first GID its tiles reach
    EXPECT_EQ(map->layerNamed("ground")->getTileSet()->m_uFirstGid, 1u);
    EXPECT_EQ(map->layerNamed("top")->getTileSet()->m_uFirstGid, 5u);
    // With nothing but GID 0 no tileset can be chosen, yet the layer is still built and found by
    // name. Code that uses getTileSet has to expect null.
    EXPECT_EQ(map->layerNamed("empty")->getTileSet(), nullptr);
    EXPECT_EQ(map->layerNamed("ground")->getTextureAtlas()->getTotalQuads(), 100u);
    // The sheet is 64 pixels wide, which gives two columns of 32 pixel tiles.
    EXPECT_EQ(map->layerNamed("ground")->getTileSet()->m_tImageSize.width, 64);

    ASSERT_NE(map->propertyNamed("title"), nullptr);
    EXPECT_EQ(map->propertyNamed("title")->text, "Town");
    // Tile properties are keyed by first GID plus local id: the door property sits on id 1 of the
    // tileset starting at 5, so it is found under 6. GID 7 has none and gives null.
    ASSERT_NE(map->propertiesForGID(6), nullptr);
    EXPECT_EQ(map->propertiesForGID(7), nullptr);
    ASSERT_NE(map->objectGroupNamed("things"), nullptr);
    EXPECT_EQ(map->objectGroupNamed("nothing"), nullptr);
}

TEST_F(TileMapTest, TilePositionsFollowTheOrientation)
{
    // Here tw and th are the tile size in pixels, x and y the cell, and px and py the expected
    // lower-left corner of its tile.
    struct Case {
        const char* orientation;
        int tw, th;
        float x, y, px, py;
    };
    // Rows count downwards while positions count upwards, so the map height of 10 enters every y.
    // Orthogonal (3,2) gives 3 * 32 = 96 and (10 - 2 - 1) * 32 = 224. Isometric (2,0) gives 32 *
    // (10 + 2 - 0 - 1) = 352 and 16 * (20 - 2 - 0 - 2) = 256. Hexagonal columns are three quarters
    // of a tile apart: (2,3) gives 2 * 24 = 48 and 6 * 32 = 192.
    const Case cases[] = {
        {"orthogonal", 32, 32, 0, 0, 0, 288},
        {"orthogonal", 32, 32, 9, 9, 288, 0},
        {"orthogonal", 32, 32, 3, 2, 96, 224},
        {"isometric", 64, 32, 0, 0, 288, 288},
        {"isometric", 64, 32, 9, 9, 288, 0},
        {"isometric", 64, 32, 2, 0, 352, 256},
        {"hexagonal", 32, 32, 0, 0, 0, 288},
        {"hexagonal", 32, 32, 1, 0, 24, 272},  // odd columns sit half a tile lower
        {"hexagonal", 32, 32, 2, 3, 48, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        CCTMXTiledMap* map = mapFromXml(mapXml(c.orientation, 10, 10, c.tw, c.th, tilesetXml() + layerXml("l", 10, 10, filled(100, 1))));
        ASSERT_NE(map, nullptr);
        CCTMXLayer* layer = map->layerNamed("l");
        expectPoint(layer->positionAt(CCPointMake(c.x, c.y)), c.px, c.py);
        // the tile's quad is drawn there
        const unsigned int cell = static_cast<unsigned int>(c.x + c.y * 10);
        // The cell index can serve as the atlas index here because all 100 cells are filled.
        const QuadInfo q = quadAt(layer, cell);
        EXPECT_NEAR(q.x, c.px, 1e-3);
        EXPECT_NEAR(q.y, c.py, 1e-3);
    }

    // layer offsets in tiles
    CCTMXTiledMap* ortho = mapFromXml(mapXml("orthogonal", 2, 2, 32, 16, tilesetXml() + layerXml("l", 2, 2, filled(4, 1), "base64", " x=\"2\" y=\"1\"")));
    // The offset is counted in tiles and its y points down: 2 * 32 = 64 and -(1 * 16) = -16. A
    // tile height of 16 keeps a mix-up of width and height from going unnoticed.
    expectPoint(ortho->layerNamed("l")->getPosition(), 64, -16);
    CCTMXTiledMap* iso = mapFromXml(mapXml("isometric", 2, 2, 64, 32, tilesetXml() + layerXml("l", 2, 2, filled(4, 1), "base64", " x=\"2\" y=\"1\"")));
    // An isometric offset moves along both axes at once: 32 * (2 - 1) = 32 and 16 * (-2 - 1) =
    // -48.
    expectPoint(iso->layerNamed("l")->getPosition(), 32, -48);

    // content scale 2: positions in points
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCTMXTiledMap* retina = mapFromXml(mapXml("orthogonal", 10, 10, 32, 32, tilesetXml() + layerXml("l", 10, 10, filled(100, 1))));
    ASSERT_NE(retina, nullptr);
    // The same cell lies at 288 pixels in the unscaled case above; 288 / 2 = 144 points. The
    // content size halves in the same way, from 320 to 160.
    expectPoint(retina->layerNamed("l")->positionAt(CCPointMake(0, 0)), 0, 144);
    EXPECT_TRUE(retina->getContentSize().equals(CCSizeMake(160, 160)));
}

// The steps build on each other: each edit starts from the cells, quads and sprites the previous
// one left, so moving or dropping a step changes the expected numbers after it.
TEST_F(TileMapTest, TilesCanBeReadChangedRemovedAndAdded)
{
    // 3 x 2: row 0 = 1 0 2, row 1 = 0 3 0
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 3, 2, 32, 32, tilesetXml() + layerXml("l", 3, 2, {1, 0, 2, 0, 3, 0})));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("l");
    // Empty cells get no quad, so cells 0, 2 and 4 take atlas indexes 0, 1 and 2.
    EXPECT_EQ(atlasCells(layer), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(2, 0)), 2u);
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(1, 0)), 0u);

    // texture coordinates pick the tile: GID 2 is the top-right tile
    EXPECT_NEAR(quadAt(layer, 1).u, 0.5f, 1e-4);
    // The sheet is two tiles by two, so each tile covers half of the texture in either direction.
    // Atlas index 1 is cell 2, which holds GID 2: right column, top row, hence u 0.5 and v 0.
    EXPECT_NEAR(quadAt(layer, 1).v, 0.0f, 1e-4);

    // a sprite for a tile, the same one the second time; none for an empty cell
    EXPECT_EQ(layer->tileAt(CCPointMake(1, 0)), nullptr);
    // Cell (1,1) is index 1 + 1 * 3 = 4. The sprite carries that cell index as its tag and the
    // atlas index, here 2, separately; only the second one changes when other tiles come and go.
    CCSprite* sprite = layer->tileAt(CCPointMake(1, 1));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(layer->tileAt(CCPointMake(1, 1)), sprite);
    EXPECT_EQ(sprite->getTag(), 4);
    EXPECT_EQ(sprite->getAtlasIndex(), 2u);
    expectPoint(sprite->getPosition(), 32, 0);

    // adding a tile in an empty cell inserts its quad in cell order and moves
    // the sprite's index along
    layer->setTileGID(4, CCPointMake(1, 0));
    // Cell 1 sorts between cells 0 and 2, so the new quad takes atlas index 1 and the quad of cell
    // 4 moves from 2 to 3. A sprite that kept index 2 would then write over the quad of cell 2.
    EXPECT_EQ(atlasCells(layer), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 4u);
    EXPECT_EQ(sprite->getAtlasIndex(), 3u);
    EXPECT_NEAR(quadAt(layer, 1).x, 32, 1e-3);
    // GID 4 is the bottom-right tile of the sheet, so both coordinates are 0.5.
    EXPECT_NEAR(quadAt(layer, 1).u, 0.5f, 1e-4);
    EXPECT_NEAR(quadAt(layer, 1).v, 0.5f, 1e-4);

    // changing a tile without a sprite rewrites its quad in place
    layer->setTileGID(3, CCPointMake(0, 0));
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(0, 0)), 3u);
    // GID 3 is the bottom-left tile: u is 0 and v is 0.5. The number of quads stays the same,
    // because the cell was already filled.
    EXPECT_NEAR(quadAt(layer, 0).u, 0.0f, 1e-4);
    EXPECT_NEAR(quadAt(layer, 0).v, 0.5f, 1e-4);
    // the same GID and flags change nothing
    layer->setTileGID(3, CCPointMake(0, 0));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 4u);

    // changing a tile with a sprite changes the sprite's rect
    layer->setTileGID(1, CCPointMake(1, 1));
    // The sprite obtained earlier is kept and altered, so a pointer to a tile sprite stays usable
    // across a change of GID.
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRectMake(0, 0, 32, 32)));
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(1, 1)), 1u);

    // GID 0 removes; removing a tile without a sprite shifts the sprite down
    layer->setTileGID(0, CCPointMake(2, 0));
    // Cell 2 held atlas index 2, so the quad of cell 4 and its sprite close the gap from 3 to 2.
    EXPECT_EQ(atlasCells(layer), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(sprite->getAtlasIndex(), 2u);
    layer->removeTileAt(CCPointMake(2, 0));  // empty already: nothing
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 3u);

    // removing the sprite's tile removes the sprite; removing a tile sprite
    // as a child empties its cell
    CCSprite* first = layer->tileAt(CCPointMake(0, 0));
    ASSERT_NE(first, nullptr);
    // Cells 0 and 4 have sprites at this point and cell 1 has only a quad, so one child remains
    // afterwards. The variable sprite is not used from here on, since its node has left the layer.
    layer->removeTileAt(CCPointMake(1, 1));
    EXPECT_EQ(layer->getChildrenCount(), 1u);
    EXPECT_EQ(atlasCells(layer), (std::vector<int>{0, 1}));
    // Both routes have to leave the same state: removing the child also clears the cell's GID and
    // takes its quad out of the atlas, so no quad is left without a tile.
    layer->removeChild(first, true);
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(0, 0)), 0u);
    EXPECT_EQ(atlasCells(layer), (std::vector<int>{1}));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 1u);

    // children come only as tiles
    layer->addChild(CCSprite::createWithTexture(layer->getTexture()), 0, 0);
    // A plain addChild is ignored, because a child with no tile behind it would have no cell and
    // no place in the atlas order.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

TEST_F(TileMapTest, OutOfRangeCoordinatesAndGidsAreRefused)
{
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + layerXml("l", 2, 2, {1, 2, 3, 4})));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("l");
    // The map is 2 x 2, so 2 is the first index past either edge. NAN and 1e30 have no integer
    // value at all, and converting such a float to an integer is undefined in C++.
    const CCPoint outside[] = {CCPointMake(-1, 0), CCPointMake(2, 0), CCPointMake(0, 2), CCPointMake(NAN, 0), CCPointMake(1e30f, 1e30f)};
    for (const CCPoint& p : outside) {
        EXPECT_EQ(layer->tileGIDAt(p), 0u);
        EXPECT_EQ(layer->tileAt(p), nullptr);
        // The writes are checked further down: had one of them landed in a cell, the GIDs or the
        // count of four quads would differ.
        layer->setTileGID(1, p);
        layer->removeTileAt(p);
    }
    layer->setTileGID(5, CCPointMake(0, 0));    // past the tileset's four tiles
    layer->setTileGID(0x1FFFFFFF, CCPointMake(1, 0));
    // A refused GID leaves the old tile in place; it does not empty the cell.
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(0, 0)), 1u);
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(1, 0)), 2u);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 4u);
    layer->removeChild(nullptr, true);

    // After releaseMap the layer has no cell data left. Reads then answer as for an empty cell,
    // and the last write only has to return without touching anything.
    layer->releaseMap();
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(0, 0)), 0u);
    EXPECT_EQ(layer->tileAt(CCPointMake(0, 0)), nullptr);
    layer->setTileGID(2, CCPointMake(0, 0));
}

TEST_F(TileMapTest, ALayerTakesTheTilesOfItsRecord)
{
    CCTMXMapInfo* info = infoFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + layerXml("l", 2, 2, {1, 2, 3, 4})));
    ASSERT_NE(info, nullptr);
    CCTMXTilesetInfo* tileset = static_cast<CCTMXTilesetInfo*>(info->getTilesets()->objectAtIndex(0));
    CCTMXLayerInfo* record = static_cast<CCTMXLayerInfo*>(info->getLayers()->objectAtIndex(0));
    // The layer is made by hand here, without a map node, so that the hand-over of the tile words
    // can be seen on the record itself.
    CCTMXLayer* layer = CCTMXLayer::create(tileset, record, info);
    ASSERT_NE(layer, nullptr);
    // the words are the layer's: the record keeps none, a second layer gets none
    EXPECT_EQ(record->m_pTiles, nullptr);
    EXPECT_FALSE(record->m_bOwnTiles);
    // The first layer took the pointer and the ownership flag, so exactly one object is
    // responsible for the words. A record can therefore serve one layer only, and a further create
    // fails.
    EXPECT_EQ(CCTMXLayer::create(tileset, record, info), nullptr);
    EXPECT_TRUE(layer->setupTiles());
    // Cell (1,1) is index 1 + 1 * 2 = 3, which holds the fourth word, 4.
    EXPECT_EQ(layer->tileGIDAt(CCPointMake(1, 1)), 4u);

    // nothing to set up once the map is released
    layer->releaseMap();
    EXPECT_FALSE(layer->setupTiles());
}

TEST_F(TileMapTest, FlipFlagsTurnAndMirrorTheTile)
{
    struct Case {
        uint32_t flags;
        float rotation;
        bool flipX, flipY, centred;
    };
    // The diagonal flag turns the tile by a quarter and the other two choose the direction: with
    // horizontal 90 degrees, with vertical 270. All three together, or the diagonal flag alone,
    // need a horizontal flip on top of the turn. Without the diagonal flag the tile is only
    // mirrored.
    const Case cases[] = {
        {0, 0, false, false, false},
        {kCCTMXTileHorizontalFlag, 0, true, false, false},
        {kCCTMXTileVerticalFlag, 0, false, true, false},
        {kCCTMXTileDiagonalFlag | kCCTMXTileHorizontalFlag, 90, false, false, true},
        {kCCTMXTileDiagonalFlag | kCCTMXTileVerticalFlag, 270, false, false, true},
        {kCCTMXTileDiagonalFlag | kCCTMXTileHorizontalFlag | kCCTMXTileVerticalFlag, 90, true, false, true},
        {kCCTMXTileDiagonalFlag, 270, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The tile sits in cell 2, which is (0,1): the lower row of a 2 x 2 map, with its corner
        // at the origin. The flags are merged into the same word as GID 2.
        CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + layerXml("l", 2, 2, {0, 0, 2u | c.flags, 0})));
        ASSERT_NE(map, nullptr);
        CCTMXLayer* layer = map->layerNamed("l");
        // The GID comes back without the flag bits; they are handed out only through the second
        // argument.
        EXPECT_EQ(layer->tileGIDAt(CCPointMake(0, 1)), 2u);
        unsigned int flags = 0;
        layer->tileGIDAt(CCPointMake(0, 1), &flags);
        EXPECT_EQ(flags, c.flags);
        // the sprite shows the tile as the layer draws it
        CCSprite* sprite = layer->tileAt(CCPointMake(0, 1));
        ASSERT_NE(sprite, nullptr);
        EXPECT_FLOAT_EQ(sprite->getRotation(), c.rotation);
        EXPECT_EQ(sprite->isFlipX(), c.flipX);
        EXPECT_EQ(sprite->isFlipY(), c.flipY);
        // A quarter turn about the corner would swing the tile out of its cell, so turned tiles
        // are anchored at their centre and placed half a tile in, 32 / 2 = 16 on both axes.
        if (c.centred) {
            expectPoint(sprite->getAnchorPoint(), 0.5f, 0.5f);
            expectPoint(sprite->getPosition(), 16, 16);
        } else {
            expectPoint(sprite->getAnchorPoint(), 0, 0);
            expectPoint(sprite->getPosition(), 0, 0);
        }
        // new flags 0 put the sprite back upright
        layer->setTileGID(3, CCPointMake(0, 1), 0);
        // The map held GID 2, so setting GID 3 is a real change even in the case without flags,
        // where the same GID and flags would have been ignored.
        EXPECT_FLOAT_EQ(sprite->getRotation(), 0);
        EXPECT_FALSE(sprite->isFlipX());
        EXPECT_FALSE(sprite->isFlipY());
    }
}

TEST_F(TileMapTest, VertexZComesFromTheLayerProperty)
{
    // The text is spliced into the layer's start tag, which explains its odd ends: the leading
    // bracket closes that tag, and the tag's own bracket then closes the properties element.
    const std::string fixed = "><properties><property name=\"cc_vertexz\" value=\"-5\"/></properties";
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 2, 3, 32, 32, tilesetXml() + layerXml("l", 2, 3, filled(6, 1), "base64", fixed)));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("l");
    EXPECT_EQ(layer->getVertexZValue(), -5);
    for (unsigned int i = 0; i < 6; ++i) {
        // A fixed value applies to every quad of the layer, whatever its row.
        EXPECT_FLOAT_EQ(quadAt(layer, i).z, -5);
    }

    const std::string automatic = "><properties><property name=\"cc_vertexz\" value=\"automatic\"/>"
                                  "<property name=\"cc_alpha_func\" value=\"0.5\"/></properties";
    map = mapFromXml(mapXml("orthogonal", 2, 3, 32, 32, tilesetXml() + layerXml("l", 2, 3, filled(6, 1), "base64", automatic)));
    ASSERT_NE(map, nullptr);
    layer = map->layerNamed("l");
    EXPECT_TRUE(layer->usesAutomaticVertexZ());
    // The shader is chosen by the properties too: the alpha function value goes together with
    // automatic depth and selects the alpha test program.
    EXPECT_EQ(layer->getShaderProgram(), CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest));
    for (unsigned int y = 0; y < 3; ++y) {
        // With two cells per row, y * 2 is the first quad of row y. Rows 0, 1 and 2 get -3, -2 and
        // -1, so lower rows lie nearer and cover the ones above.
        EXPECT_FLOAT_EQ(quadAt(layer, y * 2).z, -(3.0f - y));  // row y: -(H - y)
    }

    map = mapFromXml(mapXml("isometric", 2, 3, 64, 32, tilesetXml() + layerXml("l", 2, 3, filled(6, 1), "base64", automatic)));
    ASSERT_NE(map, nullptr);
    // In a map two cells wide, cell 5 is (1,2). Isometric depth counts both axes from width plus
    // height: -(5 - 3) = -2.
    EXPECT_FLOAT_EQ(quadAt(map->layerNamed("l"), 5).z, -(5.0f - (1 + 2)));
}

TEST_F(TileMapTest, BadTileDataOrTilesetsFailTheMap)
{
    // At 16 pixels wide the sheet does not hold a single column of 32 pixel tiles.
    writeSheet("narrow.png", 16, 64);
    struct Case {
        const char* name;
        std::string body;
    };
    // The standard sheet has four tiles, so GID 5 is the first one past it. The short data case
    // holds 2 words for a layer of 4 * 4 = 16 cells.
    const Case cases[] = {
        {"GID past the tileset", tilesetXml() + layerXml("l", 2, 1, {1, 5})},
        {"GID past every tileset", tilesetXml() + layerXml("l", 2, 1, {1, 0x1FFFFFFF})},
        {"missing tileset image", tilesetXml(1, "nothing.png") + layerXml("l", 2, 1, {1, 2})},
        {"absolute image name", tilesetXml(1, "/tiles.png") + layerXml("l", 2, 1, {1, 2})},
        {"sheet narrower than a tile", tilesetXml(1, "narrow.png") + layerXml("l", 2, 1, {1, 1})},
        {"tile size zero", "<tileset firstgid=\"1\" tilewidth=\"0\" tileheight=\"0\"><image source=\"tiles.png\"/></tileset>" +
                               layerXml("l", 2, 1, {1, 1})},
        {"no tileset", layerXml("l", 2, 1, {1, 1})},
        {"short data", "<layer name=\"l\" width=\"4\" height=\"4\">" + dataElement({1, 1}, "gzip") + "</layer>" + tilesetXml()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One bad layer fails the map as a whole; the caller gets null and never a map with some
        // layers left out.
        EXPECT_EQ(mapFromXml(mapXml("orthogonal", 2, 1, 32, 32, c.body)), nullptr);
    }

    // a tile of an earlier tileset is left out of a layer that draws from a
    // later one
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 2, 1, 32, 32, tilesetXml(1) + tilesetXml(5) + layerXml("l", 2, 1, {1, 6})));
    ASSERT_NE(map, nullptr);
    // A layer draws from one tileset only. GID 6 selects the one starting at 5, so GID 1 from the
    // first tileset is cleared to 0 and gets no quad.
    EXPECT_EQ(map->layerNamed("l")->tileGIDAt(CCPointMake(0, 0)), 0u);
    EXPECT_EQ(map->layerNamed("l")->tileGIDAt(CCPointMake(1, 0)), 6u);
    EXPECT_EQ(map->layerNamed("l")->getTextureAtlas()->getTotalQuads(), 1u);
}

TEST_F(TileMapTest, MapDrawsEachTileFromItsSheetCell)
{
    // row 0 (top): red green; row 1: blue white
    CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + layerXml("l", 2, 2, {1, 2, 3, 4})));
    ASSERT_NE(map, nullptr);
    map->setPosition(CCPointMake(100, 100));
    map->visit();
    // The map's corner is at (100, 100) and tiles are 32 pixels wide, so tile centres lie at 100 +
    // 16 = 116 and 100 + 48 = 148. Row 0 is the upper one, at y 148. The last point, (90, 90),
    // lies outside the map and must keep the background colour.
    EXPECT_PIXEL_NEAR(116, 148, kRed, 3);
    EXPECT_PIXEL_NEAR(148, 148, kGreen, 3);
    EXPECT_PIXEL_NEAR(116, 116, kBlue, 3);
    EXPECT_PIXEL_NEAR(148, 116, kWhite, 3);
    EXPECT_PIXEL_NEAR(90, 90, kBlack, 3);
}

TEST_F(TileMapTest, CorruptedTileDataNeverBreaksTheLayer)
{
    // every byte of a compressed layer changed in turn: each map either
    // fails or draws exactly its non-empty cells
    std::vector<uint32_t> words;
    // The words run through 0 to 4, so empty cells are mixed with all four tiles of the sheet.
    for (uint32_t i = 0; i < 36; ++i) {
        words.push_back(i % 5);
    }
    const Bytes compressed = zlibCompress(wordBytes(words));
    for (size_t i = 0; i < compressed.size(); ++i) {
        // The three values flip the lowest bit, the highest bit and all bits. None is zero, so the
        // byte always differs from the original.
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            Bytes bad = compressed;
            bad[i] ^= change;
            const std::string data = "<data encoding=\"base64\" compression=\"zlib\">" + base64Encode(bad) + "</data>";
            CCTMXTiledMap* map = mapFromXml(mapXml("orthogonal", 6, 6, 32, 32, tilesetXml() + "<layer name=\"l\" width=\"6\" height=\"6\">" + data + "</layer>"));
            if (!map) {
                // Failing is an accepted result; the checks below apply only to damage that still
                // gave a map.
                continue;
            }
            CCTMXLayer* layer = map->layerNamed("l");
            ASSERT_NE(layer, nullptr);
            unsigned int nonEmpty = 0;
            for (unsigned int z = 0; z < 36; ++z) {
                nonEmpty += layer->getTiles()[z] != 0;
                // The mask leaves the GID without its flag bits. A word above 4 would point past
                // the sheet, so none may remain in a layer that was built.
                EXPECT_LE(layer->getTiles()[z] & kCCFlippedMask, 4u);
            }
            EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), nonEmpty);
        }
        // Each byte position makes up to three maps, so the pool is drained inside the loop to
        // keep them from piling up until the test ends.
        drainPool();
    }
}
