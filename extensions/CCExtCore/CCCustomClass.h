#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCCUSTOMCLASS_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCCUSTOMCLASS_H

#include "cocoa/CCObject.h"

namespace stage2d {

class CCArray;

namespace extension {

// One setting of a prototype: immutable once made, applied to any number of
// instances.
class CCCustomProp : public CCObject {
public:
    // `param` is what the prototype's CreateInstance was given.
    virtual void Apply(CCObject* target, CCObject* param) = 0;
};

// A prototype built by a reader: it makes configured instances on request.
class CCCustomClass : public CCObject {
public:
    // The class of the instances, which is also their script type name.
    virtual const char* GetClassType() const = 0;
    // A new autoreleased, configured instance.
    virtual CCObject* CreateInstance(CCObject* param) = 0;

    // Applies every CCCustomProp of the array in index order; null or empty
    // does nothing.
    static void ApplyPropList(CCArray* props, CCObject* target, CCObject* param);
};

} // namespace extension
} // namespace stage2d

#endif
