/*
 * Reads an animation file into a root time line class. Parsing goes from "Root" to its "TimeLine"
 * and "Embed" elements, which share one CCAReaderGlobal holding the libraries, the time unit, the
 * embedded classes and the result. An embedded class may be bound before the root class is known,
 * so its prop waits in the global until SetRootTimeLineClass hands it over. Inner readers work
 * with a global of their own.
 */
#include "CCAnimation/CCAReader/CCAReader.h"

#include <cstdlib>

#include "CCAnimation/CCAReader/CCATimeLineElemParser.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "cocoa/CCArray.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ global

CCAReaderGlobal::CCAReaderGlobal(CCXmlElemParserLibrary* trackLibrary, CCXmlElemParserLibrary* affecterLibrary,
                                 const std::string& rootPath)
    : m_pRootTimeLineClass(nullptr)
    , m_pEmbedClasses(nullptr)
    , m_pTrackLibrary(trackLibrary)
    , m_pAffecterLibrary(affecterLibrary)
    , m_strTimeLineRootPath(rootPath)
    , m_pPendingEmbedProps(nullptr)
    , m_fTimeUnit(1.0f)
{
    CC_SAFE_RETAIN(m_pTrackLibrary);
    CC_SAFE_RETAIN(m_pAffecterLibrary);
}

CCAReaderGlobal::~CCAReaderGlobal()
{
    CC_SAFE_RELEASE(m_pRootTimeLineClass);
    CC_SAFE_RELEASE(m_pTrackLibrary);
    CC_SAFE_RELEASE(m_pAffecterLibrary);
    CC_SAFE_RELEASE(m_pEmbedClasses);
    CC_SAFE_RELEASE(m_pPendingEmbedProps);
}

// Copies the libraries and the root path. The root class, embedded classes, waiting props and time
// unit are left out, so a newly made copy starts with a unit of 1.
CCObject* CCAReaderGlobal::copyWithZone(CCZone* pZone)
{
    CCAReaderGlobal* copy = nullptr;
    // A caller can pass an object it has already made through the zone, which is then filled in
    // place of a new one.
    if (pZone && pZone->m_pCopyObject) {
        copy = dynamic_cast<CCAReaderGlobal*>(pZone->m_pCopyObject);
    }
    if (!copy) {
        copy = new CCAReaderGlobal(nullptr, nullptr, "");
    }
    CC_SAFE_RETAIN(m_pTrackLibrary);
    CC_SAFE_RELEASE(copy->m_pTrackLibrary);
    copy->m_pTrackLibrary = m_pTrackLibrary;
    CC_SAFE_RETAIN(m_pAffecterLibrary);
    CC_SAFE_RELEASE(copy->m_pAffecterLibrary);
    copy->m_pAffecterLibrary = m_pAffecterLibrary;
    copy->m_strTimeLineRootPath = m_strTimeLineRootPath;
    return copy;
}

void CCAReaderGlobal::SetRootTimeLineClass(CCATimeLineClass* cls)
{
    CC_SAFE_RETAIN(cls);
    CC_SAFE_RELEASE(m_pRootTimeLineClass);
    m_pRootTimeLineClass = cls;
    if (!cls) {
        return;
    }
    // The class takes over the props bound before it was set, and clearing the list keeps them
    // from being added again to a later root. A null class returns above and leaves them waiting.
    if (m_pPendingEmbedProps) {
        for (unsigned int i = 0; i < m_pPendingEmbedProps->count(); ++i) {
            cls->AddProp(static_cast<CCCustomProp*>(m_pPendingEmbedProps->objectAtIndex(i)));
        }
        CC_SAFE_RELEASE_NULL(m_pPendingEmbedProps);
    }
}

void CCAReaderGlobal::AddEmbedClass(const std::string& name, CCATimeLineClass* cls)
{
    CCXmlEmbedClassTable::AddToSlot(m_pEmbedClasses, name, cls);
}

CCATimeLineClass* CCAReaderGlobal::FindEmbedClass(const std::string& name) const
{
    return m_pEmbedClasses ? dynamic_cast<CCATimeLineClass*>(m_pEmbedClasses->Find(name)) : nullptr;
}

void CCAReaderGlobal::InheritEmbedClass(CCAReaderGlobal* other)
{
    if (other) {
        CCXmlEmbedClassTable::InheritIntoSlot(m_pEmbedClasses, other->m_pEmbedClasses);
    }
}

void CCAReaderGlobal::ShareEmbedClass(CCAReaderGlobal* other)
{
    if (other) {
        CCXmlEmbedClassTable::ShareIntoSlot(m_pEmbedClasses, other->m_pEmbedClasses);
    }
}

