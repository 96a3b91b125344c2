/*
 * Makes one 64 by 64 headless GL context on the first call and keeps it for the process; failing
 * to create it or make it current aborts.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

#include "CCConfiguration.h"
#include "platform/linux/CCGLContextLinux.h"

namespace stage2d {
namespace fuzz {

void ensureGL()
{
    static CCGLContextLinux* s_context = nullptr;
    if (!s_context) {
        s_context = CCGLContextLinux::createHeadless(64, 64);
        if (!s_context || !s_context->makeCurrent()) {
            fprintf(stderr, "no headless GL context: %s\n", CCGLContextLinux::lastError().c_str());
            abort();
        }
        // Comes after makeCurrent, because GL answers queries only with a context current.
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
    }
}

} // namespace fuzz
} // namespace stage2d
