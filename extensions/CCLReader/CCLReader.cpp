/*
 * Turns a layout document into a root node prototype. The parser stack starts at
 * CCLRootElemParser, which passes "UI" to CCLUIElemParser; that one gets a parser for each node
 * element from the library held in CCLReaderGlobal. When a node element ends, its prototype
 * becomes the root if there is none yet. An "Embed" is read by an inner reader with a state of its
 * own, and its root is then registered in the outer state, which is what the parsers of one
 * document share.
 */
#include "CCLReader/CCLReader.h"

#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeClass.h"
#include "cocoa/CCArray.h"
#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ global

CCLReaderGlobal::CCLReaderGlobal(CCXmlElemParserLibrary* library)
    : m_pEmbedClasses(nullptr), m_pPendingEmbedProps(nullptr), m_pLibrary(library), m_pRootNode(nullptr)
{
    CC_SAFE_RETAIN(m_pLibrary);
}

CCLReaderGlobal::~CCLReaderGlobal()
{
    CC_SAFE_RELEASE(m_pEmbedClasses);
    CC_SAFE_RELEASE(m_pPendingEmbedProps);
    CC_SAFE_RELEASE(m_pLibrary);
    CC_SAFE_RELEASE(m_pRootNode);
}

CCObject* CCLReaderGlobal::copyWithZone(CCZone* pZone)
{
    CCLReaderGlobal* copy = pZone ? dynamic_cast<CCLReaderGlobal*>(pZone->m_pCopyObject) : nullptr;
    if (!copy) {
        return new CCLReaderGlobal(m_pLibrary);
    }
    // Retained before the copy's old library is released, since both may be the same object. The
    // copy's embedded classes and root are left as they are.
    CC_SAFE_RETAIN(m_pLibrary);
    CC_SAFE_RELEASE(copy->m_pLibrary);
    copy->m_pLibrary = m_pLibrary;
    return copy;
}

CCXmlElemParser* CCLReaderGlobal::CreateNodeElemParser(const std::string& name)
{
    return m_pLibrary ? m_pLibrary->CreateElemParser(name) : nullptr;
}

void CCLReaderGlobal::AddEmbedNodeClass(const std::string& name, CCNodeClass* cls)
{
    CCXmlEmbedClassTable::AddToSlot(m_pEmbedClasses, name, cls);
}

CCNodeClass* CCLReaderGlobal::FindEmbedNodeClass(const std::string& name) const
{
    return m_pEmbedClasses ? dynamic_cast<CCNodeClass*>(m_pEmbedClasses->Find(name)) : nullptr;
}

void CCLReaderGlobal::InheritEmbedNodeClass(CCLReaderGlobal* other)
{
    if (other) {
        CCXmlEmbedClassTable::InheritIntoSlot(m_pEmbedClasses, other->m_pEmbedClasses);
    }
}

void CCLReaderGlobal::ShareEmbedNodeClass(CCLReaderGlobal* other)
{
    if (other) {
        CCXmlEmbedClassTable::ShareIntoSlot(m_pEmbedClasses, other->m_pEmbedClasses);
    }
}

// Works on either side of the root element: an "Embed" with an id read before the root puts its
// prop in the pending list, one read after it adds the prop to the root at once.
void CCLReaderGlobal::BindEmbedClass(const std::string& id, CCNodeClass* cls)
{
    CCNodeClass::EmbedClassProp* prop = new CCNodeClass::EmbedClassProp(id, cls);
    prop->autorelease();
    if (m_pRootNode) {
        m_pRootNode->AddProp(prop);
    } else {
        CCCustomClass::AppendProp(m_pPendingEmbedProps, prop);
    }
}

void CCLReaderGlobal::SetRootNode(CCNodeClass* root)
{
    // Retain comes before release so that setting the current root again cannot destroy it.
    CC_SAFE_RETAIN(root);
    CC_SAFE_RELEASE(m_pRootNode);
    m_pRootNode = root;
    // With a null root the pending props stay in the list and wait for a later call.
    if (!root || !m_pPendingEmbedProps) {
        return;
    }
    for (unsigned int i = 0; i < m_pPendingEmbedProps->count(); ++i) {
        root->AddProp(static_cast<CCCustomProp*>(m_pPendingEmbedProps->objectAtIndex(i)));
    }
    // Emptied once handed over, so a second root does not receive the same props.
    CC_SAFE_RELEASE_NULL(m_pPendingEmbedProps);
}

