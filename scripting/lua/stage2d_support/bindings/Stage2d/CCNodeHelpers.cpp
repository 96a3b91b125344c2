/*
 * Free functions that give nodes and sprites extra operations, taking the object as first argument
 * and accepting null for it. Conversions between two nodes go through CCNode_nodeToOtherTransform,
 * where a null node stands for world space. Reparenting and copying a placement feed that
 * transform to applyPRS, which turns it back into position, rotation and scale. The image setters
 * share frameOfFile, and images, sheet frames and the gray shader come from the engine's shared
 * caches, so later calls reuse what is loaded.
 */
#include "CCNodeHelpers.h"

#include <cmath>
#include <cstdio>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "actions/CCActionInterval.h"
#include "actions/CCAnimate.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccShaders.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCPointExtension.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

static const char* kShaderGray = "ShaderPositionTextureColorGray";

// Degrees counterclockwise from the x axis, from -180 to 180: (0, 1) gives 90 and (0, -1) gives
// -90. Node rotation turns the other way, so negate the result before passing it to setRotation.
float CCPoint_toAngle(CCPoint* v)
{
    if (!v) {
        return 0;
    }
    return static_cast<float>(atan2(static_cast<double>(v->y), static_cast<double>(v->x)) * 57.295780181884766);
}

CCNode* CCNode_getChildAt(CCNode* node, unsigned int index)
{
    CCArray* children = node ? node->getChildren() : nullptr;
    // The array can be null for a node that never had a child. The index is unsigned, so a
    // script's -1 arrives as a huge value and fails this test too.
    if (!children || index >= children->count()) {
        return nullptr;
    }
    return static_cast<CCNode*>(children->objectAtIndex(index));
}

CCNode* CCNode_getFirstChild(CCNode* node)
{
    return CCNode_getChildAt(node, 0);
}

CCNode* CCNode_getLastChild(CCNode* node)
{
    CCArray* children = node ? node->getChildren() : nullptr;
    return children ? static_cast<CCNode*>(children->lastObject()) : nullptr;
}

// A node without a parent is its own root, so the result need not be a running scene.
CCNode* CCNode_getRoot(CCNode* node)
{
    while (node && node->getParent()) {
        node = node->getParent();
    }
    return node;
}

// Maps points of node's space into other's space by way of the world; null on either side means
// the world itself, and two nulls give the identity. With unrotated, unscaled nodes whose origins
// lie at world (100, 50) and (30, 20), node's origin maps to (70, 30).
CCAffineTransform CCNode_nodeToOtherTransform(CCNode* node, CCNode* other)
{
    if (!node) {
        return other ? other->worldToNodeTransform() : CCAffineTransformMakeIdentity();
    }
    CCAffineTransform t = node->nodeToWorldTransform();
    if (other) {
        // The order matters: Concat applies its first argument first, so a point goes to the world
        // and only then into other.
        t = CCAffineTransformConcat(t, other->worldToNodeTransform());
    }
    return t;
}

CCPoint CCNode_getPointPosition(CCNode* node)
{
    return node ? node->getPosition() : CCPointZero;
}

CCPoint CCNode_parentToNodeSpace(CCNode* node, const CCPoint& point)
{
    return node ? CCPointApplyAffineTransform(point, node->parentToNodeTransform()) : point;
}

// Measured from the node's anchor instead of its lower left corner. For a 40x20 node with a
// centred anchor placed at (100, 100), the parent's point (100, 100) is (20, 10) in node space and
// (0, 0) here.
CCPoint CCNode_parentToNodeSpaceAR(CCNode* node, const CCPoint& point)
{
    if (!node) {
        return point;
    }
    return ccpSub(CCNode_parentToNodeSpace(node, point), node->getAnchorPointInPoints());
}

CCPoint CCNode_nodeToParentSpace(CCNode* node, const CCPoint& point)
{
    return node ? CCPointApplyAffineTransform(point, node->nodeToParentTransform()) : point;
}

// Only the result is measured from an anchor, the parent's; the point passed in still counts from
// the node's lower left corner.
CCPoint CCNode_nodeToParentSpaceAR(CCNode* node, const CCPoint& point)
{
    CCPoint result = CCNode_nodeToParentSpace(node, point);
    CCNode* parent = node ? node->getParent() : nullptr;
    return parent ? ccpSub(result, parent->getAnchorPointInPoints()) : result;
}

// World space has no anchor: measured from other's anchor when there is one.
static CCPoint fromAnchorOf(CCNode* other, const CCPoint& point)
{
    return other ? ccpSub(point, other->getAnchorPointInPoints()) : point;
}

CCPoint CCNode_convertToOtherSpace(CCNode* node, CCNode* other, const CCPoint& point)
{
    return CCPointApplyAffineTransform(point, CCNode_nodeToOtherTransform(node, other));
}

