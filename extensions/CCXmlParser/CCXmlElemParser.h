#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLELEMPARSER_H

#include <string>
#include <unordered_map>

#include "CCProp/CCProp.h"
#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

class CCXmlDocParser;
class CCXmlElemParser;
class CCXmlParseGlobal;

// Collects what a finished child element built: (child element name, child
// parser).
typedef void (CCXmlElemParser::*SEL_EndChildElement)(const std::string&, CCXmlElemParser*);
#define endchildelement_selector(_SELECTOR) \
    static_cast<::stage2d::extension::SEL_EndChildElement>(&_SELECTOR)

// The parser of one open element. The document parser pushes one per
// element start; the parser of an element chooses the parser of each child
// and may leave a pending end-child handler that runs once that child ends.
class CCXmlElemParser : public CCObject {
public:
    CCXmlElemParser();
    virtual ~CCXmlElemParser();

    // Walks the attributes through ParseProp and logs each one no class in
    // the chain accepted. Overrides call this first.
    virtual void StartElement(CCPropList& props);
    // Character data inside the element; ignored by default.
    virtual void TextHandler(const std::string& text);
    // One attribute. An override handles the names it knows and passes the
    // others to its base; the default marks the attribute as unknown.
    virtual void ParseProp(CCProp& prop);
    // The parser for a child element (autoreleased), or null when this
    // element has no such child.
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props);
    virtual void EndElement();

    // Runs the pending end-child handler, if any, once.
    void DispatchEndChildElement(const std::string& name, CCXmlElemParser* child);

    const std::string& GetElemName() const { return m_strElemName; }
    CCXmlElemParser* GetParent() const { return m_pParent; }
    CCXmlParseGlobal* GetGlobal() const { return m_pGlobal; }
    void SetGlobal(CCXmlParseGlobal* global) { m_pGlobal = global; }

protected:
    // Called from StartChildElement for the child it is about to return.
    void SetEndChildHandler(SEL_EndChildElement handler) { m_pfnEndChild = handler; }

    // Before the first warning about this element: one line naming the
    // document and the element's place in it, which the warnings' own texts
    // do not. `unknown`: the element is one no parser takes.
    void ReportWhere(bool unknown);

private:
    friend class CCXmlDocParser;

    std::string m_strElemName;
    CCXmlElemParser* m_pParent;
    CCXmlParseGlobal* m_pGlobal;
    bool m_bPropHandled;
    bool m_bWhereReported;
    SEL_EndChildElement m_pfnEndChild;
};

// Pushed for a child element no parser accepts: logs its start, its
// attributes and its end; it accepts no child, so its whole content is
// skipped the same way. Where that came from is said once, for the
// outermost such element.
class CCUnknowElemParser : public CCXmlElemParser {
public:
    static CCUnknowElemParser* Create();

    virtual void StartElement(CCPropList& props) override;
    virtual void EndElement() override;
};

class CCXmlElemParserFactory : public CCObject {
public:
    // A new autoreleased parser.
    virtual CCXmlElemParser* CreateParser() = 0;
};

// Declares `<ParserClass>Factory`, whose CreateParser makes a fresh
// ParserClass (default-constructed, autoreleased).
#define CC_XML_ELEM_PARSER_FACTORY(ParserClass)                                          \
    class ParserClass##Factory : public ::stage2d::extension::CCXmlElemParserFactory {  \
    public:                                                                              \
        static ParserClass##Factory* Create()                                            \
        {                                                                                \
            ParserClass##Factory* pRet = new ParserClass##Factory();                     \
            pRet->autorelease();                                                         \
            return pRet;                                                                 \
        }                                                                                \
        virtual ::stage2d::extension::CCXmlElemParser* CreateParser() override           \
        {                                                                                \
            ParserClass* pRet = new ParserClass();                                       \
            pRet->autorelease();                                                         \
            return pRet;                                                                 \
        }                                                                                \
    }

// Element name -> factory; the first factory registered under a name stays.
class CCXmlElemParserLibrary : public CCObject {
public:
    CCXmlElemParserLibrary();
    virtual ~CCXmlElemParserLibrary();

    static CCXmlElemParserLibrary* Create();

    void RegistElemParserFactory(const std::string& name, CCXmlElemParserFactory* factory);
    // The factory's new parser, or null for a name nobody registered.
    CCXmlElemParser* CreateElemParser(const std::string& name);

private:
    // Looked up for every element of a document.
    std::unordered_map<std::string, CCXmlElemParserFactory*> m_mapFactories;
};

// State shared by the parsers of one read. Readers subclass it for their
// own state and implement copyWithZone to give a second reader a fresh one.
class CCXmlParseGlobal : public CCObject {
public:
    CCXmlParseGlobal();
    virtual ~CCXmlParseGlobal();

    const std::string& GetDocPath() const { return m_strDocPath; }
    void SetDocPath(const std::string& path) { m_strDocPath = path; }
    CCXmlDocParser* GetDocParser() const { return m_pDocParser; }
    void SetDocParser(CCXmlDocParser* parser) { m_pDocParser = parser; }

    // A path written in the document, resolved against the document's path.
    std::string TranslatePath(const std::string& path) const;

private:
    std::string m_strDocPath;
    CCXmlDocParser* m_pDocParser;
};

} // namespace extension
} // namespace stage2d

#endif
