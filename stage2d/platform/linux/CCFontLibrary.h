#ifndef STAGE2D_PLATFORM_LINUX_CCFONTLIBRARY_H
#define STAGE2D_PLATFORM_LINUX_CCFONTLIBRARY_H

// Finding fonts and keeping them open, for the text renderer. Faces stay
// open between renderings, each with its sizes, and what fontconfig answered
// for a name is kept: labels are many and re-render often, and matching a
// name or setting a hinted size up costs far more than drawing a short text.
// What is kept is bounded (names and spellings of content may be anything):
// a face is kept once for its file however the path is spelt, and the
// faces, sizes and names kept are each held to a number, the least recently
// used going first, never a face a rendering holds.

#include <cstddef>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/CCPlatformMacros.h"
#include "platform/linux/CCTextRenderer.h"

NS_CC_BEGIN

// The FreeType library the faces come from; null when it did not start.
FT_Library ccFontLibrary();

// Where a font name names a file found through file lookup; empty when it
// names a family instead.
std::string ccFontFilePath(const std::string& name);
// "fonts/Some Font.ttf" -> "Some Font"
std::string ccBaseFontName(const std::string& name);

// The face of the file (kept open), held for the caller until it lets it
// go with ccReleaseFontFace; null when it cannot be opened.
FT_Face ccOpenFontFace(const std::string& path, int index);
void ccReleaseFontFace(FT_Face face);
// The installed font whose family (or PostScript name) is exactly `name`.
bool ccFindInstalledFont(const std::string& name, std::string* path, int* index);
// The installed family, else the known file; held as ccOpenFontFace's.
FT_Face ccOpenFontFamily(const char* family, const char* knownFile);
// The file a kept face was opened from.
std::string ccFontFileOf(FT_Face face);

CCFontCacheCounts ccFontCacheCounts();

// Makes room for `wanted` more kept sizes, before faces take theirs.
void ccDropKeptFontSizesIfFull(size_t wanted);
// Makes the face's size for this pixel size the active one, kept for the
// next time.
bool ccActivateFontSize(FT_Face face, int pixelSize);

// Closes every face and the library.
void ccPurgeFonts();

NS_CC_END

#endif
