// Sound files (WAV, Ogg Vorbis, FLAC, CAF, MP3), named by their content as a
// game would name them.

#include <cstdlib>
#include <cstring>

#include "CDOpenALSupport.h"
#include "FuzzTarget.h"

STAGE2D_FUZZ_TARGET(sound)
{
    const char* name = "input.mp3";
    if (size >= 4) {
        if (memcmp(data, "RIFF", 4) == 0) {
            name = "input.wav";
        } else if (memcmp(data, "OggS", 4) == 0) {
            name = "input.ogg";
        } else if (memcmp(data, "fLaC", 4) == 0) {
            name = "input.flac";
        } else if (memcmp(data, "caff", 4) == 0) {
            name = "input.caf";
        }
    }
    const std::string path = stage2d::fuzz::writeInput(name, data, size);
    ALsizei bytes = 0;
    ALenum format = 0;
    ALsizei rate = 0;
    free(CDGetOpenALAudioData(path.c_str(), &bytes, &format, &rate));
    return 0;
}
