#ifndef STAGEAUDIO_STAGEAUDIO_H
#define STAGEAUDIO_STAGEAUDIO_H

#include "CDAudioOutput.h"
#include "CDPlatformServices.h"
#include "cocoa/CCObject.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define CD_SOURCE_LIMIT 32
#define CD_BUFFERS_START 64
#define CD_BUFFERS_INCREMENT 16
#define CD_SAMPLE_RATE_DEFAULT 44100.0f
#define CD_NO_SOURCE 0xFEEDFAC
#define CD_MUTE 0xFEEDBAB

const unsigned int kCDSoundRefused = CD_MUTE;
const unsigned int kCDSourceNone = CD_NO_SOURCE;

enum { CD_BS_EMPTY = 0, CD_BS_LOADED = 1, CD_BS_FAILED = 2 };

struct bufferInfo {
    ALuint bufferId;
    int bufferState;
    void* bufferData;
    ALenum format;
    ALsizei sizeInBytes;
    ALsizei frequencyInHertz;
};

struct sourceInfo {
    bool usable;
    ALuint sourceId;
    ALuint attachedBufferId;
};

struct sourceGroup {
    int startIndex;
    int currentIndex;
    int totalSources;
    bool enabled;
    bool nonInterruptible;
    int* sourceStatuses;
};

class CDSoundSource;
class CDBufferLoadRequest;
class CDAsynchBufferLoader;

// Receives mute and enable settings from a CDAudioInterruptTargetGroup.
class CDAudioInterruptTarget {
public:
    virtual ~CDAudioInterruptTarget() {}
    virtual void setMute(bool mute) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// Plays short sounds: whole files decoded into buffers, played on a fixed
// pool of sources picked in turn from a source group.
class CDSoundEngine : public stage2d::CCObject {
public:
    CDSoundEngine();
    ~CDSoundEngine() override;

    static void setMixerSampleRate(float sampleRate);

    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq);
    // Empties the slot for another sound; false (or std::bad_alloc) with
    // the sound still loaded when the slot's next buffer cannot be had.
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId);
    float bufferDurationInSeconds(int soundId);
    ALsizei bufferSizeInBytes(int soundId);
    ALsizei bufferFrequencyInHertz(int soundId);

    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    void stopSound(ALuint sourceId);
    void pauseSound(ALuint sourceId);
    void resumeSound(ALuint sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    void defineSourceGroups(const int* sourceGroupDefinitions, int total);
    void defineSourceGroups(const std::vector<int>& sourceGroupDefinitions);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId);

    float masterGain();
    void setMasterGain(float gain);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    void* openALContext() const { return context; }
    ALenum lastErrorCode() const { return lastErrorCode_; }
    bool functioning() const { return functioning_; }
    bool getGainWorks() const { return getGainWorks_; }
    int sourceTotal() const { return sourceTotal_; }
    int sourceGroupTotal() const { return _sourceGroupTotal; }
    int bufferTotalCount() const { return bufferTotal; }
    float asynchLoadProgress() const { return asynchLoadProgress_; }
    // Loads the requested buffers on a worker thread of their own; posts
    // kCDN_AsynchLoadComplete (on that thread) when done.
    void loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest*>& loadRequests);
    // Blocks until the last asynchronous load has finished.
    void waitForAsynchronousLoads();
    void setAsynchLoadProgress(float progress) { asynchLoadProgress_ = progress; }
    // The OpenAL source name of a source in the table (tests, tools).
    ALuint sourceIdAtIndex(int index) const;
    const std::shared_ptr<CDAudioOutput>& output() const { return output_; }
    // The sound device did not open for a moment's failure of the system
    // (out of descriptors or memory, OpenAL not loadable for now): the
    // silent output stands in (in device-only mode, none) until it opens.
    bool awaitsDevice() const { return deviceAwaited_.load(); }
    // Opens the awaited device, at most once a second; a use of the engine
    // calls it (a sound or music played or loaded). True when the engine
    // plays on the device from now on: the loaded sounds, the groups, the
    // volume and mute go with it. Main thread.
    bool openAwaitedDevice();

    CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);

    // Used by sound-source handles.
    bool _soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
    void _soundSourcePreRelease(CDSoundSource* soundSource);
    void _lockSource(int sourceIndex, bool lock);

