#ifndef STAGE2D_SPRITE_NODES_CCSPRITEFRAMECACHE_H
#define STAGE2D_SPRITE_NODES_CCSPRITEFRAMECACHE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cocoa/CCObject.h"
#include "cocoa/CCObjectListener.h"
#include "platform/CCFileAccess.h"

NS_CC_BEGIN

class CCDictionary;
class CCSpriteFrame;
class CCTexture2D;

// Shared by the frames of one loaded sheet. A frame that only the frame
// cache holds gives its texture back (so an unused sheet lets its texture
// go to the texture trash) and takes it again when somebody retains it.
// When the texture is destroyed, the sheet's frames leave the frame cache
// and the sheet stops counting as loaded.
class CC_DLL CCSpriteFrame_ObjectListener : public CCObjectListener {
public:
    // Put on the sheet's texture: tells the sheet listener when the texture
    // is being destroyed.
    class CC_DLL TextureRemovedListener : public CCObjectListener {
    public:
        explicit TextureRemovedListener(CCSpriteFrame_ObjectListener* owner) : m_pOwner(owner) {}
        virtual ~TextureRemovedListener() {}

        static const std::string& typeName();
        virtual const std::string& getType() const override;
        virtual bool onReleased(CCObject* pObject) override;

    private:
        CCSpriteFrame_ObjectListener* m_pOwner;
    };

    // texture must not be null; plist may be.
    CCSpriteFrame_ObjectListener(CCTexture2D* texture, const char* plist);
    virtual ~CCSpriteFrame_ObjectListener();

    static const std::string& typeName();
    virtual const std::string& getType() const override;
    virtual bool onRetaining(CCObject* pObject) override;
    virtual bool onReleased(CCObject* pObject) override;

    void addSpriteFrameName(const std::string& name);
    // Removing a frame of the sheet makes the sheet count as not loaded.
    void removeSpriteFrameName(const std::string& name);
    // Drops every frame of the sheet from the frame cache.
    void clearCacheSpriteFrames();

    // Null once the texture was destroyed.
    CCTexture2D* getTexture() const { return m_pTexture; }
    const std::string& getPlist() const { return m_strPlist; }
    const std::vector<std::string>& getSpriteFrameNames() const { return m_frameNames; }

private:
    CCSpriteFrame_ObjectListener(const CCSpriteFrame_ObjectListener&) = delete;
    CCSpriteFrame_ObjectListener& operator=(const CCSpriteFrame_ObjectListener&) = delete;

    CCTexture2D* m_pTexture;
    std::string m_strPlist;
    std::vector<std::string> m_frameNames;
    TextureRemovedListener* m_pTextureRemovedListener;
};

// The process-wide store of sprite frames by name, with alias names and the
// set of sheet files loaded. Frames of a sheet manage their own lifetime
// through the sheet's listener; frames added one by one are kept as they are.
// A sheet whose list or picture the engine has since written, moved or
// removed (CCFileVersion) no longer counts as loaded: its frames leave the
// cache (holders keep theirs) and the next load by name reads it again.
class CC_DLL CCSpriteFrameCache : public CCObject {
public:
    CCSpriteFrameCache();
    virtual ~CCSpriteFrameCache();

    static CCSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    // Loads a sheet property list and its texture unless the sheet is
    // loaded and its files unchanged. Nothing is added when the list, its
    // format or its texture cannot be had.
    void addSpriteFramesWithFile(const char* plist);
    // The sheet's frames on the given texture, loaded before or not (a
    // frame name the cache has is kept, unless the sheet's list changed).
    void addSpriteFramesWithFile(const char* plist, CCTexture2D* texture);
    void addSpriteFramesWithFile(const char* plist, const char* textureFileName);
    // The frames of a sheet already read; texture must not be null, plist
    // may be. A format outside 0 to 3 adds nothing.
    void addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture, const char* plist);

    // Stores the frame under name, replacing a frame of that name.
    void addSpriteFrame(CCSpriteFrame* frame, const char* name);

    // The frame under name or under the alias name, retained and
    // autoreleased (a resting sheet frame takes its texture back); or null.
    CCSpriteFrame* spriteFrameByName(const char* name);

    void removeSpriteFrameByName(const char* name);
    void removeSpriteFramesFromTexture(CCTexture2D* texture, const char* plist = nullptr);
    void removeSpriteFrames();
    // Unused sheet frames are freed by their listeners: these do nothing.
    void removeUnusedSpriteFrames();
    void removeSpriteFramesFromFile(const char* plist);

    void removeLoadFileName(const char* plist);
    // Removes the frame stored under exactly this name; no alias or
    // listener handling.
    void internalRemoveSpriteFrameByName(const char* name);

    // Loaded, and its files unchanged since.
    bool isLoadedFile(const char* plist) const;
    CCDictionary* getSpriteFrames() const { return m_pSpriteFrames; }
    CCDictionary* getSpriteFrameAliases() const { return m_pSpriteFramesAliases; }

private:
    // What a sheet loaded by name was read from.
    struct LoadedSheet {
        CCFileVersion list;
        // the picture's name as looked up, empty when the texture was given
        std::string pictureName;
        CCFileVersion picture;
    };

    void detachFromSheet(CCSpriteFrame* frame, const std::string& frameName);
    // Takes out of the cache every frame `chosen` picks.
    void removeFramesWhere(const std::function<bool(CCSpriteFrame*)>& chosen);
    // Whether the sheet is loaded with its files unchanged.
    bool isCurrentSheet(const char* plist) const;
    // A sheet loaded whose files changed is forgotten with its frames.
    void forgetChangedSheet(const char* plist);

    CCSpriteFrameCache(const CCSpriteFrameCache&) = delete;
    CCSpriteFrameCache& operator=(const CCSpriteFrameCache&) = delete;

    CCDictionary* m_pSpriteFrames;
    CCDictionary* m_pSpriteFramesAliases;
    std::map<std::string, LoadedSheet>* m_pLoadedFileNames;
};

NS_CC_END

#endif
