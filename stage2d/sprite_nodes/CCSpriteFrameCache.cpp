#include "sprite_nodes/CCSpriteFrameCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCNS.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "support/CCCostBudget.h"
#include "support/CCScopeExit.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

// ---------------------------------------------------------------------------
// The sheet listener

const std::string& CCSpriteFrame_ObjectListener::TextureRemovedListener::typeName()
{
    static const std::string s_type("CCSpriteFrame_ObjectListener::TextureRemovedListener");
    return s_type;
}

const std::string& CCSpriteFrame_ObjectListener::TextureRemovedListener::getType() const
{
    return typeName();
}

// A count of 0 after a release means the texture is being destroyed: the
// sheet's frames go with it. Answering true detaches this listener.
bool CCSpriteFrame_ObjectListener::TextureRemovedListener::onReleased(CCObject* pObject)
{
    if (pObject->retainCount() != 0) {
        return false;
    }
    if (m_pOwner) {
        CCSpriteFrame_ObjectListener* owner = m_pOwner;
        owner->m_pTexture = nullptr;
        owner->clearCacheSpriteFrames();
        m_pOwner = nullptr;
    }
    return true;
}

CCSpriteFrame_ObjectListener::CCSpriteFrame_ObjectListener(CCTexture2D* texture, const char* plist)
    : m_pTexture(texture)
    , m_strPlist(plist ? plist : "")
    , m_pTextureRemovedListener(new TextureRemovedListener(this))
{
    m_pTexture->getListeners()->addListener(m_pTextureRemovedListener);
}

CCSpriteFrame_ObjectListener::~CCSpriteFrame_ObjectListener()
{
    if (m_pTexture) {
        m_pTexture->getListeners()->removeListener(m_pTextureRemovedListener);
        m_pTexture = nullptr;
    }
    m_pTextureRemovedListener->release();
}

const std::string& CCSpriteFrame_ObjectListener::typeName()
{
    static const std::string s_type("CCSpriteFrame_ObjectListener");
    return s_type;
}

const std::string& CCSpriteFrame_ObjectListener::getType() const
{
    return typeName();
}

// Before the retain: a count of 1 is the cache alone, so somebody is taking
// a resting frame, which takes the sheet's texture back.
bool CCSpriteFrame_ObjectListener::onRetaining(CCObject* pObject)
{
    CCSpriteFrame* frame = static_cast<CCSpriteFrame*>(pObject);
    if (frame->retainCount() == 1 && !frame->getTexture() && m_pTexture) {
        frame->setTexture(m_pTexture);
    }
    return false;
}

// After the release: a count of 1 is the cache alone, so the frame rests
// and gives the texture back.
bool CCSpriteFrame_ObjectListener::onReleased(CCObject* pObject)
{
    CCSpriteFrame* frame = static_cast<CCSpriteFrame*>(pObject);
    if (frame->retainCount() == 1 && m_pTexture && frame->getTexture() == m_pTexture) {
        frame->setTexture(nullptr);
    }
    return false;
}

void CCSpriteFrame_ObjectListener::addSpriteFrameName(const std::string& name)
{
    m_frameNames.push_back(name);
}

void CCSpriteFrame_ObjectListener::removeSpriteFrameName(const std::string& name)
{
    std::vector<std::string>::iterator it = std::find(m_frameNames.begin(), m_frameNames.end(), name);
    if (it != m_frameNames.end()) {
        m_frameNames.erase(it);
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeLoadFileName(m_strPlist.c_str());
    }
}

void CCSpriteFrame_ObjectListener::clearCacheSpriteFrames()
{
    // The frames removed may hold the last references to this listener.
    retain();
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    if (!m_strPlist.empty()) {
        cache->removeLoadFileName(m_strPlist.c_str());
    }
    const std::vector<std::string> names(m_frameNames);
    for (const std::string& name : names) {
        cache->internalRemoveSpriteFrameByName(name.c_str());
    }
    release();
}

// ---------------------------------------------------------------------------
// Reading sheet values. Everything in a sheet may come from the network:
// values of the wrong kind read as missing, and a frame whose numbers are
// not finite, whose sizes are negative or whose rect leaves the texture is
// skipped.

static CCDictionary* dictionaryAt(CCDictionary* dict, const char* key)
{
    return dict ? dynamic_cast<CCDictionary*>(dict->objectForKey(key)) : nullptr;
}

static const char* textAt(CCDictionary* dict, const char* key)
{
    CCString* value = dict ? dynamic_cast<CCString*>(dict->objectForKey(key)) : nullptr;
    return value ? value->getCString() : "";
}

static float floatAt(CCDictionary* dict, const char* key)
{
    return static_cast<float>(atof(textAt(dict, key)));
}

