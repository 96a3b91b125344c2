#include "cocoa/CCDataVisitor.h"

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Until a visitor says otherwise, every kind is visited as a plain object.
// The casts are safe: every visited class derives from CCObject, and the
// complete types are only needed for the conversion below.
#define STAGE2D_VISIT_AS_OBJECT(T) \
    void CCDataVisitor::visit(const T* p) { visitObject(reinterpret_cast<const CCObject*>(p)); }

STAGE2D_VISIT_AS_OBJECT(CCBool)
STAGE2D_VISIT_AS_OBJECT(CCInteger)
STAGE2D_VISIT_AS_OBJECT(CCFloat)
STAGE2D_VISIT_AS_OBJECT(CCDouble)
STAGE2D_VISIT_AS_OBJECT(CCString)
STAGE2D_VISIT_AS_OBJECT(CCArray)
STAGE2D_VISIT_AS_OBJECT(CCDictionary)
STAGE2D_VISIT_AS_OBJECT(CCSet)

#undef STAGE2D_VISIT_AS_OBJECT

NS_CC_END
