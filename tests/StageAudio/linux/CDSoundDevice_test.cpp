// A sound device the system did not let open (the run's first sound came
// while the process was out of descriptors) opens at a later use of the
// engine, and what the game did meanwhile goes with it; a device the machine
// does not have is not looked for again. Each run in a process of its own:
// OpenAL reads its settings once a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "StageAudio.h"
#include "StageAudio/AudioTestSupport.h"
#include "support/LogCapture.h"
#include "support/linux/DescriptorsUsedUp.h"
#include "support/linux/StderrToFile.h"

namespace {

// Past the engine's second between two tries of a device.
const std::chrono::milliseconds kPastADeviceTry(1300);

// The loudest sample OpenAL's wave writer put in `path` (32-bit floats after
// the data chunk's header); -1 without the file.
float awaitedLoudestSample(const std::string& path)
{
    const std::string wave = TempDir::exists(path) ? TempDir::read(path) : std::string();
    const size_t data = wave.find("data");
    if (data == std::string::npos) {
        return -1;
    }
    float loudest = 0;
    for (size_t at = data + 8; at + 4 <= wave.size(); at += 4) {
        float sample = 0;
        memcpy(&sample, wave.data() + at, 4);
        loudest = std::max(loudest, std::fabs(sample));
    }
    return loudest;
}

int awaitedLinesWith(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const std::string& line : lines) {
        n += line.find(part) != std::string::npos;
    }
    return n;
}

// The sanitizers check an object's dynamic type the first time they meet
// it with the help of a pipe, which a process out of descriptors cannot
// make: the types the engine meets are met once before the shortage, on the
// silent output, and the device's output is made without being opened.
void awaitedMeetTheTypes(const std::string& effect)
{
    CDSetAudioOutputKind(kCDAudioOutputNull);
    StageAudio::SimpleAudioEngine::sharedEngine()->playEffect(effect.c_str());
    StageAudio::SimpleAudioEngine::end();
    CDMakeOpenALOutput()->isNull();
    CDSetAudioOutputKind(kCDAudioOutputAuto);
}

// Ends the child: 0 when nothing is wrong, else 1 with what is and the log.
[[noreturn]] void awaitedVerdict(const std::string& wrong, const std::vector<std::string>& lines)
{
    if (!wrong.empty()) {
        fprintf(stderr, "%slog:\n", wrong.c_str());
        for (const std::string& line : lines) {
            fprintf(stderr, "%s\n", line.c_str());
        }
        fflush(stderr);
        _exit(1);
    }
    _exit(0); // neither exit handlers nor a leak check in this child
}