private:
    bool _initOpenAL();
    bool _adoptDevice(const std::shared_ptr<CDAudioOutput>& output, void* device, void* deviceContext);
    void _generateBuffers(int startIndex, int endIndex);
    bool _resizeBuffers(int increment);
    void _generateSources();
    static int _makeSources(CDAudioOutput* output, sourceInfo* sources);
    void _testGetGain();
    void _setUpSourceGroups(const int* definitions, int total);
    void _freeSourceGroups();
    int _getSourceIndexForSourceGroup(int sourceGroupId);
    bool _isPlaying(ALuint sourceId);

    bufferInfo* _buffers = nullptr;
    sourceInfo* _sources = nullptr;
    sourceGroup* _sourceGroups = nullptr;
    void* context = nullptr;
    void* device_ = nullptr;
    int _sourceGroupTotal = 0;
    float _preMuteGain = 1.0f;
    std::mutex _mutexBufferLoad;
    bool mute_ = false;
    bool enabled_ = true;
    ALenum lastErrorCode_ = AL_NO_ERROR;
    bool functioning_ = false;
    std::atomic<float> asynchLoadProgress_ {0};
    std::mutex loaderLock_;
    std::thread loaderThread_;
    CDAsynchBufferLoader* loader_ = nullptr;
    bool getGainWorks_ = false;
    int sourceTotal_ = 0;
    int bufferTotal = CD_BUFFERS_START;
    std::shared_ptr<CDAudioOutput> output_;
    std::atomic<bool> deviceAwaited_ {false};
    std::chrono::steady_clock::time_point nextDeviceTry_;
    // the samples of the sounds loaded while the device is awaited, by id
    std::map<int, std::vector<unsigned char>> awaitedSounds_;
    std::mutex awaitedLock_;

    static bool s_mixerRateSet;
    static float s_mixerSampleRate;
};

// A handle on one source of the engine, held (locked in its group) for the
// handle's lifetime.
class CDSoundSource : public stage2d::CCObject, public CDAudioInterruptTarget {
public:
    CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine);
    ~CDSoundSource() override;

    void setPitch(float pitch);
    void setGain(float gain);
    void setPan(float pan);
    void setLooping(bool looping);
    float pitch();
    float gain();
    float pan();
    bool looping();
    bool isPlaying();
    bool play();
    bool stop();
    bool pause();
    bool rewind();
    void setSoundId(int soundId);
    int soundId() const { return _soundId; }
    float durationInSeconds();
    ALenum lastError() const { return lastError_; }
    bool mute() const { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) override;
    // Its source in the engine's table (a device opened since the handle
    // was made names it anew).
    ALuint sourceId() const;
    int sourceIndex() const { return _sourceIndex; }

private:
    friend class CDSoundEngine;
    CDAudioOutput* al() const;

    ALenum lastError_ = AL_NO_ERROR;
    ALuint _sourceId;
    int _sourceIndex;
    CDSoundEngine* _engine;
    int _soundId = -1;
    float _preMuteGain = 1.0f;
    bool enabled_ = true;
    bool mute_ = false;
};

// Maps file paths to buffer ids so that each file is decoded once.
class CDBufferManager : public stage2d::CCObject {
public:
    explicit CDBufferManager(CDSoundEngine* engine);
    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

private:
    std::map<std::string, int> loadedBuffers;
    std::vector<int> freedBuffers;
    CDSoundEngine* soundEngine;
    int nextBufferId = 0;
};