// Integers out of range saturate instead of wrapping.
static int intAt(CCDictionary* dict, const char* key)
{
    long value = strtol(textAt(dict, key), nullptr, 10);
    return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, value)));
}

static bool boolAt(CCDictionary* dict, const char* key)
{
    std::string text(textAt(dict, key));
    return !(text.empty() || text == "0" || text == "false");
}

static bool finite(float v)
{
    return std::isfinite(v);
}

static bool frameFitsTexture(const CCRect& rect, bool rotated, const CCPoint& offset, const CCSize& original,
                             CCTexture2D* texture)
{
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || !finite(offset.x) || !finite(offset.y) ||
        !finite(original.width) || !finite(original.height)) {
        return false;
    }
    if (x < 0 || y < 0 || w < 0 || h < 0 || original.width < 0 || original.height < 0) {
        return false;
    }
    // A rotated image occupies its rect turned by 90 degrees.
    const double spanX = rotated ? h : w;
    const double spanY = rotated ? w : h;
    return static_cast<double>(x) + spanX <= texture->getPixelsWide() &&
           static_cast<double>(y) + spanY <= texture->getPixelsHigh();
}

// The sheet's property list, owned by the caller; null when unreadable.
// *version is what its file was when read.
static CCDictionary* readSheet(const char* plist, CCFileVersion* version)
{
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    *version = CCFileVersion(fullPath);
    CCDictionary* dict = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    if (!dict) {
        CCFileUtils::sharedFileUtils()->notifyMissingFile("sprite sheet", plist, fullPath);
    }
    return dict;
}

// ---------------------------------------------------------------------------
// The cache

static CCSpriteFrameCache* s_pSharedSpriteFrameCache = nullptr;

CCSpriteFrameCache::CCSpriteFrameCache()
    : m_pSpriteFrames(new CCDictionary())
    , m_pSpriteFramesAliases(new CCDictionary())
    , m_pLoadedFileNames(new std::map<std::string, LoadedSheet>())
{
}

