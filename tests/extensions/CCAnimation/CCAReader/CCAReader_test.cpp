/*
 * Checks how XML animation documents become time lines that play. Typically a document is written
 * under a name with file(), a manager reads it into a CCATimeLineClass, and the class is instanced
 * with CreateTimeLine or started with PlayTimeLine. The fixture's frame() then moves time on, and
 * trace.take() hands over what the Record affecters applied since the last take. Managers cache
 * classes by file name, so a test that writes new text under a used name clears that name in
 * between. Limits on depth and size refuse the instance, not the class.
 */
#include <gtest/gtest.h>

#include <string>

#include "../AnimationTestSupport.h"
#include "CCAnimation/CCAReader/CCAReader.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/Track/CCATKeyFrame.h"
#include "CCLReader/CCNodeManager.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Tests that read through the shared manager use shared(). Those that switch caching off or need a
// manager without track elements take one from manager() instead, which leaves the shared settings
// alone.
class AnimationReaderTest : public AnimationFileTest {
protected:
    CCATimeLineManager* shared() { return CCATimeLineManager::SharedManager(); }

    // The root time line of a one-off document, instanced.
    CCATimeLine* instance(const std::string& name, const std::string& text)
    {
        file(name, text);
        CCATimeLineClass* cls = shared()->CreateTimeLineClass(name, nullptr);
        // A document that gives no class gives a null line too, so callers assert on the result
        // before they use it.
        return cls ? cls->CreateTimeLine(nullptr, nullptr) : nullptr;
    }
};

// With fps 10 one unit of t is 0.1 seconds: the root lasts 2.0, the embed 0.5, and the child that
// inherits it starts at 1.0. The frames of x are out of time order on purpose, so the test also
// depends on the reader sorting them.
const char* const kHero = R"(<Root fps="10">
  <Embed name="base">
    <Root>
      <TimeLine duration="5">
        <Tracks>
          <KeyFrameTrack><Affecter><Record tag="base"/></Affecter>
            <Frames><Frame t="0" v="0"/><Frame t="5" v="50"/></Frames>
          </KeyFrameTrack>
        </Tracks>
      </TimeLine>
    </Root>
  </Embed>
  <TimeLine duration="20">
    <Tracks>
      <KeyFrameTrack name="x"><Affecter><Record tag="x"/></Affecter>
        <Frames><Frame t="10" v="100"/><Frame t="0" v="0"/><Frame t="20" v="0"/></Frames>
      </KeyFrameTrack>
      <StepValueTrack type="string" continous="true"><Affecter><Record tag="s"/></Affecter>
        <Frames><Frame t="0" v="a"/><Frame t="5" v="b"/><Frame t="15" v="c"/></Frames>
      </StepValueTrack>
    </Tracks>
    <Childs>
      <TimeLine inherit="base" offset="10"/>
    </Childs>
  </TimeLine>
</Root>
)";

TEST_F(AnimationReaderTest, AuthoredFilePlaysItsInterpolatedAndSteppedValues)
{
    file("anim/hero.xml", kHero);
    CCATimeLine* line = shared()->PlayTimeLine("anim/hero", nullptr);
    ASSERT_NE(nullptr, line);
    EXPECT_TRUE(shared()->IsCache("anim/hero.xml"));
    EXPECT_FLOAT_EQ(2, line->GetDuration());
    // Playing applies the values of time 0 at once, before any frame has passed. The child is
    // silent because its offset is not reached.
    EXPECT_EQ("x=0 s=a", trace.take());

    // x climbs from 0 to 100 over the first second, so 0.25 gives 25. A step track is traced only
    // when it reaches a new frame, hence no s here.
    frame(0.25f);
    EXPECT_EQ("x=25", trace.take());
    // The clock is now at 0.75: x is 75, and s has passed its second frame at 0.5.
    frame(0.5f);
    EXPECT_EQ("x=75 s=b", trace.take());
    // At 1.25 x is a quarter of the way back down from 100 to 0, which is 75 again. The child is
    // 0.25 into its 0.5 seconds, halfway to 50.
    frame(0.5f);
    EXPECT_EQ("x=75 base=25", trace.take()) << "the inherited embed starts at its offset of 1.0";
    // This frame runs past the end, to 2.25. The tracks are still brought to their last values,
    // including the s=c due at 1.5, before the line is removed.
    frame(1);
    EXPECT_EQ("x=0 s=c base=50", trace.take());
    EXPECT_EQ(0u, shared()->GetRunningNum()) << "played lines remove themselves when finished";

    // The second play comes from the cache and plays the same.
    CCATimeLineClass* cls = shared()->CreateTimeLineClass("anim/hero.xml", nullptr);
    // The name with and without its extension leads to the same cache entry.
    EXPECT_EQ(cls, shared()->CreateTimeLineClass("anim/hero", nullptr));
    shared()->PlayTimeLine("anim/hero", nullptr);
    EXPECT_EQ("x=0 s=a", trace.take());
}

