#include "platform/linux/CCFontLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include FT_MODULE_H
#include FT_SIZES_H

#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

namespace {

// A face is the file's, whatever path it was reached by.
struct FaceKey {
    CCFileIdentity file;
    int index = 0;

    bool operator<(const FaceKey& other) const
    {
        if (index != other.index) {
            return index < other.index;
        }
        return file < other.file;
    }
};

struct KeptFace {
    FT_Face face = nullptr; // null: the file is not a font we use (remembered)
    std::string path;       // as it was first opened
    unsigned users = 0;     // renderings holding it
    uint64_t lastUse = 0;
};

struct KeptSize {
    FT_Size size = nullptr;
    uint64_t lastUse = 0;
    std::shared_ptr<CCGlyphMetrics> metrics;
};

// What stays open.
struct FontLibrary {
    FT_Library ft = nullptr;
    std::map<FaceKey, KeptFace> faces;
    // "path#index" as asked for, to its face's key: no look at the file
    // for a path asked before
    std::map<std::string, FaceKey> spellings;
    std::map<std::pair<FT_Face, int>, KeptSize> sizes;
    // faces FreeType met a shortage in, known to no lookup: closed once the
    // renderings holding them (their users) let go
    std::vector<std::pair<FT_Face, unsigned>> retired;
    uint64_t clock = 0;
};

// What is kept at most. A game uses a few faces (its own fonts and the two
// fallbacks), a few sizes and names; content may ask for any number.
const size_t kMaxKeptFaces = 32;
const size_t kMaxKeptSpellings = 256;
const size_t kMaxKeptSizes = 128;

// The system's failure (an errno) of FreeType's opening of the file, or 0
// when the file's own: out of memory, or the file cannot be read (out of
// descriptors, an I/O error, no permission), which FreeType does not tell
// from a file that is no font. Said to the memory of failed content
// (support/CCFailedContent.h).
int systemFailedOpening(FT_Error error, const std::string& path)
{
    if (error == FT_Err_Out_Of_Memory) {
        CCFailedContent::systemFailed(ENOMEM);
        return ENOMEM;
    }
    // a look at the file, for no making (a failure it meets is said to the
    // memory by the read itself)
    CCCostBudget::Outside look;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(ccReadRegularFile(path, &size));
    const int why = errno;
    return !bytes && why != ENOENT && why != ENOTDIR && why != EISDIR && why != EINVAL ? why : 0;
}

bool faceInUse(const FontLibrary* lib, FT_Face face)
{
    for (const auto& entry : lib->faces) {
        if (entry.second.face == face) {
            return entry.second.users > 0;
        }
    }
    return false;
}

FontLibrary* s_fonts = nullptr;

// FreeType's library with its modules, allocating through the engine; null
// when it could not be made whole (a module left out for want of memory
// would have every font of its format taken for no font).
FT_Library startFreeType()
{
    const uint64_t before = ccFreeTypeRefusals();
    FT_Library library = nullptr;
    if (FT_New_Library(ccFreeTypeMemory(), &library) != 0) {
        ccFreeTypeShortSince(before);
        return nullptr;
    }
    FT_Add_Default_Modules(library);
    FT_Set_Default_Properties(library);
    if (ccFreeTypeShortSince(before)) {
        FT_Done_Library(library);
        return nullptr;
    }
    return library;
}

FontLibrary* fonts()
{
    if (!s_fonts) {
        s_fonts = new FontLibrary();
    }
    // FreeType that did not start (its library not opened while the process
    // was out of descriptors or memory, say) starts at the next use: a
    // moment's shortage does not leave every text of the run empty.
    if (!s_fonts->ft) {
        s_fonts->ft = startFreeType();
    }
    return s_fonts;
}

} // namespace

// Where a font name names a file found through file lookup; empty when it
// names a family instead.
std::string ccFontFilePath(const std::string& name)
{
    std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(name.c_str());
    return ccIsRegularFile(path) ? path : std::string();
}

namespace {

// Closes the face (its sizes with it) and forgets every way to it.
void closeFace(FontLibrary* lib, std::map<FaceKey, KeptFace>::iterator kept)
{
    if (FT_Face face = kept->second.face) {
        for (auto it = lib->sizes.begin(); it != lib->sizes.end();) {
            it = it->first.first == face ? lib->sizes.erase(it) : std::next(it);
        }
        FT_Done_Face(face);
    }
    for (auto it = lib->spellings.begin(); it != lib->spellings.end();) {
        it = !(it->second < kept->first) && !(kept->first < it->second) ? lib->spellings.erase(it) : std::next(it);
    }
    lib->faces.erase(kept);
}

// Past the number, the least recently used faces no rendering holds go.
void trimFaces(FontLibrary* lib)
{
    while (lib->faces.size() > kMaxKeptFaces) {
        auto oldest = ccLeastRecentlyUsed(lib->faces, [](const auto& entry) { return entry.second.users == 0; });
        if (oldest == lib->faces.end()) {
            return;
        }
        closeFace(lib, oldest);
    }
}

} // namespace

