/*
 * Checks the value curves, the faders built on them, and sound sources that a caller holds on to.
 * A modifier takes a time t, interpolates between its start and end values and writes the result
 * to its target's gain, pan, pitch or volume; at t = 1 it can also stop the target. The later
 * tests follow a held source through mute, disabling and release, and background loads up to their
 * completion notice. The objects are reference counted, so those made with new are given up with
 * release().
 */
#include "AudioTestSupport.h"

TEST(CDFloatInterpolatorTest, CurvesGiveTheirValues)
{
    // The S curve fits t * t * (3 - 2t): at 0.25 that is 0.15625, times 10 = 1.5625. The rising
    // exponential fits 2^(10(t - 1)) - 0.001, which at 0.5 is 0.03125 - 0.001 = 0.03025; the
    // falling one fits 2^(-10t). At t = 0 the rising formula would give about -0.00002, outside
    // the tolerance of 0.00001, so the start value itself is expected there.
    struct Case {
        // Type 7 is none of the named curves: halfway it gives 0, which is not even between 3 and
        // 9, yet t = 1 still gives the end value. Times past 1 hold the end value too.
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kIT_Linear, 0, 10, 0.25f, 2.5f},
        {kIT_SCurve, 0, 10, 0.5f, 5.0f},
        {kIT_SCurve, 0, 10, 0.25f, 1.5625f},
        {kIT_Exponential, 0, 1, 0.5f, 0.030250f},
        {kIT_Exponential, 0, 1, 0.0f, 0.0f},
        {kIT_Exponential, 1, 0, 0.5f, 0.03125f},
        {kIT_Linear, 0, 10, 1.0f, 10.0f},
        {kIT_Exponential, 0, 10, 1.5f, 10.0f},
        {7, 3, 9, 1.0f, 9.0f},
        {7, 3, 9, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        CDFloatInterpolator* i = new CDFloatInterpolator(c.type, c.start, c.end);
        EXPECT_NEAR(c.expected, i->interpolate(c.t), 1e-5) << c.type << " at " << c.t;
        i->release();
    }
}

TEST_F(AudioTest, FadersDriveTheirTargetsAndStopThemAtTheEnd)
{
    std::string wav = writeWav16(dir, "a.wav");
    CDSoundSource* source = facade()->soundSourceForFile(wav);
    ASSERT_NE(nullptr, source);
    EXPECT_FLOAT_EQ(1.0f, source->gain());
    EXPECT_FALSE(source->looping());
    source->setLooping(true);
    EXPECT_TRUE(source->looping());
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());

    CDSoundSourceFader* fader = new CDSoundSourceFader(source, kIT_Linear, 1.0f, 0.0f);
    fader->setStopTargetWhenComplete(true);
    // 1 + (0 - 1) * 0.25 = 0.75.
    fader->modify(0.25f);
    EXPECT_FLOAT_EQ(0.75f, source->gain());
    // A new end value redraws the line from the original start, not from the current gain: at t =
    // 0.5 it gives 1 + (0.5 - 1) * 0.5 = 0.75, and at t = 1 it gives 0.5.
    fader->setEndValue(0.5f);
    fader->modify(0.5f);
    EXPECT_FLOAT_EQ(0.75f, source->gain());
    fader->modify(1.0f);
    EXPECT_FLOAT_EQ(0.5f, source->gain());
    EXPECT_FALSE(source->isPlaying());
    fader->release();

    CDSoundSourcePanner* panner = new CDSoundSourcePanner(source, kIT_Linear, -1.0f, 1.0f);
    // -1 + 2 * 0.75 = 0.5, halfway between the centre and one side.
    panner->modify(0.75f);
    EXPECT_FLOAT_EQ(0.5f, source->pan());
    panner->release();
    CDSoundSourcePitchBender* bender = new CDSoundSourcePitchBender(source, kIT_SCurve, 1.0f, 2.0f);
    bender->modify(0.5f);
    EXPECT_FLOAT_EQ(1.5f, source->pitch());
    bender->release();

    CDSoundEngineFader* master = new CDSoundEngineFader(engine(), kIT_Linear, 1.0f, 0.0f);
    master->modify(0.5f);
    EXPECT_FLOAT_EQ(0.5f, engine()->masterGain());
    master->release();
}

