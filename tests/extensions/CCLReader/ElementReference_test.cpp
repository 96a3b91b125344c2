// The element reference page the build writes (docs/reference/Elements.lua)
// against the readers themselves: every kind of layout, model and time-line
// files on it lists exactly the attributes its reader takes, and the
// defaults it shows are what an element without attributes makes.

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

#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCModel/CCModelManager.h"
#include "LayoutTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "support/ElementIndex.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

// Puts a single element into a small document of its family and lets the real reader judge it.
// What a reader takes is learned from its log: names it does not know are reported there, so the
// tests compare the page with those lines.
class ElementReferenceTest : public stage2d_test::LayoutTest {
protected:
    // Reads one element of the kind, in a document of its family, with its
    // family's reader; false when the reader does not know the kind alone.
    bool readElement(const std::string& family, const std::string& kind, const std::string& attributes,
                     const LogCapture& log)
    {
        // The attributes string must bring its own leading blank. Kind Node with the text ' x=""'
        // gives <Node x=""/>.
        const std::string element = "<" + kind + attributes + "/>";
        if (family == "layout") {
            return read("probe.xml", "<UI>" + element + "</UI>") != nullptr;
        }
        // The two managers used below are shared and keep what they read by name, so each probe
        // gets a fresh file name. With a fixed name a later probe could be answered from the cache
        // and log nothing.
        static int serial = 0;
        const std::string name = "probe" + std::to_string(++serial) + ".xml";
        if (family == "component") {
            file(name, "<Root><Model name=\"m\"><Components>" + element + "</Components></Model></Root>");
            CCModelManager::SharedManager()->CreateModelClass(name);
        } else {
            const std::map<std::string, std::string> around = {
                {"track", "<Tracks>%</Tracks>"},
                {"affecter", "<Tracks><KeyFrameTrack><Affecter>%</Affecter></KeyFrameTrack></Tracks>"},
                {"binder", "<Binder>%</Binder>"},
                {"creater", "<Creaters>%</Creaters>"},
            };
            // The percent sign marks where the element goes. An affecter needs a track around it,
            // so its frame is two levels deeper than the others' outer element. A family not in
            // the table makes at() throw.
            std::string inner = around.at(family);
            inner.replace(inner.find('%'), 1, element);
            file(name, "<Root fps=\"10\"><TimeLine duration=\"1\">" + inner + "</TimeLine></Root>");
            CCATimeLineManager::SharedManager()->CreateTimeLineClass(name, nullptr);
        }
        // The answer comes from the log, so the capture must have started before this call and
        // should hold only this probe's lines.
        return !log.contains("unknown element start tag <" + kind + ">");
    }
};

// Returns the whole file, or an empty string when it cannot be opened. There is no error here;
// callers notice through their counts of what was found.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One entry of the page. Defaults are kept as the text the page shows, and an attribute without a
// default is simply absent from the map.
struct Kind {
    std::set<std::string> attributes;
    std::map<std::string, std::string> defaults;
};

// The kinds of the page's index by "family:name" (layout, component, track,
// affecter, binder, creater).
std::map<std::string, Kind> allKinds(std::set<std::string>* everyAttribute)
{
    std::map<std::string, Kind> kinds;
    std::istringstream index(slurp(STAGE2D_REFERENCE_DIR "/Elements.lua"));
    // The groups are the family, the name, the attribute list and the defaults. An entry has to
    // stand on one line, since the file is matched line by line.
    static const std::regex entry(
        R"re(kind = "(\w+)", name = "(\w+)", .*attributes = \{([^}]*)\}, children = \{[^}]*\}, defaults = \{([^}]*)\})re");
    for (std::string line; std::getline(index, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, entry)) {
            // Other lines are passed over silently. If the page's format changed, the sign would
            // be too few kinds, which the tests check against a minimum.
            continue;
        }
        for (const std::string& a : stage2d_test::quotedNames(m[3])) {
            everyAttribute->insert(a);
        }
        Kind& kind = kinds[m[1].str() + ":" + m[2].str()];
        for (const std::string& a : stage2d_test::quotedNames(m[3])) {
            kind.attributes.insert(a);
        }
        const std::vector<std::string> pairs = stage2d_test::quotedNames(m[4]);
        // The defaults arrive as a flat list of name, value, name, value. The texts capacity and
        // 29 become one entry, and a name left without a value at the end is ignored.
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
    // Ends this helper only; the calling test records the failure and runs on.
    ASSERT_NE(nullptr, d) << dir;
    static const std::regex literal("\"([A-Za-z_][A-Za-z0-9_]*)\"");
    while (dirent* e = readdir(d)) {
        const std::string file = e->d_name;
        if (file.size() < 3 || (file.substr(file.size() - 2) != ".h" && file.substr(file.size() - 4) != ".cpp")) {
            continue;
        }
        const std::string text = slurp(dir + "/" + file);
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            // This also collects strings that are not attribute names. An extra one costs no more
            // than another attribute in the probe, while a missing one would leave an unlisted
            // attribute unnoticed.
            names->insert((*it)[1]);
        }
    }
    closedir(d);
}

