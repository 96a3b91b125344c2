#include "platform/linux/CCTextRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "platform/linux/CCFontLibrary.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"
#include "support/ccUTF8.h"

NS_CC_BEGIN

namespace {

const char* const kDefaultFamily = "DejaVu Sans";
const char* const kDefaultFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCjkFamily = "WenQuanYi Micro Hei";
const char* const kCjkFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Characters a line may break before or after, as in CJK typesetting.
bool isCjk(uint32_t c)
{
    return (c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0x9fff) ||
           (c >= 0xa960 && c <= 0xa97f) || (c >= 0xac00 && c <= 0xd7af) ||
           (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
           (c >= 0xff00 && c <= 0xffef) || (c >= 0x20000 && c <= 0x3ffff);
}

bool isSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xa0;
}

// What the renderer did, for the tests (the main thread's making).
CCTextWorkCounts s_work;

// A coverage or colour of 0..1 to 0..255, rounded (every pixel of every
// label goes through it: no library call).
inline unsigned char toByte(float v)
{
    return static_cast<unsigned char>(std::min(std::max(v, 0.f), 1.f) * 255.f + 0.5f);
}

long ceil26(long v)
{
    return (v + 63) >> 6;
}

// A rectangle of canvas pixels, right and bottom edges excluded.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    void add(const Area& o)
    {
        if (o.empty()) {
            return;
        }
        if (empty()) {
            *this = o;
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    // Moved by (dx, dy), then widened by `margin` on every side, within a
    // w x h canvas.
    Area moved(int dx, int dy, int margin, int w, int h) const
    {
        Area r;
        if (empty()) {
            return r;
        }
        r.x0 = static_cast<int>(std::max<long>(0, static_cast<long>(x0) + dx - margin));
        r.y0 = static_cast<int>(std::max<long>(0, static_cast<long>(y0) + dy - margin));
        r.x1 = static_cast<int>(std::min<long>(w, static_cast<long>(x1) + dx + margin));
        r.y1 = static_cast<int>(std::min<long>(h, static_cast<long>(y1) + dy + margin));
        return r;
    }
};

// The box radius of the blur of the given sigma on a w x h picture; 0 for
// none.
int blurRadius(float sigma, int w, int h)
{
    if (sigma <= 0.f) {
        return 0;
    }
    // Beyond the picture's size a wider box changes nothing.
    const double radius = (std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0;
    return static_cast<int>(std::lround(std::min(radius, static_cast<double>(std::max(w, h)))));
}

// Three box-blur passes of radius r approximate a Gaussian; zeros beyond the
// mask's edges.
void blurMask(std::vector<float>& mask, int w, int h, int r)
{
    if (r <= 0) {
        return;
    }
    std::vector<float> tmp(mask.size());
    const float norm = 1.f / (2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const float* src = &mask[static_cast<size_t>(y) * w];
            float* dst = &tmp[static_cast<size_t>(y) * w];
            float sum = 0;
            for (int x = -r; x <= r; ++x) {
                sum += (x >= 0 && x < w) ? src[x] : 0.f;
            }
            for (int x = 0; x < w; ++x) {
                dst[x] = sum * norm;
                int out = x - r, in = x + r + 1;
                sum -= (out >= 0) ? src[out] : 0.f;
                sum += (in < w) ? src[in] : 0.f;
            }
        }
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int y = -r; y <= r; ++y) {
                sum += (y >= 0 && y < h) ? tmp[static_cast<size_t>(y) * w + x] : 0.f;
            }
            for (int y = 0; y < h; ++y) {
                mask[static_cast<size_t>(y) * w + x] = sum * norm;
                int out = y - r, in = y + r + 1;
                sum -= (out >= 0) ? tmp[static_cast<size_t>(out) * w + x] : 0.f;
                sum += (in < h) ? tmp[static_cast<size_t>(in) * w + x] : 0.f;
            }
        }
    }
}

// One byte of each pixel of the RGBA canvas, where a drawing keeps a
// coverage (the fill's, the stroke's) until it composes the pixel: no mask
// beside the canvas.
struct Coverage {
    unsigned char* canvas;
    int channel;
    int w, h;

    unsigned char at(size_t i) const { return canvas[i * 4 + channel]; }
};

