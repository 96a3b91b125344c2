// FreeType and fontconfig opened on first use instead of at the program's
// start: a game's first frame often draws no text, and the two (with what
// they pull in) are a part of what the dynamic loader does before main. The
// functions here stand in for the entries the text renderer calls and
// forward to them. Without FreeType no font opens; without fontconfig fonts
// are not found by family name; the renderer already copes with both.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_STROKER_H

#include "platform/linux/CCLazyLibrary.h"

namespace {

// Every function below resolves its real counterpart through one of these two handles, then passes
// its arguments on unchanged or answers with a failure in the API's own terms: a nonzero FT_Error,
// glyph 0, an empty box, FcFalse, a null set or FcResultNoMatch. A new entry needs such an answer
// too. On failure the out-parameters stay unwritten, except the box of FT_Outline_Get_CBox, so
// callers must check the result before reading them.
stage2d::CCLazyLibrary s_freetype("libfreetype.so.6", "no font opens");
stage2d::CCLazyLibrary s_fontconfig("libfontconfig.so.1", "fonts are not found by family name");

} // namespace

// Each entry is looked up as CC_LAZY_ENTRY says.
#define CC_FREETYPE_ENTRY(name) CC_LAZY_ENTRY(s_freetype, name)
// Both macros leave a pointer called real in the function, null when the entry can't be had, hence
// the test before each call.
#define CC_FONTCONFIG_ENTRY(name) CC_LAZY_ENTRY(s_fontconfig, name)

FT_Error FT_New_Library(FT_Memory memory, FT_Library* library)
{
    CC_FREETYPE_ENTRY(FT_New_Library);
    return real ? real(memory, library) : FT_Err_Cannot_Open_Resource;
}

// A library made by FT_New_Library has no font drivers or renderers yet, so this has to run before
// the first FT_New_Face.
void FT_Add_Default_Modules(FT_Library library)
{
    CC_FREETYPE_ENTRY(FT_Add_Default_Modules);
    if (real) {
        real(library);
    }
}

void FT_Set_Default_Properties(FT_Library library)
{
    CC_FREETYPE_ENTRY(FT_Set_Default_Properties);
    if (real) {
        real(library);
    }
}

FT_Error FT_Done_Library(FT_Library library)
{
    CC_FREETYPE_ENTRY(FT_Done_Library);
    return real ? real(library) : FT_Err_Invalid_Library_Handle;
}

FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face)
{
    CC_FREETYPE_ENTRY(FT_New_Face);
    return real ? real(library, path, index, face) : FT_Err_Cannot_Open_Resource;
}

FT_Error FT_Done_Face(FT_Face face)
{
    CC_FREETYPE_ENTRY(FT_Done_Face);
    return real ? real(face) : FT_Err_Invalid_Face_Handle;
}

