#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLDOCPARSER_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLDOCPARSER_H

#include <string>

#include "CCXmlParser/CCXmlElemParser.h"
#include "platform/CCSAXParser.h"

namespace stage2d {

class CCArray;

namespace extension {

// Receives the reader's events and keeps a stack of element parsers, the
// root parser at the bottom. Content errors are logged and reading goes on.
// While an inner document is active, every event goes to the inner parser
// until the end tag of the element that started it.
class CCXmlDocParser : public CCSAXDelegator, public CCObject {
public:
    // Either may be null; the global is retained.
    CCXmlDocParser(CCXmlElemParser* root, CCObject* global);
    virtual ~CCXmlDocParser();

    // Reads one XML file through the file lookup. False when no read could
    // be opened or the file is missing, empty or not well-formed; the root
    // parser still ends in the latter cases.
    bool ParseDoc(const char* path);
    // Whether the file lookup finds the document at `path`. A missing one is
    // named once, as other missing files are (`<what> not found: "<path>"`),
    // so that its reader says nothing more of it.
    static bool DocExists(const char* what, const std::string& path);

    bool ParseBegin();
    void ParseEnd();

    // From now on `inner` (kept alive by the caller) receives the events.
    bool ParseInnerDoc(CCXmlDocParser* inner);

    // Drops every parser above the root without ending them.
    void RemoveChildElemParser();

    virtual void startElement(void* ctx, const char* name, const char** atts) override;
    virtual void endElement(void* ctx, const char* name) override;
    virtual void textHandler(void* ctx, const char* s, int len) override;

    CCObject* GetGlobal() const { return m_pGlobal; }
    // The bottom of the stack, or null.
    CCXmlElemParser* GetRootElemParser() const;
    CCXmlDocParser* GetInnerDocParser() const { return m_pInnerDocParser; }

private:
    CCXmlElemParser* TopElemParser() const;
    CCXmlParseGlobal* ParseGlobal() const;

    CCArray* m_pParserStack;
    CCObject* m_pGlobal;
    // m_pGlobal as the parse state, found once: every element asks for it.
    CCXmlParseGlobal* m_pParseGlobal;
    CCXmlDocParser* m_pInnerDocParser;
    // The attributes of the element being started, kept between elements so
    // their storage is reused; a start reached while they are in use (a
    // parser feeding this document from its own start) gets a list of its
    // own.
    CCPropList m_props;
    bool m_bPropsInUse;
};

} // namespace extension
} // namespace stage2d

#endif
