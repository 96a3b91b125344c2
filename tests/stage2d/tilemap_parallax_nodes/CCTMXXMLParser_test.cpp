/*
 * Checks what the TMX reader makes of a document before any node is built from it: the map's
 * sizes, tilesets, layer records with their tile words, object groups and properties. The tests
 * feed text through infoFromXml or formatWithXML, or write files to a temporary folder when paths
 * matter, and then read the resulting CCTMXMapInfo. Bad tile data and a bad document are kept
 * apart: the first leaves a layer record without tiles, the second gives no map info at all. Where
 * that difference counts, the same text is also given to mapFromXml, which has to refuse it.
 */
#include <gtest/gtest.h>

#include "TileMapTestSupport.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "tilemap_parallax_nodes/CCTMXObjectGroup.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A missing key and a value that is not a string both give the marker, since dynamic_cast passes
// null through. The marker differs from an empty string on purpose: some keys are stored with
// empty text, and a test must be able to tell that from no entry.
std::string text(CCDictionary* dict, const char* key)
{
    CCString* s = dynamic_cast<CCString*>(dict->objectForKey(std::string(key)));
    return s ? s->text : std::string("<none>");
}

// The cast is unchecked and the index is not tested, so callers have to know that the layer
// exists.
CCTMXLayerInfo* layerAt(CCTMXMapInfo* info, unsigned int i)
{
    return static_cast<CCTMXLayerInfo*>(info->getLayers()->objectAtIndex(i));
}

// The words are copied out using the record's own cell count. A layer without tiles gives an empty
// vector, so a comparison with expected words fails normally instead of reading through null.
std::vector<uint32_t> tilesOf(CCTMXLayerInfo* layer)
{
    if (!layer->m_pTiles) {
        return {};
    }
    return std::vector<uint32_t>(layer->m_pTiles, layer->m_pTiles + layer->cellCount());
}

} // namespace

