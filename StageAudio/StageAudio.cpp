/*
 * Plays sounds on a fixed pool of sources through an output that is either the sound device or a
 * silent one. A sound id is an index into the buffer table; playSound checks it, picks a source
 * from a group, attaches the buffer and returns the source's name as the handle for stopping or
 * pausing. If the device opens late, buffers and sources are made again on it while ids and
 * indexes stay valid. Source handles, the file-to-id map, mute groups, value fades and a threaded
 * loader build on this. _mutexBufferLoad guards loading and the change of device.
 */
#include "StageAudio.h"

#include "CDOpenALSupport.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "support/CCFailedContent.h"

bool CDSoundEngine::s_mixerRateSet = false;
float CDSoundEngine::s_mixerSampleRate = CD_SAMPLE_RATE_DEFAULT;

// The rate is read when an output is opened, so it has to be set before the engine is made. A
// later call reaches just a device that is still awaited.
void CDSoundEngine::setMixerSampleRate(float sampleRate)
{
    s_mixerRateSet = true;
    s_mixerSampleRate = sampleRate;
}

namespace {

// A device that did not open for a moment's failure of the system is tried
// again at a use of the engine, at most this often: a shortage that lasts
// costs one try a second, not one a sound.
const std::chrono::milliseconds kDeviceRetryInterval(1000);

// The sound device's output, opened with its context; or why not (an errno).
struct OpenedDevice {
    std::shared_ptr<CDAudioOutput> output;
    void* device = nullptr;
    void* context = nullptr;
    int error = 0;
};

// The result is never half open: device and context are either both set or both null with the
// reason in error, so callers need to test device alone.
OpenedDevice openSoundDevice(float mixerRate)
{
    OpenedDevice opened;
    opened.output = CDMakeOpenALOutput();
    opened.output->setMixerOutputRate(mixerRate);
    opened.device = opened.output->openDevice();
    if (opened.device) {
        opened.context = opened.output->createContext(opened.device);
        if (!opened.context) {
            // The reason is read before the device is closed, so that closing cannot replace it.
            opened.error = opened.output->openError();
            opened.output->closeDevice(opened.device);
            opened.device = nullptr;
        }
    } else {
        opened.error = opened.output->openError();
    }
    return opened;
}

void closeSoundDevice(const OpenedDevice& opened)
{
    // The context must stop being current first, because OpenAL does not destroy a context that is
    // in use.
    opened.output->makeContextCurrent(nullptr);
    opened.output->destroyContext(opened.context);
    opened.output->closeDevice(opened.device);
}

} // namespace

CDSoundEngine::CDSoundEngine()
{
    asynchLoadProgress_ = 0;
    bufferTotal = CD_BUFFERS_START;
    _buffers = (bufferInfo*)calloc((size_t)bufferTotal, sizeof(bufferInfo));
    if (!_buffers) {
        // none for now: the first sound loaded grows them
        bufferTotal = 0;
    }
    if (_initOpenAL()) {
        // One group takes the whole pool to begin with, so group id 0 works without a call to
        // defineSourceGroups.
        int groups[1] = {sourceTotal_};
        _setUpSourceGroups(groups, 1);
        functioning_ = true;
        output_->getListenerf(AL_GAIN, &_preMuteGain);
        output_->getError();
        mute_ = false;
        enabled_ = true;
        _testGetGain();
    } else {
        functioning_ = false;
    }
}

// The automatic kind tries the device and falls back to the silent output, the device kind accepts
// nothing else, and the null kind goes straight to silence. False means there is no output at all;
// a device may still be awaited then, and openAwaitedDevice can bring the engine to life later.
bool CDSoundEngine::_initOpenAL()
{
    context = nullptr;
    device_ = nullptr;
    if (!s_mixerRateSet) {
        s_mixerSampleRate = CD_SAMPLE_RATE_DEFAULT;
    }
    CDAudioOutputKind kind = CDGetAudioOutputKind();
    if (kind != kCDAudioOutputNull) {
        const OpenedDevice opened = openSoundDevice(s_mixerSampleRate);
        if (opened.device) {
            output_ = opened.output;
            device_ = opened.device;
            context = opened.context;
        } else if (stage2d::CCFailedContent::isSystemError(opened.error)) {
            // a moment's shortage, not a machine without sound: the device
            // is awaited, and opened at a use of the engine once it can be
            deviceAwaited_ = true;
            // The attempt above has just failed, so the next one waits a full interval.
            nextDeviceTry_ = std::chrono::steady_clock::now() + kDeviceRetryInterval;
            stage2d::CCLog("Audio: the sound device does not open for now (%s); %s until it opens, which is tried "
                           "again at the next sound",
                           stage2d::CCFailedContent::systemReason(opened.error).c_str(),
                           kind == kCDAudioOutputAuto ? "sounds are silent" : "no sound plays");
        } else if (kind == kCDAudioOutputAuto) {
            // No sound device: play silently rather than not at all, and say
            // so once (what the sound library said of it is in the debug log).
            static std::once_flag s_said;
            std::call_once(s_said, [] { stage2d::CCLog("Audio: no sound device opens; the silent output is used"); });
        }
    }
    // An awaited device also leads here in the automatic kind: the engine runs on the silent
    // output until the device can be opened.
    if (!device_ && kind != kCDAudioOutputDevice) {
        output_ = CDMakeNullOutput();
        output_->setMixerOutputRate(s_mixerSampleRate);
        device_ = output_->openDevice();
        context = device_ ? output_->createContext(device_) : nullptr;
    }
    if (!device_) {
        output_.reset();
        return false;
    }
    if (context) {
        output_->makeContextCurrent(context);
        // The end index is inclusive, so a table of 0 slots gives the range 0 to -1 and the loop
        // does nothing.
        _generateBuffers(0, bufferTotal - 1);
        _generateSources();
    }
    output_->getError();
    CDSetCurrentAudioOutput(output_);
    return true;
}

