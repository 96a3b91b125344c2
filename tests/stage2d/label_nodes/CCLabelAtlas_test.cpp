/*
 * Checks how CCLabelAtlas cuts a grid texture into one quad per byte of text. A byte minus the
 * start character gives a cell number, which sets the texture coordinates, while the position in
 * the text sets the vertices. Most tests use a generated map in which the colour tells the cell,
 * so both the quads and the drawn pixels can be traced back to it. The property list test writes
 * its own image and works at content scale 2, where pixel sizes have to become points.
 */
#include <gtest/gtest.h>

#include <string>

#include "label_nodes/CCLabelAtlas.h"
#include "stage2d/label_nodes/LabelTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class CharMapTest : public LabelTest {
protected:
    // A 40 x 8 map of 4 x 4 cells, 10 to a row; cell n is (20n, 255 - 20n, 0).
    CCTexture2D* charMap()
    {
        // Four bytes per pixel, rows of 40 pixels one after the other, which is the layout the
        // index below relies on.
        Bytes pixels(40 * 8 * 4);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Integer division finds the cell: pixel (5, 6) is in row 6 / 4 = 1 and column 5 /
                // 4 = 1, so cell 11.
                const int cell = (y / 4) * 10 + x / 4;
                unsigned char* p = &pixels[(y * 40 + x) * 4];
                // Up to cell 12 the value fits a byte; from 13 on the cast keeps the low eight
                // bits, so 13 gives red 4. The drawing test samples cells 1 and 2, well below
                // that.
                p[0] = static_cast<unsigned char>(20 * cell);
                p[1] = static_cast<unsigned char>(255 - 20 * cell);
                p[2] = 0;
                p[3] = 255;
            }
        }
        TestImage* image = new TestImage(40, 8, pixels);
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addUIImage(image, "charmap");
        // Gives back the reference that new created; the texture is returned from the cache and
        // does not need the test to hold the image.
        image->release();
        return texture;
    }

    // Checks both coordinates at all four corners, so a flipped or rotated quad fails too. Top is
    // the smaller v, because the rows of the map are counted downwards.
    static void expectCell(const ccV3F_C4B_T2F_Quad& q, float left, float top, float right, float bottom)
    {
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, left);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, top);
        EXPECT_FLOAT_EQ(q.br.texCoords.u, right);
        EXPECT_FLOAT_EQ(q.br.texCoords.v, bottom);
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, left);
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, bottom);
        EXPECT_FLOAT_EQ(q.tr.texCoords.u, right);
        EXPECT_FLOAT_EQ(q.tr.texCoords.v, top);
    }

    // Body must be a run of key and value elements, since it becomes the content of the single
    // dict.
    static std::string plist(const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    }
};

} // namespace

TEST_F(CharMapTest, EachByteBecomesTheQuadOfItsCell)
{
    CCLabelAtlas* label = new CCLabelAtlas();
    ASSERT_TRUE(label->initWithString("90", charMap(), 4, 4, '0'));
    label->autorelease();
    EXPECT_EQ(label->getItemsPerRow(), 10u);
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(8, 4)));
    EXPECT_EQ(label->getQuadsToDraw(), 2u);

    ccV3F_C4B_T2F_Quad* quads = label->getTextureAtlas()->getQuads();
    // '9' - '0' is cell 9, the last column of row 0: u runs from 36 / 40 to 40 / 40 and v from 0
    // to 4 / 8.
    expectCell(quads[0], 0.9f, 0, 1.0f, 0.5f);
    expectCell(quads[1], 0, 0, 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 4);
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.y, 0);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 8);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.y, 4);

    // A byte below the first character wraps: the space is cell 240.
    label->setString(" ");
    // 32 - 48 is -16, or 240 as a byte: column 0 of row 24. 24 * 4 / 8 puts v at 12, far outside
    // the map, so this pins the arithmetic and not a cell that exists.
    expectCell(quads[0], 0, 12, 0.1f, 12.5f);

    label->setColor(ccc3(10, 20, 30));
    label->setOpacity(40);
    // The new text has to rewrite the quads with the colour and opacity set before it, not with
    // the defaults.
    label->setString("1");
    const ccColor4B c = label->getTextureAtlas()->getQuads()[0].bl.colors;
    EXPECT_EQ(c.r, label->getDisplayedColor().r);
    EXPECT_EQ(c.a, 40);
}

