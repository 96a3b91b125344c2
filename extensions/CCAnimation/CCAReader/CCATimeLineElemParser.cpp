/*
 * Turns "TimeLine" elements into CCATimeLineClass objects. Starting an element makes the class,
 * its attributes are stored on it, and its child elements are handled by one parser per group. A
 * group gets the parser for a child element from the enclosing time-line parser or, for tracks,
 * from the reader global, and adds the finished class to the enclosing class when the child ends.
 * Nested time lines take the same path again, which builds the tree. The enclosing class is
 * reached through GetParent and times are scaled through the global, so both links matter during
 * parsing.
 */
#include "CCAnimation/CCAReader/CCATimeLineElemParser.h"

#include "support/CCFailedContent.h"

#include "CCAnimation/Binder/CCABinder.h"
#include "CCAnimation/CCAReader/CCAReader.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Creater/CCACreater.h"
#include "CCAnimation/Track/CCATrackElemParser.h"

namespace stage2d {
namespace extension {

namespace {

template <class T>
T* created()
{
    T* parser = new T();
    parser->autorelease();
    return parser;
}

// Null when the group does not sit directly in a "TimeLine"; the EndChildElement methods then drop
// what the child built.
CCATimeLineClass* enclosingClass(CCXmlElemParser* group)
{
    CCATimeLineElemParser* parent = dynamic_cast<CCATimeLineElemParser*>(group->GetParent());
    return parent ? parent->GetTimeLineClass() : nullptr;
}

} // namespace

CCATimeLineElemParser::CCATimeLineElemParser() : m_pTimeLineClass(nullptr) {}

CCATimeLineElemParser::~CCATimeLineElemParser()
{
    CC_SAFE_RELEASE(m_pTimeLineClass);
}

// The class has to exist before the base StartElement gets the attributes, because ParseProp
// relies on m_pTimeLineClass being set.
void CCATimeLineElemParser::StartElement(CCPropList& props)
{
    CC_SAFE_RELEASE(m_pTimeLineClass);
    m_pTimeLineClass = new CCATimeLineClass();
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    // An enclosing element starts before its nested ones, so the outermost time line takes the
    // root place and the nested ones find it filled.
    if (global && !global->GetRootTimeLineClass()) {
        global->SetRootTimeLineClass(m_pTimeLineClass);
    }
    CCXmlElemParser::StartElement(props);
}

void CCATimeLineElemParser::ParseProp(CCProp& prop)
{
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    // Durations and offsets are multiplied by the unit, while "scale" is a plain factor and is
    // not. With a unit of 0.04, a duration of 50 is stored as 2.
    const float unit = global ? global->GetTimeUnit() : 1.0f;
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (name == "inherit") {
        // An embedded class of that name wins; otherwise the value is taken as a path, so
        // "base/walk" is looked up as its translated path plus ".xml".
        CCATimeLineClass* base = global ? global->FindEmbedClass(value) : nullptr;
        if (!base && global) {
            const std::string path = global->TranslatePath(value) + ".xml";
            CCAReader* reader = dynamic_cast<CCAReader*>(global->GetDocParser());
            // Counted before the load, so that an earlier failure is not taken for one of this
            // load.
            const uint64_t systemBefore = CCFailedContent::systemFailures();
            base = CCATimeLineManager::SharedManager()->CreateTimeLineClass(path, reader);
            // refused for a moment's shortage: not made without its base
            if (!base && reader && CCFailedContent::shortageSince(systemBefore)) {
                reader->FailForAShortage();
            }
        }
        // With no base found, the attribute is passed over and the class goes on without one.
        if (base) {
            m_pTimeLineClass->SetInherit(base);
        }
    } else if (name == "bind") {
        std::string bindName = global ? global->TranslatePath(value) : value;
        // Folder separators become dots: a translated path "ui/intro" gives the bind name
        // "ui.intro".
        for (char& ch : bindName) {
            if (ch == '/') {
                ch = '.';
            }
        }
        m_pTimeLineClass->SetBindName(bindName);
    } else if (name == "id") {
        m_pTimeLineClass->SetId(value);
    } else if (name == "duration") {
        m_pTimeLineClass->AddDurationProp(prop.GetFloat() * unit);
    } else if (name == "scale") {
        m_pTimeLineClass->AddScaleProp(prop.GetFloat());
    } else if (name == "scaleDuration") {
        m_pTimeLineClass->AddScaleDurationProp(prop.GetFloat() * unit);
    } else if (name == "offset") {
        m_pTimeLineClass->AddOffsetProp(prop.GetFloat() * unit);
    } else if (name == "loop") {
        // Just the exact text "true" turns looping on; "True" or "1" stores false.
        m_pTimeLineClass->AddLoopProp(value == "true");
    } else if (name == "handler") {
        m_pTimeLineClass->AddHandlerProp(value);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCATimeLineElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Childs") {
        return created<CCATimeLineChildsElemParser>();
    }
    if (name == "Tracks") {
        return created<CCATimeLineTracksElemParser>();
    }
    if (name == "Creaters") {
        return created<CCATimeLineCreatersElemParser>();
    }
    if (name == "Binder") {
        return created<CCATimeLineBinderElemParser>();
    }
    return nullptr;
}

CCXmlElemParser* CCATimeLineElemParser::StartChildTimeLineElement(const std::string& name, CCPropList& props)
{
    return name == "TimeLine" ? created<CCATimeLineElemParser>() : nullptr;
}

// StartCreaterElement and StartBinderElement are with the other built-in
// element names, in CCADefaultLibrary.cpp.

// ------------------------------------------------------------ groups

CCXmlElemParser* CCATimeLineChildsElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCATimeLineElemParser* parent = dynamic_cast<CCATimeLineElemParser*>(GetParent());
    if (!parent) {
        return nullptr;
    }
    // Set before the child's parser is returned, so that it is in place when the child ends.
    SetEndChildHandler(endchildelement_selector(CCATimeLineChildsElemParser::EndChildElement));
    return parent->StartChildTimeLineElement(name, props);
}

void CCATimeLineChildsElemParser::EndChildElement(const std::string& name, CCXmlElemParser* child)
{
    CCATimeLineElemParser* parser = dynamic_cast<CCATimeLineElemParser*>(child);
    CCATimeLineClass* cls = enclosingClass(this);
    // Adding at the end of the child means its class already has its own attributes and groups. A
    // parser of another kind casts to null and adds nothing.
    if (parser && parser->GetTimeLineClass() && cls) {
        cls->AddChild(parser->GetTimeLineClass());
    }
}

CCXmlElemParser* CCATimeLineTracksElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // Unlike the other groups, this one asks the global for the child's parser and not the
    // enclosing time-line parser.
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCATimeLineTracksElemParser::EndChildElement));
    return global->CreateTrackElemParser(name);
}

