#include "CDSoundLibraryLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/CCCommon.h"
#include "platform/linux/CCLazyLibrary.h"

namespace {

// OpenAL reads its log level from the environment when it first starts, on
// whatever thread opens a device; the environment is only safe to change
// while the process has one thread, so the level is set before main. Its
// messages (errors only, by default) say no more than the engine's own line
// when no device opens, so it is kept quiet unless the user asks for them
// (ALSOFT_LOGLEVEL set: they go where OpenAL writes them).
__attribute__((constructor)) void quietOpenAL()
{
    const char* level = getenv("ALSOFT_LOGLEVEL");
    if (!level || !*level) {
        setenv("ALSOFT_LOGLEVEL", "0", 1);
    }
}

void logLibraryLine(const std::string& line)
{
    if (!line.empty()) {
        stage2d::CCLogDebug("Audio: %s", line.c_str());
    }
}

// ALSA's error hook, in ALSA's own words: "ALSA lib FILE:LINE:(FUNCTION)
// MESSAGE", with the error's text when there is one.
stage2d::CCLazyLibrary s_alsa("libasound.so.2", nullptr);
using AlsaStrerror = const char* (*)(int);
AlsaStrerror s_alsaStrerror = nullptr;

void alsaErrorToTheLog(const char* file, int line, const char* function, int err, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    std::string text = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                       (function ? function : "?") + ") " + message;
    if (err != 0) {
        text += ": ";
        text += s_alsaStrerror ? s_alsaStrerror(err) : strerror(err < 0 ? -err : err);
    }
    logLibraryLine(text);
}

} // namespace

void CDQuietSoundLibraries()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // Hooked once ALSA opens: one the system did not let open (out of
    // descriptors at the run's first sound) is looked for again at the next
    // call, before OpenAL, which would open it, opens a device again.
    static std::atomic<bool> s_hooked {false};
    static std::mutex s_hooking;
    if (s_hooked.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> hold(s_hooking);
    if (s_hooked.load(std::memory_order_relaxed)) {
        return;
    }
    const auto setHandler = s_alsa.entry<SetHandler>("snd_lib_error_set_handler");
    if (setHandler) {
        s_alsaStrerror = s_alsa.entry<AlsaStrerror>("snd_strerror");
        setHandler(alsaErrorToTheLog);
        s_hooked.store(true, std::memory_order_release);
    }
}