TEST_F(AnimationReaderTest, CachingOffReadsEveryTime)
{
    file("a.xml", "<Root><TimeLine duration=\"1\"/></Root>");
    CCATimeLineManager* m = manager();
    // Without the cache each call reads the document again and gives a class of its own, and
    // nothing is stored for IsCache to find.
    m->EnableCache(false);
    EXPECT_FALSE(m->IsEnableCache());
    CCATimeLineClass* first = m->CreateTimeLineClass("a", nullptr);
    CCATimeLineClass* second = m->CreateTimeLineClass("a", nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);
    EXPECT_FALSE(m->IsCache("a"));

    m->EnableCache(true);
    CCATimeLineClass* cached = m->CreateTimeLineClass("a.xml", nullptr);
    EXPECT_TRUE(m->IsCache("a"));
    EXPECT_EQ(cached, m->CreateTimeLineClass("a", nullptr));
    // The entry is cleared by the short name and then looked up by the full one, so both forms
    // must be normalised alike.
    m->ClearCache("a");
    EXPECT_FALSE(m->IsCache("a.xml"));
}

TEST_F(AnimationReaderTest, FailuresGiveNullAndCacheNothing)
{
    stage2d::test::LogCapture log;
    EXPECT_EQ(nullptr, shared()->CreateTimeLineClass("missing", nullptr));
    // a file that is not there is named once as missing, not as unreadable
    EXPECT_TRUE(log.contains("time line not found: \"missing.xml\"")) << log.joined();
    EXPECT_FALSE(log.contains("failed")) << log.joined();
    EXPECT_EQ(nullptr, shared()->PlayTimeLine("missing", nullptr));

    // A well-formed document without a TimeLine has nothing to return. It counts as a failure and
    // must not leave an entry in the cache.
    file("empty.xml", "<Root fps=\"30\"><Other/></Root>");
    // The lines logged so far belong to the missing file. Only those added from this index on are
    // searched below.
    const size_t before = log.all().size();
    EXPECT_EQ(nullptr, shared()->CreateTimeLineClass("empty", nullptr));
    EXPECT_FALSE(shared()->IsCache("empty"));
    for (size_t i = before; i < log.all().size(); ++i) {
        EXPECT_EQ(std::string::npos, log.all()[i].find("loading the animation file")) << log.all()[i];
    }
}

TEST_F(AnimationReaderTest, PlayingAnObjectOnARootWithoutBinderIsRefused)
{
    file("plain.xml", "<Root><TimeLine duration=\"1\"/></Root>");
    // The test owns this object through new, so it releases it itself once the refused call is
    // over.
    CCObject* object = new CCObject();
    {
        stage2d::test::LogCapture log;
        EXPECT_EQ(nullptr, shared()->PlayTimeLine("plain", object));
        EXPECT_TRUE(log.contains("Need Create Binder First"));
    }
    // The refusal comes before the line joins the running ones, so nothing half started stays
    // behind.
    EXPECT_EQ(0u, shared()->GetRunningNum());
    object->release();
    // The same document plays without an object: only binding to an object needs the binder.
    EXPECT_NE(nullptr, shared()->PlayTimeLine("plain", nullptr));
    EXPECT_EQ(1u, shared()->GetRunningNum());
}

// One document of the fps test: its opening Root tag, the duration written in it, and the seconds
// that should come out.
struct FpsCase {
    const char* root;
    const char* duration;
    float expected;
};

TEST_F(AnimationReaderTest, FpsSetsTheTimeUnitOfTheDocument)
{
    // Without fps the unit is one second, so 2 stays 2. With fps 30 it is 1/30, so 60 gives 2.
    // Zero, negative and unreadable values make the unit 0, which turns every duration into 0 and
    // does not fall back to seconds.
    const FpsCase cases[] = {
        { "<Root>", "2", 2 },          { "<Root fps=\"30\">", "60", 2 }, { "<Root fps=\"0\">", "60", 0 },
        { "<Root fps=\"-5\">", "60", 0 }, { "<Root fps=\"abc\">", "60", 0 },
    };
    int n = 0;
    for (const FpsCase& c : cases) {
        // Each case needs its own file name, or the cache would answer with the class of the first
        // one.
        const std::string name = "fps" + std::to_string(n++) + ".xml";
        CCATimeLine* line =
            instance(name, std::string(c.root) + "<TimeLine duration=\"" + c.duration + "\"/></Root>");
        ASSERT_NE(nullptr, line) << c.root;
        EXPECT_FLOAT_EQ(c.expected, line->GetDuration()) << c.root;
    }
}

