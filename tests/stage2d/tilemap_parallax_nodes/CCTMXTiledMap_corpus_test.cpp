/*
 * Loads map files from a corpus folder through CCTMXTiledMap::create and checks the maps, layers,
 * tilesets and objects that come back against values written here. Sizes and layer names come from
 * a table of cases, encodings are compared by reading one map's tiles in several forms, and
 * unreadable files must give null. The tests share the file path prefix and a helper that copies a
 * layer's tiles out. Loops that load many files drain the autorelease pool after each one, so a
 * map pointer must not be used past that point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TileMapTestSupport.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// The trailing slash matters, because file names are appended to this directly.
const std::string kTmx = std::string(STAGE2D_CORPUS_DIR) + "/tmx/";

// Copies the tile words out, so the result can be compared as a whole and does not depend on the
// layer staying alive.
std::vector<unsigned int> allWords(CCTMXLayer* layer)
{
    // The layer size is held as floats in tiles, not pixels: a 28 x 18 layer gives 504 words.
    const unsigned int cells = static_cast<unsigned int>(layer->getLayerSize().width * layer->getLayerSize().height);
    return std::vector<unsigned int>(layer->getTiles(), layer->getTiles() + cells);
}

} // namespace

using TileMapCorpusTest = TileMapTest;

TEST_F(TileMapCorpusTest, ValidMapsLoadWithTheirSizesAndLayers)
{
    struct Case {
        const char* file;
        int orientation;
        float w, h, tw, th;
        // Listed from the first layer on, since the position here is also the expected tag. An
        // empty list skips the layer checks and makes no claim that the map has no layers.
        std::vector<std::string> layers;
        // Compared for each case, so 0 does claim that the map has no object groups.
        unsigned int objectGroups;
    };
    const Case cases[] = {
        {"tiled-examples/desert.tmx", CCTMXOrientationOrtho, 40, 40, 32, 32, {"Ground"}, 0},
        {"tiled-examples/orthogonal-outside.tmx", CCTMXOrientationOrtho, 45, 31, 16, 16, {"Ground", "Fringe"}, 1},
        {"tiled-examples/isometric_grass_and_water.tmx", CCTMXOrientationIso, 25, 25, 64, 32, {"Tile Layer 1"}, 0},
        {"tiled-examples/hexagonal-mini.tmx", CCTMXOrientationHex, 20, 20, 14, 12, {"Ground"}, 0},
        {"tiled-examples/perspective_walls.tmx", CCTMXOrientationOrtho, 32, 32, 31, 31, {}, 0},
        {"tiled-examples/sewers.tmx", CCTMXOrientationOrtho, 50, 50, 24, 24, {}, 0},
        {"pytmx/desert_gzip.tmx", CCTMXOrientationOrtho, 40, 40, 32, 32, {}, 0},
        {"pytmx/formosa-base64.tmx", CCTMXOrientationOrtho, 15, 15, 16, 16, {"Grass and Water", "Tile Layer 1", "Tile Layer 2"}, 1},
        {"rs-tiled/tiled_base64.tmx", CCTMXOrientationOrtho, 100, 100, 32, 32, {"Tile Layer 1"}, 1},
        {"rs-tiled/tiled_base64_gzip.tmx", CCTMXOrientationOrtho, 100, 100, 32, 32, {"Tile Layer 1"}, 1},
        {"rs-tiled/tiled_base64_zlib.tmx", CCTMXOrientationOrtho, 100, 100, 32, 32, {"Tile Layer 1"}, 1},
        {"rs-tiled/tiled_csv.tmx", CCTMXOrientationOrtho, 100, 100, 32, 32, {"Tile Layer 1"}, 1},
        {"rs-tiled/tiled_base64_external.tmx", CCTMXOrientationOrtho, 100, 100, 32, 32, {"Tile Layer 1"}, 1},
        {"baylej-tmx/csv.tmx", CCTMXOrientationOrtho, 28, 18, 32, 32, {"Layer"}, 2},
        {"baylej-tmx/b64zlib.tmx", CCTMXOrientationOrtho, 28, 18, 32, 32, {"Layer"}, 2},
        {"baylej-tmx/externtileset.tmx", CCTMXOrientationOrtho, 28, 18, 32, 32, {"Layer"}, 2},
        {"tiled-errors/mapobject_gzip_no_tileset.tmx", CCTMXOrientationOrtho, 100, 80, 32, 32, {}, 1},
        // an unknown orientation leaves the default
        {"rs-tiled/tiled_oblique.tmx", CCTMXOrientationOrtho, 4, 4, 32, 32, {}, 0},
        // object-only maps
        {"tiled-sticker-knight/sandbox.tmx", CCTMXOrientationOrtho, 79, 45, 32, 32, {}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CCTMXTiledMap* map = CCTMXTiledMap::create((kTmx + c.file).c_str());
        // A null map ends the whole test here, so the cases after it are not run.
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getMapOrientation(), c.orientation);
        EXPECT_TRUE(map->getMapSize().equals(CCSizeMake(c.w, c.h)));
        EXPECT_TRUE(map->getTileSize().equals(CCSizeMake(c.tw, c.th)));
        EXPECT_EQ(map->getObjectGroups()->count(), c.objectGroups);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            CCTMXLayer* layer = map->layerNamed(c.layers[i].c_str());
            ASSERT_NE(layer, nullptr) << c.layers[i];
            EXPECT_EQ(layer->getTag(), static_cast<int>(i));
            EXPECT_TRUE(layer->getLayerSize().equals(CCSizeMake(c.w, c.h)));
            // In pixels, as plain tile count times tile size whatever the orientation: the
            // isometric map gives 25 x 64 = 1600 by 25 x 32 = 800.
            EXPECT_TRUE(layer->getContentSize().equals(CCSizeMake(c.w * c.tw, c.h * c.th)));
        }
        // Releases this case's map before the next loads, so the maps do not pile up in memory.
        drainPool();
    }
}

TEST_F(TileMapCorpusTest, EveryEncodingOfOneMapGivesTheSameTiles)
{
    CCTMXTiledMap* reference = CCTMXTiledMap::create((kTmx + "rs-tiled/tiled_base64.tmx").c_str());
    ASSERT_NE(reference, nullptr);
    CCTMXLayer* referenceLayer = reference->layerNamed("Tile Layer 1");
    const std::vector<unsigned int> expected = allWords(referenceLayer);
    unsigned int nonEmpty = 0;
    for (unsigned int w : expected) {
        nonEmpty += w != 0;
    }
    // Guards the comparisons below: layers with nothing but empty cells would match each other and
    // prove little.
    EXPECT_GT(nonEmpty, 0u);
    // Empty cells take no quad, so the atlas holds one for each non-zero word.
    EXPECT_EQ(referenceLayer->getTextureAtlas()->getTotalQuads(), nonEmpty);
    for (const char* file : {"rs-tiled/tiled_base64_gzip.tmx", "rs-tiled/tiled_base64_zlib.tmx", "rs-tiled/tiled_csv.tmx",
                             "rs-tiled/tiled_base64_external.tmx"}) {
        SCOPED_TRACE(file);
        CCTMXTiledMap* map = CCTMXTiledMap::create((kTmx + file).c_str());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(allWords(map->layerNamed("Tile Layer 1")), expected);
    }

    // The second pair compares a CSV layer with a zlib one. Both maps must be alive together, so
    // the pool is not drained between them.
    CCTMXTiledMap* csv = CCTMXTiledMap::create((kTmx + "baylej-tmx/csv.tmx").c_str());
    CCTMXTiledMap* zlib = CCTMXTiledMap::create((kTmx + "baylej-tmx/b64zlib.tmx").c_str());
    ASSERT_NE(csv, nullptr);
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(allWords(csv->layerNamed("Layer")), allWords(zlib->layerNamed("Layer")));
    CCTMXObjectGroup* objects = csv->objectGroupNamed("Objects");
    ASSERT_NE(objects, nullptr);
    CCDictionary* square = objects->objectNamed("square");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(static_cast<CCString*>(square->objectForKey(std::string("type")))->text, "spawn");
    // 18 x 32 - 128 - 192
    EXPECT_EQ(static_cast<CCString*>(square->objectForKey(std::string("y")))->text, "256");
}

TEST_F(TileMapCorpusTest, ExternalTilesetWithMarginAndFlippedTiles)
{
    CCTMXTiledMap* desert = CCTMXTiledMap::create((kTmx + "tiled-examples/desert.tmx").c_str());
    ASSERT_NE(desert, nullptr);
    CCTMXTilesetInfo* tileset = desert->layerNamed("Ground")->getTileSet();
    ASSERT_NE(tileset, nullptr);
    EXPECT_EQ(tileset->m_uFirstGid, 1u);
    EXPECT_EQ(tileset->m_uMargin, 1u);
    EXPECT_EQ(tileset->m_uSpacing, 1u);
    // The image name comes back with the corpus folder in front, ready to open from any working
    // directory.
    EXPECT_EQ(tileset->m_sSourceImage, kTmx + "tiled-examples/tmw_desert_spacing.png");
    // With 32 pixel tiles, eight columns take 8 x 32 + 7 of spacing + 2 of margin = 265 pixels.
    EXPECT_EQ(tileset->columns(), 8u);

    CCTMXTiledMap* flipped = CCTMXTiledMap::create((kTmx + "rs-tiled/tiled_flipped.tmx").c_str());
    ASSERT_NE(flipped, nullptr);
    CCTMXLayer* layer = flipped->layerNamed("Tile Layer 1");
    // Flags sit in the three highest bits of a tile word: the first cell has all three set, the
    // others one each.
    const unsigned int expectedFlags[4] = {0xE0000000u, 0x40000000u, 0x80000000u, 0x20000000u};
    for (unsigned int i = 0; i < 4; ++i) {
        unsigned int flags = 0;
        // Cells go row by row, so i = 2 is x 0, y 1. The GID must be 3 in all four, which shows
        // that the flag bits are stripped from it and handed back separately.
        EXPECT_EQ(layer->tileGIDAt(CCPointMake(static_cast<float>(i % 2), static_cast<float>(i / 2)), &flags), 3u);
        EXPECT_EQ(flags, expectedFlags[i]);
    }
}

TEST_F(TileMapCorpusTest, UnsupportedAndBrokenMapsFailCleanly)
{
    const char* files[] = {
        "rs-tiled/tiled_base64_zstandard.tmx",                    // compression this reader does not know
        "rs-tiled/tiled_xml.tmx",                                 // one element per cell
        "rs-tiled/tiled_base64_zlib_infinite.tmx",                // chunked data
        "tiled-examples/isometric_staggered_grass_and_water.tmx", // chunked data
        "tiled-examples/test_hexagonal_tile_60x60x30.tmx",        // a fourth flag bit outside the GID bits
        "tiled-errors/tileset_not_found.tmx",
        "tiled-errors/tile_image_not_found_in_tileset.tmx",
        "tiled-errors/tileset_image_not_found_in_tileset.tmx",
        "tiled-errors/tileset_image_not_found_in_map.tmx",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // Null is the whole answer: no partly built map comes back, and the result does not tell
        // which reason stopped the load.
        EXPECT_EQ(CCTMXTiledMap::create((kTmx + file).c_str()), nullptr);
        // Frees whatever the failed load left in the pool before the next file is tried.
        drainPool();
    }
    // a file that is not XML
    EXPECT_EQ(CCTMXTiledMap::create((kTmx + "tiled-examples/buch-outdoor.png").c_str()), nullptr);
}