TEST_F(CharMapTest, TheAtlasGrowsForLongerTextsAndEmptyTextDrawsNothing)
{
    CCLabelAtlas* label = new CCLabelAtlas();
    ASSERT_TRUE(label->initWithString("12", charMap(), 4, 4, '0'));
    label->autorelease();
    // The first text sets the capacity; a longer one must enlarge the atlas before its quads are
    // written.
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 2u);

    label->setString("0123456789");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 10u);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 10u);
    expectCell(label->getTextureAtlas()->getQuads()[9], 0.9f, 0, 1.0f, 0.5f);

    label->setString("");
    EXPECT_EQ(label->getQuadsToDraw(), 0u);
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(0, 4)));
    // Old quads stay in the atlas, so getQuadsToDraw, not getTotalQuads, tells how much of it
    // belongs to the text.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 10u) << "never shrinks";
    EXPECT_STREQ(label->getString(), "");

    EXPECT_EQ(CCLabelAtlas::create("1", scratch.file("none.png").c_str(), 4, 4, '0'), nullptr);
}

TEST_F(CharMapTest, PropertyListsGiveTheMapInPixelsOverTheScale)
{
    // A 64 x 32 image: two 32 x 32 cells.
    std::vector<unsigned char> rgba(64 * 32 * 4, 255);
    writePng("maps/digits.png", 64, 32, rgba);
    const std::string list = scratch.write(
        "maps/digits.plist",
        toBytes(plist("<key>version</key><integer>1</integer>"
                      "<key>textureFilename</key><string>digits.png</string>"
                      "<key>itemWidth</key><integer>32</integer><key>itemHeight</key><integer>32</integer>"
                      "<key>firstChar</key><integer>48</integer>")));

    // Set before create, which divides the 32 pixel items by the scale to get 16 points. Texture
    // coordinates are ratios and do not change: '1' is cell 1, from 32 / 64 to 1.
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCLabelAtlas* label = CCLabelAtlas::create("10", list.c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getItemWidth(), 16u);
    EXPECT_EQ(label->getItemHeight(), 16u);
    EXPECT_EQ(label->getMapStartChar(), 48u);
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(32, 16)));
    expectCell(label->getTextureAtlas()->getQuads()[0], 0.5f, 0, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(label->getTextureAtlas()->getQuads()[0].tr.vertices.x, 16);

    // Lacks itemHeight and firstChar, without which the map cannot be cut into cells.
    const std::string incomplete = scratch.write(
        "maps/bad.plist", toBytes(plist("<key>textureFilename</key><string>digits.png</string>"
                                        "<key>itemWidth</key><integer>32</integer>")));
    EXPECT_EQ(CCLabelAtlas::create("1", incomplete.c_str()), nullptr);
    EXPECT_EQ(CCLabelAtlas::create("1", scratch.file("maps/none.plist").c_str()), nullptr);
}

TEST_F(CharMapTest, DrawsEachCharacterFromItsCell)
{
    CCLabelAtlas* label = new CCLabelAtlas();
    ASSERT_TRUE(label->initWithString("12", charMap(), 4, 4, '0'));
    label->autorelease();
    // Nearest filtering keeps neighbouring cells from blending at the edges once each texel is
    // drawn ten times larger.
    label->getTexture()->setAliasTexParameters();
    label->setScale(10);
    label->setPosition(ccp(100, 100));
    label->visit();
    // 40 x 40 per character from (100, 100).
    EXPECT_PIXEL_NEAR(120, 120, (RGBA{20, 235, 0, 255}), 3);
    EXPECT_PIXEL_NEAR(160, 120, (RGBA{40, 215, 0, 255}), 3);
    // The second character ends at 100 + 2 * 40 = 180, so this point must still be background.
    EXPECT_PIXEL_NEAR(200, 120, (RGBA{0, 0, 0, 0}), 3);
}
