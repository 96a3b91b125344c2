/*
 * Checks the decoding functions on sound files the tests write themselves, and the path lookup of
 * CDUtilities. Successful decodes hand back a block that the test frees; refused files give null.
 * One test watches the heap across repeated failures on the same cut file, another looks at single
 * sample bytes. The bundle path is static state, so the last test sets it back to empty.
 */
#include "AudioTestSupport.h"

#include "CDOpenALSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/HeapInUse.h"

TEST_F(AudioTest, DecodersGiveTheOpenALFormats)
{
    // Names vary as well as contents: s16.WAV has an upper-case extension and noext has none, yet
    // both must load. Float samples are refused in a WAV file but come out as 16-bit from a CAF
    // file, and three channels are refused in both.
    struct Case {
        std::string path;
        int format;
        int channels;
        ALenum expected; // 0: refused
    } cases[] = {
        {dir.path() + "m16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, AL_FORMAT_MONO16},
        {dir.path() + "s16.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, AL_FORMAT_STEREO16},
        {dir.path() + "m8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, AL_FORMAT_MONO8},
        {dir.path() + "s8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, AL_FORMAT_STEREO8},
        {dir.path() + "noext", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, AL_FORMAT_MONO16},
        {dir.path() + "f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0},
        {dir.path() + "three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 0},
        {dir.path() + "s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, AL_FORMAT_STEREO16},
        {dir.path() + "m.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, AL_FORMAT_MONO16},
        {dir.path() + "f32.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, AL_FORMAT_STEREO16},
        {dir.path() + "three.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        writeSound(c.path, c.format, c.channels, 22050, 2205);
        ALsizei size = 0;
        ALenum format = 0;
        ALsizei freq = 0;
        void* data = CDGetOpenALAudioData(c.path.c_str(), &size, &format, &freq);
        if (c.expected == 0) {
            EXPECT_EQ(nullptr, data);
            continue;
        }
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.expected, format);
        EXPECT_EQ(22050, freq);
        // Bytes per frame: 1 for mono 8-bit, 4 for stereo 16-bit, and 2 for both mono 16-bit and
        // stereo 8-bit. A stereo 16-bit file of 2205 frames gives 2205 * 4 = 8820 bytes.
        int bytes = (c.expected == AL_FORMAT_MONO8) ? 1 : (c.expected == AL_FORMAT_STEREO16) ? 4 : 2;
        EXPECT_EQ(2205 * bytes, size);
        free(data);
    }
}

// A truncated Vorbis header makes the system's decoder leak inside its open
// call: the file is opened once, and retries of the same file are answered
// from memory until the file changes.
TEST_F(AudioTest, FilesThatFailedToOpenAreNotOpenedAgain)
{
    const std::string path = dir.path() + "cut.ogg";
    writeSound(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 2205);
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file of 200 bytes or less would be written back whole below, and the expected failure
    // would not come.
    ASSERT_GT(whole.size(), 200u);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the decoder opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, 200);

    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    EXPECT_EQ(nullptr, CDGetOpenALAudioData(path.c_str(), &size, &format, &freq));
    // Taken after the first failure, so that what the one real open leaves allocated belongs to
    // the baseline and only growth over the 50 retries counts.
    const size_t before = stage2d::test::heapBytesInUse();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(nullptr, CDGetOpenALAudioData(path.c_str(), &size, &format, &freq));
    }
    // one leak is about 6 KB; fifty would be 300 KB
    EXPECT_LT(stage2d::test::heapBytesInUse(), before + 4096);

    // The whole file, written again, loads.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    void* data = CDGetOpenALAudioData(path.c_str(), &size, &format, &freq);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(AL_FORMAT_MONO16, format);
    free(data);
}

TEST_F(AudioTest, EightBitSamplesStayUnsigned)
{
    std::string path = dir.path() + "u8.wav";
    SF_INFO info = {};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    // Going to unsigned 8-bit keeps the high byte and adds 128: 0 gives 128, -32768 gives -128 +
    // 128 = 0, and 32512 = 127 * 256 gives 127 + 128 = 255.
    short samples[3] = {0, -32768, 32512};
    sf_writef_short(f, samples, 3);
    sf_close(f);
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    unsigned char* data = (unsigned char*)CDloadWaveAudioData(path.c_str(), &size, &format, &freq);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(3, size);
    EXPECT_EQ(128, data[0]);
    EXPECT_EQ(0, data[1]);
    EXPECT_EQ(255, data[2]);
    free(data);
}

TEST(CDUtilitiesTest, RelativeNamesResolveInTheBundleFolder)
{
    TempDir dir;
    // Only a.wav exists in the folder, so only that name gains the bundle path. The name b.wav has
    // no file there and comes back as given, as does the absolute path.
    dir.write("sounds/a.wav", "x");
    CDUtilities::setBundlePath(dir.path());
    EXPECT_EQ(dir.path() + "sounds/a.wav", CDUtilities::fullPathFromRelativePath("sounds/a.wav"));
    EXPECT_EQ("sounds/b.wav", CDUtilities::fullPathFromRelativePath("sounds/b.wav"));
    EXPECT_EQ("/abs/a.wav", CDUtilities::fullPathFromRelativePath("/abs/a.wav"));
    CDUtilities::setBundlePath("");
    EXPECT_EQ("sounds/a.wav", CDUtilities::fullPathFromRelativePath("sounds/a.wav"));
}
