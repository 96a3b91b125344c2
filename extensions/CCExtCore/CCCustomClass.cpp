#include "CCExtCore/CCCustomClass.h"

#include "CCExtCore/CCScriptBind.h"
#include "cocoa/CCArray.h"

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
        props = CCArray::create();
        props->retain();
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
    ApplyPropList(props, instance, param);
}

} // namespace extension
} // namespace stage2d
