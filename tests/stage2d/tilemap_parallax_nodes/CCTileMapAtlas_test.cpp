#include <gtest/gtest.h>

#include "TileMapTestSupport.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "support/image_support/TGAlib.h"
#include "tilemap_parallax_nodes/CCTileMapAtlas.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// An uncompressed true-colour TGA, rows from the bottom; `cells` holds one
// red value per cell (green = 10 × red, blue 7).
Bytes tga(int w, int h, const std::vector<unsigned char>& reds, int bpp = 24)
{
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                 static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8),
                 static_cast<unsigned char>(bpp), 0};
    for (unsigned char r : reds) {
        out.push_back(7);                                 // blue
        out.push_back(static_cast<unsigned char>(r * 10));  // green
        out.push_back(r);                                 // red
        if (bpp == 32) {
            out.push_back(255);
        }
    }
    return out;
}

int indexAt(CCTileMapAtlas* atlas, const char* key)
{
    CCInteger* n = dynamic_cast<CCInteger*>(atlas->getPositionToAtlasIndex()->objectForKey(std::string(key)));
    return n ? n->getValue() : -1;
}

} // namespace

class TileMapAtlasTest : public TileMapTest {
protected:
    std::string writeTga(const std::string& name, const Bytes& bytes)
    {
        return dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(TileMapAtlasTest, CellsWithTilesBecomeQuadsColumnByColumn)
{
    writeSheet("sheet.png", 128, 64);  // 4 tiles per row
    // 4 x 3: tiles in (0, 0), (0, 2) and (3, 1); (3, 1) shows tile 5
    std::vector<unsigned char> reds(12, 0);
    reds[0 + 0 * 4] = 1;
    reds[0 + 2 * 4] = 2;
    reds[3 + 1 * 4] = 5;
    const std::string map = writeTga("map.tga", tga(4, 3, reds));
    CCTileMapAtlas* atlas = CCTileMapAtlas::create((dir.path() + "sheet.png").c_str(), map.c_str(), 32, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getItemsToRender(), 3);
    EXPECT_TRUE(atlas->getContentSize().equals(CCSizeMake(128, 96)));
    EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 3u);
    EXPECT_EQ(indexAt(atlas, "0,0"), 0);
    EXPECT_EQ(indexAt(atlas, "0,2"), 1);
    EXPECT_EQ(indexAt(atlas, "3,1"), 2);

    // red 5 on 4 tiles a row: column 1 of sheet row 1
    const ccV3F_C4B_T2F_Quad& q = atlas->getTextureAtlas()->getQuads()[2];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.5f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 1.0f);
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 96);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, 32);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 128);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, 64);

    const ccColor3B cell = atlas->tileAt(CCPointMake(3, 1));
    EXPECT_EQ(cell.r, 5);
    EXPECT_EQ(cell.g, 50);
    EXPECT_EQ(cell.b, 7);

    // an empty cell stays empty; a tile cell takes the new tile
    const ccV3F_C4B_T2F_Quad before = atlas->getTextureAtlas()->getQuads()[0];
    atlas->setTile(ccColor3B{3, 0, 0}, CCPointMake(1, 1));
    EXPECT_EQ(atlas->tileAt(CCPointMake(1, 1)).r, 0);
    EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 3u);
    EXPECT_EQ(memcmp(&before, &atlas->getTextureAtlas()->getQuads()[0], sizeof(before)), 0);
    atlas->setTile(ccColor3B{3, 0, 0}, CCPointMake(3, 1));
    EXPECT_EQ(atlas->tileAt(CCPointMake(3, 1)).r, 3);
    EXPECT_FLOAT_EQ(atlas->getTextureAtlas()->getQuads()[2].tl.texCoords.u, 0.75f);
    EXPECT_FLOAT_EQ(atlas->getTextureAtlas()->getQuads()[2].tl.texCoords.v, 0.0f);

    // outside the map: black, and no change
    EXPECT_EQ(atlas->tileAt(CCPointMake(4, 0)).r, 0);
    EXPECT_EQ(atlas->tileAt(CCPointMake(-1, 0)).r, 0);
    atlas->setTile(ccColor3B{1, 1, 1}, CCPointMake(0, 3));

    atlas->releaseMap();
    EXPECT_EQ(atlas->getTGAInfo(), nullptr);
    EXPECT_EQ(atlas->tileAt(CCPointMake(0, 0)).r, 0);
}

TEST_F(TileMapAtlasTest, AtlasDrawsTheTiles)
{
    std::vector<unsigned char> reds = {0, 1, 2, 3};  // 2 x 2: (1,0) green, (0,1) blue, (1,1) white
    const std::string map = writeTga("map.tga", tga(2, 2, reds));
    CCTileMapAtlas* atlas = CCTileMapAtlas::create((dir.path() + "tiles.png").c_str(), map.c_str(), 32, 32);
    ASSERT_NE(atlas, nullptr);
    atlas->getTexture()->setAliasTexParameters();
    atlas->setPosition(CCPointMake(100, 100));
    atlas->visit();
    EXPECT_PIXEL_NEAR(116, 116, kBlack, 3);
    EXPECT_PIXEL_NEAR(148, 116, kGreen, 3);
    EXPECT_PIXEL_NEAR(116, 148, kBlue, 3);
    EXPECT_PIXEL_NEAR(148, 148, kWhite, 3);
}

TEST_F(TileMapAtlasTest, UnusableFilesFailCreation)
{
    const std::string sheet = dir.path() + "tiles.png";
    const std::string good = writeTga("good.tga", tga(2, 1, {1, 1}));
    EXPECT_EQ(CCTileMapAtlas::create("nothing.png", good.c_str(), 32, 32), nullptr);
    EXPECT_EQ(CCTileMapAtlas::create(sheet.c_str(), (dir.path() + "nothing.tga").c_str(), 32, 32), nullptr);
    EXPECT_EQ(CCTileMapAtlas::create(sheet.c_str(), writeTga("rgba.tga", tga(2, 1, {1, 1}, 32)).c_str(), 32, 32), nullptr);
    Bytes truncated = tga(8, 8, std::vector<unsigned char>(64, 1));
    truncated.resize(40);
    EXPECT_EQ(CCTileMapAtlas::create(sheet.c_str(), writeTga("short.tga", truncated).c_str(), 32, 32), nullptr);
    EXPECT_EQ(CCTileMapAtlas::create(sheet.c_str(), good.c_str(), 128, 32), nullptr);  // no whole tile in the sheet
    EXPECT_EQ(CCTileMapAtlas::create(sheet.c_str(), good.c_str(), 0, 32), nullptr);
    EXPECT_NE(CCTileMapAtlas::create(sheet.c_str(), good.c_str(), 32, 32), nullptr);
}