TEST_F(AnimationReaderTest, TimeLineAttributes)
{
    // One unit is 1/20 second, so 40 is 2.0 and 10 is 0.5. The children differ in how they write
    // loop and scaling, and in the order of their attributes.
    CCATimeLine* line = instance("attrs.xml", R"(<Root fps="20" unused="1"><TimeLine duration="100">
      <Childs>
        <TimeLine id="a" duration="40" offset="10" loop="true"/>
        <TimeLine duration="40" scaleDuration="20" loop="True"/>
        <TimeLine duration="40" scale="2" loop="1"/>
        <TimeLine scaleDuration="20" duration="40"/>
        <Other/>
      </Childs>
    </TimeLine></Root>)");
    ASSERT_NE(nullptr, line);
    // The Other element is skipped and takes no index, so the indices below match the four
    // TimeLine elements.
    ASSERT_EQ(4u, line->GetChildNum());
    CCATimeLine* a = line->GetChildByIndex(0);
    EXPECT_FLOAT_EQ(2, a->GetDuration());
    EXPECT_FLOAT_EQ(0.5f, a->GetTimeStart());
    EXPECT_TRUE(a->IsLoop());
    EXPECT_FLOAT_EQ(2, line->GetChildByIndex(1)->GetSpeed()) << "2.0 played in 1.0";
    // Only the exact text "true" turns looping on; "True" here and "1" on the next child leave it
    // off.
    EXPECT_FALSE(line->GetChildByIndex(1)->IsLoop());
    // Speed is the inverse of scale: a line stretched to twice its length runs at 0.5.
    EXPECT_FLOAT_EQ(0.5f, line->GetChildByIndex(2)->GetSpeed()) << "scale has no time unit";
    EXPECT_FALSE(line->GetChildByIndex(2)->IsLoop());
    // Attributes take effect in the order they are written. The speed is duration over scaled
    // duration, and here the duration was still 0 when scaleDuration came, so the result is 0 /
    // 1.0. Reordering attributes in a document can change how it plays.
    EXPECT_FLOAT_EQ(0, line->GetChildByIndex(3)->GetSpeed()) << "scaled before the duration was set";
}

TEST_F(AnimationReaderTest, UnknownContentIsReportedAndSkipped)
{
    stage2d::test::LogCapture log;
    CCATimeLine* line = instance("odd.xml", R"(<Root><Embed name="e" extra="1"><Root/></Embed>
      <TimeLine duration="1" colour="red"><Childs><Track/></Childs><Tracks><nodepos/></Tracks>
        <Creaters><Node/></Creaters><Binder><Node/></Binder><Wrong/></TimeLine></Root>)");
    // Unknown parts cost a log line each but never the document: the line is still made from what
    // was understood.
    ASSERT_NE(nullptr, line);
    EXPECT_TRUE(log.contains("element <Embed> has an unknown attribute extra"));
    EXPECT_TRUE(log.contains("element <TimeLine> has an unknown attribute colour"));
    EXPECT_TRUE(log.contains("element <Childs> has an unknown element start tag <Track>"));
    // Element names are looked up as written by the container they stand in, so a name means
    // something only where that container knows it.
    EXPECT_TRUE(log.contains("element <Tracks> has an unknown element start tag <nodepos>"));
    EXPECT_TRUE(log.contains("element <TimeLine> has an unknown element start tag <Wrong>"));
    EXPECT_FALSE(log.contains("unused")) << "Root takes any attribute silently";
    EXPECT_EQ(0u, line->GetChildNum());
    EXPECT_EQ(0u, line->GetTrackNum());

    // A manager made with Create knows no track element.
    file("track.xml", "<Root><TimeLine><Tracks><KeyFrameTrack/></Tracks></TimeLine></Root>");
    CCATimeLineManager* bare = manager(false);
    CCATimeLineClass* cls = bare->CreateTimeLineClass("track", nullptr);
    ASSERT_NE(nullptr, cls);
    // The unknown track is dropped while the class around it is kept.
    EXPECT_EQ(0u, cls->GetTrackNum());
    EXPECT_TRUE(log.contains("element <Tracks> has an unknown element start tag <KeyFrameTrack>"));
}

