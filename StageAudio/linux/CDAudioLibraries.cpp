// OpenAL and libsndfile opened on first use instead of at the program's
// start: with the codecs and sound servers they pull in they are a good part
// of what the dynamic loader does before main, and a game plays no sound
// before its first frame. The functions here stand in for the entries the
// audio engine calls and forward to them. Without OpenAL no device opens
// and the engine stays silent, as on a machine without sound (OpenAL that
// the system did not let open, out of descriptors say, is opened again at
// its next use, and the device with it); without libsndfile no sound file
// opens. What OpenAL and ALSA say while a device is looked for and opened
// is quieted (CDSoundLibraryLog.h).

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <cerrno>

#include "CDSoundLibraryLog.h"
#include "platform/linux/CCLazyLibrary.h"

namespace {

stage2d::CCLazyLibrary s_openal("libopenal.so.1", "no sound plays");
stage2d::CCLazyLibrary s_sndfile("libsndfile.so.1", "no sound file opens");

} // namespace

// Each entry is looked up as CC_LAZY_ENTRY says.
#define CD_OPENAL_ENTRY(name) CC_LAZY_ENTRY(s_openal, name)
#define CD_SNDFILE_ENTRY(name) CC_LAZY_ENTRY(s_sndfile, name)

ALCdevice* alcOpenDevice(const ALCchar* devicename)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcOpenDevice);
    if (!real) {
        // as a device that does not open says why: the system's error when
        // the library is opened again at its next use, none when it is not
        // there
        errno = s_openal.systemError();
        return nullptr;
    }
    return real(devicename);
}

ALCboolean alcCloseDevice(ALCdevice* device)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcCloseDevice);
    return real ? real(device) : ALC_FALSE;
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcCreateContext);
    return real ? real(device, attributes) : nullptr;
}

void alcDestroyContext(ALCcontext* context)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcDestroyContext);
    if (real) {
        real(context);
    }
}

ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcMakeContextCurrent);
    return real ? real(context) : ALC_FALSE;
}

ALCcontext* alcGetCurrentContext(void)
{
    CD_OPENAL_ENTRY(alcGetCurrentContext);
    return real ? real() : nullptr;
}

ALCdevice* alcGetContextsDevice(ALCcontext* context)
{
    CD_OPENAL_ENTRY(alcGetContextsDevice);
    return real ? real(context) : nullptr;
}

ALCboolean alcIsExtensionPresent(ALCdevice* device, const ALCchar* name)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcIsExtensionPresent);
    return real ? real(device, name) : ALC_FALSE;
}

void* alcGetProcAddress(ALCdevice* device, const ALCchar* name)
{
    CDQuietSoundLibraries();
    CD_OPENAL_ENTRY(alcGetProcAddress);
    return real ? real(device, name) : nullptr;
}

ALenum alGetError(void)
{
    CD_OPENAL_ENTRY(alGetError);
    return real ? real() : AL_INVALID_OPERATION;
}

void alGenBuffers(ALsizei n, ALuint* buffers)
{
    CD_OPENAL_ENTRY(alGenBuffers);
    if (real) {
        real(n, buffers);
    }
}

void alDeleteBuffers(ALsizei n, const ALuint* buffers)
{
    CD_OPENAL_ENTRY(alDeleteBuffers);
    if (real) {
        real(n, buffers);
    }
}

void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency)
{
    CD_OPENAL_ENTRY(alBufferData);
    if (real) {
        real(buffer, format, data, size, frequency);
    }
}

void alGenSources(ALsizei n, ALuint* sources)
{
    CD_OPENAL_ENTRY(alGenSources);
    if (real) {
        real(n, sources);
    }
}

void alDeleteSources(ALsizei n, const ALuint* sources)
{
    CD_OPENAL_ENTRY(alDeleteSources);
    if (real) {
        real(n, sources);
    }
}

void alSourcei(ALuint source, ALenum param, ALint value)
{
    CD_OPENAL_ENTRY(alSourcei);
    if (real) {
        real(source, param, value);
    }
}

void alSourcef(ALuint source, ALenum param, ALfloat value)
{
    CD_OPENAL_ENTRY(alSourcef);
    if (real) {
        real(source, param, value);
    }
}

void alSource3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    CD_OPENAL_ENTRY(alSource3f);
    if (real) {
        real(source, param, x, y, z);
    }
}

void alGetSourcei(ALuint source, ALenum param, ALint* value)
{
    CD_OPENAL_ENTRY(alGetSourcei);
    if (real) {
        real(source, param, value);
    }
}

void alGetSourcef(ALuint source, ALenum param, ALfloat* value)
{
    CD_OPENAL_ENTRY(alGetSourcef);
    if (real) {
        real(source, param, value);
    }
}

void alGetSource3f(ALuint source, ALenum param, ALfloat* x, ALfloat* y, ALfloat* z)
{
    CD_OPENAL_ENTRY(alGetSource3f);
    if (real) {
        real(source, param, x, y, z);
    }
}

void alSourcePlay(ALuint source)
{
    CD_OPENAL_ENTRY(alSourcePlay);
    if (real) {
        real(source);
    }
}

void alSourceStop(ALuint source)
{
    CD_OPENAL_ENTRY(alSourceStop);
    if (real) {
        real(source);
    }
}

void alSourcePause(ALuint source)
{
    CD_OPENAL_ENTRY(alSourcePause);
    if (real) {
        real(source);
    }
}

void alSourceRewind(ALuint source)
{
    CD_OPENAL_ENTRY(alSourceRewind);
    if (real) {
        real(source);
    }
}

void alListenerf(ALenum param, ALfloat value)
{
    CD_OPENAL_ENTRY(alListenerf);
    if (real) {
        real(param, value);
    }
}

void alGetListenerf(ALenum param, ALfloat* value)
{
    CD_OPENAL_ENTRY(alGetListenerf);
    if (real) {
        real(param, value);
    }
}

SNDFILE* sf_open(const char* path, int mode, SF_INFO* info)
{
    CD_SNDFILE_ENTRY(sf_open);
    return real ? real(path, mode, info) : nullptr;
}

int sf_close(SNDFILE* file)
{
    CD_SNDFILE_ENTRY(sf_close);
    return real ? real(file) : SF_ERR_SYSTEM;
}

sf_count_t sf_readf_short(SNDFILE* file, short* frames, sf_count_t count)
{
    CD_SNDFILE_ENTRY(sf_readf_short);
    return real ? real(file, frames, count) : 0;
}

int sf_error(SNDFILE* file)
{
    CD_SNDFILE_ENTRY(sf_error);
    return real ? real(file) : SF_ERR_SYSTEM;
}

const char* sf_strerror(SNDFILE* file)
{
    CD_SNDFILE_ENTRY(sf_strerror);
    const char* text = real ? real(file) : nullptr;
    return text ? text : "the sound-file library is not open";
}