TEST_F(ElementReferenceTest, EveryKindListsTheAttributesItsReaderTakes)
{
    std::set<std::string> candidates;
    // The page's own names come first and the names from the sources are added to them. The former
    // expose attributes listed but not taken, the latter attributes taken but not listed.
    const std::map<std::string, Kind> kinds = allKinds(&candidates);
    ASSERT_GE(kinds.size(), 70u) << "kinds on the page";
    for (const char* dir : {"CCLReader", "CCXmlParser/Common", "CCModel/CCMComponent", "CCModel/CCMReader",
                            "CCAnimation/Affecter", "CCAnimation/Track", "CCAnimation/Binder", "CCAnimation/Creater"}) {
        addSourceNames(std::string(STAGE2D_TESTS_DIR "/../extensions/") + dir, &candidates);
    }
    // A name that no reader should know. If it is not reported, the reader does not report unknown
    // attributes at all, and its silence about other names proves nothing.
    const std::string sentinel = "noParserTakesThis";
    std::string all = " " + sentinel + "=\"\"";
    // All candidates go into one element, so a single reading per kind answers for each of them.
    // The set holds each name once, which matters because XML forbids repeating an attribute.
    for (const std::string& c : candidates) {
        all += " " + c + "=\"\"";
    }
    int asked = 0;
    for (const auto& kind : kinds) {
        const size_t colon = kind.first.find(':');
        const std::string family = kind.first.substr(0, colon);
        const std::string name = kind.first.substr(colon + 1);
        // A new capture for each kind, so that refusals from the previous one are not counted
        // again.
        LogCapture log;
        if (!readElement(family, name, all, log)) {
            continue; // registered by the script host, not by the reader alone
        }
        const std::string unknown = "element <" + name + "> has an unknown attribute ";
        std::set<std::string> refused;
        for (const std::string& line : log.all()) {
            const size_t at = line.find(unknown);
            if (at != std::string::npos) {
                // The reported name is the rest of the line after the fixed text, so nothing may
                // follow it in the message.
                refused.insert(line.substr(at + unknown.size()));
            }
        }
        if (!refused.count(sentinel)) {
            // ignores what it does not use without a word: only what it uses
            // can be on the page
            for (const std::string& a : kind.second.attributes) {
                EXPECT_EQ(1u, candidates.count(a)) << kind.first << " " << a;
            }
            continue;
        }
        // Counts the kinds that were really compared; those skipped above do not get here.
        ++asked;
        for (const std::string& c : candidates) {
            const bool taken = !refused.count(c);
            // Works in both directions: an attribute that is taken but not listed fails, and so
            // does one that is listed but refused.
            EXPECT_EQ(taken, kind.second.attributes.count(c) == 1)
                << "<" << name << " " << c << "> (" << family << ") is " << (taken ? "" : "not ")
                << "taken by the reader";
        }
    }
    // The probes left a prototype for many made-up files in the shared managers.
    CCModelManager::SharedManager()->ClearAllCache();
    CCATimeLineManager::SharedManager()->ClearAllCache();
    // Keeps the test from passing because nearly all kinds were skipped.
    EXPECT_GE(asked, 70);
    // taken by a helper of the batch node elements
    EXPECT_EQ(1u, kinds.at("layout:SpriteBatchNode").attributes.count("texture"));
    EXPECT_EQ(1u, kinds.at("layout:SpriteBatchNode").attributes.count("capacity"));
    // a sprite-frame affecter uses its sheet and nothing of its base's
    EXPECT_EQ(std::set<std::string>{"sheet"}, kinds.at("affecter:SpriteFrame").attributes);
}

