#ifndef STAGE2D_TESTS_SPRITE_NODES_SPRITESHEETTESTSUPPORT_H
#define STAGE2D_TESTS_SPRITE_NODES_SPRITESHEETTESTSUPPORT_H

#include <initializer_list>
#include <string>
#include <utility>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "stage2d/textures/TextureTestSupport.h"

namespace stage2d {
namespace test {

// Property-list values as the reader makes them (autoreleased): strings,
// dictionaries and arrays.
inline CCString* S(const std::string& text)
{
    return CCString::create(text);
}

inline CCDictionary* D(std::initializer_list<std::pair<const char*, CCObject*>> entries)
{
    CCDictionary* dict = CCDictionary::create();
    for (const auto& entry : entries) {
        dict->setObject(entry.second, entry.first);
    }
    return dict;
}

inline CCArray* A(std::initializer_list<const char*> texts)
{
    CCArray* array = CCArray::create();
    for (const char* text : texts) {
        array->addObject(S(text));
    }
    return array;
}

// A sheet dictionary of the given format holding the frames.
inline CCDictionary* sheet(int format, CCDictionary* frames)
{
    return D({ { "metadata", D({ { "format", S(std::to_string(format)) } }) }, { "frames", frames } });
}

// A format-1 frame entry.
inline CCDictionary* frame1(const char* rect, const char* offset = "{0,0}", const char* sourceSize = "{8,8}")
{
    return D({ { "frame", S(rect) }, { "offset", S(offset) }, { "sourceSize", S(sourceSize) } });
}

// Texture tests with the sprite-frame cache emptied before the texture
// cache goes.
class SpriteFrameTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        m_pFrames = CCSpriteFrameCache::sharedSpriteFrameCache();
        m_pTextures = CCTextureCache::sharedTextureCache();
    }

    void TearDown() override
    {
        drainPool();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        TextureTest::TearDown();
    }

    // A cached RGBA texture under key, autoreleased as a loader leaves it.
    CCTexture2D* texture(const char* key, int w = 64, int h = 64)
    {
        TestImage* image = solidImage(w, h, 255, 255, 255);
        CCTexture2D* t = m_pTextures->addUIImage(image, key);
        image->release();
        return t;
    }

    // Whether the texture cache keeps the key in its trash.
    bool trashed(const std::string& key) const
    {
        for (const CCTextureCache::TrashItem& item : m_pTextures->getTrash()) {
            if (item.name == key) {
                return true;
            }
        }
        return false;
    }

    // The frame under name, without the retain of spriteFrameByName.
    CCSpriteFrame* stored(const char* name) const
    {
        return static_cast<CCSpriteFrame*>(m_pFrames->getSpriteFrames()->objectForKey(name));
    }

    CCSpriteFrameCache* m_pFrames = nullptr;
    CCTextureCache* m_pTextures = nullptr;
};

} // namespace test
} // namespace stage2d

#endif