TEST_F(AnimationReaderTest, TrackAndFrameElements)
{
    stage2d::test::LogCapture log;
    // One unit is 0.1 seconds. The first track mixes good frames out of order, two frames at the
    // same time, and four that must be refused: a negative t, no t, an unreadable t and no v.
    CCATimeLine* line = instance("tracks.xml", R"(<Root fps="10"><TimeLine duration="20"><Tracks>
      <KeyFrameTrack name="k" ratio="10" id="member"><Frames>
        <Frame t="20" v="2"/><Frame t="0" v="0"/><Frame t="10" v="1"/><Frame t="10" v="1.5"/>
        <Frame t="-1" v="9"/><Frame v="9"/><Frame t="x" v="9"/><Frame t="3"/>
      </Frames></KeyFrameTrack>
      <StepValueTrack type="point" continous="True"><Frames><Frame t="0" v="3,4"/></Frames></StepValueTrack>
      <StepValueTrack type="vector"/>
      <KeyFrameTrack><Affecter><Record tag="first"/><Record tag="second"/></Affecter></KeyFrameTrack>
    </Tracks></TimeLine></Root>)");
    ASSERT_NE(nullptr, line);
    ASSERT_EQ(4u, line->GetTrackNum());

    CCATKeyFrame* k = dynamic_cast<CCATKeyFrame*>(line->GetTrackByName("k"));
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(EValueType_Float, k->GetValueType());
    // The ratio is measured in the document's time unit as well: 10 units of 0.1 make 1.
    EXPECT_FLOAT_EQ(1, k->GetRatio());
    ASSERT_EQ(4u, k->GetKeyFrameNum());
    // The kept frames are sorted by time, and the two at t 10 stay in document order, 1 before
    // 1.5. That order matters, since it decides which value holds from that moment on.
    const char* values[] = { "0", "1", "1.5", "2" };
    const float times[] = { 0, 1, 1, 2 };
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(times[i], k->GetKeyFrame(i)->GetTime());
        EXPECT_EQ(values[i], valueText(*k->GetKeyFrame(i)->GetValue()));
    }
    EXPECT_TRUE(log.contains("invalid key frame: time -0.100000 value 9"));
    // This -1 is not scaled by the time unit, unlike the -0.1 above that comes from t="-1".
    EXPECT_TRUE(log.contains("invalid key frame: time -1.000000 value 9"));
    EXPECT_TRUE(log.contains("invalid key frame: time 0.300000 value "));

    CCATStepValue* point = dynamic_cast<CCATStepValue*>(line->GetTrackByIndex(1));
    ASSERT_NE(nullptr, point);
    // As with loop, "True" is not accepted as true.
    EXPECT_FALSE(point->IsContinous());
    EXPECT_EQ("3,4", valueText(*point->GetKeyFrame(0)->GetValue()));
    CCATStepValue* unknown = dynamic_cast<CCATStepValue*>(line->GetTrackByIndex(2));
    ASSERT_NE(nullptr, unknown);
    // An unknown value type does not cost the track: it is reported and the track is made with the
    // int type.
    EXPECT_EQ(EValueType_Int, unknown->GetValueType());
    EXPECT_TRUE(log.contains("CCValueManager::ValueTypeFromString: no value type vector"));

    EXPECT_TRUE(log.contains("use <Container> to contain one more affecter"));
    CCATrack* withAffecter = line->GetTrackByIndex(3);
    ASSERT_NE(nullptr, withAffecter->GetAffecter());
    // The track was written without frames, so one is added at time 0. Elapsing from 0 to 0 is
    // then enough to apply it and show which affecter it holds.
    dynamic_cast<CCATKeyFrame*>(withAffecter)->AddKeyFrameFromString(0, "7");
    withAffecter->ElapseTime(0, 0);
    EXPECT_EQ("first=7", trace.take()) << "the first affecter stays";
}

TEST_F(AnimationReaderTest, InheritFindsEmbedsBeforeFilesAndTheLastEmbedOfAName)
{
    file("anim/base.xml", "<Root><TimeLine duration=\"7\"/></Root>");
    // An inherit name is resolved at the moment its TimeLine is read. The child comes before both
    // embeds, so its name leads to anim/base.xml, looked up in the folder of the inheriting file.
    // The second TimeLine at the end does not replace the root.
    CCATimeLine* line = instance("anim/inherit.xml", R"(<Root><TimeLine duration="10"><Childs>
        <TimeLine inherit="base"/>
      </Childs></TimeLine>
      <Embed name="base"><Root><TimeLine duration="1"/></Root></Embed>
      <Embed name="base"><Root><TimeLine duration="2"/></Root></Embed>
      <TimeLine inherit="base"/></Root>)");
    ASSERT_NE(nullptr, line);
    EXPECT_FLOAT_EQ(7, line->GetChildByIndex(0)->GetDuration()) << "no embed yet: the file in the folder";
    EXPECT_TRUE(shared()->IsCache("anim/base"));

    // Only the first embed is known when the TimeLine is read. The later one of the same name does
    // not change a link already made.
    CCATimeLine* between = instance("anim/between.xml", R"(<Root>
      <Embed name="base"><Root><TimeLine duration="1"/></Root></Embed>
      <TimeLine inherit="base"/>
      <Embed name="base"><Root><TimeLine duration="2"/></Root></Embed></Root>)");
    ASSERT_NE(nullptr, between);
    EXPECT_FLOAT_EQ(1, between->GetDuration());

    // With both embeds read before the TimeLine, the later one hides the earlier.
    CCATimeLine* after = instance("anim/after.xml", R"(<Root>
      <Embed name="base"><Root><TimeLine duration="1"/></Root></Embed>
      <Embed name="base"><Root><TimeLine duration="2"/></Root></Embed>
      <TimeLine inherit="base"/></Root>)");
    ASSERT_NE(nullptr, after);
    EXPECT_FLOAT_EQ(2, after->GetDuration());
}