TEST_F(TileMapTest, ReaderFillsMapTilesetsLayersAndProperties)
{
    const std::string body =
        "<properties><property name=\"music\" value=\"town.ogg\"/><property name=\"music\" value=\"night.ogg\"/></properties>"
        "<tileset firstgid=\"1\" name=\"ground\" tilewidth=\"32\" tileheight=\"16\" spacing=\"2\" margin=\"1\">"
        "<image source=\"ground.png\" width=\"64\" height=\"64\"/>"
        "<tile id=\"3\"><properties><property name=\"solid\" value=\"yes\"/></properties></tile></tileset>" +
        layerXml("back", 2, 2, {1, 2, 3, 0}, "base64",
                 " opacity=\"0.5\" x=\"2\" y=\"3\"><properties><property name=\"cc_vertexz\" value=\"-5\"/></properties") +
        layerXml("hidden", 2, 2, {0, 0, 0, 0}, "base64", " visible=\"0\"") + layerXml("front", 2, 2, {4, 0, 0, 0}, "base64", " visible=\"1\"");
    CCTMXMapInfo* info = infoFromXml(mapXml("isometric", 10, 10, 32, 32, body));
    ASSERT_NE(info, nullptr);

    EXPECT_EQ(info->getOrientation(), CCTMXOrientationIso);
    EXPECT_TRUE(info->getMapSize().equals(CCSizeMake(10, 10)));
    EXPECT_TRUE(info->getTileSize().equals(CCSizeMake(32, 32)));
    EXPECT_EQ(text(info->getProperties(), "music"), "night.ogg");  // the later one replaces

    ASSERT_EQ(info->getTilesets()->count(), 1u);
    CCTMXTilesetInfo* tileset = static_cast<CCTMXTilesetInfo*>(info->getTilesets()->objectAtIndex(0));
    EXPECT_EQ(tileset->m_sName, "ground");
    EXPECT_EQ(tileset->m_uFirstGid, 1u);
    EXPECT_EQ(tileset->m_uSpacing, 2u);
    EXPECT_EQ(tileset->m_uMargin, 1u);
    EXPECT_TRUE(tileset->m_tTileSize.equals(CCSizeMake(32, 16)));
    // The source attribute is a bare file name; the reader puts the folder in front of it, so the
    // record can be used for loading as it is.
    EXPECT_EQ(tileset->m_sSourceImage, dir.path() + "ground.png");

    // the tile's properties live under first GID + id
    CCDictionary* tileProps = dynamic_cast<CCDictionary*>(info->getTileProperties()->objectForKey(4));
    ASSERT_NE(tileProps, nullptr);
    EXPECT_EQ(text(tileProps, "solid"), "yes");

    ASSERT_EQ(info->getLayers()->count(), 3u);
    CCTMXLayerInfo* back = layerAt(info, 0);
    EXPECT_EQ(back->m_sName, "back");
    EXPECT_TRUE(back->m_tLayerSize.equals(CCSizeMake(2, 2)));
    // Opacity is scaled to a byte and cut off, not rounded: 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(back->m_cOpacity, 127);
    EXPECT_TRUE(back->m_bVisible);
    // The layer offset stays in tiles as written in the document, unlike the offset of an object
    // group, which the reader turns into pixels.
    EXPECT_TRUE(back->m_tOffset.equals(CCPointMake(2, 3)));
    EXPECT_EQ(tilesOf(back), (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(text(back->getProperties(), "cc_vertexz"), "-5");
    // Invisible layers are still recorded here with the flag cleared, so all three layers are
    // counted; leaving them out is a matter for the map node.
    EXPECT_FALSE(layerAt(info, 1)->m_bVisible);
    EXPECT_TRUE(layerAt(info, 2)->m_bVisible);
    // Without an opacity attribute the layer is fully opaque.
    EXPECT_EQ(layerAt(info, 2)->m_cOpacity, 255);
}

TEST_F(TileMapTest, ReaderBuildsObjectsWithFlippedYAndPolygonPoints)
{
    const std::string body =
        "<objectgroup name=\"spawns\" x=\"1\" y=\"0\">"
        "<properties><property name=\"kind\" value=\"enemies\"/></properties>"
        "<object name=\"door\" type=\"exit\" x=\"10\" y=\"32\" width=\"8\" height=\"16\">"
        "<properties><property name=\"target\" value=\"cave\"/></properties></object>"
        "<object name=\"poly\" x=\"0\" y=\"0\"><polygon points=\"0,0 32,0 32,32\"/></object>"
        "<object name=\"moved\" x=\"5\" y=\"5\"><properties><property name=\"x\" value=\"99\"/></properties></object>"
        "</objectgroup>";
    CCTMXMapInfo* info = infoFromXml(mapXml("orthogonal", 10, 10, 32, 32, body));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getObjectGroups()->count(), 1u);
    CCTMXObjectGroup* group = static_cast<CCTMXObjectGroup*>(info->getObjectGroups()->objectAtIndex(0));
    EXPECT_STREQ(group->getGroupName(), "spawns");
    // The group's x of 1 tile becomes 1 * 32 = 32 pixels. This offset is already added into the
    // objects' own coordinates, so adding it again would move them twice.
    EXPECT_TRUE(group->getPositionOffset().equals(CCPointMake(32, 0)));
    ASSERT_NE(group->propertyNamed("kind"), nullptr);
    EXPECT_EQ(group->propertyNamed("kind")->text, "enemies");
    EXPECT_EQ(group->propertyNamed("nothing"), nullptr);

    CCDictionary* door = group->objectNamed("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(text(door, "type"), "exit");
    EXPECT_EQ(text(door, "x"), "42");   // 10 + the group's 32
    EXPECT_EQ(text(door, "y"), "272");  // 320 - 32 - 16: the lower edge, bottom-up
    EXPECT_EQ(text(door, "width"), "8");
    // An attribute that is absent is stored as empty text, so the key exists even for objects
    // without a tile.
    EXPECT_EQ(text(door, "gid"), "");
    // An object's custom properties share one dictionary with its built-in keys.
    EXPECT_EQ(text(door, "target"), "cave");

    CCArray* points = dynamic_cast<CCArray*>(group->objectNamed("poly")->objectForKey(std::string("points")));
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count(), 3u);
    // Points are written relative to their object and stored in map coordinates. The object is at
    // x 0 + 32 from its group, so 0, 32 and 32 become 32, 64 and 64.
    const char* expected[3][2] = {{"32", "0"}, {"64", "0"}, {"64", "32"}};
    for (unsigned int i = 0; i < 3; ++i) {
        CCDictionary* p = static_cast<CCDictionary*>(points->objectAtIndex(i));
        EXPECT_EQ(text(p, "x"), expected[i][0]);
        EXPECT_EQ(text(p, "y"), expected[i][1]);  // no flip for points
    }
    // a property named like a built-in key replaces it
    EXPECT_EQ(text(group->objectNamed("moved"), "x"), "99");
    EXPECT_EQ(group->objectNamed("absent"), nullptr);
}

TEST_F(TileMapTest, ReaderDecodesEveryEncoding)
{
    // The words cover an empty cell, plain GIDs and each of the three top bits, so a decoder that
    // drops or sign-extends high bits is noticed. In csv this also needs the full unsigned range:
    // 0x80000002 is 2147483650, more than a signed 32 bit number can hold.
    const std::vector<uint32_t> words = {1, 0x80000002u, 0, 0x40000003u, 4, 0x20000001u};
    for (const char* kind : {"base64", "zlib", "gzip", "csv"}) {
        SCOPED_TRACE(kind);
        CCTMXMapInfo* info = infoFromXml(mapXml("orthogonal", 3, 2, 32, 32, tilesetXml() + layerXml("l", 3, 2, words, kind)));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(tilesOf(layerAt(info, 0)), words);
    }
}

TEST_F(TileMapTest, CompressionSeenOnceAppliesToLaterLayers)
{
    // the flags accumulate over the document: the plain second layer is
    // taken for gzip too, does not inflate and stays without tiles
    const std::string body = tilesetXml() + layerXml("a", 2, 1, {1, 2}, "gzip") + layerXml("b", 2, 1, {3, 4}, "base64");
    // The order of the layers matters: the compressed one has to come first for its flag to reach
    // the second.
    CCTMXMapInfo* info = infoFromXml(mapXml("orthogonal", 2, 1, 32, 32, body));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(tilesOf(layerAt(info, 0)), (std::vector<uint32_t>{1, 2}));
    // The reader itself still succeeds and keeps a record for the layer; only the tile pointer is
    // null, so code using the records has to check it.
    EXPECT_EQ(layerAt(info, 1)->m_pTiles, nullptr);
}

TEST_F(TileMapTest, ReaderLeavesUnusableTileDataUnset)
{
    struct Case {
        const char* name;
        std::string layer;
    };
    // Most sizes are picked against the word count: 3 words, or 2 after inflating, for 9 cells,
    // and 3 csv values for 4 cells. The size of -2 by -1 is the subtle one, because its product is
    // 2 and matches the two words, so comparing the product alone would let it through.
    // 99999999999 is beyond 4294967295, the largest unsigned 32 bit number.
    const Case cases[] = {
        {"data shorter than the layer", "<layer name=\"l\" width=\"3\" height=\"3\">" + dataElement({1, 2, 3}, "base64") + "</layer>"},
        {"short after inflating", "<layer name=\"l\" width=\"3\" height=\"3\">" + dataElement({1, 2}, "zlib") + "</layer>"},
        {"corrupt zlib", "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"zlib\">AAAAAAAAAAAAAAAA</data></layer>"},
        {"not base64", "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"base64\">!!!!</data></layer>"},
        {"csv count wrong", "<layer name=\"l\" width=\"2\" height=\"2\">" + dataElement({1, 2, 3}, "csv") + "</layer>"},
        {"csv garbage", "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,x</data></layer>"},
        {"csv past 32 bits", "<layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,99999999999</data></layer>"},
        {"xml tiles", "<layer name=\"l\" width=\"1\" height=\"1\"><data><tile gid=\"1\"/></data></layer>"},
        {"negative size", "<layer name=\"l\" width=\"-2\" height=\"-1\">" + dataElement({1, 2}, "base64") + "</layer>"},
        {"fractional size", "<layer name=\"l\" width=\"1.5\" height=\"1\">" + dataElement({1, 2}, "base64") + "</layer>"},
        {"nan size", "<layer name=\"l\" width=\"nan\" height=\"1\">" + dataElement({1, 2}, "base64") + "</layer>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTMXMapInfo* info = infoFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + c.layer));
        ASSERT_NE(info, nullptr);
        // The layer is kept in the list although its data is unusable, so the positions of other
        // layers do not shift.
        ASSERT_EQ(info->getLayers()->count(), 1u);
        EXPECT_EQ(layerAt(info, 0)->m_pTiles, nullptr);
        // a map cannot be built from it
        EXPECT_EQ(mapFromXml(mapXml("orthogonal", 2, 2, 32, 32, tilesetXml() + c.layer)), nullptr);
    }
}

TEST_F(TileMapTest, ReaderRefusesUnreadableDocumentsAndSurvivesStrayElements)
{
    // Empty text, a null pointer, badly nested tags and a file that does not exist all end the
    // same way, with null and no half-filled object. The map node's creators pass that null on.
    EXPECT_EQ(CCTMXMapInfo::formatWithXML("", nullptr), nullptr);
    EXPECT_EQ(CCTMXMapInfo::formatWithXML(nullptr, nullptr), nullptr);
    EXPECT_EQ(CCTMXMapInfo::formatWithXML("<map><layer></map>", nullptr), nullptr);
    EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile((dir.path() + "missing.tmx").c_str()), nullptr);
    EXPECT_EQ(CCTMXTiledMap::create((dir.path() + "missing.tmx").c_str()), nullptr);
    EXPECT_EQ(CCTMXTiledMap::createWithXML("not xml", nullptr), nullptr);

    // owners missing: tile, image, property, object and polygon before any
    // tileset, layer or group are outside the format but must not crash
    const std::string stray =
        "<map orientation=\"oblique\" width=\"-3\" height=\"1e30\" tilewidth=\"32\" tileheight=\"32\">"
        "<tile id=\"1\"><property name=\"a\" value=\"b\"/></tile><image source=\"x.png\"/>"
        "<object x=\"1\" y=\"2\"/><polygon points=\"1,2\"/><data encoding=\"base64\">AQAAAA==</data>"
        "<objectgroup name=\"g\"><object x=\"99999999999\" y=\"-99999999999\" height=\"2147483647\"/></objectgroup>"
        "</map>";
    // Besides the misplaced elements, the text holds numbers no int can take, such as 99999999999,
    // and a height of 2147483647, the largest 32 bit int, which matters because y is computed by
    // subtracting y and height from the map height. Nothing is asserted about these objects;
    // reading them only has to finish.
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithXML(stray.c_str(), nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getOrientation(), CCTMXOrientationOrtho);  // unknown orientation: the default stays
    // A stray image or tile creates no tileset and stray data creates no layer, so both lists stay
    // empty.
    EXPECT_EQ(info->getTilesets()->count(), 0u);
    EXPECT_EQ(info->getLayers()->count(), 0u);
}

TEST_F(TileMapTest, ExternalTilesetTakesTheMapsFirstGidAndFolder)
{
    dir.write("maps/sets/outdoor.tsx",
              "<?xml version=\"1.0\"?><tileset name=\"outdoor\" tilewidth=\"32\" tileheight=\"32\">"
              "<image source=\"tiles.png\"/><tile id=\"0\"><properties><property name=\"p\" value=\"v\"/></properties></tile></tileset>");
    // a tileset file that names itself again is not followed a second time
    dir.write("maps/sets/loop.tsx", "<tileset source=\"sets/loop.tsx\" firstgid=\"1\"/>");
    // Four tilesets are named, but only the first adds a record. The others refer back to
    // themselves, climb out of the map's folder or use an absolute path.
    const std::string body = "<tileset firstgid=\"5\" source=\"sets/outdoor.tsx\"/>"
                             "<tileset firstgid=\"9\" source=\"sets/loop.tsx\"/>"
                             "<tileset firstgid=\"13\" source=\"../escape.tsx\"/>"
                             "<tileset firstgid=\"17\" source=\"/etc/passwd\"/>" +
                             layerXml("l", 2, 1, {5, 8});
    // The map lies one folder above the tileset file, so resolving a path against the wrong one of
    // the two gives a visibly different result.
    const std::string path = dir.write("maps/world.tmx", mapXml("orthogonal", 2, 1, 32, 32, body));

    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getTMXFileName(), path);
    // The refused references do not fail the document; they are simply passed over.
    ASSERT_EQ(info->getTilesets()->count(), 1u);
    CCTMXTilesetInfo* tileset = static_cast<CCTMXTilesetInfo*>(info->getTilesets()->objectAtIndex(0));
    EXPECT_EQ(tileset->m_sName, "outdoor");
    // The external file has no first GID of its own, because several maps may use it with
    // different numbers; the value 5 comes from the element in the map.
    EXPECT_EQ(tileset->m_uFirstGid, 5u);
    // the image path is resolved against the map's folder, not the tileset's
    EXPECT_EQ(tileset->m_sSourceImage, dir.path() + "maps/tiles.png");
    // The first GID also has to be in place while the external file's tiles are read: id 0 is
    // stored under 5 + 0 = 5.
    ASSERT_NE(info->getTileProperties()->objectForKey(5), nullptr);
}

