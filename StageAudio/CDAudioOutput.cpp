/*
 * Puts OpenAL behind an interface with two outputs: one hands each call to the real library, the
 * other makes no sound but keeps buffers, sources and errors in memory much as OpenAL would. With
 * both, the order is device, context, making the context current, and then buffers and sources. In
 * the silent output time moves only when advance is called, which is what brings a playing source
 * to its end. The functions between them hold the chosen kind and a weak reference to the output
 * in use.
 */
#include "CDAudioOutput.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/CCStopRequest.h"

namespace {

// Only the exact words "null" and "device" count; an unset variable or other text leaves the
// choice automatic.
CDAudioOutputKind kindFromEnvironment()
{
    const char* value = getenv("STAGE2D_AUDIO_OUTPUT");
    if (value && strcmp(value, "null") == 0) {
        return kCDAudioOutputNull;
    }
    if (value && strcmp(value, "device") == 0) {
        return kCDAudioOutputDevice;
    }
    return kCDAudioOutputAuto;
}

// Counts attempts, failed ones included. Relaxed order is enough, as no other data is published
// through it.
std::atomic<uint64_t> s_deviceOpenings {0};
// Needed beside s_kind so that a deliberate choice of automatic also overrides the environment.
bool s_kindSet = false;
CDAudioOutputKind s_kind = kCDAudioOutputAuto;
// Weak, so this record never keeps an output open after its owners have dropped it.
std::weak_ptr<CDAudioOutput> s_current;

typedef ALCvoid (*MixerOutputRateProc)(const ALdouble value);

// Passes calls straight to the library, whose buffer, source and listener functions act on
// whichever context is current. Devices and contexts travel as void pointers and are cast back
// here.
class OpenALOutput : public CDAudioOutput {
public:
    bool isNull() const override { return false; }

    void setMixerOutputRate(float rate) override
    {
        // Looked up once: only some OpenAL builds have it.
        static bool looked = false;
        static MixerOutputRateProc proc = nullptr;
        if (!looked) {
            // Set before the lookup, so a library without the extension is not asked again. The
            // result is static and thus shared by all outputs of this class.
            looked = true;
            if (alcIsExtensionPresent(nullptr, "ALC_EXT_MAC_OSX")) {
                proc = (MixerOutputRateProc)alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate");
            }
        }
        // Without the extension the request is dropped silently.
        if (proc) {
            proc(rate);
        }
    }
    // (the sound library's mixing threads take no signals; they are the
    // ones it starts as it opens)
    void* openDevice() override
    {
        // Both guards have to be in place before the library is called: this one for the signal
        // setting of threads it starts, the next to find out which threads those are.
        stage2d::CCSignalsToMainThread signalsToMain;
        stage2d::CCThreadsStarted started;
        s_deviceOpenings.fetch_add(1, std::memory_order_relaxed);
        // Cleared first so that an old value cannot be taken for the reason of this failure. If
        // the library fails without setting errno, openError stays 0, so the null pointer is the
        // real test.
        errno = 0;
        ALCdevice* device = alcOpenDevice(nullptr);
        m_openError = device ? 0 : errno;
        // Added to those already known, as making the context may start more threads; closeDevice
        // and destroyContext use the whole set.
        m_libraryThreads.add(started.ids());
        return device;
    }
    // (the closing joins them)
    void closeDevice(void* device) override
    {
        stage2d::CCStopAwaitThreads awaiting(m_libraryThreads);
        alcCloseDevice((ALCdevice*)device);
    }
    void* createContext(void* device) override
    {
        stage2d::CCSignalsToMainThread signalsToMain;
        stage2d::CCThreadsStarted started;
        errno = 0;
        ALCcontext* made = alcCreateContext((ALCdevice*)device, nullptr);
        m_openError = made ? 0 : errno;
        m_libraryThreads.add(started.ids());
        return made;
    }
    int openError() const override { return m_openError; }
    void destroyContext(void* context) override
    {
        stage2d::CCStopAwaitThreads awaiting(m_libraryThreads);
        alcDestroyContext((ALCcontext*)context);
    }
    bool makeContextCurrent(void* context) override { return alcMakeContextCurrent((ALCcontext*)context) == ALC_TRUE; }
    void* currentContext() override { return alcGetCurrentContext(); }
    void* contextDevice(void* context) override { return alcGetContextsDevice((ALCcontext*)context); }

