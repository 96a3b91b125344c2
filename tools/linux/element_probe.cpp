// Asks the readers themselves what each element kind of layout, model and
// time-line files takes, and what a layout element without attributes
// makes, for the element reference page (tools/element_reference.py runs it
// at build time).
//
//     element_probe CANDIDATES_FILE FAMILY:KIND...
//
// CANDIDATES_FILE holds possible attribute names, one a line; FAMILY is
// layout, component, track, affecter, binder or creater. For each kind a
// document with one element of the kind carrying every candidate is read by
// its reader: the names the reader does not log as unknown are the kind's
// attributes, helper classes included. Then an element without attributes
// is instanced (a layout kind's node, a time line's track or affecter), and
// the default of each attribute with a reader below is read back from it. Each reader is checked against
// the kind first: a sample value written in the element must read back as
// written, or no default is shown for that kind, so a reader that looks at
// the wrong value shows nothing rather than a wrong default.
//
// Output, one line per attribute: FAMILY:KIND <tab> ATTRIBUTE [<tab> DEFAULT].
// A kind its reader does not know alone (one the script host registers),
// or one whose parser ignores every attribute it does not use without a
// log, gets no lines: the caller keeps what it found in the sources.
//
// The child elements are asked the same way: an element of the kind holding
// one of each capitalised candidate, those not logged as unknown being its
// child elements; then each child carrying every candidate attribute and
// holding a plain node element; and each child's own children likewise.
// One line per child element (PATH is CHILD or CHILD/GRANDCHILD):
//   child <tab> FAMILY:KIND <tab> PATH <tab> nodes|- <tab> ATTRIBUTE ATTRIBUTE ...
// "nodes" when it holds node elements (a layout's Childs); "*" for the
// attributes when it takes any attribute without a word. And one line
// "known <tab> FAMILY:KIND" for each kind the reader knows alone.

#include <ctype.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CCConfiguration.h"
#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCModelManager.h"
#include "GUI/CCControlExtension/CCControl.h"
#include "GUI/CCControlExtension/CCControlButton.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCScrollView/CCScrollView.h"
#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBAProtocol.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "misc_nodes/CCClippingNode.h"
#include "misc_nodes/CCMotionStreak.h"
#include "misc_nodes/CCProgressTimer.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleSystem.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCGLContextLinux.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

std::vector<std::string> g_log;
// whether loggedUnknown's index is of g_log as it is
bool g_logIndexed = false;

