#ifndef STAGE2D_PLATFORM_LINUX_CCTEXTRENDERER_H
#define STAGE2D_PLATFORM_LINUX_CCTEXTRENDERER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/CCPlatformMacros.h"

// (FreeType's face, FT_Face)
struct FT_FaceRec_;

NS_CC_BEGIN

class CCFontChain;

// How the text is painted: fill, optional stroke centred on the outlines
// (drawn over the fill), optional shadow under both. The shadow offset is
// in picture space with y up; its colour is black at one third opacity.
struct CCTextPaint {
    float fillR = 1, fillG = 1, fillB = 1;
    bool stroke = false;
    float strokeR = 1, strokeG = 1, strokeB = 1;
    float strokeSize = 0;
    bool shadow = false;
    float shadowOffsetX = 0, shadowOffsetY = 0;
    float shadowBlur = 0;
};

// What the font cache keeps now: open faces (and files found not to be
// fonts), sizes, names matched.
struct CCFontCacheCounts {
    size_t faces = 0;
    size_t sizes = 0;
    size_t names = 0;
};

// The work the text renderer did since the process started, for the tests
// that hold it to what it was charged: characters shaped, glyph advances
// loaded for a size, glyphs rendered (a stroke renders each again) and the
// pixels of their coverage, font names matched against the installed fonts.
struct CCTextWorkCounts {
    uint64_t characters = 0;
    uint64_t metricsLoaded = 0;
    uint64_t glyphs = 0;
    uint64_t glyphPixels = 0;
    uint64_t namesMatched = 0;
};

// A text shaped once with one font, measured and drawn from the same
// glyphs: each character is looked up in the font chain and its advance
// taken once per drawing.
class CCShapedText {
public:
    CCShapedText();
    ~CCShapedText();
    CCShapedText(const CCShapedText&) = delete;
    CCShapedText& operator=(const CCShapedText&) = delete;

    // Text that is not valid UTF-8 shapes to nothing: it measures 0 x 0 and
    // draws nothing.
    bool valid() const;

    // Its glyphs, paragraph by paragraph (the renderer's own).
    struct Glyphs;

private:
    friend class CCTextFont;
    std::unique_ptr<Glyphs> m_glyphs;
};

// Horizontal placement of each line inside the drawing rectangle.
enum CCTextHAlign { kCCTextHAlignLeft = 0, kCCTextHAlignCenter = 1, kCCTextHAlignRight = 2 };

// A font at one pixel size, with the fallbacks used for characters the
// font lacks (DejaVu Sans, then WenQuanYi Micro Hei for CJK).
class CCTextFont {
public:
    // fontName: a font file path, a family or PostScript name, or a path
    // whose base name (without extension) is a family name. Unknown names
    // use DejaVu Sans. Null when no font at all could be opened, or when a
    // cost budget open on this thread has refused (nothing looked up).
    static std::unique_ptr<CCTextFont> open(const char* fontName, int pixelSize);
    ~CCTextFont();

    int lineHeight() const { return m_lineHeight; }
    int ascent() const { return m_ascent; }
    // Path of the file the requested font resolved to.
    const char* primaryFile() const;

    // Shapes UTF-8 text for measure and draw, charging the characters to
    // the cost budgets open on this thread (a unit for each
    // kCostCharactersPerUnit of them or part) first, and each glyph whose
    // advance is loaded at the size as it is (kCostOfGlyphMetrics); false,
    // with nothing shaped, when that is refused, or when FreeType was
    // refused memory (said to the memory of failed content as the
    // system's failure; the font is then of no more use).
    bool shape(const char* text, CCShapedText* shaped) const;

    // Size of the shaped text split at "\n", each line word-wrapped within
    // maxWidth (CJK text between characters). maxHeight limits each line to
    // the whole wrapped rows that fit in it (at least one). A non-positive
    // limit means unbounded.
    void measure(const CCShapedText& shaped, int maxWidth, int maxHeight, int* width, int* height) const;

    // Draws the shaped text into a clear premultiplied RGBA canvas (canvasW
    // x canvasH, rows from the top). The rectangle is in canvas pixels with
    // y down; lines wrap at its width and stop at its bottom. Only the
    // pixels the glyphs and their shadow reach are written, so a large,
    // mostly empty canvas costs what its text does. The glyphs it renders
    // (the lines that fit) are charged first, kCostOfGlyph each (a stroke's
    // again), and the pixels of each one's coverage before it is turned
    // into them (a unit for each kCostGlyphPixelsPerUnit of them all):
    // false when that is refused, or FreeType refused memory (as shape()),
    // the canvas then not whole.
    bool draw(unsigned char* canvas, int canvasW, int canvasH, const CCShapedText& shaped, int rectX, int rectY,
              int rectW, int rectH, CCTextHAlign align, const CCTextPaint& paint) const;
    // The same for text not shaped yet.
    bool draw(unsigned char* canvas, int canvasW, int canvasH, const char* text, int rectX, int rectY, int rectW,
              int rectH, CCTextHAlign align, const CCTextPaint& paint) const;

    // Frees every cached face and the font library.
    static void purgeCache();
    // Lets go of every kept size no rendering holds: the next text at a
    // size sets it up anew, the faces still open.
    static void purgeSizes();
    static CCFontCacheCounts cacheCounts();
    static CCTextWorkCounts workCounts();

private:
    CCTextFont() = default;
    // FreeType was refused memory working on the face: the face is retired
    // (opened anew by the next font that names it) and this font shapes
    // and draws no more; false.
    bool shortOfMemory(FT_FaceRec_* face) const;

    std::unique_ptr<CCFontChain> m_chain;
    int m_pixelSize = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
    // it met a shortage in FreeType: nothing is called into its faces again
    mutable bool m_broken = false;
};

NS_CC_END

#endif