bool CDSoundEngine::openAwaitedDevice()
{
    // This runs at each use of the engine, so the usual case, with no device awaited, costs one
    // atomic read.
    if (!deviceAwaited_.load(std::memory_order_acquire)) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // After a try at 10.0 seconds, calls up to 11.0 return here without touching the system. The
    // clock is a steady one, so setting the system time does not disturb the wait.
    if (now < nextDeviceTry_) {
        return false;
    }
    nextDeviceTry_ = now + kDeviceRetryInterval;
    const OpenedDevice opened = openSoundDevice(s_mixerSampleRate);
    if (!opened.device) {
        // Another momentary shortage leaves the device awaited. Any other reason ends the waiting,
        // and the samples kept for the device are dropped because nothing would use them.
        if (!stage2d::CCFailedContent::isSystemError(opened.error)) {
            // not a moment's after all: no device on this machine
            std::lock_guard<std::mutex> hold(awaitedLock_);
            deviceAwaited_ = false;
            awaitedSounds_.clear();
            stage2d::CCLog("Audio: no sound device opens; %s",
                           functioning_ ? "the silent output is used" : "no sound plays");
        }
        return false;
    }
    if (!_adoptDevice(opened.output, opened.device, opened.context)) {
        // The device opened but could not be taken, so it is closed again. It stays awaited and is
        // tried after the next interval.
        closeSoundDevice(opened);
        return false;
    }
    stage2d::CCLog("Audio: the sound device opened; sounds are heard from now on");
    return true;
}

// The sources are made first: a device that gives fewer than the engine's
// groups hold (short of memory still) is not taken yet. What played on the
// silent output is let go; the music players follow to the device at their
// next call (CDAudioPlayer), from where their sound had come.
bool CDSoundEngine::_adoptDevice(const std::shared_ptr<CDAudioOutput>& output, void* device, void* deviceContext)
{
    // OpenAL calls act on the current context, so the new one has to be current before its sources
    // are made.
    output->makeContextCurrent(deviceContext);
    sourceInfo* sources = (sourceInfo*)calloc(CD_SOURCE_LIMIT, sizeof(sourceInfo));
    const int made = sources ? _makeSources(output.get(), sources) : 0;
    // The groups hold indexes below sourceTotal_. With 32 sources in the groups and 20 on the new
    // device, indexes 20 to 31 would point past the usable ones, so the device is refused. An
    // engine that never functioned takes whatever number it gets above 0. No member has changed up
    // to here.
    if (made == 0 || (functioning_ && made < sourceTotal_)) {
        free(sources);
        return false;
    }
    // The two locks are taken in the same order as in loadBufferFromData, so the two cannot block
    // each other. While they are held, a loader thread cannot fill a slot that is being made
    // again.
    std::lock_guard<std::mutex> hold(_mutexBufferLoad);
    std::lock_guard<std::mutex> holdAwaited(awaitedLock_);
    // The gain has to be read while output_ is still the old output. An engine that had none
    // starts at full gain.
    const float gain = !functioning_ ? 1.0f : mute_ ? _preMuteGain : masterGain();
    if (output_) {
        // The sounds must be stopped through the old output and its own source names, before both
        // are replaced below.
        stopAllSounds();
    }
    free(_sources);
    _sources = sources;
    sourceTotal_ = made;
    output_ = output;
    device_ = device;
    context = deviceContext;
    // every buffer is made again there, the loaded ones with their sounds
    for (int i = 0; i < bufferTotal; ++i) {
        // The slot keeps its index and gets a new name, so sound ids handed out earlier stay good.
        const int state = _buffers[i].bufferState;
        output_->getError();
        output_->genBuffers(1, &_buffers[i].bufferId);
        if (output_->getError() != AL_NO_ERROR) {
            _buffers[i].bufferState = CD_BS_FAILED;
            continue;
        }
        auto kept = awaitedSounds_.find(i);
        if (state == CD_BS_LOADED && kept != awaitedSounds_.end()) {
            output_->bufferData(_buffers[i].bufferId, _buffers[i].format, kept->second.data(), _buffers[i].sizeInBytes,
                                _buffers[i].frequencyInHertz);
            _buffers[i].bufferState = output_->getError() == AL_NO_ERROR ? CD_BS_LOADED : CD_BS_FAILED;
        } else {
            // A loaded slot without kept samples becomes empty, so validateBufferId refuses it
            // rather than letting a blank buffer play. Empty and failed slots keep their state.
            _buffers[i].bufferState = state == CD_BS_LOADED ? CD_BS_EMPTY : state;
        }
    }
    awaitedSounds_.clear();
    // Existing groups survive the change, locks included, because they store indexes into the
    // source table and not source names.
    if (!_sourceGroups) {
        int groups[1] = {sourceTotal_};
        _setUpSourceGroups(groups, 1);
    }
    functioning_ = true;
    if (!mute_) {
        _preMuteGain = gain;
    }
    // A muted engine stays silent on the new device; the gain to return to is still in
    // _preMuteGain.
    output_->listenerf(AL_GAIN, mute_ ? 0.0f : gain);
    output_->getError();
    _testGetGain();
    deviceAwaited_ = false;
    CDSetCurrentAudioOutput(output_);
    return true;
}

