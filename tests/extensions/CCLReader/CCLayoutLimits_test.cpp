#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CCLReader/CCLControlElemParser.h"
#include "CCLReader/CCLEffectNodeElemParser.h"
#include "CCLReader/CCLLabelElemParser.h"
#include "CCLReader/CCLRichLabelElemParser.h"
#include "LayoutTestSupport.h"
#include "misc_nodes/CCMotionStreak.h"
#include "platform/CCStopRequest.h"
#include "textures/CCTextureCache.h"
#include "support/HostileDocuments.h"
#include "support/HostileInputs.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

class LayoutLimitTest : public stage2d_test::LayoutTest {};

// Every node of a tree, the root counted.
unsigned int treeSize(CCNode* node)
{
    unsigned int n = 1;
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        n += treeSize(stage2d_test::childAt(node, i));
    }
    return n;
}

const char* const kRefusedLog = "CCNodeClass: one instance would make more than 100000 nodes; not made";

TEST_F(LayoutLimitTest, SharedClassesAreCountedBeforeAnythingIsMade)
{
    static_assert(stage2d::kLayoutMaxInstanceNodes == 100000, "the log line below names the limit");
    struct Case {
        int fanout;
        int depth;
        uint64_t nodes; // what one instance would hold
        bool made;
    };
    const Case cases[] = {
        {1, 0, 1, true},
        {10, 3, 1111, true},
        {3, 6, 1093, true},
        {10, 7, 11111111, false},          // 1.9 KB of layout
        {2, 17, 262143, false},            // just past the limit by doubling
        {10, 40, UINT64_MAX, false},       // the count saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fanout " + std::to_string(c.fanout) + " depth " + std::to_string(c.depth));
        LogCapture log;
        CCNodeClass* cls = read("bomb.xml", hostile::layoutInheritFanout(c.fanout, c.depth));
        ASSERT_NE(nullptr, cls) << "reading never expands the classes";
        EXPECT_EQ(c.nodes, cls->GetInstanceNodeCount());
        CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
        if (c.made) {
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(c.nodes, treeSize(node));
            EXPECT_FALSE(log.contains(kRefusedLog));
        } else {
            EXPECT_EQ(nullptr, node);
            EXPECT_TRUE(log.contains(kRefusedLog)) << log.joined();
        }
    }
}