void CCATimeLineTracksElemParser::EndChildElement(const std::string& name, CCXmlElemParser* child)
{
    CCATrackElemParser* parser = dynamic_cast<CCATrackElemParser*>(child);
    CCATimeLineClass* cls = enclosingClass(this);
    if (parser && parser->GetTrackClass() && cls) {
        cls->AddTrack(parser->GetTrackClass());
    }
}

CCXmlElemParser* CCATimeLineCreatersElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCATimeLineElemParser* parent = dynamic_cast<CCATimeLineElemParser*>(GetParent());
    if (!parent) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCATimeLineCreatersElemParser::EndChildElement));
    return parent->StartCreaterElement(name, props);
}

void CCATimeLineCreatersElemParser::EndChildElement(const std::string& name, CCXmlElemParser* child)
{
    CCACreaterElemParser* parser = dynamic_cast<CCACreaterElemParser*>(child);
    CCATimeLineClass* cls = enclosingClass(this);
    if (parser && parser->GetCreaterClass() && cls) {
        cls->AddCreater(parser->GetCreaterClass());
    }
}

CCXmlElemParser* CCATimeLineBinderElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCATimeLineElemParser* parent = dynamic_cast<CCATimeLineElemParser*>(GetParent());
    if (!parent) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCATimeLineBinderElemParser::EndChildElement));
    return parent->StartBinderElement(name, props);
}

void CCATimeLineBinderElemParser::EndChildElement(const std::string& name, CCXmlElemParser* child)
{
    CCABinderElemParser* parser = dynamic_cast<CCABinderElemParser*>(child);
    CCATimeLineClass* cls = enclosingClass(this);
    if (parser && parser->GetBinderClass() && cls) {
        cls->AddBinderProp(parser->GetBinderClass());
    }
}

} // namespace extension
} // namespace stage2d
