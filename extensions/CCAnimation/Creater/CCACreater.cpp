/*
 * Ties the object a creater makes to its time line's binder, and builds creaters from parsed
 * attributes. InstallBinder and ClearInstalledBinder work as a pair through m_pInstalledBinder,
 * which remembers what this creater set. On the prototype side, the element parser fills a class
 * with props, and CreateInstance applies them to each new creater.
 */
#include "CCAnimation/Creater/CCACreater.h"

#include "CCAnimation/Binder/CCABinder.h"
#include "CCAnimation/CCATimeLine.h"
#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

CCACreater::CCACreater() : m_pTimeLine(nullptr), m_bBinded(false), m_pInstalledBinder(nullptr) {}

CCACreater::~CCACreater()
{
    CC_SAFE_RELEASE(m_pInstalledBinder);
}

void CCACreater::InstallBinder(CCABinder* binder, const char* refusal)
{
    if (!m_bBinded || !m_pTimeLine || !binder) {
        return;
    }
    if (m_pTimeLine->GetBinder()) {
        CCLog("%s", refusal);
        return;
    }
    m_pTimeLine->SetBinder(binder);
    // Retained before the old one is released, so being given the same binder again cannot free
    // it.
    CC_SAFE_RETAIN(binder);
    CC_SAFE_RELEASE(m_pInstalledBinder);
    m_pInstalledBinder = binder;
}

void CCACreater::ClearInstalledBinder()
{
    if (!m_pInstalledBinder) {
        return;
    }
    // Comparing pointers is enough: the reference held here keeps the address from being reused by
    // another binder.
    if (m_pTimeLine && m_pTimeLine->GetBinder() == m_pInstalledBinder) {
        m_pTimeLine->SetBinder(nullptr);
    }
    CC_SAFE_RELEASE_NULL(m_pInstalledBinder);
}

CCACreaterClass::CCACreaterClass() : m_pProps(nullptr) {}

CCACreaterClass::~CCACreaterClass()
{
    CC_SAFE_RELEASE(m_pProps);
}

const char* CCACreaterClass::GetClassType() const
{
    CCScriptAssert(false, "Can not instance CCACreater");
    return "CCACreater";
}

CCObject* CCACreaterClass::CreateInstance(CCObject* param)
{
    // A null creater skips the binding and the props, and null is returned.
    CCACreater* creater = CreateCreater();
    if (creater) {
        BindMemberAndApply(creater, param, m_strId, GetClassType(), m_pProps);
    }
    return creater;
}

void CCACreaterClass::AddProp(CCCustomProp* prop)
{
    AppendProp(m_pProps, prop);
}

void CCACreaterClass::AddNameProp(const std::string& name)
{
    NameProp* prop = new NameProp(name);
    prop->autorelease();
    AddProp(prop);
}

void CCACreaterClass::AddBindedProp(bool binded)
{
    BindedProp* prop = new BindedProp(binded);
    prop->autorelease();
    AddProp(prop);
}

CCACreaterElemParser::CCACreaterElemParser() : m_pCreaterClass(nullptr) {}

CCACreaterElemParser::~CCACreaterElemParser()
{
    CC_SAFE_RELEASE(m_pCreaterClass);
}

void CCACreaterElemParser::StartElement(CCPropList& props)
{
    CC_SAFE_RELEASE(m_pCreaterClass);
    // The class is in place before the base handles the attribute list, because ParseProp writes
    // into it.
    m_pCreaterClass = CreateCreaterClass();
    CC_SAFE_RETAIN(m_pCreaterClass);
    CCXmlElemParser::StartElement(props);
}

void CCACreaterElemParser::ParseProp(CCProp& prop)
{
    if (!m_pCreaterClass) {
        CCXmlElemParser::ParseProp(prop);
        return;
    }
    if (prop.m_strName == "name") {
        m_pCreaterClass->AddNameProp(prop.m_strValue);
    } else if (prop.m_strName == "bind") {
        m_pCreaterClass->AddBindedProp(prop.m_strValue == "true");
    } else if (prop.m_strName == "id") {
        // The id is no prop: it stays on the class, and CreateInstance passes it on when it binds
        // the member.
        m_pCreaterClass->SetId(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
