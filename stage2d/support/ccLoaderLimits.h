#ifndef STAGE2D_SUPPORT_CCLOADERLIMITS_H
#define STAGE2D_SUPPORT_CCLOADERLIMITS_H

// The limits every loader of outside data applies. Game files may arrive by
// download (the writable "Download" folder is searched first), so a small
// file must not be able to make the client allocate far more than its own
// size or run for long. Each limit is checked before the memory or the time
// is spent; data past a limit is refused with the loader's usual failure
// result.

#include <cstdint>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// ---- images (PNG, JPEG, TIFF, WebP, JPNG, PVR, raw data, rendered text)

// A side must fit the image's 16-bit fields.
constexpr uint32_t kImageMaxSide = 65535;
// 64 Mpx: at most 256 MiB of RGBA8 for one picture.
constexpr uint64_t kImageMaxPixels = 8192ull * 8192ull;

inline bool imageSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// How far a rendered text's stroke, its shadow's offset and the shadow's
// blur reach from the letters at most, in pixels: as far as the letters are
// high, and this far for small ones. The canvas grows by them.
constexpr int kTextEffectMinReach = 32;

// A progressive JPEG redoes its whole picture once per scan; real encoders
// write about ten. More than this many scans is refused.
constexpr int kJpegMaxScans = 100;
// Working memory of the JPEG decoder (a progressive picture keeps all its
// coefficients): no more than the largest picture's pixels take.
constexpr uint64_t kJpegMaxDecoderMemory = kImageMaxPixels * 4;

// ---- compressed data

// Largest output of any inflation: zlib and gzip data in memory (tile data,
// embedded images), gzip files, CCZ files and zip entries. It holds a
// 4096 x 4096 RGBA8888 texture with its mipmaps and header; a header or
// stream that would produce more is refused before the memory is taken.
constexpr unsigned int kInflateOutputCap = 128u * 1024u * 1024u;

// Deflate cannot expand one input byte into more than 1032 output bytes; a
// header that claims more than that is lying.
constexpr unsigned long long kMaxDeflateRatio = 1032;

// Whether a zip entry's declared sizes are ones a real entry can have: its
// packed bytes lie within the archive, a stored entry is as long as its
// bytes, a deflated one at most kMaxDeflateRatio times (and a little for the
// smallest), and what it unpacks to fits kInflateOutputCap. Methods other
// than stored (0) and deflated (8) are refused.
inline bool zipEntrySizesAllowed(unsigned long method, uint64_t packed, uint64_t unpacked, uint64_t archiveSize)
{
    if (packed > archiveSize || unpacked > kInflateOutputCap) {
        return false;
    }
    if (method == 0) {
        return unpacked == packed;
    }
    return method == 8 && unpacked <= packed * kMaxDeflateRatio + 1024u;
}

// ---- archives extracted to disk

// Everything one archive unpacks to, as its entries declare it. Each entry
// is also held to zipEntrySizesAllowed, and no two entries may share bytes
// of the archive, so the total never exceeds kMaxDeflateRatio times the
// archive's size either.
constexpr uint64_t kArchiveMaxExtractedBytes = 1024ull * 1024ull * 1024ull;

// The folders one archive names: the distinct folder paths of its entries
// (each folder entry's own and every entry's parents), counted whether they
// exist already or not. Each costs a block of disk and a walk of its path,
// however small its entry; a game's archive names a few hundred.
constexpr uint64_t kArchiveMaxFolders = 10000;

// The bytes of all entry names of one archive together: each is a path the
// file system walks, and the folders above are counted from them.
constexpr uint64_t kArchiveMaxNameBytes = 4ull * 1024ull * 1024ull;

// ---- property lists

// A binary property list may refer to one object from many places; every
// reference becomes its own copy in the result. The bytes of the result
// (value records and their texts) may reach this many times the file's size,
// and at least kPlistMinExpandedBytes; past that the list is refused.
constexpr uint64_t kPlistExpansionRatio = 256;
constexpr uint64_t kPlistMinExpandedBytes = 4u * 1024u * 1024u;

// ---- TMX tile maps

