#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AnimationGLTestSupport.h"
#include "StageAudio/AudioTestSupport.h"
#include "effects/CCGrid.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
#include "support/ElementIndex.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/TextWork.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Counts what is added to it as it comes: the nodes of each tree, and the
// pixels of the labels among them; and the pixels of each grid it is given
// with a picture other than the last one's.
class MadeCountingStage : public CCNode {
public:
    static MadeCountingStage* create()
    {
        MadeCountingStage* stage = new MadeCountingStage();
        stage->autorelease();
        return stage;
    }
    using CCNode::addChild;
    void addChild(CCNode* node, int zOrder, int tag) override
    {
        ++added;
        count(node);
        CCNode::addChild(node, zOrder, tag);
    }
    void setGrid(CCGridBase* grid) override
    {
        if (grid && grid->getTexture() && grid->getTexture() != lastPicture) {
            lastPicture = grid->getTexture();
            gridPixels += static_cast<uint64_t>(lastPicture->getPixelsWide()) * lastPicture->getPixelsHigh();
        }
        CCNode::setGrid(grid);
    }
    void clear() { added = nodes = labelPixels = gridPixels = 0; }
    uint64_t added = 0;
    uint64_t nodes = 0;
    uint64_t labelPixels = 0;
    uint64_t gridPixels = 0;
    // Only told apart from the next (a grid taken up again keeps its
    // picture; a new one is made while the node holds the one before).
    CCTexture2D* lastPicture = nullptr;

private:
    void count(CCNode* node)
    {
        ++nodes;
        if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
            if (CCTexture2D* texture = label->getTexture()) {
                labelPixels += static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh();
            }
        }
        for (unsigned int i = 0; i < node->getChildrenCount(); ++i) {
            count(static_cast<CCNode*>(node->getChildren()->objectAtIndex(i)));
        }
    }
};

class TreeStepCostTest : public AnimationGLTest {
protected:
    // One frame, and what the time lines were charged in it (and, given
    // `work`, the text renderer's work in it).
    uint64_t chargedFrame(double dt, CCTextWorkCounts* work = nullptr)
    {
        const CCTextWorkCounts before = CCTextFont::workCounts();
        CCCostBudget watch("the test's frame", UINT64_MAX);
        frame(dt);
        if (work) {
            *work = stage2d::test::textWorkSince(before);
        }
        return watch.spent();
    }
};

// A tree whose lines each make a label on every pass, a thousand lines
// entered in every step (the shape of ten thousand from 1.5 KB of embeds): a
// step makes labels up to what one instancing may cost, then the tree's
// making is refused with one line a step; what was made is no more than what
// was charged. A line played beside it has a budget of its own and makes its
// label on every pass.
TEST_F(TreeStepCostTest, ATreesStepMakesNoMoreThanOneInstancingMayCost)
{
    static_assert(kLayoutMaxInstanceCost == 200000, "the refusal line names it");
    const std::string refusal =
        "CCATimeLine: one tree's step would pass its cost limit of 200000 units making";
    // 1,000 labels of 100 x 100 points a step would cost far more.
    file("hungry.xml", hostile::timeLineLabelLoopFanout(10, 3, "ab", 100));
    // 10 ms: a pass or two a frame.
    file("real.xml", "<Root fps=\"1000\"><TimeLine duration=\"10\" loop=\"true\"><Binder><Node/></Binder><Creaters>"
                     "<Node><UI><LabelTTF text=\"ab\"/></UI></Node></Creaters></TimeLine></Root>");
    MadeCountingStage* hungry = MadeCountingStage::create();
    MadeCountingStage* real = MadeCountingStage::create();
    scene->addChild(hungry);
    scene->addChild(real);
    stage2d::test::LogCapture log;
    CCATimeLine* hungryLine = manager->PlayTimeLine("hungry", hungry);
    ASSERT_NE(nullptr, hungryLine);
    EXPECT_EQ(1, log.count(refusal)) << "refused when played";
    CCATimeLine* realLine = manager->PlayTimeLine("real", real);
    ASSERT_NE(nullptr, realLine);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        hungry->clear();
        real->clear();
        const uint64_t charged = chargedFrame(1.0 / 60);
        EXPECT_GT(hungry->added, 10u) << "labels made";
        EXPECT_LT(hungry->added, 1000u) << "and refused past the budget";
        EXPECT_LE(charged, kLayoutMaxInstanceCost + kLayoutMaxInstanceCost / 10) << "both trees' steps";
        EXPECT_LE(hungry->nodes * kCostOfNode, charged);
        EXPECT_LE(hungry->labelPixels * 4 / kCostPictureBytesPerUnit, charged);
        EXPECT_EQ(1 + step, log.count(refusal)) << "one line a step";
        EXPECT_GE(real->added, 1u) << "the line beside it, on every pass";
        EXPECT_GT(real->labelPixels, 0u);
    }
    EXPECT_TRUE(hungryLine->IsPlay());
    manager->StopTimeLine(hungryLine, true);
    manager->StopTimeLine(realLine, true);
}