// ------------------------------------------------------------ reader

namespace {

CCLRootElemParser* createRootParser()
{
    CCLRootElemParser* root = new CCLRootElemParser();
    root->autorelease();
    return root;
}

// The state a reader made without one reads with; the caller releases it.
CCLReaderGlobal* newDefaultGlobal()
{
    return new CCLReaderGlobal(CCLNodeElemParserLibrary::SharedLibrary());
}

} // namespace

CCLReader::CCLReader(CCLReaderGlobal* global)
    : CCXmlDocParser(createRootParser(), global ? global : newDefaultGlobal())
{
    if (!global) {
        // The base holds the one reference the reader needs.
        GetGlobal()->release();
    }
}

CCLReader::~CCLReader() {}

CCLReader* CCLReader::Create(CCLReaderGlobal* global)
{
    CCLReader* reader = new CCLReader(global);
    reader->autorelease();
    return reader;
}

CCLReaderGlobal* CCLReader::GetReaderGlobal() const
{
    return dynamic_cast<CCLReaderGlobal*>(GetGlobal());
}

CCNodeClass* CCLReader::GetRootNode() const
{
    CCLReaderGlobal* global = GetReaderGlobal();
    return global ? global->GetRootNode() : nullptr;
}

CCLReader* CCLReader::CreateOutterReader()
{
    CCLReaderGlobal* global = GetReaderGlobal();
    // Both branches yield a reference owned here, a copy or a new state, so the single release
    // after Create is right for either. Create has to come first, as the reader must hold its own
    // reference by then.
    CCLReaderGlobal* copy = global ? static_cast<CCLReaderGlobal*>(global->copy()) : newDefaultGlobal();
    CCLReader* reader = Create(copy);
    copy->release();
    return reader;
}

CCLReader* CCLReader::CreateInnerReader()
{
    CCLReader* reader = CreateOutterReader();
    // Sharing follows the copy because copying a state carries over the library alone. A null
    // state on this side is accepted and shares nothing.
    reader->GetReaderGlobal()->ShareEmbedNodeClass(GetReaderGlobal());
    return reader;
}

// ------------------------------------------------------------ elements

CCXmlElemParser* CCLRootElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "UI") {
        return nullptr;
    }
    CCLUIElemParser* parser = new CCLUIElemParser();
    parser->autorelease();
    return parser;
}

void CCLUIElemParser::ParseProp(CCProp& prop) {}

CCXmlElemParser* CCLUIElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Embed") {
        CCLEmbedElemParser* parser = new CCLEmbedElemParser();
        parser->autorelease();
        return parser;
    }
    CCLReaderGlobal* global = dynamic_cast<CCLReaderGlobal*>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    // The root is taken when the child ends, because its parser, which holds the prototype, is
    // only being created now.
    SetEndChildHandler(endchildelement_selector(CCLUIElemParser::EndChildNodeElement));
    return global->CreateNodeElemParser(name);
}

void CCLUIElemParser::EndChildNodeElement(const std::string& name, CCXmlElemParser* child)
{
    CCLReaderGlobal* global = dynamic_cast<CCLReaderGlobal*>(GetGlobal());
    CCLNodeElemParser* nodeParser = dynamic_cast<CCLNodeElemParser*>(child);
    if (!global || !nodeParser) {
        return;
    }
    if (global->GetRootNode()) {
        // The first root stays; reading goes on.
        CCLog("a UI has only one root element; the later ones are ignored");
        return;
    }
    // If the parser has no prototype the root stays null, and the next node element can still take
    // the place.
    global->SetRootNode(nodeParser->GetNodeClass());
}

// Registers the inner layout's root under each of the two attributes that is set: with a name but
// no id it can be found by name and no prop is made. An inner layout without a root registers
// nothing.
void CCLEmbedElemParser::EndElement()
{
    CCLReaderGlobal* global = dynamic_cast<CCLReaderGlobal*>(GetGlobal());
    CCNodeClass* cls = m_pInnerReader ? m_pInnerReader->GetRootNode() : nullptr;
    if (cls && global) {
        if (!m_strName.empty()) {
            global->AddEmbedNodeClass(m_strName, cls);
        }
        if (!m_strId.empty()) {
            global->BindEmbedClass(m_strId, cls);
        }
    }
    // Released last, as the inner reader's state holds a reference to the class while it is handed
    // on above.
    CC_SAFE_RELEASE_NULL(m_pInnerReader);
}

} // namespace extension
} // namespace stage2d