// Largest side of a layer, in cells.
constexpr unsigned int kTMXMaxLayerSide = 65535u;
// All layers of one map together, in cells as declared: a map past this is
// refused before its tile data is decoded. Every drawn tile costs about
// 260 bytes (its quad and indices, twice: here and in GL), so a map at the
// limit with every cell drawn takes about 260 MB.
constexpr unsigned int kTMXMaxMapCells = 1u << 20;
// External tileset files of one map together, in bytes read: a map that
// names the same large tileset over and over is refused.
constexpr unsigned long kTMXMaxExternalTilesetBytes = 4ul * 1024ul * 1024ul;

// ---- quad atlases
// Most quads one texture atlas holds (a TMX map at its cell limit fits). A
// larger capacity, asked for by a script or grown to, is refused before any
// memory is taken; the atlas keeps what it had.
constexpr unsigned int kTextureAtlasMaxQuads = kTMXMaxMapCells;

// ---- layouts, time lines and models (the extension layer's prototypes)

// A prototype may inherit a class declared once and used many times, which
// may do the same, so a file of a few kilobytes can describe an instance of
// billions of objects. What one instancing would make is counted from the
// prototypes (each shared part once) before anything is made, and an
// instancing past its limit is refused. A real layout of 10,000 nodes is
// well inside. The layouts the node creaters of time lines instance are held
// to it together: those of one time line's tree, and those a played time
// line leaves in the scene over its life. What one tree makes within one
// step of the clock (a loop shorter than a step makes its nodes on every
// pass) is charged to a cost budget of the tree's for the step, of
// kLayoutMaxInstanceCost.
constexpr uint64_t kLayoutMaxInstanceNodes = 100000;
// What one instancing of a layout or model may cost, in units of a bare
// node's making: here (release build, a quiet machine) about 1.5 us and 370
// bytes. What an instancing makes is charged as it is made (see "what
// content makes" below), so at the limit it takes, with its first drawing,
// well under a second and 100 MB, a large picture's real memory counted
// (its canvas and the texture's copy, alive together while it is made). An
// instancing past it is refused as one past the node limit is; a real
// layout of 5,000 nodes with 1,000 labels and 1,000 pictures costs about
// 144,000 (their letters shaped and drawn, and the drawing of the 2,500
// nodes that draw, counted).
constexpr uint64_t kLayoutMaxInstanceCost = 200000;
// Before anything is made the cost is also estimated from the prototypes,
// each shared part once, so that what would surely pass the limit (10,000
// labels from 1.2 KB of shared classes) is refused before its first node.
// The estimate stays below what the instancing will be charged: a label is
// a node and the one drawing of its text (it is drawn once, as its
// attributes and children leave it), a drawing with its texture, its
// characters shaped, and a picture of at least a quarter of the size's
// width for each letter of text and the size's height (its box's width and
// height when it has one), a unit for this many pixels (canvas and
// texture).
constexpr uint64_t kLayoutLabelPixelsPerCost = 32;
// A button (its background and title label) and what an edit box adds (its
// text and placeholder labels), beside the drawings of their texts.
constexpr uint64_t kLayoutButtonCost = 2;
constexpr uint64_t kLayoutEditBoxCost = 2;
// A particle system, for each particle it holds (its state, its quad and
// indices, all made at once); one from a file as many as a file may hold.
constexpr uint64_t kLayoutParticleCost = 1;
// Time lines with their tracks and creaters.
constexpr uint64_t kTimeLineMaxInstanceObjects = 100000;
// What the passes of one tree of time lines (a played line with all its
// children) walk and make within one step of the clock, in units of a bare
// node's making, past each line's first pass of the step: a looping line
// restarts on every pass that fits in the step, and each pass runs its
// creaters, enters its tracks and walks its children, so a loop far shorter
// than a step would do its content millions of times. A frame's share of
// what one instancing may cost: a loop whose passes make nothing plays
// every pass (a thousand a second of hundreds of lines, or all the passes a
// long frame owes a real loop), one whose passes make labels or layouts
// plays as many as that share pays for; the loops the step cannot afford
// keep their phase for the next.
constexpr uint64_t kTimeLineStepCost = kLayoutMaxInstanceCost / 60;
// Elements a pass walks (its creaters and tracks as it enters and leaves,
// its children at every advance) that one unit stands for; the pass itself
// (entering, leaving and resetting its line, posting its notifications)
// counts as kTimeLinePassWalk of them.
constexpr uint64_t kTimeLineWalkPerCost = 64;
constexpr uint64_t kTimeLinePassWalk = 4;
// A sound creater's making: the effect it starts (found, loaded or taken
// from the cache, and given a source).
constexpr uint64_t kTimeLineSoundCost = 16;
// A grid affecter's making: the grid it gives its node (made, or set up
// anew from the one the pass before left), with its frame buffer, and a
// unit for this many of its vertices.
constexpr uint64_t kTimeLineGridCost = 8;
constexpr uint64_t kTimeLineGridVerticesPerCost = 8;
// Loops of one tree a step skips for want of its cost and still posts a
// pass's notifications for, so that their count is heard; past it (loops of
// microseconds or less, or a step of minutes) the rest are not.
constexpr uint64_t kTimeLineMaxStepUnplayed = 10000;
// Models with their components.
constexpr uint64_t kModelMaxInstanceObjects = 100000;
// How deep prototypes of layouts, time lines and models reach: the longest
// chain below one of its bases, its children and the prototypes its props
// make, each a level. Instancing and counting walk that chain by recursion,
// so a link that would take a prototype past it is not made and the
// prototype is refused when instanced; real ones reach a few dozen levels.
constexpr unsigned int kPrototypeMaxDepth = 128;
// Documents read inside one another (a layout inheriting a file that
// inherits another, and so on): each is read inside the one naming it, and
// past this many the next is not read.
constexpr unsigned int kDocumentMaxNesting = kPrototypeMaxDepth;
// The steps of layout instancings nested on one thread (each node made
// inside its parent's making, a table's cells inside the layout holding the
// table, the layouts those cells hold, ...): past this the instancing is
// refused. A prototype at the depth limit takes at most twice as many.
constexpr unsigned int kInstancingMaxNesting = 4 * kPrototypeMaxDepth;

