/*
 * Turns the XML of the text elements into prototypes for bitmap-font labels, rendered-font labels
 * and editable text fields. A label parser's CreateNode makes the prototype, and its ParseProp
 * casts m_pNodeClass back to that type and records the attributes it knows as props, passing other
 * names to its base parser. Child elements collect values in a parser of their own, which an End
 * handler copies into one prop. No label is touched until the props' Apply methods run on it, for
 * TrueType labels between BeginProps and EndProps. GetNodeCost works from the same recorded props.
 */
#include "CCLReader/CCLLabelElemParser.h"

#include <string>
#include <vector>

#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "platform/CCCommon.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ bitmap font

bool CCLabelBMFontClass::IsFntFileLoadable(const std::string& file)
{
    CCBMFontConfiguration* config = FNTConfigLoadFile(file.c_str());
    // The null test must come first, because getAtlasName is called on the configuration. The page
    // image is loaded as well: a readable font file whose image is missing counts as not loadable.
    if (config && CCTextureCache::sharedTextureCache()->addImage(config->getAtlasName().c_str())) {
        return true;
    }
    CCLog("the font file %s cannot be loaded; ignored", file.c_str());
    return false;
}

void CCLabelBMFontClass::FntFileProp::Apply(CCObject* target, CCObject* param)
{
    CCLabelBMFont* label = dynamic_cast<CCLabelBMFont*>(target);
    // The check runs at each Apply and before setFntFile, so a font that fails never reaches the
    // label. A bad file in a prototype applied to three labels is therefore logged three times.
    if (label && IsFntFileLoadable(m_strFile)) {
        label->setFntFile(m_strFile.c_str());
    }
}

CCLabelBMFontClass* CCLabelBMFontClass::create()
{
    return CreateAutoreleased<CCLabelBMFontClass>();
}

CCNode* CCLabelBMFontClass::CreateNode()
{
    return CCLabelBMFont::create();
}

// Texts are summed, not replaced: with the string props "Hello" and "Hi" the cost is 1 + 5 + 2 =
// 8. Sizes are in bytes, so a character that takes three bytes in UTF-8 counts as three.
uint64_t CCLabelBMFontClass::GetNodeCost()
{
    uint64_t cost = 1;
    ForEachChainProp([&cost](CCCustomProp* prop) {
        if (StringProp* text = dynamic_cast<StringProp*>(prop)) {
            cost = CCInstanceCount<CCNodeClass>::Add(cost, text->GetValue().size());
        }
    });
    return cost;
}

void CCLabelBMFontClass::AddStringProp(const std::string& text)
{
    AddNewProp<StringProp>(text);
}

void CCLabelBMFontClass::AddFntFileProp(const std::string& file)
{
    AddNewProp<FntFileProp>(file);
}

void CCLabelBMFontClass::AddWidthProp(float width)
{
    AddNewProp<WidthProp>(width);
}

void CCLabelBMFontClass::AddAlignmentProp(CCTextAlignment alignment)
{
    AddNewProp<AlignmentProp>(alignment);
}

// ------------------------------------------------------------ TrueType label

void CCLabelTTFClass::ColorProp::Apply(CCObject* target, CCObject* param)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(target)) {
        label->setFontFillColor(m_color, true);
    }
}

void CCLabelTTFClass::DisableShadowProp::Apply(CCObject* target, CCObject* param)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(target)) {
        label->disableShadow(m_bUpdate);
    }
}

void CCLabelTTFClass::DisableStrokeProp::Apply(CCObject* target, CCObject* param)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(target)) {
        label->disableStroke(m_bUpdate);
    }
}

void CCLabelTTFClass::StrokeProp::Apply(CCObject* target, CCObject* param)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(target)) {
        label->enableStroke(m_color, m_fSize, m_bUpdate);
    }
}

void CCLabelTTFClass::ShadowProp::Apply(CCObject* target, CCObject* param)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(target)) {
        // Unlike the stroke, a shadow prop carries no update setting, so the last argument is
        // fixed at true.
        label->enableShadow(m_offset, m_fOpacity, m_fBlur, true);
    }
}

CCLabelTTFClass* CCLabelTTFClass::create()
{
    return CreateAutoreleased<CCLabelTTFClass>();
}