CDSoundEngine::~CDSoundEngine()
{
    // The loader thread writes to the buffer table, so it has to be finished before anything is
    // freed.
    waitForAsynchronousLoads();
    if (output_) {
        stopAllSounds();
        _freeSourceGroups();
        if (_sources) {
            for (int i = 0; i < sourceTotal_; ++i) {
                // OpenAL refuses to delete a buffer that a source still holds, so sources are
                // detached and deleted before the buffers. The context and then the device follow.
                output_->sourcei(_sources[i].sourceId, AL_BUFFER, 0);
                output_->deleteSources(1, &_sources[i].sourceId);
            }
        }
        if (_buffers && context) {
            for (int i = 0; i < bufferTotal; ++i) {
                output_->deleteBuffers(1, &_buffers[i].bufferId);
            }
        }
        output_->getError();
        if (context) {
            output_->makeContextCurrent(nullptr);
            output_->destroyContext(context);
        }
        output_->closeDevice(device_);
        // The shared output is cleared only when it is still this engine's, so one that was set by
        // another engine stays.
        if (CDCurrentAudioOutput() == output_) {
            CDSetCurrentAudioOutput(nullptr);
        }
    }
    _freeSourceGroups();
    free(_buffers);
    free(_sources);
}

void CDSoundEngine::_generateBuffers(int startIndex, int endIndex)
{
    if (!_buffers || !output_) {
        return;
    }
    for (int i = startIndex; i <= endIndex; ++i) {
        // getError returns the stored error and clears it. Reading it before a call means the
        // check afterwards speaks of that call alone, a pattern used throughout the engine.
        output_->getError();
        output_->genBuffers(1, &_buffers[i].bufferId);
        _buffers[i].bufferData = nullptr;
        _buffers[i].bufferState = output_->getError() == AL_NO_ERROR ? CD_BS_EMPTY : CD_BS_FAILED;
    }
}

bool CDSoundEngine::_resizeBuffers(int increment)
{
    // The result goes into a separate pointer because realloc leaves the old table valid when it
    // fails, and that table must not be lost. On success the table may have moved, so slots are to
    // be addressed by index.
    bufferInfo* grown = (bufferInfo*)realloc(_buffers, sizeof(bufferInfo) * (size_t)(bufferTotal + increment));
    if (!grown) {
        return false;
    }
    _buffers = grown;
    memset(_buffers + bufferTotal, 0, sizeof(bufferInfo) * (size_t)increment);
    int oldTotal = bufferTotal;
    bufferTotal += increment;
    _generateBuffers(oldTotal, bufferTotal - 1);
    return true;
}

void CDSoundEngine::_generateSources()
{
    _sources = (sourceInfo*)calloc(CD_SOURCE_LIMIT, sizeof(sourceInfo));
    sourceTotal_ = _sources ? _makeSources(output_.get(), _sources) : 0;
}

// Outputs differ in how many sources they give, so they are asked for one at a time until one is
// refused. With a limit of 32 and a refusal at the 25th, the result is 24 and entries 24 to 31 are
// marked unusable.
int CDSoundEngine::_makeSources(CDAudioOutput* output, sourceInfo* sources)
{
    int made = 0;
    output->getError();
    while (made < CD_SOURCE_LIMIT) {
        output->genSources(1, &sources[made].sourceId);
        if (output->getError() != AL_NO_ERROR) {
            break;
        }
        output->sourcei(sources[made].sourceId, AL_BUFFER, 0);
        if (output->getError() != AL_NO_ERROR) {
            break;
        }
        sources[made].usable = true;
        sources[made].attachedBufferId = 0;
        ++made;
    }
    for (int i = made; i < CD_SOURCE_LIMIT; ++i) {
        sources[i].usable = false;
    }
    return made;
}

void CDSoundEngine::_testGetGain()
{
    if (sourceTotal_ == 0) {
        getGainWorks_ = false;
        return;
    }
    ALuint source = _sources[0].sourceId;
    // The gain is set to 0 first so that an output which ignores the second setting, or reads back
    // a fixed value, is found out. The source is left at 0.7, which does not matter because
    // playSound sets a gain before it plays.
    output_->sourcef(source, AL_GAIN, 0.0f);
    output_->sourcef(source, AL_GAIN, 0.7f);
    ALfloat value = 0;
    output_->getSourcef(source, AL_GAIN, &value);
    output_->getError();
    getGainWorks_ = value == 0.7f;
}

// Sources are dealt out in sequence: the definitions 8 and 24 give the first group indexes 0 to 7
// and the second 8 to 31. A source therefore belongs to one group at most.
void CDSoundEngine::_setUpSourceGroups(const int* definitions, int total)
{
    _sourceGroups = (sourceGroup*)calloc((size_t)(total > 0 ? total : 1), sizeof(sourceGroup));
    _sourceGroupTotal = total;
    int first = 0;
    for (int g = 0; g < total; ++g) {
        int count = definitions[g] > 0 ? definitions[g] : 0;
        // The caller keeps the groups within the sources made; we still
        // never index past the table when one does not.
        if (first + count > sourceTotal_) {
            // With 32 sources and two groups of 20, the second is cut to 12.
            count = sourceTotal_ - first > 0 ? sourceTotal_ - first : 0;
        }
        _sourceGroups[g].startIndex = 0;
        _sourceGroups[g].currentIndex = 0;
        _sourceGroups[g].enabled = false;
        _sourceGroups[g].nonInterruptible = false;
        _sourceGroups[g].totalSources = count;
        _sourceGroups[g].sourceStatuses = (int*)calloc((size_t)(count > 0 ? count : 1), sizeof(int));
        for (int j = 0; j < count; ++j) {
            // The index sits above a lock bit in the lowest place: source 5 is stored as 10,
            // becomes 11 while locked, and shifting right by one gives 5 in both cases.
            _sourceGroups[g].sourceStatuses[j] = (first + j) << 1;
        }
        first += count;
    }
}

void CDSoundEngine::_freeSourceGroups()
{
    if (!_sourceGroups) {
        return;
    }
    for (int g = 0; g < _sourceGroupTotal; ++g) {
        free(_sourceGroups[g].sourceStatuses);
    }
    free(_sourceGroups);
    // The pointer is cleared so that a second call, as in the destructor, finds nothing to free.
    _sourceGroups = nullptr;
    _sourceGroupTotal = 0;
}

