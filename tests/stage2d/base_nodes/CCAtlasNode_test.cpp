/*
 * Checks how an atlas node counts its tiles, chooses its blending and tint, and draws its quads.
 * Some tests read the node's state back after setters; others draw with visit() and look at the
 * pixels or at the recorded GL calls. Whether the texture's alpha is premultiplied matters
 * throughout: it decides the source blend factor and whether the displayed colour is scaled by the
 * opacity.
 */
#include <gtest/gtest.h>

#include "base_nodes/CCAtlasNode.h"
#include "stage2d/textures/TextureTestSupport.h"
#include "support/GLCallRecorder.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Fills its first quad with the whole texture over (x, y, 60, 60), white.
class OneTileNode : public CCAtlasNode {
public:
    static OneTileNode* create(CCTexture2D* texture, float x, float y)
    {
        OneTileNode* node = new OneTileNode();
        // The atlas must exist before updateAtlasValues() writes into it. It is made for one quad
        // of 4 x 4 tiles, but the quad written covers 60 x 60 whatever the tile size.
        node->initWithTexture(texture, 4, 4, 1);
        node->autorelease();
        node->m_fX = x;
        node->m_fY = y;
        node->updateAtlasValues();
        return node;
    }

    void updateAtlasValues() override
    {
        ccV3F_C4B_T2F_Quad q;
        const float x = m_fX, y = m_fY;
        q.bl.vertices = vertex3(x, y, 0);
        q.br.vertices = vertex3(x + 60, y, 0);
        q.tl.vertices = vertex3(x, y + 60, 0);
        q.tr.vertices = vertex3(x + 60, y + 60, 0);
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = ccc4(255, 255, 255, 255);
        // The v coordinate grows downwards, so the bottom corners take 1 and the top ones 0.
        q.bl.texCoords = tex2(0, 1);
        q.br.texCoords = tex2(1, 1);
        q.tl.texCoords = tex2(0, 0);
        q.tr.texCoords = tex2(1, 0);
        m_pTextureAtlas->updateQuad(&q, 0);
    }

private:
    float m_fX = 0;
    float m_fY = 0;
};

class AtlasNodeTest : public TextureTest {
protected:
    CCTexture2D* texture(const char* key, int w, int h, bool premultiplied)
    {
        // Four bytes per pixel; the cast makes the product a size_t before it can overflow an int.
        Bytes pixels = repeated({ 255, 255, 255, 255 }, static_cast<size_t>(w) * h * 4);
        TestImage* image = new TestImage(w, h, pixels, true, premultiplied);
        CCTexture2D* t = CCTextureCache::sharedTextureCache()->addUIImage(image, key);
        image->release();
        return t;
    }
};

} // namespace

TEST_F(AtlasNodeTest, InitialisationSetsUpAtlasProgramAndBlending)
{
    CCAtlasNode* node = new CCAtlasNode();
    ASSERT_TRUE(node->initWithTexture(texture("straight", 64, 32, false), 16, 16, 5));
    EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 5u);
    EXPECT_EQ(node->getQuadsToDraw(), 5u);
    // 64 / 16 and 32 / 16 tiles, independent of the five quads asked for.
    EXPECT_EQ(node->getItemsPerRow(), 4u);
    EXPECT_EQ(node->getItemsPerColumn(), 2u);
    EXPECT_FALSE(node->isOpacityModifyRGB()) << "straight alpha";
    EXPECT_EQ(node->getEffectiveBlendSrc(), static_cast<GLenum>(GL_SRC_ALPHA));
    ASSERT_NE(node->getShaderProgram(), nullptr);
    EXPECT_EQ(node->getShaderProgram(),
              CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture_uColor));

    node->setTexture(texture("premultiplied", 8, 8, true));
    EXPECT_TRUE(node->isOpacityModifyRGB());
    EXPECT_EQ(node->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
    ccBlendFunc additive = { GL_SRC_ALPHA, GL_ONE };
    node->setBlendFunc(additive);
    // The source factor GL_SRC_ALPHA is overridden while the texture is premultiplied, as its
    // colours already contain the alpha; the destination factor is kept as set.
    EXPECT_EQ(node->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(node->getBlendFunc().dst, static_cast<GLenum>(GL_ONE));
    node->release();
}

TEST_F(AtlasNodeTest, ColourIsPremultipliedByOpacityWhenAsked)
{
    CCAtlasNode* node = new CCAtlasNode();
    ASSERT_TRUE(node->initWithTexture(texture("t", 16, 16, true), 16, 16, 1));
    ASSERT_TRUE(node->isOpacityModifyRGB());
    node->setColor(ccc3(200, 100, 50));
    node->setOpacity(128);
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(200, 100, 50)));
    // 200 * 128 / 255 is 100.39, cut to 100; the colour as set stays readable through getColor().
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(100, 50, 25)));

    node->setOpacityModifyRGB(false);
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(200, 100, 50)));
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(200, 100, 50)));
    node->release();
}

