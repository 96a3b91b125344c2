#ifndef STAGEAUDIO_SIMPLEAUDIOENGINE_PLATFORM_H
#define STAGEAUDIO_SIMPLEAUDIOENGINE_PLATFORM_H

#include "CDAudioManager.h"

// The platform-side facade: owns the buffer manager, sends music to the
// audio manager and effects to the sound engine.
class SimpleAudioEngine : public stage2d::CCObject {
public:
    static SimpleAudioEngine* sharedEngine();
    static void end();

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();

    ALuint playEffect(const std::string& filePath, bool loop);
    ALuint playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(ALuint soundId);
    void pauseEffect(ALuint soundId);
    void resumeEffect(ALuint soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);
    CDSoundSource* soundSourceForFile(const std::string& filePath);

    CDAudioManager* audioManager() const { return am; }
    CDSoundEngine* soundEngine() const { return soundEngine_; }
    CDBufferManager* bufferManager() const { return bufferManager_; }

private:
    SimpleAudioEngine();
    ~SimpleAudioEngine() override;

    // Once a frame, with the frame's time: the silent output plays on as a
    // device would (sounds end), and music that ended says so.
    void frameTick(float dt);
    // A sound or music played or loaded: the device the engine awaits opens
    // now when it can (CDSoundEngine::openAwaitedDevice).
    void useDevice();

    bool mute_ = false;
    bool enabled_ = true;
    CDAudioManager* am = nullptr;
    CDSoundEngine* soundEngine_ = nullptr;
    CDBufferManager* bufferManager_ = nullptr;
};

#endif
