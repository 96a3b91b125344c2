#include "textures/CCTextureCache.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "support/CCCostBudget.h"
#include "support/CCScopeExit.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

// ---------------------------------------------------------------------------
// The listener

CCTextureCache_TextureListener::CCTextureCache_TextureListener(CCTextureCache* cache, const std::string& key)
    : m_pCache(cache), m_strKey(key)
{
}

CCTextureCache_TextureListener::~CCTextureCache_TextureListener()
{
}

const std::string& CCTextureCache_TextureListener::typeName()
{
    static const std::string s_type("CCTextureCache_TextureListener");
    return s_type;
}

const std::string& CCTextureCache_TextureListener::getType() const
{
    return typeName();
}

// A count of 1 means the cache's own reference is the only one: before a
// retain that marks a texture in the trash, after a release one that just
// became unused. A release to 0 is the cache dropping the texture itself.
bool CCTextureCache_TextureListener::onRetaining(CCObject* pObject)
{
    if (pObject->retainCount() == 1) {
        m_pCache->restoreTextureFromTrash(m_strKey);
    }
    return false;
}

bool CCTextureCache_TextureListener::onReleased(CCObject* pObject)
{
    if (pObject->retainCount() == 1) {
        m_pCache->moveTextureToTrash(m_strKey);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The cache

static CCTextureCache* s_pSharedTextureCache = nullptr;

CCTextureCache::CCTextureCache()
    : m_pTextures(new CCDictionary())
    , m_uTotalTextureSize(0)
    , m_uTrashTextureSize(0)
    , m_uMaxTrashTextureSize(kDefaultMaxTrashTextureSize)
{
}

CCTextureCache::~CCTextureCache()
{
    removeAllTextures();
    CC_SAFE_RELEASE(m_pTextures);
}

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    if (!s_pSharedTextureCache) {
        s_pSharedTextureCache = new CCTextureCache();
    }
    return s_pSharedTextureCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    CCTextureCache* cache = s_pSharedTextureCache;
    s_pSharedTextureCache = nullptr;
    CC_SAFE_RELEASE(cache);
}

unsigned int CCTextureCache::textureSize(CCTexture2D* texture)
{
    const uint64_t bits = static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() *
                          texture->bitsPerPixelForFormat();
    return static_cast<unsigned int>(bits / 8);
}

namespace {

// Cache keys are full paths; a name nothing is found for is its own key.
std::string fullPath(const char* name)
{
    return CCFileUtils::sharedFileUtils()->fullPathForFilename(name);
}

std::string lowerCase(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Noted for the making under way: a picture's file that did not load.
const char* const kPictureTried = "a picture that did not load";

// What the guide says of a picture too large for the making that loads it.
const char* const kLoadPictureBefore =
    "load such pictures with CCTextureCache:sharedTextureCache():addImage before the screen";

// The texture's copy of a picture, charged to the making under way.
bool chargePictureTexture(CCImage* image)
{
    return CCCostBudget::chargePicture("the texture of a picture", image->getWidth(), image->getHeight(), 4,
                                       kCostOfTexture);
}

} // namespace

CCTexture2D* CCTextureCache::addImage(const char* path)
{
    if (!path) {
        return nullptr;
    }
    const std::string key = fullPath(path);
    if (key.empty()) {
        return nullptr;
    }
    CCTexture2D* texture = currentTexture(key);
    if (texture) {
        return texture;
    }
    // Loaded outside a making, the picture costs the making nothing: a
    // refusal of it says so.
    CCCostBudget::Picture naming(path, kLoadPictureBefore);

    // The first extension found anywhere in the path decides.
    const std::string lower = lowerCase(key);
    CCImage::EImageFormat format;
    if (contains(lower, ".pvr")) {
        return addPVRImage(key.c_str());
    } else if (contains(lower, ".pkm")) {
        return addETCImage(key.c_str());
    } else if (contains(lower, ".png")) {
        format = CCImage::kFmtPng;
    } else if (contains(lower, ".jpg") || contains(lower, ".jpeg")) {
        format = CCImage::kFmtJpg;
    } else if (contains(lower, ".jpng")) {
        format = CCImage::kFmtJpng;
    } else if (contains(lower, ".tif") || contains(lower, ".tiff")) {
        format = CCImage::kFmtTiff;
    } else if (contains(lower, ".webp")) {
        format = CCImage::kFmtWebp;
    } else {
        format = CCImage::kFmtUnKnown;
    }

    // A picture that did not load is tried once in a making, however many
    // of its parts name it.
    if (CCCostBudget::noted(kPictureTried, key)) {
        return nullptr;
    }
    const CCFileVersion version(key);
    CCImage* image = new CCImage();
    CCScopeExit releaseImage([image] { image->release(); });
    if (!image->initWithImageFile(key.c_str(), format)) {
        CCCostBudget::note(kPictureTried, key);
        CCFileUtils::sharedFileUtils()->notifyMissingFile("image", path, key);
        return nullptr;
    }
    if (!chargePictureTexture(image)) {
        return nullptr;
    }
    texture = new CCTexture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    setTextureAndRelease(texture, key, version);
    return texture;
}

CCTexture2D* CCTextureCache::addPVRImage(const char* path)
{
    if (!path) {
        return nullptr;
    }
    const std::string key = fullPath(path);
    if (key.empty()) {
        return nullptr;
    }
    CCTexture2D* texture = currentTexture(key);
    if (texture) {
        return texture;
    }
    const CCFileVersion version(key);
    texture = new CCTexture2D();
    if (!texture->initWithPVRFile(key.c_str())) {
        texture->release();
        CCFileUtils::sharedFileUtils()->notifyMissingFile("image", path, key);
        return nullptr;
    }
    setTextureAndRelease(texture, key, version);
    return texture;
}

CCTexture2D* CCTextureCache::addETCImage(const char* path)
{
    if (!path) {
        return nullptr;
    }
    const std::string key = fullPath(path);
    CCTexture2D* texture = currentTexture(key);
    if (texture) {
        return texture;
    }
    texture = new CCTexture2D();
    if (!texture->initWithETCFile(key.c_str())) {
        texture->release();
        CCFileUtils::sharedFileUtils()->notifyMissingFile("image", path, key);
        return nullptr;
    }
    setTextureAndRelease(texture, key);
    return texture;
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key)
{
    std::string fullKey;
    if (key) {
        fullKey = fullPath(key);
        CCTexture2D* cached = currentTexture(fullKey);
        if (cached) {
            return cached;
        }
    }

    if (!image || !chargePictureTexture(image)) {
        return nullptr;
    }
    CCTexture2D* texture = new CCTexture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (key) {
        setTextureAndRelease(texture, fullKey);
    }
    return texture;
}

CCTexture2D* CCTextureCache::textureForKey(const char* key)
{
    return key ? textureForStoredKey(fullPath(key)) : nullptr;
}

CCTexture2D* CCTextureCache::textureForStoredKey(const std::string& key)
{
    CCTexture2D* texture = currentTexture(key);
    if (texture) {
        texture->retain();
        texture->autorelease();
    }
    return texture;
}

void CCTextureCache::removeTextureForKey(const char* key)
{
    if (key) {
        forgetTexture(fullPath(key));
    }
}

CCTexture2D* CCTextureCache::currentTexture(const std::string& key)
{
    CCTexture2D* texture = static_cast<CCTexture2D*>(m_pTextures->objectForKey(key));
    if (!texture) {
        return nullptr;
    }
    auto version = m_versions.find(key);
    if (version == m_versions.end() || version->second.isCurrent(key)) {
        return texture;
    }
    // whoever was given it without a reference keeps it to the frame's end
    texture->retain();
    texture->autorelease();
    forgetTexture(key);
    return nullptr;
}

void CCTextureCache::forgetTexture(const std::string& key)
{
    CCTexture2D* texture = static_cast<CCTexture2D*>(m_pTextures->objectForKey(key));
    if (!texture) {
        return;
    }
    if (texture->retainCount() == 1) {
        restoreTextureFromTrash(key);
    } else {
        // Still held elsewhere: it must never reach the trash.
        texture->getListeners()->removeListenerTypeOf(CCTextureCache_TextureListener::typeName());
    }
    m_uTotalTextureSize -= textureSize(texture);
    m_versions.erase(key);
    m_pTextures->removeObjectForKey(key);
}

void CCTextureCache::removeTexture(CCTexture2D* texture)
{
    if (!texture) {
        return;
    }
    CCArray* keys = m_pTextures->allKeysForObject(texture);
    CCObject* keyObject = nullptr;
    CCARRAY_FOREACH(keys, keyObject)
    {
        removeTextureForKey(static_cast<CCString*>(keyObject)->getCString());
    }
}

void CCTextureCache::removeUnusedTextures()
{
    // Copied first: each removal releases a texture, whose listener sees a
    // count of 0 and leaves the trash alone.
    std::deque<TrashItem> trash;
    trash.swap(m_trash);
    m_uTrashTextureSize = 0;
    for (const TrashItem& item : trash) {
        internalRemoveTextureForKey(item.name);
    }
    // and those the trash had no room for as they were let go
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pTextures, element)
    {
        if (element->getObject()->retainCount() == 1) {
            internalRemoveTextureForKey(element->getKey());
        }
    }
}

void CCTextureCache::removeAllTextures()
{
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pTextures, element)
    {
        CCObject* texture = element->getObject();
        if (texture->retainCount() > 1) {
            texture->getListeners()->removeListenerTypeOf(CCTextureCache_TextureListener::typeName());
        }
    }
    m_pTextures->removeAllObjects();
    m_versions.clear();
    m_trash.clear();
    m_uTotalTextureSize = 0;
    m_uTrashTextureSize = 0;
}