TEST_F(ElementReferenceTest, DefaultsShownAreWhatAnElementWithoutAttributesMakes)
{
    std::set<std::string> unused;
    const std::map<std::string, Kind> kinds = allKinds(&unused);
    // The value is checked twice, against the page's text and against what read finds on a node
    // made without attributes. Both must agree, so a changed default in the reader needs a change
    // here and on the page.
    struct Case {
        const char* kind;
        const char* attribute;
        const char* value;
        std::function<std::string(CCNode*)> read;
    };
    // Stream output drops trailing zeros, so 29 becomes "29" as on the page, where std::to_string
    // on a double would give "29.000000".
    auto number = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    // The casts in the readers are unchecked, so the kind named in a row must make the class that
    // its reader casts to.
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
        const Kind& kind = kinds.at(std::string("layout:") + c.kind);
        // Checked first because at() on the next line would throw for a missing default and hide
        // which attribute was meant.
        ASSERT_EQ(1u, kind.defaults.count(c.attribute)) << c.kind << " " << c.attribute;
        EXPECT_EQ(c.value, kind.defaults.at(c.attribute)) << c.kind << " " << c.attribute;
        CCNode* node = instance(std::string("<UI><") + c.kind + "/></UI>");
        ASSERT_NE(nullptr, node) << c.kind;
        EXPECT_EQ(c.value, c.read(node)) << c.kind << " " << c.attribute;
    }
    // a time line's affecter: what a node affecter without attributes is
    file("pop.xml", "<Root><TimeLine duration=\"1\"><Tracks><KeyFrameTrack><Affecter><NodeScale/></Affecter>"
                    "</KeyFrameTrack></Tracks></TimeLine></Root>");
    CCATimeLine* line = CCATimeLineManager::SharedManager()->CreateTimeLine("pop.xml", nullptr, nullptr);
    ASSERT_NE(nullptr, line);
    ASSERT_NE(nullptr, line->GetTrackByIndex(0));
    // The getters used below belong to this base, so the cast also confirms that NodeScale is a
    // node affecter.
    CCAANodeProp* affecter = dynamic_cast<CCAANodeProp*>(line->GetTrackByIndex(0)->GetAffecter());
    ASSERT_NE(nullptr, affecter);
    const Kind& scale = kinds.at("affecter:NodeScale");
    // The page gives text and the affecter gives a bool, so each default takes a pair of checks:
    // one for the page, one for the object.
    EXPECT_EQ("true", scale.defaults.at("delta"));
    EXPECT_TRUE(affecter->IsApplyWithDelta());
    EXPECT_EQ("true", scale.defaults.at("bind"));
    EXPECT_TRUE(affecter->IsAutoBind());
    EXPECT_EQ("", scale.defaults.at("node"));
    EXPECT_EQ("", affecter->GetNodeID());
    // Leaves no pop.xml prototype behind in the shared manager.
    CCATimeLineManager::SharedManager()->ClearAllCache();

    // no default where the attribute is taken but not applied: a bitmap-font
    // label takes the batch node's capacity and does not use it
    EXPECT_EQ(1u, kinds.at("layout:LabelBMFont").attributes.count("capacity"));
    EXPECT_EQ(0u, kinds.at("layout:LabelBMFont").defaults.count("capacity"));
}

// The child elements of the layout kinds as the page lists them (path ->
// attributes; "*" first when it takes any), for each kind, and whether a
// child holds node elements.
struct ListedChild {
    // An entry with any set has no real list of names. An empty holds means that the page says
    // nil, so the child takes no node elements.
    std::set<std::string> attributes;
    bool any = false;
    std::string holds;
};

std::map<std::string, std::map<std::string, ListedChild>> listedLayoutChildren()
{
    std::map<std::string, std::map<std::string, ListedChild>> kinds;
    std::istringstream index(slurp(STAGE2D_REFERENCE_DIR "/Elements.lua"));
    static const std::regex entry(R"re(kind = "layout", name = "(\w+)", .*child_elements = \{(.*)\} \},$)re");
    // The groups are the path, what the child holds, and either a braced list or the word any. A
    // path may contain slashes, which stand for deeper levels.
    static const std::regex child(
        R"re(\["([\w/]+)"\] = \{ holds = (nil|"\w+"), attributes = (\{[^}]*\}|"any") \})re");
    for (std::string line; std::getline(index, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, entry)) {
            continue;
        }
        // Creates the entry even when no child matches, so a kind without children still appears,
        // with an empty map.
        std::map<std::string, ListedChild>& children = kinds[m[1]];
        const std::string text = m[2];
        for (std::sregex_iterator it(text.begin(), text.end(), child), end; it != end; ++it) {
            ListedChild& c = children[(*it)[1]];
            c.holds = (*it)[2] == "nil" ? "" : stage2d_test::quotedNames((*it)[2])[0];
            c.any = (*it)[3] == "\"any\"";
            // The quoted word any passes through here too, so such a child ends up with an
            // attribute called any. A reader that takes arbitrary names has no cause to refuse it.
            for (const std::string& a : stage2d_test::quotedNames((*it)[3])) {
                c.attributes.insert(a);
            }
        }
    }
    return kinds;
}

