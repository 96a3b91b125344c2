/*
 * Builds outlined sprites, motion streaks, screen borders and windows from layout elements. Each
 * kind has a prototype that makes the node and a parser that fills the prototype from attributes,
 * handing names it does not know to the parser it derives from. Settings held as props act on a
 * node that already exists, while the streak also keeps plain fields, because its create call
 * takes those values. Some checks wait until then: a bad outline width is ignored when its prop is
 * applied, and a streak that cannot be made comes out as null.
 */
#include "CCLReader/CCLEffectNodeElemParser.h"

#include <cfloat>

#include "platform/CCCommon.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ outline sprite

void CCOutlineSpriteClass::OutlineWidthProp::Apply(CCObject* target, CCObject* param)
{
    CCOutlineSprite* sprite = dynamic_cast<CCOutlineSprite*>(target);
    if (!sprite) {
        return;
    }
    // The test is negated so that NaN is refused together with 0 and negative widths, since a
    // comparison with NaN is false. A width of -1 leaves the sprite's width as it was, and the
    // message is logged for each sprite the prop is applied to.
    if (!(m_fWidth > 0)) {
        CCLog("OutlineSprite element: olWidth %f must be greater than 0; ignored", m_fWidth);
        return;
    }
    sprite->SetOutlineWidth(m_fWidth);
}

CCOutlineSpriteClass* CCOutlineSpriteClass::create()
{
    return CreateAutoreleased<CCOutlineSpriteClass>();
}

CCNode* CCOutlineSpriteClass::CreateNode()
{
    return CCOutlineSprite::create();
}

void CCOutlineSpriteClass::AddOutlineProp(bool outline)
{
    AddNewProp<OutlineProp>(outline);
}

void CCOutlineSpriteClass::AddOutlineColorProp(const ccColor3B& color)
{
    AddNewProp<OutlineColorProp>(color);
}

void CCOutlineSpriteClass::AddOutlineWidthProp(float width)
{
    AddNewProp<OutlineWidthProp>(width);
}

// ------------------------------------------------------------ motion streak

CCMotionStreakClass::CCMotionStreakClass()
    : m_fFade(0.5f), m_fMinSeg(16.0f), m_fStroke(32.0f), m_color(ccc3(255, 255, 255))
{
}

CCMotionStreakClass* CCMotionStreakClass::create()
{
    return CreateAutoreleased<CCMotionStreakClass>();
}

// May return null, so a caller has to test the result. Fade, segment length, stroke, colour and
// texture name are read from the prototype here, so changing them affects only streaks made
// afterwards.
CCNode* CCMotionStreakClass::CreateNode()
{
    // With an empty file name the streak is made with a null texture. The cast selects the
    // overload taking a texture, as a bare nullptr would fit the one taking a file name just as
    // well.
    CCMotionStreak* streak =
        m_strTextureFile.empty()
            ? CCMotionStreak::create(m_fFade, m_fMinSeg, m_fStroke, m_color, static_cast<CCTexture2D*>(nullptr))
            : CCMotionStreak::create(m_fFade, m_fMinSeg, m_fStroke, m_color, m_strTextureFile.c_str());
    if (!streak) {
        // a fade that is not above 0: the streak is left out with its subtree
        CCLog("MotionStreak element cannot be made (fade %f)", m_fFade);
    }
    return streak;
}

// Fast mode and texture direction are not among the arguments of the streak's create call, so they
// are props, set once the streak exists.
void CCMotionStreakClass::AddFastModeProp(bool fastMode)
{
    AddNewProp<FastModeProp>(fastMode);
}

void CCMotionStreakClass::AddTextureDirectionProp(unsigned int direction)
{
    AddNewProp<TextureDirectionProp>(direction);
}

// ------------------------------------------------------------ screen border

void CCScreenBorderClass::OpacityProp::Apply(CCObject* target, CCObject* param)
{
    if (CCScreenBorder* border = dynamic_cast<CCScreenBorder*>(target)) {
        // The opacity stays a float in the prop and is narrowed to the node's byte type only here.
        border->setOpacity(ccSaturateLowBits<GLubyte>(m_fOpacity));
    }
}

void CCScreenBorderClass::TextureProp::Apply(CCObject* target, CCObject* param)
{
    if (CCScreenBorder* border = dynamic_cast<CCScreenBorder*>(target)) {
        // The image is requested when the prop is applied, not when the attribute is read, so
        // parsing alone loads no border texture. The request comes after the cast, so a target
        // that is no screen border loads nothing either.
        border->setTexture(CCTextureCache::sharedTextureCache()->addImage(m_strFile.c_str()));
    }
}

