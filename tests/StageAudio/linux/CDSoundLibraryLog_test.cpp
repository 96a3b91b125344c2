// What the sound library writes on standard error while the device is looked
// for goes to the debug log; a start without a sound device says once, on
// the log, that the silent output is used.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CDAudioOutput.h"
#include "StageAudio.h"
#include "linux/CDSoundLibraryLog.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using stage2d::test::LogCapture;

namespace {

// This process's standard error sent to a file while it lives: what reached
// the real one.
class SoundLogStderrFile {
public:
    SoundLogStderrFile()
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = m_dir.write("stderr.txt", "");
        FILE* f = fopen(m_file.c_str(), "w");
        dup2(fileno(f), STDERR_FILENO);
        fclose(f);
    }
    ~SoundLogStderrFile() { finish(); }

    // Restores standard error; what was written to it meanwhile.
    std::string finish()
    {
        if (m_saved >= 0) {
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        return TempDir::read(m_file);
    }

private:
    TempDir m_dir;
    std::string m_file;
    int m_saved = -1;
};

int soundLogCount(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const std::string& line : lines) {
        n += line.find(part) != std::string::npos;
    }
    return n;
}

// A start on auto output with an OpenAL that finds no backend and says so
// (its warnings on, so that it does on every machine), in a process of its
// own (OpenAL reads its settings once a process). Exits 0 when all is as it
// should be, else 1 with what was not.
void soundLogStartWithoutADevice()
{
    setenv("ALSOFT_DRIVERS", "stage2d-no-such-backend", 1);
    setenv("ALSOFT_LOGLEVEL", "2", 1);
    CDSetAudioOutputKind(kCDAudioOutputAuto);
    stage2d::CCLogSetVerbose(true);
    SoundLogStderrFile err;
    std::vector<std::string> lines;
    bool silent = false;
    {
        LogCapture log;
        for (int i = 0; i < 2; ++i) {
            CDSoundEngine* engine = new CDSoundEngine();
            silent = engine->functioning() && CDCurrentAudioOutput() && CDCurrentAudioOutput()->isNull();
            engine->release();
        }
        lines = log.all();
    }
    const std::string real = err.finish();
    std::string wrong;
    if (!silent) {
        wrong += "the engine does not play on the silent output\n";
    }
    if (real.find("AL lib") != std::string::npos) {
        wrong += "the library's lines reached standard error\n";
    }
    if (soundLogCount(lines, "Stage2d: Audio: AL lib: (WW) alc_initconfig: No playback backend available!") != 1) {
        wrong += "the library's line is not in the debug log once\n";
    }
    if (soundLogCount(lines, "Audio: no sound device opens; the silent output is used") != 1) {
        wrong += "the silent output is not named once\n";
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

} // namespace

TEST(CDSoundLibraryLog, WhatIsWrittenOnStandardErrorGoesToTheDebugLog)
{
    const bool verbose = stage2d::CCLogIsVerbose();
    stage2d::CCLogSetVerbose(true);
    SoundLogStderrFile err;
    std::vector<std::string> lines;
    {
        LogCapture log;
        {
            CDSoundLibraryLogScope outer;
            fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n");
            {
                CDSoundLibraryLogScope nested;
                fprintf(stderr, "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default'\n");
            }
            // an engine line, from another thread say, is left as it is
            const char engineLine[] = "Stage2d: the engine's own line\n";
            EXPECT_EQ(write(STDERR_FILENO, engineLine, sizeof engineLine - 1),
                      static_cast<ssize_t>(sizeof engineLine - 1));
            fprintf(stderr, "\na last line without its end");
        }
        fprintf(stderr, "after the scope\n");
        lines = log.all();
    }
    stage2d::CCLogSetVerbose(verbose);
    EXPECT_EQ(err.finish(), "Stage2d: the engine's own line\nafter the scope\n");
    const std::vector<std::string> expected = {
        "Stage2d: Audio: ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default",
        "Stage2d: Audio: AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default'",
        "Stage2d: Audio: a last line without its end",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CDSoundLibraryLog, AStartWithoutADeviceSaysOnceThatTheSilentOutputIsUsed)
{
    EXPECT_EXIT(soundLogStartWithoutADevice(), ::testing::ExitedWithCode(0), "");
}
