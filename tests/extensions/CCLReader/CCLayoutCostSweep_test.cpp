// Every element kind the layout reader takes, with each attribute its reader
// takes (and each attribute of its child elements) set in turn to extreme
// values, read and instanced under a parent, then drawn once: each is
// refused, or made within the cost limit, and what it made (the heap it
// holds afterwards, its nodes, its labels' pixels, the characters its texts
// shaped, the glyph advances loaded for their sizes, the glyphs they
// rendered and their pixels, the font names looked up) is no more than
// what it was charged. The kinds, their attributes and child elements
// come from the reference page the build writes (docs/reference/Elements.lua),
// so a kind or attribute added to a reader is swept as soon as it is there.
// The kinds that draw text are swept again with a long text at a tiny size,
// their own amounts (those a bare node does not take) at extreme values;
// and layouts of many labels that share long texts, or cycle through more
// font names than the font cache holds, of marks with no advance drawn on
// one spot, or of distinct characters at many sizes, are held to the same.
//
// The families of documents are a table: a family says how one element is
// put into a document and made; time lines are swept the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "LayoutTestSupport.h"
#include "particle_nodes/CCParticleSystem.h"
#include "label_nodes/CCLabelTTF.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
#include "support/ElementIndex.h"
#include "support/FileWork.h"
#include "support/HeapInUse.h"
#include "support/HostileDocuments.h"
#include "support/HostileInputs.h"
#include "support/SchedulerUpdate.h"
#include "support/TextWork.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d_test::ElementKind;

namespace {

// What an element of a kind needs beside the swept attribute to make
// something that an amount could make larger: a text to draw, a picture, a
// stencil. Kinds not listed are swept bare.
struct Live {
    std::string attributes;
    std::string content;
};
const std::map<std::string, Live> kLive = {
    {"LabelTTF", {R"(text="W")", ""}},
    {"TextTTF", {R"(default="W" text="W")", ""}},
    {"RichLabel", {R"(text="&lt;T&gt;W&lt;/T&gt;")", ""}},
    {"LabelBMFont", {R"(text="AB" fntFile="font.fnt")", ""}},
    {"Button", {"", R"(<Normal text="W"/>)"}},
    {"EditBox", {R"(text="W")", ""}},
    {"Sprite", {"", R"(<Frame file="icon.png"/>)"}},
    {"OutlineSprite", {"", R"(<Frame file="icon.png"/>)"}},
    {"Scale9Sprite", {"", R"(<Frame file="icon.png"/>)"}},
    {"ProgressTimer", {"", R"(<Sprite><Frame file="icon.png"/></Sprite>)"}},
    {"MenuItemImage", {R"(norFile="icon.png")", ""}},
    {"MotionStreak", {R"(texture="icon.png")", ""}},
    {"ScreenBorder", {R"(texture="icon.png")", ""}},
    {"SpriteBatchNode", {R"(texture="icon.png")", ""}},
    {"ParticleBatchNode", {R"(texture="icon.png")", ""}},
    {"ParticleSystem", {R"(total="10")", ""}},
    {"ParticleSystemQuad", {R"(total="10")", ""}},
    {"ClippingNode", {"", "<Stencil><Node/></Stencil>"}},
    {"DrawNode", {"", R"(<Shapes><Dot x="1" y="1" radius="2"/></Shapes>)"}},
};

// The kinds that draw text, each with a long text at a tiny size: of 2,000
// letters in a box of 8 x 8 where it takes one (most of the text shaped and
// not drawn), of 500 where the kind has no box and draws every glyph (a
// sprite each for the bitmap font).
std::map<std::string, Live> longTextKinds()
{
    static const std::string text = hostile::proseText(2000);
    static const std::string drawn = hostile::proseText(500);
    static const std::string blocks = [] {
        std::string ab;
        for (size_t i = 0; i < drawn.size(); ++i) {
            ab += i % 2 ? 'B' : 'A';
        }
        return ab;
    }();
    static const std::string t = "text=\"" + text + "\"";
    static const std::string rich = "text=\"&lt;T s=&quot;1&quot;&gt;" + text + "&lt;/T&gt;\" fontSize=\"1\"";
    static const std::string edit =
        "text=\"" + drawn + "\" fontSize=\"1\" placeHolder=\"" + drawn + "\" placeHolderFontSize=\"1\"";
    static const std::string title = "<Normal text=\"" + drawn + "\" fontSize=\"1\"/>";
    static const std::map<std::string, Live> kinds = {
        {"LabelTTF", {t + " fontSize=\"1\"", R"(<Dim w="8" h="8"/>)"}},
        {"TextTTF", {t + " default=\"" + text + "\" fontSize=\"1\"", R"(<Dim w="8" h="8"/>)"}},
        {"RichLabel", {rich, R"(<Dim w="8" h="8"/>)"}},
        {"LabelBMFont", {"text=\"" + blocks + "\" fntFile=\"font.fnt\"", ""}},
        {"Button", {"", title}},
        {"EditBox", {edit, ""}},
    };
    return kinds;
}

// What a case made, counted apart from what it was charged.
struct Made {
    bool refused = true;
    uint64_t nodes = 0;
    uint64_t labelPixels = 0;
    // the text renderer's work, and the files read, while it was made
    CCTextWorkCounts text;
    stage2d::test::FileWork files;
};

void countTree(CCNode* node, Made* made)
{
    ++made->nodes;
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
        if (CCTexture2D* texture = label->getTexture()) {
            made->labelPixels += static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh();
        }
    }
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        countTree(stage2d_test::childAt(node, i), made);
    }
}