CCPoint CCNode_convertToOtherSpaceAR(CCNode* node, CCNode* other, const CCPoint& point)
{
    return fromAnchorOf(other, CCNode_convertToOtherSpace(node, other, point));
}

// Where the node's anchor point lands in other's space. A null node has no anchor to start from,
// hence zero rather than a conversion from the world.
CCPoint CCNode_getPositionAtOtherSpace(CCNode* node, CCNode* other)
{
    if (!node) {
        return CCPointZero;
    }
    return CCPointApplyAffineTransform(node->getAnchorPointInPoints(), CCNode_nodeToOtherTransform(node, other));
}

CCPoint CCNode_getPositionAtOtherSpaceAR(CCNode* node, CCNode* other)
{
    return fromAnchorOf(other, CCNode_getPositionAtOtherSpace(node, other));
}

CCPoint CCNode_getPositionRelativeTo(CCNode* node, CCNode* other)
{
    return CCNode_getPositionAtOtherSpaceAR(node, other);
}

// Position, rotation and scale that make `source` (its anchor and x axis)
// look the same in the space that `t` maps into.
static void applyPRS(CCNode* target, CCNode* source, const CCAffineTransform& t, bool position, bool rotation,
                     bool scale)
{
    // Source and target may be the same node: the transform was computed before the call, so the
    // setters below cannot disturb it.
    CCPoint a = source->getAnchorPointInPoints();
    CCPoint p = CCPointApplyAffineTransform(a, t);
    if (position) {
        target->setPosition(p);
    }
    if (rotation || scale) {
        // A second point one unit along the source's x axis shows what the transform does to
        // direction and length. If it turns by 90 degrees counterclockwise and doubles, q - p is
        // (0, 2), giving rotation -90 and scale 2.
        CCPoint q = CCPointApplyAffineTransform(ccpAdd(a, ccp(1, 0)), t);
        if (rotation) {
            // engine rotation turns clockwise
            target->setRotation(ccpToAngle(ccpSub(q, p)) * -57.29578f);
        }
        if (scale) {
            // One length serves both axes, so a differing y scale, a skew or a mirroring in the
            // transform is not carried over.
            target->setScale(ccpDistance(p, q));
        }
    }
}

void CCNode_changeParentTo(CCNode* node, CCNode* parent, bool position, bool rotation, bool scale)
{
    if (!node) {
        return;
    }
    // Checked before anything is changed, so a refused call leaves the node where it was, with its
    // old placement.
    for (CCNode* ancestor = parent; ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == node) {
            return; // it cannot hold itself
        }
    }
    // survives its removal until the end of the frame
    node->retain();
    node->autorelease();

    if (position || rotation || scale) {
        // Must run while the node still hangs under its old parent, since the world transform is
        // built from the chain of parents. With a null parent the placement is converted to world
        // space.
        applyPRS(node, node, CCNode_nodeToOtherTransform(node, parent), position, rotation, scale);
    }
    if (!parent) {
        node->removeFromParentAndCleanup(false);
        return;
    }
    // the node's exit handler may let the new parent go, give the node
    // another parent, or put the new parent under the node
    CCObjectHold holdParent(parent);
    // Passing false keeps the node's actions and schedules, which a cleanup would drop.
    node->removeFromParentAndCleanup(false);
    if (node->getParent()) {
        return;
    }
    for (CCNode* ancestor = parent; ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == node) {
            return;
        }
    }
    parent->addChild(node);
}

// The flags choose how each property is taken, not whether. True matches what is seen in the
// world, false copies the raw local value. With other at (10, 0) under a parent at (100, 0), and
// node's parent at (40, 0), position becomes (70, 0) when true and (10, 0) when false.
void CCNode_copyPRSFrom(CCNode* node, CCNode* other, bool position, bool rotation, bool scale)
{
    if (!node || !other) {
        return;
    }
    if (position || rotation || scale) {
        applyPRS(node, other, CCNode_nodeToOtherTransform(other, node->getParent()), position, rotation, scale);
    }
    if (!position) {
        node->setPosition(other->getPosition());
    }
    if (!rotation) {
        node->setRotation(other->getRotation());
    }
    if (!scale) {
        node->setScale(other->getScale());
    }
}

// The frame of a rect of an image file, or null when the image does not load
// (`loaded` tells which).
static CCSpriteFrame* frameOfFile(const std::string& file, const CCRect* rect, bool* loaded)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file.c_str());
    *loaded = texture != nullptr;
    if (!texture) {
        return nullptr;
    }
    // Content size is in points, as is a rect given by the caller, not in texture pixels.
    CCRect whole(0, 0, texture->getContentSize().width, texture->getContentSize().height);
    return CCSpriteFrame::createWithTexture(texture, rect ? *rect : whole);
}

