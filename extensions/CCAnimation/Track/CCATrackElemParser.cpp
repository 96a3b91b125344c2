/*
 * Turns track elements into track prototypes. StartElement makes the prototype, ParseProp writes
 * attributes into it, and child elements add affecters and key frames when they end. A "Frames"
 * parser keeps nothing itself: it asks the track parser above it for each frame parser and returns
 * the finished frame there. Times are multiplied by the reader's time unit on the way in, while
 * frame values stay text.
 */
#include "CCAnimation/Track/CCATrackElemParser.h"

#include <cstdlib>

#include "CCAnimation/Affecter/CCAAffecter.h"
#include "CCAnimation/CCAReader/CCAReader.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "CCExtCore/CCValue.h"
#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ track

CCATrackElemParser::CCATrackElemParser() : m_pTrackClass(nullptr) {}

CCATrackElemParser::~CCATrackElemParser()
{
    CC_SAFE_RELEASE(m_pTrackClass);
}

// Without a CCAReaderGlobal the unit is 1, so times stay as written.
float CCATrackElemParser::TimeUnit() const
{
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    return global ? global->GetTimeUnit() : 1.0f;
}

void CCATrackElemParser::StartElement(CCPropList& props)
{
    // A parser that is started again drops its former prototype here and gets a fresh one.
    CC_SAFE_RELEASE(m_pTrackClass);
    m_pTrackClass = CreateTrackClass();
    // CreateTrackClass returns an autoreleased object, so the parser needs a reference of its own.
    // The prototype must exist before the base gets the attributes, because ParseProp passes
    // everything to the base while m_pTrackClass is null.
    CC_SAFE_RETAIN(m_pTrackClass);
    CCXmlElemParser::StartElement(props);
}

void CCATrackElemParser::ParseProp(CCProp& prop)
{
    if (!m_pTrackClass) {
        CCXmlElemParser::ParseProp(prop);
    } else if (prop.m_strName == "name") {
        m_pTrackClass->AddNameProp(prop.m_strValue);
    } else if (prop.m_strName == "id") {
        m_pTrackClass->SetId(prop.m_strValue);
    } else if (prop.m_strName == "ratio") {
        // The ratio is a length in track time, so it is scaled like the frame times: "4" with a
        // unit of 0.5 gives 2.
        m_pTrackClass->AddRatioProp(prop.GetFloat() * TimeUnit());
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCATrackElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Affecter") {
        return nullptr;
    }
    // The affecter prototype is known only once the child's own children have been read, so it is
    // collected at the child's end.
    SetEndChildHandler(endchildelement_selector(CCATrackElemParser::EndAffecterElement));
    CCATrackAffecterElemParser* parser = new CCATrackAffecterElemParser();
    parser->autorelease();
    return parser;
}

void CCATrackElemParser::EndAffecterElement(const std::string& name, CCXmlElemParser* child)
{
    CCATrackAffecterElemParser* parser = dynamic_cast<CCATrackAffecterElemParser*>(child);
    // An "Affecter" element that produced no prototype adds no property. Otherwise the property
    // retains the prototype, which can then outlive the child parser.
    if (parser && parser->GetAffecterClass() && m_pTrackClass) {
        m_pTrackClass->AddAffecterProp(parser->GetAffecterClass());
    }
}

// ------------------------------------------------------------ key-frame tracks

void CCATKeyFrameBaseElemParser::ParseProp(CCProp& prop)
{
    CCATKeyFrameBaseClass* cls = dynamic_cast<CCATKeyFrameBaseClass*>(m_pTrackClass);
    if (cls && prop.m_strName == "type") {
        // Sets a plain field, so a later "type" replaces an earlier one. Frames are stored as text
        // and do not depend on the kind being known yet.
        cls->AddValueTypeProp(CCValueManager::SharedManager()->ValueTypeFromString(prop.m_strValue));
        return;
    }
    CCATrackElemParser::ParseProp(prop);
}

CCXmlElemParser* CCATKeyFrameBaseElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // No end handler is needed here, since finished frames arrive through EndFrameElement. Should
    // a handler set for an "Affecter" sibling be called for this child, its cast fails and nothing
    // is added.
    if (name == "Frames") {
        CCATKeyFrameFramesElemParser* parser = new CCATKeyFrameFramesElemParser();
        parser->autorelease();
        return parser;
    }
    return CCATrackElemParser::StartChildElement(name, props);
}

CCAKeyFrameElemParser* CCATKeyFrameBaseElemParser::StartFrameElement()
{
    CCAKeyFrameElemParser* parser = new CCAKeyFrameElemParser();
    parser->autorelease();
    return parser;
}

