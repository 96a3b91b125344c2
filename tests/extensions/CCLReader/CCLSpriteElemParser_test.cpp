/*
 * Checks the sprite family of layout elements: blend settings, frames, texture rectangles, colour
 * attributes and batch nodes. Reading a layout gives a class that holds a list of properties, and
 * instancing it applies them in document order, so some tests repeat or reorder the same children
 * to see which one holds. The pictures and sheets a test needs are written before the layout is
 * instanced. The last two tests draw whole layouts and sample the pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CCLReader/CCLSpriteElemParser.h"
#include "LayoutTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "misc_nodes/CCMotionStreak.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

using SpriteElementTest = stage2d_test::LayoutTest;
using SpriteDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(SpriteElementTest, BlendChildAddsTheFactorsAndTheEquationGiven)
{
    struct Case {
        const char* blend;
        // The properties the class holds after reading. The two factors of a Blend child make one
        // and a func makes another, so a child with a factor and a func counts 2. The last case
        // adds 1 for its first child and 2 for its second, which gives 3.
        unsigned int props;
        GLenum src, dst, equation;
        const char* log;
    };
    // A factor left out falls back to GL_SRC_ALPHA for src and GL_ONE_MINUS_SRC_ALPHA for dst. A
    // name that isn't known is logged and still counts as a property: the bad factor becomes
    // GL_ZERO, and the bad func leaves the equation at GL_FUNC_ADD. With two children the later
    // one holds.
    const Case cases[] = {
        {R"(<Blend src="GL_ONE"/>)", 1, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, nullptr},
        {R"(<Blend dst="GL_ONE" func="GL_FUNC_SUBTRACT"/>)", 2, GL_SRC_ALPHA, GL_ONE, GL_FUNC_SUBTRACT, nullptr},
        {R"(<Blend src="GL_DST_COLOR" dst="GL_SRC_ALPHA_SATURATE"/>)", 1, GL_DST_COLOR, GL_SRC_ALPHA_SATURATE,
         GL_FUNC_ADD, nullptr},
        {R"(<Blend src="gl_one"/>)", 1, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, "invalid blend factor (gl_one)"},
        {R"(<Blend src="GL_ONE" func="GL_MAX"/>)", 2, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD,
         "invalid blend func (GL_MAX)"},
        {R"(<Blend/>)", 0, CC_BLEND_SRC, CC_BLEND_DST, GL_FUNC_ADD, nullptr},
        {R"(<Blend src="GL_ZERO"/><Blend func="GL_FUNC_REVERSE_SUBTRACT" src="GL_ONE" dst="GL_ZERO"/>)", 3, GL_ONE,
         GL_ZERO, GL_FUNC_REVERSE_SUBTRACT, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Read and instanced in two steps, because the property count belongs to the class and the
        // blend state to the node.
        CCNodeClass* cls = read("doc.xml", std::string("<UI><Sprite>") + c.blend + "</Sprite></UI>");
        ASSERT_NE(nullptr, cls) << c.blend;
        EXPECT_EQ(c.props, cls->GetPropNum()) << c.blend;
        CCSprite* sprite = dynamic_cast<CCSprite*>(cls->CreateNodeInstance(nullptr, nullptr));
        ASSERT_NE(nullptr, sprite) << c.blend;
        if (c.props > 0) {
            EXPECT_EQ(c.src, sprite->getBlendFunc().src) << c.blend;
            EXPECT_EQ(c.dst, sprite->getBlendFunc().dst) << c.blend;
        }
        EXPECT_EQ(c.equation, sprite->getBlendEquation()) << c.blend;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << log.joined();
        } else {
            EXPECT_TRUE(log.all().empty()) << log.joined();
        }
    }
}

TEST_F(SpriteElementTest, EveryElementWithABlendFunctionTakesTheBlendChild)
{
    struct Case {
        const char* element;
        std::function<GLenum(CCNode*)> equation;
    };
    // The argument is a null pointer that only carries the type T; it is never read through. The
    // function returned casts the node to T and gives 0 for a node of another type, which can't
    // pass for GL_FUNC_SUBTRACT. A class derived from T passes the cast too, so a label can be
    // listed under its base.
    auto equationOf = [](auto* typed) -> std::function<GLenum(CCNode*)> {
        using T = std::remove_pointer_t<decltype(typed)>;
        return [](CCNode* node) { return dynamic_cast<T*>(node) ? dynamic_cast<T*>(node)->getBlendEquation() : 0u; };
    };
    const Case cases[] = {
        {"Sprite", equationOf(static_cast<CCSprite*>(nullptr))},
        {"SpriteBatchNode", equationOf(static_cast<CCSpriteBatchNode*>(nullptr))},
        {"LabelTTF", equationOf(static_cast<CCSprite*>(nullptr))},
        {"TextTTF", equationOf(static_cast<CCSprite*>(nullptr))},
        {"LabelBMFont", equationOf(static_cast<CCSpriteBatchNode*>(nullptr))},
        {"OutlineSprite", equationOf(static_cast<CCSprite*>(nullptr))},
        {"MotionStreak", equationOf(static_cast<CCMotionStreak*>(nullptr))},
        {"ParticleSystem", equationOf(static_cast<CCParticleSystem*>(nullptr))},
        {"ParticleSystemQuad", equationOf(static_cast<CCParticleSystem*>(nullptr))},
        {"ParticleBatchNode", equationOf(static_cast<CCParticleBatchNode*>(nullptr))},
    };
    // One log serves the whole loop and must still be empty after it; the plain node comes last
    // because it does write a line.
    LogCapture log;
    for (const Case& c : cases) {
        CCNode* node = instance(std::string("<UI><") + c.element +
                                R"(><Blend src="GL_ONE" dst="GL_ZERO" func="GL_FUNC_SUBTRACT"/></)" + c.element +
                                "></UI>");
        CCBlendProtocol* blend = dynamic_cast<CCBlendProtocol*>(node);
        ASSERT_NE(nullptr, blend) << c.element;
        EXPECT_EQ(static_cast<GLenum>(GL_ONE), blend->getBlendFunc().src) << c.element;
        EXPECT_EQ(static_cast<GLenum>(GL_ZERO), blend->getBlendFunc().dst) << c.element;
        EXPECT_EQ(static_cast<GLenum>(GL_FUNC_SUBTRACT), c.equation(node)) << c.element;
    }
    EXPECT_TRUE(log.all().empty()) << log.joined();

    CCNode* plain = instance(R"(<UI><Node><Blend src="GL_ONE"/></Node></UI>)");
    ASSERT_NE(nullptr, plain);
    EXPECT_TRUE(log.contains("<Blend>")) << "a plain node has no blend function: " << log.joined();
}

TEST_F(SpriteElementTest, FramesAreLookedUpAtInstancing)
{
    writeSheet();
    writeSolidPng("bg.png", 20, 10, {0, 255, 0, 255});
    struct Case {
        const char* frame;
        CCRect rect; // empty: no frame
    };
    // A question mark in file separates the sheet from the frame, the same as giving the sheet
    // apart. The blue frame starts 32 across the sheet; a plain picture gives its full 20 x 10. In
    // the last case the second Frame finds nothing and the red one stays.
    const Case cases[] = {
        {"", CCRectZero},
        {R"(<Frame file="sheet.plist?blue.png"/>)", CCRect(32, 0, 32, 32)},
        {R"(<Frame file="blue.png" sheet="sheet.plist"/>)", CCRect(32, 0, 32, 32)},
        {R"(<Frame file="bg.png"/>)", CCRect(0, 0, 20, 10)},
        {R"(<Frame file="nothing.png" sheet="sheet.plist"/>)", CCRectZero},
        {R"(<Frame file="missing.png"/>)", CCRectZero},
        {R"(<Frame file="red.png" sheet="sheet.plist"/><Frame file="missing.png"/>)", CCRect(0, 0, 32, 32)},
    };
    LogCapture quiet; // the missing images
    for (const Case& c : cases) {
        CCSprite* sprite = instanceAs<CCSprite>(std::string("<Sprite>") + c.frame + "</Sprite>");
        ASSERT_NE(nullptr, sprite) << c.frame;
        EXPECT_TRUE(sprite->getTextureRect().equals(c.rect)) << c.frame;
        EXPECT_TRUE(sprite->getContentSize().equals(c.rect.size)) << c.frame;
    }
}

TEST_F(SpriteElementTest, AFrameWithOnlyASheetLoadsNothing)
{
    writeSheet();
    CCSprite* sprite = instanceAs<CCSprite>(R"(<Sprite><Frame sheet="sheet.plist"/></Sprite>)");
    ASSERT_NE(nullptr, sprite);
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRectZero));
    // red.png is a frame of that sheet, so its absence from the cache shows that the sheet itself
    // wasn't loaded.
    EXPECT_EQ(nullptr, CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("red.png"));
}

TEST_F(SpriteElementTest, RectIsRelativeToTheLayoutAndAppliesInDocumentOrder)
{
    writeSheet();
    // The parent is 400 wide.
    CCSprite* cut = instanceAs<CCSprite>(
        R"(<Sprite><Frame file="sheet.plist?red.png"/><Rect x="0" y="0" w="5%" h="20"/></Sprite>)");
    ASSERT_NE(nullptr, cut);
    // 5% of the parent's 400 is 20, which cuts the 32 x 32 frame down to 20 x 20.
    EXPECT_TRUE(cut->getTextureRect().equals(CCRect(0, 0, 20, 20)));
    EXPECT_TRUE(cut->getContentSize().equals(CCSize(20, 20)));

    CCSprite* replaced = instanceAs<CCSprite>(
        R"(<Sprite><Rect x="0" y="0" w="5%" h="20"/><Frame file="sheet.plist?red.png"/></Sprite>)");
    ASSERT_NE(nullptr, replaced);
    EXPECT_TRUE(replaced->getTextureRect().equals(CCRect(0, 0, 32, 32))) << "the frame comes after the rectangle";
}

TEST_F(SpriteElementTest, SpriteAttributesAreTheColourNodes)
{
    LogCapture log;
    CCSprite* sprite = instanceAs<CCSprite>(R"(<Sprite texture="a.png" color="ff0000" opacity="300" tag="3"/>)");
    ASSERT_NE(nullptr, sprite);
    EXPECT_TRUE(log.contains("element <Sprite> has an unknown attribute texture")) << log.joined();
    EXPECT_EQ(255, sprite->getColor().r);
    EXPECT_EQ(0, sprite->getColor().g);
    // The opacity is kept in one byte, so 300 wraps to 300 - 256 = 44 instead of stopping at 255.
    EXPECT_EQ(44, sprite->getOpacity());
    EXPECT_EQ(3, sprite->getTag());
}

TEST_F(SpriteElementTest, BatchNodeCapacityAndTexture)
{
    writeSolidPng("tex.png", 8, 8, {255, 255, 255, 255});
    struct Case {
        const char* element;
        unsigned int capacity;
        bool textured;
        const char* log;
    };
    // 29 is the capacity when none is given, when the text isn't a number, and when the value is
    // refused. Both refused values are logged: -5 is below the range and 2000000000 above it.
    const Case cases[] = {
        {R"(<SpriteBatchNode texture="tex.png"/>)", 29, true, nullptr},
        {R"(<SpriteBatchNode texture="tex.png" capacity="100"/>)", 100, true, nullptr},
        {R"(<SpriteBatchNode texture="tex.png" capacity="many"/>)", 29, true, nullptr},
        {R"(<SpriteBatchNode texture="missing.png" capacity="3"/>)", 3, false, nullptr},
        {R"(<SpriteBatchNode/>)", 29, false, nullptr},
        // the atlas is allocated at creation: refused
        {R"(<SpriteBatchNode capacity="-5"/>)", 29, false,
         "element <SpriteBatchNode>: attribute capacity has the invalid value -5"},
        {R"(<SpriteBatchNode capacity="2000000000"/>)", 29, false, "capacity has the invalid value 2000000000"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CCSpriteBatchNode* batch = instanceAs<CCSpriteBatchNode>(c.element);
        ASSERT_NE(nullptr, batch) << c.element;
        EXPECT_EQ(c.capacity, batch->getTextureAtlas()->getCapacity()) << c.element;
        CCTexture2D* texture = batch->getTexture();
        EXPECT_EQ(c.textured, texture != nullptr) << c.element << ": without texture when it is missing";
        EXPECT_TRUE(!texture || texture->getName() != 0) << c.element;
        // Unlike in the blend table, a null log here leaves the log unchecked rather than
        // requiring it to be empty.
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << log.joined();
        }
    }
}

TEST_F(SpriteElementTest, BatchNodeParametersAreNotInherited)
{
    writeSolidPng("tex.png", 8, 8, {255, 255, 255, 255});
    file("base.xml", R"(<UI><SpriteBatchNode texture="tex.png" capacity="50" tag="4"/></UI>)");
    CCSpriteBatchNode* batch = instanceAs<CCSpriteBatchNode>(R"(<SpriteBatchNode inherit="base"/>)");
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(4, batch->getTag()) << "the base's props";
    // The tag comes over as a property of the base, but the base's capacity of 50 doesn't, so this
    // node is created with 29.
    EXPECT_EQ(29u, batch->getTextureAtlas()->getCapacity()) << "its own creation parameters";
}

TEST_F(SpriteDrawTest, SpritesFromASheetDrawTheirFrames)
{
    writeSheet();
    ASSERT_NE(nullptr, show("sprites"));
    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, black = {0, 0, 0, 255};
    // Some probes sit on both sides of an edge: blue at 228 and black at 236 show that the scaled
    // sprite ends between them, and blue at 304 with black at 320 that the cut one does.
    EXPECT_PIXEL_NEAR(100, 100, red, 3);
    EXPECT_PIXEL_NEAR(88, 112, red, 3);
    EXPECT_PIXEL_NEAR(120, 100, black, 3);
    EXPECT_PIXEL_NEAR(228, 72, blue, 3); // scaled twice: 64 points wide
    EXPECT_PIXEL_NEAR(236, 100, black, 3);
    EXPECT_PIXEL_NEAR(304, 116, blue, 3); // the left half of the frame
    EXPECT_PIXEL_NEAR(320, 116, black, 3);
    EXPECT_PIXEL_NEAR(100, 300, red, 3); // in the batch node
    EXPECT_PIXEL_NEAR(200, 300, blue, 3); // in the batch node
}

TEST_F(SpriteDrawTest, BlendModesChangeHowASpriteCombinesWithWhatIsBelow)
{
    writeSolidPng("green.png", 40, 40, {0, 255, 0, 255});
    ASSERT_NE(nullptr, show("blend"));
    // The sprite's picture is pure green. Added to red it gives 255, 255, 0. Taken from white,
    // each channel is 255 minus its own: 255, 0, 255, and for alpha 255 - 255 = 0. The probes at y
    // 400 read the red and the white by themselves.
    EXPECT_PIXEL_NEAR(160, 200, (RGBA{0, 255, 0, 255}), 3); // over
    EXPECT_PIXEL_NEAR(160, 600, (RGBA{255, 255, 0, 255}), 3); // added to red
    EXPECT_PIXEL_NEAR(480, 600, (RGBA{255, 0, 255, 0}), 3); // subtracted from white, alpha too
    EXPECT_PIXEL_NEAR(160, 400, (RGBA{255, 0, 0, 255}), 3);
    EXPECT_PIXEL_NEAR(480, 400, (RGBA{255, 255, 255, 255}), 3);
}

} // namespace