// Each child element a layout kind lists is one its reader takes, with every
// attribute listed for it and none other; one that holds node elements
// takes a node element; and what a scan of the sources missed is there
// (the button's state elements, the layer's TouchScript).
TEST_F(ElementReferenceTest, EveryLayoutKindsChildElementsAreWhatItsReaderTakes)
{
    const auto kinds = listedLayoutChildren();
    ASSERT_GE(kinds.size(), 30u);
    const std::string sentinel = "noParserTakesThis";
    int checked = 0;
    for (const auto& kind : kinds) {
        if (kind.second.empty()) {
            continue; // the script host's: not the reader's alone
        }
        // All direct children of a kind go into one document, each with the sentinel, its listed
        // attributes and a Node inside. For Pos of Node this gives <Pos noParserTakesThis=""
        // relative="" x="" y=""><Node/></Pos>.
        std::string inner;
        for (const auto& c : kind.second) {
            // A path with a slash belongs below another child and is not probed here.
            if (c.first.find('/') != std::string::npos) {
                continue;
            }
            inner += "<" + c.first + " " + sentinel + "=\"\"";
            for (const std::string& a : c.second.attributes) {
                inner += " " + a + "=\"\"";
            }
            inner += "><Node/></" + c.first + ">";
        }
        LogCapture log;
        // Unknown names must be logged without failing the whole reading, or one refusal would
        // hide the answers for the other children.
        ASSERT_NE(nullptr, read("children.xml", "<UI><" + kind.first + ">" + inner + "</" + kind.first + "></UI>"))
            << kind.first;
        for (const auto& c : kind.second) {
            if (c.first.find('/') != std::string::npos) {
                continue;
            }
            ++checked;
            const std::string where = kind.first + "/" + c.first;
            EXPECT_FALSE(
                log.contains("element <" + kind.first + "> has an unknown element start tag <" + c.first + ">"))
                << where;
            // The sentinel is refused exactly where the page gives a list, and accepted where it
            // says any.
            EXPECT_EQ(!c.second.any, log.contains("element <" + c.first + "> has an unknown attribute " + sentinel))
                << where;
            for (const std::string& a : c.second.attributes) {
                // Compared with the end of each line and not searched for inside it: a refusal of
                // xScale also contains the text for x and would wrongly count against x. The
                // length check keeps the subtraction from wrapping on short lines.
                const std::string refused = "element <" + c.first + "> has an unknown attribute " + a;
                bool isRefused = false;
                for (const std::string& line : log.all()) {
                    isRefused = isRefused || (line.size() >= refused.size() &&
                                              line.compare(line.size() - refused.size(), refused.size(), refused) == 0);
                }
                EXPECT_FALSE(isRefused) << where << " " << a;
            }
            // Both sides must match: a child listed as holding nodes accepts the Node put inside
            // it, and the others report it as unknown.
            EXPECT_EQ(c.second.holds == "node",
                      !log.contains("element <" + c.first + "> has an unknown element start tag <Node>"))
                << where;
        }
    }
    // Guards against a pass in which the page's child lists were no longer recognised and little
    // was compared.
    EXPECT_GE(checked, 300);
    const std::map<std::string, ListedChild>& button = kinds.at("Button");
    for (const char* state : {"Normal", "Active", "Disable", "Selected", "Event", "TouchScript"}) {
        EXPECT_EQ(1u, button.count(state)) << state;
    }
    // Whole sets are compared, so an additional attribute fails as well as a missing one. The
    // outer parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ((std::set<std::string>{"value", "handler"}), button.at("Event").attributes);
    EXPECT_EQ((std::set<std::string>{"x", "y", "relative"}), kinds.at("Node").at("Pos").attributes);
    EXPECT_EQ("node", kinds.at("Node").at("Childs").holds);
    EXPECT_EQ((std::set<std::string>{"file", "sheet"}), kinds.at("Sprite").at("Frame").attributes);
}

} // namespace
