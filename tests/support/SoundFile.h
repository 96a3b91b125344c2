/*
 * Generates a sine wave, the same in each channel, and stores it as a sound file; the path is
 * returned even when the file cannot be opened.
 */
#ifndef STAGE2D_TESTS_SUPPORT_SOUNDFILE_H
#define STAGE2D_TESTS_SUPPORT_SOUNDFILE_H

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

// Writes a short tone through libsndfile; `format` is a full SF_FORMAT_* value.
inline std::string writeSound(const std::string& path, int format, int channels, int rate, int frames)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return path;
    std::vector<short> samples((size_t)(frames * channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved: in stereo, frame 1 fills indexes 2 and 3. One wave takes
            // about 126 frames.
            samples[(size_t)(i * channels + c)] = (short)(8000 * sin(i * 0.05));
        }
    }
    // Counts frames, not single samples.
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return path;
}

#endif
