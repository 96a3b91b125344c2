/*
 * Checks sounds driven by animation time lines, both through an affecter that plays the file named
 * by a string key frame and through a creater that starts a sound when its line is entered. A test
 * plays a line from XML or builds one by hand, moves time on, and then asks the audio engine
 * itself for source states and loaded buffers. The creater's stop, remove and bind flags decide
 * what remains of the sound, its buffer and the line's binder once the line ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "../AnimationTestSupport.h"
#include "CCAnimation/Affecter/CCAAPlaySound.h"
#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/Binder/CCABSound.h"
#include "CCAnimation/Creater/CCACSound.h"
#include "StageAudio/AudioTestSupport.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCInteger.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Animation files next to two short sounds, played through the silent
// audio output; "PlaySound" is registered as the shell does.
class SoundAnimationTest : public AnimationFileTest {
protected:
    // The parser library is reached through the shared manager, so "PlaySound" is registered only
    // when asking for such a parser yields nothing; an earlier test may have left it there.
    void SetUp() override
    {
        AnimationFileTest::SetUp();
        useSilentAudio();
        CCXmlElemParserLibrary* library = CCATimeLineManager::SharedManager()->GetAffecterElemParserLibrary();
        if (!library->CreateElemParser("PlaySound")) {
            library->RegistElemParserFactory("PlaySound", CCAAPlaySoundElemParserFactory::Create());
        }
        hit = writeWav16(dir, "hit.wav");
        bell = writeWav16(dir, "bell.wav");
    }
    void TearDown() override
    {
        // The animation side goes first, while the audio engine that its sounds run on still
        // exists.
        AnimationFileTest::TearDown();
        endAudio();
    }

    ::SimpleAudioEngine* facade() { return ::SimpleAudioEngine::sharedEngine(); }
    CDSoundEngine* engine() { return facade()->soundEngine(); }
    // A negative index means the file has no buffer. The query itself must not load the file, or
    // the checks for an absent buffer would find the one they had just made.
    bool loaded(const std::string& path) { return facade()->bufferManager()->bufferForFile(path, false) >= 0; }
    ALint state(ALuint source)
    {
        ALint value = 0;
        engine()->output()->getSourcei(source, AL_SOURCE_STATE, &value);
        return value;
    }
    // Counts over the engine's whole source list, so a sound started by mistake shows up even when
    // the test holds no id for it. Paused and stopped sources add 0.
    int playing()
    {
        int n = 0;
        for (int i = 0; i < engine()->sourceTotal(); ++i) {
            n += state(engine()->sourceIdAtIndex(i)) == AL_PLAYING;
        }
        return n;
    }

    std::string hit;
    std::string bell;
};

TEST_F(SoundAnimationTest, PlaySoundPlaysEachStringValueAtItsTime)
{
    file("sfx.xml", "<Root><TimeLine duration=\"2\"><Tracks><StepValueTrack type=\"string\">"
                    "<Affecter><PlaySound id=\"sfx\"/></Affecter><Frames>"
                    "<Frame t=\"0\" v=\"" + hit + "\"/><Frame t=\"1\" v=\"" + bell + "\"/>"
                    "</Frames></StepValueTrack></Tracks></TimeLine></Root>");
    // PlayTimeLine applies the frame at 0 itself, so hit.wav plays before time has moved; bell.wav
    // is loaded only when its own frame at 1 is reached.
    ASSERT_NE(nullptr, CCATimeLineManager::SharedManager()->PlayTimeLine("sfx", nullptr));
    EXPECT_TRUE(loaded(hit));
    EXPECT_FALSE(loaded(bell));
    EXPECT_EQ(1, playing());
    frame(1);
    EXPECT_TRUE(loaded(bell));
    EXPECT_EQ(2, playing());

    // Another kind of value is logged once per value; nothing plays.
    stage2d::test::LogCapture log;
    CCValueFloat f(1);
    CCAAPlaySound* sound = CCAAPlaySound::Create();
    sound->ApplyValue(0, f);
    sound->ApplyValue(0, f);
    EXPECT_EQ(2u, log.all().size());
    EXPECT_TRUE(log.contains("CCAAPlaySound::ApplyValue invalid value type float,expected string"));
    EXPECT_EQ(2, playing());
    // A string passes the type check that turned the floats away, so this value gets as far as the
    // engine and the count must still stay at 2.
    CCValueString missing(dir.path() + "missing.wav");
    sound->ApplyValue(0, missing);
    EXPECT_EQ(2, playing()) << "the engine refuses a missing file";
}

TEST_F(SoundAnimationTest, SoundCreaterStartsAtEntryAndStopsAndUnloadsAtExit)
{
    file("loop.xml", "<Root><TimeLine duration=\"1\"><Creaters>"
                     "<Sound name=\"music\" file=\"" + hit + "\" loop=\"true\" stop=\"true\" remove=\"true\"/>"
                     "<Sound name=\"rest\" file=\"" + bell + "\"/>"
                     "</Creaters></TimeLine></Root>");
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("loop", nullptr);
    ASSERT_NE(nullptr, line);
    CCACSound* music = dynamic_cast<CCACSound*>(line->GetCreaterByName("music"));
    CCACSound* rest = dynamic_cast<CCACSound*>(line->GetCreaterByName("rest"));
    ASSERT_TRUE(music && rest);
    // Both ids are read while the sounds run: stopping overwrites the id held by the creater, and
    // the source could then no longer be asked for its state.
    const ALuint id = music->GetSoundId();
    const ALuint restId = rest->GetSoundId();
    ASSERT_NE(0u, id);
    EXPECT_EQ(static_cast<int>(id), dynamic_cast<CCInteger*>(music->GetCreatedObject())->getValue());
    EXPECT_EQ(AL_PLAYING, state(id));
    ALint looping = 0;
    engine()->output()->getSourcei(id, AL_LOOPING, &looping);
    EXPECT_EQ(AL_TRUE, looping);
    EXPECT_TRUE(music->IsLoop() && music->NeedStop() && music->NeedRemove());
    EXPECT_FALSE(rest->IsLoop() || rest->NeedStop() || rest->NeedRemove() || rest->IsPause());

    music->retain();
    // This step uses up the duration of 1, so the line leaves and disposes of its creaters
    // according to their flags.
    frame(1);
    EXPECT_EQ(AL_STOPPED, state(id));
    EXPECT_FALSE(loaded(hit));
    EXPECT_EQ(AL_PLAYING, state(restId)) << "without stop the effect goes on after the line left";
    EXPECT_EQ(0xFFFFFFFFu, music->GetSoundId()) << "stopped: all bits set";
    EXPECT_EQ(restId, rest->GetSoundId()) << "not stopped: the id stays";
    music->release();
}

TEST_F(SoundAnimationTest, PausedStartAndEmptyFile)
{
    CCATimeLine* line = CCATimeLine::Create();
    CCACSound* paused = CCACSound::Create();
    paused->SetSoundFile(hit);
    paused->SetPause(true);
    CCACSound* empty = CCACSound::Create();
    line->AddCreater(paused);
    line->AddCreater(empty);
    line->Enter();
    // A paused start still takes a source, so there is an id to query although playing() stays 0.
    // Without a file nothing is started and the id is 0, which differs from the all-bits-set id of
    // a stopped sound.
    EXPECT_EQ(AL_PAUSED, state(paused->GetSoundId()));
    EXPECT_EQ(0u, empty->GetSoundId());
    EXPECT_EQ(0, playing());
    line->Leave();
}

TEST_F(SoundAnimationTest, DisposingTwiceDoesNothingTheSecondTime)
{
    CCATimeLine* line = CCATimeLine::Create();
    CCACSound* sound = CCACSound::Create();
    sound->SetSoundFile(hit);
    sound->SetNeedRemove(true);
    sound->SetNeedStop(true);
    sound->SetBinded(true);
    // The creater has to belong to the line before CreateObject, because binding stores the new
    // sound in that line's binder.
    line->AddCreater(sound);
    sound->CreateObject();
    CCABSound* binder = dynamic_cast<CCABSound*>(line->GetBinder());
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ(static_cast<int>(sound->GetSoundId()), binder->GetSoundId());

    sound->DestroyObject();
    EXPECT_EQ(nullptr, line->GetBinder());
    EXPECT_FALSE(loaded(hit));
    // Someone else loads the file and binds the line meanwhile: the second
    // disposal must take neither away.
    facade()->preloadEffect(hit);
    CCABSound* other = CCABSound::Create(CCInteger::create(77));
    line->SetBinder(other);
    // The stop and remove flags are still set here, so only the creater's record that its sound is
    // already gone keeps hit.wav loaded and the new binder in place.
    sound->Cleanup();
    EXPECT_TRUE(loaded(hit));
    EXPECT_EQ(other, line->GetBinder());
}

TEST_F(SoundAnimationTest, BindFlagMakesTheEffectTheLinesBoundObject)
{
    file("bind.xml", "<Root><TimeLine duration=\"1\"><Creaters>"
                     "<Sound name=\"a\" id=\"voice\" file=\"" + hit + "\" bind=\"true\" stop=\"true\"/>"
                     "<Sound name=\"b\" file=\"" + bell + "\" bind=\"true\" stop=\"true\"/>"
                     "</Creaters></TimeLine></Root>");
    // Capturing starts before the line is played, because the second creater's failed bind is
    // logged inside PlayTimeLine.
    stage2d::test::LogCapture log;
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("bind", nullptr);
    ASSERT_NE(nullptr, line);
    CCACSound* a = dynamic_cast<CCACSound*>(line->GetCreaterByName("a"));
    ASSERT_NE(nullptr, a);
    CCABSound* binder = dynamic_cast<CCABSound*>(line->GetBinder());
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ(static_cast<int>(a->GetSoundId()), binder->GetSoundId()) << "the first one stays bound";
    EXPECT_TRUE(log.contains("CCACSound: binding the Sound to the TimeLine failed: it has a bound object already"));
    // The extra reference allows the line to be asked for its binder after it has ended.
    line->retain();
    frame(1);
    EXPECT_EQ(nullptr, line->GetBinder());
    line->release();
}

TEST_F(SoundAnimationTest, LoopingLinePlayedOnANodeKeepsItsBinder)
{
    // The file's own node binder takes the node it is played on; a creater
    // that could not bind must not clear it at the exit, or the next loop
    // would find no node.
    file("node.xml", "<Root><TimeLine duration=\"1\" loop=\"true\">"
                     "<Binder><Node/></Binder>"
                     "<Creaters><Sound file=\"" + hit + "\" bind=\"true\" stop=\"true\"/></Creaters>"
                     "<Tracks><KeyFrameTrack><Affecter><NodePosX/></Affecter>"
                     "<Frames><Frame t=\"0\" v=\"1\"/></Frames></KeyFrameTrack></Tracks>"
                     "</TimeLine></Root>");
    CCNode* node = CCNode::create();
    stage2d::test::LogCapture log;
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("node", node);
    ASSERT_NE(nullptr, line);
    EXPECT_TRUE(log.contains("CCACSound: binding the Sound to the TimeLine failed: it has a bound object already"));
    // NodePosX adds its value to the position, so x runs 1, 3, 5, 7 over the start and three
    // loops. A binder lost at the first exit would leave the node behind at a smaller value.
    for (int loop = 0; loop < 3; ++loop) {
        frame(1);
    }
    ASSERT_NE(nullptr, line->GetBinder());
    EXPECT_EQ(node, line->GetBinderObject());
    EXPECT_FLOAT_EQ(7, node->getPositionX()) << "one at the start, then two a loop (its end and its start)";
    EXPECT_EQ(1, playing()) << "each loop stops its effect before starting the next";
    line->Stop(true);
}

} // namespace
