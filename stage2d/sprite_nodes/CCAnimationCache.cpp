/*
 * Keeps animations by name in one dictionary and fills it from animation property lists. A list
 * passes through three stages: soundVersion checks its structure and values, the sprite sheets it
 * names are loaded, and the parser for its format builds the animations. The parsers cast and
 * convert without looking, so they depend on the checks having run first, and they find frames by
 * name, so they depend on the sheets being loaded. The shared instance is made and initialised on
 * first use.
 */
#include "sprite_nodes/CCAnimationCache.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCCostBudget.h"

NS_CC_BEGIN

namespace {

// ---------------------------------------------------------------------------
// Checking a file before anything of it is used. Animation files may come
// from the network, so every value is read only after its kind and range
// were found sound; a single unsound value rejects the whole file.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An empty rest passes too, so a number may end the text or be followed by blanks.
bool onlySpaceFrom(const char* p)
{
    while (*p && isSpace(*p)) {
        ++p;
    }
    return *p == '\0';
}

// A finite, non-negative number that fits a float, the whole text.
bool isUnitCount(const char* text)
{
    if (!*text) {
        return true;  // absent numbers read as 0
    }
    char* end = nullptr;
    // The conversion reports a range error through errno but does not clear an older one, so it is
    // cleared beforehand.
    errno = 0;
    const double value = strtod(text, &end);
    // If end has not moved, no number was read. "0.5" and "0.5 " pass, "0.5s" fails at the s, and
    // a lone blank fails because nothing was converted.
    if (end == text || !onlySpaceFrom(end) || errno == ERANGE) {
        return false;
    }
    // strtod also reads "inf" and "nan", which the finite test turns away. 1e39 is a finite double
    // but too large for a float, so the second test rejects it.
    return std::isfinite(value) && value >= 0 && std::isfinite(static_cast<float>(value));
}

// A loop count: empty (one loop) or an integer from 0 to INT_MAX.
bool isLoopCount(const char* text)
{
    if (!*text) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    // The upper bound matters where long is wider than int: 3000000000 converts there without a
    // range error and is turned down here.
    return end != text && onlySpaceFrom(end) && errno != ERANGE && value >= 0 && value <= INT_MAX;
}

// Null when the key is absent; `ok` turns false when it holds another kind.
template <class T>
T* optionalAt(CCDictionary* dict, const char* key, bool* ok)
{
    // The flag is cleared on a wrong kind but not set to true here. The caller starts it at true
    // and can test several keys with one flag, as isSoundVersion2 does.
    CCObject* object = dict->objectForKey(key);
    if (!object) {
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
        *ok = false;
    }
    return typed;
}

bool isUnitCountAt(CCDictionary* dict, const char* key)
{
    bool ok = true;
    CCString* text = optionalAt<CCString>(dict, key, &ok);
    // An absent key passes. The flag is tested first because a value of another kind also comes
    // back as null.
    return ok && (!text || isUnitCount(text->getCString()));
}

bool isTextAt(CCDictionary* dict, const char* key)
{
    bool ok = true;
    // Only the flag matters here; any text will do, the empty one included.
    optionalAt<CCString>(dict, key, &ok);
    return ok;
}

// Whether every element of the array is a T.
template <class T>
bool allOfKind(CCArray* array)
{
    const unsigned int count = array->count();
    for (unsigned int i = 0; i < count; ++i) {
        if (!dynamic_cast<T*>(array->objectAtIndex(i))) {
            return false;
        }
    }
    // An empty array passes as well.
    return true;
}

// Format 1 has a list of frame names and a delay, and either may be absent. The kinds tested here
// are the ones parseVersion1 casts to without a check of its own.
bool isSoundVersion1(CCDictionary* description)
{
    bool ok = true;
    CCArray* names = optionalAt<CCArray>(description, "frames", &ok);
    if (!ok || (names && !allOfKind<CCString>(names))) {
        return false;
    }
    return isUnitCountAt(description, "delay");
}

// Format 2 lists its frames as dictionaries. Everything parseVersion2 casts or converts is tested
// here, down to the fields of each frame.
bool isSoundVersion2(CCDictionary* description)
{
    bool ok = true;
    CCArray* frames = optionalAt<CCArray>(description, "frames", &ok);
    CCString* loops = optionalAt<CCString>(description, "loops", &ok);
    if (!ok || !isUnitCountAt(description, "delayPerUnit") || !isTextAt(description, "restoreOriginalFrame")) {
        return false;
    }
    if (loops && !isLoopCount(loops->getCString())) {
        return false;
    }
    // A description without frames is sound; parseVersion2 passes over it.
    if (!frames) {
        return true;
    }
    if (!allOfKind<CCDictionary>(frames)) {
        return false;
    }
    // The units of one loop are summed in float: they must stay finite.
    float totalUnits = 0;
    const unsigned int count = frames->count();
    for (unsigned int i = 0; i < count; ++i) {
        CCDictionary* frame = static_cast<CCDictionary*>(frames->objectAtIndex(i));
        optionalAt<CCDictionary>(frame, "notification", &ok);
        if (!ok || !isTextAt(frame, "spriteframe") || !isUnitCountAt(frame, "delayUnits")) {
            return false;
        }
        // Each value fits a float by now, but the sum may not: two frames of 3e38 units add up to
        // infinity, and the file is rejected.
        totalUnits += frame->valueForKey("delayUnits")->floatValue();
    }
    return std::isfinite(totalUnits);
}

// The version of the file when its structure is sound, else -1. Versions
// other than 1 and 2 have their sheets loaded but add no animation, so
// their descriptions are not looked at.
int soundVersion(CCDictionary* dictionary)
{
    bool ok = true;
    CCDictionary* animations = optionalAt<CCDictionary>(dictionary, "animations", &ok);
    CCDictionary* properties = optionalAt<CCDictionary>(dictionary, "properties", &ok);
    if (!ok || !animations) {
        return -1;
    }

    // A file without properties counts as format 1.
    int version = 1;
    if (properties) {
        CCArray* sheets = optionalAt<CCArray>(properties, "spritesheets", &ok);
        if (!ok || !isTextAt(properties, "format")) {
            return -1;
        }
        if (sheets) {
            if (!allOfKind<CCString>(sheets)) {
                return -1;
            }
            const unsigned int count = sheets->count();
            for (unsigned int i = 0; i < count; ++i) {
                if (static_cast<CCString*>(sheets->objectAtIndex(i))->length() == 0) {
                    return -1;
                }
            }
        }
        // Properties without a format read as 0, which is neither of the two known formats, so
        // such a file gets its sheets loaded and no animations.
        version = properties->valueForKey("format")->intValue();
    }
    if (version != 1 && version != 2) {
        // Negative formats are turned into 0 because a negative result tells the caller that the
        // file is unsound.
        return version < 0 ? 0 : version;
    }

    CCDictElement* element = nullptr;
    CCDICT_FOREACH(animations, element)
    {
        CCDictionary* description = dynamic_cast<CCDictionary*>(element->getObject());
        if (!description) {
            return -1;
        }
        // One unsound description rejects the file, so this loop has to finish before anything is
        // added.
        if (!(version == 1 ? isSoundVersion1(description) : isSoundVersion2(description))) {
            return -1;
        }
    }
    return version;
}

}  // namespace

