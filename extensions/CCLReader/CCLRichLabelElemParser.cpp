/*
 * Turns a "RichLabel" element into a prototype that holds props, and later applies those props to
 * a real label. While the layout is read, ParseProp and the End...Element handlers find the
 * prototype in m_pNodeClass and add a prop to it for each value they accept; no label exists yet.
 * At instancing, CreateNode makes the label, the Apply methods set it up using the layout size and
 * script binding carried by param, and EndProps has the rows made last. A child element is read in
 * two steps: StartChildElement returns its parser and registers a handler, and the handler then
 * takes the value from that parser.
 */
#include "CCLReader/CCLRichLabelElemParser.h"

#include <cmath>

#include "CCExtCore/CCScriptBind.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "platform/CCCommon.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ prototype

void CCRichLabelClass::FontColorProp::Apply(CCObject* target, CCObject* param)
{
    // The cast gives null both for a null target and for one that is not a rich label, so either
    // is skipped without a message.
    if (CCRichLabel* label = dynamic_cast<CCRichLabel*>(target)) {
        label->setFontFillColor(m_color);
    }
}

// The box stays relative in the prop and is worked out anew on each call, so one prototype can
// give boxes of different sizes under different layout sizes.
void CCRichLabelClass::DimensionsProp::Apply(CCObject* target, CCObject* param)
{
    if (CCRichLabel* label = dynamic_cast<CCRichLabel*>(target)) {
        label->setDimensions(m_size.GetAbsSize(CCNodeCreateParam::LayoutSizeOf(param)));
    }
}

// Looks the function up by name in the binding of this instancing, then gives the label a delegate
// for it. An empty name is valid and needs no binding: the handler stays 0 and a delegate is still
// made.
void CCRichLabelClass::DelegateProp::Apply(CCObject* target, CCObject* param)
{
    CCRichLabel* label = dynamic_cast<CCRichLabel*>(target);
    if (!label) {
        return;
    }
    CCScriptBind* bind = CCNodeCreateParam::BindOf(param);
    // Past this test a non-empty name implies a non-null bind, which the GetFunction call below
    // relies on. A null param ends the method even when the name is empty.
    if (!param || (!bind && !m_strName.empty())) {
        CCLog("no script binding was made: cannot get the bound function %s", m_strName.c_str());
        return;
    }
    int handler = 0;
    if (!m_strName.empty()) {
        handler = bind->GetFunction(m_strName);
        // A name the binding does not know is only logged. The handler is then 0, and the label
        // gets the same kind of delegate as with an empty name.
        if (!handler) {
            CCLog("the script binding has no function %s", m_strName.c_str());
        }
    }
    // Without a shared script extension, the label's delegate is left as it was.
    if (CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend()) {
        label->setDelegate(extend->CreateRichLabelDelegate(handler));
    }
}

CCRichLabelClass* CCRichLabelClass::create()
{
    return CreateAutoreleased<CCRichLabelClass>();
}

CCNode* CCRichLabelClass::CreateNode()
{
    return CCRichLabel::create();
}

uint64_t CCRichLabelClass::GetNodeCost()
{
    return 2 * kCostOfNode;
}

void CCRichLabelClass::EndProps(CCNode* node)
{
    CCRichLabel* label = dynamic_cast<CCRichLabel*>(node);
    if (label && label->isVisible()) {
        label->updateRows();
    }
}

void CCRichLabelClass::AddFontNameProp(const std::string& name)
{
    AddNewProp<FontNameProp>(name);
}

void CCRichLabelClass::AddFontSizeProp(float size)
{
    AddNewProp<FontSizeProp>(size);
}

void CCRichLabelClass::AddFontColorProp(const ccColor3B& color)
{
    AddNewProp<FontColorProp>(color);
}

void CCRichLabelClass::AddLineSpaceProp(float space)
{
    AddNewProp<LineSpaceProp>(space);
}

// Both the "text" attribute and the "Text" child end up here, so an element that has both calls
// this twice.
void CCRichLabelClass::AddStringProp(const std::string& text)
{
    AddNewProp<StringProp>(text);
}

void CCRichLabelClass::AddAutoContentWidthProp(bool on)
{
    AddNewProp<AutoContentWidthProp>(on);
}

void CCRichLabelClass::AddAutoContentHeightProp(bool on)
{
    AddNewProp<AutoContentHeightProp>(on);
}

void CCRichLabelClass::AddDimensionsProp(const CCUSize& size)
{
    AddNewProp<DimensionsProp>(size);
}

