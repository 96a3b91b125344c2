/*
 * Reads label elements and checks the CCLabelTTF, CCTextFieldTTF and CCLabelBMFont nodes they
 * give. LabelElementTest cases compare getters, the text definition a label prepares for drawing,
 * and reference labels built by hand with the same setters. The LabelDrawTest case renders a
 * layout and samples pixels, counting them where the size depends on the font. Cases with a bitmap
 * font call writeBitmapFont() before anything that loads font.fnt.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLLabelElemParser.h"
#include "LayoutTestSupport.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

using LabelElementTest = stage2d_test::LayoutTest;
using LabelDrawTest = stage2d_test::LayoutSceneTest;

TEST_F(LabelElementTest, AlignmentKeywordsAreCaseSensitiveWithTheirDefaults)
{
    struct Case {
        const char* attributes;
        CCTextAlignment horizontal;
        CCVerticalTextAlignment vertical;
    };
    // The last two rows hold no valid keyword, as case counts and "middle" and "" are not known.
    // The two fallbacks differ: horizontal goes to left, vertical to center.
    const Case cases[] = {
        {R"(horizontalAlignment="Center" verticalAlignment="Top")", kCCTextAlignmentCenter,
         kCCVerticalTextAlignmentTop},
        {R"(horizontalAlignment="Right" verticalAlignment="Bottom")", kCCTextAlignmentRight,
         kCCVerticalTextAlignmentBottom},
        {R"(horizontalAlignment="center" verticalAlignment="middle")", kCCTextAlignmentLeft,
         kCCVerticalTextAlignmentCenter},
        {R"(horizontalAlignment="" verticalAlignment="top")", kCCTextAlignmentLeft, kCCVerticalTextAlignmentCenter},
    };
    for (const Case& c : cases) {
        CCLabelTTF* label = instanceAs<CCLabelTTF>(std::string("<LabelTTF ") + c.attributes + "/>");
        ASSERT_NE(nullptr, label) << c.attributes;
        EXPECT_EQ(c.horizontal, label->getHorizontalAlignment()) << c.attributes;
        EXPECT_EQ(c.vertical, label->getVerticalAlignment()) << c.attributes;
    }
}

TEST_F(LabelElementTest, TrueTypeAttributesAndChildren)
{
    LogCapture log;
    CCLabelTTF* label = instanceAs<CCLabelTTF>(
        R"(<LabelTTF text="Hi" fontName="Marker Felt" fontSize="20" fontColor="ff8000" color="00ff00" opacity="128">
             <Dim w="100" h="50"/><Stroke/><Shadow offsetX="3" offsetY="-2"/><Blend src="GL_ONE"/>
             <Frame file="x.png"/><Pos x="5" y="6"/>
           </LabelTTF>)");
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("Hi", label->getString());
    EXPECT_STREQ("Marker Felt", label->getFontName());
    EXPECT_EQ(20, label->getFontSize());
    EXPECT_TRUE(label->getDimensions().equals(CCSize(100, 50)));
    EXPECT_GE(label->getContentSize().width, 100) << "redrawn for its dimensions (and the shadow)";
    EXPECT_EQ(0, label->getColor().r) << "\"color\" tints the node";
    EXPECT_EQ(128, label->getOpacity());
    EXPECT_EQ(5, label->getPositionX());
    // Fill colour, stroke and shadow are read back from the definition the label prepares for its
    // text, since they go into the texture and not into the node's tint.
    ccFontDefinition def = label->_prepareTextDefinition();
    EXPECT_EQ(255, def.m_fontFillColor.r) << "\"fontColor\" is drawn into the texture";
    EXPECT_EQ(128, def.m_fontFillColor.g);
    EXPECT_TRUE(def.m_stroke.m_strokeEnabled) << "a stroke without attributes";
    // The channels are unsigned, so a sum of 0 means that each of them is 0: the default stroke is
    // black.
    EXPECT_EQ(0, def.m_stroke.m_strokeColor.r + def.m_stroke.m_strokeColor.g + def.m_stroke.m_strokeColor.b);
    EXPECT_EQ(2, def.m_stroke.m_strokeSize);
    EXPECT_TRUE(def.m_shadow.m_shadowEnabled);
    EXPECT_EQ(0, def.m_shadow.m_shadowOpacity) << "a shadow without opacity";
    EXPECT_EQ(0, def.m_shadow.m_shadowBlur);
    EXPECT_EQ(3, def.m_shadow.m_shadowOffset.width);
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), label->getBlendFunc().src) << "the sprite element's children";
    // Goes for everything in the element above, including <Frame>, which a label accepts as a
    // sprite child.
    EXPECT_FALSE(log.contains("unknown")) << log.joined();
}

TEST_F(LabelElementTest, DisablingSwitchesOffWhatABaseEnabledWhicheverFlag)
{
    file("base.xml", R"(<UI><LabelTTF text="Hi"><Shadow opacity="1"/><Stroke size="3" color="ff0000"/></LabelTTF></UI>)");
    // The value of the flag plays no part: disableShadow="false" switches the shadow off just like
    // "true". The attribute's presence is what counts.
    for (const char* flag : {"true", "false"}) {
        CCLabelTTF* label = instanceAs<CCLabelTTF>(std::string(R"(<LabelTTF inherit="base" disableShadow=")") + flag +
                                                   R"(" disableStroke=")" + flag + R"("/>)");
        ASSERT_NE(nullptr, label) << flag;
        ccFontDefinition def = label->_prepareTextDefinition();
        EXPECT_FALSE(def.m_shadow.m_shadowEnabled) << flag;
        EXPECT_FALSE(def.m_stroke.m_strokeEnabled) << flag;
    }
    // On the same element the children come after the attributes.
    CCLabelTTF* label = instanceAs<CCLabelTTF>(R"(<LabelTTF text="Hi" disableStroke="true"><Stroke/></LabelTTF>)");
    ASSERT_NE(nullptr, label);
    EXPECT_TRUE(label->_prepareTextDefinition().m_stroke.m_strokeEnabled);
}

TEST_F(LabelElementTest, LeadingTextAndFontPropsEndInTheLabelTheirSettersMake)
{
    file("base.xml", R"(<UI><LabelTTF text="Hi" fontSize="30"/></UI>)");
    struct Case {
        const char* element;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (*reference)(CCLabelTTF*);
    };
    // Each reference calls the setters in the order the props apply: those of the base first, then
    // the element's own attributes, then its children. For inherit="base" fontSize="18" that is
    // text "Hi", size 30, size 18.
    const Case cases[] = {
        {R"(<LabelTTF text="Hi" fontName="Arial" fontSize="20"/>)",
         [](CCLabelTTF* l) { l->setString("Hi"); l->setFontName("Arial"); l->setFontSize(20); }},
        {R"(<LabelTTF fontSize="20" text="Hello"/>)", [](CCLabelTTF* l) { l->setFontSize(20); l->setString("Hello"); }},
        {R"(<LabelTTF inherit="base" fontSize="18"/>)",
         [](CCLabelTTF* l) { l->setString("Hi"); l->setFontSize(30); l->setFontSize(18); }},
        // drawn with the text and then emptied: not a new empty label
        {R"(<LabelTTF inherit="base" text=""/>)",
         [](CCLabelTTF* l) { l->setString("Hi"); l->setFontSize(30); l->setString(""); }},
        // a later prop still sees the drawn label
        {R"(<LabelTTF text="Hi" fontSize="20"><Content w="300" h="40"/></LabelTTF>)",
         [](CCLabelTTF* l) { l->setString("Hi"); l->setFontSize(20); l->setContentSize(CCSize(300, 40)); }},
    };
    for (const Case& c : cases) {
        CCLabelTTF* label = instanceAs<CCLabelTTF>(c.element);
        ASSERT_NE(nullptr, label) << c.element;
        // Only the end state is compared. The reader may reach it in fewer steps than the setters
        // do, as long as the resulting label cannot be told from this one.
        CCLabelTTF* reference = CCLabelTTF::create();
        c.reference(reference);
        EXPECT_STREQ(reference->getString(), label->getString()) << c.element;
        EXPECT_STREQ(reference->getFontName(), label->getFontName()) << c.element;
        EXPECT_EQ(reference->getFontSize(), label->getFontSize()) << c.element;
        EXPECT_EQ(reference->getHorizontalAlignment(), label->getHorizontalAlignment()) << c.element;
        // The sizes stand in for the drawn text: a label whose texture was made from an earlier
        // text or font size would differ here or in the checks below.
        EXPECT_TRUE(reference->getContentSize().equals(label->getContentSize())) << c.element;
        EXPECT_TRUE(reference->getTextureRect().equals(label->getTextureRect())) << c.element;
        // Holds for the emptied label too, and guards the next two lines, which go through the
        // texture pointer.
        ASSERT_NE(nullptr, label->getTexture()) << c.element;
        EXPECT_EQ(reference->getTexture()->getPixelsWide(), label->getTexture()->getPixelsWide()) << c.element;
        EXPECT_EQ(reference->getTexture()->getPixelsHigh(), label->getTexture()->getPixelsHigh()) << c.element;
    }
}

TEST_F(LabelElementTest, TextFieldHasAPlaceholderAndTheDefaultFont)
{
    CCTextFieldTTF* empty = instanceAs<CCTextFieldTTF>("<TextTTF/>");
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty->getPlaceHolder());
    // Without a fontName the field takes the same default as a label, asked for here by call so
    // that the test names no font.
    EXPECT_STREQ(CCLabelTTF::getDefaultFontName(), empty->getFontName());
    EXPECT_EQ(12, empty->getFontSize());

    CCTextFieldTTF* field = instanceAs<CCTextFieldTTF>(R"(<TextTTF default="Name?" text="Bob" fontSize="20"/>)");
    ASSERT_NE(nullptr, field);
    EXPECT_STREQ("Name?", field->getPlaceHolder());
    // Text and placeholder are kept apart: getString() gives "Bob" even though a placeholder is
    // set.
    EXPECT_STREQ("Bob", field->getString()) << "the field's own text";
    EXPECT_EQ(20, field->getFontSize());
}

TEST_F(LabelElementTest, BitmapFontLabel)
{
    // Has to come first, as the label loads font.fnt while it is being made.
    writeBitmapFont();
    LogCapture log;
    CCLabelBMFont* label = instanceAs<CCLabelBMFont>(
        R"(<LabelBMFont text="AB" fntFile="font.fnt" align="2" width="100" color="ff0000" opacity="300"
                        texture="ignored.png" capacity="7"><Blend src="GL_ONE"/></LabelBMFont>)");
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("AB", label->getString());
    EXPECT_STREQ("font.fnt", label->getFntFile());
    // align is given as a number and matched to the enumeration: 2 is right.
    EXPECT_EQ(kCCTextAlignmentRight, label->getAlignment());
    EXPECT_EQ(100, label->getWidth());
    EXPECT_EQ(255, label->getColor().r);
    EXPECT_EQ(0, label->getColor().g);
    // Wraps to the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(44, label->getOpacity());
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), label->getBlendFunc().src);
    EXPECT_EQ(2u, stage2d_test::childCount(label)) << "one glyph sprite per character";
    EXPECT_FALSE(log.contains("unknown")) << "texture and capacity are accepted: " << log.joined();
    EXPECT_FALSE(log.contains("ignored.png")) << "and play no part";
}

TEST_F(LabelElementTest, AlignmentsThatNameNothingAreRefused)
{
    // The label's alignment is an enumeration of three.
    LogCapture log;
    CCLabelBMFont* label = instanceAs<CCLabelBMFont>(R"(<LabelBMFont align="7"/>)");
    ASSERT_NE(nullptr, label);
    // Compared with a fresh label rather than a fixed value: the refused 7 must leave the
    // alignment as creation set it.
    EXPECT_EQ(CCLabelBMFont::create()->getAlignment(), label->getAlignment());
    EXPECT_TRUE(log.contains("element <LabelBMFont>: attribute align has the invalid value 7")) << log.joined();
}

TEST_F(LabelDrawTest, BitmapAndTrueTypeLabelsDraw)
{
    writeBitmapFont();
    CCNode* owner = scriptedOwner();
    ASSERT_NE(nullptr, show("labels", owner));
    const RGBA green = {0, 255, 0, 255}, white = {255, 255, 255, 255}, red = {255, 0, 0, 255},
               black = {0, 0, 0, 255};
    // "AB" centred on (100, 100), 32 x 16
    EXPECT_PIXEL_NEAR(90, 100, green, 3);
    // The text runs from x 84 to 116 with a 16 pixel glyph on each side of 100: 90 falls in the
    // green A, 110 in the white B, and 120 is past the end.
    EXPECT_PIXEL_NEAR(110, 100, white, 3);
    EXPECT_PIXEL_NEAR(120, 100, black, 3);
    // "BA" tinted red
    EXPECT_PIXEL_NEAR(90, 200, red, 3);
    // The tint multiplies the glyph's colour: white B times red stays red, green A times red is
    // black. The swapped letters also show that glyphs follow the order of the text.
    EXPECT_PIXEL_NEAR(110, 200, black, 3);

    CCLabelTTF* ttf = dynamic_cast<CCLabelTTF*>(member(owner, "ttf"));
    ASSERT_NE(nullptr, ttf);
    const CCSize size = ttf->getContentSize();
    // The size depends on the font, so only a lower bound is set. It keeps the counts below
    // meaningful: the area is at least 20 * 20, so more than 400 / 20 = 20 pixels must be lit.
    ASSERT_GT(size.width, 20);
    ASSERT_GT(size.height, 20);
    // Lower left corner of the label's box, taken as centred on (320, 600).
    const int x = static_cast<int>(320 - size.width / 2), y = static_cast<int>(600 - size.height / 2);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // Smoothed glyph edges over black are darker greens. They count neither as lit, which needs
    // more than 200, nor as other, which needs red or blue above 40.
    const int lit = countPixels(x, y, w, h, [](const RGBA& c) { return c[1] > 200 && c[0] < 40 && c[2] < 40; });
    const int other = countPixels(x, y, w, h, [](const RGBA& c) { return c[0] > 40 || c[2] > 40; });
    // A twentieth of the box is a loose bound, since glyphs cover only part of it and how much
    // varies with the font.
    EXPECT_GT(lit, w * h / 20) << "the glyphs are drawn in the fill colour";
    EXPECT_EQ(0, other);
    // A strip 10 wide that ends 10 short of the box, so an edge rounded by a pixel does not
    // matter.
    EXPECT_EQ(0, countPixels(x - 20, y, 10, h, [](const RGBA& c) { return c[1] > 0; })) << "nothing beside it";
}

} // namespace