void CDSoundEngine::defineSourceGroups(const int* sourceGroupDefinitions, int total)
{
    if (_sourceGroups) {
        stopAllSounds();
        _freeSourceGroups();
    }
    _setUpSourceGroups(sourceGroupDefinitions, total);
}

void CDSoundEngine::defineSourceGroups(const std::vector<int>& sourceGroupDefinitions)
{
    defineSourceGroups(sourceGroupDefinitions.data(), (int)sourceGroupDefinitions.size());
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible)
{
    if (sourceGroupId >= 0 && sourceGroupId < _sourceGroupTotal) {
        _sourceGroups[sourceGroupId].nonInterruptible = isNonInterruptible;
    }
}

// The flag read by playSound is "blocked"; enabling a group clears it and
// disabling sets it, so a group refuses sounds only while disabled.
void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled)
{
    if (sourceGroupId >= 0 && sourceGroupId < _sourceGroupTotal) {
        _sourceGroups[sourceGroupId].enabled = !enabled;
        if (!enabled) {
            // Disabling also silences what the group is playing; enabling it again does not
            // restart those sounds.
            stopSourceGroup(sourceGroupId);
        }
    }
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId)
{
    if (sourceGroupId < 0 || sourceGroupId >= _sourceGroupTotal) {
        return false;
    }
    return !_sourceGroups[sourceGroupId].enabled;
}

bool CDSoundEngine::_isPlaying(ALuint sourceId)
{
    // Starting from stopped means that a query which writes nothing reads as not playing.
    ALint state = AL_STOPPED;
    output_->getSourcei(sourceId, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Walks the group in a ring from startIndex and takes the first source that is not locked. In a
// non-interruptible group, playing sources are passed over as well; in other groups the next one
// in turn is taken even if it is playing. The result is an index into _sources, not a source name.
int CDSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId)
{
    if (sourceGroupId < 0 || sourceGroupId >= _sourceGroupTotal) {
        return (int)kCDSourceNone;
    }
    sourceGroup& g = _sourceGroups[sourceGroupId];
    if (g.totalSources <= 0) {
        return (int)kCDSourceNone;
    }
    int found = -1;
    g.currentIndex = g.startIndex;
    for (;;) {
        int status = g.sourceStatuses[g.currentIndex];
        if ((status & 1) == 0) {
            int index = status >> 1;
            if (!g.nonInterruptible || !_isPlaying(_sources[index].sourceId)) {
                found = index;
                // The next search begins one past this source, so use is spread over the group.
                // With three sources, a start at 1 and source 1 locked, source 2 is taken and the
                // start becomes 3, which is wrapped to 0 after the loop.
                g.startIndex = g.currentIndex + 1;
                break;
            }
        }
        g.currentIndex = (g.currentIndex + 1) % g.totalSources;
        // Back at the start after one full round: no source can be used.
        if (g.currentIndex == g.startIndex) {
            break;
        }
    }
    if (g.startIndex >= g.totalSources) {
        g.startIndex = 0;
    }
    return found >= 0 ? found : (int)kCDSourceNone;
}

// The two failure values differ. kCDSoundRefused stands for a disabled engine or group, or a sound
// that is not loaded; kCDSourceNone stands for an unknown group, no source to use, or a start that
// failed. On success the source's name is returned, and the same name is given out again when that
// source is reused.
ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop)
{
    if (!enabled_ || !functioning_ || !validateBufferId(soundId)) {
        return kCDSoundRefused;
    }
    if (sourceGroupId < 0 || sourceGroupId >= _sourceGroupTotal || _sourceGroups[sourceGroupId].enabled) {
        return sourceGroupId >= 0 && sourceGroupId < _sourceGroupTotal ? kCDSoundRefused : kCDSourceNone;
    }
    int index = _getSourceIndexForSourceGroup(sourceGroupId);
    if (index == (int)kCDSourceNone) {
        return kCDSourceNone;
    }
    ALuint source = _sources[index].sourceId;
    ALuint buffer = _buffers[soundId].bufferId;
    output_->getError();
    // OpenAL does not accept a new buffer on a playing source, so a sound that is being cut off
    // has to be stopped first.
    if (_isPlaying(source)) {
        output_->sourceStop(source);
    }
    output_->sourcei(source, AL_BUFFER, (ALint)buffer);
    output_->sourcef(source, AL_PITCH, pitch);
    output_->sourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    output_->sourcef(source, AL_GAIN, gain);
    // Panning is done by moving the source along the x axis: 0 is the middle, negative values lie
    // to the left and positive ones to the right.
    output_->source3f(source, AL_POSITION, pan, 0.0f, 0.0f);
    // Errors from the settings above are discarded, so the outcome of the start alone decides what
    // is returned.
    output_->getError();
    output_->sourcePlay(source);
    lastErrorCode_ = output_->getError();
    if (lastErrorCode_ == AL_NO_ERROR) {
        _sources[index].attachedBufferId = buffer;
        return source;
    }
    if (output_->currentContext() == nullptr) {
        CDNotificationCenter::defaultCenter()->postNotification(kCDN_BadAlContext);
    }
    return kCDSourceNone;
}

void CDSoundEngine::stopSound(ALuint sourceId)
{
    if (!functioning_) {
        return;
    }
    output_->sourceStop(sourceId);
    output_->getError();
}

void CDSoundEngine::pauseSound(ALuint sourceId)
{
    if (!functioning_) {
        return;
    }
    output_->sourcePause(sourceId);
    output_->getError();
}

void CDSoundEngine::resumeSound(ALuint sourceId)
{
    if (!functioning_) {
        return;
    }
    ALint state = 0;
    output_->getSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Starting a source that is not paused would play it from the beginning. This check lets
    // resumeAllSounds go over the whole pool without reviving stopped sounds or restarting running
    // ones.
    if (state == AL_PAUSED) {
        output_->sourcePlay(sourceId);
    }
    output_->getError();
}

