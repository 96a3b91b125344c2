/*
 * Builds a CCNodeClass prototype from a node element and its sub-elements. StartElement makes the
 * prototype through the virtual CreateNode, and the attributes then reach ParseProp, which records
 * them on it. Sub-elements such as "Pos" or "Scale" get small parsers that merely collect values;
 * the end handler chosen in StartChildElement moves those values to the prototype. "Childs" links
 * the prototypes of nested nodes to the enclosing one. Paths, embedded classes and the element
 * library come from the reader global, which may be absent.
 */
#include "CCLReader/CCLNodeElemParser.h"

#include "support/CCFailedContent.h"

#include <algorithm>
#include <cstdlib>

#include "CCExtCore/CCStrHelper.h"
#include "CCLReader/CCLReader.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

// There is no prototype until StartElement runs, which is why ParseProp and the end handlers test
// for null.
CCLNodeElemParser::CCLNodeElemParser() : m_pNodeClass(nullptr) {}

CCLNodeElemParser::~CCLNodeElemParser()
{
    // Gives up only this parser's reference; code that needs the prototype afterwards must hold
    // its own.
    CC_SAFE_RELEASE(m_pNodeClass);
}

CCLReaderGlobal* CCLNodeElemParser::GetReaderGlobal() const
{
    // Callers must expect null, when there is no global or it is of another kind.
    return CCFastCast<CCLReaderGlobal>(GetGlobal());
}

void CCLNodeElemParser::StartElement(CCPropList& props)
{
    CCNodeClass* cls = CreateNode(props);
    // Retain the new prototype before releasing the old one: if both were the same object, the
    // opposite order could destroy it. Both macros accept null.
    CC_SAFE_RETAIN(cls);
    CC_SAFE_RELEASE(m_pNodeClass);
    m_pNodeClass = cls;
    // This has to come after the prototype is in place, since ParseProp writes to m_pNodeClass and
    // would otherwise pass the node attributes to the base parser.
    CCXmlElemParser::StartElement(props);
}

CCNodeClass* CCLNodeElemParser::CreateNode(CCPropList& props)
{
    return CCNodeClass::create();
}

bool CCLNodeElemParser::ParseBool(const std::string& text)
{
    // Other spellings of truth, such as "1" or "yes", read as false.
    return CCName(text) == "true";
}

float CCLNodeElemParser::ParseFloat(const std::string& text)
{
    return CCStrHelper::ToFloat(text);
}

int CCLNodeElemParser::ParseInt(const std::string& text)
{
    // Reading stops at the first character that cannot continue the number, so "12px" gives 12;
    // text with no leading number gives 0.
    return atoi(text.c_str());
}

namespace {

void logInvalidValue(const std::string& elem, const CCProp& prop)
{
    CCLog("element <%s>: attribute %s has the invalid value %s; ignored", elem.c_str(), prop.m_strName.c_str(),
          prop.m_strValue.c_str());
}

} // namespace

bool CCLNodeElemParser::ParseIntInRange(const CCProp& prop, int lo, int hi, int& value) const
{
    const int parsed = ParseInt(prop.m_strValue);
    // Both bounds are inclusive. With a range of 0 to 2, "3" is refused, but "abc" parses as 0 and
    // is accepted. On refusal the caller's value stays as it was, so a default set beforehand
    // survives.
    if (parsed < lo || parsed > hi) {
        logInvalidValue(GetElemName(), prop);
        return false;
    }
    value = parsed;
    return true;
}

bool CCLNodeElemParser::ParseFloatInRange(const CCProp& prop, float lo, float hi, float& value) const
{
    return ParseFloatInRange(GetElemName(), prop, lo, hi, value);
}

bool CCLNodeElemParser::ParseFloatInRange(const std::string& elemName, const CCProp& prop, float lo, float hi,
                                          float& value)
{
    const float parsed = ParseFloat(prop.m_strValue);
    // The test is negated on purpose: comparisons with NaN are false, so this form refuses it,
    // whereas "parsed < lo || parsed > hi" would let it through.
    if (!(parsed >= lo && parsed <= hi)) {
        logInvalidValue(elemName, prop);
        return false;
    }
    value = parsed;
    return true;
}

