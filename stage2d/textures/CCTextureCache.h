#ifndef STAGE2D_TEXTURES_CCTEXTURECACHE_H
#define STAGE2D_TEXTURES_CCTEXTURECACHE_H

#include <deque>
#include <string>
#include <unordered_map>

#include "cocoa/CCObject.h"
#include "cocoa/CCObjectListener.h"
#include "platform/CCFileAccess.h"

NS_CC_BEGIN

class CCDictionary;
class CCImage;
class CCTexture2D;
class CCTextureCache;

// Attached to every cached texture: tells the cache when only the cache
// still holds the texture (it goes to the trash) and when somebody takes
// it again (it leaves the trash).
class CC_DLL CCTextureCache_TextureListener : public CCObjectListener {
public:
    CCTextureCache_TextureListener(CCTextureCache* cache, const std::string& key);
    virtual ~CCTextureCache_TextureListener();

    static const std::string& typeName();

    virtual const std::string& getType() const override;
    virtual bool onRetaining(CCObject* pObject) override;
    virtual bool onReleased(CCObject* pObject) override;

private:
    CCTextureCache* m_pCache;
    std::string m_strKey;
};

// The process-wide store of textures by full path. Textures that nobody
// but the cache holds wait in a trash, oldest first, whose total size is
// bounded by a budget; older ones are freed when a newcomer overflows it.
// A texture made from a file the engine has since written, moved or
// removed (CCFileVersion) is forgotten at the next look-up of its path, so
// that path's picture is read again; whoever holds the old one keeps it.
class CC_DLL CCTextureCache : public CCObject {
public:
    struct TrashItem {
        std::string name;
        unsigned int size;
    };

    static const unsigned int kDefaultMaxTrashTextureSize = 100u * 1024u * 1024u;

    CCTextureCache();
    virtual ~CCTextureCache();

    static CCTextureCache* sharedTextureCache();
    static void purgeSharedTextureCache();

    // The texture for an image file, decoded when not cached; owned by the
    // cache (not retained for the caller). Null when the file cannot be
    // read or decoded.
    CCTexture2D* addImage(const char* path);
    CCTexture2D* addPVRImage(const char* path);
    // Always null on this platform.
    CCTexture2D* addETCImage(const char* path);

    // With a key: the cached texture for it, or a new one made from the
    // image and cached. Without a key: a new uncached texture the caller
    // owns. Null when the texture cannot be made; nothing is cached then.
    CCTexture2D* addUIImage(CCImage* image, const char* key);

    // Retained and autoreleased, so that a texture taken out of the trash
    // stays out while somebody keeps it.
    CCTexture2D* textureForKey(const char* key);
    // The same for a key taken as it stands, not looked up as a file name:
    // for textures made in memory, whose keys name no file.
    CCTexture2D* textureForStoredKey(const std::string& key);

    void removeTextureForKey(const char* key);
    void removeTexture(CCTexture2D* texture);
    // Frees every texture in the trash.
    void removeUnusedTextures();
    void removeAllTextures();

    unsigned int getTotalTextureSize() const { return m_uTotalTextureSize; }
    unsigned int getTrashTextureSize() const { return m_uTrashTextureSize; }
    unsigned int getMaxTrashTextureSize() const { return m_uMaxTrashTextureSize; }
    // Takes effect when the next texture enters the trash.
    void setMaxTrashTextureSize(unsigned int size) { m_uMaxTrashTextureSize = size; }

    // The trash, oldest first.
    const std::deque<TrashItem>& getTrash() const { return m_trash; }

    // Nothing to do on this platform: GL contexts are not lost.
    static void reloadAllTextures();
    void dumpCachedTextureInfo();

    // Bytes a texture counts in the totals.
    static unsigned int textureSize(CCTexture2D* texture);

    // Bookkeeping, used by the load paths and the listener. `madeFrom` is
    // the version of the file at the key that the texture was read from.
    void setTextureAndRelease(CCTexture2D* texture, const std::string& key,
                              const CCFileVersion& madeFrom = CCFileVersion());
    void moveTextureToTrash(const std::string& key);
    void restoreTextureFromTrash(const std::string& key);
    void internalRemoveTextureForKey(const std::string& key);

private:
    // The texture cached under the key, unless the file it was read from
    // changed since: then it is forgotten, and null.
    CCTexture2D* currentTexture(const std::string& key);
    // Drops the key's texture from the cache; holders elsewhere keep it.
    void forgetTexture(const std::string& key);

    CCTextureCache(const CCTextureCache&) = delete;
    CCTextureCache& operator=(const CCTextureCache&) = delete;

    CCDictionary* m_pTextures;
    // of the textures read from files, by key
    std::unordered_map<std::string, CCFileVersion> m_versions;
    std::deque<TrashItem> m_trash;
    unsigned int m_uTotalTextureSize;
    unsigned int m_uTrashTextureSize;
    unsigned int m_uMaxTrashTextureSize;
};

NS_CC_END

#endif
