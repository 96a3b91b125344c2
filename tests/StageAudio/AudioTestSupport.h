/*
 * Sets up audio tests to run the engine against the null output. The AudioTest fixture picks that
 * output and resets the session before a test first asks for the facade, and its teardown ends the
 * engine and resets the session again, so shared state does not pass from one test to the next.
 */
#ifndef STAGE2D_TESTS_STAGEAUDIO_AUDIOTESTSUPPORT_H
#define STAGE2D_TESTS_STAGEAUDIO_AUDIOTESTSUPPORT_H

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

#include "CDAudioManager.h"
#include "CDAudioOutput.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngine_platform.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/SoundFile.h"
#include "support/TempDir.h"

inline std::string writeWav16(const TempDir& dir, const std::string& name, int channels = 1, int frames = 22050)
{
    // The rate is fixed at 22050 Hz, so frames / 22050 is the length: the default lasts 1 second,
    // 44100 frames last 2.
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
    // The pool is emptied first, so autoreleased objects go while the engine still exists.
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
    // The cast is unchecked and holds only because SetUp selected the null output kind.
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