    ALenum getError() override { return alGetError(); }
    void genBuffers(ALsizei n, ALuint* names) override { alGenBuffers(n, names); }
    void deleteBuffers(ALsizei n, const ALuint* names) override { alDeleteBuffers(n, names); }
    void bufferData(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei freq) override
    {
        alBufferData(buffer, format, data, size, freq);
    }
    void genSources(ALsizei n, ALuint* names) override { alGenSources(n, names); }
    void deleteSources(ALsizei n, const ALuint* names) override { alDeleteSources(n, names); }
    void sourcei(ALuint s, ALenum p, ALint v) override { alSourcei(s, p, v); }
    void sourcef(ALuint s, ALenum p, ALfloat v) override { alSourcef(s, p, v); }
    void source3f(ALuint s, ALenum p, ALfloat x, ALfloat y, ALfloat z) override { alSource3f(s, p, x, y, z); }
    void getSourcei(ALuint s, ALenum p, ALint* v) override { alGetSourcei(s, p, v); }
    void getSourcef(ALuint s, ALenum p, ALfloat* v) override { alGetSourcef(s, p, v); }
    void getSource3f(ALuint s, ALenum p, ALfloat* x, ALfloat* y, ALfloat* z) override { alGetSource3f(s, p, x, y, z); }
    void sourcePlay(ALuint s) override { alSourcePlay(s); }
    void sourceStop(ALuint s) override { alSourceStop(s); }
    void sourcePause(ALuint s) override { alSourcePause(s); }
    void sourceRewind(ALuint s) override { alSourceRewind(s); }
    void listenerf(ALenum p, ALfloat v) override { alListenerf(p, v); }
    void getListenerf(ALenum p, ALfloat* v) override { alGetListenerf(p, v); }

private:
    stage2d::CCThreadIds m_libraryThreads;
    int m_openError = 0;
};

// Bytes per sample times channels: 16-bit stereo is 2 * 2 = 4. A format not listed gives 0, which
// callers must test before dividing by it.
int bytesPerFrame(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
        return 1;
    case AL_FORMAT_MONO16:
        return 2;
    case AL_FORMAT_STEREO8:
        return 2;
    case AL_FORMAT_STEREO16:
        return 4;
    default:
        return 0;
    }
}

} // namespace

void CDSetAudioOutputKind(CDAudioOutputKind kind)
{
    s_kind = kind;
    s_kindSet = true;
}

// Until a kind is set in code the environment is read on each call, so a change to the variable is
// still noticed.
CDAudioOutputKind CDGetAudioOutputKind()
{
    return s_kindSet ? s_kind : kindFromEnvironment();
}

std::shared_ptr<CDAudioOutput> CDMakeOpenALOutput()
{
    return std::make_shared<OpenALOutput>();
}
uint64_t CDDeviceOpenings()
{
    return s_deviceOpenings.load(std::memory_order_relaxed);
}

std::shared_ptr<CDAudioOutput> CDMakeNullOutput()
{
    return std::make_shared<CDNullAudioOutput>();
}

// Null when no output was set or the last owner has let it go. The returned pointer keeps the
// output alive while the caller holds it.
std::shared_ptr<CDAudioOutput> CDCurrentAudioOutput()
{
    return s_current.lock();
}
void CDSetCurrentAudioOutput(const std::shared_ptr<CDAudioOutput>& output)
{
    s_current = output;
}

// ---- the silent output ----

namespace {
// Copied into each silent output as it is made; changing it leaves existing ones as they are.
int s_defaultSourceLimit = 256;
}

void CDNullAudioOutput::setDefaultSourceLimit(int limit)
{
    s_defaultSourceLimit = limit;
}

CDNullAudioOutput::CDNullAudioOutput()
    : m_sourceLimit(s_defaultSourceLimit)
{
}

// Whole frames divided by the rate: 88200 bytes of 16-bit mono at 44100 Hz are 44100 frames, so 1
// second. A buffer without data or with an unusable format or rate lasts 0, which avoids dividing
// by zero.
float CDNullAudioOutput::Buffer::duration() const
{
    int frame = bytesPerFrame(format);
    if (!hasData || frame == 0 || freq <= 0) {
        return 0;
    }
    return (float)(size / frame) / (float)freq;
}

