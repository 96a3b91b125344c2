#include "platform/linux/CCFontLibrary.h"

#include <map>
#include <utility>

#include <fontconfig/fontconfig.h>
#include FT_SIZES_H

#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"

NS_CC_BEGIN

namespace {

struct InstalledFont {
    bool found = false;
    std::string path;
    int index = 0;
};

// What stays open, and what fontconfig answered for each name.
struct FontLibrary {
    FT_Library ft = nullptr;
    bool fcReady = false;
    std::map<std::string, FT_Face> faces; // "path#index"
    std::map<std::string, InstalledFont> installed;
    std::map<std::pair<FT_Face, int>, FT_Size> sizes;
};

// Sizes kept in all; past it they are dropped together. A game uses a few.
const size_t kMaxKeptSizes = 64;

FontLibrary* s_fonts = nullptr;

FontLibrary* fonts()
{
    if (!s_fonts) {
        s_fonts = new FontLibrary();
        if (FT_Init_FreeType(&s_fonts->ft) != 0) {
            s_fonts->ft = nullptr;
        }
        s_fonts->fcReady = FcInit() == FcTrue;
    }
    return s_fonts;
}

// Font names compare without case and blanks ("Marker Felt" = "MarkerFelt").
std::string foldName(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p) {
        if (*p != ' ' && *p != '\t') {
            out += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p);
        }
    }
    return out;
}

bool familyMatches(FcPattern* font, const char* object, const std::string& wanted)
{
    const std::string folded = foldName(wanted.c_str());
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i) {
        if (foldName(reinterpret_cast<const char*>(value)) == folded) {
            return true;
        }
    }
    return false;
}

// The installed font whose family (or PostScript name) is exactly the
// name. fontconfig always answers with some font; anything else than the
// name asked for counts as not found, so unknown names fall back the same
// way whatever aliases the machine has configured.
bool matchInstalledFont(FontLibrary* lib, const std::string& name, std::string* path, int* index)
{
    const char* objects[2] = {FC_FAMILY, FC_POSTSCRIPT_NAME};
    for (const char* object : objects) {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) {
            return false;
        }
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        bool found = false;
        if (match && familyMatches(match, object, name)) {
            FcChar8* file = nullptr;
            int idx = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &idx);
                *path = reinterpret_cast<const char*>(file);
                *index = idx;
                found = true;
            }
        }
        if (match) {
            FcPatternDestroy(match);
        }
        if (found) {
            return true;
        }
    }
    return false;
}

} // namespace

// Where a font name names a file found through file lookup; empty when it
// names a family instead.
std::string ccFontFilePath(const std::string& name)
{
    std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(name.c_str());
    return ccIsRegularFile(path) ? path : std::string();
}

FT_Face ccOpenFontFace(const std::string& path, int index)
{
    FontLibrary* lib = fonts();
    if (!lib->ft || path.empty()) {
        return nullptr;
    }
    std::string key = path + "#" + std::to_string(index);
    auto it = lib->faces.find(key);
    if (it != lib->faces.end()) {
        return it->second;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib->ft, path.c_str(), index, &face) != 0) {
        face = nullptr;
    } else if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
    }
    lib->faces[key] = face; // failures are remembered too
    return face;
}

// The installed fonts do not change while the client runs: each name is
// matched once.
bool ccFindInstalledFont(const std::string& name, std::string* path, int* index)
{
    FontLibrary* lib = fonts();
    if (!lib->fcReady || name.empty()) {
        return false;
    }
    auto kept = lib->installed.find(name);
    if (kept == lib->installed.end()) {
        InstalledFont font;
        font.found = matchInstalledFont(lib, name, &font.path, &font.index);
        kept = lib->installed.emplace(name, font).first;
    }
    if (kept->second.found) {
        *path = kept->second.path;
        *index = kept->second.index;
    }
    return kept->second.found;
}

// Past the kept sizes' number they all go, before a font's faces take
// theirs (a face whose active size went would have none of its own).
void ccDropKeptFontSizesIfFull(size_t wanted)
{
    FontLibrary* lib = fonts();
    if (lib->sizes.size() + wanted <= kMaxKeptSizes) {
        return;
    }
    for (const auto& entry : lib->sizes) {
        FT_Done_Size(entry.second);
    }
    lib->sizes.clear();
}

// Makes the face's size for this pixel size the active one, kept for the
// next time.
bool ccActivateFontSize(FT_Face face, int pixelSize)
{
    FontLibrary* lib = fonts();
    const auto key = std::make_pair(face, pixelSize);
    auto kept = lib->sizes.find(key);
    if (kept != lib->sizes.end()) {
        return FT_Activate_Size(kept->second) == 0;
    }
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) {
        return false;
    }
    if (FT_Activate_Size(size) != 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        FT_Done_Size(size);
        return false;
    }
    lib->sizes[key] = size;
    return true;
}

FT_Face ccOpenFontFamily(const char* family, const char* knownFile)
{
    std::string path;
    int index = 0;
    if (ccFindInstalledFont(family, &path, &index)) {
        if (FT_Face face = ccOpenFontFace(path, index)) {
            return face;
        }
    }
    return ccOpenFontFace(knownFile, 0);
}

// "fonts/Some Font.ttf" -> "Some Font"
std::string ccBaseFontName(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return base;
}

FT_Library ccFontLibrary()
{
    return fonts()->ft;
}

std::string ccFontFileOf(FT_Face face)
{
    for (const auto& entry : fonts()->faces) {
        if (entry.second == face) {
            return entry.first.substr(0, entry.first.rfind('#'));
        }
    }
    return std::string();
}

void ccPurgeFonts()
{
    if (!s_fonts) {
        return;
    }
    // the faces free their sizes
    for (auto& entry : s_fonts->faces) {
        if (entry.second) {
            FT_Done_Face(entry.second);
        }
    }
    if (s_fonts->ft) {
        FT_Done_FreeType(s_fonts->ft);
    }
    delete s_fonts;
    s_fonts = nullptr;
}

NS_CC_END
