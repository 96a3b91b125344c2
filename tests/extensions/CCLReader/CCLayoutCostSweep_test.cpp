// Every element kind the layout reader takes, with each attribute its reader
// takes (and each attribute of its child elements) set in turn to extreme
// values, read and instanced under a parent, then drawn once: each is
// refused, or made within the cost limit, and what it made (the heap it
// holds afterwards, its nodes, its labels' pixels) is no more than what it
// was charged. The kinds, their attributes and child elements come from the
// reference page the build writes (docs/reference/Elements.lua), so a kind
// or attribute added to a reader is swept as soon as it is there.
//
// The families of documents are a table: a family says how one element is
// put into a document and made; time lines are swept the same way.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "support/CCCostBudget.h"
#include "support/ElementIndex.h"
#include "support/HeapInUse.h"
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
    const char* attributes;
    const char* content;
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

// What a case made, counted apart from what it was charged.
struct Made {
    bool refused = true;
    uint64_t nodes = 0;
    uint64_t labelPixels = 0;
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
    ::testing::AssertionResult sweepOne(const Family& family, const std::string& element, bool* wasMade = nullptr)
    {
        CCPoolManager::sharedPoolManager()->push();
        const size_t before = stage2d::test::heapBytesInUse();
        Made made;
        uint64_t charged = 0;
        CCNode* node = nullptr;
        {
            // Holds what the instancing charges (its own budget is opened
            // inside); drawing happens outside it.
            CCCostBudget watch("the sweep", UINT64_MAX);
            node = family.make(this, family.document(element));
            charged = watch.spent();
        }
        if (node) {
            made.refused = false;
            parent()->addChild(node);
            parent()->onEnter();
            parent()->visit();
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
        return ::testing::AssertionSuccess();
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
        const std::string liveAttributes = live != kLive.end() ? live->second.attributes : "";
        const std::string liveContent = live != kLive.end() ? live->second.content : "";
        const auto element = [&](const std::string& attribute, const std::string& child, const std::string& value) {
            return stage2d_test::elementWithAmount(kind.name, " " + liveAttributes, liveContent, child, attribute,
                                                   value);
        };
        bool kindMade = false;
        for (const auto& target : stage2d_test::sweptAmounts(kind)) {
            for (const char* value : stage2d_test::kExtremeValues) {
                const std::string xml = element(target.second, target.first, value);
                LogCapture quiet;
                // The first making of a kind or of a resource keeps what
                // every later one shares (a shader, a texture, a font face):
                // what a case holds again the second time is its own.
                bool made = false;
                if (!sweepOne(family->second, xml, &made)) {
                    EXPECT_TRUE(sweepOne(family->second, xml, &made)) << xml;
                }
                kindMade = kindMade || made;
                ++swept;
            }
        }
        if (!kindMade) {
            neverMade.insert(kind.name);
        }
    }
    EXPECT_GT(swept, 1000) << "every kind's attributes were swept";
    // The script host's table view is read by its own reader, not this one.
    EXPECT_EQ(std::set<std::string>{"LuaTableView"}, neverMade);
}

} // namespace
