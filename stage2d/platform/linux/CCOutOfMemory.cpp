#include "platform/linux/CCOutOfMemory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/linux/CCStandardStreams.h"

NS_CC_BEGIN

namespace {

const char* s_program = nullptr;
std::terminate_handler s_runtimeHandler = nullptr;

[[noreturn]] void endOfUncaughtException()
{
    bool outOfMemory = false;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory) {
        s_runtimeHandler();
        std::abort();
    }
    // Written without memory (there is none to be had); threads that meet it
    // after the first wait for its exit.
    static std::atomic<bool> said(false);
    if (!said.exchange(true)) {
        // (never waiting for the output: an output nobody reads would hold the end)
        static char line[256];
        const int length = snprintf(line, sizeof line, "%s: the process ran out of memory\n", s_program);
        if (length > 0) {
            ccWriteOwnOutputAtOnce(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
        }
        _exit(1);
    }
    for (;;) {
        pause();
    }
}

} // namespace

void ccEndPlainlyWhenOutOfMemory(const char* program)
{
    s_program = program ? program : "";
    std::terminate_handler previous = std::set_terminate(endOfUncaughtException);
    if (previous != endOfUncaughtException) {
        s_runtimeHandler = previous ? previous : std::abort;
    }
}

NS_CC_END
