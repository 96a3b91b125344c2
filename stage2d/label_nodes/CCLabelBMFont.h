#ifndef STAGE2D_LABEL_NODES_CCLABELBMFONT_H
#define STAGE2D_LABEL_NODES_CCLABELBMFONT_H

#include <set>
#include <string>
#include <unordered_map>

#include "base_nodes/CCRGBACascade.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "label_nodes/CCLabelProtocol.h"
#include "platform/CCFileAccess.h"
#include "sprite_nodes/CCSpriteBatchNode.h"

NS_CC_BEGIN

// One glyph of a bitmap font.
typedef struct _BMFontDef {
    // The character (16-bit unit) the glyph draws.
    unsigned int charID;
    // The glyph in the page image, pixels.
    CCRect rect;
    // From the pen position to the glyph image's left edge.
    short xOffset;
    // From the top of the line to the glyph image's top edge.
    short yOffset;
    // How far the pen moves after the glyph.
    short xAdvance;
} ccBMFontDef;

typedef struct _BMFontPadding {
    int left;
    int top;
    int right;
    int bottom;
} ccBMFontPadding;

// A parsed text-format .fnt file: one page image, the glyphs and the
// kerning pairs. Immutable once made; shared through FNTConfigLoadFile.
//
// The file may come from anywhere (the download folder is searched first):
// every number is range-checked while it is read, and a glyph or kerning
// line without the values it needs is dropped.
class CC_DLL CCBMFontConfiguration : public CCObject {
public:
    CCBMFontConfiguration();
    virtual ~CCBMFontConfiguration();

    // Autoreleased; null when the file cannot be read. A file with nothing
    // recognisable gives a configuration without glyphs.
    static CCBMFontConfiguration* create(const char* FNTfile);
    bool initWithFNTfile(const char* FNTfile);

    // The glyph of a character id, or null.
    const ccBMFontDef* fontDefForChar(unsigned int charID) const;
    // Kerning amount of the pair key (first << 16) | (second & 0xFFFF); 0
    // without an entry.
    bool hasKerning() const { return !m_kerning.empty(); }
    int kerningAmountForKey(unsigned int key) const;

    std::set<unsigned int>* getCharacterSet() const { return m_pCharacterSet; }
    int getCommonHeight() const { return m_nCommonHeight; }
    const ccBMFontPadding& getPadding() const { return m_tPadding; }
    const std::string& getAtlasName() const { return m_sAtlasName; }
    unsigned int getGlyphCount() const { return static_cast<unsigned int>(m_fontDefs.size()); }
    unsigned int getKerningCount() const { return static_cast<unsigned int>(m_kerning.size()); }

    // The character set the parse built (owned by the caller), or null when
    // the file cannot be read.
    std::set<unsigned int>* parseConfigFile(const char* controlFile);

    // Whether the name's file (at `fullPath` now) is still the one this was
    // read from (CCFileVersion).
    bool isMadeFrom(const std::string& fullPath) { return m_madeFrom.isCurrent(fullPath); }

private:
    void parseInfoArguments(std::string line);
    void parseCommonArguments(std::string line);
    void parseImageFileName(std::string line, const char* fntFile);
    bool parseCharacterDefinition(std::string line, ccBMFontDef* characterDefinition);
    void parseKerningEntry(std::string line);
    void purgeKerningDictionary();
    void purgeFontDefDictionary();

    std::unordered_map<unsigned int, ccBMFontDef> m_fontDefs;
    int m_nCommonHeight;
    ccBMFontPadding m_tPadding;
    std::string m_sAtlasName;
    std::unordered_map<unsigned int, int> m_kerning;
    std::set<unsigned int>* m_pCharacterSet;
    CCFileVersion m_madeFrom;
};

// The shared configuration of a .fnt file name (as given, not resolved):
// not owned by the caller. Null when the file cannot be read. Read again
// when the engine changed the file the name leads to since it was read
// (labels made before keep theirs).
CC_DLL CCBMFontConfiguration* FNTConfigLoadFile(const char* file);
// Forgets every shared configuration; labels keep theirs.
CC_DLL void FNTConfigRemoveCache();