// Takes the coverage of a glyph bitmap into the mask where it is higher;
// `ink` grows to the part of the canvas the bitmap covers.
void blitCoverage(const Coverage& mask, const FT_Bitmap& bm, int left, int top, Area* ink)
{
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return;
    }
    const int w = mask.w, h = mask.h;
    Area covered;
    covered.x0 = std::max(left, 0);
    covered.y0 = std::max(top, 0);
    covered.x1 = static_cast<int>(std::min<long>(w, static_cast<long>(left) + bm.width));
    covered.y1 = static_cast<int>(std::min<long>(h, static_cast<long>(top) + bm.rows));
    ink->add(covered);
    for (unsigned row = 0; row < bm.rows; ++row) {
        int y = top + static_cast<int>(row);
        if (y < 0 || y >= h) {
            continue;
        }
        const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
        unsigned char* dst = mask.canvas + static_cast<size_t>(y) * w * 4 + mask.channel;
        for (unsigned col = 0; col < bm.width; ++col) {
            int x = left + static_cast<int>(col);
            if (x >= 0 && x < w && src[col] > dst[x * 4]) {
                dst[x * 4] = src[col];
            }
        }
    }
}

// The coverage pixels the glyphs of one drawing are turned into, charged
// before each glyph is: a unit for each kCostGlyphPixelsPerUnit or part of
// all of them so far, so that many small glyphs cost what their pixels do.
class GlyphPixelCharge {
public:
    // False (nothing charged) when the budget refuses `pixels` more.
    bool take(uint64_t pixels)
    {
        if (m_taken + pixels <= m_paid) {
            m_taken += pixels;
            return true;
        }
        const uint64_t units = (m_taken + pixels - m_paid + kCostGlyphPixelsPerUnit - 1) / kCostGlyphPixelsPerUnit;
        if (!CCCostBudget::charge(units, "the glyphs of a text (%llu pixels of coverage)",
                                  static_cast<unsigned long long>(m_taken + pixels))) {
            return false;
        }
        m_taken += pixels;
        m_paid += units * kCostGlyphPixelsPerUnit;
        return true;
    }

private:
    uint64_t m_taken = 0;
    uint64_t m_paid = 0;
};

// The pixels of the bitmap an outline placed `originX` (26.6) right of its
// pen is rendered into: its control box, moved, out to whole pixels.
uint64_t bitmapPixels(const FT_Outline& outline, long originX)
{
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const int64_t width = ((static_cast<int64_t>(box.xMax) + originX + 63) >> 6) -
                          ((static_cast<int64_t>(box.xMin) + originX) >> 6);
    const int64_t height = ((static_cast<int64_t>(box.yMax) + 63) >> 6) - (static_cast<int64_t>(box.yMin) >> 6);
    return width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
}

// Renders one glyph outline at a 26.6 pen position into the mask; with a
// stroker, the stroke of the outline instead of its fill. Its coverage's
// pixels are charged before it is turned into them: false, with nothing
// rendered, when that is refused.
bool renderGlyph(FT_Face face, FT_UInt index, long penX26, long baseline, FT_Stroker stroker,
                 const Coverage& mask, Area* ink, GlyphPixelCharge* charge)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return true;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
        return true;
    }
    if (stroker && FT_Glyph_Stroke(&glyph, stroker, 1) != 0) {
        FT_Done_Glyph(glyph);
        return true;
    }
    FT_Vector origin = {penX26 & 63, 0};
    const uint64_t pixels = glyph->format == FT_GLYPH_FORMAT_OUTLINE
        ? bitmapPixels(reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, origin.x)
        : 0;
    if (!charge->take(pixels)) {
        FT_Done_Glyph(glyph);
        return false;
    }
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1) == 0) {
        FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
        s_work.glyphPixels += static_cast<uint64_t>(bg->bitmap.width) * bg->bitmap.rows;
        blitCoverage(mask, bg->bitmap, static_cast<int>(penX26 >> 6) + bg->left,
                     static_cast<int>(baseline) - bg->top, ink);
    }
    FT_Done_Glyph(glyph);
    return true;
}

} // namespace

// The requested face followed by the fallbacks, sized for one rendering;
// it holds its faces open while it lives, and what shaping asks of them at
// the size.
class CCFontChain {
public:
    std::vector<FT_Face> faces;
    std::vector<std::shared_ptr<CCGlyphMetrics>> metrics;
    std::string primaryFile;

    CCFontChain() = default;
    CCFontChain(const CCFontChain&) = delete;
    CCFontChain& operator=(const CCFontChain&) = delete;
    ~CCFontChain()
    {
        for (FT_Face f : faces) {
            ccReleaseFontFace(f);
        }
    }

