/*
 * Drives the effect and music front end together with the engine, buffer manager and audio session
 * behind it, and reads the results back from the output's sources and listener. An effect goes
 * from a file path to a buffer id and then to a source taken from a group; the id handed back is
 * that source's, so it names the slot and not the single play. Two marker values stand apart from
 * source ids: kCDSoundRefused when the file, group or engine does not allow the sound, and
 * kCDSourceNone when no source can be had. Engine and manager are shared objects made on first
 * use, so output settings have to come before that use.
 */
#include "AudioTestSupport.h"

#include <fstream>
#include <typeinfo>

using Front = StageAudio::SimpleAudioEngine;

TEST_F(AudioTest, VolumesClampAndStayIndependent)
{
    Front* audio = Front::sharedEngine();
    audio->setEffectsVolume(1.5f);
    audio->setBackgroundMusicVolume(-0.2f);
    EXPECT_FLOAT_EQ(1.0f, audio->getEffectsVolume());
    EXPECT_FLOAT_EQ(0.0f, audio->getBackgroundMusicVolume());

    // The two values differ, so a setter that wrote to the other volume would show.
    audio->setEffectsVolume(0.25f);
    audio->setBackgroundMusicVolume(0.75f);
    EXPECT_FLOAT_EQ(0.25f, audio->getEffectsVolume());
    EXPECT_FLOAT_EQ(0.75f, audio->getBackgroundMusicVolume());
}

TEST_F(AudioTest, EffectIdsNameSourcesThatPlayPauseResumeAndStop)
{
    std::string wav = writeWav16(dir, "hit.wav");
    Front* audio = Front::sharedEngine();
    // A looping effect cannot run out by itself while its states are being checked.
    unsigned int id = audio->playEffect(wav.c_str(), true);
    ASSERT_NE(kCDSoundRefused, id);
    ASSERT_NE(kCDSourceNone, id);
    EXPECT_EQ(AL_PLAYING, sourceState(id));
    ALint looping = 0;
    engine()->output()->getSourcei(id, AL_LOOPING, &looping);
    EXPECT_EQ(AL_TRUE, looping);

    audio->pauseEffect(id);
    EXPECT_EQ(AL_PAUSED, sourceState(id));
    audio->resumeEffect(id);
    EXPECT_EQ(AL_PLAYING, sourceState(id));
    audio->stopEffect(id);
    EXPECT_EQ(AL_STOPPED, sourceState(id));
    // Resume only restarts a paused source.
    audio->resumeEffect(id);
    EXPECT_EQ(AL_STOPPED, sourceState(id));

    unsigned int once = audio->playEffect(wav.c_str(), false);
    // The variable still holds AL_TRUE from the first effect, so reading AL_FALSE shows that the
    // query wrote it.
    engine()->output()->getSourcei(once, AL_LOOPING, &looping);
    EXPECT_EQ(AL_FALSE, looping);
    audio->pauseAllEffects();
    EXPECT_EQ(AL_PAUSED, sourceState(once));
    audio->resumeAllEffects();
    EXPECT_EQ(AL_PLAYING, sourceState(once));
    audio->stopAllEffects();
    EXPECT_EQ(AL_STOPPED, sourceState(once));

    // Marker ids are no source: acting on them does nothing and leaves no error behind.
    audio->stopEffect(kCDSoundRefused);
    audio->pauseEffect(kCDSourceNone);
    EXPECT_EQ(AL_NO_ERROR, engine()->output()->getError());
}

