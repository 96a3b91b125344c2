#ifndef STAGE2D_EXTENSIONS_CCMODEL_CCMREADER_CCMREADER_H
#define STAGE2D_EXTENSIONS_CCMODEL_CCMREADER_CCMREADER_H

// The model file reader: a document "Root" holding "Model" elements, the
// first of which is the file's model class. A "Model" holds "Components",
// "Params" (component elements, read by the parsers of the component
// library) and "Childs" (nested "Model" elements).

#include <string>

#include "CCXmlParser/CCXmlDocParser.h"

namespace stage2d {
namespace extension {

class CCModelClass;
class CCModelComponentClass;

// The state of one model read: the component library and the root class.
class CCMReaderGlobal : public CCXmlParseGlobal {
public:
    // The library is retained; null knows no component.
    explicit CCMReaderGlobal(CCXmlElemParserLibrary* library);
    virtual ~CCMReaderGlobal();

    // The same library, nothing else.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    // A new parser for a component element of that name, or null.
    CCXmlElemParser* CreateComponentElemParser(const std::string& name);
    CCXmlElemParserLibrary* GetComponentLibrary() const { return m_pComponentLibrary; }

    void SetRootModelClass(CCModelClass* cls);
    CCModelClass* GetRootModelClass() const { return m_pRootModelClass; }

private:
    CCXmlElemParserLibrary* m_pComponentLibrary;
    CCModelClass* m_pRootModelClass;
};

class CCMReader : public CCXmlDocParser {
public:
    // Null: a new state with no component library.
    explicit CCMReader(CCMReaderGlobal* global);
    virtual ~CCMReader();

    static CCMReader* Create(CCMReaderGlobal* global);

    CCMReaderGlobal* GetReaderGlobal() const;
    CCModelClass* GetRootModelClass() const;
    // For another file: the same library, fresh state.
    CCMReader* CreateOutterReader();
};

// The bottom of the parser stack: accepts "Root".
class CCMRootElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// "Root": any attribute is ignored; the first "Model" child is the file's
// class.
class CCMRootRootElemParser : public CCXmlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndModelElement(const std::string& name, CCXmlElemParser* child);
};

// "Model": "name" and "inherit" (a model file, loaded at once through the
// manager), children "Components", "Params" and "Childs".
class CCMModelElemParser : public CCXmlElemParser {
public:
    CCMModelElemParser();
    virtual ~CCMModelElemParser();

    // Makes the class, then reads the attributes.
    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    CCModelClass* GetModelClass() const { return m_pModelClass; }

private:
    CCModelClass* m_pModelClass;
};

// What a group element does with each finished component class.
enum EModelComponentGroup { EComponentGroup_Components, EComponentGroup_Params };

// "Components" or "Params": every child is a component element.
class CCMModelComponentsElemParser : public CCXmlElemParser {
public:
    CCMModelComponentsElemParser(CCModelClass* cls, EModelComponentGroup group);
    virtual ~CCMModelComponentsElemParser();

    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndComponentElement(const std::string& name, CCXmlElemParser* child);

private:
    CCModelClass* m_pModelClass;
    EModelComponentGroup m_eGroup;
};

// "Params", as named by the model files.
class CCMModelParamsElemParser : public CCMModelComponentsElemParser {
public:
    explicit CCMModelParamsElemParser(CCModelClass* cls) : CCMModelComponentsElemParser(cls, EComponentGroup_Params) {}
};

// "Childs": every child is a "Model", added under its name.
class CCMModelChildsElemParser : public CCXmlElemParser {
public:
    explicit CCMModelChildsElemParser(CCModelClass* cls);
    virtual ~CCMModelChildsElemParser();

    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndModelElement(const std::string& name, CCXmlElemParser* child);

private:
    CCModelClass* m_pModelClass;
};

// The base of component elements: makes the component class, then reads
// the attributes; "name" names the component.
class CCMModelComponentElemParser : public CCXmlElemParser {
public:
    CCMModelComponentElemParser();
    virtual ~CCMModelComponentElemParser();

    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    // A new autoreleased component class of the element's kind.
    virtual CCModelComponentClass* CreateComponentClass() = 0;

    CCModelComponentClass* GetComponentClass() const { return m_pComponentClass; }

protected:
    template <class T>
    T* GetComponentClassAs() const
    {
        return static_cast<T*>(m_pComponentClass);
    }

private:
    CCModelComponentClass* m_pComponentClass;
};

} // namespace extension
} // namespace stage2d

#endif