// The run's first effect, on a machine whose OpenAL writes what it plays to
// a file (its "wave" backend), comes while the process has no descriptor
// left: refused, silently, and the device is not tried again at each effect
// of the shortage. Right after it the game starts looping music, sets both
// volumes and preloads an effect, all on the silent output (the device not
// tried again within its second); a second on, its next effect opens the
// device: the effect plays there with the sound
// preloaded, the music goes on there at its own volume, the volumes read as
// set, and the music and effect are heard.
void awaitedDeviceOpensAndIsHeard()
{
    std::string wrong;
    std::vector<std::string> lines;
    {
        TempDir dir;
        const std::string heard = dir.path() + "heard.wav";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", dir.write("alsoft.conf", "[wave]\nfile = " + heard + "\n").c_str(), 1);
        const std::string effect = writeWav16(dir, "effect.wav");
        const std::string music = writeWav16(dir, "music.wav", 1, 22050 * 4);
        awaitedMeetTheTypes(effect);
        StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
        stage2d::test::LogCapture log;
        // the device is tried once, and then at most once a second (on a
        // machine slow enough, more than once below)
        const auto start = std::chrono::steady_clock::now();
        auto triesAllowed = [&start] {
            return 1 + static_cast<uint64_t>(
                           std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                               .count());
        };
        {
            DescriptorsUsedUp held;
            for (int i = 0; i < 20; ++i) {
                if (audio->playEffect(effect.c_str()) != kCDSoundRefused) {
                    wrong += "an effect played while its file could not be read\n";
                }
            }
        }
        CDSoundEngine* engine = ::SimpleAudioEngine::sharedEngine()->soundEngine();
        if (!engine->awaitsDevice() || !engine->output() || !engine->output()->isNull()) {
            wrong += "the shortage did not leave the silent output awaiting the device\n";
        }
        audio->playBackgroundMusic(music.c_str(), true);
        audio->setBackgroundMusicVolume(0.5f);
        audio->setEffectsVolume(0.5f);
        audio->preloadEffect(effect.c_str());
        if (CDDeviceOpenings() > triesAllowed()) {
            wrong += "the device was tried " + std::to_string(CDDeviceOpenings()) + " times, more than once a second\n";
        }
        std::this_thread::sleep_for(kPastADeviceTry);
        const unsigned int id = audio->playEffect(effect.c_str());
        if (CDDeviceOpenings() < 2 || engine->awaitsDevice() || engine->output()->isNull()) {
            wrong += "the next effect did not open the device\n";
        } else {
            ALint state = 0;
            engine->output()->getSourcei(id, AL_SOURCE_STATE, &state);
            if (id == kCDSoundRefused || id == kCDSourceNone || state != AL_PLAYING) {
                wrong += "the preloaded effect does not play on the device\n";
            }
        }
        if (!audio->isBackgroundMusicPlaying()) {
            wrong += "the music does not play on the device\n";
        }
        if (audio->getEffectsVolume() != 0.5f || audio->getBackgroundMusicVolume() != 0.5f) {
            wrong += "the volumes set on the silent output were lost\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        StageAudio::SimpleAudioEngine::end();
        const float loudest = awaitedLoudestSample(heard);
        if (loudest < 0.01f) {
            wrong += "nothing was heard (the loudest sample written: " + std::to_string(loudest) + ")\n";
        }
        lines = log.all();
        if (awaitedLinesWith(lines, "Audio: the sound device does not open for now (out of file descriptors") != 1 ||
            awaitedLinesWith(lines, "Audio: the sound device opened; sounds are heard from now on") != 1) {
            wrong += "the silent moment and the device's opening are not said once each\n";
        }
    }
    awaitedVerdict(wrong, lines);
}

// The same first effect on a machine without a sound device (an ALSA whose
// default device names a card no machine has): the device tried a second
// later is found not to be there, said once, and never tried again; the
// effects play on the silent output. ALSA's lines of that try go to the
// debug log, not to standard error, though ALSA could not be opened at the
// first try.
void awaitedDeviceNotThere()
{
    std::string wrong;
    std::vector<std::string> lines;
    {
        TempDir dir;
        const std::string config = dir.write("asound.conf", "pcm.!default { type hw card \"stage2dnosuchcard\" }\n");
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "alsa", 1);
        stage2d::CCLogSetVerbose(true);
        const std::string effect = writeWav16(dir, "effect.wav");
        awaitedMeetTheTypes(effect);
        StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
        StderrToFile err;
        stage2d::test::LogCapture log;
        {
            DescriptorsUsedUp held;
            audio->playEffect(effect.c_str());
        }
        for (int second = 0; second < 3; ++second) {
            std::this_thread::sleep_for(kPastADeviceTry);
            for (int i = 0; i < 5; ++i) {
                if (audio->playEffect(effect.c_str()) == kCDSoundRefused) {
                    wrong += "an effect was refused on the silent output\n";
                }
            }
        }
        CDSoundEngine* engine = ::SimpleAudioEngine::sharedEngine()->soundEngine();
        if (CDDeviceOpenings() != 2 || engine->awaitsDevice() || !engine->output()->isNull()) {
            wrong += "the device not there was tried " + std::to_string(CDDeviceOpenings()) +
                     " times, not twice, or the silent output was left\n";
        }
        StageAudio::SimpleAudioEngine::end();
        lines = log.all();
        if (awaitedLinesWith(lines, "Audio: no sound device opens; the silent output is used") != 1) {
            wrong += "the device's absence is not said once\n";
        }
        if (awaitedLinesWith(lines, "Audio: ALSA lib") == 0) {
            wrong += "ALSA's lines are not in the debug log\n";
        }
        const std::string real = err.finish();
        if (real.find("ALSA lib") != std::string::npos || real.find("AL lib") != std::string::npos) {
            wrong += "the libraries' lines reached standard error:\n" + real;
        }
    }
    awaitedVerdict(wrong, lines);
}

} // namespace

TEST(CDSoundDevice, ADeviceTheSystemKeptClosedOpensAtALaterSoundAndOneNotThereIsNotLookedForAgain)
{
    EXPECT_EXIT(awaitedDeviceOpensAndIsHeard(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(awaitedDeviceNotThere(), ::testing::ExitedWithCode(0), "");
}
