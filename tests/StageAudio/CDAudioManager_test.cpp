/*
 * Exercises background music through the facade, the audio manager and its channels, checking that
 * each layer agrees on playing state, volume and pausing. Tests write short sound files into the
 * fixture's directory, start them, and move playback by advancing the null output instead of
 * waiting. Session conditions such as other audio or the current mode are set before the step that
 * should react to them.
 */
#include "AudioTestSupport.h"

TEST_F(AudioTest, MusicPlaysOnItsOwnSourceWithItsOwnVolume)
{
    std::string music = writeWav16(dir, "music.wav", 2, 44100);
    std::string fx = writeWav16(dir, "fx.wav");
    ::SimpleAudioEngine* f = facade();
    f->playBackgroundMusic(music, true);
    EXPECT_TRUE(f->isBackgroundMusicPlaying());
    CDLongAudioSource* channel = f->audioManager()->backgroundMusic();
    // Looping is requested with true and shows up as -1 loops, on the channel and on the player
    // beneath it.
    EXPECT_EQ(-1, channel->numberOfLoops());
    EXPECT_EQ(-1, channel->audioSourcePlayer()->numberOfLoops());

    // A full pool of effects never touches the music.
    for (int i = 0; i < 40; ++i) f->playEffect(fx, false);
    f->stopAllEffects();
    EXPECT_TRUE(f->isBackgroundMusicPlaying());

    // The two volumes differ so that a setter writing to the wrong one would be caught.
    f->setBackgroundMusicVolume(0.4f);
    f->setEffectsVolume(0.9f);
    EXPECT_FLOAT_EQ(0.4f, f->backgroundMusicVolume());
    EXPECT_FLOAT_EQ(0.4f, channel->audioSourcePlayer()->volume());
    EXPECT_FLOAT_EQ(0.9f, f->effectsVolume());
}

TEST_F(AudioTest, PauseResumeStopAndReplayOfMusic)
{
    std::string music = writeWav16(dir, "music.wav", 1, 44100);
    ::SimpleAudioEngine* f = facade();
    f->playBackgroundMusic(music, false);
    CDLongAudioSource* channel = f->audioManager()->backgroundMusic();
    CDAudioPlayer* player = channel->audioSourcePlayer();
    // Half a second is played before the pause; finding 0.5 again after resuming shows that the
    // position survived and the track did not restart.
    nullOutput()->advance(0.5f);
    f->pauseBackgroundMusic();
    EXPECT_TRUE(channel->paused());
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    f->resumeBackgroundMusic();
    EXPECT_TRUE(f->isBackgroundMusicPlaying());
    EXPECT_NEAR(0.5, player->currentTime(), 1e-3);

    // Stop clears paused, so resume does nothing after it.
    f->stopBackgroundMusic();
    f->resumeBackgroundMusic();
    EXPECT_FALSE(f->isBackgroundMusicPlaying());

    // The same path again keeps the player and starts from the top.
    StageAudio::SimpleAudioEngine::sharedEngine()->stopBackgroundMusic(true);
    f->playBackgroundMusic(music, false);
    EXPECT_EQ(player, channel->audioSourcePlayer());
    EXPECT_TRUE(f->isBackgroundMusicPlaying());
    EXPECT_NEAR(0.0, player->currentTime(), 1e-3);

    // A non-looping track ends by itself and tells the completion listener.
    int finished = 0;
    f->audioManager()->setBackgroundMusicCompletionListener([&] { ++finished; });
    // The track has 44100 frames at 22050 Hz, so it lasts 2 seconds. It was just replayed from 0,
    // and 2.5 seconds carries it past its end.
    nullOutput()->advance(2.5f);
    // The channel is updated by hand, since the test runs no frame loop, before the state and the
    // listener count are checked.
    channel->update();
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    EXPECT_EQ(1, finished);
}

TEST_F(AudioTest, MusicThatCannotOpenLeavesAQuietChannel)
{
    std::string bad = dir.write("bad.ogg", "not a sound");
    ::SimpleAudioEngine* f = facade();
    f->playBackgroundMusic(bad, true);
    CDLongAudioSource* channel = f->audioManager()->backgroundMusic();
    // A failed open leaves the channel object in place but without a player, so callers must
    // expect null here.
    EXPECT_EQ(nullptr, channel->audioSourcePlayer());
    EXPECT_EQ(1, channel->state());
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    // Pause, volume and rewind must all tolerate the missing player.
    f->pauseBackgroundMusic();
    f->setBackgroundMusicVolume(0.2f);
    f->rewindBackgroundMusic();
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    // Not retried until another path is loaded.
    writeWav16(dir, "bad.ogg");
    f->playBackgroundMusic(bad, true);
    EXPECT_EQ(nullptr, channel->audioSourcePlayer());
}

