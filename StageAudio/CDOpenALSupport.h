#ifndef STAGEAUDIO_CDOPENALSUPPORT_H
#define STAGEAUDIO_CDOPENALSUPPORT_H

#include <AL/al.h>

#include <string>

// Decoders of whole sound files. Each returns newly allocated sound data that
// the caller frees with free(), or null; the out-values are set on success.

// WAV: linear PCM only, 1 or 2 channels, little-endian, 8 or 16 bits.
void* CDloadWaveAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate);
// Any format the decoder reads (WAV, Ogg Vorbis, FLAC, MP3, ...), 1 or 2
// channels, always delivered as 16-bit PCM.
void* CDloadCafAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate);
// "wav" (any case) or no extension: the WAV reader; otherwise the general one.
void* CDGetOpenALAudioData(const char* path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate);

// Decoded sound bigger than this is refused rather than allocated.
const long kCDMaxDecodedBytes = 256L * 1024 * 1024;

class CDUtilities {
public:
    // Relative names are looked up in the bundle folder (see setBundlePath);
    // absolute paths and names not found there come back unchanged.
    static std::string fullPathFromRelativePath(const std::string& path);
    static void setBundlePath(const std::string& folder);
    static const std::string& bundlePath();
};

#endif
