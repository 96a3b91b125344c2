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

#endif

// Numbers at and past every range a reader or the engine might hold them
// to; an attribute that is not a number takes them as text.
const char* const kExtremeValues[] = {"0", "-1", "65535", "4294967296", "1e9", "-1e9", "1e30", "nan", "inf"};

// Attributes that name other documents or script objects, not amounts.
const std::set<std::string> kNotAmounts = {"inherit", "bind", "id"};

} // namespace stage2d_test

#endif