void collect(const char* line)
{
    g_log.push_back(line ? line : "");
    g_logIndexed = false;
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

std::string num(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string hex(const ccColor3B& c)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// Reads the value an attribute sets back from a node, in the attribute's own
// syntax; empty when the node is not of the kind the attribute sets.
struct Reader {
    const char* attribute;
    const char* sample; // a value other than the usual default
    // false when the object is not of the kind the attribute sets
    std::function<bool(CCObject*, std::string*)> read;
};

template <class T>
std::function<bool(CCObject*, std::string*)> on(std::function<std::string(T*)> f)
{
    return [f](CCObject* object, std::string* value) {
        T* t = dynamic_cast<T*>(object);
        if (t) {
            *value = f(t);
        }
        return t != nullptr;
    };
}

const char* horizontal(CCTextAlignment a)
{
    return a == kCCTextAlignmentCenter ? "Center" : a == kCCTextAlignmentRight ? "Right" : "Left";
}

const char* vertical(CCVerticalTextAlignment a)
{
    return a == kCCVerticalTextAlignmentTop ? "Top" : a == kCCVerticalTextAlignmentBottom ? "Bottom" : "Center";
}

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all = {
        {"zOrder", "3", on<CCNode>([](CCNode* n) { return num(n->getZOrder()); })},
        {"tag", "5", on<CCNode>([](CCNode* n) { return num(n->getTag()); })},
        {"visible", "false", on<CCNode>([](CCNode* n) { return flag(n->isVisible()); })},
        {"touchEnabled", "false", on<CCNode>([](CCNode* n) { return flag(n->isTouchEnabled()); })},
        {"touchChildrenEnabled", "false", on<CCNode>([](CCNode* n) { return flag(n->isTouchChildrenEnabled()); })},
        {"passThrough", "false", on<CCNode>([](CCNode* n) { return flag(n->isTouchPassThrough()); })},
        {"ignoreAnchor", "true", on<CCNode>([](CCNode* n) { return flag(n->isIgnoreAnchorPointForPosition()); })},
        {"opacity", "128", on<CCRGBAProtocol>([](CCRGBAProtocol* n) { return num(n->getOpacity()); })},
        {"color", "ff8000", on<CCRGBAProtocol>([](CCRGBAProtocol* n) { return hex(n->getColor()); })},
        {"opacityCC", "true", on<CCRGBAProtocol>([](CCRGBAProtocol* n) { return flag(n->isCascadeOpacityEnabled()); })},
        {"colorCC", "true", on<CCRGBAProtocol>([](CCRGBAProtocol* n) { return flag(n->isCascadeColorEnabled()); })},
        {"accEnabled", "true", on<CCLayer>([](CCLayer* n) { return flag(n->isAccelerometerEnabled()); })},
        {"keypadEnabled", "true", on<CCLayer>([](CCLayer* n) { return flag(n->isKeypadEnabled()); })},
        {"touchMode", "1", on<CCLayer>([](CCLayer* n) { return num(n->getTouchMode()); })},
        {"priority", "-7", on<CCLayer>([](CCLayer* n) { return num(n->getTouchPriority()); })},
        {"fontName", "Courier", on<CCLabelTTF>([](CCLabelTTF* n) { return std::string(n->getFontName()); })},
        {"fontSize", "17", on<CCLabelTTF>([](CCLabelTTF* n) { return num(n->getFontSize()); })},
        {"horizontalAlignment", "Right",
         on<CCLabelTTF>([](CCLabelTTF* n) { return std::string(horizontal(n->getHorizontalAlignment())); })},
        {"verticalAlignment", "Bottom",
         on<CCLabelTTF>([](CCLabelTTF* n) { return std::string(vertical(n->getVerticalAlignment())); })},
        {"direction", "0", on<CCScrollView>([](CCScrollView* n) { return num(n->getDirection()); })},
        {"clipsToBounds", "false", on<CCScrollView>([](CCScrollView* n) { return flag(n->isClippingToBounds()); })},
        {"bounces", "false", on<CCScrollView>([](CCScrollView* n) { return flag(n->isBounceable()); })},
        {"reverse", "true", on<CCProgressTimer>([](CCProgressTimer* n) { return flag(n->isReverseDirection()); })},
        {"progressType", "bar", on<CCProgressTimer>([](CCProgressTimer* n) {
             return std::string(n->getType() == kCCProgressTimerTypeBar ? "bar" : "radial");
         })},
        {"percent", "40", on<CCProgressTimer>([](CCProgressTimer* n) { return num(n->getPercentage()); })},
        {"enabled", "false", on<CCControl>([](CCControl* n) { return flag(n->isEnabled()); })},
        {"selected", "true", on<CCControl>([](CCControl* n) { return flag(n->isSelected()); })},
        {"zoomEnabled", "false", on<CCControlButton>([](CCControlButton* n) { return flag(n->getZoomOnTouchDown()); })},
        {"maxLen", "12", on<CCEditBox>([](CCEditBox* n) { return num(n->getMaxLength()); })},
        {"invert", "true", on<CCClippingNode>([](CCClippingNode* n) { return flag(n->isInverted()); })},
        {"alphaThreshold", "0.5", on<CCClippingNode>([](CCClippingNode* n) { return num(n->getAlphaThreshold()); })},
        {"fastMode", "true", on<CCMotionStreak>([](CCMotionStreak* n) { return flag(n->isFastMode()); })},
        {"total", "12", on<CCParticleSystem>([](CCParticleSystem* n) { return num(n->getTotalParticles()); })},
        {"autoRemove", "true",
         on<CCParticleSystem>([](CCParticleSystem* n) { return flag(n->isAutoRemoveOnFinish()); })},
        {"capacity", "100", [](CCObject* node, std::string* value) {
             CCTextureAtlas* atlas = nullptr;
             if (CCSpriteBatchNode* b = dynamic_cast<CCSpriteBatchNode*>(node)) {
                 atlas = b->getTextureAtlas();
             } else if (CCParticleBatchNode* p = dynamic_cast<CCParticleBatchNode*>(node)) {
                 atlas = p->getTextureAtlas();
             }
             if (atlas) {
                 *value = num(atlas->getCapacity());
             }
             return atlas != nullptr;
         }},
        // time lines: a track and its affecter
        {"ratio", "2", on<CCATrack>([](CCATrack* t) { return num(t->GetRatio()); })},
        {"delta", "false", on<CCAANodeProp>([](CCAANodeProp* a) { return flag(a->IsApplyWithDelta()); })},
        {"bind", "false", on<CCAANodeProp>([](CCAANodeProp* a) { return flag(a->IsAutoBind()); })},
        {"node", "star", on<CCAANodeProp>([](CCAANodeProp* a) { return a->GetNodeID(); })},
    };
    return all;
}

bool writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

// Where the family's kinds stand: their parent element.
const char* parentOf(const std::string& family)
{
    if (family == "layout") {
        return "UI";
    }
    if (family == "component") {
        return "Components";
    }
    if (family == "track") {
        return "Tracks";
    }
    if (family == "affecter") {
        return "Affecter";
    }
    return family == "binder" ? "Binder" : "Creaters";
}

// The document holding one element of the kind, where its family's kinds
// stand, with the content given.
std::string document(const std::string& family, const std::string& kind, const std::string& attributes,
                     const std::string& content)
{
    const std::string element =
        content.empty() ? "<" + kind + attributes + "/>" : "<" + kind + attributes + ">" + content + "</" + kind + ">";
    if (family == "layout") {
        return "<UI>\n" + element + "\n</UI>\n";
    }
    if (family == "component") {
        return "<Root><Model name=\"m\"><Components>" + element + "</Components></Model></Root>\n";
    }
    std::string inner;
    if (family == "track") {
        inner = "<Tracks>" + element + "</Tracks>";
    } else if (family == "affecter") {
        inner = "<Tracks><KeyFrameTrack><Affecter>" + element + "</Affecter></KeyFrameTrack></Tracks>";
    } else if (family == "binder") {
        inner = "<Binder>" + element + "</Binder>";
    } else if (family == "creater") {
        inner = "<Creaters>" + element + "</Creaters>";
    } else {
        return std::string();
    }
    // no fps: times are read as written
    return "<Root><TimeLine duration=\"1\">" + inner + "</TimeLine></Root>\n";
}

// A fresh file of one element of the kind.
std::string write(const std::string& dir, const std::string& family, const std::string& kind,
                  const std::string& attributes, const std::string& content = std::string())
{
    static int serial = 0;
    const std::string text = document(family, kind, attributes, content);
    // named as a game names its files: found through the search paths
    const std::string name = "e" + std::to_string(++serial) + ".xml";
    return !text.empty() && writeFile(dir + "/" + name, text) ? name : std::string();
}

// Reads the document with its family's reader; false when the reader does
// not know the kind.
bool read(const std::string& family, const std::string& kind, const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    g_log.clear();
    g_logIndexed = false;
    if (family == "layout") {
        CCNodeManager* manager = CCNodeManager::SharedManager();
        const bool ok = manager->CreateNodeClass(path) != nullptr;
        manager->ClearAllCache();
        if (!ok) {
            return false;
        }
    } else if (family == "component") {
        CCModelManager::SharedManager()->CreateModelClass(path);
    } else {
        CCATimeLineManager::SharedManager()->CreateTimeLineClass(path, nullptr);
    }
    const std::string unknownKind =
        std::string("element <") + parentOf(family) + "> has an unknown element start tag <" + kind + ">";
    for (const std::string& line : g_log) {
        if (line.find(unknownKind) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// What the last read logged as unknown: the attributes of `element`, or the
// child elements under it. The log is indexed once a read: a read can log
// thousands of lines.
std::set<std::string> loggedUnknown(const std::string& element, bool children)
{
    static std::map<std::string, std::set<std::string>> s_attributes;
    static std::map<std::string, std::set<std::string>> s_children;
    if (!g_logIndexed) {
        g_logIndexed = true;
        s_attributes.clear();
        s_children.clear();
        static const std::string head = "element <";
        static const std::string attribute = "> has an unknown attribute ";
        static const std::string child = "> has an unknown element start tag <";
        for (const std::string& line : g_log) {
            const size_t at = line.find(head);
            const size_t end = at == std::string::npos ? at : line.find('>', at + head.size());
            if (end == std::string::npos) {
                continue;
            }
            const std::string name = line.substr(at + head.size(), end - at - head.size());
            if (line.compare(end, attribute.size(), attribute) == 0) {
                s_attributes[name].insert(line.substr(end + attribute.size()));
            } else if (line.compare(end, child.size(), child) == 0 && line.back() == '>') {
                s_children[name].insert(line.substr(end + child.size(), line.size() - end - child.size() - 1));
            }
        }
    }
    const auto& index = children ? s_children : s_attributes;
    const auto it = index.find(element);
    return it == index.end() ? std::set<std::string>() : it->second;
}

// No parser takes these: an element that does not log them as unknown takes
// everything without a word, and cannot be asked this way.
const char kNoSuchAttribute[] = "stage2dProbeNoSuchAttribute";
const char kNoSuchElement[] = "Stage2dProbeNoSuchElement";

// The child elements `wrap` (an element's content holding %) takes: the
// candidates not logged as unknown under `parent`, in the candidates' order.
// False when it takes any child without a word.
bool childrenOf(const std::string& dir, const std::string& family, const std::string& kind,
                const std::string& parent, const std::string& wrap, const std::vector<std::string>& candidates,
                std::vector<std::string>* found)
{
    std::string inner = std::string("<") + kNoSuchElement + "/>";
    for (const std::string& c : candidates) {
        inner += "<" + c + "/>";
    }
    std::string content = wrap;
    content.replace(content.find('%'), 1, inner);
    read(family, kind, write(dir, family, kind, "", content));
    const std::set<std::string> unknown = loggedUnknown(parent, true);
    if (!unknown.count(kNoSuchElement)) {
        return false;
    }
    for (const std::string& c : candidates) {
        if (!unknown.count(c)) {
            found->push_back(c);
        }
    }
    return true;
}

// The attributes each of `elements` takes, as written in `wrap` (% for the
// elements, each carrying `all` and holding a plain node), by element; and
// whether each holds node elements. "*" for one that takes any attribute.
void attributesOf(const std::string& dir, const std::string& family, const std::string& kind,
                  const std::string& wrap, const std::vector<std::string>& elements, const std::string& all,
                  const std::vector<std::string>& candidates, std::map<std::string, std::string>* attributes,
                  std::map<std::string, bool>* holdsNodes)
{
    std::string inner;
    for (const std::string& e : elements) {
        inner += "<" + e + all + "><Node/></" + e + ">";
    }
    std::string content = wrap;
    content.replace(content.find('%'), 1, inner);
    read(family, kind, write(dir, family, kind, "", content));
    for (const std::string& e : elements) {
        const std::set<std::string> unknown = loggedUnknown(e, false);
        std::string taken;
        if (!unknown.count(kNoSuchAttribute)) {
            taken = "*";
        } else {
            for (const std::string& c : candidates) {
                if (!unknown.count(c)) {
                    taken += (taken.empty() ? "" : " ") + c;
                }
            }
        }
        (*attributes)[e] = taken;
        (*holdsNodes)[e] = family == "layout" && !loggedUnknown(e, true).count("Node");
    }
}

// Prints the child elements of a kind the reader knows, and theirs.
void probeChildren(const std::string& dir, const std::string& family, const std::string& kind,
                   const std::string& all, const std::vector<std::string>& candidates,
                   const std::vector<std::string>& capitalised)
{
    const std::string entry = family + ":" + kind;
    std::vector<std::string> children;
    if (!childrenOf(dir, family, kind, kind, "%", capitalised, &children)) {
        fprintf(stderr, "element_probe: <%s> takes every child element silently\n", kind.c_str());
        return;
    }
    if (children.empty()) {
        return;
    }
    std::map<std::string, std::string> attributes;
    std::map<std::string, bool> nodes;
    attributesOf(dir, family, kind, "%", children, all, candidates, &attributes, &nodes);
    // A child of one name that takes the same attributes under another kind
    // is the same element: most kinds share their parents' children (Pos,
    // Content, ...), and asking each of them again for children of its own
    // would take most of the time.
    static std::map<std::string, std::vector<std::string>> s_grandchildren;
    for (const std::string& child : children) {
        printf("child\t%s\t%s\t%s\t%s\n", entry.c_str(), child.c_str(), nodes[child] ? "nodes" : "-",
               attributes[child].c_str());
        if (nodes[child]) {
            continue; // its children are the node kinds
        }
        const std::string signature = family + "\t" + child + "\t" + attributes[child];
        auto known = s_grandchildren.find(signature);
        if (known == s_grandchildren.end()) {
            std::vector<std::string> lines;
            const std::string wrap = "<" + child + ">%</" + child + ">";
            std::vector<std::string> grandchildren;
            if (childrenOf(dir, family, kind, child, wrap, capitalised, &grandchildren) && !grandchildren.empty()) {
                std::map<std::string, std::string> theirs;
                std::map<std::string, bool> theirNodes;
                attributesOf(dir, family, kind, wrap, grandchildren, all, candidates, &theirs, &theirNodes);
                for (const std::string& g : grandchildren) {
                    lines.push_back(child + "/" + g + "\t" + (theirNodes[g] ? "nodes" : "-") + "\t" + theirs[g]);
                }
            }
            known = s_grandchildren.emplace(signature, lines).first;
        }
        for (const std::string& line : known->second) {
            printf("child\t%s\t%s\n", entry.c_str(), line.c_str());
        }
    }
}

// What the element makes, or null: a layout's node, a time line's track or
// the track's affecter.
CCObject* make(const std::string& dir, const std::string& family, const std::string& kind,
               const std::string& attributes)
{
    const std::string path = write(dir, family, kind, attributes);
    if (path.empty()) {
        return nullptr;
    }
    if (family == "layout") {
        CCNodeManager* manager = CCNodeManager::SharedManager();
        CCNode* node = manager->CreateNode(path, nullptr, nullptr);
        manager->ClearAllCache();
        return node;
    }
    if (family != "track" && family != "affecter") {
        return nullptr;
    }
    CCATimeLine* line = CCATimeLineManager::SharedManager()->CreateTimeLine(path, nullptr, nullptr);
    CCATrack* track = line ? line->GetTrackByIndex(0) : nullptr;
    if (family == "track" || !track) {
        return track;
    }
    return track->GetAffecter();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: element_probe CANDIDATES_FILE FAMILY:KIND...\n");
        return 2;
    }
    std::vector<std::string> candidates;
    {
        std::ifstream in(argv[1]);
        std::set<std::string> seen;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && seen.insert(line).second) {
                candidates.push_back(line);
            }
        }
    }
    CCGLContextLinux* context = CCGLContextLinux::createHeadless(64, 64);
    if (!context || !context->makeCurrent()) {
        fprintf(stderr, "element_probe: no GL context: %s\n", CCGLContextLinux::lastError().c_str());
        return 1;
    }
    CCLogSetSink(&collect);
    CCConfiguration::sharedConfiguration()->gatherGPUInfo();
    char pattern[] = "/tmp/stage2d-element-probe-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        fprintf(stderr, "element_probe: no temporary folder\n");
        return 1;
    }
    CCFileUtils::sharedFileUtils()->addSearchPath(dir);

    int known = 0;
    const std::string sentinel = kNoSuchAttribute;
    std::string all = " " + sentinel + "=\"\"";
    // child elements are capitalised, their attributes not (as every
    // kind's)
    std::vector<std::string> capitalised;
    std::vector<std::string> lowercase;
    std::string allLowercase = all;
    for (const std::string& name : candidates) {
        all += " " + name + "=\"\"";
        if (isupper(static_cast<unsigned char>(name[0]))) {
            capitalised.push_back(name);
        } else {
            lowercase.push_back(name);
            allLowercase += " " + name + "=\"\"";
        }
    }
    for (int k = 2; k < argc; ++k) {
        const std::string entry = argv[k];
        const size_t colon = entry.find(':');
        const std::string family = colon == std::string::npos ? std::string() : entry.substr(0, colon);
        const std::string kind = entry.substr(colon + 1);
        // the attributes: every candidate not logged as unknown
        if (!read(family, kind, write(dir, family, kind, all))) {
            // a kind another library registers (the script host's): the
            // caller keeps what it found in the sources
            fprintf(stderr, "element_probe: the %s reader does not know <%s>\n", family.c_str(), kind.c_str());
            continue;
        }
        ++known;
        printf("known\t%s\n", entry.c_str());
        const std::set<std::string> unknown = loggedUnknown(kind, false);
        probeChildren(dir, family, kind, allLowercase, lowercase, capitalised);
        if (!unknown.count(sentinel)) {
            fprintf(stderr, "element_probe: <%s> takes every attribute silently\n", kind.c_str());
            continue;
        }
        CCObject* plain = make(dir, family, kind, "");
        for (const std::string& name : candidates) {
            if (unknown.count(name)) {
                continue;
            }
            bool found = false;
            std::string shown;
            for (const Reader& r : readers()) {
                if (name != r.attribute || !plain) {
                    continue;
                }
                std::string value;
                if (!r.read(plain, &value)) {
                    break; // not an object this reader knows
                }
                CCObject* sampled =
                    make(dir, family, kind, std::string(" ") + r.attribute + "=\"" + r.sample + "\"");
                std::string back;
                if (!sampled || !r.read(sampled, &back) || back != r.sample) {
                    // taken but not applied to what this reader reads (a
                    // bitmap-font label's capacity): no default
                    break;
                }
                found = true;
                shown = value;
                break;
            }
            // a default shown as "" is the empty text
            printf("%s\t%s%s%s\n", entry.c_str(), name.c_str(), found ? "\t" : "",
                   found && shown.empty() ? "\"\"" : shown.c_str());
        }
    }
    CCLogSetSink(nullptr);
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (system(cleanup.c_str()) != 0) {
        fprintf(stderr, "element_probe: %s left behind\n", dir);
    }
    return known ? 0 : 1;
}
