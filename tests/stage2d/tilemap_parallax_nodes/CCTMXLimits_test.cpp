#include <gtest/gtest.h>

#include "TileMapTestSupport.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "support/HostileInputs.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::test;

// A map that names itself as an external tileset would add its layers once
// per reference; it is refused, and so is a tileset file that is a map.
TEST_F(TileMapTest, ExternalTilesetMustBeATilesetAndNotTheMapItself)
{
    dir.write("self.tmx", hostile::tmxSelfReferencingMap("self.tmx", "tiles.png"));
    EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile((dir.path() + "self.tmx").c_str()), nullptr);
    EXPECT_EQ(CCTMXTiledMap::create((dir.path() + "self.tmx").c_str()), nullptr);

    dir.write("evil.tsx", hostile::tmxMapAsTileset("tiles.png"));
    dir.write("uses-evil.tmx", hostile::tmxWithExternalTileset("evil.tsx"));
    EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile((dir.path() + "uses-evil.tmx").c_str()), nullptr);

    // A real tileset file still loads, and map contents inside one are left
    // out rather than added to the map.
    dir.write("good.tsx", "<?xml version=\"1.0\"?>\n<tileset name=\"t\" tilewidth=\"32\" tileheight=\"32\">"
                          "<image source=\"tiles.png\" width=\"64\" height=\"64\"/>"
                          "<tile id=\"2\"><properties><property name=\"k\" value=\"v\"/></properties></tile>"
                          "<layer name=\"stray\" width=\"2\" height=\"2\"><properties>"
                          "<property name=\"stray\" value=\"1\"/></properties>"
                          "<data encoding=\"csv\">1,1,1,1</data></layer>"
                          "</tileset>");
    dir.write("uses-good.tmx", hostile::tmxWithExternalTileset("good.tsx"));
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile((dir.path() + "uses-good.tmx").c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getTilesets()->count(), 1u);
    EXPECT_EQ(info->getLayers()->count(), 1u);
    EXPECT_NE(info->getTileProperties()->objectForKey(3), nullptr);
    EXPECT_EQ(info->getProperties()->objectForKey(std::string("stray")), nullptr);
    CCTMXTiledMap* map = CCTMXTiledMap::create((dir.path() + "uses-good.tmx").c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->layerNamed("l"), nullptr);
    EXPECT_EQ(map->layerNamed("stray"), nullptr);
}

// The same tileset file named over and over stops counting at the budget.
TEST_F(TileMapTest, ExternalTilesetBytesOfOneMapAreBounded)
{
    const std::string tileset = "<tileset name=\"t\" tilewidth=\"32\" tileheight=\"32\">"
                                "<image source=\"tiles.png\" width=\"64\" height=\"64\"/><!--" +
                                std::string(200000, 'x') + "--></tileset>";
    dir.write("big.tsx", tileset);
    const int fits = static_cast<int>(kTMXMaxExternalTilesetBytes / tileset.size());
    auto mapNaming = [](int times) {
        std::string body;
        for (int i = 0; i < times; ++i) {
            body += "<tileset firstgid=\"" + std::to_string(1 + i * 4) + "\" source=\"big.tsx\"/>";
        }
        return hostile::tmxMap(4, body + hostile::tmxLayer("l", 4, 1));
    };
    dir.write("fits.tmx", mapNaming(fits));
    dir.write("over.tmx", mapNaming(fits + 1));
    CCTMXMapInfo* info = CCTMXMapInfo::formatWithTMXFile((dir.path() + "fits.tmx").c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getTilesets()->count(), static_cast<unsigned int>(fits));
    EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile((dir.path() + "over.tmx").c_str()), nullptr);
}

// The cells of all layers are capped together, as their sizes declare
// them: the map is refused before the tile data past the cap is decoded.
TEST_F(TileMapTest, CellsOfAllLayersTogetherAreCapped)
{
    dir.write("many.tmx", hostile::tmxManyLargeLayers("tiles.png"));
    EXPECT_EQ(CCTMXMapInfo::formatWithTMXFile((dir.path() + "many.tmx").c_str()), nullptr);
    EXPECT_EQ(CCTMXTiledMap::create((dir.path() + "many.tmx").c_str()), nullptr);

    static_assert(kTMXMaxMapCells == 1024u * 1024u, "the cases below sit at the cap");
    const std::string tileset = hostile::tmxTileset(1, "tiles.png");
    EXPECT_NE(infoFromXml(hostile::tmxMap(1024, tileset + hostile::tmxLayer("a", 1024, 0))), nullptr);
    EXPECT_NE(infoFromXml(hostile::tmxMap(1024, tileset + hostile::tmxLayer("a", 724, 0) + hostile::tmxLayer("b", 724, 0))),
              nullptr);
    // one cell more, also from a layer without data, or a size that is no
    // number of cells at all
    EXPECT_EQ(infoFromXml(hostile::tmxMap(1024, tileset + hostile::tmxLayer("a", 1024, 0) +
                                                    "<layer name=\"b\" width=\"1\" height=\"1\"/>")),
              nullptr);
    EXPECT_EQ(infoFromXml(hostile::tmxMap(1024, tileset + "<layer name=\"b\" width=\"1e30\" height=\"1\"/>")), nullptr);
    EXPECT_EQ(infoFromXml(hostile::tmxMap(2, tileset + "<layer name=\"b\" width=\"100000\" height=\"100000\">" +
                                                 dataElement({1, 2}, "zlib") + "</layer>")),
              nullptr);
}

// Tile data that inflates past what its layer holds is not inflated further.
TEST_F(TileMapTest, TileDataLongerThanItsLayerIsRefused)
{
    std::string word;
    hostile::putLE32(&word, 1);
    const std::string bomb = hostile::base64(hostile::deflateRepeated(word, 64u << 20));
    const std::string xml = hostile::tmxMap(2, hostile::tmxTileset(1, "tiles.png") +
                                                   "<layer name=\"l\" width=\"2\" height=\"2\"><data encoding=\"base64\" "
                                                   "compression=\"zlib\">" + bomb + "</data></layer>");
    EXPECT_EQ(mapFromXml(xml), nullptr);
    CCTMXMapInfo* info = infoFromXml(xml);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(static_cast<CCTMXLayerInfo*>(info->getLayers()->objectAtIndex(0))->m_pTiles, nullptr);
}

// A full layer at the size limit builds, one quad per tile.
TEST_F(TileMapTest, FullLayerAtTheLimitBuilds)
{
    const int side = 1024;
    CCTMXTiledMap* map = mapFromXml(hostile::tmxFullLayer("tiles.png", side));
    ASSERT_NE(map, nullptr);
    CCTMXLayer* layer = map->layerNamed("full");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->atlasIndexCount(), static_cast<unsigned int>(side * side));
}