TEST_F(LayoutLimitTest, FilesInheritedFromFilesAreCountedToo)
{
    // leaf.xml is one node; each mid file has ten children inheriting the
    // file below it.
    file("f0.xml", "<UI><Node/></UI>");
    for (int k = 1; k <= 6; ++k) {
        std::string xml = "<UI><Node><Childs>";
        for (int i = 0; i < 10; ++i) {
            xml += "<Node inherit=\"f" + std::to_string(k - 1) + "\"/>";
        }
        file("f" + std::to_string(k) + ".xml", xml + "</Childs></Node></UI>");
    }
    LogCapture log;
    EXPECT_EQ(nullptr, CCNodeManager::SharedManager()->CreateNode("f6", parent(), nullptr));
    EXPECT_TRUE(log.contains(kRefusedLog)) << log.joined();
    // A smaller file of the same chain still loads, its cached classes shared.
    CCNode* node = CCNodeManager::SharedManager()->CreateNode("f2", parent(), nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(111u, treeSize(node));
}

// Classes reach as deep as kPrototypeMaxDepth (128): a chain of bases or of
// children one level deeper is refused with one line, and each walk of it
// stays that deep; so is a chain of files read inside one another.
TEST_F(LayoutLimitTest, ClassesAndFilesNestedPastTheirDepthAreRefusedWithALine)
{
    static_assert(stage2d::kPrototypeMaxDepth == 128, "the lines below name it");
    const char* const deepLine = "CCNodeClass: one instance would nest its prototypes more than 128 deep; not made";
    std::string bases = "<UI><Embed name=\"b0\"><UI><Node/></UI></Embed>";
    for (int k = 1; k <= 200; ++k) {
        bases += "<Embed name=\"b" + std::to_string(k) + "\"><UI><Node inherit=\"b" + std::to_string(k - 1) +
                 "\"/></UI></Embed>";
    }
    const struct {
        const char* name;
        std::string xml;
        bool made;
    } cases[] = {
        // each level a class and its one child: 2 x 63 + 2 deep
        {"children 63 deep", hostile::layoutInheritFanout(1, 63), true},
        {"children 64 deep", hostile::layoutInheritFanout(1, 64), false},
        {"children 5,000 deep", hostile::layoutInheritFanout(1, 5000), false},
        {"bases 127 deep", bases + "<Node inherit=\"b126\"/></UI>", true},
        {"bases 128 deep", bases + "<Node inherit=\"b127\"/></UI>", false},
        {"bases 200 deep", bases + "<Node inherit=\"b200\"/></UI>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        CCNodeClass* cls = read("deep.xml", c.xml);
        ASSERT_NE(nullptr, cls);
        CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
        EXPECT_EQ(c.made, node != nullptr);
        EXPECT_EQ(c.made ? 0 : 1, log.count(deepLine)) << log.joined();
        EXPECT_EQ(c.made ? 0u : 1u, log.all().size()) << log.joined();
    }
    // 200 files, each inheriting the one before: the 129th read inside the
    // others is not read, and the chain holds the 128 above it.
    file("n0.xml", "<UI><Node tag=\"1\"/></UI>");
    for (int k = 1; k <= 200; ++k) {
        file("n" + std::to_string(k) + ".xml", "<UI><Node inherit=\"n" + std::to_string(k - 1) + "\"/></UI>");
    }
    LogCapture log;
    CCNode* node = CCNodeManager::SharedManager()->CreateNode("n200", parent(), nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1, log.count("CCXmlDocParser: n72.xml would be read inside 128 other documents; not read"))
        << log.joined();
    EXPECT_NE(1, node->getTag()) << "its chain ends above the file not read";
}

TEST_F(LayoutLimitTest, CountsFollowChangesOfAnySharedClass)
{
    CCNodeClass* leaf = CCNodeClass::create();
    CCNodeClass* base = CCNodeClass::create();
    base->AddChild(leaf);
    base->AddChild(leaf);
    CCNodeClass* derived = CCNodeClass::create();
    derived->SetInherit(base);
    derived->AddChild(base);
    EXPECT_EQ(3u, base->GetInstanceNodeCount());
    EXPECT_EQ(6u, derived->GetInstanceNodeCount()) << "its node, the base's two children, the base as child";
    leaf->AddChild(CCNodeClass::create());
    EXPECT_EQ(5u, base->GetInstanceNodeCount());
    EXPECT_EQ(10u, derived->GetInstanceNodeCount());
    EXPECT_EQ(10u, treeSize(dynamic_cast<CCNode*>(derived->CreateInstance(nullptr))));
}

unsigned int labelsIn(CCNode* node)
{
    unsigned int n = dynamic_cast<CCLabelTTF*>(node) ? 1 : 0;
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        n += labelsIn(stage2d_test::childAt(node, i));
    }
    return n;
}

const char* const kCostRefusedLog =
    "CCNodeClass: one instance would cost more than 200000 bare nodes to make (its labels' text drawn); not made";

// A label draws its text into a picture of its own, so a layout is held to
// what its nodes cost to make, not only to how many there are. Before
// anything is made the cost is estimated at least: a word's label 28 bare
// nodes (itself, its one drawing with its texture, its characters shaped, a
// picture of 72 pixels or more), more for a larger picture; a label is
// drawn once whatever its attributes, as they leave it.
TEST_F(LayoutLimitTest, LabelsAreCountedByWhatTheyCostToMake)
{
    static_assert(stage2d::kLayoutMaxInstanceCost == 200000, "the log line above names the limit");
    struct Case {
        int fanout;
        int depth;
        const char* attributes;
        uint64_t cost;
        unsigned int labels; // made; 0: refused
    };
    const Case cases[] = {
        {1, 0, R"(text="ab")", 28, 1},
        {1, 0, R"(text="ab" fontColor="ff0000")", 28, 1}, // drawn once, in its colour
        {1, 0, R"(text="")", 1, 1},                       // nothing drawn
        {1, 0, R"(text="abcd" fontSize="24")", 1 + 24 + 1 + 18, 1},
        {3, 2, R"(text="ab")", 9 * 28 + 4, 9},
        {10, 4, R"(text="ab")", 10000 * 28 + 1111, 0}, // 1.2 KB, 11,111 nodes
        {8, 2, R"(text="ab" fontSize="1024")", 64 * (1 + 24 + 1 + 16384) + 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " fanout " + std::to_string(c.fanout) + " depth " +
                     std::to_string(c.depth));
        LogCapture log;
        CCNodeClass* cls = read("labels.xml", hostile::layoutInheritFanout(c.fanout, c.depth, "LabelTTF", c.attributes));
        ASSERT_NE(nullptr, cls);
        EXPECT_LE(cls->GetInstanceNodeCount(), stage2d::kLayoutMaxInstanceNodes);
        EXPECT_EQ(c.cost, cls->GetInstanceCost());
        CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
        if (c.labels > 0) {
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(c.labels, labelsIn(node));
            EXPECT_FALSE(log.contains(kCostRefusedLog));
        } else {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(1u, log.all().size()) << "one line, nothing made: " << log.joined();
            EXPECT_TRUE(log.contains(kCostRefusedLog)) << log.joined();
        }
    }
    // A text box is the picture's size at least.
    LogCapture log;
    CCNodeClass* boxed = read("boxed.xml", R"(<UI><LabelTTF text="ab"><Dim w="65535" h="65535"/></LabelTTF></UI>)");
    ASSERT_NE(nullptr, boxed);
    EXPECT_GT(boxed->GetInstanceCost(), stage2d::kLayoutMaxInstanceCost);
    EXPECT_EQ(nullptr, boxed->CreateNodeInstance(parent(), nullptr));
    EXPECT_TRUE(log.contains(kCostRefusedLog)) << log.joined();
}

// The other kinds that draw text cost their drawings too, beside what they
// hold (a button's background and title, an edit box's labels); 10,000 of
// any of them from 1.2 KB are refused, a few are made. A rich label is
// estimated at its two nodes: its markup's runs may be of any size, and are
// charged as its rows draw them.
TEST_F(LayoutLimitTest, OtherKindsThatDrawTextAreCountedToo)
{
    struct Kind {
        const char* element;
        const char* attributes;
        const char* content;
        uint64_t cost; // of one
    };
    const Kind kinds[] = {
        {"Button", "", R"(<Normal text="ab"/>)", 1 + 2 + 27},
        // the second title drawn at the size before, then at its own
        {"Button", "", R"(<Normal text="ab"/><Active text="abcd" fontSize="24"/>)", 1 + 2 + 27 + 29 + 43},
        {"EditBox", R"(text="ab")", "", 1 + 2 + 2 + 27},
        {"RichLabel", R"(text="&lt;T&gt;ab&lt;/T&gt;")", "", 2},
        {"TextTTF", R"(default="ab")", "", 1 + 27},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string(k.element) + " " + k.attributes + k.content);
        CCNodeClass* one = read("one.xml", hostile::layoutInheritFanout(1, 0, k.element, k.attributes, k.content));
        ASSERT_NE(nullptr, one);
        EXPECT_EQ(k.cost, one->GetInstanceCost());
        CCNodeClass* few = read("few.xml", hostile::layoutInheritFanout(3, 2, k.element, k.attributes, k.content));
        ASSERT_NE(nullptr, few);
        EXPECT_EQ(9 * k.cost + 4, few->GetInstanceCost());
        CCNode* made = few->CreateNodeInstance(parent(), nullptr);
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(3u, stage2d_test::childCount(made));
        LogCapture log;
        CCNodeClass* many = read("many.xml", hostile::layoutInheritFanout(10, 4, k.element, k.attributes, k.content));
        ASSERT_NE(nullptr, many);
        EXPECT_EQ(nullptr, many->CreateNodeInstance(parent(), nullptr));
        EXPECT_EQ(1u, log.all().size()) << log.joined();
        // refused before anything is made, or (the rich labels) as they are
        EXPECT_TRUE(log.contains(std::string(k.element) == "RichLabel"
                                     ? "CCNodeClass: one instance would pass its cost limit of 200000 units making"
                                     : kCostRefusedLog))
            << log.joined();
    }
}