void CCAReaderGlobal::BindEmbedClass(const std::string& id, CCATimeLineClass* cls)
{
    CCATimeLineClass::EmbedClassProp* prop = new CCATimeLineClass::EmbedClassProp(id, cls);
    prop->autorelease();
    if (m_pRootTimeLineClass) {
        m_pRootTimeLineClass->AddProp(prop);
        return;
    }
    if (!m_pPendingEmbedProps) {
        m_pPendingEmbedProps = CCArray::create();
        // create() returns an autoreleased array, so it is retained to last until the root class
        // arrives.
        m_pPendingEmbedProps->retain();
    }
    m_pPendingEmbedProps->addObject(prop);
}

CCXmlElemParser* CCAReaderGlobal::CreateTrackElemParser(const std::string& name)
{
    return m_pTrackLibrary ? m_pTrackLibrary->CreateElemParser(name) : nullptr;
}

CCXmlElemParser* CCAReaderGlobal::CreateAffecterElemParser(const std::string& name)
{
    return m_pAffecterLibrary ? m_pAffecterLibrary->CreateElemParser(name) : nullptr;
}

// ------------------------------------------------------------ reader

namespace {

CCARootElemParser* createRootParser()
{
    CCARootElemParser* root = new CCARootElemParser();
    root->autorelease();
    return root;
}

} // namespace

CCAReader::CCAReader(CCAReaderGlobal* global) : CCXmlDocParser(createRootParser(), global) {}

CCAReader::~CCAReader() {}

CCAReaderGlobal* CCAReader::GetReaderGlobal() const
{
    return dynamic_cast<CCAReaderGlobal*>(GetGlobal());
}

CCATimeLineClass* CCAReader::GetRootTimeLineClass() const
{
    CCAReaderGlobal* global = GetReaderGlobal();
    return global ? global->GetRootTimeLineClass() : nullptr;
}

// The new reader keeps the libraries and path but knows none of the embedded classes read so far.
CCAReader* CCAReader::CreateOutterReader()
{
    CCAReaderGlobal* global = GetReaderGlobal();
    CCAReaderGlobal* copy = global ? static_cast<CCAReaderGlobal*>(global->copy())
                                   : new CCAReaderGlobal(nullptr, nullptr, "");
    CCAReader* reader = new CCAReader(copy);
    // Both copy() and new give a reference owned here; the reader holds its own, so this one is
    // given back.
    copy->release();
    reader->autorelease();
    return reader;
}

CCAReader* CCAReader::CreateInnerReader()
{
    CCAReader* reader = CreateOutterReader();
    CCAReaderGlobal* global = GetReaderGlobal();
    if (global) {
        reader->GetReaderGlobal()->ShareEmbedClass(global);
        // Without this, nested times would be read with a unit of 1 while the outer file uses,
        // say, 0.04.
        reader->GetReaderGlobal()->SetTimeUnit(global->GetTimeUnit());
    }
    return reader;
}

// ------------------------------------------------------------ elements

CCXmlElemParser* CCARootElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Root") {
        return nullptr;
    }
    CCARootRootElemParser* parser = new CCARootRootElemParser();
    parser->autorelease();
    return parser;
}

void CCARootRootElemParser::ParseProp(CCProp& prop)
{
    // Other attributes of "Root" are neither applied nor reported.
    if (prop.m_strName != "fps") {
        return;
    }
    if (CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal())) {
        const float fps = prop.GetFloat();
        // An fps of 25 gives a time unit of 1 / 25 = 0.04. Zero or less gives 0 instead of a
        // division by zero. With no fps attribute the unit stays as it was, 1 for a new global.
        global->SetTimeUnit(fps > 0.0f ? 1.0f / fps : 0.0f);
    }
}

CCXmlElemParser* CCARootRootElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Embed") {
        CCAEmbedElemParser* parser = new CCAEmbedElemParser();
        parser->autorelease();
        return parser;
    }
    if (name == "TimeLine") {
        CCATimeLineElemParser* parser = new CCATimeLineElemParser();
        parser->autorelease();
        return parser;
    }
    return nullptr;
}

// Registers what the inner reader produced. The name makes the class available to FindEmbedClass,
// and the id binds it to the root class. The two are independent; with neither, the class is not
// registered at all.
void CCAEmbedElemParser::EndElement()
{
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    CCATimeLineClass* cls = m_pInnerReader ? m_pInnerReader->GetRootTimeLineClass() : nullptr;
    if (cls && global) {
        if (!m_strName.empty()) {
            global->AddEmbedClass(m_strName, cls);
        }
        if (!m_strId.empty()) {
            global->BindEmbedClass(m_strId, cls);
        }
    }
    // The class is borrowed from this reader, so the reader goes last.
    CC_SAFE_RELEASE_NULL(m_pInnerReader);
}

} // namespace extension
} // namespace stage2d