TEST_F(AudioTest, LongSourceFaderPausesRatherThanStops)
{
    std::string music = writeWav16(dir, "music.wav");
    facade()->playBackgroundMusic(music, true);
    CDLongAudioSource* channel = facade()->audioManager()->backgroundMusic();
    CDLongAudioSourceFader* fader = new CDLongAudioSourceFader(channel, kIT_Linear, 1.0f, 0.0f);
    fader->setStopTargetWhenComplete(true);
    fader->modify(0.5f);
    EXPECT_FLOAT_EQ(0.5f, channel->volume());
    // On a long source the stop flag ends in a pause, so paused() is true as well as isPlaying()
    // being false.
    fader->modify(1.0f);
    EXPECT_TRUE(channel->paused());
    EXPECT_FALSE(channel->isPlaying());
    fader->release();
}

TEST_F(AudioTest, HeldSourcesMuteAndReleaseTheirSlot)
{
    std::string wav = writeWav16(dir, "a.wav");
    CDSoundSource* source = facade()->soundSourceForFile(wav);
    ASSERT_NE(nullptr, source);
    source->retain();
    EXPECT_NEAR(1.0f, source->durationInSeconds(), 1e-4);
    EXPECT_EQ(nullptr, facade()->soundSourceForFile(dir.path() + "missing.wav"));

    CDAudioInterruptTargetGroup* group = new CDAudioInterruptTargetGroup();
    // The group is muted before the source joins, so joining must pass the group's state on to the
    // source.
    group->setMute(true);
    group->addAudioInterruptTarget(source);
    EXPECT_TRUE(source->mute());
    // A gain set while muted is only remembered: gain() reads 0.6, but the OpenAL source stays at
    // 0 until the mute is lifted.
    source->setGain(0.6f);
    EXPECT_FLOAT_EQ(0.6f, source->gain());
    ALfloat gain = -1;
    engine()->output()->getSourcef(source->sourceId(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(0.0f, gain);
    group->setMute(false);
    engine()->output()->getSourcef(source->sourceId(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(0.6f, gain);
    group->setEnabled(false);
    EXPECT_FALSE(source->play());
    group->removeAudioInterruptTarget(source);
    group->release();

    // While held, the effects pass the source by.
    ALuint held = source->sourceId();
    // Forty plays are more than the 32 sources, so the turn goes all the way round and would reach
    // the held slot if it were not skipped.
    for (int i = 0; i < 40; ++i) EXPECT_NE(held, facade()->playEffect(wav, false));
    source->release();
    // Giving back the retain is not taken as enough: the autorelease pool is emptied too before
    // the slot is expected in the turn again.
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    bool seen = false;
    // Once seen is true, the || skips the remaining plays.
    for (int i = 0; i < 40; ++i) seen = seen || facade()->playEffect(wav, false) == held;
    EXPECT_TRUE(seen);
}

TEST_F(AudioTest, AsynchronousLoadsFillBuffersAndReportProgress)
{
    std::string a = writeWav16(dir, "a.wav");
    std::string b = writeWav16(dir, "b.wav", 2);
    CDSoundEngine* se = engine();
    int done = 0;
    int observer = 0;
    CDNotificationCenter::defaultCenter()->addObserver(&observer, kCDN_AsynchLoadComplete, [&] { ++done; });
    std::vector<CDBufferLoadRequest*> requests = {new CDBufferLoadRequest(10, a), new CDBufferLoadRequest(11, b),
                                                  new CDBufferLoadRequest(12, dir.path() + "missing.wav")};
    se->loadBuffersAsynchronously(requests);
    // The test's own references go before the loads are waited for, so the engine must keep what
    // it still needs.
    for (auto* r : requests) r->release();
    se->waitForAsynchronousLoads();
    // One notice covers the whole batch. The missing file counts towards the progress of 1 but
    // leaves id 12 without a valid buffer.
    EXPECT_EQ(1, done);
    EXPECT_FLOAT_EQ(1.0f, se->asynchLoadProgress());
    EXPECT_TRUE(se->validateBufferId(10));
    EXPECT_TRUE(se->validateBufferId(11));
    EXPECT_FALSE(se->validateBufferId(12));
    EXPECT_NE(kCDSoundRefused, se->playSound(11, 0, 1, 0, 1, false));

    // An empty batch is also reported as complete: the count goes from 1 to 2 and the progress
    // reads 1.
    se->loadBuffersAsynchronously({});
    se->waitForAsynchronousLoads();
    EXPECT_EQ(2, done);
    EXPECT_FLOAT_EQ(1.0f, se->asynchLoadProgress());
    CDNotificationCenter::defaultCenter()->removeObserver(&observer);

    // Once a manager was made, asking for one in the background does nothing.
    CDAudioManager::initAsynchronously(kAMM_FxOnly);
    CDAudioManager::waitForAsynchronousInit();
    EXPECT_EQ(kAMStateInitialised, CDAudioManager::sharedManagerState());
    EXPECT_EQ(facade()->audioManager(), CDAudioManager::sharedManager());
}
