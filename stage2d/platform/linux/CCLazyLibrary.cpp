#include "platform/linux/CCLazyLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/CCCommon.h"
#include "support/CCFailedContent.h"

NS_CC_BEGIN

namespace {

// The loader's own words for a failure of the moment, which carry no
// system error's text: it could not map the library's segments (the
// address space short) or allocate for it.
const char* const kPassingLoaderFailures[] = {"failed to map segment from shared object", "cannot allocate memory"};

// The system's error (an errno) when the loader could not open the library
// for a failure of the system that may pass (memory, descriptors), not
// for its absence; 0 otherwise.
int systemFailure(int error, const char* reason)
{
    if (CCFailedContent::isSystemError(error)) {
        return error;
    }
    // (the loader's text says an error of a library it opened inside)
    for (int e = 1; reason && e < 256; ++e) {
        char text[128];
        if (CCFailedContent::isSystemError(e) && strstr(reason, strerror_r(e, text, sizeof text))) {
            return e;
        }
    }
    for (const char* words : kPassingLoaderFailures) {
        if (reason && strcasestr(reason, words)) {
            return ENOMEM;
        }
    }
    return 0;
}

} // namespace

void* CCLazyLibrary::symbol(const char* name)
{
    void* handle = m_handle.load(std::memory_order_acquire);
    if (!handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        handle = m_handle.load(std::memory_order_relaxed);
        if (!handle && !m_bGivenUp) {
            errno = 0;
            handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
            const int error = errno;
            if (handle) {
                m_handle.store(handle, std::memory_order_release);
                m_systemError.store(0, std::memory_order_relaxed);
                m_lastSaid[0] = '\0';
            } else {
                const char* said = dlerror();
                const char* reason = said ? said : "no reason given";
                const int systemError = systemFailure(error, said);
                const bool again = systemError != 0;
                m_systemError.store(systemError, std::memory_order_relaxed);
                m_bGivenUp = !again;
                if (m_withoutIt && strncmp(reason, m_lastSaid, sizeof m_lastSaid - 1) != 0) {
                    snprintf(m_lastSaid, sizeof m_lastSaid, "%s", reason);
                    CCLog("%s cannot be opened (%s): %s%s", m_soname, reason, m_withoutIt,
                          again ? " for now; it is opened again at its next use" : "");
                }
            }
        }
    }
    return handle && name ? dlsym(handle, name) : nullptr;
}

int CCLazyLibrary::systemError() const
{
    return m_systemError.load(std::memory_order_relaxed);
}

NS_CC_END
