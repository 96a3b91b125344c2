#ifndef STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABINDER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABINDER_H

#include "CCExtCore/CCCustomClass.h"
#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCATimeLine;

// Ties a time line to the object it animates. Time lines find binders by
// type name (each class gives its own constant), looking up their parents.
class CCABinder : public CCObject {
public:
    virtual const char* GetType() const = 0;
    virtual void SetBindObject(CCObject* object) = 0;
    virtual CCObject* GetBindObject() = 0;
    // The time line enters or leaves.
    virtual void Bind(CCATimeLine* timeLine) {}
    virtual void Unbind(CCATimeLine* timeLine) {}
};

// The prototype of a binder. Binders are never script members, so the
// instancing parameter is not used.
class CCABinderClass : public CCCustomClass {
public:
    CCABinderClass();
    virtual ~CCABinderClass();

    // A new autoreleased binder.
    virtual CCABinder* CreateBinder() = 0;
    virtual CCObject* CreateInstance(CCObject* param) override;

    void AddProp(CCCustomProp* prop);

protected:
    CCArray* m_pProps;
};

// Base of the binder elements inside "Binder".
class CCABinderElemParser : public CCXmlElemParser {
public:
    CCABinderElemParser();
    virtual ~CCABinderElemParser();

    virtual void StartElement(CCPropList& props) override;
    // A new autoreleased class of the element's kind.
    virtual CCABinderClass* CreateBinderClass() = 0;

    CCABinderClass* GetBinderClass() const { return m_pBinderClass; }

protected:
    CCABinderClass* m_pBinderClass;
};

} // namespace extension
} // namespace stage2d

#endif