    // The first face that has the character (its position in the chain);
    // the first face's missing-glyph box when none has it.
    size_t lookup(uint32_t c, FT_UInt* index) const
    {
        for (size_t k = 0; k < faces.size(); ++k) {
            FT_UInt i = metrics[k]->index(faces[k], c);
            if (i != 0) {
                *index = i;
                return k;
            }
        }
        *index = 0;
        return 0;
    }
};

// 16 bytes a character: a text of any length is shaped whole.
struct CCShapedText::Glyphs {
    struct Glyph {
        FT_UInt index;
        int32_t advance; // 26.6, with the kerning against the previous glyph
        int32_t kerning; // part of advance that belongs to the pair
        uint8_t face;    // in the font chain
        bool space;
        bool cjk;
    };
    struct Line {
        size_t begin;
        size_t end; // past the last glyph drawn (trailing spaces excluded)
        long width; // 26.6
    };

    bool valid = false;
    std::vector<std::vector<Glyph>> paragraphs;
};

CCShapedText::CCShapedText() : m_glyphs(new Glyphs()) {}

CCShapedText::~CCShapedText() = default;

bool CCShapedText::valid() const
{
    return m_glyphs->valid;
}

namespace {

using Glyph = CCShapedText::Glyphs::Glyph;
using Line = CCShapedText::Glyphs::Line;

// Greedy word wrap: a line breaks after spaces or next to CJK characters;
// a word wider than the line breaks between characters. Spaces at a break
// hang outside the line and do not start the next one. Only the first
// `most` lines are wanted (those that fit a box): the rest are not made.
void wrap(const std::vector<Glyph>& glyphs, long maxWidth26, size_t most, std::vector<Line>* lines)
{
    const size_t n = glyphs.size();
    size_t start = 0;
    if (n == 0) {
        lines->push_back(Line{0, 0, 0});
        return;
    }
    while (start < n && lines->size() < most) {
        long width = 0;
        size_t breakAt = start;
        size_t j = start;
        for (; j < n; ++j) {
            const Glyph& g = glyphs[j];
            long adv = (j == start) ? g.advance - g.kerning : g.advance;
            if (g.space) {
                width += adv;
                breakAt = j + 1;
                continue;
            }
            if (j > start && (g.cjk || glyphs[j - 1].cjk)) {
                breakAt = j;
            }
            if (j > start && width + adv > maxWidth26) {
                break;
            }
            width += adv;
        }
        size_t next = j;
        if (j < n && breakAt > start) {
            next = breakAt;
        }
        Line line{start, next, 0};
        while (line.end > line.begin && glyphs[line.end - 1].space) {
            --line.end;
        }
        for (size_t k = line.begin; k < line.end; ++k) {
            line.width += (k == line.begin) ? glyphs[k].advance - glyphs[k].kerning : glyphs[k].advance;
        }
        lines->push_back(line);
        start = next;
        if (start < n) {
            while (start < n && glyphs[start].space) {
                ++start;
            }
        }
    }
}

} // namespace

std::unique_ptr<CCTextFont> CCTextFont::open(const char* fontName, int pixelSize)
{
    if (pixelSize <= 0 || CCCostBudget::refusing()) {
        return nullptr;
    }
    const uint64_t freeTypeBefore = ccFreeTypeRefusals();
    FT_Face primary = nullptr;
    std::string name = fontName ? fontName : "";
    if (!name.empty()) {
        std::string file = ccFontFilePath(name);
        if (!file.empty()) {
            primary = ccOpenFontFace(file, 0);
        }
        if (!primary) {
            std::string path;
            int index = 0;
            if (ccFindInstalledFont(ccBaseFontName(name), &path, &index)) {
                primary = ccOpenFontFace(path, index);
            }
        }
    }
    std::unique_ptr<CCFontChain> chain(new CCFontChain());
    FT_Face fallback = ccOpenFontFamily(kDefaultFamily, kDefaultFile);
    FT_Face cjk = ccOpenFontFamily(kCjkFamily, kCjkFile);
    // A name whose lookup was refused is not the fallback's: nothing is
    // drawn. Nor is a face that FreeType had no memory for: the text is
    // drawn in its own font at a later frame, not in another for good.
    const bool refused = CCCostBudget::refusing() || ccFreeTypeRefusals() != freeTypeBefore;
    for (FT_Face f : {primary, fallback, cjk}) {
        if (f && std::find(chain->faces.begin(), chain->faces.end(), f) == chain->faces.end()) {
            chain->faces.push_back(f);
        } else {
            // held once already
            ccReleaseFontFace(f);
        }
    }
    if (chain->faces.empty() || refused) {
        return nullptr;
    }
    ccDropKeptFontSizesIfFull(chain->faces.size());
    for (FT_Face f : chain->faces) {
        std::shared_ptr<CCGlyphMetrics> metrics = ccActivateFontSize(f, pixelSize);
        if (!metrics) {
            return nullptr;
        }
        chain->metrics.push_back(metrics);
    }
    chain->primaryFile = ccFontFileOf(chain->faces.front());
    std::unique_ptr<CCTextFont> font(new CCTextFont());
    const FT_Size_Metrics& m = chain->faces.front()->size->metrics;
    font->m_pixelSize = pixelSize;
    font->m_ascent = static_cast<int>(ceil26(m.ascender));
    int descent = static_cast<int>(ceil26(-m.descender));
    font->m_lineHeight = std::max(static_cast<int>(ceil26(m.height)), font->m_ascent + descent);
    if (font->m_lineHeight <= 0) {
        font->m_lineHeight = pixelSize;
    }
    font->m_chain = std::move(chain);
    return font;
}