TEST_F(AudioTest, MissingCorruptAndUnsupportedFilesAreRefused)
{
    std::string garbage = dir.write("garbage.wav", std::string(300, 'x'));
    // The 16 characters end right after the fmt tag, before that chunk's size, while the RIFF
    // length (ff ff ff 7f, little-endian) claims 0x7fffffff bytes. The explicit count fixes where
    // the file is cut.
    std::string truncated = dir.write("cut.wav", std::string("RIFF\xff\xff\xff\x7fWAVEfmt ", 16));
    std::string pcm24 = writeSound(dir.path() + "deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 1000);
    // With SF_ENDIAN_BIG libsndfile writes a RIFX header in place of RIFF.
    std::string bigEndian = writeSound(dir.path() + "rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1,
                                       22050, 1000);
    std::string folder = dir.path();
    Front* audio = Front::sharedEngine();
    for (const std::string& path : {dir.path() + "missing.wav", garbage, truncated, pcm24, bigEndian, folder,
                                    dir.path() + "missing.ogg"}) {
        SCOPED_TRACE(path);
        // The failed preload must leave nothing behind that the play on the next line could use.
        audio->preloadEffect(path.c_str());
        EXPECT_EQ(kCDSoundRefused, audio->playEffect(path.c_str()));
    }
    // A file that failed loads again once it is mended.
    writeWav16(dir, "garbage.wav");
    unsigned int id = audio->playEffect(garbage.c_str());
    EXPECT_NE(kCDSoundRefused, id);
    EXPECT_NE(kCDSourceNone, id);
}

TEST_F(AudioTest, BusyGroupTakesSourcesInTurnAndOldIdsNameTheNewEffect)
{
    std::string wav = writeWav16(dir, "loop.wav");
    Front* audio = Front::sharedEngine();
    // The loops below rely on exactly 32 sources: that many looping effects occupy them all, and
    // the next one has to take a source already in use.
    ASSERT_EQ(32, engine()->sourceTotal());
    std::vector<unsigned int> ids;
    for (int i = 0; i < 32; ++i) ids.push_back(audio->playEffect(wav.c_str(), true));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(engine()->sourceIdAtIndex(i), ids[(size_t)i]);

    unsigned int again = audio->playEffect(wav.c_str(), true);
    // After source 31 the turn comes back to source 0. The old id now names the new effect, which
    // is why stopping ids[0] below stops it.
    EXPECT_EQ(ids[0], again);
    EXPECT_EQ(AL_PLAYING, sourceState(again));
    audio->stopEffect(ids[0]);
    EXPECT_EQ(AL_STOPPED, sourceState(again));
    EXPECT_EQ(AL_PLAYING, sourceState(ids[1]));

    // An effect that ends by itself does not change the cyclic order.
    nullOutput()->advance(0.1f);
    // Source 0 was stopped above and is idle, yet the turn goes to source 1, which is still
    // looping: the order follows position, not whether a source is free.
    EXPECT_EQ(ids[1], audio->playEffect(wav.c_str(), false));
}

TEST_F(AudioTest, NonInterruptibleGroupsAndHeldSourcesRefuseWhenFull)
{
    std::string wav = writeWav16(dir, "a.wav");
    CDSoundEngine* se = engine();
    // With true the file is loaded if it has no buffer yet; with false the call only looks it up
    // and gives -1 when there is none.
    int soundId = facade()->bufferManager()->bufferForFile(wav, true);
    ASSERT_GE(soundId, 0);
    se->defineSourceGroups(std::vector<int>{2, 30});
    EXPECT_EQ(2, se->sourceGroupTotal());
    se->setSourceGroupNonInterruptible(0, true);
    ALuint a = se->playSound(soundId, 0, 1, 0, 1, true);
    ALuint b = se->playSound(soundId, 0, 1, 0, 1, true);
    EXPECT_EQ(se->sourceIdAtIndex(0), a);
    EXPECT_EQ(se->sourceIdAtIndex(1), b);
    // Both sources of group 0 are looping and may not be interrupted, so the play finds no source.
    // That gives kCDSourceNone, while a disabled group gives kCDSoundRefused further down.
    EXPECT_EQ(kCDSourceNone, se->playSound(soundId, 0, 1, 0, 1, true));
    se->stopSound(a);
    EXPECT_EQ(a, se->playSound(soundId, 0, 1, 0, 1, true));
    // The second group starts after the first.
    EXPECT_EQ(se->sourceIdAtIndex(2), se->playSound(soundId, 1, 1, 0, 1, false));

    se->setSourceGroupNonInterruptible(0, false);
    // A source object keeps its slot out of the group's turn while it is held. These two take all
    // of group 0, so a third request gives null, and a play finds no source although the group may
    // be interrupted again.
    CDSoundSource* first = se->soundSourceForSound(soundId, 0);
    CDSoundSource* second = se->soundSourceForSound(soundId, 0);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, se->soundSourceForSound(soundId, 0));
    EXPECT_EQ(kCDSourceNone, se->playSound(soundId, 0, 1, 0, 1, false));
    // There are only groups 0 and 1; an index outside them gives null.
    EXPECT_EQ(nullptr, se->soundSourceForSound(soundId, 7));

    // Disabled groups refuse and stop.
    se->setSourceGroupEnabled(1, false);
    EXPECT_FALSE(se->sourceGroupEnabled(1));
    EXPECT_EQ(kCDSoundRefused, se->playSound(soundId, 1, 1, 0, 1, false));
    se->setSourceGroupEnabled(1, true);
    EXPECT_NE(kCDSoundRefused, se->playSound(soundId, 1, 1, 0, 1, false));
}