// ---------------------------------------------------------------------------

static CCAnimationCache* s_pSharedAnimationCache = nullptr;

CCAnimationCache::CCAnimationCache()
    : m_pAnimations(nullptr)
{
}

CCAnimationCache::~CCAnimationCache()
{
    CC_SAFE_RELEASE(m_pAnimations);
}

CCAnimationCache* CCAnimationCache::sharedAnimationCache()
{
    if (!s_pSharedAnimationCache) {
        s_pSharedAnimationCache = new CCAnimationCache();
        s_pSharedAnimationCache->init();
    }
    return s_pSharedAnimationCache;
}

void CCAnimationCache::purgeSharedAnimationCache()
{
    CC_SAFE_RELEASE_NULL(s_pSharedAnimationCache);
}

// Calling this again empties the cache: the old dictionary is released and a new one takes its
// place. The reference from new is the one the destructor gives back.
bool CCAnimationCache::init()
{
    CC_SAFE_RELEASE(m_pAnimations);
    m_pAnimations = new CCDictionary();
    return true;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const char* name)
{
    if (!animation || !name) {
        return;
    }
    // The dictionary retains the animation, so the caller may release its own reference
    // afterwards.
    m_pAnimations->setObject(animation, name);
}

void CCAnimationCache::removeAnimationByName(const char* name)
{
    if (!name) {
        return;
    }
    m_pAnimations->removeObjectForKey(name);
}

CCAnimation* CCAnimationCache::animationByName(const char* name)
{
    if (!name) {
        return nullptr;
    }
    return static_cast<CCAnimation*>(m_pAnimations->objectForKey(name));
}

// Expects descriptions that soundVersion has accepted as format 1, since the casts below are
// unchecked.
void CCAnimationCache::parseVersion1(CCDictionary* animations)
{
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();

    CCDictElement* element = nullptr;
    CCDICT_FOREACH(animations, element)
    {
        CCDictionary* description = static_cast<CCDictionary*>(element->getObject());
        CCArray* names = static_cast<CCArray*>(description->objectForKey("frames"));
        const float delay = description->valueForKey("delay")->floatValue();
        if (!names) {
            continue;
        }

        const unsigned int count = names->count();
        CCArray* frames = CCArray::createWithCapacity(count > 0 ? count : 1);
        for (unsigned int i = 0; i < count; ++i) {
            CCString* name = static_cast<CCString*>(names->objectAtIndex(i));
            CCSpriteFrame* spriteFrame = frameCache->spriteFrameByName(name->getCString());
            if (!spriteFrame) {
                // A frame the cache does not know is left out and the animation gets shorter: with
                // three of four names known and a delay of 0.5, a loop lasts 1.5 seconds.
                continue;
            }
            CCAnimationFrame* animFrame = new CCAnimationFrame();
            animFrame->initWithSpriteFrame(spriteFrame, 1, nullptr);
            frames->addObject(animFrame);
            animFrame->release();
        }

        if (frames->count() == 0) {
            // With no known frame nothing is stored, and an animation already under this name
            // stays.
            continue;
        }
        sharedAnimationCache()->addAnimation(CCAnimation::create(frames, delay, 1), element->getStrKey());
    }
}