CCTextFont::~CCTextFont() = default;

const char* CCTextFont::primaryFile() const
{
    return m_chain->primaryFile.c_str();
}

void CCTextFont::purgeCache()
{
    ccPurgeFonts();
}

void CCTextFont::purgeSizes()
{
    ccDropKeptFontSizesIfFull(SIZE_MAX / 2);
}

CCFontCacheCounts CCTextFont::cacheCounts()
{
    return ccFontCacheCounts();
}

CCTextWorkCounts CCTextFont::workCounts()
{
    CCTextWorkCounts counts = s_work;
    counts.namesMatched = ccFontNamesMatched();
    return counts;
}

bool CCTextFont::shortOfMemory(FT_Face face) const
{
    ccRetireFontFace(face);
    m_broken = true;
    return false;
}

bool CCTextFont::shape(const char* text, CCShapedText* shaped) const
{
    CCShapedText::Glyphs& out = *shaped->m_glyphs;
    out.valid = false;
    out.paragraphs.clear();
    if (m_broken) {
        return false;
    }
    const long characters = text ? cc_utf8_count(text) : -1;
    if (characters < 0) {
        return true;
    }
    // Each character is looked up, measured and placed: a unit for a few
    // dozen, whatever their size.
    if (!CCCostBudget::charge((static_cast<uint64_t>(characters) + kCostCharactersPerUnit - 1) / kCostCharactersPerUnit,
                              "the shaping of a text of %ld characters", characters)) {
        return false;
    }
    s_work.characters += static_cast<uint64_t>(characters);
    out.valid = true;
    out.paragraphs.emplace_back();
    out.paragraphs.back().reserve(static_cast<size_t>(characters));
    int prevFace = -1;
    FT_UInt prevIndex = 0;
    uint32_t c = 0;
    for (const char* p = text; cc_utf8_next(&p, &c);) {
        if (c == '\n') {
            out.paragraphs.emplace_back();
            prevFace = -1;
            continue;
        }
        if (c < 0x20 && c != '\t') {
            continue;
        }
        Glyph g;
        g.space = isSpace(c);
        g.cjk = isCjk(c);
        const size_t k = m_chain->lookup(c == '\t' ? ' ' : c, &g.index);
        CCGlyphMetrics& metrics = *m_chain->metrics[k];
        FT_Face face = m_chain->faces[k];
        g.face = static_cast<uint8_t>(k);
        if (!metrics.knowsAdvance(g.index)) {
            // loaded at this size for the first time (or again, once the
            // size's kept metrics were dropped)
            if (!CCCostBudget::charge(kCostOfGlyphMetrics, "the metrics of a glyph at %d pixels", m_pixelSize)) {
                out.valid = false;
                out.paragraphs.clear();
                return false;
            }
            ++s_work.metricsLoaded;
        }
        long advance = 0;
        long kerning = 0;
        if (!metrics.advance(face, g.index, &advance) ||
            (prevFace == static_cast<int>(k) && !metrics.kerning(face, prevIndex, g.index, &kerning))) {
            out.valid = false;
            out.paragraphs.clear();
            return shortOfMemory(face);
        }
        g.kerning = static_cast<int32_t>(kerning);
        advance += kerning;
        g.advance = static_cast<int32_t>(std::min<long>(std::max<long>(advance, INT32_MIN), INT32_MAX));
        prevFace = static_cast<int>(k);
        prevIndex = g.index;
        out.paragraphs.back().push_back(g);
    }
    return true;
}

