#ifndef STAGEAUDIO_SIMPLEAUDIOENGINE_H
#define STAGEAUDIO_SIMPLEAUDIOENGINE_H

#include "platform/CCTypeInfo.h"

namespace StageAudio {

// The engine's interface: the audio front end hashes its type name the way
// every engine class does.
using TypeInfo = stage2d::TypeInfo;

// The engine's way to sound: resolves file names with the file lookup and
// hands everything to the platform facade. Holds no state of its own.
class SimpleAudioEngine : public TypeInfo {
public:
    ~SimpleAudioEngine() override;
    long getClassTypeInfo() override;

    static SimpleAudioEngine* sharedEngine();
    static void end();

    void preloadBackgroundMusic(const char* pszFilePath);
    void playBackgroundMusic(const char* pszFilePath, bool bLoop = false);
    void stopBackgroundMusic(bool bReleaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool willPlayBackgroundMusic();
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float getEffectsVolume();
    void setEffectsVolume(float volume);
    unsigned int playEffect(const char* pszFilePath, bool bLoop = false);
    void pauseEffect(unsigned int nSoundId);
    void pauseAllEffects();
    void resumeEffect(unsigned int nSoundId);
    void resumeAllEffects();
    void stopEffect(unsigned int nSoundId);
    void stopAllEffects();
    void preloadEffect(const char* pszFilePath);
    void unloadEffect(const char* pszFilePath);

protected:
    SimpleAudioEngine();
};

} // namespace StageAudio

#endif
