#ifndef STAGE2D_PLATFORM_CCTYPEINFO_H
#define STAGE2D_PLATFORM_CCTYPEINFO_H

#include <typeinfo>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// 32-bit hash of a text, case-folded: h := (h * 16777619) ^ toupper(c), from 0.
unsigned int getHashCodeByString(const char* key);

// Classes that identify themselves by a hash of their type name.
class CC_DLL TypeInfo {
public:
    virtual long getClassTypeInfo() = 0;
    virtual ~TypeInfo() {}
};

// The id of class T: the hash of its run-time type name, computed once.
template <class T>
long classTypeInfoOf()
{
    static const long id = static_cast<long>(getHashCodeByString(typeid(T).name()));
    return id;
}

NS_CC_END

#endif