void CDNullAudioOutput::setError(ALenum error)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // As in OpenAL, the first error stays until getError collects it; later ones are lost
    // meanwhile.
    if (m_error == AL_NO_ERROR) {
        m_error = error;
    }
}

// The gate in front of the buffer, source and listener calls. It takes the lock again inside
// callers that already hold it, as setError and findSource do, so the mutex has to be recursive.
bool CDNullAudioOutput::live()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Without a current context OpenAL ignores the call and records nothing.
    return m_current != nullptr;
}

// Records AL_INVALID_NAME itself, so callers just return on null. The pointer goes into the map
// and is meant for use while the caller still holds the lock.
CDNullAudioOutput::Source* CDNullAudioOutput::findSource(ALuint name)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_sources.find(name);
    if (it == m_sources.end()) {
        setError(AL_INVALID_NAME);
        return nullptr;
    }
    return &it->second;
}

// Takes no lock of its own; callers hold it. Counts the sources that name this buffer in whatever
// state, since a stopped source keeps its buffer attached.
int CDNullAudioOutput::attachedCount(ALuint buffer) const
{
    int count = 0;
    for (const auto& entry : m_sources) {
        if (entry.second.buffer == buffer) {
            ++count;
        }
    }
    return count;
}

// Moves the playing sources on by the given seconds; paused and stopped ones keep their place.
// Pitch scales the step, so 0.5 seconds at pitch 2 moves a source by 1 second.
void CDNullAudioOutput::advance(float seconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& entry : m_sources) {
        Source& s = entry.second;
        if (s.state != AL_PLAYING) {
            continue;
        }
        auto b = m_buffers.find(s.buffer);
        // A playing source with no buffer counts as a sound of length 0 and stops on this call.
        float duration = b == m_buffers.end() ? 0 : b->second.duration();
        s.offset += seconds * s.pitch;
        if (!std::isfinite(s.offset)) {
            s.offset = duration; // a time beyond any sound: it ends
        }
        if (s.offset >= duration) {
            // Looping keeps the part past the end: offset 2.5 in a 2 second sound becomes 0.5.
            // Length 0 must stop instead, because fmod by zero gives NaN.
            if (s.looping && duration > 0) {
                s.offset = std::fmod(s.offset, duration);
            } else {
                s.offset = 0;
                s.state = AL_STOPPED;
            }
        }
    }
}

// Hands out one device at a time; a second opening fails until the first is closed. The address of
// a member serves as the handle, so it means something only to this output.
void* CDNullAudioOutput::openDevice()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_deviceAvailable || m_deviceOpen) {
        return nullptr;
    }
    m_deviceOpen = true;
    return &m_deviceTag;
}

void CDNullAudioOutput::closeDevice(void* device)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (device == &m_deviceTag) {
        m_deviceOpen = false;
    }
}

// Needs this output's own device, open, and allows a single context until destroyContext is
// called.
void* CDNullAudioOutput::createContext(void* device)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (device != &m_deviceTag || !m_deviceOpen || m_contextMade) {
        return nullptr;
    }
    m_contextMade = true;
    return &m_contextTag;
}

void CDNullAudioOutput::destroyContext(void* context)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (context != &m_contextTag) {
        return;
    }
    // A destroyed context must not stay current, or live would go on letting calls through.
    if (m_current == context) {
        m_current = nullptr;
    }
    m_contextMade = false;
    // Sources and buffers belong to the context, so their names become unknown along with it.
    m_sources.clear();
    m_buffers.clear();
}

bool CDNullAudioOutput::makeContextCurrent(void* context)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Null is accepted and leaves no context current, which is how an interruption silences the
    // output. A handle from elsewhere, or one already destroyed, is refused and the current one
    // stays.
    if (context != nullptr && (context != &m_contextTag || !m_contextMade)) {
        return false;
    }
    m_current = context;
    return true;
}

void* CDNullAudioOutput::contextDevice(void* context)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return context == &m_contextTag ? &m_deviceTag : nullptr;
}