TEST_F(AtlasNodeTest, ItemsPerRowAndColumnInPointsOrPixels)
{
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCAtlasNode* node = new CCAtlasNode();
    ASSERT_TRUE(node->initWithTexture(texture("t", 512, 256, false), 16, 16, 1)); // 256 x 128 points
    EXPECT_EQ(node->getItemsPerRow(), 16u);
    EXPECT_EQ(node->getItemsPerColumn(), 8u);
    node->setIgnoreContentScaleFactor(true);
    // Counted again under the new unit: 512 / 16 pixels give 32 where 256 / 16 points gave 16.
    node->calculateMaxItems();
    EXPECT_EQ(node->getItemsPerRow(), 32u);
    EXPECT_EQ(node->getItemsPerColumn(), 16u);
    node->release();
    // The director is shared, so the scale is put back; the next texture is then measured one
    // point to the pixel.
    CCDirector::sharedDirector()->setContentScaleFactor(1);

    // A zero tile size counts no items instead of dividing by zero.
    node = new CCAtlasNode();
    ASSERT_TRUE(node->initWithTexture(texture("u", 16, 16, false), 0, 0, 1));
    EXPECT_EQ(node->getItemsPerRow(), 0u);
    node->release();
}

TEST_F(AtlasNodeTest, AMissingTileFileGivesNull)
{
    ScratchDir dir;
    EXPECT_EQ(CCAtlasNode::create(dir.file("none.png").c_str(), 16, 16, 4), nullptr);
}

TEST_F(AtlasNodeTest, TintComesFromTheColourUniform)
{
    // Straight alpha: the colour as set, the opacity through blending.
    OneTileNode* plain = OneTileNode::create(texture("straight", 4, 4, false), 0, 0);
    plain->setColor(ccc3(255, 128, 0));
    plain->visit();
    EXPECT_PIXEL_NEAR(30, 30, RGBA({ 255, 128, 0, 255 }), 3);

    // Premultiplied: colour scaled by opacity, source factor GL_ONE.
    OneTileNode* faded = OneTileNode::create(texture("premultiplied", 4, 4, true), 100, 0);
    faded->setColor(ccc3(255, 128, 0));
    faded->setOpacity(128);
    faded->visit();
    // 255 and 128 times 128 / 255 give 128 and 64. With GL_ONE over an empty target these reach
    // the pixel unchanged; GL_SRC_ALPHA would halve them again.
    EXPECT_PIXEL_NEAR(130, 30, RGBA({ 128, 64, 0, 128 }), 3);

    // Nothing drawn beyond quads to draw.
    OneTileNode* none = OneTileNode::create(texture("straight", 4, 4, false), 200, 0);
    // The quad is filled in the atlas, yet a count of 0 keeps it off the screen.
    none->setQuadsToDraw(0);
    none->visit();
    EXPECT_PIXEL_NEAR(230, 30, RGBA({ 0, 0, 0, 0 }), 3);
}

TEST_F(AtlasNodeTest, ABlendEquationIsSetAroundTheDrawOnly)
{
    OneTileNode* node = OneTileNode::create(texture("t", 4, 4, false), 0, 0);
    GLCallRecorder rec;
    rec.record({ "BlendEquation", "DrawElements" });
    node->visit();
    // Without an equation set, the node makes no GL call for it.
    EXPECT_EQ(rec.count("BlendEquation"), 0);

    rec.clear();
    node->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    node->visit();
    EXPECT_EQ(rec.names(), std::vector<std::string>({ "BlendEquation", "DrawElements", "BlendEquation" }));
    EXPECT_EQ(rec.calls()[0].i(0), GL_FUNC_REVERSE_SUBTRACT);
    // GL_FUNC_ADD is put back after the draw, or nodes drawn later would inherit the subtraction.
    EXPECT_EQ(rec.calls()[2].i(0), GL_FUNC_ADD);
}
