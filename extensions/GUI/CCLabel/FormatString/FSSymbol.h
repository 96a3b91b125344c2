#ifndef STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOL_H
#define STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOL_H

#include <cstdint>
#include <string>

#include "cocoa/CCGeometry.h"

namespace stage2d {
class CCSprite;
class CCAnimation;
class CCSpriteFrame;
class CCTexture2D;

namespace extension {

// Clickable content; its text is what a click reports.
class FSLinkFormat {
public:
    explicit FSLinkFormat(const std::string& text = std::string()) : m_nRef(1), m_strLink(text) {}
    void Retain();
    void Release();
    const std::string& GetLink() const { return m_strLink; }
    int16_t GetRef() const { return m_nRef; }

    int16_t m_nRef;
    std::string m_strLink;

private:
    ~FSLinkFormat() {}
};

class FSCharFont {
public:
    FSCharFont() : m_nRef(1), m_bBMFont(false) {}
    void Retain();
    void Release();
    // A name of at least five characters ending ".fnt" is a bitmap-font file.
    void SetFont(const char* name);
    bool IsBMFont() const { return m_bBMFont; }
    const std::string& GetFontName() const { return m_strFont; }

    int16_t m_nRef;
    bool m_bBMFont;
    std::string m_strFont;

private:
    ~FSCharFont() {}
};

class FSCharFormat {
public:
    FSCharFormat();
    FSCharFormat(const FSCharFormat& other);
    ~FSCharFormat();
    FSCharFormat& operator=(const FSCharFormat&) = delete;

    void Retain();
    void Release();
    // Replace the link or font with a fresh record of the given value.
    void SetLink(const std::string& text);
    void SetFont(const char* name);

    int16_t m_nRef;
    int32_t m_nColor;
    uint16_t m_nSize;
    FSLinkFormat* m_pLink;
    FSCharFont* m_pFont;
};

enum { FS_SYMBOL_CHAR = 0, FS_SYMBOL_IMAGE = 1, FS_SYMBOL_ANIMATION = 2 };

class FSDrawSymbol {
public:
    explicit FSDrawSymbol(uint8_t type) : m_nType(type), m_nWidth(0), m_nHeight(0) {}
    virtual ~FSDrawSymbol() {}
    virtual bool IsSingleCharSymbol(char) const { return false; }
    virtual FSLinkFormat* GetLink() const { return nullptr; }

    uint8_t m_nType;
    uint16_t m_nWidth;
    uint16_t m_nHeight;
};

class FSCharSymbol : public FSDrawSymbol {
public:
    // bytes: one UTF-8 character of len (1..4) bytes; the format is retained.
    FSCharSymbol(FSCharFormat* format, const char* bytes, int len);
    ~FSCharSymbol() override;
    bool IsSingleCharSymbol(char c) const override { return m_szChar[0] == c && m_szChar[1] == 0; }
    FSLinkFormat* GetLink() const override { return m_pFormat->m_pLink; }
    int CharLength() const;

    char m_szChar[4];
    FSCharFormat* m_pFormat;
};

// Content drawn from files (an image or an animation), with its own link.
// What it draws is taken from its files once, when the markup is read (in
// the making that reads it, which reads each file once), and kept for every
// drawing of its row.
class FSMediaSymbol : public FSDrawSymbol {
public:
    explicit FSMediaSymbol(uint8_t type) : FSDrawSymbol(type), m_pLink(nullptr) {}
    ~FSMediaSymbol() override;
    FSLinkFormat* GetLink() const override { return m_pLink; }
    // Takes the content from its files; nothing kept when it cannot be made.
    virtual void Load() = 0;
    // The size the content has by itself, for a width or height the markup
    // leaves out; zero when the content cannot be made.
    virtual CCSize NaturalSize() const = 0;

    FSLinkFormat* m_pLink; // retained
};

class FSImageSymbol : public FSMediaSymbol {
public:
    FSImageSymbol() : FSMediaSymbol(FS_SYMBOL_IMAGE), m_pFrame(nullptr), m_pTexture(nullptr) {}
    ~FSImageSymbol() override;
    void Load() override;
    // Autoreleased sprite of what Load kept, or null.
    CCSprite* CreateSprite() const;
    CCSize NaturalSize() const override;

    std::string m_strImage;
    std::string m_strSheet;

private:
    // the sheet's frame, or the image file's texture (retained)
    CCSpriteFrame* m_pFrame;
    CCTexture2D* m_pTexture;
};

class FSAnimationSymbol : public FSMediaSymbol {
public:
    FSAnimationSymbol() : FSMediaSymbol(FS_SYMBOL_ANIMATION), m_pAnimation(nullptr) {}
    ~FSAnimationSymbol() override;
    void Load() override;
    // What Load kept, or null.
    CCAnimation* CreateAnimation() const { return m_pAnimation; }
    // The original size of the first frame.
    CCSize NaturalSize() const override;

    std::string m_strFile;
    std::string m_strName;

private:
    CCAnimation* m_pAnimation; // retained
};

} // namespace extension
} // namespace stage2d

#endif
