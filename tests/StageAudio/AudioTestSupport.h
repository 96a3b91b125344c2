#ifndef STAGE2D_TESTS_STAGEAUDIO_AUDIOTESTSUPPORT_H
#define STAGE2D_TESTS_STAGEAUDIO_AUDIOTESTSUPPORT_H

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "CDAudioManager.h"
#include "CDAudioOutput.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngine_platform.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/TempDir.h"

// Writes a short tone through libsndfile; `format` is a full SF_FORMAT_* value.
inline std::string writeSound(const std::string& path, int format, int channels, int rate, int frames)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return path;
    std::vector<short> samples((size_t)(frames * channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[(size_t)(i * channels + c)] = (short)(8000 * sin(i * 0.05));
        }
    }
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return path;
}

inline std::string writeWav16(const TempDir& dir, const std::string& name, int channels = 1, int frames = 22050)
{
    return writeSound(dir.path() + name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 22050, frames);
}

// Audio objects made from now on play through the silent output.
inline void useSilentAudio()
{
    CDSetAudioOutputKind(kCDAudioOutputNull);
    CDAudioSession::sharedInstance()->reset();
    CDAudioManager::configure(kAMM_FxPlusMusicIfNoOtherAudio);
    CDAudioManager::setActivationRetryDelay(0.001);
}

// Ends every audio object.
inline void endAudio()
{
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    StageAudio::SimpleAudioEngine::end();
    CDAudioSession::sharedInstance()->reset();
    CDSetAudioOutputKind(kCDAudioOutputNull);
}

// Every test starts with no audio objects and the silent output.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { useSilentAudio(); }
    void TearDown() override { endAudio(); }

    ::SimpleAudioEngine* facade() { return ::SimpleAudioEngine::sharedEngine(); }
    CDSoundEngine* engine() { return facade()->soundEngine(); }
    CDNullAudioOutput* nullOutput() { return static_cast<CDNullAudioOutput*>(engine()->output().get()); }
    ALint sourceState(ALuint source)
    {
        ALint state = 0;
        engine()->output()->getSourcei(source, AL_SOURCE_STATE, &state);
        engine()->output()->getError();
        return state;
    }

    TempDir dir;
};

#endif
