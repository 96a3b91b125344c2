// The element reference page the build writes (docs/reference/Elements.lua)
// against the layout reader itself: every layout kind on it lists exactly
// the attributes the reader takes, and the defaults it shows are what an
// element without attributes makes.

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

using ElementReferenceTest = stage2d_test::LayoutTest;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> quoted(const std::string& text)
{
    std::vector<std::string> names;
    static const std::regex name("\"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

struct Kind {
    std::set<std::string> attributes;
    std::map<std::string, std::string> defaults;
};

// The layout kinds of the page's index, by name.
std::map<std::string, Kind> layoutKinds(std::set<std::string>* everyAttribute)
{
    std::map<std::string, Kind> kinds;
    std::istringstream index(slurp(STAGE2D_REFERENCE_DIR "/Elements.lua"));
    static const std::regex entry(
        R"re(kind = "(\w+)", name = "(\w+)", .*attributes = \{([^}]*)\}, children = \{[^}]*\}, defaults = \{([^}]*)\})re");
    for (std::string line; std::getline(index, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, entry)) {
            continue;
        }
        for (const std::string& a : quoted(m[3])) {
            everyAttribute->insert(a);
        }
        if (m[1] != "layout") {
            continue;
        }
        Kind& kind = kinds[m[2]];
        for (const std::string& a : quoted(m[3])) {
            kind.attributes.insert(a);
        }
        const std::vector<std::string> pairs = quoted(m[4]);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            kind.defaults[pairs[i]] = pairs[i + 1];
        }
    }
    return kinds;
}

// Names the layout reader's sources spell as strings: what a parser could
// compare an attribute name with.
void addSourceNames(const std::string& dir, std::set<std::string>* names)
{
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(nullptr, d) << dir;
    static const std::regex literal("\"([A-Za-z_][A-Za-z0-9_]*)\"");
    while (dirent* e = readdir(d)) {
        const std::string file = e->d_name;
        if (file.size() < 3 || (file.substr(file.size() - 2) != ".h" && file.substr(file.size() - 4) != ".cpp")) {
            continue;
        }
        const std::string text = slurp(dir + "/" + file);
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            names->insert((*it)[1]);
        }
    }
    closedir(d);
}

TEST_F(ElementReferenceTest, EveryLayoutKindListsTheAttributesTheReaderTakes)
{
    std::set<std::string> candidates;
    const std::map<std::string, Kind> kinds = layoutKinds(&candidates);
    ASSERT_GE(kinds.size(), 30u) << "layout kinds on the page";
    addSourceNames(STAGE2D_TESTS_DIR "/../extensions/CCLReader", &candidates);
    addSourceNames(STAGE2D_TESTS_DIR "/../extensions/CCXmlParser/Common", &candidates);
    std::string all;
    for (const std::string& c : candidates) {
        all += " " + c + "=\"\"";
    }
    int known = 0;
    for (const auto& kind : kinds) {
        LogCapture log;
        if (!read("probe.xml", "<UI><" + kind.first + all + "/></UI>")) {
            continue; // registered by the script host, not by the reader alone
        }
        ++known;
        const std::string unknown = "元素<" + kind.first + ">中包含未知的属性 ";
        std::set<std::string> refused;
        for (const std::string& line : log.all()) {
            const size_t at = line.find(unknown);
            if (at != std::string::npos) {
                refused.insert(line.substr(at + unknown.size()));
            }
        }
        for (const std::string& c : candidates) {
            const bool taken = !refused.count(c);
            EXPECT_EQ(taken, kind.second.attributes.count(c) == 1)
                << "<" << kind.first << " " << c << "> is " << (taken ? "" : "not ") << "taken by the reader";
        }
    }
    EXPECT_GE(known, 30);
    // taken by a helper of the batch node elements
    EXPECT_EQ(1u, kinds.at("SpriteBatchNode").attributes.count("texture"));
    EXPECT_EQ(1u, kinds.at("SpriteBatchNode").attributes.count("capacity"));
}

TEST_F(ElementReferenceTest, DefaultsShownAreWhatAnElementWithoutAttributesMakes)
{
    std::set<std::string> unused;
    const std::map<std::string, Kind> kinds = layoutKinds(&unused);
    struct Case {
        const char* kind;
        const char* attribute;
        const char* value;
        std::function<std::string(CCNode*)> read;
    };
    auto number = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    const Case cases[] = {
        {"SpriteBatchNode", "capacity", "29",
         [&](CCNode* n) { return number(static_cast<CCSpriteBatchNode*>(n)->getTextureAtlas()->getCapacity()); }},
        {"ParticleBatchNode", "capacity", "500",
         [&](CCNode* n) { return number(static_cast<CCParticleBatchNode*>(n)->getTextureAtlas()->getCapacity()); }},
        {"Node", "zOrder", "0", [&](CCNode* n) { return number(n->getZOrder()); }},
        {"Node", "visible", "true", [](CCNode* n) { return std::string(n->isVisible() ? "true" : "false"); }},
        {"Button", "passThrough", "false",
         [](CCNode* n) { return std::string(n->isTouchPassThrough() ? "true" : "false"); }},
        {"LabelTTF", "fontSize", "12", [&](CCNode* n) { return number(static_cast<CCLabelTTF*>(n)->getFontSize()); }},
        {"LayerColor", "opacity", "0", [&](CCNode* n) { return number(static_cast<CCLayerColor*>(n)->getOpacity()); }},
    };
    for (const Case& c : cases) {
        const Kind& kind = kinds.at(c.kind);
        ASSERT_EQ(1u, kind.defaults.count(c.attribute)) << c.kind << " " << c.attribute;
        EXPECT_EQ(c.value, kind.defaults.at(c.attribute)) << c.kind << " " << c.attribute;
        CCNode* node = instance(std::string("<UI><") + c.kind + "/></UI>");
        ASSERT_NE(nullptr, node) << c.kind;
        EXPECT_EQ(c.value, c.read(node)) << c.kind << " " << c.attribute;
    }
    // no default where the attribute is taken but not applied: a bitmap-font
    // label takes the batch node's capacity and does not use it
    EXPECT_EQ(1u, kinds.at("LabelBMFont").attributes.count("capacity"));
    EXPECT_EQ(0u, kinds.at("LabelBMFont").defaults.count("capacity"));
}

} // namespace
