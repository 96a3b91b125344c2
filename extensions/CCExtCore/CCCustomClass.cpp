#include "CCExtCore/CCCustomClass.h"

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

} // namespace extension
} // namespace stage2d