CCScreenBorderClass* CCScreenBorderClass::create()
{
    return CreateAutoreleased<CCScreenBorderClass>();
}

CCNode* CCScreenBorderClass::CreateNode()
{
    return CCScreenBorder::create();
}

void CCScreenBorderClass::AddColorProp(const ccColor3B& color)
{
    AddNewProp<ColorProp>(color);
}

void CCScreenBorderClass::AddOpacityProp(float opacity)
{
    AddNewProp<OpacityProp>(opacity);
}

void CCScreenBorderClass::AddTextureProp(const std::string& file)
{
    AddNewProp<TextureProp>(file);
}

// ------------------------------------------------------------ window

CCWinClass* CCWinClass::create()
{
    return CreateAutoreleased<CCWinClass>();
}

CCNode* CCWinClass::CreateNode()
{
    return CCWin::create();
}

void CCWinClass::AddEnabledProp(bool enabled)
{
    AddNewProp<EnabledProp>(enabled);
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLOutlineSpriteElemParser::CreateNode(CCPropList& props)
{
    return CCOutlineSpriteClass::create();
}

void CCLOutlineSpriteElemParser::ParseProp(CCProp& prop)
{
    // The sprite's own names are tested before the base parser is called, so "outline", "olColor"
    // and "olWidth" reach it only when the prototype is not an outline sprite's.
    CCOutlineSpriteClass* cls = dynamic_cast<CCOutlineSpriteClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLSpriteElemParser::ParseProp(prop);
    } else if (name == "outline") {
        cls->AddOutlineProp(ParseBool(prop.m_strValue));
    } else if (name == "olColor") {
        cls->AddOutlineColorProp(ParseColor(prop.m_strValue));
    } else if (name == "olWidth") {
        // Any width is accepted at this point. OutlineWidthProp judges it when applied, so an
        // element with olWidth 0 still gives a sprite, only without that setting.
        cls->AddOutlineWidthProp(ParseFloat(prop.m_strValue));
    } else {
        CCLSpriteElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLMotionStreakElemParser::CreateNode(CCPropList& props)
{
    return CCMotionStreakClass::create();
}

void CCLMotionStreakElemParser::ParseProp(CCProp& prop)
{
    CCMotionStreakClass* cls = dynamic_cast<CCMotionStreakClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (!cls) {
        CCLNodeRGBAElemParser::ParseProp(prop);
    } else if (name == "fade") {
        // A fade not above 0 is kept: the streak is then left out when made.
        ParseFloatInRange(prop, -FLT_MAX, kLayoutMaxStreakFade, cls->m_fFade);
    } else if (name == "minSeg") {
        cls->m_fMinSeg = ParseFloat(value);
    } else if (name == "stroke") {
        cls->m_fStroke = ParseFloat(value);
    } else if (name == "color") {
        // the creation colour, not the node's colour prop
        cls->m_color = ParseColor(value);
    } else if (name == "texture") {
        // Only the name is kept until CreateNode passes it on. An empty value has the same effect
        // as leaving the attribute out.
        cls->m_strTextureFile = value;
    } else if (name == "fastMode") {
        cls->AddFastModeProp(ParseBool(value));
    } else if (name == "texDir") {
        cls->AddTextureDirectionProp(static_cast<unsigned int>(ParseInt(value)));
    } else {
        CCLNodeRGBAElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLScreenBorderElemParser::CreateNode(CCPropList& props)
{
    return CCScreenBorderClass::create();
}

void CCLScreenBorderElemParser::ParseProp(CCProp& prop)
{
    CCScreenBorderClass* cls = dynamic_cast<CCScreenBorderClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLNodeElemParser::ParseProp(prop);
    } else if (name == "color") {
        cls->AddColorProp(ParseColor(prop.m_strValue));
    } else if (name == "opacity") {
        // Read as a whole number, then widened because the prop holds a float: "128" is stored as
        // 128.0 and narrowed again in OpacityProp's Apply.
        cls->AddOpacityProp(static_cast<float>(ParseInt(prop.m_strValue)));
    } else if (name == "texture") {
        cls->AddTextureProp(prop.m_strValue);
    } else {
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLWinElemParser::CreateNode(CCPropList& props)
{
    return CCWinClass::create();
}

void CCLWinElemParser::ParseProp(CCProp& prop)
{
    CCWinClass* cls = dynamic_cast<CCWinClass*>(m_pNodeClass);
    // One test covers two cases: an attribute other than "enable", and a prototype that is not a
    // window's. Both go to the layer's parser, so "enable" is not dropped when the cast fails.
    if (cls && prop.m_strName == "enable") {
        cls->AddEnabledProp(ParseBool(prop.m_strValue));
    } else {
        CCLLayerElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