CCSpriteFrameCache::~CCSpriteFrameCache()
{
    removeSpriteFrames();
    CC_SAFE_RELEASE(m_pSpriteFrames);
    CC_SAFE_RELEASE(m_pSpriteFramesAliases);
    delete m_pLoadedFileNames;
}

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache()
{
    if (!s_pSharedSpriteFrameCache) {
        s_pSharedSpriteFrameCache = new CCSpriteFrameCache();
    }
    return s_pSharedSpriteFrameCache;
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache()
{
    CC_SAFE_RELEASE_NULL(s_pSharedSpriteFrameCache);
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(CCDictionary* dictionary, CCTexture2D* texture,
                                                       const char* plist)
{
    if (!dictionary || !texture) {
        return;
    }
    CCDictionary* metadata = dictionaryAt(dictionary, "metadata");
    CCDictionary* frames = dictionaryAt(dictionary, "frames");
    const int format = metadata ? intAt(metadata, "format") : 0;
    if (format < 0 || format > 3 || !frames) {
        CCLog("sprite sheet %s: unsupported format %d or no frames", plist ? plist : "", format);
        return;
    }

    CCSpriteFrame_ObjectListener* sheet = new CCSpriteFrame_ObjectListener(texture, plist);
    CCScopeExit letGoOfSheet([sheet] { sheet->release(); });

    CCDictElement* element = nullptr;
    CCDICT_FOREACH(frames, element)
    {
        CCDictionary* frameDict = dynamic_cast<CCDictionary*>(element->getObject());
        const std::string& name = element->getKey();
        if (!frameDict || m_pSpriteFrames->objectForKey(name)) {
            continue;
        }

        CCRect rect;
        bool rotated = false;
        CCPoint offset;
        CCSize original;
        CCArray* aliases = nullptr;
        switch (format) {
        case 0:
            rect = CCRect(floatAt(frameDict, "x"), floatAt(frameDict, "y"), floatAt(frameDict, "width"),
                          floatAt(frameDict, "height"));
            offset = CCPoint(floatAt(frameDict, "offsetX"), floatAt(frameDict, "offsetY"));
            // In long: the absolute value of INT_MIN does not fit an int.
            original = CCSize(static_cast<float>(labs(static_cast<long>(intAt(frameDict, "originalWidth")))),
                              static_cast<float>(labs(static_cast<long>(intAt(frameDict, "originalHeight")))));
            break;
        case 1:
        case 2:
            rect = CCRectFromString(textAt(frameDict, "frame"));
            rotated = format == 2 && boolAt(frameDict, "rotated");
            offset = CCPointFromString(textAt(frameDict, "offset"));
            original = CCSizeFromString(textAt(frameDict, "sourceSize"));
            break;
        default: {
            CCSize spriteSize = CCSizeFromString(textAt(frameDict, "spriteSize"));
            CCRect textureRect = CCRectFromString(textAt(frameDict, "textureRect"));
            rect = CCRect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
            rotated = boolAt(frameDict, "textureRotated");
            offset = CCPointFromString(textAt(frameDict, "spriteOffset"));
            original = CCSizeFromString(textAt(frameDict, "spriteSourceSize"));
            aliases = dynamic_cast<CCArray*>(frameDict->objectForKey("aliases"));
            break;
        }
        }

        if (!frameFitsTexture(rect, rotated, offset, original, texture)) {
            CCLog("sprite sheet %s: frame %s skipped, its rect does not fit the texture", plist ? plist : "",
                  name.c_str());
            continue;
        }

        if (aliases) {
            CCObject* alias = nullptr;
            CCARRAY_FOREACH(aliases, alias)
            {
                CCString* aliasName = dynamic_cast<CCString*>(alias);
                if (aliasName) {
                    m_pSpriteFramesAliases->setObject(CCString::create(name), aliasName->text);
                }
            }
        }

        CCSpriteFrame* frame = new CCSpriteFrame();
        // The cache is then the only holder: the frame rests and gives the
        // texture back.
        CCScopeExit letGo([frame] { frame->release(); });
        frame->initWithTexture(texture, rect, rotated, offset, original);
        m_pSpriteFrames->setObject(frame, name);
        frame->getListeners()->addListener(sheet);
        sheet->addSpriteFrameName(name);
    }

    // Loaded once every frame is in: a sheet refused memory midway is read
    // again at its next naming, which adds the frames it lacks.
    if (plist) {
        m_pLoadedFileNames->emplace(plist, LoadedSheet());
    }
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, CCTexture2D* texture)
{
    if (!plist || !texture) {
        return;
    }
    forgetChangedSheet(plist);
    CCFileVersion list;
    CCDictionary* dict = readSheet(plist, &list);
    if (!dict) {
        return;
    }
    CCScopeExit letGo([dict] { dict->release(); });
    // (what may be refused memory before the sheet counts as loaded)
    LoadedSheet read{ list, std::string(), CCFileVersion() };
    const std::string key(plist);
    addSpriteFramesWithDictionary(dict, texture, plist);
    auto loaded = m_pLoadedFileNames->find(key);
    if (loaded != m_pLoadedFileNames->end()) {
        loaded->second = std::move(read);
    }
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist, const char* textureFileName)
{
    if (!plist || !textureFileName) {
        return;
    }
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(textureFileName);
    if (texture) {
        addSpriteFramesWithFile(plist, texture);
    }
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const char* plist)
{
    if (!plist || !*plist) {
        return;
    }
    forgetChangedSheet(plist);
    if (isLoadedFile(plist)) {
        return;
    }
    // A sheet that does not load (not there, unsound, its picture missing)
    // is tried once in a making, however many of its parts name it.
    static const char* const kSheetTried = "a sprite sheet tried";
    if (CCCostBudget::noted(kSheetTried, plist)) {
        return;
    }
    CCCostBudget::note(kSheetTried, plist);
    CCFileVersion list;
    CCDictionary* dict = readSheet(plist, &list);
    if (!dict) {
        return;
    }
    CCScopeExit letGo([dict] { dict->release(); });

    std::string texturePath;
    const char* textureName = textAt(dictionaryAt(dict, "metadata"), "textureFileName");
    if (*textureName) {
        texturePath = CCFileUtils::sharedFileUtils()->fullPathFromRelativeFile(textureName, plist);
    } else {
        // The sheet's name with its extension replaced; a dot in a folder
        // name is not an extension.
        texturePath = plist;
        size_t dot = texturePath.rfind('.');
        size_t slash = texturePath.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            texturePath.erase(dot);
        }
        texturePath += ".png";
    }

    const CCFileVersion picture(CCFileUtils::sharedFileUtils()->fullPathForFilename(texturePath.c_str()));
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePath.c_str());
    if (texture) {
        // (what may be refused memory before the sheet counts as loaded)
        LoadedSheet read{ list, texturePath, picture };
        const std::string key(plist);
        addSpriteFramesWithDictionary(dict, texture, plist);
        auto loaded = m_pLoadedFileNames->find(key);
        if (loaded != m_pLoadedFileNames->end()) {
            loaded->second = std::move(read);
        }
    }
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const char* name)
{
    if (frame && name) {
        m_pSpriteFrames->setObject(frame, name);
    }
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const char* name)
{
    if (!name) {
        return nullptr;
    }
    CCSpriteFrame* frame = static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(name));
    if (!frame) {
        CCString* target = dynamic_cast<CCString*>(m_pSpriteFramesAliases->objectForKey(name));
        if (target) {
            frame = static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(target->text));
        }
    }
    if (!frame) {
        // a misspelt name leaves a sprite unmade or a frame unchanged
        CCFileUtils::notifyMissing("sprite frame", name);
        return nullptr;
    }
    frame->retain();
    frame->autorelease();
    return frame;
}

