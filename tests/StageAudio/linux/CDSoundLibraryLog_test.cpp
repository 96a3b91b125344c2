// What the sound libraries say while the device is looked for goes to the
// debug log, and standard error is never taken from the rest of the process;
// a start without a sound device says once, on the log, that the silent
// output is used.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CDAudioOutput.h"
#include "StageAudio.h"
#include "linux/CDSoundLibraryLog.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/linux/StderrToFile.h"

using stage2d::test::LogCapture;

namespace {

int soundLogCount(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const std::string& line : lines) {
        n += line.find(part) != std::string::npos;
    }
    return n;
}

// A start on auto output, twice, in a process of its own (OpenAL reads its
// settings once a process), with the environment `setting` gives (an OpenAL
// and an ALSA that say why no device opens, on every machine) while another
// thread writes to standard error all along. What the libraries say is in
// the debug log as often as it was said and never on standard error; the other
// thread's lines all reach standard error as they were written, and none is
// in the debug log. Exits 0 when all is as it should be, else 1 with what
// was not.
void soundLogStartWithoutADevice(void (*setting)(), const std::vector<std::pair<std::string, int>>& libraryLines)
{
    setting();
    CDSetAudioOutputKind(kCDAudioOutputAuto);
    stage2d::CCLogSetVerbose(true);
    StderrToFile err;
    std::vector<std::string> lines;
    bool silent = false;
    std::atomic<bool> starting(true);
    int written = 0;
    {
        LogCapture log;
        std::thread other([&] {
            // at least a few lines, and then on for as long as the starts take
            while (starting.load() || written < 100) {
                const std::string line = "another thread's line " + std::to_string(written++) + "\n";
                if (write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                    break;
                }
            }
        });
        for (int i = 0; i < 2; ++i) {
            CDSoundEngine* engine = new CDSoundEngine();
            silent = engine->functioning() && CDCurrentAudioOutput() && CDCurrentAudioOutput()->isNull();
            engine->release();
        }
        starting = false;
        other.join();
        lines = log.all();
    }
    const std::string real = err.finish();
    std::string wrong;
    if (!silent) {
        wrong += "the engine does not play on the silent output\n";
    }
    if (real.find("AL lib") != std::string::npos || real.find("ALSA lib") != std::string::npos) {
        wrong += "the libraries' lines reached standard error\n";
    }
    for (const auto& line : libraryLines) {
        if (soundLogCount(lines, line.first) != line.second) {
            wrong += "not in the debug log " + std::to_string(line.second) + " times: " + line.first + "\n";
        }
    }
    if (soundLogCount(lines, "Audio: no sound device opens; the silent output is used") != 1) {
        wrong += "the silent output is not named once\n";
    }
    if (soundLogCount(lines, "another thread's line") != 0) {
        wrong += "another thread's lines were taken into the debug log\n";
    }
    std::string expected;
    for (int i = 0; i < written; ++i) {
        expected += "another thread's line " + std::to_string(i) + "\n";
    }
    std::string others;
    size_t start = 0;
    while (start < real.size()) {
        const size_t end = real.find('\n', start);
        const std::string line = real.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        if (line.compare(0, 22, "another thread's line ") == 0) {
            others += line;
        }
        start = end == std::string::npos ? real.size() : end + 1;
    }
    if (others != expected) {
        wrong += "another thread's lines did not all reach standard error as written\n";
    }
    if (!wrong.empty()) {
        fprintf(stderr, "%sstandard error:\n%slog:\n", wrong.c_str(), real.c_str());
        for (const std::string& line : lines) {
            fprintf(stderr, "%s\n", line.c_str());
        }
        fflush(stderr);
        _exit(1);
    }
    _exit(0); // neither exit handlers nor a leak check in this child
}

// OpenAL without a backend.
void soundLogNoBackend()
{
    setenv("ALSOFT_DRIVERS", "stage2d-no-such-backend", 1);
}

// OpenAL on ALSA only, whose default device names a card no machine has.
void soundLogNoAlsaCard()
{
    static TempDir dir;
    const std::string config = dir.write("asound.conf", "pcm.!default { type hw card \"stage2dnosuchcard\" }\n");
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "alsa", 1);
}

} // namespace

TEST(CDSoundLibraryLog, TheLibrariesAreQuietAndStandardErrorIsLeftAlone)
{
    // OpenAL says nothing unless asked to (ALSOFT_LOGLEVEL)
    EXPECT_EXIT(soundLogStartWithoutADevice(soundLogNoBackend, { { "AL lib", 0 } }), ::testing::ExitedWithCode(0), "");
    // ALSA's line (file and line number are its version's) comes through its
    // hook, in its own words, once for each device opening
    EXPECT_EXIT(soundLogStartWithoutADevice(soundLogNoAlsaCard,
                                            { { "Stage2d: Audio: ALSA lib confmisc.c:", 2 },
                                              { "(snd_config_get_card) Cannot get card index for stage2dnosuchcard", 2 },
                                              { "AL lib", 0 } }),
                ::testing::ExitedWithCode(0), "");
}
