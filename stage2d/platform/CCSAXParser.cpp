#include "platform/CCSAXParser.h"

#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "platform/CCFileUtils.h"

NS_CC_BEGIN

namespace {

// Walks a parsed document and hands its elements and texts to the delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(CCSAXParser* parser) : m_ccsaxParserImp(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override
    {
        // One list for the whole walk: the delegator sees it only during the
        // call.
        m_atts.clear();
        for (const tinyxml2::XMLAttribute* attrib = firstAttribute; attrib; attrib = attrib->Next()) {
            m_atts.push_back(attrib->Name());
            m_atts.push_back(attrib->Value());
        }
        m_atts.push_back(nullptr);
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            d->startElement(m_ccsaxParserImp, element.Value(), m_atts.data());
        }
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            d->endElement(m_ccsaxParserImp, element.Value());
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            const char* s = text.Value();
            d->textHandler(m_ccsaxParserImp, s, static_cast<int>(strlen(s)));
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    CCSAXParser* m_ccsaxParserImp;
    std::vector<const char*> m_atts;
};

}  // namespace

CCSAXParser::CCSAXParser()
    : m_pDelegator(nullptr)
{
}

CCSAXParser::~CCSAXParser()
{
}

bool CCSAXParser::init(const char* pszEncoding)
{
    return true;
}

bool CCSAXParser::parse(const char* pXMLData, unsigned int uDataLength)
{
    if (!pXMLData) {
        return false;
    }
    tinyxml2::XMLDocument tinyDoc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyDoc.Parse(pXMLData, uDataLength);
    if (tinyDoc.Error()) {
        return false;
    }
    XmlSaxHander printer(this);
    return tinyDoc.Accept(&printer);
}

bool CCSAXParser::parse(const char* pszFile)
{
    unsigned long size = 0;
    unsigned char* buffer = CCFileUtils::sharedFileUtils()->getFileData(pszFile, "rt", &size);
    bool ret = false;
    if (buffer && size > 0 && size <= 0xFFFFFFFFul) {
        ret = parse(reinterpret_cast<const char*>(buffer), static_cast<unsigned int>(size));
    }
    delete[] buffer;
    return ret;
}

void CCSAXParser::setDelegator(CCSAXDelegator* pDelegator)
{
    m_pDelegator = pDelegator;
}

NS_CC_END
