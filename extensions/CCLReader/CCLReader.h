#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLREADER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLREADER_H

// The layout reader: a document whose top element "UI" holds one root node
// element and any number of "Embed" elements, each holding a layout of its
// own. Reading yields the root node prototype.

#include <string>

#include "CCXmlParser/CCXmlDocParser.h"
#include "CCXmlParser/CCXmlEmbedClassTable.h"
#include "CCXmlParser/CCXmlEmbedElemParser.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCNodeClass;

// The state of one layout read: the element library, the embedded
// prototypes declared so far and the root prototype.
class CCLReaderGlobal : public CCXmlParseGlobal {
public:
    // The library is retained; null knows no element.
    explicit CCLReaderGlobal(CCXmlElemParserLibrary* library);
    virtual ~CCLReaderGlobal();

    // The same library, nothing else.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    // A new parser for a node element of that name, or null.
    CCXmlElemParser* CreateNodeElemParser(const std::string& name);
    CCXmlElemParserLibrary* GetElemParserLibrary() const { return m_pLibrary; }

    // A later class of the same name replaces the earlier.
    void AddEmbedNodeClass(const std::string& name, CCNodeClass* cls);
    CCNodeClass* FindEmbedNodeClass(const std::string& name) const;
    // Copies every class the other state finds.
    void InheritEmbedNodeClass(CCLReaderGlobal* other);
    // The other state's classes become visible here without a copy; the
    // other state's table is kept alive.
    void ShareEmbedNodeClass(CCLReaderGlobal* other);
    // Null until a class is added or shared.
    CCXmlEmbedClassTable* GetEmbedClasses() const { return m_pEmbedClasses; }
    // The root gets a prop handing the class to its script object under the
    // id; before the root exists the prop waits.
    void BindEmbedClass(const std::string& id, CCNodeClass* cls);

    // Pending embed props go to the new root, in the order made.
    void SetRootNode(CCNodeClass* root);
    CCNodeClass* GetRootNode() const { return m_pRootNode; }

private:
    CCXmlEmbedClassTable* m_pEmbedClasses;
    CCArray* m_pPendingEmbedProps;
    CCXmlElemParserLibrary* m_pLibrary;
    CCNodeClass* m_pRootNode;
};

class CCLReader : public CCXmlDocParser {
public:
    // Null: a new state over the shared layout element library.
    explicit CCLReader(CCLReaderGlobal* global = nullptr);
    virtual ~CCLReader();

    static CCLReader* Create(CCLReaderGlobal* global = nullptr);

    CCLReaderGlobal* GetReaderGlobal() const;
    CCNodeClass* GetRootNode() const;
    // For a file this document inherits: same library, fresh state.
    CCLReader* CreateOutterReader();
    // For an inline document: also this document's embedded classes (seen
    // through, not copied).
    CCLReader* CreateInnerReader();
};

// The bottom of the parser stack: accepts "UI".
class CCLRootElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// "UI": its attributes are ignored; children "Embed" and one node element.
class CCLUIElemParser : public CCXmlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndChildNodeElement(const std::string& name, CCXmlElemParser* child);
};

// "Embed": its content is read as an inline layout whose root prototype is
// registered by "name" and bound to the root's script object by "id".
class CCLEmbedElemParser : public CCXmlEmbedElemParser<CCLReader> {
public:
    virtual void EndElement() override;
};

} // namespace extension
} // namespace stage2d

#endif
