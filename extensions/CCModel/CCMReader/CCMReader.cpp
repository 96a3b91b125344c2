/*
 * Turns a model file into a tree of model classes, with one parser object for each open element. A
 * parser answers a child element with the parser for it and, where the child yields a class, sets
 * an end handler that collects the class once the child is complete. The first model under "Root"
 * ends up in the global, where the reader finds it; nested models and components are added to the
 * model class around them. Component elements are left to the parsers of the library, and
 * "inherit" brings in a base class through the model manager while the read is still going on.
 */
#include "CCModel/CCMReader/CCMReader.h"

#include "CCModel/CCModel.h"
#include "CCModel/CCModelManager.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ global

CCMReaderGlobal::CCMReaderGlobal(CCXmlElemParserLibrary* library)
    : m_pComponentLibrary(library), m_pRootModelClass(nullptr)
{
    CC_SAFE_RETAIN(m_pComponentLibrary);
}

CCMReaderGlobal::~CCMReaderGlobal()
{
    CC_SAFE_RELEASE(m_pComponentLibrary);
    CC_SAFE_RELEASE(m_pRootModelClass);
}

CCObject* CCMReaderGlobal::copyWithZone(CCZone* pZone)
{
    // A zone that carries an object asks for that one to be filled, as a derived class's copy
    // would; otherwise a new global is made and the caller owns it.
    CCMReaderGlobal* copy = pZone ? dynamic_cast<CCMReaderGlobal*>(pZone->m_pCopyObject) : nullptr;
    if (!copy) {
        return new CCMReaderGlobal(m_pComponentLibrary);
    }
    // Retained before the release, as both globals may hold the same library, and releasing first
    // could destroy it.
    CC_SAFE_RETAIN(m_pComponentLibrary);
    CC_SAFE_RELEASE(copy->m_pComponentLibrary);
    copy->m_pComponentLibrary = m_pComponentLibrary;
    return copy;
}

CCXmlElemParser* CCMReaderGlobal::CreateComponentElemParser(const std::string& name)
{
    return m_pComponentLibrary ? m_pComponentLibrary->CreateElemParser(name) : nullptr;
}

void CCMReaderGlobal::SetRootModelClass(CCModelClass* cls)
{
    // The same order makes it harmless to set the class that is already held.
    CC_SAFE_RETAIN(cls);
    CC_SAFE_RELEASE(m_pRootModelClass);
    m_pRootModelClass = cls;
}

// ------------------------------------------------------------ reader

namespace {

CCMRootElemParser* createRootParser()
{
    CCMRootElemParser* root = new CCMRootElemParser();
    root->autorelease();
    return root;
}

// Arguments go by value, which suits the pointers and enum values passed here. The parser comes
// back autoreleased, so whoever keeps it has to retain it.
template <class Parser, class... Args>
Parser* createParser(Args... args)
{
    Parser* parser = new Parser(args...);
    parser->autorelease();
    return parser;
}

} // namespace

CCMReader::CCMReader(CCMReaderGlobal* global)
    : CCXmlDocParser(createRootParser(), global ? global : new CCMReaderGlobal(nullptr))
{
    if (!global) {
        // The base holds the one reference the reader needs.
        GetGlobal()->release();
    }
}

CCMReader::~CCMReader() {}

CCMReader* CCMReader::Create(CCMReaderGlobal* global)
{
    CCMReader* reader = new CCMReader(global);
    reader->autorelease();
    return reader;
}

CCMReaderGlobal* CCMReader::GetReaderGlobal() const
{
    // Null when the global is of another type, which the callers check for.
    return dynamic_cast<CCMReaderGlobal*>(GetGlobal());
}

CCModelClass* CCMReader::GetRootModelClass() const
{
    CCMReaderGlobal* global = GetReaderGlobal();
    return global ? global->GetRootModelClass() : nullptr;
}

CCMReader* CCMReader::CreateOutterReader()
{
    // The root class is not copied. Were it carried over, the first model of the new file would
    // count as a later one in EndModelElement and be dropped.
    CCMReaderGlobal* global = GetReaderGlobal();
    CCMReaderGlobal* copy =
        global ? static_cast<CCMReaderGlobal*>(global->copy()) : new CCMReaderGlobal(nullptr);
    CCMReader* reader = Create(copy);
    // Both copy() and new give an owned reference; it is given up once the reader holds its own.
    copy->release();
    return reader;
}

// ------------------------------------------------------------ structure

CCXmlElemParser* CCMRootElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    return name == "Root" ? createParser<CCMRootRootElemParser>() : nullptr;
}

// Empty on purpose of the override: attributes of "Root" do not reach the base parser.
void CCMRootRootElemParser::ParseProp(CCProp& prop) {}

CCXmlElemParser* CCMRootRootElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Model") {
        return nullptr;
    }
    // Set before the child parser is handed out, so the finished "Model" comes back to
    // EndModelElement.
    SetEndChildHandler(endchildelement_selector(CCMRootRootElemParser::EndModelElement));
    return createParser<CCMModelElemParser>();
}

void CCMRootRootElemParser::EndModelElement(const std::string& name, CCXmlElemParser* child)
{
    CCMReaderGlobal* global = dynamic_cast<CCMReaderGlobal*>(GetGlobal());
    // The cast rests on StartChildElement, which gives out no other kind of parser.
    CCMModelElemParser* model = static_cast<CCMModelElemParser*>(child);
    // Later models of the file are read and dropped.
    if (global && !global->GetRootModelClass()) {
        // The global retains the class, which therefore outlives the parser that made it.
        global->SetRootModelClass(model->GetModelClass());
    }
}