TEST_F(AudioTest, ModeTwoWithOtherAudioLoadsMusicButDoesNotPlayIt)
{
    std::string music = writeWav16(dir, "music.wav");
    // Set before the facade is first requested, so the manager already finds other audio playing
    // when it settles its mode.
    CDAudioSession::sharedInstance()->setOtherAudioIsPlaying(true);
    ::SimpleAudioEngine* f = facade();
    CDAudioManager* am = f->audioManager();
    EXPECT_EQ(kAMM_FxPlusMusicIfNoOtherAudio, am->mode());
    EXPECT_FALSE(f->willPlayBackgroundMusic());
    EXPECT_EQ(std::string(AVAudioSessionCategoryAmbient), CDAudioSession::sharedInstance()->category());
    f->playBackgroundMusic(music, true);
    // Loading and playing are separate decisions: the player exists even though the mode keeps it
    // quiet.
    EXPECT_NE(nullptr, am->backgroundMusic()->audioSourcePlayer());
    EXPECT_FALSE(f->isBackgroundMusicPlaying());

    struct Case {
        int mode;
        const char* category;
        bool music;
    } cases[] = {
        {kAMM_FxOnly, AVAudioSessionCategoryAmbient, false},
        {kAMM_FxPlusMusic, AVAudioSessionCategorySoloAmbient, true},
        {kAMM_MediaPlayback, AVAudioSessionCategoryPlayback, true},
        {kAMM_PlayAndRecord, AVAudioSessionCategoryPlayAndRecord, true},
        {99, AVAudioSessionCategoryAmbient, false},
    };
    // Other audio is still reported as playing throughout the loop, so the rows expecting music
    // show that those modes disregard it. The unknown mode 99 gets the ambient category and no
    // music.
    for (const Case& c : cases) {
        am->setMode(c.mode);
        EXPECT_EQ(std::string(c.category), am->audioSessionCategory()) << c.mode;
        EXPECT_EQ(c.music, am->willPlayBackgroundMusic()) << c.mode;
    }
    CDAudioSession::sharedInstance()->setOtherAudioIsPlaying(false);
    // The mode is set again after the flag is cleared, and the same mode that refused music above
    // now allows it and moves to the solo category.
    am->setMode(kAMM_FxPlusMusicIfNoOtherAudio);
    EXPECT_TRUE(am->willPlayBackgroundMusic());
    EXPECT_EQ(std::string(AVAudioSessionCategorySoloAmbient), am->audioSessionCategory());
}

TEST_F(AudioTest, MutedManagerLoadsMusicWithoutPlaying)
{
    std::string music = writeWav16(dir, "music.wav");
    ::SimpleAudioEngine* f = facade();
    f->setMute(true);
    f->playBackgroundMusic(music, true);
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    f->pauseBackgroundMusic();
    // Resuming must not become a way around the mute.
    f->resumeBackgroundMusic();
    EXPECT_FALSE(f->isBackgroundMusicPlaying());
    f->setMute(false);
    // Music is requested again after unmuting, and the same path that stayed quiet now plays.
    f->playBackgroundMusic(music, true);
    EXPECT_TRUE(f->isBackgroundMusicPlaying());
}

TEST_F(AudioTest, MutedChannelStaysSilentUntilUnmuted)
{
    std::string music = writeWav16(dir, "music.wav");
    CDLongAudioSource* channel = facade()->audioManager()->audioSourceForChannel(1);
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(nullptr, facade()->audioManager()->audioSourceForChannel(2));
    facade()->audioManager()->audioSourceLoad(music, 1);
    channel->play();
    channel->setMute(true);
    // A volume set while muted is remembered but not passed on: the player stays at 0 until
    // unmuting applies 0.3.
    channel->setVolume(0.3f);
    EXPECT_FLOAT_EQ(0.0f, channel->audioSourcePlayer()->volume());
    channel->setMute(false);
    EXPECT_FLOAT_EQ(0.3f, channel->audioSourcePlayer()->volume());
    EXPECT_FLOAT_EQ(0.3f, channel->volume());

    // Disabling stops the channel at once, and a later play is ignored while it stays disabled.
    channel->setEnabled(false);
    EXPECT_FALSE(channel->isPlaying());
    channel->play();
    EXPECT_FALSE(channel->isPlaying());
}

TEST_F(AudioTest, DeviceMutedFollowsTheRoute)
{
    CDAudioManager* am = facade()->audioManager();
    EXPECT_FALSE(am->isDeviceMuted());
    CDAudioSession::sharedInstance()->setAudioRoute("");
    EXPECT_TRUE(am->isDeviceMuted());
    // A null route must be accepted as well, and it also reads as muted.
    CDAudioSession::sharedInstance()->setAudioRoute(nullptr);
    EXPECT_TRUE(am->isDeviceMuted());
}

TEST_F(AudioTest, ResignBehaviourOneStopsAndResumesPlayingChannels)
{
    std::string music = writeWav16(dir, "music.wav", 1, 44100);
    // Replaces the mode chosen by the fixture, and has to come before the facade is first
    // requested in this test.
    CDAudioManager::configure(kAMM_FxPlusMusic);
    CDAudioManager* am = facade()->audioManager();
    am->setResignBehavior(kAMRBStopPlay, true);
    am->playBackgroundMusic(music, true);
    am->applicationWillResignActive();
    EXPECT_FALSE(am->isBackgroundMusicPlaying());
    // Only the channel that was playing is marked as paused by the system. Channel 1 was never
    // started, so it stays unmarked.
    EXPECT_TRUE(am->backgroundMusic()->systemPaused());
    EXPECT_FALSE(am->audioSourceForChannel(1)->systemPaused());
    // Becoming active restarts the music and clears the mark.
    am->applicationDidBecomeActive();
    EXPECT_TRUE(am->isBackgroundMusicPlaying());
    EXPECT_FALSE(am->backgroundMusic()->systemPaused());
    am->applicationWillTerminate();
    EXPECT_FALSE(am->isBackgroundMusicPlaying());
}
