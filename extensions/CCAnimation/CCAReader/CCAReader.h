#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCAREADER_CCAREADER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCAREADER_CCAREADER_H

#include <string>

#include "CCXmlParser/CCXmlDocParser.h"
#include "CCXmlParser/CCXmlEmbedClassTable.h"
#include "CCXmlParser/CCXmlEmbedElemParser.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCATimeLineClass;

// What the parsers of one animation document share: the root class, the
// embedded classes registered so far, the element libraries, and the time
// unit every document time is multiplied by.
class CCAReaderGlobal : public CCXmlParseGlobal {
public:
    // Either library may be null; both are retained.
    CCAReaderGlobal(CCXmlElemParserLibrary* trackLibrary, CCXmlElemParserLibrary* affecterLibrary,
                    const std::string& rootPath);
    virtual ~CCAReaderGlobal();

    // Same libraries and root path; no classes, time unit 1.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    // Pending embed props go to the new root first, in the order made.
    void SetRootTimeLineClass(CCATimeLineClass* cls);
    CCATimeLineClass* GetRootTimeLineClass() const { return m_pRootTimeLineClass; }
    // Replaces an earlier class of the name.
    void AddEmbedClass(const std::string& name, CCATimeLineClass* cls);
    CCATimeLineClass* FindEmbedClass(const std::string& name) const;
    // Copies every class the other global finds.
    void InheritEmbedClass(CCAReaderGlobal* other);
    // The other global's classes become visible here without a copy; the
    // other global's table is kept alive.
    void ShareEmbedClass(CCAReaderGlobal* other);
    // Null until a class is added or shared.
    CCXmlEmbedClassTable* GetEmbedClasses() const { return m_pEmbedClasses; }
    // The root class gets a prop handing the class to its script object
    // under the id; before the root exists the prop waits.
    void BindEmbedClass(const std::string& id, CCATimeLineClass* cls);

    CCXmlElemParser* CreateTrackElemParser(const std::string& name);
    CCXmlElemParser* CreateAffecterElemParser(const std::string& name);
    CCXmlElemParserLibrary* GetTrackLibrary() const { return m_pTrackLibrary; }
    CCXmlElemParserLibrary* GetAffecterLibrary() const { return m_pAffecterLibrary; }
    const std::string& GetTimeLineRootPath() const { return m_strTimeLineRootPath; }

    void SetTimeUnit(float unit) { m_fTimeUnit = unit; }
    float GetTimeUnit() const { return m_fTimeUnit; }

private:
    CCATimeLineClass* m_pRootTimeLineClass;
    CCXmlEmbedClassTable* m_pEmbedClasses;
    CCXmlElemParserLibrary* m_pTrackLibrary;
    CCXmlElemParserLibrary* m_pAffecterLibrary;
    std::string m_strTimeLineRootPath;
    CCArray* m_pPendingEmbedProps;
    float m_fTimeUnit;
};

// Reads one animation document into a tree of time-line prototypes.
class CCAReader : public CCXmlDocParser {
public:
    // The global is retained; whoever creates a reader autoreleases it.
    explicit CCAReader(CCAReaderGlobal* global);
    virtual ~CCAReader();

    CCAReaderGlobal* GetReaderGlobal() const;
    CCATimeLineClass* GetRootTimeLineClass() const;
    // For a file this document inherits: same libraries, fresh state.
    CCAReader* CreateOutterReader();
    // For an inline document: also this document's embedded classes (seen
    // through, not copied) and its time unit.
    CCAReader* CreateInnerReader();
};

// The bottom of the parser stack: accepts the "Root" element.
class CCARootElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// "Root": "fps" sets the time unit; children "Embed" and "TimeLine".
class CCARootRootElemParser : public CCXmlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// "Embed": its content is read as an inline document, whose root class is
// registered by "name" and bound to the script object by "id".
class CCAEmbedElemParser : public CCXmlEmbedElemParser<CCAReader> {
public:
    virtual void EndElement() override;
};

} // namespace extension
} // namespace stage2d

#endif
