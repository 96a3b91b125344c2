#include "platform/linux/CCLazyLibrary.h"

#include <dlfcn.h>

#include "platform/CCCommon.h"

NS_CC_BEGIN

void* CCLazyLibrary::symbol(const char* name)
{
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle && m_withoutIt) {
            const char* reason = dlerror();
            CCLog("%s cannot be opened (%s): %s", m_soname, reason ? reason : "no reason given", m_withoutIt);
        }
    });
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

NS_CC_END