ccColor3B CCLNodeElemParser::ParseColor(const std::string& text)
{
    if (text.size() < 6) {
        CCLog("the colour value %s has fewer than 6 digits; the missing components are taken as 0", text.c_str());
    }
    unsigned char parts[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        // substr throws when its start lies beyond the end of the text, hence the size test. "FF8"
        // splits into "FF", "8" and an empty pair, giving 255, 8 and 0: a lone digit counts as the
        // low one.
        const std::string pair = text.size() > 2 * i ? text.substr(2 * i, 2) : std::string();
        parts[i] = static_cast<unsigned char>(strtoul(pair.c_str(), nullptr, 16));
    }
    return ccc3(parts[0], parts[1], parts[2]);
}

void CCLNodeElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    const std::string& value = prop.m_strValue;
    // Without a prototype there is nothing to record on, so the attribute goes to the generic
    // parser.
    if (!m_pNodeClass) {
        CCXmlElemParser::ParseProp(prop);
    } else if (name == "bind") {
        // An empty value names no class: resolved, it would name the
        // document's folder, whose binding would swallow the ids below.
        std::string path = value.empty() || !GetGlobal() ? value : GetGlobal()->TranslatePath(value);
        // Binding names are dotted: a resolved path of ui/main/Panel becomes ui.main.Panel.
        std::replace(path.begin(), path.end(), '/', '.');
        if (!path.empty()) {
            m_pNodeClass->SetBindName(path);
        }
    } else if (name == "inherit") {
        SetInheritFrom(value);
    } else if (name == "passThrough") {
        m_pNodeClass->AddTouchPassThroughProp(ParseBool(value));
    } else if (name == "ignoreAnchor") {
        m_pNodeClass->AddIgnoreAnchorProp(ParseBool(value));
    } else if (name == "touchChildrenEnabled") {
        m_pNodeClass->AddTouchChildrenEnabledProp(ParseBool(value));
    } else if (name == "zOrder") {
        m_pNodeClass->AddZOrderProp(atoi(value.c_str()));
    } else if (name == "visible") {
        m_pNodeClass->AddVisibleProp(ParseBool(value));
    } else if (name == "id") {
        m_pNodeClass->SetId(value);
    } else if (name == "tag") {
        m_pNodeClass->AddTagProp(atoi(value.c_str()));
    } else if (name == "enterHandler") {
        m_pNodeClass->AddEnterHandlerProp(value);
    } else if (name == "touchEnabled") {
        m_pNodeClass->AddTouchEnabledProp(ParseBool(value));
    } else {
        // Reached by names that neither this class nor a subclass passing them down has claimed.
        CCXmlElemParser::ParseProp(prop);
    }
}

// Looks for the base first among the embedded classes under the name as written, then as a file,
// with the path resolved and ".xml" appended. An embedded class therefore wins over a file of the
// same name. Called from ParseProp once the prototype is known to exist, so m_pNodeClass is not
// tested again.
void CCLNodeElemParser::SetInheritFrom(const std::string& value)
{
    CCLReaderGlobal* global = GetReaderGlobal();
    CCNodeClass* base = global ? global->FindEmbedNodeClass(value) : nullptr;
    if (!base) {
        const std::string path = (global ? global->TranslatePath(value) : value) + ".xml";
        CCLReader* reader = global ? dynamic_cast<CCLReader*>(global->GetDocParser()) : nullptr;
        // Must be read before the load below, so that the shortage test considers only failures
        // that happened since this point.
        const uint64_t systemBefore = CCFailedContent::systemFailures();
        base = CCNodeManager::SharedManager()->CreateNodeClass(path, reader);
        // refused for a moment's shortage: not made without its base
        if (!base && reader && CCFailedContent::shortageSince(systemBefore)) {
            reader->FailForAShortage();
        }
    }
    // When no base is found and the read is not failed for a shortage, the node simply stays
    // without one.
    if (base) {
        m_pNodeClass->SetInherit(base);
    }
}

