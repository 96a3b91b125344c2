#include <gtest/gtest.h>

#include <cstdlib>

#include "CDAudioOutput.h"

// The OpenAL output reaches the library, opened on its first call: on
// OpenAL's silent device, what is set on a source and the listener reads
// back, and a buffer takes its samples.
TEST(CDOpenALOutput, ReachesOpenALOpenedOnItsFirstCall)
{
    // the machine's own sound devices play no part
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::shared_ptr<CDAudioOutput> out = CDMakeOpenALOutput();
    ASSERT_FALSE(out->isNull());
    void* device = out->openDevice();
    if (!device) {
        GTEST_SKIP() << "OpenAL opens no device here";
    }
    void* context = out->createContext(device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(out->makeContextCurrent(context));
    EXPECT_EQ(out->currentContext(), context);
    EXPECT_EQ(out->contextDevice(context), device);

    ALuint source = 0;
    out->genSources(1, &source);
    out->sourcef(source, AL_GAIN, 0.25f);
    out->source3f(source, AL_POSITION, 1, 2, 3);
    out->sourcei(source, AL_LOOPING, AL_TRUE);
    ALfloat gain = 0, x = 0, y = 0, z = 0;
    ALint looping = 0;
    out->getSourcef(source, AL_GAIN, &gain);
    out->getSource3f(source, AL_POSITION, &x, &y, &z);
    out->getSourcei(source, AL_LOOPING, &looping);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(z, 3);
    EXPECT_EQ(looping, AL_TRUE);

    out->listenerf(AL_GAIN, 0.5f);
    ALfloat listenerGain = 0;
    out->getListenerf(AL_GAIN, &listenerGain);
    EXPECT_FLOAT_EQ(listenerGain, 0.5f);

    ALuint buffer = 0;
    out->genBuffers(1, &buffer);
    const short samples[64] = {};
    out->bufferData(buffer, AL_FORMAT_MONO16, samples, sizeof(samples), 22050);
    out->sourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    out->sourcePlay(source);
    out->sourcePause(source);
    out->sourceRewind(source);
    out->sourceStop(source);
    EXPECT_EQ(out->getError(), AL_NO_ERROR);

    out->sourcei(source, AL_BUFFER, 0);
    out->deleteSources(1, &source);
    out->deleteBuffers(1, &buffer);
    EXPECT_EQ(out->getError(), AL_NO_ERROR);
    out->makeContextCurrent(nullptr);
    out->destroyContext(context);
    out->closeDevice(device);
}