// A bitmap-font label makes a sprite for each letter, a particle system room
// for each particle; a clipping node's stencil and a progress timer's sprite
// are trees of their own made with the node, and count as part of it.
TEST_F(LayoutLimitTest, WhatKindsMakeBesideTheirNodeIsCounted)
{
    struct Case {
        const char* element;
        uint64_t nodes;
        uint64_t cost;
    };
    const Case cases[] = {
        {R"(<LabelBMFont text="abc"/>)", 1, 1 + 3},
        {R"(<ParticleSystem total="100"/>)", 1, 1 + 100},
        {R"(<ParticleSystemQuad total="16384"/>)", 1, 1 + 16384},
        {R"(<ClippingNode><Stencil><Node inherit="c1"/></Stencil></ClippingNode>)", 1 + 4, 1 + 4},
        {R"(<ProgressTimer><Sprite><Childs><Node inherit="c1"/></Childs></Sprite></ProgressTimer>)", 1 + 5, 1 + 5},
    };
    std::string classes = hostile::layoutInheritFanout(3, 1);
    classes = classes.substr(0, classes.rfind("<Node inherit="));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CCNodeClass* cls = read("kinds.xml", classes + c.element + "</UI>");
        ASSERT_NE(nullptr, cls);
        EXPECT_EQ(c.nodes, cls->GetInstanceNodeCount());
        EXPECT_EQ(c.cost, cls->GetInstanceCost());
        EXPECT_NE(nullptr, cls->CreateNodeInstance(parent(), nullptr));
    }
    // 25 systems of the most particles; 100 clipping nodes of 1,111-node
    // stencils
    LogCapture log;
    CCNodeClass* particles = read("particles.xml", hostile::layoutInheritFanout(5, 2, "Node", "",
                                                                               R"(<Childs><ParticleSystemQuad total="16384"/></Childs>)"));
    ASSERT_NE(nullptr, particles);
    EXPECT_EQ(nullptr, particles->CreateNodeInstance(parent(), nullptr));
    EXPECT_TRUE(log.contains(kCostRefusedLog)) << log.joined();
    std::string items = hostile::layoutInheritFanout(10, 3);
    items = items.substr(0, items.rfind("<Node inherit=")) + "<Node><Childs>";
    for (int i = 0; i < 100; ++i) {
        items += R"(<ClippingNode><Stencil><Node inherit="c3"/></Stencil></ClippingNode>)";
    }
    CCNodeClass* menu = read("menu.xml", items + "</Childs></Node></UI>");
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(1u + 100u * 1112u, menu->GetInstanceNodeCount());
    EXPECT_EQ(nullptr, menu->CreateNodeInstance(parent(), nullptr));
    EXPECT_TRUE(log.contains(kRefusedLog)) << log.joined();
}