TEST_F(AnimationReaderTest, InnerReadersSeeTheOuterEmbedsWithoutCopyingThem)
{
    CCAReader* outer = shared()->CreateDefaultReader();
    CCAReaderGlobal* global = outer->GetReaderGlobal();
    CCATimeLineClass* base = CCATimeLineClass::Create();
    global->AddEmbedClass("base", base);
    global->SetTimeUnit(0.5f);

    CCAReader* inner = outer->CreateInnerReader();
    CCAReaderGlobal* innerGlobal = inner->GetReaderGlobal();
    ASSERT_NE(nullptr, innerGlobal->GetEmbedClasses());
    // The inner reader links to the outer's embeds and holds none itself, yet a lookup that fails
    // on its own level goes on to the outer one. The shared pointer is what keeps nested documents
    // cheap.
    EXPECT_EQ(global->GetEmbedClasses(), innerGlobal->GetEmbedClasses()->GetOuter());
    EXPECT_EQ(0u, innerGlobal->GetEmbedClasses()->GetOwnCount());
    EXPECT_EQ(base, innerGlobal->FindEmbedClass("base"));
    EXPECT_FLOAT_EQ(0.5f, innerGlobal->GetTimeUnit());
    innerGlobal->AddEmbedClass("own", CCATimeLineClass::Create());
    // Lookups go outwards only: what an inner document adds stays unseen by the document around
    // it.
    EXPECT_EQ(nullptr, global->FindEmbedClass("own"));

    CCAReaderGlobal* copy = new CCAReaderGlobal(nullptr, nullptr, "");
    // InheritEmbedClass, unlike an inner reader, flattens the chain into the copy's own entries:
    // "own" from the inner level and "base" from the outer make 2.
    copy->InheritEmbedClass(innerGlobal);
    EXPECT_EQ(2u, copy->GetEmbedClasses()->GetOwnCount());
    EXPECT_EQ(base, copy->FindEmbedClass("base"));
    copy->release();
}

TEST_F(AnimationReaderTest, ThousandsOfEmbedsEachSeeingTheOnesBefore)
{
    // Each inherits the one before, in runs of 100: no deeper than a class
    // may reach (kPrototypeMaxDepth).
    const int kEmbeds = 3000;
    const int kRun = 100;
    static_assert(kRun < stage2d::kPrototypeMaxDepth, "a run is linked whole");
    std::string xml = "<Root>";
    for (int i = 0; i < kEmbeds; ++i) {
        // An embed whose number is a multiple of kRun inherits nothing and so starts a new run;
        // the others inherit their predecessor.
        xml += "<Embed name=\"e" + std::to_string(i) + "\"><Root><TimeLine duration=\"" + std::to_string(i) + "\"" +
               (i % kRun > 0 ? " inherit=\"e" + std::to_string(i - 1) + "\"" : std::string()) + "/></Root></Embed>";
    }
    xml += "<TimeLine inherit=\"e" + std::to_string(kEmbeds - 1) + "\"/></Root>";
    file("many.xml", xml);
    CCATimeLineClass* cls = shared()->CreateTimeLineClass("many.xml", nullptr);
    ASSERT_NE(nullptr, cls);
    int depth = 0;
    // The root inherits e2999, which leads down to e2900 through 99 more links. That makes 100
    // bases, exactly kRun.
    for (CCATimeLineClass* b = cls->GetInherit(); b; b = b->GetInherit()) {
        ++depth;
    }
    EXPECT_EQ(kRun, depth);
}

// Counts the time lines of an instance, the given one included, by walking its children. Tracks
// and creaters are left out, so the result equals GetInstanceObjectCount only for trees that have
// neither.
unsigned int timeLineCount(CCATimeLine* line)
{
    unsigned int n = 1;
    for (unsigned int i = 0; i < line->GetChildNum(); ++i) {
        n += timeLineCount(line->GetChildByIndex(i));
    }
    return n;
}

