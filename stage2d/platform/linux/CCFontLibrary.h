#ifndef STAGE2D_PLATFORM_LINUX_CCFONTLIBRARY_H
#define STAGE2D_PLATFORM_LINUX_CCFONTLIBRARY_H

// Finding fonts and keeping them open, for the text renderer. Faces stay
// open between renderings, each with its sizes, and what a name stands for
// is kept: labels are many and re-render often, and matching a
// name or setting a hinted size up costs far more than drawing a short text.
// What is kept is bounded (names and spellings of content may be anything):
// a face is kept once for its file however the path is spelt, and the
// faces, sizes and names kept are each held to a number, the least recently
// used going first, never a face a rendering holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/CCPlatformMacros.h"
#include "platform/linux/CCTextRenderer.h"

NS_CC_BEGIN

class CCGlyphMetrics;

// The FreeType library the faces come from; null when it did not start.
FT_Library ccFontLibrary();
// The memory FreeType allocates through (CCFreeTypeMemory.cpp).
FT_Memory ccFreeTypeMemory();

// The allocations FreeType was refused on this thread so far (it allocates
// through the engine). A call into FreeType during which the count grew met
// a shortage, whatever it answered: what the call made or worked on (a
// face, a size, a glyph) is not to be kept or called into again.
uint64_t ccFreeTypeRefusals();
// Whether FreeType was refused an allocation since `before` (a count of
// ccFreeTypeRefusals); if so, the shortage is said to the memory of failed
// content (support/CCFailedContent.h), so that the making under way fails
// for the system and is owed to a later frame.
bool ccFreeTypeShortSince(uint64_t before);

// Where a font name names a file found through file lookup; empty when it
// names a family instead.
std::string ccFontFilePath(const std::string& name);
// "fonts/Some Font.ttf" -> "Some Font"
std::string ccBaseFontName(const std::string& name);

// The face of the file (kept open), held for the caller until it lets it
// go with ccReleaseFontFace; null when it cannot be opened.
FT_Face ccOpenFontFace(const std::string& path, int index);
void ccReleaseFontFace(FT_Face face);
// FreeType met a shortage working on the face (what it made then may hold
// the reserve FreeType's refused allocations are served from): no lookup
// hands it out again, and it is closed, with its sizes, once the renderings
// holding it let go; its file is opened anew at the next use.
void ccRetireFontFace(FT_Face face);
// The installed font whose family (or PostScript name) is exactly `name`
// (CCInstalledFonts.cpp). A name the cache does not hold is looked up in
// what fontconfig knows, read once after it starts: charged to the cost
// budgets open on this thread (kCostOfFontName), and not found, not looked
// up, when that is refused.
bool ccFindInstalledFont(const std::string& name, std::string* path, int* index);
// The names looked up since the process started.
uint64_t ccFontNamesMatched();
// The names asked for whose answers are kept.
size_t ccInstalledFontNamesKept();
// Forgets the names and what fontconfig knows (fontconfig stays started).
void ccPurgeInstalledFonts();

// The least recently used entry of a map whose values have a lastUse, among
// those `can` (given the entry) lets go; end() when none.
template <class Map, class Can>
typename Map::iterator ccLeastRecentlyUsed(Map& map, Can can)
{
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (can(*it) && (oldest == map.end() || it->second.lastUse < oldest->second.lastUse)) {
            oldest = it;
        }
    }
    return oldest;
}
// The installed family, else the known file; held as ccOpenFontFace's.
FT_Face ccOpenFontFamily(const char* family, const char* knownFile);
// The file a kept face was opened from.
std::string ccFontFileOf(FT_Face face);

CCFontCacheCounts ccFontCacheCounts();

// Makes room for `wanted` more kept sizes, before faces take theirs.
void ccDropKeptFontSizesIfFull(size_t wanted);
// Makes the face's size for this pixel size the active one, kept for the
// next time; gives what shaping asks of the face at it, null when the size
// could not be made active (its set-up refused, or FreeType failing: short
// of memory, nothing of it is kept).
std::shared_ptr<CCGlyphMetrics> ccActivateFontSize(FT_Face face, int pixelSize);
// What shaping asks of a face at one size, kept with the size: a text is
// shaped without looking up, loading (and hinting) or kerning again what an
// earlier one did. Held shared, so that a rendering keeps it even when the
// kept size goes. Each answer is FreeType's, for the face at its active
// size, which must be the one these are of.
class CCGlyphMetrics {
public:
    // The character's glyph in the face; 0 when it has none.
    FT_UInt index(FT_Face face, uint32_t c);
    // Whether the glyph's advance is kept: advance() then loads nothing.
    bool knowsAdvance(FT_UInt glyph) const;
    // The glyph's hinted advance (26.6), loaded (its outline, hinted at the
    // size) the first time it is asked for. False, with nothing kept, when
    // FreeType was refused memory on the way (ccFreeTypeShortSince): the
    // size is not to be used again.
    bool advance(FT_Face face, FT_UInt glyph, long* advance);
    // The kerning (26.6, rounded as FT_KERNING_DEFAULT rounds it) between
    // two glyphs; 0 for a face without kerning. False as advance().
    bool kerning(FT_Face face, FT_UInt left, FT_UInt right, long* kerning);

private:
    // ASCII's glyphs; advances of the glyphs below kLow (the Latin and
    // common ones of most fonts) in a table; the others, and kernings, in
    // maps of a bounded size.
    static const FT_UInt kLow = 1024;
    static const size_t kMaxMapped = 8192;
    std::vector<FT_UInt> m_ascii;
    std::vector<int32_t> m_low;
    std::unordered_map<FT_UInt, int32_t> m_high;
    std::unordered_map<uint64_t, int32_t> m_kerning;
};

// Closes every face and the library.
void ccPurgeFonts();

NS_CC_END

#endif
