#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLDOCPARSER_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLDOCPARSER_H

#include <optional>
#include <string>

#include "CCXmlParser/CCXmlElemParser.h"
#include "platform/CCSAXParser.h"
#include "support/CCCostBudget.h"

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
    // Whether the last ParseDoc's failure was said by the memory of failed
    // content (support/CCFailedContent.h): a document that failed before as
    // it is now, refused unread and unsaid, or one the system did not let be
    // read, said naming the file and the system's reason (once while that
    // lasts). Its reader says nothing more of it either.
    bool FailureSaid() const { return m_bFailureSaid; }
    // Whether the last ParseDoc failed for the file's own fault, remembered
    // for the run (then or before): a making need not note it as well, and
    // whoever names it again meets it as failed before.
    bool FailedOnItsOwn() const { return m_bFailedOnItsOwn; }
    // What the document takes in (a class it inherits from another file)
    // was refused for a moment's shortage of the system: the document read
    // now fails as well, said as that shortage's and tried again at its next
    // naming, rather than be made (and cached) without it.
    void FailForAShortage() { m_bShortageInside = true; }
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
    bool m_bFailureSaid;
    bool m_bFailedOnItsOwn;
    bool m_bShortageInside;
};

// The reading of a document a making names (support/CCCostBudget.h): read
// and parsed once for the making, whatever it gives (its root, none, or a
// failure), however many of its parts name it; and charged where it is
// named, to the budgets open there (the reading of the document naming it,
// an instancing, a time line's step). A reading outside any making is a
// making of its own, with a budget of the reader's.
class CCXmlMakingRead {
public:
    // Whether the making under way has read the document of `kind` at `path`
    // already, or is refused (then nothing more is read); *result is what the
    // reading gave, null for a failure, a refusal or no root.
    static bool Done(const char* kind, const std::string& path, CCObject** result);

    // Outside any budget, opens the reading's own, named `budget` (a string
    // that outlives it).
    CCXmlMakingRead(const char* kind, const std::string& path, const char* budget);
    CCXmlMakingRead(const CCXmlMakingRead&) = delete;
    CCXmlMakingRead& operator=(const CCXmlMakingRead&) = delete;

    // What the reading gave (null when the making was refused), noted for
    // the making.
    CCObject* Finish(CCObject* result);

private:
    const char* m_pKind;
    std::string m_strPath;
    std::optional<CCCostBudget> m_budget;
};

} // namespace extension
} // namespace stage2d

#endif
