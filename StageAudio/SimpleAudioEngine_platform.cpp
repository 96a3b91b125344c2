/*
 * Joins the audio manager, the sound engine and the buffer manager behind one shared object: music
 * goes to the manager, effects go to the engine, and file names become sound ids through the
 * buffer manager. Calls that load or start a file first give an awaited device its chance to open.
 * A tick scheduled on the director moves the silent output's time on and lets the music notice its
 * end. Creation and teardown share one lock, which the playing calls do not take.
 */
#include "SimpleAudioEngine_platform.h"

#include <mutex>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "platform/CCDirectorHooks.h"

namespace {
std::mutex s_facadeLock;
SimpleAudioEngine* s_sharedEngine = nullptr;
} // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine()
{
    // The lock covers both the test and the creation, so two threads asking at once get the same
    // object.
    std::lock_guard<std::mutex> hold(s_facadeLock);
    if (!s_sharedEngine) {
        s_sharedEngine = new SimpleAudioEngine();
    }
    return s_sharedEngine;
}

SimpleAudioEngine::SimpleAudioEngine()
{
    am = CDAudioManager::sharedManager();
    soundEngine_ = am->soundEngine();
    // The buffer manager is the one part made here, and end() releases it; the engine is borrowed
    // from the audio manager.
    bufferManager_ = new CDBufferManager(soundEngine_);
    mute_ = false;
    enabled_ = true;
    // frames come from the director, when there is one
    if (stage2d::ccDirectorHooks().mainLoop) {
        stage2d::CCDirector::sharedDirector()->getScheduler()->scheduleSelector(
            schedule_selector(SimpleAudioEngine::frameTick), this, 0, false);
    }
}

void SimpleAudioEngine::frameTick(float)
{
    // end() clears am before it takes the rest down, so a tick that still arrives leaves the
    // manager alone.
    if (!am || !stage2d::ccDirectorHooks().mainLoop) {
        return;
    }
    // the frame's own time, not the scheduler's scaled one: the fixed time
    // line of a counted run, the system clock otherwise
    const float seconds = stage2d::CCDirector::sharedDirector()->getDeltaTime();
    // music playing silently is a use of the engine: it is heard once the
    // awaited device opens, whether or not the game plays another sound
    CDLongAudioSource* playing = am->backgroundMusic();
    if (soundEngine_->awaitsDevice() && playing && playing->isPlaying()) {
        soundEngine_->openAwaitedDevice();
    }
    // The output is fetched after the attempt to open the device: if that succeeded, this is the
    // device, which keeps its own time and must not be advanced.
    std::shared_ptr<CDAudioOutput> output = CDCurrentAudioOutput();
    if (output && output->isNull() && seconds > 0) {
        static_cast<CDNullAudioOutput*>(output.get())->advance(seconds);
    }
    if (CDLongAudioSource* music = am->backgroundMusic()) {
        // This comes after the advance, so music whose last moment fell within this frame is
        // noticed in the same frame.
        music->update();
    }
}

void SimpleAudioEngine::useDevice()
{
    if (soundEngine_->awaitsDevice()) {
        soundEngine_->openAwaitedDevice();
    }
}

SimpleAudioEngine::~SimpleAudioEngine()
{
    // The pointers are just dropped here; end() has the manager and the buffers released in their
    // proper order.
    am = nullptr;
    soundEngine_ = nullptr;
    bufferManager_ = nullptr;
}

void SimpleAudioEngine::end()
{
    std::lock_guard<std::mutex> hold(s_facadeLock);
    if (!s_sharedEngine) {
        // The manager may have been used without the facade, so it is ended in this case as well.
        CDAudioManager::end();
        return;
    }
    CDBufferManager* buffers = s_sharedEngine->bufferManager_;
    s_sharedEngine->am = nullptr;
    if (stage2d::ccDirectorHooks().mainLoop) {
        // The scheduler must let go of the facade before it is released below, or the next frame
        // would call a dead object.
        stage2d::CCDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(s_sharedEngine);
    }
    CDAudioManager::end();
    if (buffers) {
        buffers->release();
    }
    s_sharedEngine->release();
    s_sharedEngine = nullptr;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath)
{
    useDevice();
    am->preloadBackgroundMusic(filePath);
}
void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath)
{
    // Without a loop argument music repeats.
    playBackgroundMusic(filePath, true);
}
void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop)
{
    useDevice();
    am->playBackgroundMusic(filePath, loop);
}
void SimpleAudioEngine::stopBackgroundMusic()
{
    am->stopBackgroundMusic();
}
void SimpleAudioEngine::pauseBackgroundMusic()
{
    am->pauseBackgroundMusic();
}
void SimpleAudioEngine::resumeBackgroundMusic()
{
    am->resumeBackgroundMusic();
}
void SimpleAudioEngine::rewindBackgroundMusic()
{
    am->rewindBackgroundMusic();
}
bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    return am->isBackgroundMusicPlaying();
}
bool SimpleAudioEngine::willPlayBackgroundMusic()
{
    return am->willPlayBackgroundMusic();
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop)
{
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain)
{
    useDevice();
    // The first use of a file loads it; later uses find its id in the manager's map. The result is
    // -1 when loading fails.
    int soundId = bufferManager_->bufferForFile(filePath, true);
    if (soundId == -1) {
        return kCDSoundRefused;
    }
    // Group 0 is the group the engine sets up by itself, holding the sources it could make.
    return soundEngine_->playSound(soundId, 0, pitch, pan, gain, loop);
}

void SimpleAudioEngine::stopEffect(ALuint soundId)
{
    soundEngine_->stopSound(soundId);
}
void SimpleAudioEngine::pauseEffect(ALuint soundId)
{
    soundEngine_->pauseSound(soundId);
}
void SimpleAudioEngine::resumeEffect(ALuint soundId)
{
    soundEngine_->resumeSound(soundId);
}
void SimpleAudioEngine::pauseAllEffects()
{
    soundEngine_->pauseAllSounds();
}
void SimpleAudioEngine::resumeAllEffects()
{
    soundEngine_->resumeAllSounds();
}
void SimpleAudioEngine::stopAllEffects()
{
    soundEngine_->stopAllSounds();
}
void SimpleAudioEngine::preloadEffect(const std::string& filePath)
{
    useDevice();
    // The result can be dropped: a failed load is not remembered, so playEffect tries the file
    // again.
    bufferManager_->bufferForFile(filePath, true);
}
void SimpleAudioEngine::unloadEffect(const std::string& filePath)
{
    bufferManager_->releaseBufferForFile(filePath);
}

void SimpleAudioEngine::setMute(bool mute)
{
    if (mute == mute_) {
        return;
    }
    mute_ = mute;
    am->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    am->setEnabled(enabled);
}

float SimpleAudioEngine::backgroundMusicVolume()
{
    return am->backgroundMusic()->volume();
}
void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    am->backgroundMusic()->setVolume(volume);
}
float SimpleAudioEngine::effectsVolume()
{
    return soundEngine_->masterGain();
}
void SimpleAudioEngine::setEffectsVolume(float volume)
{
    // This is the listener's gain rather than a gain per sound, so it also changes effects that
    // are already playing.
    soundEngine_->setMasterGain(volume);
}

// The source in the returned handle is locked, so playEffect does not pick it while the handle
// lives. The result is null when the file does not load or group 0 has no source to give.
CDSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath)
{
    useDevice();
    int soundId = bufferManager_->bufferForFile(filePath, true);
    if (soundId == -1) {
        return nullptr;
    }
    return soundEngine_->soundSourceForSound(soundId, 0);
}
