#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCOBJECTREF_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCOBJECTREF_H

#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

// Keeps one object retained, for handing objects that are not nodes (an
// embedded prototype, say) to scripts.
class CCObjectRef : public CCObject {
public:
    explicit CCObjectRef(CCObject* object = nullptr);
    virtual ~CCObjectRef();

    CCObject* GetObject() const { return m_pObject; }
    // Safe with the object already held.
    void ResetObject(CCObject* object);

private:
    CCObject* m_pObject;
};

} // namespace extension
} // namespace stage2d

#endif