const char* const kChargeRefusedLog = "CCNodeClass: one instance would pass its cost limit of 200000 units making ";

// What an instancing makes is charged where it is made, against one budget
// for the instancing: what the estimate cannot see (a label's stroke and
// shadow, the letters' real widths, a rich label's runs at their own sizes,
// particles past what the limit holds) is refused as it is about to be
// made, with one line, and nothing of the instance is given; what fits is
// made whole.
TEST_F(LayoutLimitTest, WhatAnInstancingMakesIsChargedWhereItIsMade)
{
    static_assert(stage2d::kLayoutMaxInstanceCost == 200000, "the log line above names the limit");
    const std::string shadow = R"(<Shadow offsetX="4000" offsetY="4000"/>)";
    const std::string stroke = R"(<Stroke size="4000"/>)";
    const std::string blur = R"(<Shadow offsetX="4000" offsetY="4000" blur="3000"/>)";
    struct Case {
        const char* what;
        std::string xml;
        const char* refusal; // what the line names; null when made
        unsigned int labels;  // TTF labels made (and drawn, for a rich label's runs)
        bool early = false;   // refused by the estimate, before anything is made
    };
    const Case cases[] = {
        // a stroke, a shadow and its blur reach as far as the letters are high
        {"a shadow 4,000 away", hostile::layoutLabels({shadow}), nullptr, 1},
        {"a stroke of 4,000", hostile::layoutLabels({stroke}), nullptr, 1},
        {"a blur of 3,000", hostile::layoutLabels({blur}), nullptr, 1},
        {"eight such labels", hostile::layoutLabels({shadow, stroke, blur}, 8), nullptr, 8},
        // the canvas they pad is charged: 1,024 a side on letters of 1,024
        // (drawn once, its texture's copy is what passes the limit)
        {"a large letter's padded canvas",
         R"(<UI><LabelTTF text="W" fontSize="1024"><Stroke size="1024"/><Shadow offsetX="1024" offsetY="1024"/></LabelTTF></UI>)",
         "the texture of a text picture of ", 0},
        {"twenty wide letters", R"(<UI><LabelTTF text="WWWWWWWWWWWWWWWWWWWW" fontSize="1024"/></UI>)",
         "a text picture of ", 0},
        // each run of a rich label at its own size, as its rows draw it
        {"a run of 3,000", hostile::layoutRichLabelRuns(1, 3000), "the texture of a text picture of ", 0},
        {"eight runs of 2,500", hostile::layoutRichLabelRuns(8, 2500), "", 0},
        // its run and the row's empty end
        {"a run of 40", hostile::layoutRichLabelRuns(1, 40), nullptr, 2},
        {"12 systems of 16,384 particles", hostile::layoutParticleSystems(12, 16384),
         "the quads of a particle system of 16384 particles", 0},
        {"6 systems of 16,384 particles", hostile::layoutParticleSystems(6, 16384), nullptr, 0},
        // a box's picture, and particles the prototypes tell, are refused early
        {"a box of 4,300 x 4,300", hostile::layoutLabels({R"(<Dim w="4300" h="4300"/>)"}), "", 0, true},
        {"18 systems of 16,384 particles", hostile::layoutParticleSystems(18, 16384), "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCNodeClass* cls = read("charged.xml", c.xml);
        ASSERT_NE(nullptr, cls);
        EXPECT_EQ(c.early, cls->GetInstanceCost() > stage2d::kLayoutMaxInstanceCost);
        LogCapture log;
        CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
        if (c.refusal) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(1u, log.all().size()) << log.joined();
            EXPECT_TRUE(log.contains(c.early ? std::string(kCostRefusedLog) : std::string(kChargeRefusedLog) + c.refusal))
                << log.joined();
            continue;
        }
        ASSERT_NE(nullptr, node) << log.joined();
        EXPECT_TRUE(log.all().empty()) << log.joined();
        node->visit();
        EXPECT_EQ(c.labels, labelsIn(node));
        // a padded label's picture stays within a few letters' height
        std::function<void(CCNode*)> small = [&small](CCNode* n) {
            if (CCLabelTTF* ttf = dynamic_cast<CCLabelTTF*>(n)) {
                EXPECT_LE(ttf->getContentSize().width, 100);
                EXPECT_LE(ttf->getContentSize().height, 100);
            }
            for (unsigned int i = 0; i < stage2d_test::childCount(n); ++i) {
                small(stage2d_test::childAt(n, i));
            }
        };
        small(node);
    }
}

