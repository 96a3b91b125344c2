#ifndef STAGE2D_SPRITE_NODES_CCSPRITEFRAME_H
#define STAGE2D_SPRITE_NODES_CCSPRITEFRAME_H

#include <string>

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCTexture2D;

// A rectangle of a texture with the trimming data sheet packers write: the
// rect may be stored rotated by 90 degrees (its width and height are those
// of the unrotated image), the offset places the trimmed image's centre
// within the untrimmed one. Values are kept in points and in pixels, apart
// by the director's content scale factor.
class CC_DLL CCSpriteFrame : public CCObject {
public:
    CCSpriteFrame();
    virtual ~CCSpriteFrame();

    // A plain name: a frame covering the whole image file. A compound name
    // "sheet?frame": the frame of that sheet, loading the sheet when it is not
    // loaded. Null when the image, sheet or frame cannot be found.
    static CCSpriteFrame* create(const char* name);

    // Rect in points; not rotated, no offset, original size = rect size.
    static CCSpriteFrame* create(const char* filename, const CCRect& rect);
    // Everything in pixels.
    static CCSpriteFrame* create(const char* filename, const CCRect& rect, bool rotated, const CCPoint& offset,
                                 const CCSize& originalSize);
    static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect);
    static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                            const CCPoint& offset, const CCSize& originalSize);

    bool initWithTexture(CCTexture2D* texture, const CCRect& rect);
    bool initWithTextureFilename(const char* filename, const CCRect& rect);
    bool initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                         const CCSize& originalSize);
    bool initWithTextureFilename(const char* filename, const CCRect& rect, bool rotated, const CCPoint& offset,
                                 const CCSize& originalSize);

    // A frame of the same file, rects, offset and texture, owned by the
    // caller; it carries no listener.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    const CCRect& getRectInPixels() const { return m_obRectInPixels; }
    void setRectInPixels(const CCRect& rectInPixels);

    bool isRotated() const { return m_bRotated; }
    void setRotated(bool rotated) { m_bRotated = rotated; }

    const CCRect& getRect() const { return m_obRect; }
    void setRect(const CCRect& rect);

    const CCPoint& getOffsetInPixels() const { return m_obOffsetInPixels; }
    void setOffsetInPixels(const CCPoint& offsetInPixels);

    const CCSize& getOriginalSizeInPixels() const { return m_obOriginalSizeInPixels; }
    void setOriginalSizeInPixels(const CCSize& sizeInPixels) { m_obOriginalSizeInPixels = sizeInPixels; }

    const CCSize& getOriginalSize() const { return m_obOriginalSize; }
    void setOriginalSize(const CCSize& sizeInPoints) { m_obOriginalSize = sizeInPoints; }

    // The texture; without one, the texture cache's image of the frame's
    // file (not kept); otherwise null.
    CCTexture2D* getTexture();
    void setTexture(CCTexture2D* texture);

    const CCPoint& getOffset() const { return m_obOffset; }
    void setOffset(const CCPoint& offsets);

    const std::string& getTextureFilename() const { return m_strTextureFilename; }

protected:
    CCPoint m_obOffset;
    CCSize m_obOriginalSize;
    CCRect m_obRectInPixels;
    bool m_bRotated;
    CCRect m_obRect;
    CCPoint m_obOffsetInPixels;
    CCSize m_obOriginalSizeInPixels;
    CCTexture2D* m_pobTexture;
    std::string m_strTextureFilename;

private:
    CCSpriteFrame(const CCSpriteFrame&) = delete;
    CCSpriteFrame& operator=(const CCSpriteFrame&) = delete;
};

NS_CC_END

#endif