// A creater whose layout is refused for what it is (a label in a box of
// 4,300 x 4,300 points) makes nothing and says so once, not on every pass;
// its loop plays every pass all the same, each heard.
TEST_F(TreeStepCostTest, ACreaterRefusedForWhatItWouldMakeIsToldOnce)
{
    file("huge.xml", hostile::timeLineLabelLoop(4300));
    MadeCountingStage* stage = MadeCountingStage::create();
    scene->addChild(stage);
    stage2d::test::LogCapture log;
    CCATimeLine* line = manager->PlayTimeLine("huge", stage);
    ASSERT_NE(nullptr, line);
    CCATimeLine* loop = line->GetChildByIndex(0);
    ASSERT_NE(nullptr, loop);
    unsigned int left = 0;
    NoteObserver* observer = NoteObserver::Attach(loop, &trace, "loop");
    observer->leaveHook = [&left] { ++left; };
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        left = 0;
        trace.events.clear();
        const uint64_t charged = chargedFrame(1.0 / 60);
        EXPECT_GE(left, 16600u) << "every loop of a microsecond heard";
        EXPECT_LT(charged, 1000u);
    }
    EXPECT_EQ(0u, stage->added);
    EXPECT_EQ(1, log.count("CCNodeClass: one instance would cost more than")) << log.joined();
    EXPECT_EQ(0, log.count("CCATimeLine:"));
    manager->StopTimeLine(line, true);
}

// Two key frames a millisecond apart.
const char* const kSweepKeyFrames = "<Frames><Frame t=\"0\" v=\"1\"/><Frame t=\"1\" v=\"2\"/></Frames>";

// Every element kind the time-line reader takes (its tracks, affecters,
// creaters and binders, as the reference page the build writes lists them,
// and the time line's and the root's own attributes), each attribute and
// each attribute of its child elements set in turn to extreme values, in a
// looping line of a millisecond whose passes make a node (where the line's
// own amounts are swept: a label, a label of a long text at a tiny size, or
// 300 labels in font names no system has): played for a frame and a long
// one, each is refused, or each step is charged no more than one tree's
// budget and what it made (its nodes, its labels' pixels, the node's grid,
// the characters its texts shaped and the glyphs they rendered, the font
// names looked up) is no more than what it was charged.
class TimeLineCostSweep : public TreeStepCostTest {
protected:
    void SetUp() override
    {
        TreeStepCostTest::SetUp();
        useSilentAudio();
        writeWav16(dir, "loop.wav");
        file("ui/label.xml", "<UI><LabelTTF text=\"ab\"/></UI>");
        file("ui/long.xml", "<UI><LabelTTF text=\"" + hostile::proseText(2000) +
                                "\" fontSize=\"1\"><Dim w=\"8\" h=\"8\"/></LabelTTF></UI>");
        file("ui/names.xml", hostile::layoutFontNames(300, 1));
        file("ui/node.xml", "<UI><Node/></UI>");
        stage = MadeCountingStage::create();
        scene->addChild(stage);
    }
    void TearDown() override
    {
        TreeStepCostTest::TearDown();
        endAudio();
    }