FT_Face ccOpenFontFace(const std::string& path, int index)
{
    FontLibrary* lib = fonts();
    if (!lib->ft || path.empty()) {
        return nullptr;
    }
    const std::string spelling = path + "#" + std::to_string(index);
    auto known = lib->spellings.find(spelling);
    auto kept = known != lib->spellings.end() ? lib->faces.find(known->second) : lib->faces.end();
    if (kept == lib->faces.end()) {
        FaceKey key;
        key.index = index;
        if (!ccRegularFileIdentity(path, &key.file)) {
            return nullptr;
        }
        kept = lib->faces.find(key);
        if (kept == lib->faces.end()) {
            FT_Face face = nullptr;
            CCFailedContent file("font file", path);
            const uint64_t before = ccFreeTypeRefusals();
            const FT_Error error = FT_New_Face(lib->ft, path.c_str(), index, &face);
            if (ccFreeTypeShortSince(before)) {
                // opened short of memory (or taken for no font by a driver
                // that had none): neither kept nor the file's failure
                if (error == 0) {
                    FT_Done_Face(face);
                }
                file.failed(nullptr);
                return nullptr;
            }
            if (error != 0) {
                face = nullptr;
                if (const int system = systemFailedOpening(error, path)) {
                    // said; a moment's is not the file's failure: opened
                    // again at the next use rather than replaced by a
                    // fallback for the run (one that lasts, as a file the
                    // account may not read, is kept as the file's)
                    file.failed(nullptr);
                    if (CCFailedContent::isSystemError(system)) {
                        return nullptr;
                    }
                }
            } else if (!FT_IS_SCALABLE(face)) {
                FT_Done_Face(face);
                face = nullptr;
            }
            KeptFace entry;
            entry.face = face; // the file's failures are remembered too
            entry.path = path;
            kept = lib->faces.emplace(key, entry).first;
        }
        if (lib->spellings.size() >= kMaxKeptSpellings) {
            lib->spellings.clear();
        }
        lib->spellings[spelling] = key;
    }
    kept->second.lastUse = ++lib->clock;
    FT_Face face = kept->second.face;
    if (face) {
        ++kept->second.users;
    }
    trimFaces(lib);
    return face;
}

void ccRetireFontFace(FT_Face face)
{
    if (!s_fonts || !face) {
        return;
    }
    FontLibrary* lib = s_fonts;
    for (auto kept = lib->faces.begin(); kept != lib->faces.end(); ++kept) {
        if (kept->second.face != face) {
            continue;
        }
        const unsigned users = kept->second.users;
        if (users > 0) {
            // (first: refused memory, it stays as it was)
            lib->retired.emplace_back(face, users);
        }
        // (its sizes go with it)
        for (auto it = lib->sizes.begin(); it != lib->sizes.end();) {
            it = it->first.first == face ? lib->sizes.erase(it) : std::next(it);
        }
        for (auto it = lib->spellings.begin(); it != lib->spellings.end();) {
            it = !(it->second < kept->first) && !(kept->first < it->second) ? lib->spellings.erase(it) : std::next(it);
        }
        lib->faces.erase(kept);
        if (users == 0) {
            FT_Done_Face(face);
        }
        return;
    }
}

void ccReleaseFontFace(FT_Face face)
{
    if (!s_fonts || !face) {
        return;
    }
    for (auto it = s_fonts->retired.begin(); it != s_fonts->retired.end(); ++it) {
        if (it->first == face) {
            if (--it->second == 0) {
                FT_Done_Face(face);
                s_fonts->retired.erase(it);
            }
            return;
        }
    }
    for (auto& entry : s_fonts->faces) {
        if (entry.second.face == face) {
            if (entry.second.users > 0) {
                --entry.second.users;
            }
            break;
        }
    }
    trimFaces(s_fonts);
}

// Past the kept sizes' number the least recently used go, before a font's
// faces take theirs (a face whose active size went would have none of its
// own), but never the size a face a rendering holds is set to.
void ccDropKeptFontSizesIfFull(size_t wanted)
{
    FontLibrary* lib = fonts();
    while (lib->sizes.size() + wanted > kMaxKeptSizes) {
        auto oldest = ccLeastRecentlyUsed(lib->sizes, [lib](const auto& entry) {
            const FT_Face face = entry.first.first;
            return face->size != entry.second.size || !faceInUse(lib, face);
        });
        if (oldest == lib->sizes.end()) {
            return;
        }
        FT_Done_Size(oldest->second.size);
        lib->sizes.erase(oldest);
    }
}