// Passes mute and enable settings on to its members.
class CDAudioInterruptTargetGroup : public stage2d::CCObject {
public:
    CDAudioInterruptTargetGroup();
    void addAudioInterruptTarget(CDAudioInterruptTarget* target);
    void removeAudioInterruptTarget(CDAudioInterruptTarget* target);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

private:
    bool mute_ = false;
    bool enabled_ = true;
    std::vector<CDAudioInterruptTarget*> children_;
};

class CDBufferLoadRequest : public stage2d::CCObject {
public:
    CDBufferLoadRequest(int soundId, const std::string& filePath)
        : filePath_(filePath)
        , soundId_(soundId)
    {
    }
    const std::string& filePath() const { return filePath_; }
    int soundId() const { return soundId_; }

private:
    std::string filePath_;
    int soundId_;
};

// Loads a list of buffers in order, reporting progress through the engine.
class CDAsynchBufferLoader : public stage2d::CCObject {
public:
    CDAsynchBufferLoader(const std::vector<CDBufferLoadRequest*>& loadRequests, CDSoundEngine* engine);
    ~CDAsynchBufferLoader() override;
    void main();

private:
    std::vector<CDBufferLoadRequest*> _loadRequests;
    CDSoundEngine* _soundEngine;
};

enum tCDInterpolationType { kIT_Linear = 0, kIT_SCurve = 1, kIT_Exponential = 2 };

class CDFloatInterpolator : public stage2d::CCObject {
public:
    CDFloatInterpolator(int type, float startVal, float endVal);
    float interpolate(float t);
    float start() const { return start_; }
    void setStart(float v) { start_ = v; }
    float end() const { return end_; }
    void setEnd(float v) { end_ = v; }
    int interpolationType() const { return interpolationType_; }
    void setInterpolationType(int t) { interpolationType_ = t; }

private:
    float start_;
    float end_;
    int interpolationType_;
};

// Drives one property of its target from a start value to an end value as
// the caller raises the progress from 0 to 1.
class CDPropertyModifier : public stage2d::CCObject {
public:
    CDPropertyModifier(stage2d::CCObject* target, int interpolationType, float startVal, float endVal);
    ~CDPropertyModifier() override;

    void modify(float t);
    float startValue() const { return startValue_; }
    void setStartValue(float v);
    float endValue() const { return endValue_; }
    void setEndValue(float v);
    int interpolationType() const { return interpolator_->interpolationType(); }
    void setInterpolationType(int t) { interpolator_->setInterpolationType(t); }
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool stop) { stopTargetWhenComplete_ = stop; }
    stage2d::CCObject* target() const { return target_; }

    virtual void _setTargetProperty(float) {}
    virtual float _getTargetProperty() { return 0; }
    virtual void _stopTarget() {}

protected:
    CDFloatInterpolator* interpolator_;
    float startValue_;
    float endValue_;
    stage2d::CCObject* target_;
    bool stopTargetWhenComplete_ = false;
};

class CDSoundSourceFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override { ((CDSoundSource*)target_)->setGain(v); }
    float _getTargetProperty() override { return ((CDSoundSource*)target_)->gain(); }
    void _stopTarget() override { ((CDSoundSource*)target_)->stop(); }
};

class CDSoundSourcePanner : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override { ((CDSoundSource*)target_)->setPan(v); }
    float _getTargetProperty() override { return ((CDSoundSource*)target_)->pan(); }
    void _stopTarget() override { ((CDSoundSource*)target_)->stop(); }
};

class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override { ((CDSoundSource*)target_)->setPitch(v); }
    float _getTargetProperty() override { return ((CDSoundSource*)target_)->pitch(); }
    void _stopTarget() override { ((CDSoundSource*)target_)->stop(); }
};

class CDSoundEngineFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override { ((CDSoundEngine*)target_)->setMasterGain(v); }
    float _getTargetProperty() override { return ((CDSoundEngine*)target_)->masterGain(); }
    void _stopTarget() override { ((CDSoundEngine*)target_)->stopAllSounds(); }
};

#endif