CCXmlElemParser* CCLNodeElemParser::StartChildElement(const std::string& elemName, CCPropList& props)
{
    // Each branch that sets an end handler must pair it with the parser type that handler casts
    // to; with a mismatched pair the cast would not yield the expected parser and the values would
    // be lost.
    const CCName name(elemName);
    if (name == "Pos") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndPosElement));
        return CreateAutoreleased<CCLNodePosElemParser>();
    }
    if (name == "Content") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndContentElement));
        return CCUSizeElemParser::Create();
    }
    // "Scale", "Rotation" and "Skew" share one parser type, so the end handler alone decides which
    // props the numbers become.
    if (name == "Scale") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndScaleElement));
        return CreateAutoreleased<CCLNodeXYElemParser>();
    }
    if (name == "Rotation") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndRotationElement));
        return CreateAutoreleased<CCLNodeXYElemParser>();
    }
    if (name == "Skew") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndSkewElement));
        return CreateAutoreleased<CCLNodeXYElemParser>();
    }
    if (name == "Degree") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndDegreeElement));
        return CreateAutoreleased<CCLNodeDegreeElemParser>();
    }
    if (name == "Anchor") {
        SetEndChildHandler(endchildelement_selector(CCLNodeElemParser::EndAnchorElement));
        return CCPointElemParser::Create();
    }
    // No end handler is set here, because the "Childs" parser adds each nested node to this
    // prototype itself.
    if (name == "Childs") {
        return CreateAutoreleased<CCLNodeChildsElemParser>();
    }
    // Null means the name is not a sub-element known here. Subclasses test their own names before
    // calling this.
    return nullptr;
}

CCXmlElemParser* CCLNodeElemParser::StartChildNodeElement(const std::string& name, CCPropList& props)
{
    CCLReaderGlobal* global = GetReaderGlobal();
    // No end handler is registered here; the caller has to do that itself, as the menu label
    // parser does with "Label".
    return global ? global->CreateNodeElemParser(name) : nullptr;
}

void CCLNodeElemParser::EndPosElement(const std::string& name, CCXmlElemParser* child)
{
    CCLNodePosElemParser* pos = CCFastCast<CCLNodePosElemParser>(child);
    if (pos && m_pNodeClass) {
        // A null pointer marks a coordinate that was not given, which keeps a missing x distinct
        // from an x of 0. The pointers lead into the child parser and are valid only while it
        // lives.
        m_pNodeClass->AddRelativePosProp(pos->m_bHasX ? &pos->m_x : nullptr, pos->m_bHasY ? &pos->m_y : nullptr,
                                         pos->m_strAlignment);
    }
}

void CCLNodeElemParser::EndContentElement(const std::string& name, CCXmlElemParser* child)
{
    CCUSizeElemParser* size = CCFastCast<CCUSizeElemParser>(child);
    // There is no flag for missing attributes, unlike with "Pos" or "Degree": the size prop is
    // added even when the element gave no values.
    if (size && m_pNodeClass) {
        m_pNodeClass->AddRelativeContentSizeProp(size->GetUSize());
    }
}

void CCLNodeElemParser::AddXYProps(CCXmlElemParser* child, void (CCNodeClass::*both)(float),
                                   void (CCNodeClass::*xOnly)(float), void (CCNodeClass::*yOnly)(float))
{
    CCLNodeXYElemParser* xy = CCFastCast<CCLNodeXYElemParser>(child);
    if (!xy || !m_pNodeClass) {
        return;
    }
    // For "Scale", x="2" y="2" gives one uniform prop of 2, x="2" y="3" gives an x prop and a y
    // prop, and x="2" alone leaves y unset. The exact float comparison is enough, as equal texts
    // parse to equal numbers.
    if (both && xy->m_bHasX && xy->m_bHasY && xy->m_fX == xy->m_fY) {
        (m_pNodeClass->*both)(xy->m_fX);
        return;
    }
    if (xy->m_bHasX) {
        (m_pNodeClass->*xOnly)(xy->m_fX);
    }
    if (xy->m_bHasY) {
        (m_pNodeClass->*yOnly)(xy->m_fY);
    }
}