void CCSpriteFrameCache::removeSpriteFrameByName(const char* name)
{
    if (!name) {
        return;
    }
    CCString* target = dynamic_cast<CCString*>(m_pSpriteFramesAliases->objectForKey(name));
    const std::string frameName = target ? target->text : std::string(name);

    CCSpriteFrame* frame = static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(frameName));
    if (frame) {
        detachFromSheet(frame, frameName);
        m_pSpriteFrames->removeObjectForKey(frameName);
    }
    if (target) {
        m_pSpriteFramesAliases->removeObjectForKey(name);
    }
}

// A frame leaving the cache but kept elsewhere leaves the sheet's lifetime
// rules too: otherwise its holder's last reference would count as "only the
// cache holds it" and the frame would give its texture away while in use.
void CCSpriteFrameCache::detachFromSheet(CCSpriteFrame* frame, const std::string& frameName)
{
    CCObjectListener* sheet = frame->getListeners()->getListenerTypeOf(CCSpriteFrame_ObjectListener::typeName());
    if (sheet) {
        static_cast<CCSpriteFrame_ObjectListener*>(sheet)->removeSpriteFrameName(frameName);
        if (frame->retainCount() > 1) {
            frame->getListeners()->removeListener(sheet);
        }
    }
}

void CCSpriteFrameCache::removeFramesWhere(const std::function<bool(CCSpriteFrame*)>& chosen)
{
    // Keys first: removing a frame may run listeners that change the cache.
    std::vector<std::string> keys;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pSpriteFrames, element)
    {
        if (chosen(static_cast<CCSpriteFrame*>(element->getObject()))) {
            keys.push_back(element->getKey());
        }
    }
    for (const std::string& key : keys) {
        CCSpriteFrame* frame = static_cast<CCSpriteFrame*>(m_pSpriteFrames->objectForKey(key));
        if (frame) {
            detachFromSheet(frame, key);
            m_pSpriteFrames->removeObjectForKey(key);
        }
    }
}

void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture, const char* plist)
{
    removeFramesWhere([texture](CCSpriteFrame* frame) { return frame->getTexture() == texture; });
    if (plist) {
        removeLoadFileName(plist);
    }
}

void CCSpriteFrameCache::removeSpriteFrames()
{
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pSpriteFrames, element)
    {
        CCObject* frame = element->getObject();
        if (frame->retainCount() > 1) {
            frame->removeListeners();
        }
    }
    // A frame let go may free the last holder of a texture, whose sheet then
    // removes frames by name: that must find a dictionary not being walked.
    CCDictionary* frames = m_pSpriteFrames;
    m_pSpriteFrames = new CCDictionary();
    frames->release();
    m_pSpriteFramesAliases->removeAllObjects();
    m_pLoadedFileNames->clear();
}

void CCSpriteFrameCache::removeUnusedSpriteFrames()
{
}

void CCSpriteFrameCache::removeSpriteFramesFromFile(const char* plist)
{
}

void CCSpriteFrameCache::removeLoadFileName(const char* plist)
{
    if (plist) {
        m_pLoadedFileNames->erase(plist);
    }
}

void CCSpriteFrameCache::internalRemoveSpriteFrameByName(const char* name)
{
    if (name) {
        m_pSpriteFrames->removeObjectForKey(name);
    }
}

bool CCSpriteFrameCache::isLoadedFile(const char* plist) const
{
    return plist && isCurrentSheet(plist);
}

bool CCSpriteFrameCache::isCurrentSheet(const char* plist) const
{
    auto loaded = m_pLoadedFileNames->find(plist);
    if (loaded == m_pLoadedFileNames->end()) {
        return false;
    }
    LoadedSheet& sheet = loaded->second;
    if (!sheet.list.taken()) {
        return true;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    return sheet.list.isCurrent(files->fullPathForFilename(plist)) &&
           (sheet.pictureName.empty() ||
            sheet.picture.isCurrent(files->fullPathForFilename(sheet.pictureName.c_str())));
}

void CCSpriteFrameCache::forgetChangedSheet(const char* plist)
{
    if (!m_pLoadedFileNames->count(plist) || isCurrentSheet(plist)) {
        return;
    }
    removeFramesWhere([plist](CCSpriteFrame* frame) {
        CCObjectListener* sheet = frame->getListeners()->getListenerTypeOf(CCSpriteFrame_ObjectListener::typeName());
        return sheet && static_cast<CCSpriteFrame_ObjectListener*>(sheet)->getPlist() == plist;
    });
    removeLoadFileName(plist);
}

NS_CC_END