// Time lines reach as deep as kPrototypeMaxDepth (128): a chain of children
// or bases one level deeper is refused with one line, and each walk of it
// (counting, instancing, playing, letting go) stays that deep.
TEST_F(AnimationReaderTest, TimeLinesNestedPastTheirDepthAreRefusedWithALine)
{
    static_assert(stage2d::kPrototypeMaxDepth == 128, "the line below names it");
    const char* const deepLine =
        "CCATimeLineClass: one instance would nest its time lines more than 128 deep; not made";
    // A chain in which b0 stands alone and each later embed inherits the one before. A root
    // inheriting b126 has b126 to b0 under it, 127 bases, and is itself the 128th class.
    std::string bases = "<Root><Embed name=\"b0\"><Root><TimeLine duration=\"1\"/></Root></Embed>";
    for (int k = 1; k <= 200; ++k) {
        bases += "<Embed name=\"b" + std::to_string(k) + "\"><Root><TimeLine inherit=\"b" + std::to_string(k - 1) +
                 "\"/></Root></Embed>";
    }
    const struct {
        const char* name;
        std::string xml;
        bool made;
    } cases[] = {
        {"children 63 deep", hostile::timeLineInheritFanout(1, 63), true},
        {"children 64 deep", hostile::timeLineInheritFanout(1, 64), false},
        {"children 5,000 deep", hostile::timeLineInheritFanout(1, 5000), false},
        {"bases 127 deep", bases + "<TimeLine inherit=\"b126\"/></Root>", true},
        {"bases 200 deep", bases + "<TimeLine inherit=\"b200\"/></Root>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("deep.xml", c.xml);
        stage2d::test::LogCapture log;
        CCATimeLineClass* cls = shared()->CreateTimeLineClass("deep.xml", nullptr);
        // The next case writes other text under the same name, so the entry has to go before then.
        shared()->ClearCache("deep.xml");
        // Reading succeeds even for a document that is too deep. The refusal comes only when an
        // instance is asked for.
        ASSERT_NE(nullptr, cls);
        EXPECT_EQ(c.made, cls->CreateTimeLine(nullptr, nullptr) != nullptr);
        // The count is exact: a refused chain logs once, not once for each level it has.
        EXPECT_EQ(c.made ? 0 : 1, log.count(deepLine)) << log.joined();
    }
}

TEST_F(AnimationReaderTest, SharedEmbedsAreCountedBeforeAnyTimeLineIsMade)
{
    static_assert(stage2d::kTimeLineMaxInstanceObjects == 100000, "the log line below names the limit");
    const char* const refused =
        "CCATimeLineClass: one instance would make more than 100000 time lines, tracks and creaters; not made";
    // One document in which every level of time lines inherits the next one fanout times, with the
    // number of objects a full instance would hold.
    struct Case {
        int fanout;
        int depth;
        uint64_t objects;
        bool made;
    };
    // The objects are the sum of the powers of the fanout: 1 + 10 + 100 + 1000 = 1111 for depth 3,
    // and 2 to the 18th less 1 = 262143 for fanout 2 and depth 17. Fanout 10 at depth 40 does not
    // fit in 64 bits, so the count stops at UINT64_MAX and must not wrap round to a small number
    // that would pass.
    const Case cases[] = {
        {10, 3, 1111, true},
        {10, 7, 11111111, false},
        {2, 17, 262143, false},
        {10, 40, UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fanout " + std::to_string(c.fanout) + " depth " + std::to_string(c.depth));
        file("bomb.xml", hostile::timeLineInheritFanout(c.fanout, c.depth));
        stage2d::test::LogCapture log;
        CCATimeLineClass* cls = shared()->CreateTimeLineClass("bomb.xml", nullptr);
        shared()->ClearCache("bomb.xml");
        ASSERT_NE(nullptr, cls);
        // The count is taken from the shared classes alone, so a tiny document that would unfold
        // into millions is recognised without unfolding it.
        EXPECT_EQ(c.objects, cls->GetInstanceObjectCount());
        CCATimeLine* line = cls->CreateTimeLine(nullptr, nullptr);
        if (c.made) {
            ASSERT_NE(nullptr, line);
            // The document has only time lines, so walking the real instance must reach the
            // predicted number.
            EXPECT_EQ(c.objects, timeLineCount(line));
        } else {
            EXPECT_EQ(nullptr, line);
            EXPECT_TRUE(log.contains(refused)) << log.joined();
        }
    }
    // Playing refuses the same way.
    file("bomb.xml", hostile::timeLineInheritFanout(10, 7));
    stage2d::test::LogCapture log;
    EXPECT_EQ(nullptr, shared()->PlayTimeLine("bomb.xml", nullptr));
    EXPECT_TRUE(log.contains(refused));
}

TEST_F(AnimationReaderTest, LayoutsOfAllNodeCreatersOfATreeAreCountedTogether)
{
    static_assert(stage2d::kLayoutMaxInstanceNodes == 100000, "the log line below names the limit");
    const char* const refused = "CCATimeLineClass: one instance would make more than 100000 layout nodes; not made";
    // 111 time lines, the 100 leaves each with a creater of the same layout;
    // the time lines and the layout are each well inside their own limits.
    struct Case {
        int layoutDepth;
        uint64_t nodes;
        bool made;
    };
    // A layout of depth 2 has 1 + 10 + 100 = 111 nodes, and a hundred creaters make 11100, within
    // the limit. Depth 3 has 1111 nodes, and a hundred times that is 111100, just over it.
    const Case cases[] = {
        {2, 100u * 111u, true},
        {3, 100u * 1111u, false},
        // Past its own limit the layout makes nothing, and counts nothing.
        {6, 0u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout depth " + std::to_string(c.layoutDepth));
        // Layouts are cached apart from time lines. Since wide.xml is rewritten for each case, the
        // node manager has to forget it as well, or the node counts would be those of an earlier
        // depth.
        CCNodeManager::SharedManager()->ClearAllCache();
        file("wide.xml", hostile::layoutInheritFanout(10, c.layoutDepth));
        file("bomb.xml", hostile::timeLineInheritFanout(10, 2, "<Creaters><Node file=\"wide\"/></Creaters>"));
        stage2d::test::LogCapture log;
        CCATimeLineClass* cls = shared()->CreateTimeLineClass("bomb.xml", nullptr);
        shared()->ClearCache("bomb.xml");
        ASSERT_NE(nullptr, cls);
        // 111 time lines and 100 creaters. Layout nodes are counted separately, so this number is
        // the same in each case.
        EXPECT_EQ(211u, cls->GetInstanceObjectCount());
        EXPECT_EQ(c.nodes, cls->GetInstanceNodeCount());
        CCATimeLine* line = cls->CreateTimeLine(nullptr, nullptr);
        if (c.made) {
            ASSERT_NE(nullptr, line);
            EXPECT_EQ(111u, timeLineCount(line));
            EXPECT_FALSE(log.contains(refused));
        } else {
            EXPECT_EQ(nullptr, line);
            EXPECT_TRUE(log.contains(refused)) << log.joined();
        }
    }
    // The node manager is shared, so the last layout is cleared as well and does not outlive the
    // test.
    CCNodeManager::SharedManager()->ClearAllCache();
}

TEST_F(AnimationReaderTest, TracksAndCreatersOfSharedClassesCount)
{
    // Inheriting adds the base's tracks and creaters to an instance but no time line for the base
    // itself. A class used several times counts again for each use.
    file("tracks.xml", R"(<Root>
      <Embed name="base"><Root><TimeLine>
        <Tracks><KeyFrameTrack><Frames><Frame t="0" v="0"/></Frames></KeyFrameTrack></Tracks>
        <Creaters><Node/></Creaters>
      </TimeLine></Root></Embed>
      <TimeLine inherit="base">
        <Tracks><KeyFrameTrack><Frames><Frame t="0" v="0"/></Frames></KeyFrameTrack></Tracks>
        <Childs><TimeLine inherit="base"/><TimeLine inherit="base"/></Childs>
      </TimeLine></Root>)");
    CCATimeLineClass* cls = shared()->CreateTimeLineClass("tracks.xml", nullptr);
    ASSERT_NE(nullptr, cls);
    // its line, the base's track and creater, its own track; each child 3
    EXPECT_EQ(10u, cls->GetInstanceObjectCount());
}

TEST_F(AnimationReaderTest, InheritanceCyclesBetweenFilesAreDetected)
{
    file("cyc/a.xml", "<Root><TimeLine inherit=\"b\" duration=\"1\"/></Root>");
    file("cyc/b.xml", "<Root><TimeLine inherit=\"a\" duration=\"2\"/></Root>");
    file("cyc/self.xml", "<Root><TimeLine inherit=\"self\" duration=\"3\"/></Root>");
    stage2d::test::LogCapture log;
    // Reading a needs b, and b asks for a while a is still being read. That last link is the one
    // left out, so a keeps its base and b ends the chain.
    CCATimeLineClass* a = shared()->CreateTimeLineClass("cyc/a", nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, a->GetInherit());
    EXPECT_EQ(nullptr, a->GetInherit()->GetInherit());
    EXPECT_TRUE(log.contains("the animation file cyc/a.xml inherits in a cycle"));

    CCATimeLineClass* self = shared()->CreateTimeLineClass("cyc/self", nullptr);
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(nullptr, self->GetInherit());
    EXPECT_TRUE(log.contains("the animation file cyc/self.xml inherits in a cycle"));
    // Dropping the link leaves the rest of the class in place, so it can still be instanced with
    // its own duration.
    EXPECT_FLOAT_EQ(3, self->CreateTimeLine(nullptr, nullptr)->GetDuration());
}

TEST_F(AnimationReaderTest, BindNamesAreTranslatedPaths)
{
    // A bind name is a path relative to the folder of the file: "Walk" in anim/hero becomes
    // anim.hero.Walk, ".." climbs one folder, and a leading slash starts from the top. The file's
    // own name takes no part.
    file("anim/hero/walk.xml", R"(<Root><TimeLine bind="Walk"><Childs>
      <TimeLine bind="../Common/Base"/><TimeLine bind="/game/Walk"/></Childs></TimeLine></Root>)");
    CCATimeLineClass* cls = shared()->CreateTimeLineClass("anim/hero/walk", nullptr);
    ASSERT_NE(nullptr, cls);
    EXPECT_EQ("anim.hero.Walk", cls->GetBindName());
    EXPECT_EQ("anim.Common.Base", cls->GetChildByIndex(0)->GetBindName());
    EXPECT_EQ("game.Walk", cls->GetChildByIndex(1)->GetBindName());
}

TEST_F(AnimationReaderTest, EmbedsWithAnIdBecomePropsOfTheRootInDocumentOrder)
{
    // Three props come out: the embed "before", the root's duration, and the embed "after". The
    // embed without an id adds none, nor does the second TimeLine with its duration of 9.
    file("ids.xml", R"(<Root>
      <Embed id="before"><Root><TimeLine/></Root></Embed>
      <TimeLine duration="1"/>
      <Embed id="after" name="named"><Root><TimeLine/></Root></Embed>
      <Embed><Root><TimeLine/></Root></Embed>
      <TimeLine duration="9"/></Root>)");
    CCATimeLineClass* cls = shared()->CreateTimeLineClass("ids", nullptr);
    ASSERT_NE(nullptr, cls);
    ASSERT_EQ(3u, cls->GetPropNum());
    // The first embed is read before the root TimeLine exists, yet its prop must still come ahead
    // of the duration.
    EXPECT_NE(nullptr, dynamic_cast<CCATimeLineClass::EmbedClassProp*>(cls->GetPropByIndex(0)));
    EXPECT_NE(nullptr, dynamic_cast<CCATimeLineClass::DurationProp*>(cls->GetPropByIndex(1)));
    EXPECT_NE(nullptr, dynamic_cast<CCATimeLineClass::EmbedClassProp*>(cls->GetPropByIndex(2)));
    EXPECT_FLOAT_EQ(1, cls->CreateTimeLine(nullptr, nullptr)->GetDuration()) << "the first TimeLine is the root";
}

TEST_F(AnimationReaderTest, InlineDocumentsMeasureWithTheirOwnOrTheEmbeddingUnit)
{
    // An inline Root without fps takes the unit around it, so 25 / 25 = 1. One with its own fps 50
    // measures by that: 25 / 50 = 0.5.
    CCATimeLine* line = instance("units.xml", R"(<Root fps="25">
      <Embed name="plain"><Root><TimeLine duration="25"/></Root></Embed>
      <Embed name="own"><Root fps="50"><TimeLine duration="25"/></Root></Embed>
      <TimeLine duration="25"><Childs><TimeLine inherit="plain"/><TimeLine inherit="own"/></Childs></TimeLine>
    </Root>)");
    ASSERT_NE(nullptr, line);
    EXPECT_FLOAT_EQ(1, line->GetDuration());
    EXPECT_FLOAT_EQ(1, line->GetChildByIndex(0)->GetDuration());
    EXPECT_FLOAT_EQ(0.5f, line->GetChildByIndex(1)->GetDuration());

    // An inherited file does not take the unit of the one inheriting it.
    file("unit-base.xml", "<Root><TimeLine duration=\"2\"/></Root>");
    CCATimeLine* inheriting = instance("unit-child.xml", "<Root fps=\"25\"><TimeLine inherit=\"unit-base\"/></Root>");
    ASSERT_NE(nullptr, inheriting);
    // The 2 was measured in the base file's own seconds. Had the unit of 1/25 reached it, the
    // result would be 0.08.
    EXPECT_FLOAT_EQ(2, inheriting->GetDuration());
}

TEST_F(AnimationReaderTest, LoopingFileWithFpsZeroPlaysOncePerFrame)
{
    // With a unit of 0 the duration and both frame times shrink to 0. A loop of no length could
    // repeat endlessly within one frame, so the play count per frame is what is tested here.
    file("zero.xml", R"(<Root fps="0"><TimeLine duration="30" loop="true"><Tracks>
      <StepValueTrack type="string"><Affecter><Record tag="s"/></Affecter>
        <Frames><Frame t="0" v="a"/><Frame t="10" v="b"/></Frames></StepValueTrack>
    </Tracks></TimeLine></Root>)");
    CCATimeLine* line = shared()->PlayTimeLine("zero", nullptr);
    ASSERT_NE(nullptr, line);
    EXPECT_FLOAT_EQ(0, line->GetDuration());
    // Discards whatever the start of the play applied, so that the checks below see only what the
    // frames do.
    trace.take();
    // (the trace counts the plays: one a frame, however long the frame)
    frame(1);
    EXPECT_EQ("", trace.take()) << "the play begun at the start ends in this frame";
    frame(1);
    EXPECT_EQ("s=b", trace.take()) << "both frames sit at 0: one new play per frame applies the later";
    frame(1);
    EXPECT_EQ("s=b", trace.take());
    // Finishing a play in each frame does not end a looping line; it stays running.
    EXPECT_TRUE(line->IsPlay());
}

} // namespace