CCNode* CCLabelTTFClass::CreateNode()
{
    return CCLabelTTF::create();
}

// Must be paired with EndProps on the same node. Both use the same cast, so a node that is not a
// CCLabelTTF is skipped by both, and a label held here is also the one released there.
void CCLabelTTFClass::BeginProps(CCNode* node)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
        label->holdRendering();
    }
}

void CCLabelTTFClass::EndProps(CCNode* node)
{
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
        label->releaseRendering();
    }
}

// Each branch overwrites its variable, so the last text, size and box visited decide the cost,
// unlike the bitmap-font label, whose texts add up. Font name, colour, stroke and shadow play no
// part in it.
uint64_t CCLabelTTFClass::GetNodeCost()
{
    std::string text;
    std::string placeHolder;
    // Has to match the size a label has on creation, so that a prototype without a font size prop
    // is measured as it will be drawn.
    float fontSize = 12;
    CCSize box = CCSizeZero;
    ForEachChainProp([&](CCCustomProp* prop) {
        if (StringProp* string = dynamic_cast<StringProp*>(prop)) {
            text = string->GetValue();
        } else if (FontSizeProp* size = dynamic_cast<FontSizeProp*>(prop)) {
            fontSize = size->GetValue();
        } else if (DimensionsProp* dimensions = dynamic_cast<DimensionsProp*>(prop)) {
            box = dimensions->GetValue();
        } else if (auto* holder = dynamic_cast<CCTextFieldTTFClass::PlaceHolderProp*>(prop)) {
            // CCLabelTTFClass declares no method that adds this prop, so for a plain label
            // placeHolder stays empty.
            placeHolder = holder->GetValue();
        }
    });
    // an empty field shows its placeholder
    const std::string& shown = text.empty() ? placeHolder : text;
    // With an empty text and the placeholder "Name", "Name" is measured; with the text "Bob" the
    // placeholder is ignored. The cost of the node itself is added to that of the drawing.
    return CCInstanceCount<CCNodeClass>::Add(kCostOfNode, TextDrawingCost(shown, fontSize, box));
}

void CCLabelTTFClass::AddStringProp(const std::string& text)
{
    AddNewProp<StringProp>(text);
}

void CCLabelTTFClass::AddFontNameProp(const std::string& name)
{
    AddNewProp<FontNameProp>(name);
}

void CCLabelTTFClass::AddFontSizeProp(float size)
{
    AddNewProp<FontSizeProp>(size);
}

void CCLabelTTFClass::AddColorProp(const ccColor3B& color)
{
    AddNewProp<ColorProp>(color);
}

void CCLabelTTFClass::AddDisableShadowProp(bool update)
{
    AddNewProp<DisableShadowProp>(update);
}

void CCLabelTTFClass::AddDisableStrokeProp(bool update)
{
    AddNewProp<DisableStrokeProp>(update);
}

void CCLabelTTFClass::AddHorAlignProp(CCTextAlignment alignment)
{
    AddNewProp<HorAlignProp>(alignment);
}

void CCLabelTTFClass::AddVerAlignProp(CCVerticalTextAlignment alignment)
{
    AddNewProp<VerAlignProp>(alignment);
}

void CCLabelTTFClass::AddDimensionsProp(const CCSize& size)
{
    AddNewProp<DimensionsProp>(size);
}

void CCLabelTTFClass::AddStrokeProp(const ccColor3B& color, float size, bool update)
{
    AddNewProp<StrokeProp>(color, size, update);
}

void CCLabelTTFClass::AddShadowProp(float offsetX, float offsetY, float opacity, float blur)
{
    AddNewProp<ShadowProp>(offsetX, offsetY, opacity, blur);
}

CCTextFieldTTFClass* CCTextFieldTTFClass::create()
{
    return CreateAutoreleased<CCTextFieldTTFClass>();
}

CCNode* CCTextFieldTTFClass::CreateNode()
{
    // If this size changes, the starting fontSize in CCLabelTTFClass::GetNodeCost must change with
    // it.
    return CCTextFieldTTF::textFieldWithPlaceHolder("", CCLabelTTF::getDefaultFontName(), 12);
}

