#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCASUPPORT_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCASUPPORT_H

// Small helpers the time-line plug-ins share.

#include <utility>

#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

// A new autoreleased object.
template <class T, class... Args>
T* CCACreate(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    object->autorelease();
    return object;
}

// A plug-in that meets a value, node or state it cannot use says so in the
// log and leaves things as they are: an authored file with a mistake must
// not stop the frame loop.
inline void CCAReportFault(const char* msg)
{
    CCLog("Assert failed: %s", msg);
}

} // namespace extension
} // namespace stage2d

#endif