// Makes the face's size for this pixel size the active one, kept for the
// next time, with what shaping asks of the face at it.
std::shared_ptr<CCGlyphMetrics> ccActivateFontSize(FT_Face face, int pixelSize)
{
    FontLibrary* lib = fonts();
    const auto key = std::make_pair(face, pixelSize);
    auto kept = lib->sizes.find(key);
    if (kept != lib->sizes.end()) {
        kept->second.lastUse = ++lib->clock;
        return FT_Activate_Size(kept->second.size) == 0 ? kept->second.metrics : nullptr;
    }
    // Setting a hinted size up runs the font's programs for it.
    if (!CCCostBudget::charge(kCostOfFontSize, "a font size of %d pixels", pixelSize)) {
        return nullptr;
    }
    const uint64_t before = ccFreeTypeRefusals();
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) {
        size = nullptr;
    }
    const bool set =
        size && FT_Activate_Size(size) == 0 && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    // (a size set up short of memory is the system's failure, not the
    // text's, and is not kept half made)
    if (!set || ccFreeTypeShortSince(before)) {
        if (size) {
            FT_Done_Size(size);
        }
        if (ccFreeTypeRefusals() != before) {
            ccRetireFontFace(face);
        }
        return nullptr;
    }
    KeptSize entry;
    entry.size = size;
    entry.lastUse = ++lib->clock;
    try {
        entry.metrics = std::make_shared<CCGlyphMetrics>();
        lib->sizes[key] = entry;
    } catch (const std::bad_alloc&) {
        FT_Done_Size(size);
        throw;
    }
    return entry.metrics;
}

namespace {

// A value of 26.6 units kept in 32 bits; INT32_MIN stands for not known.
int32_t keptValue(long value)
{
    return static_cast<int32_t>(std::min<long>(std::max<long>(value, INT32_MIN + 1), INT32_MAX));
}

template <class Map>
int32_t* mappedSlot(Map& map, typename Map::key_type key, size_t most)
{
    auto found = map.find(key);
    if (found != map.end()) {
        return &found->second;
    }
    if (map.size() >= most) {
        map.clear();
    }
    return &map.emplace(key, INT32_MIN).first->second;
}

} // namespace

FT_UInt CCGlyphMetrics::index(FT_Face face, uint32_t c)
{
    if (c >= 128) {
        return FT_Get_Char_Index(face, c);
    }
    if (m_ascii.empty()) {
        m_ascii.resize(128);
        for (uint32_t a = 0; a < 128; ++a) {
            m_ascii[a] = FT_Get_Char_Index(face, a);
        }
    }
    return m_ascii[c];
}

bool CCGlyphMetrics::knowsAdvance(FT_UInt glyph) const
{
    if (glyph < kLow) {
        return !m_low.empty() && m_low[glyph] != INT32_MIN;
    }
    auto known = m_high.find(glyph);
    return known != m_high.end() && known->second != INT32_MIN;
}

bool CCGlyphMetrics::advance(FT_Face face, FT_UInt glyph, long* advance)
{
    int32_t* known = nullptr;
    if (glyph < kLow) {
        if (m_low.empty()) {
            m_low.assign(kLow, INT32_MIN);
        }
        known = &m_low[glyph];
    } else {
        known = mappedSlot(m_high, glyph, kMaxMapped);
    }
    if (*known == INT32_MIN) {
        // as a rendering loads it: hinted, at the active size (a glyph the
        // font cannot load is its own, kept as no advance; one refused
        // memory is not)
        const uint64_t before = ccFreeTypeRefusals();
        const FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP);
        if (ccFreeTypeShortSince(before)) {
            return false;
        }
        *known = keptValue(error == 0 ? face->glyph->advance.x : 0);
    }
    *advance = *known;
    return true;
}

bool CCGlyphMetrics::kerning(FT_Face face, FT_UInt left, FT_UInt right, long* kerning)
{
    *kerning = 0;
    if (!FT_HAS_KERNING(face)) {
        return true;
    }
    int32_t* known = mappedSlot(m_kerning, (static_cast<uint64_t>(left) << 32) | right, kMaxMapped);
    if (*known == INT32_MIN) {
        const uint64_t before = ccFreeTypeRefusals();
        FT_Vector kern;
        const FT_Error error = FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &kern);
        if (ccFreeTypeShortSince(before)) {
            return false;
        }
        *known = keptValue(error == 0 ? kern.x : 0);
    }
    *kerning = *known;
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
        if (entry.second.face == face) {
            return entry.second.path;
        }
    }
    return std::string();
}

CCFontCacheCounts ccFontCacheCounts()
{
    CCFontCacheCounts counts;
    if (s_fonts) {
        counts.faces = s_fonts->faces.size();
        counts.sizes = s_fonts->sizes.size();
    }
    counts.names = ccInstalledFontNamesKept();
    return counts;
}

void ccPurgeFonts()
{
    ccPurgeInstalledFonts();
    if (!s_fonts) {
        return;
    }
    // the faces free their sizes
    for (auto& entry : s_fonts->faces) {
        if (entry.second.face) {
            FT_Done_Face(entry.second.face);
        }
    }
    for (auto& entry : s_fonts->retired) {
        FT_Done_Face(entry.first);
    }
    if (s_fonts->ft) {
        FT_Done_Library(s_fonts->ft);
    }
    delete s_fonts;
    s_fonts = nullptr;
}

NS_CC_END
