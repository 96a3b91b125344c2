/*
 * Runs the audio decoders over sound files kept in the corpus folder and checks the OpenAL format,
 * size and rate they yield. The first test is driven by a table: a row goes through
 * CDGetOpenALAudioData and then through the facade's playEffect, so that decoder and player are
 * seen to agree on what is refused. The other two compare an MP3's decoded length with a reference
 * PCM file and start looping music on the background channel.
 */
#include "AudioTestSupport.h"

#include "CDOpenALSupport.h"

#include <cstdlib>

namespace {
const std::string kAudio = std::string(STAGE2D_CORPUS_DIR) + "/audio/";
}

TEST_F(AudioTest, CorpusFilesLoadOrFailCleanly)
{
    struct Case {
        const char* name;
        // Two values are markers and not formats: 0xFFFF asks for a decode to either 16-bit
        // format, 0xFFFE accepts a refusal as well as a decode.
        ALenum expected; // 0: refused
    } cases[] = {
        {"spring_pcm16_mono_22k.wav", AL_FORMAT_MONO16},
        {"buttonfx_pcm16_stereo_22k.wav", AL_FORMAT_STEREO16},
        {"coin_pcm8_mono.wav", AL_FORMAT_MONO8},
        {"urho_playerland_extra_chunks.wav", AL_FORMAT_MONO16},
        {"urho_nutthrow_junk.wav", AL_FORMAT_MONO16},
        {"lmms_pcm24_stereo.wav", 0},
        {"sound_pcm32int_mono.wav", 0},
        {"audacity_extensible_32bit.wav", 0},
        {"target.ogg", AL_FORMAT_STEREO16},
        {"beep3.ogg", AL_FORMAT_MONO16},
        {"love_click.ogg", AL_FORMAT_STEREO16},
        {"love_clickmono.ogg", AL_FORMAT_MONO16},
        {"music_id3v24.mp3", 0xFFFF},
        {"mp3_l3-compl.mp3", 0xFFFF},
        {"mp3_truncated_fuzz.mp3", 0xFFFE},
        {"mp3_l3-compl.expected.pcm", 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = kAudio + c.name;
        ALsizei size = 0;
        ALenum format = 0;
        ALsizei freq = 0;
        void* data = CDGetOpenALAudioData(path.c_str(), &size, &format, &freq);
        if (c.expected == 0) {
            EXPECT_EQ(nullptr, data);
        } else if (c.expected == 0xFFFF) {
            // MP3 decodes to 16-bit PCM.
            ASSERT_NE(nullptr, data);
            EXPECT_TRUE(format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16);
            EXPECT_GT(size, 0);
        } else if (c.expected == 0xFFFE) {
            // Malformed or raw: refused or decoded, but never past the file's means.
            if (data) {
                EXPECT_LT(size, 64 * 1024 * 1024);
            }
        } else {
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(c.expected, format);
            EXPECT_GT(freq, 0);
        }
        // The caller owns the decoded block. After a refusal data is null, and free does nothing.
        free(data);
        // Through the front end: a refused file plays nothing, a good one plays.
        unsigned int id = facade()->playEffect(path, false);
        // Rows marked 0xFFFE have no id checked, since both outcomes are allowed; the play only
        // has to return.
        if (c.expected == 0) {
            EXPECT_EQ(kCDSoundRefused, id);
        } else if (c.expected != 0xFFFE) {
            EXPECT_NE(kCDSoundRefused, id);
        }
    }
}

TEST_F(AudioTest, CorpusMp3MatchesItsReferenceLength)
{
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    void* data = CDGetOpenALAudioData((kAudio + "mp3_l3-compl.mp3").c_str(), &size, &format, &freq);
    ASSERT_NE(nullptr, data);
    FILE* ref = fopen((kAudio + "mp3_l3-compl.expected.pcm").c_str(), "rb");
    ASSERT_NE(nullptr, ref);
    // Seeking to the end makes ftell give the length in bytes, the same unit as size. The
    // tolerance below comes to 1152 * 4 * 2 = 9216 bytes.
    fseek(ref, 0, SEEK_END);
    long refSize = ftell(ref);
    fclose(ref);
    // Decoders differ by a frame of priming samples at most.
    EXPECT_NEAR((double)refSize, (double)size, 1152 * 4 * 2);
    free(data);
}

TEST_F(AudioTest, CorpusMusicPlaysOnTheMusicChannel)
{
    facade()->playBackgroundMusic(kAudio + "love_tone.ogg", true);
    EXPECT_TRUE(facade()->isBackgroundMusicPlaying());
    EXPECT_GT(facade()->audioManager()->backgroundMusic()->audioSourcePlayer()->duration(), 0.0);
}