ALenum CDNullAudioOutput::getError()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // With no current context there is no error record to read, so the call itself is answered
    // with an error and m_error is left alone.
    if (!live()) {
        return AL_INVALID_OPERATION;
    }
    ALenum error = m_error;
    // Reading clears the record, which makes room for the next error.
    m_error = AL_NO_ERROR;
    return error;
}

void CDNullAudioOutput::genBuffers(ALsizei n, ALuint* names)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    if (n < 0) {
        return setError(AL_INVALID_VALUE);
    }
    for (ALsizei i = 0; i < n; ++i) {
        // The counter only moves forward, so the name of a deleted buffer is not given to a new
        // one and stale names are caught.
        names[i] = m_nextBuffer++;
        m_buffers[names[i]] = Buffer();
    }
}

void CDNullAudioOutput::deleteBuffers(ALsizei n, const ALuint* names)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    // Checks the whole list before erasing anything: if one of three names is unknown or still
    // attached to a source, all three buffers stay.
    for (ALsizei i = 0; i < n; ++i) {
        // Name 0 stands for no buffer and is passed over without an error, as OpenAL does.
        if (names[i] == 0) {
            continue;
        }
        if (!m_buffers.count(names[i])) {
            return setError(AL_INVALID_NAME);
        }
        if (attachedCount(names[i]) > 0) {
            return setError(AL_INVALID_OPERATION);
        }
    }
    for (ALsizei i = 0; i < n; ++i) {
        m_buffers.erase(names[i]);
    }
}

// Checks what OpenAL would check but keeps only size, rate and format. The samples are not stored,
// as the length is all that advance needs.
void CDNullAudioOutput::bufferData(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei freq)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end()) {
        return setError(AL_INVALID_NAME);
    }
    int frame = bytesPerFrame(format);
    if (frame == 0) {
        return setError(AL_INVALID_ENUM);
    }
    // The size must be whole frames: 6 bytes of 16-bit stereo are refused, as 6 % 4 is 2. A null
    // pointer is accepted only with size 0.
    if (size < 0 || freq <= 0 || size % frame != 0 || (size > 0 && data == nullptr)) {
        return setError(AL_INVALID_VALUE);
    }
    // A buffer cannot be refilled while a source still holds it, even a stopped one; set the
    // source's AL_BUFFER to 0 first.
    if (attachedCount(buffer) > 0) {
        return setError(AL_INVALID_OPERATION);
    }
    it->second.size = size;
    it->second.freq = freq;
    it->second.format = format;
    it->second.hasData = true;
}

void CDNullAudioOutput::genSources(ALsizei n, ALuint* names)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    if (n < 0) {
        return setError(AL_INVALID_VALUE);
    }
    // Gives all the sources asked for or none. With a limit of 256 and 250 in use, asking for 8
    // fails and the names array is left untouched.
    if ((int)m_sources.size() + n > m_sourceLimit) {
        return setError(AL_OUT_OF_MEMORY);
    }
    for (ALsizei i = 0; i < n; ++i) {
        names[i] = m_nextSource++;
        m_sources[names[i]] = Source();
    }
}

void CDNullAudioOutput::deleteSources(ALsizei n, const ALuint* names)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    // One unknown name leaves every source in place, as in deleteBuffers, but here 0 is an error
    // too. Playing sources may be deleted.
    for (ALsizei i = 0; i < n; ++i) {
        if (!m_sources.count(names[i])) {
            return setError(AL_INVALID_NAME);
        }
    }
    for (ALsizei i = 0; i < n; ++i) {
        m_sources.erase(names[i]);
    }
}

void CDNullAudioOutput::sourcei(ALuint source, ALenum param, ALint value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    switch (param) {
    case AL_BUFFER:
        // The buffer can change only on a source that is stopped or has not been played yet, so
        // stop it first.
        if (s->state == AL_PLAYING || s->state == AL_PAUSED) {
            return setError(AL_INVALID_OPERATION);
        }
        // Value 0 detaches the buffer, which is what makes deleting or refilling it possible.
        if (value != 0 && !m_buffers.count((ALuint)value)) {
            return setError(AL_INVALID_VALUE);
        }
        s->buffer = (ALuint)value;
        s->offset = 0;
        break;
    case AL_LOOPING:
        if (value != AL_FALSE && value != AL_TRUE) {
            return setError(AL_INVALID_VALUE);
        }
        s->looping = value;
        break;
    default:
        setError(AL_INVALID_ENUM);
    }
}

