#ifndef STAGE2D_PLATFORM_LINUX_CCTEXTRENDERER_H
#define STAGE2D_PLATFORM_LINUX_CCTEXTRENDERER_H

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/CCPlatformMacros.h"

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

// Horizontal placement of each line inside the drawing rectangle.
enum CCTextHAlign { kCCTextHAlignLeft = 0, kCCTextHAlignCenter = 1, kCCTextHAlignRight = 2 };

// A font at one pixel size, with the fallbacks used for characters the
// font lacks (DejaVu Sans, then WenQuanYi Micro Hei for CJK).
class CCTextFont {
public:
    // fontName: a font file path, a family or PostScript name, or a path
    // whose base name (without extension) is a family name. Unknown names
    // use DejaVu Sans. Null when no font at all could be opened.
    static std::unique_ptr<CCTextFont> open(const char* fontName, int pixelSize);
    ~CCTextFont();

    int lineHeight() const { return m_lineHeight; }
    int ascent() const { return m_ascent; }
    // Path of the file the requested font resolved to.
    const char* primaryFile() const;

    // Size of UTF-8 text split at "\n", each line word-wrapped within
    // maxWidth (CJK text between characters). maxHeight limits each line to
    // the whole wrapped rows that fit in it (at least one). A non-positive
    // limit means unbounded. Text that is not valid UTF-8 measures 0 x 0.
    void measure(const char* text, int maxWidth, int maxHeight, int* width, int* height) const;

    // Draws the text into a clear premultiplied RGBA canvas (canvasW x
    // canvasH, rows from the top). The rectangle is in canvas pixels with y
    // down; lines wrap at its width and stop at its bottom. Only the pixels
    // the glyphs and their shadow reach are written, so a large, mostly
    // empty canvas costs what its text does. Nothing is drawn for text that
    // is not valid UTF-8.
    void draw(unsigned char* canvas, int canvasW, int canvasH, const char* text, int rectX,
              int rectY, int rectW, int rectH, CCTextHAlign align, const CCTextPaint& paint) const;

    // Frees every cached face and the font library.
    static void purgeCache();
    static CCFontCacheCounts cacheCounts();

private:
    CCTextFont() = default;
    struct Glyph;
    struct Line;
    bool shape(const char* text, std::vector<std::vector<Glyph>>* paragraphs) const;
    void wrap(const std::vector<Glyph>& glyphs, long maxWidth26, std::vector<Line>* lines) const;

    std::unique_ptr<CCFontChain> m_chain;
    int m_pixelSize = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
};

NS_CC_END

#endif