    // The parts of the swept document; the element swept replaces one.
    struct Document {
        std::string root = "fps=\"1000\"";
        std::string line = "duration=\"1\" loop=\"true\"";
        std::string binder = "<Node/>";
        // A bare node, or a label where the time line's own amounts are
        // swept.
        std::string creaters = "<Node file=\"ui/node\"/>";
        std::string tracks = "<KeyFrameTrack><Affecter><NodePosX/></Affecter>" + std::string(kSweepKeyFrames) + "</KeyFrameTrack>";
        std::string xml() const
        {
            return "<Root " + root + "><TimeLine duration=\"1e12\"><Binder>" + binder + "</Binder><Childs><TimeLine " +
                   line + "><Creaters>" + creaters + "</Creaters><Tracks>" + tracks + "</Tracks></TimeLine></Childs>"
                   "</TimeLine></Root>";
        }
    };

    // Plays the document; false (with the reason) when a step was charged
    // more than a tree's budget, or made more than it was charged.
    ::testing::AssertionResult sweepOne(const std::string& xml, bool* played)
    {
        file("sweep.xml", xml);
        stage->clear();
        uint64_t total = 0;
        std::ostringstream failure;
        auto check = [&](const char* when, uint64_t charged, const CCTextWorkCounts& work) {
            total += charged;
            if (stage2d::test::textWorkUnits(work) > charged) {
                failure << when << ": " << work.characters << " characters, " << work.glyphs << " glyphs, "
                        << work.namesMatched << " font names, charged " << charged << "; ";
            }
            if (charged > kLayoutMaxInstanceCost) {
                failure << when << ": charged " << charged << " units; ";
            }
            if (stage->nodes * kCostOfNode > charged) {
                failure << when << ": " << stage->nodes << " nodes, charged " << charged << "; ";
            }
            if (stage->labelPixels * 4 / kCostPictureBytesPerUnit > charged) {
                failure << when << ": " << stage->labelPixels << " label pixels, charged " << charged << "; ";
            }
            if (stage->gridPixels * 4 / kCostPictureBytesPerUnit > charged) {
                failure << when << ": " << stage->gridPixels << " grid pixels, charged " << charged << "; ";
            }
            stage->clear();
        };
        CCATimeLine* line = nullptr;
        {
            const CCTextWorkCounts before = CCTextFont::workCounts();
            CCCostBudget watch("the sweep's play", UINT64_MAX);
            line = manager->PlayTimeLine("sweep", stage);
            check("played", watch.spent(), stage2d::test::textWorkSince(before));
        }
        *played = line != nullptr;
        if (line) {
            // it may end on its own (a length of 0 frames)
            line->retain();
            for (double dt : {1.0 / 60, 0.25}) {
                CCTextWorkCounts work;
                const uint64_t charged = chargedFrame(dt, &work);
                check("frame", charged, work);
            }
            if (CCGridBase* grid = stage->getGrid()) {
                const CCSize cells = grid->getGridSize();
                const double vertices = (static_cast<double>(cells.width) + 1) * (static_cast<double>(cells.height) + 1);
                if (vertices / kTimeLineGridVerticesPerCost > static_cast<double>(total)) {
                    failure << "a grid of " << cells.width << " x " << cells.height << ", charged " << total << "; ";
                }
            }
            manager->StopTimeLine(line, true);
            line->release();
        }
        stage->setGrid(nullptr);
        stage->removeAllChildren();
        manager->ClearAllCache();
        if (!failure.str().empty()) {
            return ::testing::AssertionFailure() << failure.str();
        }
        return ::testing::AssertionSuccess();
    }

    MadeCountingStage* stage = nullptr;
};

