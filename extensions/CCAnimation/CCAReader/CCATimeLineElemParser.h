#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCAREADER_CCATIMELINEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCAREADER_CCATIMELINEELEMPARSER_H

#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {
namespace extension {

class CCATimeLineClass;

// "TimeLine": builds one time-line class from its attributes and its
// "Childs", "Tracks", "Creaters" and "Binder" groups. The first one that
// starts in a document becomes the document's root class.
class CCATimeLineElemParser : public CCXmlElemParser {
public:
    CCATimeLineElemParser();
    virtual ~CCATimeLineElemParser();

    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    // The parsers of the grouped children, autoreleased; null for a name
    // that is not such a child.
    CCXmlElemParser* StartChildTimeLineElement(const std::string& name, CCPropList& props);
    CCXmlElemParser* StartCreaterElement(const std::string& name, CCPropList& props);
    CCXmlElemParser* StartBinderElement(const std::string& name, CCPropList& props);

    CCATimeLineClass* GetTimeLineClass() const { return m_pTimeLineClass; }

private:
    CCATimeLineClass* m_pTimeLineClass;
};

// The grouping elements: each hands what its children built to the class
// of the enclosing "TimeLine".
class CCATimeLineChildsElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndChildElement(const std::string& name, CCXmlElemParser* child);
};

class CCATimeLineTracksElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndChildElement(const std::string& name, CCXmlElemParser* child);
};

class CCATimeLineCreatersElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndChildElement(const std::string& name, CCXmlElemParser* child);
};

class CCATimeLineBinderElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndChildElement(const std::string& name, CCXmlElemParser* child);
};

} // namespace extension
} // namespace stage2d

#endif