void CDSoundEngine::stopAllSounds()
{
    // The pointers are tested rather than functioning_, since _adoptDevice may call this in the
    // middle of a change. Locked sources held by handles are stopped too.
    if (!output_ || !_sources) {
        return;
    }
    for (int i = 0; i < sourceTotal_; ++i) {
        output_->sourceStop(_sources[i].sourceId);
    }
    output_->getError();
}

void CDSoundEngine::pauseAllSounds()
{
    if (!output_ || !_sources) {
        return;
    }
    for (int i = 0; i < sourceTotal_; ++i) {
        pauseSound(_sources[i].sourceId);
    }
    output_->getError();
}

void CDSoundEngine::resumeAllSounds()
{
    if (!output_ || !_sources) {
        return;
    }
    for (int i = 0; i < sourceTotal_; ++i) {
        resumeSound(_sources[i].sourceId);
    }
    output_->getError();
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId)
{
    if (!functioning_ || sourceGroupId < 0 || sourceGroupId >= _sourceGroupTotal) {
        return;
    }
    sourceGroup& g = _sourceGroups[sourceGroupId];
    for (int j = 0; j < g.totalSources; ++j) {
        output_->sourceStop(_sources[g.sourceStatuses[j] >> 1].sourceId);
    }
    output_->getError();
}

ALuint CDSoundEngine::sourceIdAtIndex(int index) const
{
    return (_sources && index >= 0 && index < sourceTotal_) ? _sources[index].sourceId : 0;
}

float CDSoundEngine::masterGain()
{
    // The listener stands at 0 while muted, so the remembered gain is given instead: an engine
    // muted at 0.8 still reports 0.8.
    if (mute_) {
        return _preMuteGain;
    }
    if (!output_) {
        return 0;
    }
    ALfloat gain = 0;
    output_->getListenerf(AL_GAIN, &gain);
    output_->getError();
    return gain;
}

void CDSoundEngine::setMasterGain(float gain)
{
    if (mute_) {
        // Just remembered for now; setMute(false) passes it to the listener.
        _preMuteGain = gain;
    } else if (output_) {
        output_->listenerf(AL_GAIN, gain);
        output_->getError();
    }
}

void CDSoundEngine::setMute(bool mute)
{
    if (mute == mute_) {
        return;
    }
    if (mute) {
        // The gain must be read before mute_ is set, because masterGain() would otherwise return
        // the old remembered value.
        _preMuteGain = masterGain();
        mute_ = true;
        if (output_) {
            output_->listenerf(AL_GAIN, 0.0f);
            output_->getError();
        }
    } else {
        // The flag is cleared first, or setMasterGain would merely store the value and the
        // listener would stay silent.
        mute_ = false;
        setMasterGain(_preMuteGain);
    }
}

void CDSoundEngine::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled) {
        stopAllSounds();
    }
}

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath)
{
    std::string path = CDUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) {
        return false;
    }
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    void* data = CDGetOpenALAudioData(path.c_str(), &size, &format, &freq);
    // Data that could not be decoded is passed on as null, which marks the slot as failed. The
    // output takes its own copy of good data, so the memory is freed here either way.
    bool result = loadBufferFromData(soundId, data, format, size, freq);
    free(data);
    return result;
}

bool CDSoundEngine::loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq)
{
    std::lock_guard<std::mutex> hold(_mutexBufferLoad);
    if (!functioning_ || soundId < 0) {
        return false;
    }
    if (soundId >= bufferTotal) {
        // Growth is rounded up to whole increments. With an increment of 16 and 32 slots, id 40
        // adds (8 / 16 + 1) * 16 = 16 slots, and id 50 adds (18 / 16 + 1) * 16 = 32.
        int increment = ((soundId - bufferTotal) / CD_BUFFERS_INCREMENT + 1) * CD_BUFFERS_INCREMENT;
        if (!_resizeBuffers(increment)) {
            return false;
        }
    }
    if (!soundData) {
        _buffers[soundId].bufferState = CD_BS_FAILED;
        return false;
    }
    // A slot that failed earlier is also taken through unloadBuffer, which gives it a fresh name
    // before the new data arrives.
    if (_buffers[soundId].bufferState != CD_BS_EMPTY && !unloadBuffer(soundId)) {
        return false;
    }
    output_->bufferData(_buffers[soundId].bufferId, format, soundData, size, freq);
    lastErrorCode_ = output_->getError();
    if (lastErrorCode_ == AL_NO_ERROR) {
        _buffers[soundId].format = format;
        _buffers[soundId].sizeInBytes = size;
        _buffers[soundId].frequencyInHertz = freq;
        _buffers[soundId].bufferState = CD_BS_LOADED;
        // _adoptDevice clears the flag under the mutex held here. A sound therefore either is kept
        // in time to be copied to the device or is loaded onto the device directly.
        if (deviceAwaited_.load(std::memory_order_relaxed) && size > 0) {
            // the silent output keeps no samples: they are kept here for
            // the device, once it opens
            const unsigned char* bytes = static_cast<const unsigned char*>(soundData);
            std::lock_guard<std::mutex> holdAwaited(awaitedLock_);
            awaitedSounds_[soundId].assign(bytes, bytes + size);
        }
        return true;
    }
    _buffers[soundId].bufferState = CD_BS_FAILED;
    return false;
}