void CCTextFont::measure(const CCShapedText& shaped, int maxWidth, int maxHeight, int* width, int* height) const
{
    *width = 0;
    *height = 0;
    if (!shaped.valid()) {
        return;
    }
    const long maxWidth26 = maxWidth > 0 ? static_cast<long>(maxWidth) * 64 : (1L << 40);
    long rowsAllowed = -1;
    if (maxHeight > 0) {
        rowsAllowed = std::max(1, maxHeight / m_lineHeight);
    }
    long total = 0;
    std::vector<Line> lines;
    for (const auto& glyphs : shaped.m_glyphs->paragraphs) {
        lines.clear();
        wrap(glyphs, maxWidth26, rowsAllowed > 0 ? static_cast<size_t>(rowsAllowed) : SIZE_MAX, &lines);
        const size_t rows = lines.size();
        for (size_t i = 0; i < rows; ++i) {
            *width = std::max(*width, static_cast<int>(ceil26(lines[i].width)));
        }
        total += static_cast<long>(rows) * m_lineHeight;
    }
    *height = static_cast<int>(std::min<long>(total, 1L << 30));
}

bool CCTextFont::draw(unsigned char* canvas, int canvasW, int canvasH, const char* text, int rectX, int rectY,
                      int rectW, int rectH, CCTextHAlign align, const CCTextPaint& paint) const
{
    CCShapedText shaped;
    return shape(text, &shaped) &&
           draw(canvas, canvasW, canvasH, shaped, rectX, rectY, rectW, rectH, align, paint);
}