TEST_F(TileMapTest, TilesetImagesMayLieInASiblingFolder)
{
    // maps/level.tmx drawing from art/tiles.png, as map editors save it
    const std::string path =
        dir.write("maps/level.tmx", mapXml("orthogonal", 2, 1, 32, 32, tilesetXml(1, "../art/tiles.png") + layerXml("l", 2, 1, {1, 2})));
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile(path.c_str());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets()->count(), 1u);
    CCTMXTilesetInfo* tileset = static_cast<CCTMXTilesetInfo*>(info->getTilesets()->objectAtIndex(0));
    // The folder and the source text are joined as they stand, and the step to the parent folder
    // is not collapsed, so comparing such paths as strings needs the same spelling.
    EXPECT_EQ(tileset->m_sSourceImage, dir.path() + "maps/../art/tiles.png");
}

TEST_F(TileMapTest, RectForGIDWalksColumnsWithMarginAndSpacing)
{
    // The tileset is filled in by hand, since the rectangle depends only on the first GID and the
    // sizes set here. It comes from new, so the test owns it and has to release it at the end.
    CCTMXTilesetInfo* tileset = new CCTMXTilesetInfo();
    tileset->m_uFirstGid = 1;
    tileset->m_tTileSize = CCSizeMake(32, 32);
    tileset->m_tImageSize = CCSizeMake(256, 128);
    // The sheet is 256 / 32 = 8 tiles wide. GID 10 has index 9, which is column 9 % 8 = 1 and row
    // 9 / 8 = 1, so its corner is at (32, 32).
    EXPECT_TRUE(tileset->rectForGID(10).equals(CCRectMake(32, 32, 32, 32)));
    // Flag bits in the GID are ignored, so a raw word from a layer finds the same rectangle.
    EXPECT_TRUE(tileset->rectForGID(10 | kCCTMXTileHorizontalFlag).equals(CCRectMake(32, 32, 32, 32)));
    // 8 columns times 128 / 32 = 4 rows.
    EXPECT_EQ(tileset->tileCount(), 32u);

    tileset->m_uMargin = 1;
    tileset->m_uSpacing = 1;
    tileset->m_tImageSize = CCSizeMake(265, 265);  // 8 columns of 33 pixels
    // Eight tiles of 32 with seven gaps of 1 and a margin of 1 on both sides fill 256 + 7 + 2 =
    // 265 pixels exactly. No gap follows the last column, so plain division by 33 without allowing
    // for that is wrong at the edge.
    EXPECT_EQ(tileset->columns(), 8u);
    EXPECT_TRUE(tileset->rectForGID(10).equals(CCRectMake(1 + 33, 1 + 33, 32, 32)));

    tileset->m_tImageSize = CCSizeMake(16, 16);  // narrower than a tile
    // Zero columns is a regular answer for a sheet that is too small, and anything that divides by
    // the column count has to handle it first.
    EXPECT_EQ(tileset->columns(), 0u);
    EXPECT_EQ(tileset->tileCount(), 0u);
    tileset->release();
}

// Here the object comes straight from new and is parsed without one of the static creators, so its
// lists have to be ready by the time parsing fills them.
TEST_F(TileMapTest, MapInfoParsedWithoutACreatorStillCollects)
{
    CCTMXMapInfo* info = new CCTMXMapInfo();
    EXPECT_TRUE(info->parseXMLString(mapXml("hexagonal", 2, 1, 32, 32, tilesetXml() + layerXml("l", 2, 1, {1, 2})).c_str()));
    EXPECT_EQ(info->getOrientation(), CCTMXOrientationHex);
    EXPECT_EQ(info->getLayers()->count(), 1u);
    info->release();
}
