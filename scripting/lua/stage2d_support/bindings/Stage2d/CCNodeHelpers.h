#ifndef STAGE2D_LUA_CCNODEHELPERS_H
#define STAGE2D_LUA_CCNODEHELPERS_H

// Node and sprite operations the engine classes lack, for scripts: each is a
// method of its first argument's class, named without the class prefix
// (CCNode_changeParentTo is node:changeParentTo). A null "other" node stands
// for world space throughout.

#include <string>

#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCAction;
class CCNode;
class CCSprite;

// Degrees counter-clockwise from the x axis, -180 to 180.
float CC_DLL CCPoint_toAngle(CCPoint* v);

// Null past the last child or without children.
CCNode* CC_DLL CCNode_getChildAt(CCNode* node, unsigned int index);
CCNode* CC_DLL CCNode_getFirstChild(CCNode* node);
CCNode* CC_DLL CCNode_getLastChild(CCNode* node);
// The topmost ancestor; the node itself without a parent.
CCNode* CC_DLL CCNode_getRoot(CCNode* node);

// Maps the node's space into other's space.
CCAffineTransform CC_DLL CCNode_nodeToOtherTransform(CCNode* node, CCNode* other);
CCPoint CC_DLL CCNode_getPointPosition(CCNode* node);
CCPoint CC_DLL CCNode_parentToNodeSpace(CCNode* node, const CCPoint& point);
// "AR" results are measured from the anchor point of the target space's node.
CCPoint CC_DLL CCNode_parentToNodeSpaceAR(CCNode* node, const CCPoint& point);
CCPoint CC_DLL CCNode_nodeToParentSpace(CCNode* node, const CCPoint& point);
CCPoint CC_DLL CCNode_nodeToParentSpaceAR(CCNode* node, const CCPoint& point);
CCPoint CC_DLL CCNode_convertToOtherSpace(CCNode* node, CCNode* other, const CCPoint& point);
CCPoint CC_DLL CCNode_convertToOtherSpaceAR(CCNode* node, CCNode* other, const CCPoint& point);
// Where the node's position lies in other's space.
CCPoint CC_DLL CCNode_getPositionAtOtherSpace(CCNode* node, CCNode* other);
CCPoint CC_DLL CCNode_getPositionAtOtherSpaceAR(CCNode* node, CCNode* other);
CCPoint CC_DLL CCNode_getPositionRelativeTo(CCNode* node, CCNode* other);

// Moves the node under a new parent (null: only detaches it) without
// stopping its actions; each flag keeps that value as seen on screen. A move
// under the node itself or one of its descendants is refused and changes
// nothing.
void CC_DLL CCNode_changeParentTo(CCNode* node, CCNode* parent, bool position, bool rotation, bool scale);
// Each flagged value is set so that the node looks like other on screen;
// each clear one copies other's local value. Nothing for a null other.
void CC_DLL CCNode_copyPRSFrom(CCNode* node, CCNode* other, bool position, bool rotation, bool scale);

// Shows the whole image file (or a rect of it); a file that does not load
// leaves the sprite without texture.
void CC_DLL CCSprite_setDisplayFrameWithFile(CCSprite* sprite, const std::string& file);
void CC_DLL CCSprite_setDisplayFrameWithFile(CCSprite* sprite, const std::string& file, const CCRect& rect);
// Runs the frames "<prefix>00" ... of a sheet, or the files
// "<prefix>00.png" ... without one; loops < 0 repeats for ever.
CCAction* CC_DLL CCSprite_playAnimation(CCSprite* sprite, const std::string& sheet, const std::string& prefix,
                                        unsigned int count, int loops, float delay);
void CC_DLL CCSprite_shaderNormal(CCSprite* sprite);
// The grey program is built once and kept in the shader cache.
void CC_DLL CCSprite_shaderGray(CCSprite* sprite);

namespace extension {

class CCScale9Sprite;

// As the sprite forms; a file that does not load changes nothing.
void CC_DLL CCScale9Sprite_setDisplayFrameWithFile(CCScale9Sprite* sprite, const std::string& file);
void CC_DLL CCScale9Sprite_setDisplayFrameWithFile(CCScale9Sprite* sprite, const std::string& file, const CCRect& rect);

} // namespace extension

NS_CC_END

#endif