void CCRichLabelClass::AddDelegateProp(const std::string& name)
{
    AddNewProp<DelegateProp>(name);
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLRichLabelElemParser::CreateNode(CCPropList& props)
{
    return CCRichLabelClass::create();
}

void CCLRichLabelElemParser::ParseProp(CCProp& prop)
{
    CCRichLabelClass* cls = dynamic_cast<CCRichLabelClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    // Tested first so that the branches below can use cls freely. If the prototype is not a rich
    // label's, even "fontName" goes to the layer element.
    if (!cls) {
        CCLLayerElemParser::ParseProp(prop);
    } else if (name == "fontName") {
        cls->AddFontNameProp(value);
    } else if (name == "fontSize") {
        cls->AddFontSizeProp(ParseFloat(value));
    } else if (name == "fontColor") {
        cls->AddFontColorProp(ParseColor(value));
    } else if (name == "lineSpace") {
        cls->AddLineSpaceProp(ParseFloat(value));
    } else if (name == "text") {
        cls->AddStringProp(value);
    } else if (name == "autoWidth") {
        cls->AddAutoContentWidthProp(ParseBool(value));
    } else if (name == "autoHeight") {
        cls->AddAutoContentHeightProp(ParseBool(value));
    } else {
        CCLLayerElemParser::ParseProp(prop);
    }
}

// The child has not been read yet at this point, so only its parser and handler are chosen here.
// The two must be changed together: each handler casts the child to the parser type returned
// beside it, and drops the child silently when the cast fails.
CCXmlElemParser* CCLRichLabelElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Dim") {
        SetEndChildHandler(endchildelement_selector(CCLRichLabelElemParser::EndDimElement));
        return CCUSizeElemParser::Create();
    }
    if (name == "Delegate") {
        SetEndChildHandler(endchildelement_selector(CCLRichLabelElemParser::EndDelegateElement));
        return CreateAutoreleased<CCLRichLabelDelegateElemParser>();
    }
    if (name == "Text") {
        SetEndChildHandler(endchildelement_selector(CCLRichLabelElemParser::EndTextElement));
        return CCTextElemParser::Create();
    }
    return CCLLayerElemParser::StartChildElement(name, props);
}

void CCLRichLabelElemParser::EndDimElement(const std::string& name, CCXmlElemParser* child)
{
    CCRichLabelClass* cls = dynamic_cast<CCRichLabelClass*>(m_pNodeClass);
    CCUSizeElemParser* size = dynamic_cast<CCUSizeElemParser*>(child);
    if (!cls || !size) {
        return;
    }
    // Bounded as the TTF label's box is, fractions of the parent and points
    // alike: the label draws its rows at integer positions.
    const CCUSize dim = size->GetUSize();
    // Written as "<=" so that NaN fails too, since any comparison with NaN is false; testing for
    // "> limit" instead would let it through. The limit itself is accepted, with either sign.
    auto inRange = [](float v) { return std::fabs(v) <= kLayoutMaxTextBoxSide; };
    if (!(inRange(dim.m_width.m_fScale) && inRange(dim.m_width.m_fOffset) && inRange(dim.m_height.m_fScale) &&
          inRange(dim.m_height.m_fOffset))) {
        // One bad number of the four drops the whole box. Scales are printed as percentages with
        // the signed offset after them: a scale of 0.5 with an offset of -10 reads "50%-10".
        CCLog("element <%s>: child element Dim has the invalid value %g%%%+g, %g%%%+g; ignored", GetElemName().c_str(),
              dim.m_width.m_fScale * 100.0, dim.m_width.m_fOffset, dim.m_height.m_fScale * 100.0,
              dim.m_height.m_fOffset);
        return;
    }
    cls->AddDimensionsProp(dim);
}

// A "Delegate" child without a "link" leaves the name empty, and the prop is added all the same.
// The label then gets a delegate with handler 0.
void CCLRichLabelElemParser::EndDelegateElement(const std::string& name, CCXmlElemParser* child)
{
    CCRichLabelClass* cls = dynamic_cast<CCRichLabelClass*>(m_pNodeClass);
    CCLRichLabelDelegateElemParser* delegate = dynamic_cast<CCLRichLabelDelegateElemParser*>(child);
    if (cls && delegate) {
        cls->AddDelegateProp(delegate->GetLink());
    }
}

void CCLRichLabelElemParser::EndTextElement(const std::string& name, CCXmlElemParser* child)
{
    CCRichLabelClass* cls = dynamic_cast<CCRichLabelClass*>(m_pNodeClass);
    CCTextElemParser* text = dynamic_cast<CCTextElemParser*>(child);
    if (cls && text) {
        cls->AddStringProp(text->GetText());
    }
}

// Only the name is stored here. Whether such a function exists is found out when DelegateProp is
// applied, so a misspelt link is not reported while the layout is read.
void CCLRichLabelDelegateElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "link") {
        m_strLink = prop.m_strValue;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