// ---- what content makes, charged where it is made

// The makers charge what they make to the budgets open on their thread
// (support/CCCostBudget.h), in the units of kLayoutMaxInstanceCost: a
// layout's or a model's instancing opens one of kLayoutMaxInstanceCost.
// A node, charged by the node itself.
constexpr uint64_t kCostOfNode = 1;
// A node that draws (one given a shader program), for what its drawing
// costs the GL driver: a draw whose texture or program differs from the
// one before it is a state of the driver's own, some 10 KB copied into the
// frame's commands, into memory the driver takes anew (page by page) the
// first time a frame draws that much. Labels, whose pictures are each a
// texture, and pictures drawn in turns are all such draws; a sprite drawn
// by its batch node is charged all the same.
constexpr uint64_t kCostOfDrawState = 24;
// A picture's buffers (a text's canvas, the texture made from it, the
// shadow worked out beside it): a unit for this many bytes.
constexpr uint64_t kCostPictureBytesPerUnit = 256;
// Each drawing of a text beside its picture (the font chain set up, the
// text shaped and its glyphs rendered), and the texture made from it beside
// its pixels (the texture and GL's own record of it).
constexpr uint64_t kCostOfTextDrawing = 16;
constexpr uint64_t kCostOfTexture = 8;
// A face set up at a pixel size it was not kept at (its hinting programs
// run for the size).
constexpr uint64_t kCostOfFontSize = 64;
// A font name the font cache does not hold, matched against the installed
// fonts (fontconfig's match, for the family and for the PostScript name).
constexpr uint64_t kCostOfFontName = 160;
// The characters a drawing of a text shapes (each looked up in the font
// chain, its advance and kerning taken), a unit for this many or part,
// whatever their size; each glyph whose advance is loaded for a size it
// was not loaded at before (its outline loaded and hinted at the size: a
// text of many distinct characters in ever new sizes loads each again);
// and each glyph it renders (loaded with its hinting and turned into
// coverage), a stroke's again, with a unit for this many pixels of the
// coverage it is turned into (its bitmap, a byte a pixel, as a picture's
// bytes): the pixels are a glyph's, wherever it lands, since glyphs with
// no advance (combining marks, in fonts that give them none) do not widen
// their line, and any number of them, stroked as wide as they are high,
// are drawn on one spot of a small picture.
constexpr uint64_t kCostCharactersPerUnit = 32;
constexpr uint64_t kCostOfGlyphMetrics = 2;
constexpr uint64_t kCostOfGlyph = 1;
constexpr uint64_t kCostGlyphPixelsPerUnit = kCostPictureBytesPerUnit;
// A cell a table view asks its data source for (a script's handler called
// with it, its place taken among the cells in use), beside what making it
// costs; and the places it works out for the cells it counts (one asked of
// the data source, and kept, for each), a unit for this many.
constexpr uint64_t kCostOfTableCell = 4;
constexpr uint64_t kCostTableCellsPlacedPerUnit = 64;
// The most cells a table view places (their places are made at once): as
// many as what one instancing may cost places. A larger count is refused
// however large the budgets open around it.
constexpr uint64_t kTableViewMaxCells = kLayoutMaxInstanceCost * kCostTableCellsPlacedPerUnit;
// The symbols a rich text's markup is read into (each character, picture or
// animation, held by the label's page with its place in the rows), a unit
// for this many.
constexpr uint64_t kCostRichSymbolsPerUnit = 4;
// The files a making reads whole (layouts, property lists such as sprite
// sheets and animation files, pictures, fonts' descriptions): each read (the
// file opened, its size taken, its bytes copied), and its bytes, a unit for
// this many or part (read, and then parsed or decoded). A file many parts
// of one making name is read once for it, and a name found nowhere looked
// for once (the readers note them on the making's budget). A picture a
// file embeds (a particle file's, Base64 of its zlib or gzip stream) is
// charged its inflated bytes as a file's, once a making, and its pixels
// where they are decoded.
constexpr uint64_t kCostOfFileRead = 4;
constexpr uint64_t kCostFileBytesPerUnit = 64;
// The units of `bytes` read or inflated, the read itself not counted.
constexpr uint64_t ccCostOfFileBytes(uint64_t bytes)
{
    return (bytes + kCostFileBytesPerUnit - 1) / kCostFileBytesPerUnit;
}
// A property list read from a file (a sprite sheet, an animation file, a
// particle system's): each value it holds made into an object of its own.
constexpr uint64_t kCostOfPlistValue = 1;
// A picture decoded from a file's bytes: its pixels, 4 bytes each, a unit
// for kCostPictureBytesPerUnit bytes; and the texture made from it beside,
// as a text's (kCostOfTexture and its bytes again).
// A particle system's particles (the state, the quad and its indices, and
// the GL buffers' copies of both): a unit for this many bytes.
constexpr uint64_t kCostParticleBytesPerUnit = kCostPictureBytesPerUnit;
// What one particle system made from a file or a dictionary may cost (its
// file, its particles and the picture it embeds), wherever it is made: a
// script's create opens a budget of its own as a layout's instancing does.
constexpr uint64_t kParticleSystemMaxCost = kLayoutMaxInstanceCost;
// The estimate's drawing of a text, as charged.
constexpr uint64_t kLayoutLabelDrawingCost = kCostOfTextDrawing + kCostOfTexture;
static_assert(kLayoutLabelPixelsPerCost * 8 == kCostPictureBytesPerUnit, "a text's pixel: 4 bytes each in canvas and texture");

// Numbers a layout hands to the engine as sizes and reservations; a value
// outside (or NaN) is refused like any other out-of-range attribute. A
// label's font size and the sides of its text box, in points: no picture is
// wider than kImageMaxSide, and a glyph of the largest size is 1 MB.
constexpr float kLayoutMaxFontSize = 1024.0f;
constexpr float kLayoutMaxTextBoxSide = static_cast<float>(kImageMaxSide);
// A motion streak's fade, in seconds: it keeps 60 points a second, so a
// streak of the longest fade takes about 190 KB.
constexpr float kLayoutMaxStreakFade = 60.0f;

NS_CC_END

#endif
