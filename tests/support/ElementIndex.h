#ifndef STAGE2D_TESTS_SUPPORT_ELEMENTINDEX_H
#define STAGE2D_TESTS_SUPPORT_ELEMENTINDEX_H

// The index of the element reference page the build writes
// (docs/reference/Elements.lua, STAGE2D_REFERENCE_DIR): the element kinds of
// layout, model and time-line files, the attributes each one's reader takes
// and those of its child elements, for the tests that go through every kind.

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace stage2d_test {

// The names a part of an index line spells in double quotes, in order.
inline std::vector<std::string> quotedNames(const std::string& text)
{
    std::vector<std::string> names;
    static const std::regex name("\"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Numbers at and past every range a reader or the engine might hold them
// to; an attribute that is not a number takes them as text.
const char* const kExtremeValues[] = {"0", "-1", "65535", "4294967296", "1e9", "-1e9", "1e30", "nan", "inf"};

// Attributes that name other documents or script objects, not amounts.
const std::set<std::string> kNotAmounts = {"inherit", "bind", "id"};

// `<name attributes>content</name>` with `attribute` set to `value` on
// it, or on its child element `child` ("Stroke/Pos": <Stroke><Pos
// x="..."/></Stroke>) added to the content. `attributes` starts with a
// space when it is not empty.
inline std::string elementWithAmount(const std::string& name, std::string attributes, std::string content,
                                     const std::string& child, const std::string& attribute, const std::string& value)
{
    const std::string set = attribute + "=\"" + value + "\"";
    if (child.empty()) {
        attributes += " " + set;
    } else {
        std::vector<std::string> path;
        std::istringstream parts(child);
        for (std::string part; std::getline(parts, part, '/');) {
            path.push_back(part);
        }
        std::string inner = "<" + path.back() + " " + set + "/>";
        for (size_t i = path.size() - 1; i-- > 0;) {
            inner = "<" + path[i] + ">" + inner + "</" + path[i] + ">";
        }
        content += inner;
    }
    return "<" + name + attributes + (content.empty() ? "/>" : ">" + content + "</" + name + ">");
}

#ifdef STAGE2D_REFERENCE_DIR

// An element kind as the reference page lists it: its family ("layout",
// "track", "affecter", ...), its attributes and the attributes of its child
// elements ("Dim", "Stroke/Pos"), those that hold elements of a family left
// out.
struct ElementKind {
    std::string family;
    std::string name;
    std::vector<std::string> attributes;
    std::map<std::string, std::vector<std::string>> children;
};

inline std::vector<ElementKind> referenceKinds()
{
    std::ifstream in(STAGE2D_REFERENCE_DIR "/Elements.lua");
    std::vector<ElementKind> kinds;
    static const std::regex entry(R"re(kind = "(\w+)", name = "(\w+)", .*attributes = \{([^}]*)\}, children = )re");
    static const std::regex child(R"re(\["([\w/]+)"\] = \{ holds = (nil|"\w+"), attributes = \{([^}]*)\} \})re");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, entry)) {
            continue;
        }
        ElementKind kind;
        kind.family = m[1];
        kind.name = m[2];
        kind.attributes = quotedNames(m[3]);
        const std::string rest = line.substr(line.find("child_elements"));
        for (std::sregex_iterator it(rest.begin(), rest.end(), child), end; it != end; ++it) {
            if ((*it)[2] == "nil") {
                kind.children[(*it)[1]] = quotedNames((*it)[3]);
            }
        }
        kinds.push_back(kind);
    }
    return kinds;
}

// What a sweep sets in turn on an element of the kind: (child element, or
// empty for the element itself; attribute), those naming other documents
// or script objects left out.
inline std::vector<std::pair<std::string, std::string>> sweptAmounts(const ElementKind& kind)
{
    std::vector<std::pair<std::string, std::string>> targets;
    for (const std::string& a : kind.attributes) {
        if (!kNotAmounts.count(a)) {
            targets.emplace_back("", a);
        }
    }
    for (const auto& c : kind.children) {
        for (const std::string& a : c.second) {
            if (!kNotAmounts.count(a)) {
                targets.emplace_back(c.first, a);
            }
        }
    }
    return targets;
}

#endif

} // namespace stage2d_test

#endif