class LayoutCostSweep : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        writeSolidPng("icon.png", 32, 32, {255, 255, 255, 255});
        writeBitmapFont();
        // made in the test's own pool, not in a case's
        parent();
    }

    // One element in a document of its family, made under the family's
    // parent and drawn once.
    struct Family {
        std::function<std::string(const std::string& element)> document;
        std::function<CCNode*(LayoutCostSweep* test, const std::string& document)> make;
    };

    std::map<std::string, Family> families()
    {
        return {
            {"layout",
             {[](const std::string& element) { return "<UI>" + element + "</UI>"; },
              [](LayoutCostSweep* test, const std::string& document) { return test->instance(document); }}},
        };
    }

    // Makes the document; false (with the reason) when it made more than it
    // was charged, or more than the limit.
    ::testing::AssertionResult sweepOne(const Family& family, const std::string& element, bool* wasMade = nullptr,
                                        stage2d::test::FileWork* files = nullptr, uint64_t* wasCharged = nullptr)
    {
        CCPoolManager::sharedPoolManager()->push();
        const size_t before = stage2d::test::heapBytesInUse();
        Made made;
        uint64_t charged = 0;
        CCNode* node = nullptr;
        {
            // Holds what the instancing charges (its own budget is opened
            // inside); drawing happens outside it.
            const CCTextWorkCounts textBefore = CCTextFont::workCounts();
            const stage2d::test::FileWork filesBefore = stage2d::test::fileWorkNow();
            CCCostBudget watch("the sweep", UINT64_MAX);
            node = family.make(this, family.document(element));
            charged = watch.spent();
            made.text = stage2d::test::textWorkSince(textBefore);
            made.files = stage2d::test::fileWorkSince(filesBefore);
        }
        if (node) {
            made.refused = false;
            parent()->addChild(node);
            parent()->onEnter();
            drawOnce();
            countTree(node, &made);
        }
        const size_t after = stage2d::test::heapBytesInUse();
        if (node) {
            parent()->onExit();
            parent()->removeAllChildren();
        }
        CCPoolManager::sharedPoolManager()->pop();
        if (wasMade) {
            *wasMade = !made.refused;
        }
        if (files) {
            *files = made.files;
        }
        if (wasCharged) {
            *wasCharged = charged;
        }

        const uint64_t grown = after > before ? after - before : 0;
        const uint64_t allowed = charged * kBytesPerUnitAtMost + kSlackBytes;
        if (!made.refused && charged > kLayoutMaxInstanceCost) {
            return ::testing::AssertionFailure() << "made past the limit: charged " << charged;
        }
        if (grown > allowed) {
            return ::testing::AssertionFailure() << "holds " << grown << " bytes, charged " << charged << " units";
        }
        if (made.nodes * kCostOfNode > charged) {
            return ::testing::AssertionFailure() << made.nodes << " nodes, charged " << charged << " units";
        }
        if (made.labelPixels * 4 / kCostPictureBytesPerUnit > charged) {
            return ::testing::AssertionFailure() << made.labelPixels << " label pixels, charged " << charged;
        }
        // Whether made or refused, the text work done is no more than what
        // was charged for it.
        if (stage2d::test::textWorkUnits(made.text) > charged) {
            return ::testing::AssertionFailure()
                   << made.text.characters << " characters shaped, " << made.text.metricsLoaded
                   << " glyph advances loaded, " << made.text.glyphs << " glyphs rendered (" << made.text.glyphPixels
                   << " pixels), " << made.text.namesMatched << " font names looked up; charged " << charged;
        }
        // and the files it read and the pictures it decoded
        if (stage2d::test::fileWorkUnits(made.files) > charged) {
            return ::testing::AssertionFailure() << made.files.files.bytes << " bytes read, "
                                                 << made.files.decodedPixels << " pixels decoded; charged " << charged;
        }
        return ::testing::AssertionSuccess();
    }

    // Draws the parent once into a viewport of one pixel: everything a
    // drawing makes and keeps (a rich label's rows, a texture's upload, a
    // grid) is made all the same, without the rasterizer filling the whole
    // surface, which was most of a case's time.
    void drawOnce()
    {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, 1, 1);
        parent()->visit();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    // Makes the document and lets it go, unmeasured.
    void warmUp(const Family& family, const std::string& element)
    {
        CCPoolManager::sharedPoolManager()->push();
        if (CCNode* node = family.make(this, family.document(element))) {
            parent()->addChild(node);
            parent()->onEnter();
            drawOnce();
            parent()->onExit();
            parent()->removeAllChildren();
        }
        CCPoolManager::sharedPoolManager()->pop();
    }

    // Sweeps `values` over the amounts of the kind (or only those a bare
    // node does not take, with `ownOnly`), the element holding `live`;
    // false for a kind no case made. Each case is made once unmeasured
    // first, holding `warmLive` in place of `live` when given (a short text
    // in place of a long one: what the amount makes for good is made as
    // well, for less).
    bool sweepKind(const Family& family, const ElementKind& kind, const Live& live, bool ownOnly,
                   const std::vector<std::string>& values, int* swept, const Live* warmLive = nullptr)
    {
        static const ElementKind node = [] {
            for (const ElementKind& k : stage2d_test::referenceKinds()) {
                if (k.family == "layout" && k.name == "Node") {
                    return k;
                }
            }
            return ElementKind();
        }();
        bool kindMade = false;
        for (const auto& target : stage2d_test::sweptAmounts(kind)) {
            const std::vector<std::string>& nodeOnes =
                target.first.empty() ? node.attributes
                                     : (node.children.count(target.first) ? node.children.at(target.first)
                                                                          : std::vector<std::string>());
            if (ownOnly && std::find(nodeOnes.begin(), nodeOnes.end(), target.second) != nodeOnes.end()) {
                continue;
            }
            // the swept value in place of the live one, where it sets it
            auto withValue = [&](const Live& element, const std::string& value) {
                std::string attributes = " " + element.attributes;
                const size_t set =
                    target.first.empty() ? attributes.find(" " + target.second + "=\"") : std::string::npos;
                if (set != std::string::npos) {
                    attributes.erase(set, attributes.find('"', set + target.second.size() + 3) + 1 - set);
                }
                return stage2d_test::elementWithAmount(kind.name, attributes, element.content, target.first,
                                                       target.second, value);
            };
            for (const std::string& value : values) {
                const std::string xml = withValue(live, value);
                LogCapture quiet;
                // The first making of a kind or of a resource keeps what
                // every later one shares (a shader, a texture, a font face):
                // a making comes first, and the case is measured once after.
                warmUp(family, warmLive ? withValue(*warmLive, value) : xml);
                bool made = false;
                EXPECT_TRUE(sweepOne(family, xml, &made)) << xml.substr(0, 300);
                kindMade = kindMade || made;
                ++*swept;
            }
        }
        return kindMade;
    }

    // The most bytes a unit may stand for here (a node of a larger kind,
    // the sanitizer's own bookkeeping), and what the first making of a kind
    // keeps for good (a shader, a font face's glyph slot).
    static constexpr uint64_t kBytesPerUnitAtMost = 8 * kCostPictureBytesPerUnit;
    static constexpr uint64_t kSlackBytes = 512 * 1024;
};

