#include "CDOpenALSupport.h"

#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/CCFileAccess.h"
#include "support/CCFailedContent.h"

namespace {

std::string s_bundlePath;

// The system's sound-file library leaks a few kilobytes inside its open call
// for some malformed headers (a truncated Ogg Vorbis one, for example). Files
// that failed to open are remembered for the run, so a game that retries the
// same bad file does not leak on every attempt; a file replaced since (a new
// download), or one the system did not let be opened or read, is tried
// again.
struct SndFile {
    SNDFILE* file = nullptr;
    SF_INFO info;
    explicit SndFile(const char* path)
    {
        memset(&info, 0, sizeof(info));
        stage2d::CCFailedContent sound("sound file", path);
        if (sound.failedBefore()) {
            return;
        }
        errno = 0;
        file = sf_open(path, SFM_READ, &info);
        if (!file) {
            const int error = errno;
            if (sf_error(nullptr) == SF_ERR_SYSTEM || stage2d::CCFailedContent::isReadFailure(error)) {
                // the library could not open or read it: the system's, said
                // as such (and tried again when the failure may pass)
                stage2d::CCFailedContent::systemFailed(error != 0 ? error : EIO);
            } else if (strstr(sf_strerror(nullptr), "malloc")) {
                stage2d::CCFailedContent::systemFailed(ENOMEM);
            }
            sound.failed(nullptr);
        }
    }
    ~SndFile()
    {
        if (file) {
            sf_close(file);
        }
    }
};

// Reads every frame as 16-bit samples, in chunks so that a header that lies
// about the length cannot make us allocate for it. Null on a read error or
// when the sound would pass the cap.
short* readAllShorts(SndFile& snd, long* outFrames)
{
    const int channels = snd.info.channels;
    const sf_count_t chunkFrames = 16384;
    std::vector<short> samples;
    std::vector<short> chunk((size_t)(chunkFrames * channels));
    long frames = 0;
    for (;;) {
        sf_count_t got = sf_readf_short(snd.file, chunk.data(), chunkFrames);
        if (got <= 0) {
            break;
        }
        if ((double)(frames + got) * channels * 2 > (double)kCDMaxDecodedBytes) {
            return nullptr;
        }
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * channels);
        frames += (long)got;
    }
    if (sf_error(snd.file) != SF_ERR_NO_ERROR || frames == 0) {
        return nullptr;
    }
    // (refused as the vectors above are: the caller's memory error)
    short* data = (short*)malloc(samples.size() * sizeof(short));
    if (!data) {
        throw std::bad_alloc();
    }
    memcpy(data, samples.data(), samples.size() * sizeof(short));
    *outFrames = frames;
    return data;
}

bool isRegularFile(const char* path)
{
    return path && stage2d::ccIsRegularFile(path);
}

// "wav" in any case.
bool isWavExtension(const char* ext)
{
    return std::tolower((unsigned char)ext[0]) == 'w' && std::tolower((unsigned char)ext[1]) == 'a' &&
           std::tolower((unsigned char)ext[2]) == 'v' && ext[3] == 0;
}

} // namespace

void* CDloadWaveAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate)
{
    if (!isRegularFile(path)) {
        return nullptr;
    }
    SndFile snd(path);
    if (!snd.file) {
        return nullptr;
    }
    int major = snd.info.format & SF_FORMAT_TYPEMASK;
    int subtype = snd.info.format & SF_FORMAT_SUBMASK;
    int endian = snd.info.format & SF_FORMAT_ENDMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        return nullptr;
    }
    if (endian == SF_ENDIAN_BIG) {
        return nullptr;
    }
    if (snd.info.channels < 1 || snd.info.channels > 2 || snd.info.samplerate <= 0) {
        return nullptr;
    }
    int bits;
    if (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8) {
        bits = 8;
    } else if (subtype == SF_FORMAT_PCM_16) {
        bits = 16;
    } else {
        return nullptr;
    }
    long frames = 0;
    short* samples = readAllShorts(snd, &frames);
    if (!samples) {
        return nullptr;
    }
    long count = frames * snd.info.channels;
    void* data = samples;
    if (bits == 8) {
        // OpenAL's 8-bit formats are unsigned.
        unsigned char* bytes = (unsigned char*)malloc((size_t)count);
        if (!bytes) {
            free(samples);
            throw std::bad_alloc();
        }
        for (long i = 0; i < count; ++i) {
            bytes[i] = (unsigned char)((samples[i] >> 8) + 128);
        }
        free(samples);
        data = bytes;
    }
    *outDataSize = (ALsizei)(count * (bits / 8));
    *outDataFormat = AL_FORMAT_MONO8 + (bits == 16 ? 1 : 0) + (snd.info.channels == 2 ? 2 : 0);
    *outSampleRate = (ALsizei)snd.info.samplerate;
    return data;
}

void* CDloadCafAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate)
{
    if (!isRegularFile(path)) {
        return nullptr;
    }
    SndFile snd(path);
    if (!snd.file) {
        return nullptr;
    }
    if (snd.info.channels < 1 || snd.info.channels > 2 || snd.info.samplerate <= 0) {
        return nullptr;
    }
    long frames = 0;
    short* samples = readAllShorts(snd, &frames);
    if (!samples) {
        return nullptr;
    }
    *outDataSize = (ALsizei)(frames * snd.info.channels * 2);
    *outDataFormat = snd.info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *outSampleRate = (ALsizei)snd.info.samplerate;
    return samples;
}

void* CDGetOpenALAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate)
{
    if (!path) {
        return nullptr;
    }
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = strrchr(name, '.');
    if (!dot || isWavExtension(dot + 1)) {
        return CDloadWaveAudioData(path, outDataSize, outDataFormat, outSampleRate);
    }
    return CDloadCafAudioData(path, outDataSize, outDataFormat, outSampleRate);
}

std::string CDUtilities::fullPathFromRelativePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    if (s_bundlePath.empty()) {
        return path;
    }
    std::string folder = s_bundlePath;
    if (folder.back() != '/') {
        folder += '/';
    }
    std::string candidate = folder + path;
    return isRegularFile(candidate.c_str()) ? candidate : path;
}

void CDUtilities::setBundlePath(const std::string& folder)
{
    s_bundlePath = folder;
}
const std::string& CDUtilities::bundlePath()
{
    return s_bundlePath;
}