bool CDSoundEngine::unloadBuffer(int soundId)
{
    if (soundId < 0 || soundId >= bufferTotal || !output_) {
        return false;
    }
    // the slot's next name first: refused (std::bad_alloc, or the output's
    // error), the sound stays loaded as it was, rather than the slot keeping
    // a name deleted, which would refuse every later sound given it
    ALuint fresh = 0;
    output_->genBuffers(1, &fresh);
    lastErrorCode_ = output_->getError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        return false;
    }
    {
        std::lock_guard<std::mutex> holdAwaited(awaitedLock_);
        awaitedSounds_.erase(soundId);
    }
    ALuint buffer = _buffers[soundId].bufferId;
    // OpenAL does not delete a buffer that is attached to a source, so each source recorded as
    // holding it is stopped and detached first.
    for (int i = 0; i < sourceTotal_; ++i) {
        if (_sources[i].attachedBufferId == buffer) {
            output_->sourceStop(_sources[i].sourceId);
            lastErrorCode_ = output_->getError();
            output_->sourcei(_sources[i].sourceId, AL_BUFFER, 0);
            lastErrorCode_ = output_->getError();
            if (lastErrorCode_ == AL_NO_ERROR) {
                _sources[i].attachedBufferId = 0;
            }
        }
    }
    output_->deleteBuffers(1, &buffer);
    lastErrorCode_ = output_->getError();
    // (a name the output would not delete is its own to keep: the slot is
    // empty under its fresh name either way)
    _buffers[soundId].bufferId = fresh;
    _buffers[soundId].bufferState = CD_BS_EMPTY;
    return true;
}

bool CDSoundEngine::validateBufferId(int soundId)
{
    return soundId >= 0 && soundId < bufferTotal && _buffers[soundId].bufferState == CD_BS_LOADED;
}

float CDSoundEngine::bufferDurationInSeconds(int soundId)
{
    if (!validateBufferId(soundId)) {
        return -1.0f;
    }
    // The factor is the inverse of the bytes in one frame: 16-bit stereo uses four bytes, hence
    // 0.25. A format that is not listed leaves 0, and so a duration of 0.
    float factor = 0;
    switch (_buffers[soundId].format) {
    case AL_FORMAT_MONO8:
        factor = 1.0f;
        break;
    case AL_FORMAT_MONO16:
        factor = 0.5f;
        break;
    case AL_FORMAT_STEREO8:
        factor = 0.5f;
        break;
    case AL_FORMAT_STEREO16:
        factor = 0.25f;
        break;
    }
    // For example, 176400 bytes of 16-bit stereo at 44100 Hz give 176400 / 44100 * 0.25 = 1
    // second.
    return (float)_buffers[soundId].sizeInBytes / (float)_buffers[soundId].frequencyInHertz * factor;
}

ALsizei CDSoundEngine::bufferSizeInBytes(int soundId)
{
    return validateBufferId(soundId) ? _buffers[soundId].sizeInBytes : -1;
}

ALsizei CDSoundEngine::bufferFrequencyInHertz(int soundId)
{
    return validateBufferId(soundId) ? _buffers[soundId].frequencyInHertz : -1;
}

// Reserves a source for one handle. The lock keeps playSound from taking it, and the handle's
// destructor opens it again. The handle is returned autoreleased, so a caller that keeps it must
// retain it.
CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId)
{
    if (!functioning_) {
        return nullptr;
    }
    int index = _getSourceIndexForSourceGroup(sourceGroupId);
    if (index == (int)kCDSourceNone) {
        return nullptr;
    }
    CDSoundSource* source = new CDSoundSource(_sources[index].sourceId, index, this);
    _lockSource(index, true);
    if (!_soundSourceAttachToBuffer(source, soundId)) {
        // This drops the one reference there is, and the destructor then unlocks the source.
        source->release();
        return nullptr;
    }
    // The source may still carry the settings of the sound it played before, so they are put back
    // to neutral.
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    source->autorelease();
    return source;
}

bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId)
{
    if (soundId < 0 || soundId >= bufferTotal) {
        return false;
    }
    ALuint source = soundSource->sourceId();
    if (_isPlaying(source)) {
        output_->sourceStop(source);
    }
    output_->getError();
    output_->sourcei(source, AL_BUFFER, (ALint)_buffers[soundId].bufferId);
    lastErrorCode_ = output_->getError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        return false;
    }
    // unloadBuffer finds the sources to detach by this record, so it has to follow each
    // attachment.
    _sources[soundSource->_sourceIndex].attachedBufferId = _buffers[soundId].bufferId;
    soundSource->_soundId = soundId;
    return true;
}

void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource)
{
    _lockSource(soundSource->_sourceIndex, false);
}

void CDSoundEngine::_lockSource(int sourceIndex, bool lock)
{
    for (int g = 0; g < _sourceGroupTotal; ++g) {
        sourceGroup& group = _sourceGroups[g];
        for (int j = 0; j < group.totalSources; ++j) {
            if ((group.sourceStatuses[j] >> 1) == sourceIndex) {
                if (lock) {
                    group.sourceStatuses[j] |= 1;
                } else {
                    group.sourceStatuses[j] &= ~1;
                }
                // No other group can hold the same index, so the search ends here. A source
                // outside the groups has no lock to set.
                return;
            }
        }
    }
}

// ---- sound source handle ----

CDSoundSource::CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine)
    : _sourceId(sourceId)
    , _sourceIndex(sourceIndex)
    , _engine(engine)
{
    _preMuteGain = gain();
}

CDSoundSource::~CDSoundSource()
{
    if (_engine) {
        _engine->_soundSourcePreRelease(this);
    }
}

ALuint CDSoundSource::sourceId() const
{
    // The name is looked up by index at each call because the engine gets new source names when it
    // moves to another device. The name given at creation serves when the table has none.
    const ALuint current = _engine ? _engine->sourceIdAtIndex(_sourceIndex) : 0;
    return current ? current : _sourceId;
}

CDAudioOutput* CDSoundSource::al() const
{
    // The output is fetched anew each time too, so the handle follows the engine to a newly opened
    // device.
    return _engine->output().get();
}

void CDSoundSource::setPitch(float pitch)
{
    al()->sourcef(sourceId(), AL_PITCH, pitch);
    lastError_ = al()->getError();
}

