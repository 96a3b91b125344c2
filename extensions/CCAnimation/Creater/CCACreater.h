#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACREATER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACREATER_H

#include <cstdint>
#include <string>

#include "CCExtCore/CCCustomClass.h"
#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCABinder;
class CCATimeLine;

// Makes an object that exists while its time line runs: made on entry,
// disposed of on exit.
class CCACreater : public CCObject {
public:
    CCACreater();
    virtual ~CCACreater();

    virtual CCObject* GetCreatedObject() = 0;
    virtual void CreateObject() {}
    virtual void DestroyObject() {}
    virtual void Cleanup() {}

    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    // The created object becomes the time line's bound object.
    void SetBinded(bool binded) { m_bBinded = binded; }
    bool IsBinded() const { return m_bBinded; }

    // Written by the owning time line only (adding sets it, removing clears
    // it); not retained.
    void SetTimeLine(CCATimeLine* timeLine) { m_pTimeLine = timeLine; }
    CCATimeLine* GetTimeLine() const { return m_pTimeLine; }

protected:
    // With the bind flag set: makes the binder the time line's, unless the
    // time line has one already (then `refusal` is logged and that one
    // stays).
    void InstallBinder(CCABinder* binder, const char* refusal);
    // Clears the time line's binder only when it is still the one this
    // creater installed: a binder given from outside (a line played on a
    // node) stays for the next loop.
    void ClearInstalledBinder();

    std::string m_strName;
    CCATimeLine* m_pTimeLine;
    bool m_bBinded;
    // Retained while installed.
    CCABinder* m_pInstalledBinder;
};

// The prototype of a creater; with an id each instance becomes that member
// of the time line's script object.
class CCACreaterClass : public CCCustomClass {
public:
    typedef CCSetterProp<CCACreater, std::string, const std::string&, &CCACreater::SetName> NameProp;
    typedef CCSetterProp<CCACreater, bool, bool, &CCACreater::SetBinded> BindedProp;

    CCACreaterClass();
    virtual ~CCACreaterClass();

    // Only the concrete classes can be instanced.
    virtual const char* GetClassType() const override;
    virtual CCObject* CreateInstance(CCObject* param) override;
    // A new autoreleased creater.
    virtual CCACreater* CreateCreater() = 0;
    // The layout nodes one creater makes while its time line runs; none but
    // a node creater's.
    virtual uint64_t GetInstanceNodeCount() { return 0; }

    void AddProp(CCCustomProp* prop);
    void AddNameProp(const std::string& name);
    void AddBindedProp(bool binded);
    void SetId(const std::string& id) { m_strId = id; }
    const std::string& GetId() const { return m_strId; }

protected:
    std::string m_strId;
    CCArray* m_pProps;
};

// Base of the creater elements inside "Creaters": "name", "bind", "id".
class CCACreaterElemParser : public CCXmlElemParser {
public:
    CCACreaterElemParser();
    virtual ~CCACreaterElemParser();

    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    // A new autoreleased class of the element's kind.
    virtual CCACreaterClass* CreateCreaterClass() = 0;

    CCACreaterClass* GetCreaterClass() const { return m_pCreaterClass; }

protected:
    CCACreaterClass* m_pCreaterClass;
};

} // namespace extension
} // namespace stage2d

#endif
