#ifndef STAGE2D_PLATFORM_LINUX_CCLAZYLIBRARY_H
#define STAGE2D_PLATFORM_LINUX_CCLAZYLIBRARY_H

#include <atomic>
#include <mutex>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// A shared library opened on the program's first call into it instead of by
// the dynamic loader at start: a library that, with what it pulls in, costs
// the start more than a game needs before its first frame (the HTTP and the
// audio libraries). Its entries are looked up by name; when it cannot be
// opened, that is logged with what fails without it, and every entry is
// null. A library that is not there is given up for the run, said once; one
// the system did not let be opened (out of descriptors, memory or address
// space for a moment, which the loader says as a segment it could not map,
// an I/O error) is opened again at the next use, as its line says.
// Safe to use from any thread; meant to be a static object.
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
    // The same, kept in `kept` once found (a static of the caller's), so
    // that an entry asked for while the library could not be opened is
    // found once it opens.
    template <typename Function>
    Function entry(const char* name, std::atomic<void*>& kept)
    {
        void* found = kept.load(std::memory_order_acquire);
        if (!found) {
            found = symbol(name);
            if (found) {
                kept.store(found, std::memory_order_release);
            }
        }
        return reinterpret_cast<Function>(found);
    }

    // The system's error (an errno) that kept the library from opening at
    // its last try, when it is opened again at its next use; 0 when it is
    // open, not tried yet, or given up (not there).
    int systemError() const;

private:
    const char* m_soname;
    const char* m_withoutIt;
    std::mutex m_lock;
    std::atomic<void*> m_handle {nullptr};
    // not there: not tried again
    bool m_bGivenUp = false;
    std::atomic<int> m_systemError {0};
    // what the last failure said, said once in a row
    char m_lastSaid[256] = {};
};

NS_CC_END

// Declares `real`, the entry `name` (a function declared by the library's
// header) of the CCLazyLibrary `library`, kept once found in a
// function-local atomic: for the stand-ins that forward to a library's
// entries. One asked for while the library could not be opened is looked up
// again when it is next called.
#define CC_LAZY_ENTRY(library, name) \
    static std::atomic<void*> kept;  \
    const auto real = (library).entry<decltype(&::name)>(#name, kept)

#endif
