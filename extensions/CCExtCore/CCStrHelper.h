#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCSTRHELPER_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCSTRHELPER_H

#include <cstring>
#include <string>

namespace stage2d {
namespace extension {

// String work shared by the XML readers: pure functions, no file access.
class CCStrHelper {
public:
    // One segment of a path being resolved: offset into the combined path
    // and length, the segment's trailing "/" included when it has one.
    struct SubStr {
        unsigned int start;
        unsigned int length;
    };

    // A path written in a document, resolved against the document's own
    // path `base`. A leading "/" means the resource root. "." and empty
    // segments are dropped, ".." drops the segment before it but never
    // climbs above the first folder. The result never starts with "/".
    static std::string TranslatePath(const std::string& path, const std::string& base);

    // The text after the last "/" (the whole path without one).
    static std::string GetFileName(const std::string& path);

    // The text after the last "." of a dotted name (the whole name without
    // one): game.ui.MainPanel gives MainPanel.
    static std::string GetLastModuleName(const std::string& name);

    // atof of the text [first, last) as a float. Plain decimals ("-12.5",
    // "100", ".5") are read without the C library's general parser, with
    // the same rounding; everything else goes to atof.
    static float ToFloat(const char* first, const char* last);
    static float ToFloat(const std::string& text) { return ToFloat(text.data(), text.data() + text.size()); }
};

// A name as the readers compare it with their literals: by length first,
// inline, since every element's and attribute's name goes through chains of
// such comparisons. Stands for the text it refers to wherever a string is
// wanted.
class CCName {
public:
    explicit CCName(const std::string& text) : m_text(text) {}

    template <size_t N>
    bool operator==(const char (&literal)[N]) const
    {
        return m_text.size() == N - 1 && memcmp(m_text.data(), literal, N - 1) == 0;
    }
    template <size_t N>
    bool operator!=(const char (&literal)[N]) const
    {
        return !(*this == literal);
    }
    operator const std::string&() const { return m_text; }

private:
    const std::string& m_text;
};

} // namespace extension
} // namespace stage2d

#endif