void CCATKeyFrameBaseElemParser::EndFrameElement(CCAKeyFrameElemParser* frame)
{
    // Null arrives when the ended child was not a key-frame parser.
    if (!frame) {
        return;
    }
    // A NaN time fails the test too.
    if (frame->GetTime() >= 0.0f && !frame->GetValue().empty()) {
        if (CCATKeyFrameBaseClass* cls = dynamic_cast<CCATKeyFrameBaseClass*>(m_pTrackClass)) {
            cls->AddKeyFrameProp(frame->GetTime(), frame->GetValue());
        }
        return;
    }
    // A frame without "t" also ends here, because its time is still the initial -1.
    CCLog("invalid key frame: time %f value %s", static_cast<double>(frame->GetTime()), frame->GetValue().c_str());
}

CCATrackClass* CCATKeyFrameElemParser::CreateTrackClass()
{
    CCATKeyFrameClass* cls = new CCATKeyFrameClass();
    cls->autorelease();
    return cls;
}

CCATrackClass* CCATStepValueElemParser::CreateTrackClass()
{
    CCATStepValueClass* cls = new CCATStepValueClass();
    cls->autorelease();
    return cls;
}

void CCATStepValueElemParser::ParseProp(CCProp& prop)
{
    CCATStepValueClass* cls = dynamic_cast<CCATStepValueClass*>(m_pTrackClass);
    if (cls && prop.m_strName == "continous") {
        // Only the exact text "true" turns it on; "True" or "1" gives false.
        cls->AddContinousProp(prop.m_strValue == "true");
        return;
    }
    CCATKeyFrameBaseElemParser::ParseProp(prop);
}

// ------------------------------------------------------------ affecter

CCATrackAffecterElemParser::CCATrackAffecterElemParser() : m_pAffecterClass(nullptr) {}

// Gives back the reference taken in EndATrackAffecterChildElement.
CCATrackAffecterElemParser::~CCATrackAffecterElemParser()
{
    CC_SAFE_RELEASE(m_pAffecterClass);
}

CCXmlElemParser* CCATrackAffecterElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCATrackAffecterElemParser::EndATrackAffecterChildElement));
    return global->CreateAffecterElemParser(name);
}

void CCATrackAffecterElemParser::EndATrackAffecterChildElement(const std::string& name, CCXmlElemParser* child)
{
    CCAAffecterElemParser* parser = dynamic_cast<CCAAffecterElemParser*>(child);
    if (!parser || !parser->GetAffecterClass()) {
        return;
    }
    // One affecter per "Affecter": the first stays.
    if (m_pAffecterClass) {
        CCLog("use <Container> to contain one more affecter");
        return;
    }
    // Retained because the child parser that owns the prototype may be gone before
    // EndAffecterElement of the track reads it.
    m_pAffecterClass = parser->GetAffecterClass();
    m_pAffecterClass->retain();
}

// ------------------------------------------------------------ frames

CCXmlElemParser* CCATKeyFrameFramesElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // The direct parent has to be a key-frame track parser, as it creates the frame parsers and
    // receives them back when they end.
    CCATKeyFrameBaseElemParser* track = dynamic_cast<CCATKeyFrameBaseElemParser*>(GetParent());
    if (name != "Frame" || !track) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCATKeyFrameFramesElemParser::EndChildElement));
    return track->StartFrameElement();
}

void CCATKeyFrameFramesElemParser::EndChildElement(const std::string& name, CCXmlElemParser* child)
{
    if (CCATKeyFrameBaseElemParser* track = dynamic_cast<CCATKeyFrameBaseElemParser*>(GetParent())) {
        track->EndFrameElement(dynamic_cast<CCAKeyFrameElemParser*>(child));
    }
}

void CCAKeyFrameElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "t") {
        CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
        const float unit = global ? global->GetTimeUnit() : 1.0f;
        // A text that is no number leaves the time invalid.
        const char* text = prop.m_strValue.c_str();
        // strtod leaves end at the start of the text when it finds no number, which tells "abc" or
        // an empty text from a real "0". Trailing characters are ignored, so "12x" reads as 12.
        char* end = nullptr;
        const double time = strtod(text, &end);
        // The -1 is not scaled, so it stays negative whatever the unit is, and EndFrameElement
        // refuses the frame. With a unit of 2, "0.5" becomes 1.
        m_fTime = end == text ? -1.0f : static_cast<float>(time) * unit;
    } else if (prop.m_strName == "v") {
        m_strValue = prop.m_strValue;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