TEST_F(LayoutCostSweep, EveryLayoutElementAtExtremeValuesIsRefusedOrMadeWithinWhatItIsCharged)
{
    const std::vector<ElementKind> kinds = stage2d_test::referenceKinds();
    ASSERT_FALSE(kinds.empty()) << "the reference page's index";
    const auto families = this->families();
    const std::vector<std::string> values(std::begin(stage2d_test::kExtremeValues),
                                          std::end(stage2d_test::kExtremeValues));
    int swept = 0;
    // Kinds of the swept families no case made: a kind the test's reader
    // does not know, or one whose live setup is wrong, would pass as
    // refused every time.
    std::set<std::string> neverMade;
    for (const ElementKind& kind : kinds) {
        auto family = families.find(kind.family);
        if (family == families.end()) {
            continue;
        }
        const auto live = kLive.find(kind.name);
        if (!sweepKind(family->second, kind, live != kLive.end() ? live->second : Live(), false, values, &swept)) {
            neverMade.insert(kind.name);
        }
    }
    EXPECT_GT(swept, 1000) << "every kind's attributes were swept";
    // The script host's table view is read by its own reader, not this one.
    EXPECT_EQ(std::set<std::string>{"LuaTableView"}, neverMade);
}

// The kinds that draw text, with a long text at a tiny size, their own
// amounts at extreme values and at tiny sizes.
TEST_F(LayoutCostSweep, TextKindsWithALongTextAtATinySizeAreRefusedOrMadeWithinWhatTheyAreCharged)
{
    const auto families = this->families();
    std::vector<std::string> values(std::begin(stage2d_test::kExtremeValues), std::end(stage2d_test::kExtremeValues));
    values.insert(values.end(), {"1", "0.5"});
    const auto kinds = longTextKinds();
    int swept = 0;
    std::set<std::string> made;
    for (const ElementKind& kind : stage2d_test::referenceKinds()) {
        const auto live = kinds.find(kind.name);
        if (kind.family != "layout" || live == kinds.end()) {
            continue;
        }
        if (sweepKind(families.at("layout"), kind, live->second, true, values, &swept, &kLive.at(kind.name))) {
            made.insert(kind.name);
        }
    }
    EXPECT_GT(swept, 300) << "every text kind's own amounts were swept";
    EXPECT_EQ(kinds.size(), made.size()) << "each text kind was made with its long text";
}