void CCLNodeElemParser::EndScaleElement(const std::string& name, CCXmlElemParser* child)
{
    AddXYProps(child, &CCNodeClass::AddScaleProp, &CCNodeClass::AddScaleXProp, &CCNodeClass::AddScaleYProp);
}

void CCLNodeElemParser::EndRotationElement(const std::string& name, CCXmlElemParser* child)
{
    // Equal x and y end up in AddRotationProp, the same call a "Degree" element makes.
    AddXYProps(child, &CCNodeClass::AddRotationProp, &CCNodeClass::AddRotationXProp, &CCNodeClass::AddRotationYProp);
}

void CCLNodeElemParser::EndSkewElement(const std::string& name, CCXmlElemParser* child)
{
    // With no uniform setter passed, x="10" y="10" still gives two separate props.
    AddXYProps(child, nullptr, &CCNodeClass::AddSkewXProp, &CCNodeClass::AddSkewYProp);
}

void CCLNodeElemParser::EndDegreeElement(const std::string& name, CCXmlElemParser* child)
{
    CCLNodeDegreeElemParser* degree = CCFastCast<CCLNodeDegreeElemParser>(child);
    // A "Degree" element without "value" adds no prop, instead of setting the rotation to 0.
    if (degree && degree->m_bHasValue && m_pNodeClass) {
        m_pNodeClass->AddRotationProp(degree->m_fValue);
    }
}

void CCLNodeElemParser::EndAnchorElement(const std::string& name, CCXmlElemParser* child)
{
    CCPointElemParser* point = CCFastCast<CCPointElemParser>(child);
    if (point && m_pNodeClass) {
        m_pNodeClass->AddAnchorPointProp(point->GetPoint());
    }
}

// ------------------------------------------------------------ sub-elements

void CCLNodePosElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "x") {
        // The flag records that the attribute was present, whatever its value, so an explicit 0
        // still counts as given.
        m_bHasX = true;
        m_x.ParseString(prop.m_strValue);
    } else if (name == "y") {
        m_bHasY = true;
        m_y.ParseString(prop.m_strValue);
    } else if (name == "relative") {
        // The keyword is stored unchecked and handed to AddRelativePosProp as text.
        m_strAlignment = prop.m_strValue;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

void CCLNodeXYElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "x") {
        // AddXYProps relies on this flag, since a stored 0 could also be the constructor's
        // default.
        m_bHasX = true;
        m_fX = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else if (name == "y") {
        m_bHasY = true;
        m_fY = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

void CCLNodeDegreeElemParser::ParseProp(CCProp& prop)
{
    if (CCName(prop.m_strName) == "value") {
        m_bHasValue = true;
        m_fValue = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLNodeChildsElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // This parser does not derive from CCLNodeElemParser, so it fetches the reader global itself.
    // Without one there is no element library, and no child parser can be made.
    CCLReaderGlobal* global = CCFastCast<CCLReaderGlobal>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    // Set before the child parser is returned, so that the child's prototype is collected when its
    // element closes.
    SetEndChildHandler(endchildelement_selector(CCLNodeChildsElemParser::EndChildNodeElement));
    return global->CreateNodeElemParser(name);
}

void CCLNodeChildsElemParser::EndChildNodeElement(const std::string& name, CCXmlElemParser* child)
{
    CCLNodeElemParser* owner = CCFastCast<CCLNodeElemParser>(GetParent());
    CCLNodeElemParser* childParser = CCFastCast<CCLNodeElemParser>(child);
    // The parent is the parser of the node element around "Childs". Either side lacking a
    // prototype means the child is skipped.
    if (owner && owner->GetNodeClass() && childParser && childParser->GetNodeClass()) {
        // Linking happens as each child closes, so nested nodes are joined from the inside out:
        // with C inside B inside A, C is added to B before B is added to A.
        owner->GetNodeClass()->AddChild(childParser->GetNodeClass());
    }
}

} // namespace extension
} // namespace stage2d
