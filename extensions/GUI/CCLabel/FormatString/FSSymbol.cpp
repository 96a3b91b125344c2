/*
 * Keeps the symbols of a rich text and the reference-counted link, font and format records they
 * share. A record starts with a count of one for its maker and deletes itself when the last holder
 * releases it. Characters point at a format, and copied formats point at the same link and font
 * until one of them sets its own. Image and animation symbols fill themselves in Load and answer
 * from what it retained; before that their size is zero and they have nothing to draw.
 */
#include "GUI/CCLabel/FormatString/FSSymbol.h"

#include <cstring>

#include "cocoa/CCArray.h"
#include "platform/CCPlatformMacros.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

void FSLinkFormat::Retain()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    ++m_nRef;
}

void FSLinkFormat::Release()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    if (--m_nRef == 0) {
        delete this;
    }
}

void FSCharFont::Retain()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    ++m_nRef;
}

void FSCharFont::Release()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    if (--m_nRef == 0) {
        delete this;
    }
}

void FSCharFont::SetFont(const char* name)
{
    m_strFont = name ? name : "";
    size_t n = m_strFont.size();
    // "a.fnt" has five characters and counts as a bitmap font; a bare ".fnt" does not.
    m_bBMFont = n >= 5 && m_strFont.compare(n - 4, 4, ".fnt") == 0;
}

// The font record is made here, so a format has a font to ask for its name from the start, while
// the link may be null.
FSCharFormat::FSCharFormat() : m_nRef(1), m_nColor(0), m_nSize(12), m_pLink(nullptr), m_pFont(new FSCharFont()) {}

// Shares the link and font by retaining them, but starts its own count at one: the copy belongs to
// whoever made it.
FSCharFormat::FSCharFormat(const FSCharFormat& other)
    : m_nRef(1), m_nColor(other.m_nColor), m_nSize(other.m_nSize), m_pLink(other.m_pLink), m_pFont(other.m_pFont)
{
    if (m_pLink) {
        m_pLink->Retain();
    }
    if (m_pFont) {
        m_pFont->Retain();
    }
}

FSCharFormat::~FSCharFormat()
{
    if (m_pFont) {
        m_pFont->Release();
    }
    if (m_pLink) {
        m_pLink->Release();
    }
}

void FSCharFormat::Retain()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    ++m_nRef;
}

void FSCharFormat::Release()
{
    CCAssert(m_nRef > 0, "m_nRef > 0");
    if (--m_nRef == 0) {
        delete this;
    }
}

void FSCharFormat::SetLink(const std::string& text)
{
    if (m_pLink) {
        m_pLink->Release();
    }
    // A new record is made instead of changing the old one, which copied formats may still point
    // at.
    m_pLink = new FSLinkFormat(text);
}

void FSCharFormat::SetFont(const char* name)
{
    if (m_pFont) {
        m_pFont->Release();
    }
    m_pFont = new FSCharFont();
    m_pFont->SetFont(name);
}

FSCharSymbol::FSCharSymbol(FSCharFormat* format, const char* bytes, int len) : FSDrawSymbol(FS_SYMBOL_CHAR), m_pFormat(format)
{
    // Unused bytes stay zero, which is how CharLength and IsSingleCharSymbol find the end. A
    // four-byte character fills the array and has no terminator.
    std::memset(m_szChar, 0, sizeof(m_szChar));
    if (len > 4) {
        len = 4;
    }
    if (len > 0) {
        std::memcpy(m_szChar, bytes, len);
    }
    m_pFormat->Retain();
}

FSCharSymbol::~FSCharSymbol()
{
    m_pFormat->Release();
}

int FSCharSymbol::CharLength() const
{
    int n = 0;
    while (n < 4 && m_szChar[n] != 0) {
        ++n;
    }
    return n;
}

FSMediaSymbol::~FSMediaSymbol()
{
    if (m_pLink) {
        m_pLink->Release();
    }
}

FSImageSymbol::~FSImageSymbol()
{
    CC_SAFE_RELEASE(m_pFrame);
    CC_SAFE_RELEASE(m_pTexture);
}

void FSImageSymbol::Load()
{
    // Dropping the earlier content first lets Load be called again without leaking it.
    CC_SAFE_RELEASE_NULL(m_pFrame);
    CC_SAFE_RELEASE_NULL(m_pTexture);
    if (m_strImage.empty()) {
        return;
    }
    if (!m_strSheet.empty()) {
        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        // The sheet has to be in the cache before its frame can be looked up by name.
        cache->addSpriteFramesWithFile(m_strSheet.c_str());
        m_pFrame = cache->spriteFrameByName(m_strImage.c_str());
        CC_SAFE_RETAIN(m_pFrame);
        return;
    }
    m_pTexture = CCTextureCache::sharedTextureCache()->addImage(m_strImage.c_str());
    CC_SAFE_RETAIN(m_pTexture);
}

CCSprite* FSImageSymbol::CreateSprite() const
{
    if (m_pFrame) {
        return CCSprite::createWithSpriteFrame(m_pFrame);
    }
    return m_pTexture ? CCSprite::createWithTexture(m_pTexture) : nullptr;
}

CCSize FSImageSymbol::NaturalSize() const
{
    if (m_pFrame) {
        return m_pFrame->getOriginalSize();
    }
    return m_pTexture ? m_pTexture->getContentSize() : CCSizeZero;
}

FSAnimationSymbol::~FSAnimationSymbol()
{
    CC_SAFE_RELEASE(m_pAnimation);
}

void FSAnimationSymbol::Load()
{
    CC_SAFE_RELEASE_NULL(m_pAnimation);
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    if (!m_strFile.empty()) {
        cache->addAnimationsWithFile(m_strFile.c_str());
    }
    m_pAnimation = cache->animationByName(m_strName.c_str());
    // The symbol takes its own reference, so the animation outlives its removal from the cache.
    CC_SAFE_RETAIN(m_pAnimation);
}

CCSize FSAnimationSymbol::NaturalSize() const
{
    CCArray* frames = m_pAnimation ? m_pAnimation->getFrames() : nullptr;
    if (!frames || frames->count() == 0) {
        return CCSizeZero;
    }
    CCAnimationFrame* frame = static_cast<CCAnimationFrame*>(frames->objectAtIndex(0));
    CCSpriteFrame* spriteFrame = frame ? frame->getSpriteFrame() : nullptr;
    return spriteFrame ? spriteFrame->getOriginalSize() : CCSizeZero;
}

} // namespace extension
} // namespace stage2d
