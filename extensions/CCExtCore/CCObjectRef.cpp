/*
 * Holds one reference to an object until it is replaced or the holder dies.
 */
#include "CCExtCore/CCObjectRef.h"

namespace stage2d {
namespace extension {

CCObjectRef::CCObjectRef(CCObject* object) : m_pObject(object)
{
    CC_SAFE_RETAIN(m_pObject);
}

CCObjectRef::~CCObjectRef()
{
    CC_SAFE_RELEASE(m_pObject);
}

void CCObjectRef::ResetObject(CCObject* object)
{
    // Retained first, so resetting to the held object cannot destroy it.
    CC_SAFE_RETAIN(object);
    CC_SAFE_RELEASE(m_pObject);
    m_pObject = object;
}

} // namespace extension
} // namespace stage2d