// A stop lets an instancing under way make its whole tree; once the stop
// cuts the work, it makes no more children, and says what it cut.
TEST_F(LayoutLimitTest, OnlyTheStopsCutEndsTheInstancing)
{
    CCNodeClass* cls = read("tree.xml", hostile::layoutInheritFanout(10, 3));
    ASSERT_NE(nullptr, cls);
    ccRequestStop();
    CCNode* whole = cls->CreateNodeInstance(parent(), nullptr);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(1111u, treeSize(whole));
    ccRequestStopNow();
    CCNode* cut = cls->CreateNodeInstance(parent(), nullptr);
    const std::string what = ccStopCutWhat();
    ccClearStopRequest();
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(1u, treeSize(cut));
    EXPECT_EQ(what, "a layout being made");
}

// Numbers the engine would turn into integers or reservations: outside the
// range (or NaN) they are refused as any out-of-range attribute is, and the
// element keeps its default.
TEST_F(LayoutLimitTest, ExtremeFontSizesAreRefused)
{
    const float fallback = instanceAs<CCLabelTTF>(R"(<LabelTTF text="a"/>)")->getFontSize();
    struct Case {
        const char* value;
        bool kept;
    };
    const Case cases[] = {
        {"20", true}, {"0", true},     {"1024", true},  {"1e30", false}, {"-1e30", false},
        {"nan", false}, {"inf", false}, {"1e39", false}, {"-5", false},   {"1025", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LogCapture log;
        CCLabelTTF* label = instanceAs<CCLabelTTF>(std::string(R"(<LabelTTF text="Hi" fontSize=")") + c.value + "\"/>");
        ASSERT_NE(nullptr, label);
        const std::string refused =
            std::string("element <LabelTTF>: attribute fontSize has the invalid value ") + c.value + "; ignored";
        EXPECT_EQ(!c.kept, log.contains(refused)) << log.joined();
        if (c.kept) {
            EXPECT_EQ(static_cast<float>(atof(c.value)), label->getFontSize());
        } else {
            EXPECT_EQ(fallback, label->getFontSize());
        }
    }
    // A button's title label reads its size the same way.
    LogCapture log;
    ASSERT_NE(nullptr, instanceAs<CCControlButton>(R"(<Button><Normal fontSize="1e30" text="t"/></Button>)"));
    EXPECT_TRUE(log.contains("element <Normal>: attribute fontSize has the invalid value 1e30; ignored"))
        << log.joined();
}

TEST_F(LayoutLimitTest, ExtremeTextBoxesAreRefused)
{
    struct Case {
        const char* dim;
        bool kept;
    };
    const Case cases[] = {
        {R"(w="100" h="50")", true},   {R"(w="0" h="0")", true},       {R"(w="1e30" h="50")", false},
        {R"(w="10" h="-1e30")", false}, {R"(w="nan" h="nan")", false}, {R"(w="-1" h="5")", false},
        {R"(w="65536" h="5")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        LogCapture log;
        CCLabelTTF* label =
            instanceAs<CCLabelTTF>(std::string(R"(<LabelTTF text="Hi" fontSize="12"><Dim )") + c.dim + "/></LabelTTF>");
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(!c.kept, log.contains(": child element Dim has the invalid value")) << log.joined();
        if (!c.kept) {
            EXPECT_TRUE(label->getDimensions().equals(CCSizeZero));
        }
    }
}

// A rich label's box is a size relative to its parent: its fractions and
// points are bounded as the TTF label's box is, and a label whose box was
// refused still draws.
TEST_F(LayoutLimitTest, ExtremeRichLabelBoxesAreRefused)
{
    struct Case {
        const char* dim;
        CCSize kept; // zero when refused
    };
    const Case cases[] = {
        {R"(w="100" h="50")", CCSize(100, 50)},
        {R"(w="50%" h="100%-20")", CCSize(200, 280)},
        {R"(w="100" h="65535")", CCSize(100, 65535)},
        {R"(w="100" h="3e9")", CCSizeZero},
        {R"(w="100" h="2147483648")", CCSizeZero},
        {R"(w="100" h="1e30")", CCSizeZero},
        {R"(w="100" h="inf")", CCSizeZero},
        {R"(w="100" h="-inf")", CCSizeZero},
        {R"(w="nan" h="5")", CCSizeZero},
        {R"(w="100" h="1e30%")", CCSizeZero},
        {R"(w="100" h="50%+1e10")", CCSizeZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        LogCapture log;
        CCRichLabel* label = instanceAs<CCRichLabel>(
            std::string(R"(<RichLabel text="&lt;T&gt;Hi&lt;/T&gt;"><Dim )") + c.dim + "/></RichLabel>");
        ASSERT_NE(nullptr, label);
        const bool refused = c.kept.equals(CCSizeZero);
        EXPECT_EQ(refused, log.contains("element <RichLabel>: child element Dim has the invalid value"))
            << log.joined();
        EXPECT_TRUE(label->getDimensions().equals(c.kept))
            << label->getDimensions().width << " x " << label->getDimensions().height;
        label->visit();
        ASSERT_EQ(1u, stage2d_test::childCount(label->getContainer())) << "its one row is drawn";
        // The row (of the default size, 12) hangs from the label's top.
        const float top = refused ? 12.0f : c.kept.height;
        EXPECT_FLOAT_EQ(top - 12.0f, stage2d_test::childAt(label->getContainer(), 0)->getPositionY());
    }
}

TEST_F(LayoutLimitTest, StreaksThatWouldKeepTooManyPointsAreRefused)
{
    static_assert(stage2d::kLayoutMaxStreakFade == 60.0f, "the cases below name the limit");
    struct Case {
        const char* fade;
        unsigned int maxPoints; // 60 a second and 2
    };
    const Case cases[] = {
        {"2", 122}, {"60", 3602}, {"1e30", 32}, {"61", 32}, {"nan", 32}, {"inf", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        LogCapture log;
        CCMotionStreak* streak = instanceAs<CCMotionStreak>(std::string(R"(<MotionStreak fade=")") + c.fade + "\"/>");
        ASSERT_NE(nullptr, streak);
        EXPECT_EQ(c.maxPoints, streak->getMaxPoints());
        EXPECT_EQ(c.maxPoints == 32, log.contains(": attribute fade has the invalid value")) << log.joined();
    }
    // 200 streaks at the longest fade stay small.
    std::string xml = "<UI><Node><Childs>";
    for (int i = 0; i < 200; ++i) {
        xml += R"(<MotionStreak fade="1e30"/>)";
    }
    CCNode* node = instance(xml + "</Childs></Node></UI>");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(200u, stage2d_test::childCount(node));
}

// A picture too large for the making that loads it (a 4096 x 4096
// background: 64 MB decoded) is refused with one line naming the picture,
// its size, the layout and what the guide says to do; done so, the picture
// loaded before the layout, the layout is made.
TEST_F(LayoutLimitTest, ARefusedPictureIsNamedWithItsLayoutAndTheRemedy)
{
    file("bg.png", hostile::oneBitPng(4096));
    file("title.xml", R"(<UI><Node><Childs><Sprite><Frame file="bg.png"/></Sprite></Childs></Node></UI>)");
    {
        LogCapture log;
        EXPECT_EQ(nullptr, CCNodeManager::SharedManager()->CreateNode("title", parent(), nullptr));
        EXPECT_EQ(1, log.count("CCNodeClass: one instance would pass its cost limit of 200000 units making a decoded "
                               "picture of 4096 x 4096 pixels; refused: the picture bg.png of the layout title.xml; "
                               "load such pictures with CCTextureCache:sharedTextureCache():addImage before the "
                               "screen"))
            << log.joined();
        EXPECT_EQ(1, log.count("refused")) << log.joined();
    }
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    ASSERT_NE(nullptr, textures->addImage("bg.png"));
    EXPECT_NE(nullptr, CCNodeManager::SharedManager()->CreateNode("title", parent(), nullptr));
    textures->removeTextureForKey("bg.png");
}

} // namespace
