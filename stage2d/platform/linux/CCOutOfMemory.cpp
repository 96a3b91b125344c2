#include "platform/linux/CCOutOfMemory.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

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
        static const char kLine[] = ": the process ran out of memory\n";
        if (write(STDERR_FILENO, s_program, strlen(s_program)) < 0 ||
            write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
            // nowhere to say it: the status still does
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