void CDNullAudioOutput::sourcef(ALuint source, ALenum param, ALfloat value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    switch (param) {
    case AL_GAIN:
        // Written as a negated comparison so that NaN is refused along with negative values; value
        // < 0 would let it through.
        if (!(value >= 0)) {
            return setError(AL_INVALID_VALUE);
        }
        s->gain = value;
        break;
    case AL_PITCH:
        if (!(value >= 0)) {
            return setError(AL_INVALID_VALUE);
        }
        s->pitch = value;
        break;
    case AL_SEC_OFFSET:
        if (!(value >= 0)) {
            return setError(AL_INVALID_VALUE);
        }
        s->offset = value;
        break;
    default:
        setError(AL_INVALID_ENUM);
    }
}

void CDNullAudioOutput::source3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    if (param != AL_POSITION) {
        return setError(AL_INVALID_ENUM);
    }
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
}

// On an error or without a current context the caller's variable is not written, so give it a
// value beforehand. The other getters behave the same way.
void CDNullAudioOutput::getSourcei(ALuint source, ALenum param, ALint* value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    switch (param) {
    case AL_SOURCE_STATE:
        *value = s->state;
        break;
    case AL_BUFFER:
        *value = (ALint)s->buffer;
        break;
    case AL_LOOPING:
        *value = s->looping;
        break;
    default:
        setError(AL_INVALID_ENUM);
    }
}

void CDNullAudioOutput::getSourcef(ALuint source, ALenum param, ALfloat* value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    switch (param) {
    case AL_GAIN:
        *value = s->gain;
        break;
    case AL_PITCH:
        *value = s->pitch;
        break;
    case AL_SEC_OFFSET:
        *value = s->offset;
        break;
    // Looping can be read as a float here too, though sourcef does not accept it for setting.
    case AL_LOOPING:
        *value = (ALfloat)s->looping;
        break;
    default:
        setError(AL_INVALID_ENUM);
    }
}

void CDNullAudioOutput::getSource3f(ALuint source, ALenum param, ALfloat* x, ALfloat* y, ALfloat* z)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    if (param != AL_POSITION) {
        return setError(AL_INVALID_ENUM);
    }
    *x = s->position[0];
    *y = s->position[1];
    *z = s->position[2];
}

void CDNullAudioOutput::sourcePlay(ALuint source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    // Only a paused source goes on from where it was. One that is already playing starts again
    // from the beginning.
    if (s->state != AL_PAUSED) {
        s->offset = 0;
    }
    s->state = AL_PLAYING;
}

void CDNullAudioOutput::sourceStop(ALuint source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    // A source that has not been played yet stays AL_INITIAL, as OpenAL has it; the others go to
    // stopped and back to the start.
    if (s->state != AL_INITIAL) {
        s->state = AL_STOPPED;
        s->offset = 0;
    }
}

void CDNullAudioOutput::sourcePause(ALuint source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    // Pausing counts only for a playing source; in other states it changes nothing and records no
    // error. An unknown name has been recorded by findSource.
    if (s && s->state == AL_PLAYING) {
        s->state = AL_PAUSED;
    }
}

// Unlike sourceStop this leads back to AL_INITIAL from whatever state, so a rewound source cannot
// be told from a fresh one by its state.
void CDNullAudioOutput::sourceRewind(ALuint source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    Source* s = findSource(source);
    if (!s) {
        return;
    }
    s->state = AL_INITIAL;
    s->offset = 0;
}

// The gain is stored only to be read back; it does not affect how the sources advance.
void CDNullAudioOutput::listenerf(ALenum param, ALfloat value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    if (param != AL_GAIN) {
        return setError(AL_INVALID_ENUM);
    }
    if (!(value >= 0)) {
        return setError(AL_INVALID_VALUE);
    }
    m_listenerGain = value;
}

void CDNullAudioOutput::getListenerf(ALenum param, ALfloat* value)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!live()) {
        return;
    }
    if (param != AL_GAIN) {
        return setError(AL_INVALID_ENUM);
    }
    *value = m_listenerGain;
}

// Null after an interruption has detached the context, which the audio manager tests before making
// it current again.
void* CDNullAudioOutput::currentContext()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_current;
}