TEST_F(AudioTest, UnloadStopsPlayingSourcesAndIdsAreReused)
{
    std::string one = writeWav16(dir, "one.wav");
    std::string two = writeWav16(dir, "two.wav", 2);
    Front* audio = Front::sharedEngine();
    CDBufferManager* buffers = facade()->bufferManager();
    unsigned int id = audio->playEffect(one.c_str(), true);
    int oneId = buffers->bufferForFile(one, false);
    EXPECT_EQ(0, oneId);
    // The effect loops, so the stop seen next comes from the unload and not from the sound's end.
    // OpenAL does not delete a buffer that is still attached to a source.
    audio->unloadEffect(one.c_str());
    EXPECT_EQ(AL_STOPPED, sourceState(id));
    EXPECT_EQ(-1, buffers->bufferForFile(one, false));
    EXPECT_FALSE(engine()->validateBufferId(oneId));

    // The freed id comes back first.
    audio->preloadEffect(two.c_str());
    EXPECT_EQ(0, buffers->bufferForFile(two, false));
    EXPECT_EQ(AL_FORMAT_STEREO16 == AL_FORMAT_STEREO16, engine()->validateBufferId(0));
    EXPECT_NEAR(1.0f, engine()->bufferDurationInSeconds(0), 1e-4);
    EXPECT_EQ(22050, engine()->bufferFrequencyInHertz(0));
    // The file holds 22050 stereo frames of 4 bytes, 88200 bytes in all, which at 22050 Hz is the
    // one second checked above.
    EXPECT_EQ(22050 * 4, engine()->bufferSizeInBytes(0));
    // Id 5 lies inside the table but was not loaded, and -1 says so.
    EXPECT_EQ(-1, engine()->bufferSizeInBytes(5));
}