// Resizes the face's active size object, so a size made by FT_New_Size must go through
// FT_Activate_Size first.
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt width, FT_UInt height)
{
    CC_FREETYPE_ENTRY(FT_Set_Pixel_Sizes);
    return real ? real(face, width, height) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_New_Size(FT_Face face, FT_Size* size)
{
    CC_FREETYPE_ENTRY(FT_New_Size);
    return real ? real(face, size) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Done_Size(FT_Size size)
{
    CC_FREETYPE_ENTRY(FT_Done_Size);
    return real ? real(size) : FT_Err_Invalid_Size_Handle;
}

FT_Error FT_Activate_Size(FT_Size size)
{
    CC_FREETYPE_ENTRY(FT_Activate_Size);
    return real ? real(size) : FT_Err_Invalid_Size_Handle;
}

FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong code)
{
    CC_FREETYPE_ENTRY(FT_Get_Char_Index);
    // Glyph 0 means the face lacks the character, which sends CCFontChain::lookup on to the next
    // face.
    return real ? real(face, code) : 0;
}

FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph, FT_Int32 flags)
{
    CC_FREETYPE_ENTRY(FT_Load_Glyph);
    return real ? real(face, glyph, flags) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Get_Kerning(FT_Face face, FT_UInt left, FT_UInt right, FT_UInt mode, FT_Vector* kerning)
{
    CC_FREETYPE_ENTRY(FT_Get_Kerning);
    return real ? real(face, left, right, mode, kerning) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Get_Glyph(FT_GlyphSlot slot, FT_Glyph* glyph)
{
    CC_FREETYPE_ENTRY(FT_Get_Glyph);
    // The glyph is a copy the caller owns and must release with FT_Done_Glyph.
    return real ? real(slot, glyph) : FT_Err_Invalid_Slot_Handle;
}

void FT_Done_Glyph(FT_Glyph glyph)
{
    CC_FREETYPE_ENTRY(FT_Done_Glyph);
    if (real) {
        real(glyph);
    }
}

FT_Error FT_Glyph_To_Bitmap(FT_Glyph* glyph, FT_Render_Mode mode, const FT_Vector* origin, FT_Bool destroy)
{
    CC_FREETYPE_ENTRY(FT_Glyph_To_Bitmap);
    // On failure the caller's glyph is neither replaced nor freed, even with destroy set, so
    // renderGlyph still releases it afterwards.
    return real ? real(glyph, mode, origin, destroy) : FT_Err_Invalid_Glyph_Format;
}

// There is no error to return and bitmapPixels reads the box at once, so it must be filled either
// way. The zero box has height (0 + 63 >> 6) - 0 = 0, which counts as no pixels whatever the pen's
// offset.
void FT_Outline_Get_CBox(const FT_Outline* outline, FT_BBox* box)
{
    CC_FREETYPE_ENTRY(FT_Outline_Get_CBox);
    if (real) {
        real(outline, box);
    } else {
        *box = FT_BBox{0, 0, 0, 0};
    }
}

FT_Error FT_Glyph_Stroke(FT_Glyph* glyph, FT_Stroker stroker, FT_Bool destroy)
{
    CC_FREETYPE_ENTRY(FT_Glyph_Stroke);
    return real ? real(glyph, stroker, destroy) : FT_Err_Invalid_Glyph_Format;
}

FT_Error FT_Stroker_New(FT_Library library, FT_Stroker* stroker)
{
    CC_FREETYPE_ENTRY(FT_Stroker_New);
    return real ? real(library, stroker) : FT_Err_Invalid_Library_Handle;
}

// The radius is in 26.6 units and is half the stroke's width: for a strokeSize of 2, draw passes 2
// * 32 = 64, one pixel on each side of the outline.
void FT_Stroker_Set(FT_Stroker stroker, FT_Fixed radius, FT_Stroker_LineCap cap, FT_Stroker_LineJoin join, FT_Fixed miterLimit)
{
    CC_FREETYPE_ENTRY(FT_Stroker_Set);
    if (real) {
        real(stroker, radius, cap, join, miterLimit);
    }
}

void FT_Stroker_Done(FT_Stroker stroker)
{
    CC_FREETYPE_ENTRY(FT_Stroker_Done);
    if (real) {
        real(stroker);
    }
}

FcBool FcInit(void)
{
    CC_FONTCONFIG_ENTRY(FcInit);
    return real ? real() : FcFalse;
}

FcBool FcInitReinitialize(void)
{
    CC_FONTCONFIG_ENTRY(FcInitReinitialize);
    return real ? real() : FcFalse;
}

FcFontSet* FcConfigGetFonts(FcConfig* config, FcSetName set)
{
    CC_FONTCONFIG_ENTRY(FcConfigGetFonts);
    // The set belongs to the configuration, so callers must not destroy it, and must expect null.
    return real ? real(config, set) : nullptr;
}

FcResult FcPatternGetString(const FcPattern* pattern, const char* object, int n, FcChar8** value)
{
    CC_FONTCONFIG_ENTRY(FcPatternGetString);
    // The same answer as for a property the pattern lacks. A string that is found stays the
    // pattern's own and must not be freed.
    return real ? real(pattern, object, n, value) : FcResultNoMatch;
}

FcResult FcPatternGetInteger(const FcPattern* pattern, const char* object, int n, int* value)
{
    CC_FONTCONFIG_ENTRY(FcPatternGetInteger);
    return real ? real(pattern, object, n, value) : FcResultNoMatch;
}