void CDSoundSource::setLooping(bool looping)
{
    al()->sourcei(sourceId(), AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    lastError_ = al()->getError();
}

void CDSoundSource::setGain(float gain)
{
    if (mute_) {
        // While muted the value is kept for later, and setMute(false) applies it.
        _preMuteGain = gain;
    } else {
        al()->sourcef(sourceId(), AL_GAIN, gain);
        lastError_ = al()->getError();
    }
}

void CDSoundSource::setPan(float pan)
{
    al()->source3f(sourceId(), AL_POSITION, pan, 0.0f, 0.0f);
    lastError_ = al()->getError();
}

float CDSoundSource::pitch()
{
    ALfloat value = 0;
    al()->getSourcef(sourceId(), AL_PITCH, &value);
    lastError_ = al()->getError();
    return value;
}

float CDSoundSource::pan()
{
    ALfloat x = 0, y = 0, z = 0;
    al()->getSource3f(sourceId(), AL_POSITION, &x, &y, &z);
    lastError_ = al()->getError();
    return x;
}

float CDSoundSource::gain()
{
    if (mute_) {
        return _preMuteGain;
    }
    ALfloat value = 0;
    al()->getSourcef(sourceId(), AL_GAIN, &value);
    lastError_ = al()->getError();
    return value;
}

bool CDSoundSource::looping()
{
    ALfloat value = 0;
    al()->getSourcef(sourceId(), AL_LOOPING, &value);
    lastError_ = al()->getError();
    return (int)value != 0;
}

bool CDSoundSource::isPlaying()
{
    ALint state = 0;
    al()->getSourcei(sourceId(), AL_SOURCE_STATE, &state);
    lastError_ = al()->getError();
    return state == AL_PLAYING;
}

bool CDSoundSource::play()
{
    if (!enabled_) {
        return false;
    }
    al()->sourcePlay(sourceId());
    lastError_ = al()->getError();
    if (lastError_ != AL_NO_ERROR) {
        // A start can fail because no context is current; observers are told of that case
        // separately.
        if (al()->currentContext() == nullptr) {
            CDNotificationCenter::defaultCenter()->postNotification(kCDN_BadAlContext);
        }
        return false;
    }
    return true;
}

bool CDSoundSource::stop()
{
    al()->sourceStop(sourceId());
    lastError_ = al()->getError();
    return lastError_ == AL_NO_ERROR;
}

bool CDSoundSource::pause()
{
    al()->sourcePause(sourceId());
    lastError_ = al()->getError();
    return lastError_ == AL_NO_ERROR;
}

bool CDSoundSource::rewind()
{
    al()->sourceRewind(sourceId());
    lastError_ = al()->getError();
    return lastError_ == AL_NO_ERROR;
}

void CDSoundSource::setSoundId(int soundId)
{
    _engine->_soundSourceAttachToBuffer(this, soundId);
}

float CDSoundSource::durationInSeconds()
{
    return _engine->bufferDurationInSeconds(_soundId);
}

void CDSoundSource::setMute(bool mute)
{
    if (mute == mute_) {
        return;
    }
    if (mute) {
        // Read before mute_ is set and before the gain goes to 0, since either would hide the real
        // value.
        _preMuteGain = gain();
        al()->sourcef(sourceId(), AL_GAIN, 0.0f);
        lastError_ = al()->getError();
        mute_ = true;
    } else {
        mute_ = false;
        setGain(_preMuteGain);
    }
}

void CDSoundSource::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled) {
        // play() refuses from now on until the source is enabled again; enabling does not resume
        // the sound.
        stop();
    }
}

// ---- buffer manager ----

CDBufferManager::CDBufferManager(CDSoundEngine* engine)
    : soundEngine(engine)
{
}

// Gives one id per path, with -1 for a file that is unknown or does not load. Ids that were
// released are reused before new ones are drawn, which keeps the engine's table small: after id 1
// is freed, the next new file gets 1.
int CDBufferManager::bufferForFile(const std::string& filePath, bool create)
{
    auto it = loadedBuffers.find(filePath);
    if (it != loadedBuffers.end()) {
        return it->second;
    }
    if (!create) {
        return -1;
    }
    int soundId;
    if (!freedBuffers.empty()) {
        soundId = freedBuffers.back();
        freedBuffers.pop_back();
    } else {
        soundId = nextBufferId++;
    }
    if (soundEngine->loadBuffer(soundId, filePath)) {
        loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // The id goes back to the free ones and the path is not recorded, so the next request tries
    // the file again.
    freedBuffers.push_back(soundId);
    return -1;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath)
{
    // Looking without creating keeps a release of an unknown file from loading it first.
    int soundId = bufferForFile(filePath, false);
    if (soundId == -1) {
        return;
    }
    // the id's room among the freed first; an unloading refused leaves the
    // sound loaded, to be let go at its next unloading
    freedBuffers.reserve(freedBuffers.size() + 1);
    if (!soundEngine->unloadBuffer(soundId)) {
        return;
    }
    loadedBuffers.erase(filePath);
    freedBuffers.push_back(soundId);
}

// ---- interrupt target group ----

CDAudioInterruptTargetGroup::CDAudioInterruptTargetGroup()
{
    children_.reserve(32);
}

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptTarget* target)
{
    // A newcomer takes over the group's state at once, as later calls are passed on just when that
    // state changes. The group stores a plain pointer and takes no reference, so a target must be
    // removed before it goes.
    target->setMute(mute_);
    target->setEnabled(enabled_);
    children_.push_back(target);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptTarget* target)
{
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (*it == target) {
            children_.erase(it);
            // Erasing invalidates the iterator, so the loop must end here. A target added twice
            // loses one entry.
            return;
        }
    }
}

void CDAudioInterruptTargetGroup::setMute(bool mute)
{
    if (mute == mute_) {
        return;
    }
    mute_ = mute;
    for (auto* child : children_) {
        child->setMute(mute);
    }
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    for (auto* child : children_) {
        child->setEnabled(enabled);
    }
}

