/*
 * Passes the game's sound calls on to the class of the same name in the global namespace, which is
 * why that one is written with a leading ::. File names are turned into full paths on the way and
 * volumes are held within 0 to 1. Pause, resume and stop calls carry the id that playEffect
 * returned straight through. The wrapper is made at its first use, and end() takes it down
 * together with the facade.
 */
#include "SimpleAudioEngine.h"

#include "SimpleAudioEngine_platform.h"
#include "platform/CCFileUtils.h"

#include <string>

namespace StageAudio {

namespace {
SimpleAudioEngine* s_engine = nullptr;

std::string resolve(const char* path)
{
    // A null name is looked up as an empty string, so the lookup is not handed a null pointer.
    return stage2d::CCFileUtils::sharedFileUtils()->fullPathForFilename(path ? path : "");
}

// A sound the game names that is not there is logged (once per name); the
// effect player asks only after a load failed, the others before loading.
void noteMissing(const char* path, const std::string& full)
{
    stage2d::CCFileUtils::sharedFileUtils()->notifyMissingFile("sound", path, full);
}

::SimpleAudioEngine* facade()
{
    return ::SimpleAudioEngine::sharedEngine();
}

float clampVolume(float volume)
{
    if (volume > 1.0f) {
        return 1.0f;
    }
    // The test is negated so that NaN, for which any comparison is false, also ends as 0; written
    // as volume <= 0 it would pass through. A volume of -0.2 gives 0 and 0.4 stays 0.4.
    if (!(volume > 0.0f)) {
        return 0.0f;
    }
    return volume;
}
} // namespace

SimpleAudioEngine::SimpleAudioEngine()
{
}
SimpleAudioEngine::~SimpleAudioEngine()
{
}

long SimpleAudioEngine::getClassTypeInfo()
{
    return stage2d::classTypeInfoOf<SimpleAudioEngine>();
}

SimpleAudioEngine* SimpleAudioEngine::sharedEngine()
{
    if (!s_engine) {
        s_engine = new SimpleAudioEngine();
    }
    return s_engine;
}

void SimpleAudioEngine::end()
{
    // Deleting null does nothing, so end() may come before the first sharedEngine(). Clearing the
    // pointer lets a later sharedEngine() make a new wrapper.
    delete s_engine;
    s_engine = nullptr;
    ::SimpleAudioEngine::end();
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* p)
{
    const std::string full = resolve(p);
    noteMissing(p, full);
    facade()->preloadBackgroundMusic(full);
}
void SimpleAudioEngine::playBackgroundMusic(const char* p, bool loop)
{
    const std::string full = resolve(p);
    noteMissing(p, full);
    facade()->playBackgroundMusic(full, loop);
}
void SimpleAudioEngine::stopBackgroundMusic(bool)
{
    facade()->stopBackgroundMusic();
}
void SimpleAudioEngine::pauseBackgroundMusic()
{
    facade()->pauseBackgroundMusic();
}
void SimpleAudioEngine::resumeBackgroundMusic()
{
    facade()->resumeBackgroundMusic();
}
void SimpleAudioEngine::rewindBackgroundMusic()
{
    facade()->rewindBackgroundMusic();
}
bool SimpleAudioEngine::willPlayBackgroundMusic()
{
    return facade()->willPlayBackgroundMusic();
}
bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    return facade()->isBackgroundMusicPlaying();
}
float SimpleAudioEngine::getBackgroundMusicVolume()
{
    return facade()->backgroundMusicVolume();
}
void SimpleAudioEngine::setBackgroundMusicVolume(float v)
{
    facade()->setBackgroundMusicVolume(clampVolume(v));
}
float SimpleAudioEngine::getEffectsVolume()
{
    return facade()->effectsVolume();
}
void SimpleAudioEngine::setEffectsVolume(float v)
{
    facade()->setEffectsVolume(clampVolume(v));
}
unsigned int SimpleAudioEngine::playEffect(const char* p, bool loop)
{
    const std::string full = resolve(p);
    const unsigned int id = facade()->playEffect(full, loop);
    // A failed load comes back as kCDSoundRefused. A sound that merely found no free source comes
    // back as kCDSourceNone and is not reported.
    if (id == kCDSoundRefused) {
        noteMissing(p, full);
    }
    return id;
}
void SimpleAudioEngine::pauseEffect(unsigned int id)
{
    facade()->pauseEffect(id);
}
void SimpleAudioEngine::pauseAllEffects()
{
    facade()->pauseAllEffects();
}
void SimpleAudioEngine::resumeEffect(unsigned int id)
{
    facade()->resumeEffect(id);
}
void SimpleAudioEngine::resumeAllEffects()
{
    facade()->resumeAllEffects();
}
void SimpleAudioEngine::stopEffect(unsigned int id)
{
    facade()->stopEffect(id);
}
void SimpleAudioEngine::stopAllEffects()
{
    facade()->stopAllEffects();
}
void SimpleAudioEngine::preloadEffect(const char* p)
{
    const std::string full = resolve(p);
    noteMissing(p, full);
    facade()->preloadEffect(full);
}
void SimpleAudioEngine::unloadEffect(const char* p)
{
    // Buffers are found again by their full path, so the name has to resolve to the same path here
    // as when it was loaded.
    facade()->unloadEffect(resolve(p));
}

} // namespace StageAudio