// Many labels from shared classes, each shaping a long text at a tiny size
// in a small box, or each in a font name no system has, more names than
// the font cache holds: each is refused, or made within the limit, with the
// characters it shaped and the names it looked up charged.
TEST_F(LayoutCostSweep, ManyLabelsOfLongTextsOrManyFontNamesAreRefusedOrMadeWithinWhatTheyAreCharged)
{
    const Family layout = families().at("layout");
    const struct {
        const char* name;
        std::string xml;
        bool made;
    } cases[] = {
        {"10 labels of 8,000 letters", hostile::layoutLongTextLabels(10, 1, 8000, 1, 8), true},
        {"100 labels of 8,000 letters", hostile::layoutLongTextLabels(10, 2, 8000, 1, 8), true},
        {"1,000 labels of 8,000 letters", hostile::layoutLongTextLabels(10, 3, 8000, 1, 8), false},
        {"300 labels of 300 font names", hostile::layoutFontNames(300, 1), true},
        {"3,000 labels cycling 300 font names", hostile::layoutFontNames(300, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture quiet;
        const std::string inner = c.xml.substr(4, c.xml.size() - 9);
        warmUp(layout, inner);
        bool made = false;
        EXPECT_TRUE(sweepOne(layout, inner, &made));
        EXPECT_EQ(c.made, made);
    }
}

// Glyphs charged by what drawing them costs: combining marks that a font
// gives no advance are drawn on one spot however many a line holds, each
// charged its coverage's pixels (a stroke's again), and a text of distinct
// characters at ever new sizes is charged each glyph's advance loaded for
// a size. Each case is refused, or made within the limit and what it was
// charged, by the count of the glyphs, pixels and advances it made.
TEST_F(LayoutCostSweep, MarksOnOneSpotAndCharactersAtManySizesAreRefusedOrMadeWithinWhatTheyAreCharged)
{
    const Family layout = families().at("layout");
    {
        // the marks take no room: the line is the "W"'s
        LogCapture quiet;
        CCLabelTTF* w = dynamic_cast<CCLabelTTF*>(instance(hostile::layoutMarksLabel(0, 64, 0)));
        CCLabelTTF* marked = dynamic_cast<CCLabelTTF*>(instance(hostile::layoutMarksLabel(100, 64, 0)));
        ASSERT_TRUE(w && marked);
        ASSERT_EQ(w->getContentSize().width, marked->getContentSize().width);
    }
    const struct {
        const char* name;
        std::string xml;
        bool made;
    } cases[] = {
        {"1,000 marks at 64 px", hostile::layoutMarksLabel(1000, 64, 0), true},
        {"1,000 marks at 64 px, stroked 64 px", hostile::layoutMarksLabel(1000, 64, 64), true},
        {"1,000 marks at 1024 px", hostile::layoutMarksLabel(1000, 1024, 0), false},
        {"1,000 marks at 1024 px, stroked 1024 px", hostile::layoutMarksLabel(1000, 1024, 1024), false},
        {"2,000 characters at 10 sizes", hostile::layoutCharactersAtSizes(2000, 10), true},
        {"2,000 characters at 90 sizes", hostile::layoutCharactersAtSizes(2000, 90), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture quiet;
        const std::string inner = c.xml.substr(4, c.xml.size() - 9);
        bool made = false;
        EXPECT_TRUE(sweepOne(layout, inner, &made));
        EXPECT_EQ(c.made, made);
    }
}

// Files a layout names many times over: a rich label's animation symbols
// naming a file of 290 sprite sheets that are not there, 300 to a label, in
// one label and in ten; 300 picture symbols naming a picture that is not
// there; pictures of 64 Mpx in 8.2 KB named by six sprites and by a picture
// symbol. Each is refused, or made within the limit, charged for what it
// read and decoded; and each file is read, and each name looked for, once a
// making however many parts name it.
TEST_F(LayoutCostSweep, FilesAndPicturesALayoutNamesAreReadOnceAndChargedWhatWasReadAndDecoded)
{
    const std::string anim = hostile::animationFileOfMissingSheets(290);
    ASSERT_LT(anim.size(), 10u * 1024);
    file("anim_many.plist", anim);
    const std::string huge = hostile::oneBitPng(8192);
    for (int i = 0; i < 6; ++i) {
        file("huge" + std::to_string(i) + ".png", huge);
    }
    std::string sprites = "<UI><Node><Childs>";
    for (int i = 0; i < 6; ++i) {
        sprites += "<Sprite><Frame file=\"huge" + std::to_string(i) + ".png\"/></Sprite>";
    }
    sprites += "</Childs></Node></UI>";
    const std::string symbol = "<A f=\"anim_many.plist\" n=\"a\"/>";
    const struct {
        const char* name;
        std::string xml;
        bool made;
        // the distinct files the layout names, each read or looked for once
        uint64_t files;
    } cases[] = {
        {"300 animation symbols", hostile::layoutRichLabelsOf(symbol, 300), true, 1 + 290},
        {"ten labels of 300 animation symbols", hostile::layoutRichLabelsOf(symbol, 300, 10), true, 1 + 290},
        {"300 symbols of a missing picture", hostile::layoutRichLabelsOf("<P f=\"none.png\"/>", 300), true, 1},
        {"six 64-Mpx pictures of sprites", sprites, false, 6},
        {"a 64-Mpx picture of a symbol", hostile::layoutRichLabelsOf("<P f=\"huge0.png\"/>", 1), false, 1},
    };
    {
        LogCapture quiet;
        warmUp(families().at("layout"), "<RichLabel text=\"&lt;T&gt;W&lt;/T&gt;\"/>");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::string inner = c.xml.substr(4, c.xml.size() - 9);
        bool made = false;
        stage2d::test::FileWork work;
        EXPECT_TRUE(sweepOne(families().at("layout"), inner, &made, &work));
        EXPECT_EQ(c.made, made) << log.joined();
        // the layout and each file it names opened once; each looked for
        // once in the two search paths, and said missing once
        EXPECT_LE(work.files.reads, c.files + 1);
        EXPECT_LE(work.files.checks, 4 * (c.files + 1));
        if (!c.made) {
            EXPECT_EQ(0u, work.decodedPixels);
            EXPECT_TRUE(log.contains("making a decoded picture of 8192 x 8192 pixels; refused")) << log.joined();
        }
        CCAnimationCache::sharedAnimationCache()->removeAnimationByName("a");
    }
}

// Particle files that fail each way they can (an emitter type neither mode
// has, an embedded picture that does not decode, a texture that is not there
// and nothing embedded), named by a layout's systems and by a time line's
// creater, made inside the scheduler's update as a frame handler, a timer
// or a time line makes them (the update a failed system had scheduled is
// let go only when the tick ends). A file that fails is said once for the
// run, where it is first named, and its system made without it; one without
// its texture is made without one.
TEST_F(LayoutCostSweep, ParticleFilesThatFailAreMadeInsideAnUpdateAndSaidOnce)
{
    file("emitter.plist", hostile::particleFile(2, "", ""));
    file("picture.plist", hostile::particleFile(0, "missing.png", hostile::embeddedSixMegabytesOfNoPicture()));
    file("texture.plist", hostile::particleFile(0, "missing.png", ""));
    const struct {
        const char* file;
        bool fails;
    } files[] = {{"emitter.plist", true}, {"picture.plist", true}, {"texture.plist", false}};
    CCATimeLineManager* manager = CCATimeLineManager::SharedManager();
    int swept = 0;
    std::set<std::string> said;
    for (const auto& f : files) {
        for (const char* kind : {"ParticleSystemQuad", "ParticleSystem"}) {
            const std::string element = std::string("<") + kind + " plist=\"" + f.file + "\"/>";
            SCOPED_TRACE(element);
            // said where the run first names it, and never again
            int lines = f.fails && said.insert(f.file).second ? 1 : 0;
            // made by a layout, two systems naming the file
            {
                LogCapture log;
                CCNode* made = nullptr;
                stage2d::test::insideSchedulerUpdate(
                    [&] { made = instance("<UI><Node><Childs>" + element + element + "</Childs></Node></UI>"); });
                stage2d::test::insideSchedulerUpdate([] {});
                ASSERT_NE(nullptr, made) << log.joined();
                ASSERT_EQ(2u, stage2d_test::childCount(made));
                CCParticleSystem* system = dynamic_cast<CCParticleSystem*>(stage2d_test::childAt(made, 0));
                ASSERT_NE(nullptr, system);
                EXPECT_EQ(f.fails ? 150u : 10u, system->getTotalParticles()) << "made from the file, or empty";
                EXPECT_EQ(nullptr, system->getTexture());
                EXPECT_EQ(lines, log.count(f.file)) << log.joined();
                lines = 0;
            }
            // made by a time line's creater: played inside an update, and
            // passing again in the manager's later steps
            for (const bool loop : {false, true}) {
                // a looping line of two frames passes every other tick; the
                // other lasts for all of them
                file("line.xml", std::string("<Root fps=\"60\"><TimeLine duration=\"") +
                                     (loop ? "2\" loop=\"true\"" : "600\"") +
                                     "><Binder><Node/></Binder><Creaters><Node><UI>" + element +
                                     "</UI></Node></Creaters></TimeLine></Root>");
                manager->ClearAllCache();
                LogCapture log;
                CCNode* stage = CCNode::create();
                CCATimeLine* line = nullptr;
                stage2d::test::insideSchedulerUpdate([&] { line = manager->PlayTimeLine("line", stage); });
                ASSERT_NE(nullptr, line);
                line->retain();
                const int ticks = 4;
                for (int tick = 0; tick < ticks; ++tick) {
                    stage2d::test::insideSchedulerUpdate([] {});
                }
                EXPECT_GE(stage->getChildrenCount(), 1u) << "the creater made its node";
                if (loop) {
                    EXPECT_LE(log.count(f.file), lines * (ticks + 1)) << "once a step at most";
                } else {
                    EXPECT_EQ(lines, log.count(f.file)) << log.joined();
                }
                manager->StopTimeLine(line, true);
                line->release();
                ++swept;
            }
        }
    }
    EXPECT_EQ(12, swept);
}

// A particle file 100 systems of one layout name, its picture embedded:
// the file is read once for the making, and its picture inflated and
// decoded once, charged for its bytes and its pixels; or found once not to
// be a picture (6 MB of zero bytes in 8.8 KB, which 100 systems inflating
// it each took seconds for) and said once.
TEST_F(LayoutCostSweep, AParticleFileManySystemsNameIsReadAndItsPictureDecodedOnceAMaking)
{
    const uint32_t side = 512;
    file("picture.plist", hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(side))));
    // (6 MB and a byte: a picture of its own, not one found before not to
    // decode, which costs nothing)
    const uint64_t noPicture = (6u << 20) + 1;
    file("nopicture.plist",
         hostile::particleFile(0, "", hostile::base64(hostile::deflateRepeated(std::string(1, '\0'), noPicture))));
    const struct {
        const char* file;
        uint64_t pixels;
        uint64_t inflatedBytes;
    } cases[] = {
        {"picture.plist", uint64_t(side) * side, hostile::oneBitPng(side).size()},
        {"nopicture.plist", 0, noPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string xml = "<Node><Childs>";
        for (int i = 0; i < 100; ++i) {
            xml += std::string("<ParticleSystemQuad plist=\"") + c.file + "\"/>";
        }
        xml += "</Childs></Node>";
        LogCapture log;
        bool made = false;
        stage2d::test::FileWork work;
        uint64_t charged = 0;
        EXPECT_TRUE(sweepOne(families().at("layout"), xml, &made, &work, &charged));
        EXPECT_TRUE(made) << log.joined();
        EXPECT_LE(work.files.reads, 2u) << "the layout and the particle file";
        EXPECT_EQ(c.pixels, work.decodedPixels) << "decoded once";
        EXPECT_GE(charged, c.inflatedBytes / kCostFileBytesPerUnit + c.pixels * 4 / kCostPictureBytesPerUnit)
            << "its bytes and pixels charged";
        EXPECT_LE(charged, 2 * (c.inflatedBytes / kCostFileBytesPerUnit) + 2 * c.pixels * 4 / kCostPictureBytesPerUnit +
                               100 * 64)
            << "once";
        EXPECT_EQ(c.pixels ? 0 : 1, log.count(c.file)) << log.joined();
    }
}

} // namespace
