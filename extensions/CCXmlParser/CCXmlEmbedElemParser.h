#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLEMBEDELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLEMBEDELEMPARSER_H

#include <string>

#include "CCXmlParser/CCXmlDocParser.h"

namespace stage2d {
namespace extension {

// "Embed" of a reader TReader: its content, a document of the reader's own
// format, is read by the current reader's inner reader (CreateInnerReader)
// until the element's end tag. "name" and "id" are kept; the subclass takes
// the inner result in EndElement.
template <class TReader>
class CCXmlEmbedElemParser : public CCXmlElemParser {
public:
    CCXmlEmbedElemParser() : m_pInnerReader(nullptr) {}
    virtual ~CCXmlEmbedElemParser() { CC_SAFE_RELEASE(m_pInnerReader); }

    virtual void StartElement(CCPropList& props) override
    {
        CCXmlElemParser::StartElement(props);
        CC_SAFE_RELEASE_NULL(m_pInnerReader);
        CCXmlParseGlobal* global = GetGlobal();
        TReader* reader = global ? dynamic_cast<TReader*>(global->GetDocParser()) : nullptr;
        if (!reader) {
            return;
        }
        m_pInnerReader = reader->CreateInnerReader();
        m_pInnerReader->retain();
        reader->ParseInnerDoc(m_pInnerReader);
    }

    virtual void ParseProp(CCProp& prop) override
    {
        if (prop.m_strName == "name") {
            m_strName = prop.m_strValue;
        } else if (prop.m_strName == "id") {
            m_strId = prop.m_strValue;
        } else {
            CCXmlElemParser::ParseProp(prop);
        }
    }

protected:
    TReader* m_pInnerReader;
    std::string m_strName;
    std::string m_strId;
};

} // namespace extension
} // namespace stage2d

#endif