// No wrapping.
#define kCCLabelAutomaticWidth -1

// Text drawn with a bitmap font: one sprite per character, cut from the
// font's page image, all drawn in one batch. Lines break at line feeds and,
// with a width, where the text would cross it; lines align left, centre or
// right within the label's content width.
//
// Glyph sprites are children tagged (and ordered) by their index in the laid
// out text; changing the text hides them and reuses them by index.
extern template class CCRGBACascade<CCSpriteBatchNode, kCCCascadeAlwaysToEveryChild>;

class CC_DLL CCLabelBMFont : public CCRGBACascade<CCSpriteBatchNode, kCCCascadeAlwaysToEveryChild>,
                             public CCLabelProtocol {
public:
    CCLabelBMFont();
    virtual ~CCLabelBMFont();

    static void purgeCachedData();

    // Autoreleased, or null when the font file cannot be loaded (or its
    // page image is missing).
    static CCLabelBMFont* create(const char* str, const char* fntFile, float width, CCTextAlignment alignment,
                                 CCPoint imageOffset);
    static CCLabelBMFont* create(const char* str, const char* fntFile, float width, CCTextAlignment alignment);
    static CCLabelBMFont* create(const char* str, const char* fntFile);
    // A label without a font: shows nothing until setFntFile.
    static CCLabelBMFont* create();

    virtual bool init() override;
    bool initWithString(const char* str, const char* fntFile, float width = kCCLabelAutomaticWidth,
                        CCTextAlignment alignment = kCCTextAlignmentLeft, CCPoint imageOffset = CCPointZero);

    // Lays out the current text.
    void createFontChars();

    // ---- text
    virtual void setString(const char* newString) override;
    // With update false the text only replaces the laid-out text (the wrap
    // and alignment pass uses this).
    virtual void setString(const char* newString, bool needUpdateLabel);
    virtual const char* getString() override;
    virtual void setCString(const char* label);
    virtual void updateLabel();
    virtual void setAlignment(CCTextAlignment alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    virtual void setString(const unsigned short* newString, bool needUpdateLabel);

    // ---- node
    virtual void setScale(float scale) override;
    virtual void setScaleX(float scaleX) override;
    virtual void setScaleY(float scaleY) override;
    virtual void setAnchorPoint(const CCPoint& var) override;

    // ---- colour (cascading on from the start; the glyphs always follow)
    virtual bool isOpacityModifyRGB() override;
    virtual void setOpacityModifyRGB(bool isOpacityModifyRGB) override;

    // Switches the font; the text is laid out again without wrap or
    // alignment. An unloadable file leaves the label as it is.
    void setFntFile(const char* fntFile);
    const char* getFntFile();

    CCBMFontConfiguration* getConfiguration() const { return m_pConfiguration; }
    CCTextAlignment getAlignment() const { return m_pAlignment; }
    float getWidth() const { return m_fWidth; }
    bool isLineBreakWithoutSpace() const { return m_bLineBreakWithoutSpaces; }
    // The laid-out text (after wrapping).
    const unsigned short* getCurrentString() const { return m_sString; }

    // The kerning of a pair of 16-bit characters; 0 without an entry.
    int kerningAmountForFirst(unsigned short first, unsigned short second);

private:
    // Room for the glyph sprites laying out `text` adds (std::bad_alloc, the
    // label as it was, when the atlas cannot grow to take them).
    void reserveGlyphs(const unsigned short* text);
    // The wrap pass of updateLabel.
    void wrapToWidth();
    void alignLines();

protected:
    unsigned short* m_sString;
    std::string m_sFntFile;
    unsigned short* m_sInitialString;
    std::string m_sInitialStringUTF8;
    CCTextAlignment m_pAlignment;
    float m_fWidth;
    CCBMFontConfiguration* m_pConfiguration;
    bool m_bLineBreakWithoutSpaces;
    CCPoint m_tImageOffset;
    bool m_bIsOpacityModifyRGB;
};

NS_CC_END

#endif
