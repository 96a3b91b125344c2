#ifndef STAGE2D_PLATFORM_LINUX_CCLAZYLIBRARY_H
#define STAGE2D_PLATFORM_LINUX_CCLAZYLIBRARY_H

#include <mutex>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// A shared library opened on the program's first call into it instead of by
// the dynamic loader at start: a library that, with what it pulls in, costs
// the start more than a game needs before its first frame (the HTTP and the
// audio libraries). Its entries are looked up by name; when it cannot be
// opened, that is logged once with what fails without it, and every entry
// is null. Safe to use from any thread; meant to be a static object.
class CC_DLL CCLazyLibrary {
public:
    // `soname` as dlopen takes it (with the major version); `withoutIt`
    // completes the log line ("HTTP transfers fail"); null for a library
    // whose absence costs nothing, which is then not logged.
    constexpr CCLazyLibrary(const char* soname, const char* withoutIt)
        : m_soname(soname)
        , m_withoutIt(withoutIt)
    {
    }
    CCLazyLibrary(const CCLazyLibrary&) = delete;
    CCLazyLibrary& operator=(const CCLazyLibrary&) = delete;

    // The entry `name`, or null without the library or the entry.
    void* symbol(const char* name);
    template <typename Function>
    Function entry(const char* name)
    {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    const char* m_soname;
    const char* m_withoutIt;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

NS_CC_END

#endif
