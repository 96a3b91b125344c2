/*
 * Builds affecters from animation file elements: the parser makes a class and fills in its id and
 * props, and CreateInstance later turns that class into affecters.
 */
#include "CCAnimation/Affecter/CCAAffecter.h"

#include "cocoa/CCArray.h"

namespace stage2d {
namespace extension {

CCAAffecterClass::CCAAffecterClass() : m_pProps(nullptr) {}

CCAAffecterClass::~CCAAffecterClass()
{
    CC_SAFE_RELEASE(m_pProps);
}

void CCAAffecterClass::AddProp(CCCustomProp* prop)
{
    AppendProp(m_pProps, prop);
}

CCObject* CCAAffecterClass::CreateInstance(CCObject* param)
{
    CCAAffecter* affecter = CreateAffecter();
    if (affecter) {
        BindMemberAndApply(affecter, param, m_strId, GetClassType(), m_pProps);
    }
    return affecter;
}

CCAAffecterElemParser::CCAAffecterElemParser() : m_pAffecterClass(nullptr) {}

CCAAffecterElemParser::~CCAAffecterElemParser()
{
    CC_SAFE_RELEASE(m_pAffecterClass);
}

void CCAAffecterElemParser::StartElement(CCPropList& props)
{
    // The previous element's class is let go and the new one retained, since it arrives
    // autoreleased. It has to be in place before the base call, as ParseProp writes into it.
    CC_SAFE_RELEASE(m_pAffecterClass);
    m_pAffecterClass = CreateAffecterClass();
    CC_SAFE_RETAIN(m_pAffecterClass);
    CCXmlElemParser::StartElement(props);
}

void CCAAffecterElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "id") {
        if (m_pAffecterClass) {
            m_pAffecterClass->SetId(prop.m_strValue);
        }
        return;
    }
    CCXmlElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