void CCTextureCache::reloadAllTextures()
{
}

void CCTextureCache::dumpCachedTextureInfo()
{
}

void CCTextureCache::setTextureAndRelease(CCTexture2D* texture, const std::string& key,
                                          const CCFileVersion& madeFrom)
{
    // A refused allocation throws std::bad_alloc with the texture not cached
    // and the caller's reference given up, as it is when all goes well.
    CCScopeExit releaseTexture([texture] { texture->release(); });
    CCTextureCache_TextureListener* listener = new CCTextureCache_TextureListener(this, key);
    CCScopeExit releaseListener([listener] { listener->release(); });
    m_pTextures->setObject(texture, key);
    try {
        if (madeFrom.taken()) {
            m_versions[key] = madeFrom;
        } else {
            m_versions.erase(key);
        }
        texture->getListeners()->addListener(listener);
    } catch (const std::bad_alloc&) {
        m_pTextures->removeObjectForKey(key);
        m_versions.erase(key);
        throw;
    }
    m_uTotalTextureSize += textureSize(texture);
    // (held by the cache and by the pool until the pool drains)
    texture->retain();
    try {
        texture->autorelease();
    } catch (const std::bad_alloc&) {
        texture->release();
        throw;
    }
}

void CCTextureCache::moveTextureToTrash(const std::string& key)
{
    CCTexture2D* texture = static_cast<CCTexture2D*>(m_pTextures->objectForKey(key));
    if (!texture) {
        return;
    }
    // Called as a texture is released, from destructors too: it throws
    // nothing. The newcomer's room first; refused, the texture stays cached
    // outside the trash (it cannot go now: its release is under way), held
    // by the cache alone, which removeUnusedTextures frees all the same.
    const unsigned int size = textureSize(texture);
    try {
        m_trash.push_back(TrashItem {key, size});
    } catch (const std::bad_alloc&) {
        return;
    }
    m_uTrashTextureSize += size;
    // (the newcomer, last, never evicts itself)
    while (m_uTrashTextureSize > m_uMaxTrashTextureSize && m_trash.size() > 1) {
        const std::string oldest = std::move(m_trash.front().name);
        m_uTrashTextureSize -= m_trash.front().size;
        m_trash.pop_front();
        internalRemoveTextureForKey(oldest);
    }
}

void CCTextureCache::restoreTextureFromTrash(const std::string& key)
{
    auto it = std::find_if(m_trash.begin(), m_trash.end(), [&key](const TrashItem& item) { return item.name == key; });
    if (it != m_trash.end()) {
        m_uTrashTextureSize -= it->size;
        m_trash.erase(it);
    }
}

void CCTextureCache::internalRemoveTextureForKey(const std::string& key)
{
    CCTexture2D* texture = static_cast<CCTexture2D*>(m_pTextures->objectForKey(key));
    if (texture) {
        m_uTotalTextureSize -= textureSize(texture);
        m_versions.erase(key);
        m_pTextures->removeObjectForKey(key);
    }
}

NS_CC_END