// `<Name a="v"/>`, or `<Name><Child a="v"/></Name>` for "Child" (and
// deeper for "Frames/Frame"), with what the kind needs to make anything.
std::string sweptElement(const stage2d_test::ElementKind& kind, const std::string& child, const std::string& attribute,
                         const std::string& value)
{
    std::string attributes;
    std::string content;
    if (kind.family == "creater") {
        attributes = kind.name == "Sound" ? " file=\"loop.wav\" loop=\"true\"" : " file=\"ui/label\"";
    } else if (kind.family == "track") {
        content = "<Affecter><NodePosX/></Affecter>";
        if (child.rfind("Frames", 0) != 0) {
            content += kSweepKeyFrames;
        }
    } else if (kind.children.count("Grid") && child != "Grid") {
        content = "<Grid w=\"8\" h=\"8\"/>";
    }
    return stage2d_test::elementWithAmount(kind.name, attributes, content, child, attribute, value);
}

TEST_F(TimeLineCostSweep, EveryTimeLineElementAtExtremeValuesIsRefusedOrPlayedWithinTheTreesBudget)
{
    struct Case {
        std::string kind;
        std::string element;
        Document document;
    };
    std::vector<Case> cases;
    // The time line's own amounts, and the root's frame rate, its passes
    // making a label, one of a long text at a tiny size, or labels in many
    // font names.
    for (const char* layout : {"ui/label", "ui/long", "ui/names"}) {
        const std::string creater = std::string("<Node file=\"") + layout + "\"/>";
        for (const char* attribute : {"duration", "scale", "scaleDuration", "offset"}) {
            for (const char* value : stage2d_test::kExtremeValues) {
                Document d;
                d.creaters = creater;
                d.line = std::string("loop=\"true\" ") +
                         (std::string(attribute) == "duration" ? "" : "duration=\"1\" ") + attribute + "=\"" + value +
                         "\"";
                cases.push_back({"TimeLine", d.line + " " + layout, d});
            }
        }
        for (const char* value : stage2d_test::kExtremeValues) {
            Document d;
            d.creaters = creater;
            d.root = std::string("fps=\"") + value + "\"";
            cases.push_back({"Root", d.root + " " + layout, d});
        }
    }
    int kinds = 0;
    for (const stage2d_test::ElementKind& kind : stage2d_test::referenceKinds()) {
        if (kind.family != "affecter" && kind.family != "track" && kind.family != "creater" && kind.family != "binder") {
            continue;
        }
        ++kinds;
        for (const auto& target : stage2d_test::sweptAmounts(kind)) {
            for (const char* value : stage2d_test::kExtremeValues) {
                const std::string element = sweptElement(kind, target.first, target.second, value);
                Document d;
                if (kind.family == "affecter") {
                    d.tracks = "<KeyFrameTrack><Affecter>" + element + "</Affecter>" + kSweepKeyFrames + "</KeyFrameTrack>";
                } else if (kind.family == "track") {
                    d.tracks = element;
                } else if (kind.family == "creater") {
                    d.creaters = element;
                } else {
                    d.binder = element;
                }
                cases.push_back({kind.name, element, d});
            }
        }
    }
    EXPECT_GT(kinds, 40) << "the reference page's index";
    // Kinds no case played: one whose setup here is wrong would pass as
    // refused every time.
    std::set<std::string> neverPlayed;
    std::set<std::string> played;
    for (const Case& c : cases) {
        stage2d::test::LogCapture quiet;
        bool wasPlayed = false;
        EXPECT_TRUE(sweepOne(c.document.xml(), &wasPlayed)) << c.element;
        (wasPlayed ? played : neverPlayed).insert(c.kind);
    }
    for (const std::string& kind : played) {
        neverPlayed.erase(kind);
    }
    EXPECT_EQ(std::set<std::string>{}, neverPlayed);
    EXPECT_GT(cases.size(), 500u) << "every kind's attributes were swept";
}

} // namespace