TEST_F(AudioTest, BufferTableGrowsInStepsOfSixteen)
{
    CDSoundEngine* se = engine();
    EXPECT_EQ(64, se->bufferTotalCount());
    std::vector<short> data(100, 0);
    // Id 64 is one past the last of 64 entries, so one step of 16 gives 80. Id 100 then needs 101
    // entries: 96 is too few, and a second step gives 112.
    EXPECT_TRUE(se->loadBufferFromData(64, data.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_EQ(80, se->bufferTotalCount());
    EXPECT_TRUE(se->loadBufferFromData(100, data.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_EQ(112, se->bufferTotalCount());
    EXPECT_FALSE(se->loadBufferFromData(-1, data.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_FALSE(se->loadBufferFromData(3, nullptr, AL_FORMAT_MONO16, 200, 22050));
    // A size that is no whole number of frames is an OpenAL error: the entry fails.
    EXPECT_FALSE(se->loadBufferFromData(4, data.data(), AL_FORMAT_MONO16, 199, 22050));
    // With 2 bytes a frame, 199 bytes make 99 and a half frames. The id stays usable, as the load
    // of 200 bytes below shows.
    EXPECT_FALSE(se->validateBufferId(4));
    EXPECT_TRUE(se->loadBufferFromData(4, data.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_TRUE(se->validateBufferId(4));
}

TEST_F(AudioTest, MuteKeepsTheMasterGainForLater)
{
    CDSoundEngine* se = engine();
    se->setMasterGain(0.5f);
    facade()->setMute(true);
    EXPECT_TRUE(se->mute());
    // Starting from -1 shows that the 0 read next was really written by the query.
    ALfloat listener = -1;
    se->output()->getListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(0.0f, listener);
    // While muted, a new gain is only remembered: masterGain() reads 0.8 and the listener stays at
    // 0. Unmuting then applies 0.8, not the 0.5 that held when the mute began.
    se->setMasterGain(0.8f);
    se->output()->getListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(0.0f, listener);
    EXPECT_FLOAT_EQ(0.8f, se->masterGain());
    facade()->setMute(false);
    se->output()->getListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(0.8f, listener);
}

TEST_F(AudioTest, DisabledEngineRefusesEffects)
{
    std::string wav = writeWav16(dir, "a.wav");
    unsigned int id = facade()->playEffect(wav, true);
    facade()->setEnabled(false);
    // Disabling stops what is already playing as well as refusing new effects.
    EXPECT_EQ(AL_STOPPED, sourceState(id));
    EXPECT_EQ(kCDSoundRefused, facade()->playEffect(wav, false));
    facade()->setEnabled(true);
    EXPECT_NE(kCDSoundRefused, facade()->playEffect(wav, false));
}

TEST_F(AudioTest, WithoutADeviceNothingPlaysAndNothingBreaks)
{
    std::string wav = writeWav16(dir, "a.wav");
    CDSetAudioOutputKind(kCDAudioOutputDevice);
    Front* audio = Front::sharedEngine();
    // The branch taken depends on the machine. Without a device the effect is refused, and the
    // stop and music calls only have to return.
    if (engine()->functioning()) {
        // A real device opened: the effect plays on a real OpenAL source.
        unsigned int id = audio->playEffect(wav.c_str());
        EXPECT_NE(kCDSoundRefused, id);
        EXPECT_NE(kCDSourceNone, id);
        audio->stopEffect(id);
    } else {
        EXPECT_EQ(kCDSoundRefused, audio->playEffect(wav.c_str()));
        audio->stopEffect(1);
        audio->stopAllEffects();
        audio->playBackgroundMusic(wav.c_str());
        audio->stopBackgroundMusic();
    }
}

TEST_F(AudioTest, InterruptionDropsTheContextUntilTheSessionResumes)
{
    std::string wav = writeWav16(dir, "a.wav");
    Front* audio = Front::sharedEngine();
    // Loaded while the context is still current, so that the failed play below is due to the
    // context and not to the file.
    audio->preloadEffect(wav.c_str());
    int badContext = 0;
    int observer = 0;
    CDNotificationCenter::defaultCenter()->addObserver(&observer, kCDN_BadAlContext, [&] { ++badContext; });
    // Three activations are set to fail, so the resume that follows must get past them to end with
    // an active session.
    CDAudioSession::sharedInstance()->failNextActivations(3);
    CDAudioSession::sharedInstance()->beginInterruption();
    EXPECT_TRUE(facade()->audioManager()->interrupted());
    EXPECT_EQ(nullptr, engine()->output()->currentContext());
    // The failed play reports the lost context; the manager answers by resuming.
    EXPECT_EQ(kCDSourceNone, audio->playEffect(wav.c_str()));
    EXPECT_EQ(1, badContext);
    EXPECT_FALSE(facade()->audioManager()->interrupted());
    EXPECT_TRUE(CDAudioSession::sharedInstance()->isActive());
    unsigned int id = audio->playEffect(wav.c_str());
    EXPECT_NE(kCDSourceNone, id);
    // The address of the local observer is the key for removal. The callback refers to the local
    // badContext, so it must be gone before the test returns.
    CDNotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(AudioTest, TypeInfoIsTheCaseFoldedHashOfTheTypeName)
{
    uint32_t hash = 0;
    for (const char* c = typeid(Front).name(); *c; ++c) {
        // The product is taken first, modulo 2^32, and then XORed with the upper-case character.
        // For "ab" the first step gives 65, the second 65 * 16777619 = 1090545235, XOR 66 =
        // 1090545169. The cast to unsigned char keeps the argument in the range toupper accepts.
        hash = hash * 16777619u ^ (uint32_t)toupper((unsigned char)*c);
    }
    // The same id as the engine gives its own classes.
    EXPECT_EQ((long)hash, Front::sharedEngine()->getClassTypeInfo());
    EXPECT_EQ(stage2d::classTypeInfoOf<Front>(), Front::sharedEngine()->getClassTypeInfo());
}

TEST_F(AudioTest, EndTearsDownAndTheNextUseStartsAgain)
{
    int notified = 0;
    int observer = 0;
    CDNotificationCenter::defaultCenter()->addObserver(&observer, kCDN_AudioManagerInitialised, [&] { ++notified; });
    Front::sharedEngine()->setEffectsVolume(0.3f);
    EXPECT_EQ(1, notified);
    EXPECT_EQ(kAMStateInitialised, CDAudioManager::sharedManagerState());
    Front::end();
    EXPECT_EQ(nullptr, CDCurrentAudioOutput());
    // Asking for the engine again makes a new one, which starts at volume 1; the 0.3 went with the
    // old one. The observer outlives end(), so the second start raises its count to 2.
    EXPECT_FLOAT_EQ(1.0f, Front::sharedEngine()->getEffectsVolume());
    EXPECT_EQ(2, notified);
    CDNotificationCenter::defaultCenter()->removeObserver(&observer);
}

TEST_F(AudioTest, FewerSourcesThanAskedForFormOneGroup)
{
    // The limit has to be set before engine() makes the engine. It is static, so it is put back at
    // once and later tests do not inherit it.
    CDNullAudioOutput::setDefaultSourceLimit(5);
    std::string wav = writeWav16(dir, "a.wav");
    CDSoundEngine* se = engine();
    CDNullAudioOutput::setDefaultSourceLimit(256);
    EXPECT_TRUE(se->functioning());
    EXPECT_TRUE(se->getGainWorks());
    ASSERT_EQ(5, se->sourceTotal());
    EXPECT_EQ(1, se->sourceGroupTotal());
    unsigned int first = facade()->playEffect(wav, true);
    for (int i = 1; i < 5; ++i) facade()->playEffect(wav, true);
    // Five looping effects fill the five sources, so the sixth takes the first one again.
    EXPECT_EQ(first, facade()->playEffect(wav, true));
}
