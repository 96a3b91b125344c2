/*
 * Finishes the instances that prototypes create: binds the instance to a script member when there
 * is one, then lets the props in the list change it. A null list stands for an empty one, so a
 * list is made only once there is an entry to hold. Embedded prototypes reach scripts through the
 * same kind of binding.
 */
#include "CCExtCore/CCCustomClass.h"

#include <algorithm>

#include "CCExtCore/CCObjectRef.h"
#include "CCExtCore/CCScriptBind.h"
#include "platform/CCCommon.h"
#include "cocoa/CCArray.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

void CCCustomClass::ApplyPropList(CCArray* props, CCObject* target, CCObject* param)
{
    if (!props) {
        return;
    }
    for (unsigned int i = 0; i < props->count(); ++i) {
        if (CCCustomProp* prop = dynamic_cast<CCCustomProp*>(props->objectAtIndex(i))) {
            prop->Apply(target, param);
        }
    }
}

void CCCustomClass::AppendProp(CCArray*& props, CCObject* prop)
{
    if (!prop) {
        return;
    }
    if (!props) {
        // Room for the few props an element usually sets.
        props = new CCArray(4);
    }
    props->addObject(prop);
}

void CCCustomClass::BindMemberAndApply(CCObject* instance, CCObject* param, const std::string& id,
                                       const char* typeName, CCArray* props)
{
    if (!id.empty()) {
        if (CCScriptBind* bind = dynamic_cast<CCScriptBind*>(param)) {
            bind->BindMember(id, instance, typeName);
        }
    }
    // A missing binding or an empty id skips only the member; the props still run.
    ApplyPropList(props, instance, param);
}

CCEmbedClassPropBase::CCEmbedClassPropBase(const std::string& name, CCCustomClass* embedClass)
    : m_strName(name), m_pEmbedClass(embedClass)
{
    CC_SAFE_RETAIN(m_pEmbedClass);
}

CCEmbedClassPropBase::~CCEmbedClassPropBase()
{
    CC_SAFE_RELEASE(m_pEmbedClass);
}

void CCEmbedClassPropBase::BindEmbedClass(CCScriptBind* bind, const char* typeName, const char* noBindLog)
{
    if (!bind) {
        CCLog(noBindLog, m_strName.c_str());
        return;
    }
    if (!m_pEmbedClass) {
        return;
    }
    bind->BindMember(m_strName, m_pEmbedClass, typeName);
    // The wrapper is not released here, since its first reference now belongs to the script side.
    bind->BindMemberAndTakeOwner("ref_" + m_strName, new CCObjectRef(m_pEmbedClass), "CCObjectRef");
}

bool CCPrototypeDepth::Link(const CCPrototypeDepth& part)
{
    // A part at kPrototypeMaxDepth - 1 puts the owner exactly at the limit and is linked; one
    // level more marks the owner too deep. Later shallow links cannot undo that, because the depth
    // below only grows through max.
    if (part.TooDeep() || part.m_nDepth + 1 > kPrototypeMaxDepth) {
        m_nDepth = kPrototypeMaxDepth + 1;
        return false;
    }
    m_nDepth = std::max(m_nDepth, part.m_nDepth + 1);
    return true;
}

bool CCPrototypeDepth::TooDeep() const
{
    return m_nDepth > kPrototypeMaxDepth;
}

} // namespace extension
} // namespace stage2d