CCMModelElemParser::CCMModelElemParser() : m_pModelClass(nullptr) {}

CCMModelElemParser::~CCMModelElemParser()
{
    CC_SAFE_RELEASE(m_pModelClass);
}

void CCMModelElemParser::StartElement(CCPropList& props)
{
    CC_SAFE_RELEASE(m_pModelClass);
    // The parser owns the reference from new. The class has to exist before the base call below,
    // since that reads the attributes and ParseProp writes them straight into it.
    m_pModelClass = new CCModelClass();
    CCXmlElemParser::StartElement(props);
}

void CCMModelElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "name") {
        m_pModelClass->SetName(prop.m_strValue);
    } else if (prop.m_strName == "inherit") {
        CCXmlParseGlobal* global = GetGlobal();
        const std::string path = global ? global->TranslatePath(prop.m_strValue) : prop.m_strValue;
        // When no base class comes back, the model is still read, just without inheritance.
        if (CCModelClass* base = CCModelManager::SharedManager()->CreateModelClass(path, nullptr)) {
            m_pModelClass->SetInherit(base);
        }
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCMModelElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // The group parsers get this model class itself and fill it directly, so no end handler is
    // needed here.
    if (name == "Components") {
        return createParser<CCMModelComponentsElemParser>(m_pModelClass, EComponentGroup_Components);
    }
    if (name == "Params") {
        return createParser<CCMModelParamsElemParser>(m_pModelClass);
    }
    if (name == "Childs") {
        return createParser<CCMModelChildsElemParser>(m_pModelClass);
    }
    return nullptr;
}

CCMModelComponentsElemParser::CCMModelComponentsElemParser(CCModelClass* cls, EModelComponentGroup group)
    : m_pModelClass(cls), m_eGroup(group)
{
    CC_SAFE_RETAIN(m_pModelClass);
}

CCMModelComponentsElemParser::~CCMModelComponentsElemParser()
{
    CC_SAFE_RELEASE(m_pModelClass);
}

CCXmlElemParser* CCMModelComponentsElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCMReaderGlobal* global = dynamic_cast<CCMReaderGlobal*>(GetGlobal());
    CCXmlElemParser* parser = global ? global->CreateComponentElemParser(name) : nullptr;
    // No parser comes back without a global, without a library or for a name the library does not
    // know; the handler is then left unset.
    if (parser) {
        SetEndChildHandler(endchildelement_selector(CCMModelComponentsElemParser::EndComponentElement));
    }
    return parser;
}

void CCMModelComponentsElemParser::EndComponentElement(const std::string& name, CCXmlElemParser* child)
{
    // The library decides the parser's type, so it is checked here; a parser that is not a
    // component parser, or has no class, adds nothing.
    CCMModelComponentElemParser* component = dynamic_cast<CCMModelComponentElemParser*>(child);
    CCModelComponentClass* cls = component ? component->GetComponentClass() : nullptr;
    if (!cls || !m_pModelClass) {
        return;
    }
    // The name serves as the key and is final only now, when the attributes of the element have
    // been read.
    if (m_eGroup == EComponentGroup_Components) {
        m_pModelClass->AddComponent(cls->GetName(), cls);
    } else {
        m_pModelClass->AddComponentParam(cls->GetName(), cls);
    }
}

CCMModelChildsElemParser::CCMModelChildsElemParser(CCModelClass* cls) : m_pModelClass(cls)
{
    CC_SAFE_RETAIN(m_pModelClass);
}

CCMModelChildsElemParser::~CCMModelChildsElemParser()
{
    CC_SAFE_RELEASE(m_pModelClass);
}

CCXmlElemParser* CCMModelChildsElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Model") {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCMModelChildsElemParser::EndModelElement));
    // The same parser as for the outer model, so a child can have components, params and children
    // of its own.
    return createParser<CCMModelElemParser>();
}

void CCMModelChildsElemParser::EndModelElement(const std::string& name, CCXmlElemParser* child)
{
    CCModelClass* cls = static_cast<CCMModelElemParser*>(child)->GetModelClass();
    if (cls && m_pModelClass) {
        // The model class is shared with the enclosing "Model" parser, so the child appears there
        // at once.
        m_pModelClass->AddChild(cls->GetName(), cls);
    }
}

// ------------------------------------------------------------ components

CCMModelComponentElemParser::CCMModelComponentElemParser() : m_pComponentClass(nullptr) {}

CCMModelComponentElemParser::~CCMModelComponentElemParser()
{
    CC_SAFE_RELEASE(m_pComponentClass);
}

void CCMModelComponentElemParser::StartElement(CCPropList& props)
{
    CCModelComponentClass* cls = CreateComponentClass();
    // CreateComponentClass gives an autoreleased object, so the parser takes its own reference.
    // This precedes the base call because derived parsers set attributes directly on the class.
    CC_SAFE_RETAIN(cls);
    CC_SAFE_RELEASE(m_pComponentClass);
    m_pComponentClass = cls;
    CCXmlElemParser::StartElement(props);
}

void CCMModelComponentElemParser::ParseProp(CCProp& prop)
{
    // Derived parsers pass on the attributes they do not handle themselves, as
    // CCMUIComponentElemParser does with all but "type", so "name" works for them too.
    if (prop.m_strName == "name" && m_pComponentClass) {
        m_pComponentClass->SetName(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