void CCTextFieldTTFClass::AddPlaceHolderProp(const std::string& text)
{
    AddNewProp<PlaceHolderProp>(text);
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLLabelBMFontElemParser::CreateNode(CCPropList& props)
{
    return CCLabelBMFontClass::create();
}

void CCLLabelBMFontElemParser::ParseProp(CCProp& prop)
{
    CCLabelBMFontClass* cls = dynamic_cast<CCLabelBMFontClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    int alignment = 0;
    // The colour attributes are tried first, whatever type the prototype has. A true result means
    // the attribute is used up, so no later branch may see it.
    if (CCLRGBAProtocolElemParser::ParseProp(prop)) {
        return;
    }
    // The cast gives null both without a prototype and with one of another type; the attribute is
    // then left to the batch node parser.
    if (!cls) {
        CCLSpriteBatchNodeElemParser::ParseProp(prop);
    } else if (name == "align") {
        // Only the three alignments exist; another number is refused.
        if (ParseIntInRange(prop, kCCTextAlignmentLeft, kCCTextAlignmentRight, alignment)) {
            cls->AddAlignmentProp(static_cast<CCTextAlignment>(alignment));
        }
    } else if (name == "width") {
        cls->AddWidthProp(ParseFloat(prop.m_strValue));
    } else if (name == "fntFile") {
        // Only the name is recorded here. Whether the font loads is found out in
        // FntFileProp::Apply, so a wrong name is not refused while parsing.
        cls->AddFntFileProp(prop.m_strValue);
    } else if (name == "text") {
        cls->AddStringProp(prop.m_strValue);
    } else {
        CCLSpriteBatchNodeElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLLabelTTFElemParser::CreateNode(CCPropList& props)
{
    return CCLabelTTFClass::create();
}

void CCLLabelTTFElemParser::ParseProp(CCProp& prop)
{
    // The cast also succeeds for a CCTextFieldTTFClass, which is how the text field parser can
    // reuse these attributes.
    CCLabelTTFClass* cls = dynamic_cast<CCLabelTTFClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (!cls) {
        CCLSpriteElemParser::ParseProp(prop);
    } else if (name == "fontName") {
        cls->AddFontNameProp(value);
    } else if (name == "fontSize") {
        float size = 0.0f;
        // A size the range check refuses adds no prop, so the label keeps the size it would have
        // without the attribute: 12 if nothing else sets one.
        if (ParseFloatInRange(prop, 0.0f, kLayoutMaxFontSize, size)) {
            cls->AddFontSizeProp(size);
        }
    } else if (name == "fontColor") {
        cls->AddColorProp(ParseColor(value));
    } else if (name == "disableShadow") {
        // The value is the redraw flag, not a switch: disableShadow="false" still adds a prop that
        // turns the shadow off, but without asking for a redraw. The same holds for disableStroke.
        cls->AddDisableShadowProp(ParseBool(value));
    } else if (name == "disableStroke") {
        cls->AddDisableStrokeProp(ParseBool(value));
    } else if (name == "horizontalAlignment") {
        // The match is exact and case-sensitive, so "center" gives left alignment, as does any
        // unknown value.
        cls->AddHorAlignProp(value == "Center"  ? kCCTextAlignmentCenter
                             : value == "Right" ? kCCTextAlignmentRight
                                                : kCCTextAlignmentLeft);
    } else if (name == "verticalAlignment") {
        // Here the fallback is the centre: both "top" and "Middle" centre the text vertically.
        cls->AddVerAlignProp(value == "Top"      ? kCCVerticalTextAlignmentTop
                             : value == "Bottom" ? kCCVerticalTextAlignmentBottom
                                                 : kCCVerticalTextAlignmentCenter);
    } else if (name == "text") {
        cls->AddStringProp(value);
    } else {
        CCLSpriteElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLLabelTTFElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // For each known child, the End handler and the parser type belong together: the handler gets
    // the child parser back and casts it to the type created here. If one is changed without the
    // other, the cast gives null and the element's values are dropped without a message.
    if (name == "Dim") {
        SetEndChildHandler(endchildelement_selector(CCLLabelTTFElemParser::EndDimElement));
        return CCSizeElemParser::Create();
    }
    if (name == "Stroke") {
        SetEndChildHandler(endchildelement_selector(CCLLabelTTFElemParser::EndStrokeElement));
        return CreateAutoreleased<CCLLabelTTFStrokeElemParser>();
    }
    if (name == "Shadow") {
        SetEndChildHandler(endchildelement_selector(CCLLabelTTFElemParser::EndShadowElement));
        return CreateAutoreleased<CCLLabelTTFShadowElemParser>();
    }
    return CCLSpriteElemParser::StartChildElement(name, props);
}

void CCLLabelTTFElemParser::EndDimElement(const std::string& name, CCXmlElemParser* child)
{
    CCLabelTTFClass* cls = dynamic_cast<CCLabelTTFClass*>(m_pNodeClass);
    CCSizeElemParser* size = dynamic_cast<CCSizeElemParser*>(child);
    if (!cls || !size) {
        return;
    }
    const CCSize dim = size->GetSize();
    // Written as a negated in-range test so that NaN, which fails every comparison, is refused
    // too. The box is taken whole or not at all: 200, -1 adds no prop, while 0 is allowed for
    // either side.
    if (!(dim.width >= 0.0f && dim.width <= kLayoutMaxTextBoxSide && dim.height >= 0.0f &&
          dim.height <= kLayoutMaxTextBoxSide)) {
        CCLog("element <%s>: child element Dim has the invalid value %f, %f; ignored", GetElemName().c_str(), dim.width,
              dim.height);
        return;
    }
    cls->AddDimensionsProp(dim);
}

void CCLLabelTTFElemParser::EndStrokeElement(const std::string& name, CCXmlElemParser* child)
{
    CCLabelTTFClass* cls = dynamic_cast<CCLabelTTFClass*>(m_pNodeClass);
    CCLLabelTTFStrokeElemParser* stroke = dynamic_cast<CCLLabelTTFStrokeElemParser*>(child);
    if (cls && stroke) {
        // Values for missing attributes come from the child parser's constructor: a Stroke with
        // only size="3" gives a black stroke of width 3 with update true.
        cls->AddStrokeProp(stroke->m_color, stroke->m_fSize, stroke->m_bUpdate);
    }
}

void CCLLabelTTFElemParser::EndShadowElement(const std::string& name, CCXmlElemParser* child)
{
    CCLabelTTFClass* cls = dynamic_cast<CCLabelTTFClass*>(m_pNodeClass);
    CCLLabelTTFShadowElemParser* shadow = dynamic_cast<CCLLabelTTFShadowElemParser*>(child);
    if (cls && shadow) {
        // The offset's width carries offsetX and its height offsetY. A Shadow with only
        // offsetX="2" passes 2, 0, opacity 0 and blur 0.
        cls->AddShadowProp(shadow->m_offset.width, shadow->m_offset.height, shadow->m_fOpacity, shadow->m_fBlur);
    }
}

void CCLLabelTTFStrokeElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "color") {
        m_color = ParseColor(prop.m_strValue);
    } else if (prop.m_strName == "size") {
        m_fSize = ParseFloat(prop.m_strValue);
    } else if (prop.m_strName == "update") {
        m_bUpdate = ParseBool(prop.m_strValue);
    } else {
        CCLNodeElemParser::ParseProp(prop);
    }
}

void CCLLabelTTFShadowElemParser::ParseProp(CCProp& prop)
{
    const std::string& name = prop.m_strName;
    if (name == "offsetX") {
        // This parser does not derive from the node parser, so ParseFloat has to be called by its
        // qualified name.
        m_offset.width = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else if (name == "offsetY") {
        m_offset.height = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else if (name == "opacity") {
        m_fOpacity = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else if (name == "blur") {
        m_fBlur = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLTextFieldTTFElemParser::CreateNode(CCPropList& props)
{
    return CCTextFieldTTFClass::create();
}

void CCLTextFieldTTFElemParser::ParseProp(CCProp& prop)
{
    CCTextFieldTTFClass* cls = dynamic_cast<CCTextFieldTTFClass*>(m_pNodeClass);
    // The placeholder needs a text field prototype. Other attributes, "text" among them, take the
    // LabelTTF path.
    if (cls && prop.m_strName == "default") {
        cls->AddPlaceHolderProp(prop.m_strValue);
    } else {
        CCLLabelTTFElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
