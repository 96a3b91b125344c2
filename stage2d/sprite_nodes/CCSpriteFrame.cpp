/*
 * Builds and keeps one sprite frame: a rectangle of a texture, with its trim offset and original
 * size held both in points and in pixels. The factories go through the init methods, where the
 * short forms take points and turn them into pixels for the long forms, which fill both sets of
 * values. A frame either holds a reference to its texture or just remembers a file name, which
 * getTexture looks up in the texture cache on demand. Compound names go to the sprite frame cache
 * instead.
 */
#include "sprite_nodes/CCSpriteFrame.h"

#include <cstring>

#include "CCDirector.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

static float contentScale()
{
    // Read anew at each conversion: values already stored in a frame are not recomputed if the
    // director's factor changes later.
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

static CCRect rectTimes(const CCRect& r, float s)
{
    return CCRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// The inverse of rectTimes; the scale must not be zero.
static CCRect rectOver(const CCRect& r, float s)
{
    return CCRect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

CCSpriteFrame::CCSpriteFrame()
    : m_obOffset(CCPointZero)
    , m_obOriginalSize(CCSizeZero)
    , m_obRectInPixels(CCRectZero)
    , m_bRotated(false)
    , m_obRect(CCRectZero)
    , m_obOffsetInPixels(CCPointZero)
    , m_obOriginalSizeInPixels(CCSizeZero)
    , m_pobTexture(nullptr)
{
}

CCSpriteFrame::~CCSpriteFrame()
{
    // Gives back only the reference this frame took; a texture looked up by file name in
    // getTexture was never retained here.
    CC_SAFE_RELEASE(m_pobTexture);
}

CCSpriteFrame* CCSpriteFrame::create(const char* name)
{
    if (!name || !*name) {
        return nullptr;
    }
    // The first '?' splits the name: "ui.plist?ok.png" gives the sheet "ui.plist" and the frame
    // "ok.png".
    const char* mark = strchr(name, '?');
    if (!mark) {
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(name);
        if (!texture) {
            return nullptr;
        }
        CCSize size = texture->getContentSize();
        return createWithTexture(texture, CCRect(0, 0, size.width, size.height));
    }
    std::string sheet(name, mark - name);
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // Returns early when the sheet is already loaded and current. It reports no failure, so a
    // missing sheet shows only in the lookup below.
    cache->addSpriteFramesWithFile(sheet.c_str());
    return cache->spriteFrameByName(mark + 1);
}

CCSpriteFrame* CCSpriteFrame::create(const char* filename, const CCRect& rect)
{
    CCSpriteFrame* frame = new CCSpriteFrame();
    return autoreleasedOrNull(frame, frame->initWithTextureFilename(filename, rect));
}

CCSpriteFrame* CCSpriteFrame::create(const char* filename, const CCRect& rect, bool rotated, const CCPoint& offset,
                                     const CCSize& originalSize)
{
    CCSpriteFrame* frame = new CCSpriteFrame();
    return autoreleasedOrNull(frame, frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize));
}

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    CCSpriteFrame* frame = new CCSpriteFrame();
    return autoreleasedOrNull(frame, frame->initWithTexture(texture, rect));
}

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated,
                                                const CCPoint& offset, const CCSize& originalSize)
{
    CCSpriteFrame* frame = new CCSpriteFrame();
    return autoreleasedOrNull(frame, frame->initWithTexture(texture, rect, rotated, offset, originalSize));
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    // At a scale of 2, a 30 x 40 rect at (10, 20) becomes 60 x 80 at (20, 40) in pixels; the long
    // form divides it back for the point values.
    CCRect pixels = rectTimes(rect, contentScale());
    return initWithTexture(texture, pixels, false, CCPointZero, pixels.size);
}

bool CCSpriteFrame::initWithTextureFilename(const char* filename, const CCRect& rect)
{
    CCRect pixels = rectTimes(rect, contentScale());
    return initWithTextureFilename(filename, pixels, false, CCPointZero, pixels.size);
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rect, bool rotated, const CCPoint& offset,
                                    const CCSize& originalSize)
{
    // Retained before the old one is released, so that initialising again with the same texture
    // cannot destroy it in between.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;

    const float s = contentScale();
    m_obRectInPixels = rect;
    m_obRect = rectOver(rect, s);
    m_obOffsetInPixels = offset;
    m_obOffset = CCPoint(offset.x / s, offset.y / s);
    m_obOriginalSizeInPixels = originalSize;
    m_obOriginalSize = CCSize(originalSize.width / s, originalSize.height / s);
    m_bRotated = rotated;
    return true;
}

bool CCSpriteFrame::initWithTextureFilename(const char* filename, const CCRect& rect, bool rotated,
                                            const CCPoint& offset, const CCSize& originalSize)
{
    // With no texture held, getTexture falls back to the file name. The image is not loaded here,
    // so a missing file still gives a frame and shows up only in getTexture.
    CC_SAFE_RELEASE_NULL(m_pobTexture);
    m_strTextureFilename = filename ? filename : "";

    const float s = contentScale();
    m_obRectInPixels = rect;
    m_obRect = rectOver(rect, s);
    m_obOffsetInPixels = offset;
    m_obOffset = CCPoint(offset.x / s, offset.y / s);
    m_obOriginalSizeInPixels = originalSize;
    m_obOriginalSize = CCSize(originalSize.width / s, originalSize.height / s);
    m_bRotated = rotated;
    return true;
}

CCObject* CCSpriteFrame::copyWithZone(CCZone* pZone)
{
    CCSpriteFrame* copy = new CCSpriteFrame();
    copy->initWithTextureFilename(m_strTextureFilename.c_str(), m_obRectInPixels, m_bRotated, m_obOffsetInPixels,
                                  m_obOriginalSizeInPixels);
    // Must follow the init, which drops any texture. The field is read directly, so copying a
    // frame that has only a file name loads no image.
    copy->setTexture(m_pobTexture);
    return copy;
}

void CCSpriteFrame::setRect(const CCRect& rect)
{
    m_obRect = rect;
    m_obRectInPixels = rectTimes(rect, contentScale());
}

void CCSpriteFrame::setRectInPixels(const CCRect& rectInPixels)
{
    m_obRectInPixels = rectInPixels;
    m_obRect = rectOver(rectInPixels, contentScale());
}

void CCSpriteFrame::setOffset(const CCPoint& offsets)
{
    const float s = contentScale();
    m_obOffset = offsets;
    m_obOffsetInPixels = CCPoint(offsets.x * s, offsets.y * s);
}

void CCSpriteFrame::setOffsetInPixels(const CCPoint& offsetInPixels)
{
    const float s = contentScale();
    m_obOffsetInPixels = offsetInPixels;
    m_obOffset = CCPoint(offsetInPixels.x / s, offsetInPixels.y / s);
}

// A frame made from a texture has no file name, so it answers null once its texture is taken away;
// the sheet listener relies on that to know when to hand the texture back.
CCTexture2D* CCSpriteFrame::getTexture()
{
    if (m_pobTexture) {
        return m_pobTexture;
    }
    if (!m_strTextureFilename.empty()) {
        return CCTextureCache::sharedTextureCache()->addImage(m_strTextureFilename.c_str());
    }
    return nullptr;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture)
{
    if (m_pobTexture != texture) {
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pobTexture);
        m_pobTexture = texture;
    }
}

NS_CC_END
