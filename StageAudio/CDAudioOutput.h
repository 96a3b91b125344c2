#ifndef STAGEAUDIO_CDAUDIOOUTPUT_H
#define STAGEAUDIO_CDAUDIOOUTPUT_H

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// The OpenAL calls the audio classes make, behind one interface so that the
// same code drives a real OpenAL device or a silent in-process output. The
// silent output keeps the state OpenAL would keep (sources, buffers, gains,
// play states, errors) and advances only when told to, so it is deterministic.
class CDAudioOutput {
public:
    virtual ~CDAudioOutput() {}
    virtual bool isNull() const = 0;

    virtual void setMixerOutputRate(float rate) = 0;
    virtual void* openDevice() = 0;
    virtual void closeDevice(void* device) = 0;
    virtual void* createContext(void* device) = 0;
    virtual void destroyContext(void* context) = 0;
    virtual bool makeContextCurrent(void* context) = 0;
    virtual void* currentContext() = 0;
    virtual void* contextDevice(void* context) = 0;
    // Why the last openDevice or createContext failed, an errno: a failure
    // of the system that may pass (CCFailedContent::isSystemError) says the
    // device may open later; 0 or another says this machine has none.
    virtual int openError() const { return 0; }

    virtual ALenum getError() = 0;
    virtual void genBuffers(ALsizei n, ALuint* names) = 0;
    virtual void deleteBuffers(ALsizei n, const ALuint* names) = 0;
    virtual void bufferData(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei freq) = 0;
    virtual void genSources(ALsizei n, ALuint* names) = 0;
    virtual void deleteSources(ALsizei n, const ALuint* names) = 0;
    virtual void sourcei(ALuint source, ALenum param, ALint value) = 0;
    virtual void sourcef(ALuint source, ALenum param, ALfloat value) = 0;
    virtual void source3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z) = 0;
    virtual void getSourcei(ALuint source, ALenum param, ALint* value) = 0;
    virtual void getSourcef(ALuint source, ALenum param, ALfloat* value) = 0;
    virtual void getSource3f(ALuint source, ALenum param, ALfloat* x, ALfloat* y, ALfloat* z) = 0;
    virtual void sourcePlay(ALuint source) = 0;
    virtual void sourceStop(ALuint source) = 0;
    virtual void sourcePause(ALuint source) = 0;
    virtual void sourceRewind(ALuint source) = 0;
    virtual void listenerf(ALenum param, ALfloat value) = 0;
    virtual void getListenerf(ALenum param, ALfloat* value) = 0;
};

// Which output the next sound engine opens.
enum CDAudioOutputKind {
    kCDAudioOutputAuto = 0, // the default device, else the silent output
    kCDAudioOutputDevice = 1, // the default device only; none means no audio
    kCDAudioOutputNull = 2 // always the silent output
};

// The choice starts from the environment variable STAGE2D_AUDIO_OUTPUT
// ("auto", "device" or "null"), else auto.
void CDSetAudioOutputKind(CDAudioOutputKind kind);
CDAudioOutputKind CDGetAudioOutputKind();

std::shared_ptr<CDAudioOutput> CDMakeOpenALOutput();
// How often an OpenAL output was asked to open a device in this run (tests
// and tools: what looking for a device costs a run).
uint64_t CDDeviceOpenings();
std::shared_ptr<CDAudioOutput> CDMakeNullOutput();

// The output of the sound engine alive now (null when there is none); the
// music players share it.
std::shared_ptr<CDAudioOutput> CDCurrentAudioOutput();
void CDSetCurrentAudioOutput(const std::shared_ptr<CDAudioOutput>& output);

// The silent output, exposed for tests and tools.
class CDNullAudioOutput : public CDAudioOutput {
public:
    CDNullAudioOutput();
    bool isNull() const override { return true; }

    // Most sources it hands out in total (an OpenAL implementation may have
    // fewer than asked for).
    void setSourceLimit(int limit) { m_sourceLimit = limit; }
    // The limit silent outputs made from now on start with (256 unless set).
    static void setDefaultSourceLimit(int limit);
    // Plays the time forward: playing sources advance and the ones that reach
    // the end of a buffer without looping stop.
    void advance(float seconds);
    // No device opens when this is set (to model a machine without sound).
    void setDeviceAvailable(bool available) { m_deviceAvailable = available; }

    void setMixerOutputRate(float rate) override { m_mixerRate = rate; }
    float mixerOutputRate() const { return m_mixerRate; }
    void* openDevice() override;
    void closeDevice(void* device) override;
    void* createContext(void* device) override;
    void destroyContext(void* context) override;
    bool makeContextCurrent(void* context) override;
    void* currentContext() override;
    void* contextDevice(void* context) override;

    ALenum getError() override;
    void genBuffers(ALsizei n, ALuint* names) override;
    void deleteBuffers(ALsizei n, const ALuint* names) override;
    void bufferData(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei freq) override;
    void genSources(ALsizei n, ALuint* names) override;
    void deleteSources(ALsizei n, const ALuint* names) override;
    void sourcei(ALuint source, ALenum param, ALint value) override;
    void sourcef(ALuint source, ALenum param, ALfloat value) override;
    void source3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z) override;
    void getSourcei(ALuint source, ALenum param, ALint* value) override;
    void getSourcef(ALuint source, ALenum param, ALfloat* value) override;
    void getSource3f(ALuint source, ALenum param, ALfloat* x, ALfloat* y, ALfloat* z) override;
    void sourcePlay(ALuint source) override;
    void sourceStop(ALuint source) override;
    void sourcePause(ALuint source) override;
    void sourceRewind(ALuint source) override;
    void listenerf(ALenum param, ALfloat value) override;
    void getListenerf(ALenum param, ALfloat* value) override;

private:
    struct Buffer {
        ALsizei size = 0;
        ALsizei freq = 0;
        ALenum format = 0;
        bool hasData = false;
        float duration() const;
    };
    struct Source {
        ALint state = AL_INITIAL;
        ALuint buffer = 0;
        ALint looping = 0;
        ALfloat gain = 1.0f;
        ALfloat pitch = 1.0f;
        ALfloat position[3] = {0, 0, 0};
        float offset = 0; // seconds
    };
    void setError(ALenum error);
    bool live();
    Source* findSource(ALuint name);
    int attachedCount(ALuint buffer) const;

    ALenum m_error = AL_NO_ERROR;
    void* m_current = nullptr;
    bool m_deviceOpen = false;
    bool m_contextMade = false;
    bool m_deviceAvailable = true;
    int m_sourceLimit;
    float m_mixerRate = 0;
    ALuint m_nextBuffer = 1;
    ALuint m_nextSource = 1;
    ALfloat m_listenerGain = 1.0f;
    std::map<ALuint, Buffer> m_buffers;
    std::map<ALuint, Source> m_sources;
    std::recursive_mutex m_lock; // loaders may run on their own thread
    int m_deviceTag = 0;
    int m_contextTag = 0;
};

#endif
