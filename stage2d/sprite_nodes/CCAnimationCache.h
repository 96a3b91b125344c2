#ifndef STAGE2D_SPRITE_NODES_CCANIMATIONCACHE_H
#define STAGE2D_SPRITE_NODES_CCANIMATIONCACHE_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCAnimation;
class CCDictionary;

// The process-wide registry of named frame animations, filled by code or
// from animation property lists (formats 1 and 2), which also name the
// sprite sheets holding the frames.
class CC_DLL CCAnimationCache : public CCObject {
public:
    CCAnimationCache();
    virtual ~CCAnimationCache();

    static CCAnimationCache* sharedAnimationCache();
    // The next sharedAnimationCache makes a new, empty cache.
    static void purgeSharedAnimationCache();

    bool init();

    // Replaces an animation stored under the same name.
    void addAnimation(CCAnimation* animation, const char* name);
    // A null name does nothing.
    void removeAnimationByName(const char* name);
    // Null when there is none; not retained.
    CCAnimation* animationByName(const char* name);

    // Reads an animation property list's root dictionary. Such files may come
    // from the network: one whose structure or values are not sound adds
    // nothing and loads none of its sheets. Frames the sprite-frame cache
    // does not know are skipped.
    void addAnimationsWithDictionary(CCDictionary* dictionary);
    // An unreadable file adds nothing.
    void addAnimationsWithFile(const char* plist);

private:
    void parseVersion1(CCDictionary* animations);
    void parseVersion2(CCDictionary* animations);

    CCDictionary* m_pAnimations;
};

NS_CC_END

#endif
