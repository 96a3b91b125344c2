#ifndef STAGE2D_TESTS_SPRITE_NODES_ANIMATIONTESTSUPPORT_H
#define STAGE2D_TESTS_SPRITE_NODES_ANIMATIONTESTSUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "actions/CCActionManager.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSprite.h"
#include "stage2d/sprite_nodes/SpriteSheetTestSupport.h"

namespace stage2d {
namespace test {

// A sprite that logs which of the fixture's frames it was given, in order
// (-1 for any other frame, -2 for null).
class RecordingSprite : public CCSprite {
public:
    static RecordingSprite* create(CCSpriteFrame* frame)
    {
        RecordingSprite* sprite = new RecordingSprite();
        sprite->initWithSpriteFrame(frame);
        sprite->autorelease();
        sprite->shown.clear();
        return sprite;
    }

    void setDisplayFrame(CCSpriteFrame* frame) override
    {
        shown.push_back(indexOf(frame));
        CCSprite::setDisplayFrame(frame);
    }

    // Frames of the fixture are 8 x 8 cells in the top row of its texture.
    static int indexOf(CCSpriteFrame* frame)
    {
        if (!frame) {
            return -2;
        }
        const CCRect& r = frame->getRectInPixels();
        if (r.origin.y != 0 || r.size.width != 8 || r.size.height != 8) {
            return -1;
        }
        return static_cast<int>(r.origin.x / 8);
    }

    // The fixture frame the sprite's rect shows now.
    int current() const
    {
        const CCRect& r = getTextureRect();
        return r.size.width == 8 && r.origin.y == 0 ? static_cast<int>(r.origin.x / 8) : -1;
    }

    std::vector<int> shown;
};

// Sprite-frame tests with four frames "f0" to "f3" of one 64 x 64 texture
// in the frame cache, and the animation cache emptied afterwards.
class AnimationTest : public SpriteFrameTest {
protected:
    void SetUp() override
    {
        SpriteFrameTest::SetUp();
        m_pTexture = texture("anim-sheet.png");
        for (int i = 0; i < 4; ++i) {
            m_pFrames->addSpriteFrame(CCSpriteFrame::createWithTexture(m_pTexture, CCRect(8.0f * i, 0, 8, 8)),
                                      ("f" + std::to_string(i)).c_str());
        }
        m_pCache = CCAnimationCache::sharedAnimationCache();
    }

    void TearDown() override
    {
        CCDirector::sharedDirector()->getActionManager()->removeAllActions();
        drainPool();
        CCAnimationCache::purgeSharedAnimationCache();
        SpriteFrameTest::TearDown();
    }

    CCSpriteFrame* frame(int i) { return stored(("f" + std::to_string(i)).c_str()); }

    // An animation of the fixture's frames with the given units each.
    CCAnimation* animation(std::initializer_list<float> units, float delayPerUnit, unsigned int loops = 1)
    {
        CCArray* frames = CCArray::create();
        int i = 0;
        for (float u : units) {
            CCAnimationFrame* f = new CCAnimationFrame();
            f->initWithSpriteFrame(frame(i++ % 4), u, nullptr);
            frames->addObject(f);
            f->release();
        }
        return CCAnimation::create(frames, delayPerUnit, loops);
    }

    // A sprite showing a frame of its own (index -1 for the recorder).
    RecordingSprite* sprite()
    {
        return RecordingSprite::create(CCSpriteFrame::createWithTexture(m_pTexture, CCRect(0, 32, 16, 16)));
    }

    // The fixture frame indices of an animation, in order.
    static std::vector<int> indices(CCAnimation* animation)
    {
        std::vector<int> out;
        CCArray* frames = animation->getFrames();
        for (unsigned int i = 0; i < frames->count(); ++i) {
            out.push_back(RecordingSprite::indexOf(
                static_cast<CCAnimationFrame*>(frames->objectAtIndex(i))->getSpriteFrame()));
        }
        return out;
    }

    CCTexture2D* m_pTexture = nullptr;
    CCAnimationCache* m_pCache = nullptr;
};

} // namespace test
} // namespace stage2d

#endif
