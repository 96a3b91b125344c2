/*
 * Builds binders from elements: the parser makes a class, attributes become props on it, and
 * CreateInstance applies those props to a new binder.
 */
#include "CCAnimation/Binder/CCABinder.h"

#include "cocoa/CCArray.h"

namespace stage2d {
namespace extension {

CCABinderClass::CCABinderClass() : m_pProps(nullptr) {}

CCABinderClass::~CCABinderClass()
{
    CC_SAFE_RELEASE(m_pProps);
}

void CCABinderClass::AddProp(CCCustomProp* prop)
{
    AppendProp(m_pProps, prop);
}

CCObject* CCABinderClass::CreateInstance(CCObject* param)
{
    CCABinder* binder = CreateBinder();
    if (binder) {
        ApplyPropList(m_pProps, binder, nullptr);
    }
    return binder;
}

CCABinderElemParser::CCABinderElemParser() : m_pBinderClass(nullptr) {}

CCABinderElemParser::~CCABinderElemParser()
{
    CC_SAFE_RELEASE(m_pBinderClass);
}

void CCABinderElemParser::StartElement(CCPropList& props)
{
    // The new class is in place, and retained, before the base call, because a subclass's
    // ParseProp adds its props to it.
    CC_SAFE_RELEASE(m_pBinderClass);
    m_pBinderClass = CreateBinderClass();
    CC_SAFE_RETAIN(m_pBinderClass);
    CCXmlElemParser::StartElement(props);
}

} // namespace extension
} // namespace stage2d