// Expects descriptions accepted as format 2. Unlike format 1, each frame brings its own units and
// may carry a dictionary, which becomes the entry's user info.
void CCAnimationCache::parseVersion2(CCDictionary* animations)
{
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();

    CCDictElement* element = nullptr;
    CCDICT_FOREACH(animations, element)
    {
        CCDictionary* description = static_cast<CCDictionary*>(element->getObject());
        const CCString* loops = description->valueForKey("loops");
        const bool restoreOriginalFrame = description->valueForKey("restoreOriginalFrame")->boolValue();
        CCArray* frameList = static_cast<CCArray*>(description->objectForKey("frames"));
        if (!frameList) {
            continue;
        }

        const unsigned int count = frameList->count();
        CCArray* frames = CCArray::createWithCapacity(count > 0 ? count : 1);
        for (unsigned int i = 0; i < count; ++i) {
            CCDictionary* entry = static_cast<CCDictionary*>(frameList->objectAtIndex(i));
            const char* name = entry->valueForKey("spriteframe")->getCString();
            CCSpriteFrame* spriteFrame = frameCache->spriteFrameByName(name);
            if (!spriteFrame) {
                continue;
            }
            const float delayUnits = entry->valueForKey("delayUnits")->floatValue();
            CCDictionary* userInfo = static_cast<CCDictionary*>(entry->objectForKey("notification"));

            CCAnimationFrame* animFrame = new CCAnimationFrame();
            animFrame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
            frames->addObject(animFrame);
            animFrame->release();
        }

        const float delayPerUnit = description->valueForKey("delayPerUnit")->floatValue();
        // Absent or empty text means one loop. A written "0" is passed on as 0, not replaced by 1.
        const unsigned int loopCount = loops->length() > 0 ? loops->uintValue() : 1;

        CCAnimation* animation = new CCAnimation();
        animation->initWithAnimationFrames(frames, delayPerUnit, loopCount);
        animation->setRestoreOriginalFrame(restoreOriginalFrame);
        // This is also reached when none of the listed frames was known; the stored animation then
        // has no frames.
        sharedAnimationCache()->addAnimation(animation, element->getStrKey());
        // The cache holds its own reference by now, so the one from new is given back.
        animation->release();
    }
}

void CCAnimationCache::addAnimationsWithDictionary(CCDictionary* dictionary)
{
    if (!dictionary || !dictionary->objectForKey("animations")) {
        return;
    }
    // The check comes before the sheets, so a rejected file leaves the sprite-frame cache as it
    // was.
    const int version = soundVersion(dictionary);
    if (version < 0) {
        CCLog("animation file: unsound structure or values, nothing added");
        return;
    }

    CCDictionary* animations = static_cast<CCDictionary*>(dictionary->objectForKey("animations"));
    CCDictionary* properties = static_cast<CCDictionary*>(dictionary->objectForKey("properties"));
    if (properties) {
        CCArray* sheets = static_cast<CCArray*>(properties->objectForKey("spritesheets"));
        const unsigned int count = sheets ? sheets->count() : 0;
        for (unsigned int i = 0; i < count; ++i) {
            CCString* sheet = static_cast<CCString*>(sheets->objectAtIndex(i));
            // The sheets go in before the parsers run, because a frame whose sheet is not loaded
            // yet would be skipped as unknown.
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheet->getCString());
        }
    }

    switch (version) {
    case 1:
        parseVersion1(animations);
        break;
    case 2:
        parseVersion2(animations);
        break;
    default:
        break;
    }
}

void CCAnimationCache::addAnimationsWithFile(const char* plist)
{
    if (!plist) {
        return;
    }
    // The resolved path serves as the key, so different names that lead to the same file count as
    // one.
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    // Read once in a making, however many of its parts name it: what it
    // added is in the cache from then on, and a file that added nothing
    // would add nothing again.
    static const char* const kFileAdded = "an animation file added";
    if (CCCostBudget::noted(kFileAdded, fullPath)) {
        return;
    }
    // Noted before the file is read, so one that cannot be read is noted as well.
    CCCostBudget::note(kFileAdded, fullPath);
    CCDictionary* dictionary = CCDictionary::createWithContentsOfFile(fullPath.c_str());
    if (dictionary) {
        addAnimationsWithDictionary(dictionary);
    }
}

NS_CC_END