static void setSpriteFrameFromFile(CCSprite* sprite, const std::string& file, const CCRect* rect)
{
    if (!sprite) {
        return;
    }
    bool loaded = false;
    CCSpriteFrame* frame = frameOfFile(file, rect, &loaded);
    if (loaded && !frame) {
        return;
    }
    sprite->setDisplayFrame(frame);
}

void CCSprite_setDisplayFrameWithFile(CCSprite* sprite, const std::string& file)
{
    setSpriteFrameFromFile(sprite, file, nullptr);
}

void CCSprite_setDisplayFrameWithFile(CCSprite* sprite, const std::string& file, const CCRect& rect)
{
    setSpriteFrameFromFile(sprite, file, &rect);
}

// Frames are numbered from 00 with at least two digits: prefix "run_" and count 3 give run_00 to
// run_02, with ".png" added only when no sheet is named. The sprite's running actions are not
// stopped first. A caller that keeps the returned action beyond its run must retain it.
CCAction* CCSprite_playAnimation(CCSprite* sprite, const std::string& sheet, const std::string& prefix,
                                 unsigned int count, int loops, float delay)
{
    if (!sprite) {
        return nullptr;
    }
    CCAnimation* animation = CCAnimation::create();
    animation->setDelayPerUnit(delay);
    animation->setRestoreOriginalFrame(true);

    char name[260];
    if (sheet.empty()) {
        for (unsigned int i = 0; i < count; ++i) {
            snprintf(name, sizeof(name), "%s%02u.png", prefix.c_str(), i);
            animation->addSpriteFrameWithFileName(name);
        }
    } else {
        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        cache->addSpriteFramesWithFile(sheet.c_str());
        for (unsigned int i = 0; i < count; ++i) {
            snprintf(name, sizeof(name), "%s%02u", prefix.c_str(), i);
            CCSpriteFrame* frame = cache->spriteFrameByName(name);
            // A name absent from the sheet is skipped, which makes the animation shorter instead
            // of leaving a gap.
            if (frame) {
                animation->addSpriteFrame(frame);
            }
        }
    }

    CCAction* action;
    // A negative count repeats a single pass for ever. Loops are set before CCAnimate is created
    // because it takes its duration from them: 3 frames at 0.1 s with 2 loops last 0.6 s.
    if (loops < 0) {
        animation->setLoops(1);
        action = CCRepeatForever::create(CCAnimate::create(animation));
    } else {
        animation->setLoops(static_cast<unsigned int>(loops));
        action = CCAnimate::create(animation);
    }
    return sprite->runAction(action);
}

void CCSprite_shaderNormal(CCSprite* sprite)
{
    if (sprite) {
        sprite->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    }
}

// The program is built on first use and then shared through the cache. If compiling or linking
// fails, nothing is cached and the sprite keeps its current shader.
void CCSprite_shaderGray(CCSprite* sprite)
{
    if (!sprite) {
        return;
    }
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* program = cache->programForKey(kShaderGray);
    if (!program) {
        program = new CCGLProgram();
        if (!program->initWithVertexShaderByteArray(ccPositionTextureColor_vert, ccPositionTextureColorGray_frag)) {
            program->release();
            return;
        }
        // Attribute locations take effect only at link time, so they are bound before it; uniform
        // locations exist only afterwards, so updateUniforms follows it.
        program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
        program->addAttribute(kCCAttributeNameColor, kCCAttribLocationColor);
        program->addAttribute(kCCAttributeNameTexCoord, kCCAttribLocationTexCoords);
        if (!program->link()) {
            program->release();
            return;
        }
        program->updateUniforms();
        cache->addProgram(program, kShaderGray);
        // The cache holds its own reference, so dropping the one from new leaves the program alive
        // for the call below.
        program->release();
    }
    sprite->setShaderProgram(program);
}

namespace extension {

// Any null frame, whether the image failed to load or the frame could not be made, leaves the
// sprite as it was.
static void setScale9FrameFromFile(CCScale9Sprite* sprite, const std::string& file, const CCRect* rect)
{
    if (!sprite) {
        return;
    }
    bool loaded = false;
    CCSpriteFrame* frame = frameOfFile(file, rect, &loaded);
    if (frame) {
        sprite->setSpriteFrame(frame);
    }
}

void CCScale9Sprite_setDisplayFrameWithFile(CCScale9Sprite* sprite, const std::string& file)
{
    setScale9FrameFromFile(sprite, file, nullptr);
}

void CCScale9Sprite_setDisplayFrameWithFile(CCScale9Sprite* sprite, const std::string& file, const CCRect& rect)
{
    setScale9FrameFromFile(sprite, file, &rect);
}

} // namespace extension

NS_CC_END
