/*
 * Gives element parsers their default behaviour: attributes go one by one through the virtual
 * ParseProp, those left unhandled are logged, and a finished child is passed to the handler its
 * parent left pending. The name, parent and global have to be set before StartElement, since the
 * warnings are built from them. The library makes parsers by element name, and the global carries
 * the document's path to all parsers of a read.
 */
#include "CCXmlParser/CCXmlElemParser.h"

#include "CCExtCore/CCStrHelper.h"
#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ element parser

CCXmlElemParser::CCXmlElemParser()
    : m_pParent(nullptr), m_pGlobal(nullptr), m_bPropHandled(false), m_bWhereReported(false),
      m_pfnEndChild(nullptr)
{
}

CCXmlElemParser::~CCXmlElemParser() {}

void CCXmlElemParser::StartElement(CCPropList& props)
{
    props.ResetIterator();
    while (props.NextIterator()) {
        CCProp& prop = props.GetProp();
        // Each attribute counts as handled until the base ParseProp clears the flag. Without
        // setting it again here, one unknown attribute would make the known ones after it be
        // reported too.
        m_bPropHandled = true;
        ParseProp(prop);
        if (!m_bPropHandled) {
            ReportWhere(false);
            CCLog("element <%s> has an unknown attribute %s", m_strElemName.c_str(), prop.m_strName.c_str());
        }
    }
}

void CCXmlElemParser::ReportWhere(bool unknown)
{
    // an element inside an unknown one is part of its report
    CCXmlElemParser* subject = this;
    // With an unknown <b> holding <c>, a warning about <c> climbs to <b>; if <b> was reported
    // already, no second line is written.
    while (subject->m_pParent && dynamic_cast<CCUnknowElemParser*>(subject->m_pParent)) {
        subject = subject->m_pParent;
    }
    if (subject->m_bWhereReported) {
        return;
    }
    subject->m_bWhereReported = true;
    std::string where;
    // Built from the inside out: <b> in <a> gives "b", then "a/b". The unnamed root adds nothing.
    for (const CCXmlElemParser* e = subject; e; e = e->m_pParent) {
        if (!e->m_strElemName.empty()) {
            where = e->m_strElemName + (where.empty() ? "" : "/") + where;
        }
    }
    // a document read from memory has no name
    const std::string doc = m_pGlobal && !m_pGlobal->GetDocPath().empty() ? m_pGlobal->GetDocPath() + ": " : "";
    if (unknown) {
        CCLog("%s%s is not an element the reader knows there; it is skipped with all it holds (the warnings below)",
              doc.c_str(), where.c_str());
    } else {
        CCLog("%sthe warnings below are about %s", doc.c_str(), where.c_str());
    }
}

void CCXmlElemParser::TextHandler(const std::string& text) {}

void CCXmlElemParser::ParseProp(CCProp& prop)
{
    m_bPropHandled = false;
}

CCXmlElemParser* CCXmlElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    return nullptr;
}

void CCXmlElemParser::EndElement() {}

void CCXmlElemParser::DispatchEndChildElement(const std::string& name, CCXmlElemParser* child)
{
    // Having no handler is normal: the parent collects nothing from this child, or the child was
    // unknown and the handler was dropped.
    if (m_pfnEndChild) {
        // Cleared first: the handler runs once whatever it does.
        const SEL_EndChildElement handler = m_pfnEndChild;
        m_pfnEndChild = nullptr;
        (this->*handler)(name, child);
    }
}

// ------------------------------------------------------------ unknown element

CCUnknowElemParser* CCUnknowElemParser::Create()
{
    CCUnknowElemParser* pRet = new CCUnknowElemParser();
    pRet->autorelease();
    return pRet;
}

void CCUnknowElemParser::StartElement(CCPropList& props)
{
    ReportWhere(true);
    CCLog("element <%s> has an unknown element start tag <%s>", GetParent() ? GetParent()->GetElemName().c_str() : "",
          GetElemName().c_str());
    // The base call comes last so that attribute warnings follow the start line. Its own
    // ReportWhere stays silent, as the place has just been reported.
    CCXmlElemParser::StartElement(props);
}

void CCUnknowElemParser::EndElement()
{
    CCLog("element <%s> has an unknown element end tag <%s>", GetParent() ? GetParent()->GetElemName().c_str() : "",
          GetElemName().c_str());
}

// ------------------------------------------------------------ library

CCXmlElemParserLibrary::CCXmlElemParserLibrary() {}

CCXmlElemParserLibrary::~CCXmlElemParserLibrary()
{
    for (auto& entry : m_mapFactories) {
        entry.second->release();
    }
}

CCXmlElemParserLibrary* CCXmlElemParserLibrary::Create()
{
    CCXmlElemParserLibrary* pRet = new CCXmlElemParserLibrary();
    pRet->autorelease();
    return pRet;
}

void CCXmlElemParserLibrary::RegistElemParserFactory(const std::string& name, CCXmlElemParserFactory* factory)
{
    if (!factory) {
        return;
    }
    // A second factory under the same name is not retained, so the destructor's one release per
    // entry balances the retain below.
    if (!m_mapFactories.emplace(name, factory).second) {
        CCLog("element factory registered twice: %s", name.c_str());
        return;
    }
    factory->retain();
}

CCXmlElemParser* CCXmlElemParserLibrary::CreateElemParser(const std::string& name)
{
    auto it = m_mapFactories.find(name);
    // A StartChildElement may return this null as it is; the document parser then pushes a
    // CCUnknowElemParser.
    return it == m_mapFactories.end() ? nullptr : it->second->CreateParser();
}

// ------------------------------------------------------------ global

CCXmlParseGlobal::CCXmlParseGlobal() : m_pDocParser(nullptr) {}

// m_pDocParser is not released because it was never retained: the document parser retains its
// global, and a reference back would keep both alive for good.
CCXmlParseGlobal::~CCXmlParseGlobal() {}

std::string CCXmlParseGlobal::TranslatePath(const std::string& path) const
{
    return CCStrHelper::TranslatePath(path, m_strDocPath);
}

} // namespace extension
} // namespace stage2d