bool CCTextFont::draw(unsigned char* canvas, int canvasW, int canvasH, const CCShapedText& shaped, int rectX,
                      int rectY, int rectW, int rectH, CCTextHAlign align, const CCTextPaint& paint) const
{
    if (m_broken) {
        return false;
    }
    if (!canvas || canvasW <= 0 || canvasH <= 0 || !shaped.valid()) {
        return true;
    }
    const bool stroke = paint.stroke && paint.strokeSize > 0.f;

    // The lines that fit the rectangle and reach the canvas, with their
    // baselines: only their glyphs are rendered, and charged first.
    struct Placed {
        const std::vector<Glyph>* glyphs;
        Line line;
        long baseline;
    };
    std::vector<Placed> placed;
    uint64_t renders = 0;
    const long maxWidth26 = static_cast<long>(std::max(rectW, 0)) * 64;
    long row = 0;
    std::vector<Line> lines;
    // Lines stop at the rectangle's bottom; the first always shows.
    const long rows = std::max(1L, static_cast<long>(rectH / m_lineHeight));
    for (const auto& glyphs : shaped.m_glyphs->paragraphs) {
        if (row >= rows) {
            break;
        }
        lines.clear();
        wrap(glyphs, maxWidth26, static_cast<size_t>(rows - row), &lines);
        for (const Line& line : lines) {
            const long baseline = rectY + row * m_lineHeight + m_ascent;
            if (baseline - m_ascent < canvasH && baseline + m_lineHeight > 0) {
                placed.push_back(Placed{&glyphs, line, baseline});
                for (size_t k = line.begin; k < line.end; ++k) {
                    renders += glyphs[k].space ? 0 : (stroke ? 2 : 1);
                }
            }
            ++row;
        }
    }
    if (!CCCostBudget::charge(renders * kCostOfGlyph, "the %llu glyphs of a text", static_cast<unsigned long long>(renders))) {
        return false;
    }
    s_work.glyphs += renders;

    // The fill's coverage goes in the alpha bytes, the stroke's in the red
    // ones, of a canvas that comes clear.
    const Coverage fill = {canvas, 3, canvasW, canvasH};
    const Coverage strokeMask = {canvas, 0, canvasW, canvasH};
    // A glyph (or the stroker) FreeType had no memory for is not left out:
    // the drawing fails for the shortage, the face it met it in is opened
    // anew, and the text is drawn whole at a later frame.
    const uint64_t freeTypeBefore = ccFreeTypeRefusals();
    FT_Stroker stroker = nullptr;
    if (stroke) {
        if (FT_Stroker_New(ccFontLibrary(), &stroker) == 0) {
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(paint.strokeSize * 32.f),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        } else {
            stroker = nullptr;
        }
        if (ccFreeTypeShortSince(freeTypeBefore)) {
            if (stroker) {
                FT_Stroker_Done(stroker);
            }
            return false;
        }
    }

    // Where the glyphs (and their strokes) fell: only there, and where their
    // shadow falls, is anything drawn.
    Area ink;
    GlyphPixelCharge pixels;
    bool refused = false;
    for (const Placed& p : placed) {
        if (refused) {
            break;
        }
        const std::vector<Glyph>& glyphs = *p.glyphs;
        long pen = static_cast<long>(rectX) * 64;
        if (align == kCCTextHAlignCenter) {
            pen += (maxWidth26 - p.line.width) / 2;
        } else if (align == kCCTextHAlignRight) {
            pen += maxWidth26 - p.line.width;
        }
        for (size_t k = p.line.begin; k < p.line.end && !refused; ++k) {
            const Glyph& g = glyphs[k];
            if (k > p.line.begin) {
                pen += g.kerning;
            }
            if (!g.space) {
                FT_Face face = m_chain->faces[g.face];
                refused = !renderGlyph(face, g.index, pen, p.baseline, nullptr, fill, &ink, &pixels) ||
                          (stroker && !renderGlyph(face, g.index, pen, p.baseline, stroker, strokeMask, &ink, &pixels));
                if (ccFreeTypeShortSince(freeTypeBefore)) {
                    shortOfMemory(face);
                    refused = true;
                }
            }
            pen += g.advance - g.kerning;
        }
    }
    if (stroker) {
        FT_Stroker_Done(stroker);
    }
    if (refused) {
        return false;
    }

    // Compose: stroke over fill, both over the shadow of their union. Each
    // pixel's colour and alpha come from its own coverage alone.
    const float third = 1.f / 3.f;
    auto inkAlpha = [&](size_t i) {
        const float s = stroke ? strokeMask.at(i) / 255.f : 0.f;
        const float fa = (fill.at(i) / 255.f) * (1.f - s);
        return fa + s;
    };
    // The shadow is the union's alpha moved by the offset and blurred. A blur
    // of radius r reaches 3r pixels in its three passes; the part of the
    // canvas it is worked out in reaches 6(r + 1) beyond, so that it sums
    // exactly what a blur of the whole canvas would (its zeros before the
    // ink, the tail of its running sums after it far below a step of 1/255).
    Area shade;
    std::vector<float> shadow;
    if (paint.shadow && !ink.empty()) {
        const int dx = static_cast<int>(std::lround(paint.shadowOffsetX));
        const int dy = -static_cast<int>(std::lround(paint.shadowOffsetY)); // y up
        const int r = blurRadius(paint.shadowBlur / 2.f, canvasW, canvasH);
        const Area cast = ink.moved(dx, dy, 0, canvasW, canvasH);
        if (!cast.empty()) {
            shade = cast.moved(0, 0, r > 0 ? 6 * (r + 1) : 0, canvasW, canvasH);
            const int sw = shade.width();
            shadow.assign(static_cast<size_t>(sw) * shade.height(), 0.f);
            for (int y = cast.y0; y < cast.y1; ++y) {
                for (int x = cast.x0; x < cast.x1; ++x) {
                    shadow[static_cast<size_t>(y - shade.y0) * sw + (x - shade.x0)] =
                        inkAlpha(static_cast<size_t>(y - dy) * canvasW + (x - dx));
                }
            }
            blurMask(shadow, sw, shade.height(), r);
        }
    }
    Area drawn = ink;
    drawn.add(shade);
    for (int y = drawn.y0; y < drawn.y1; ++y) {
        for (int x = drawn.x0; x < drawn.x1; ++x) {
            const size_t i = static_cast<size_t>(y) * canvasW + x;
            const float f = fill.at(i) / 255.f;
            const float s = stroke ? strokeMask.at(i) / 255.f : 0.f;
            const float fa = f * (1.f - s);
            const float c3 = fa + s;
            float a = c3;
            if (paint.shadow) {
                const float under = shade.contains(x, y)
                    ? shadow[static_cast<size_t>(y - shade.y0) * shade.width() + (x - shade.x0)]
                    : 0.f;
                a += under * third * (1.f - c3);
            }
            unsigned char* out = canvas + i * 4;
            out[0] = toByte(paint.fillR * fa + paint.strokeR * s);
            out[1] = toByte(paint.fillG * fa + paint.strokeG * s);
            out[2] = toByte(paint.fillB * fa + paint.strokeB * s);
            out[3] = toByte(a);
        }
    }
    return true;
}

NS_CC_END