// ---- interpolation and property modifiers ----

CDFloatInterpolator::CDFloatInterpolator(int type, float startVal, float endVal)
    : start_(startVal)
    , end_(endVal)
    , interpolationType_(type)
{
}

float CDFloatInterpolator::interpolate(float t)
{
    // The end value is returned as it is, without rounding from the curves below.
    if (t >= 1.0f) {
        return end_;
    }
    switch (interpolationType_) {
    case kIT_Linear:
        return start_ + t * (end_ - start_);
    case kIT_SCurve: {
        // Eases in and out by 3t² - 2t³: a quarter of the time covers about 0.156 of the way, and
        // half the time covers 0.5.
        float u = (float)((double)t * t * (3.0 - 2.0 * t));
        return start_ + u * (end_ - start_);
    }
    case kIT_Exponential:
        if (end_ > start_) {
            // The formula below does not quite reach the start: at 0 it gives 1/1024 - 0.001,
            // slightly under zero.
            if (t == 0.0f) {
                return start_;
            }
            // A rising value starts slowly: at half time it has covered 0.03125 - 0.001, about
            // 0.03 of the way.
            return start_ + (powf(2.0f, 10.0f * (t - 1.0f)) - 0.001f) * (end_ - start_);
        }
        // A falling value drops fast at first: at half time it has covered 1 - 0.03125, about 0.97
        // of the way.
        return start_ + (end_ - start_) * (1.0f - powf(2.0f, -10.0f * t));
    default:
        return 0;
    }
}

CDPropertyModifier::CDPropertyModifier(stage2d::CCObject* target, int interpolationType, float startVal, float endVal)
    : startValue_(startVal)
    , endValue_(endVal)
    , target_(target)
{
    if (target_) {
        target_->retain();
    }
    interpolator_ = new CDFloatInterpolator(interpolationType, startVal, endVal);
    stopTargetWhenComplete_ = false;
}

CDPropertyModifier::~CDPropertyModifier()
{
    if (target_) {
        target_->release();
    }
    interpolator_->release();
}

void CDPropertyModifier::setStartValue(float v)
{
    startValue_ = v;
    // The value is held in two places, here and in the interpolator, and both must change
    // together.
    interpolator_->setStart(v);
}

void CDPropertyModifier::setEndValue(float v)
{
    endValue_ = v;
    interpolator_->setEnd(v);
}

void CDPropertyModifier::modify(float t)
{
    if (t < 1.0f) {
        _setTargetProperty(interpolator_->interpolate(t));
    } else {
        // The end value is set exactly, and before the target is stopped.
        _setTargetProperty(endValue_);
        if (stopTargetWhenComplete_) {
            _stopTarget();
        }
    }
}

// ---- asynchronous loading ----

CDAsynchBufferLoader::CDAsynchBufferLoader(const std::vector<CDBufferLoadRequest*>& loadRequests, CDSoundEngine* engine)
    : _loadRequests(loadRequests)
    , _soundEngine(engine)
{
    // The engine is not retained: it waits for its loader before it goes,
    // and reference counts are not to be touched off the main thread.
    for (auto* r : _loadRequests) {
        // The requests are retained so that they outlive the caller's own references while the
        // thread reads them.
        r->retain();
    }
}

CDAsynchBufferLoader::~CDAsynchBufferLoader()
{
    for (auto* r : _loadRequests) {
        r->release();
    }
}

// Runs on the loader thread and loads the requests in order. A file that fails does not stop the
// rest and still counts towards the progress.
void CDAsynchBufferLoader::main()
{
    _soundEngine->setAsynchLoadProgress(0);
    if (!_loadRequests.empty()) {
        float increment = 1.0f / (float)_loadRequests.size();
        for (auto* r : _loadRequests) {
            _soundEngine->loadBuffer(r->soundId(), r->filePath());
            // Four requests move the progress by 0.25 each.
            _soundEngine->setAsynchLoadProgress(_soundEngine->asynchLoadProgress() + increment);
        }
    }
    // Sums of fractions may end just beside 1, and an empty list adds nothing, so the final value
    // is set outright.
    _soundEngine->setAsynchLoadProgress(1.0f);
    // Observers are called here, on the loader thread, and not on the thread that asked for the
    // loading.
    CDNotificationCenter::defaultCenter()->postNotification(kCDN_AsynchLoadComplete);
}

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest*>& loadRequests)
{
    std::lock_guard<std::mutex> hold(loaderLock_);
    // One loader at a time: the previous one finishes first.
    if (loaderThread_.joinable()) {
        stage2d::CCStopAwaitThreads awaiting({ stage2d::ccThreadId(loaderThread_) });
        // Blocks until the previous batch is through. The join has to come before the old loader
        // is released, as its thread still uses it, and before loaderThread_ is assigned, since
        // replacing a joinable std::thread ends the program.
        loaderThread_.join();
    }
    if (loader_) {
        loader_->release();
    }
    asynchLoadProgress_ = 0;
    loader_ = new CDAsynchBufferLoader(loadRequests, this);
    CDAsynchBufferLoader* loader = loader_;
    stage2d::CCSignalsToMainThread signalsToMain;
    // The thread gets its own copy of the pointer, so it does not read loader_ while others may
    // change it.
    loaderThread_ = std::thread([loader] { loader->main(); });
}

// Returns once no loader is running, and at once when none was started. It must not be called from
// the loader thread, which cannot join itself.
void CDSoundEngine::waitForAsynchronousLoads()
{
    std::lock_guard<std::mutex> hold(loaderLock_);
    if (loaderThread_.joinable()) {
        stage2d::CCStopAwaitThreads awaiting({ stage2d::ccThreadId(loaderThread_) });
        loaderThread_.join();
    }
    if (loader_) {
        loader_->release();
    }
    loader_ = nullptr;
}
