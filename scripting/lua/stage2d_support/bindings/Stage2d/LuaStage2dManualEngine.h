#ifndef STAGE2D_LUA_LUASTAGE2DMANUALENGINE_H
#define STAGE2D_LUA_LUASTAGE2DMANUALENGINE_H

// Script functions of the engine library's nodes, images, textures and
// drawing that read the script stack themselves, and the checks the
// generated ones make before they hand script input to the engine. Included
// by the generated library.

#include "tolua++.h"

namespace stage2d {
class CCNode;
class CCSprite;
class CCArray;
class CCLayerMultiplex;
}

// Whether first + count items stay within limit (no wrap-around).
inline bool stage2d_lua_fits(unsigned long long first, unsigned long long count, unsigned long long limit)
{
    return first <= limit && count <= limit - first;
}

// The child may be added to the parent: it has no parent yet, and it is
// neither the parent nor one of its ancestors (a loop in the tree).
bool stage2d_lua_canAdopt(stage2d::CCNode* parent, stage2d::CCNode* child);
// The node is one of the parent's children.
bool stage2d_lua_isChildOf(stage2d::CCNode* node, stage2d::CCNode* parent);
// The parent takes a child of that kind: a batch node, and a sprite in one,
// hold trees of sprites only (they walk them as sprites).
bool stage2d_lua_takesKind(stage2d::CCNode* parent, stage2d::CCNode* child);
// As stage2d_lua_canAdopt; a batched sprite also takes sprites only.
bool stage2d_lua_canAdoptSprite(stage2d::CCSprite* parent, stage2d::CCNode* child);
// The sprite and all its descendants are sprites (what a batch node walks).
bool stage2d_lua_isSpriteTree(stage2d::CCNode* node);
// A sprite in a batch node's tree whose brothers are sprites, under the
// batch node itself or a sprite.
bool stage2d_lua_isBatchedSpriteOf(stage2d::CCNode* batch, stage2d::CCSprite* sprite);
// A multiplexer may be made of the array: layers only, at least one, the
// first (shown at once) without a parent.
bool stage2d_lua_canMultiplex(stage2d::CCArray* array);
// The multiplexer may show its layer n: none there, or one without another
// parent.
bool stage2d_lua_canSwitchTo(stage2d::CCLayerMultiplex* multiplex, unsigned int n);

// Tree changes a node event handler may not make. A node walking its child
// list in a life-cycle pass (onEnter, onExit, cleanup, ...) or in
// removeAllChildren stops the program when that list changes or a pass
// starts on it ("!m_iteChildren"), and node event handlers run inside such
// walks: a child's "exit" handler runs while its parent walks its children.
// Each function answers null when the call may go ahead, else the text of
// the script error that refuses it, naming the call (valid until the next
// refusal).
// The parent takes the child.
const char* stage2d_lua_addRefusal(const char* call, stage2d::CCNode* parent, stage2d::CCNode* child);
// The parent lets the child go; with a null child or one that is not its
// own, the parent's list is still checked (the engine checks it first).
const char* stage2d_lua_removeRefusal(const char* call, stage2d::CCNode* parent, stage2d::CCNode* child);
// The node leaves its parent (removeFromParent).
const char* stage2d_lua_leaveRefusal(const char* call, stage2d::CCNode* node);
// As stage2d_lua_removeRefusal for a child found first (by tag, by index):
// none found, nothing is done.
const char* stage2d_lua_removeFoundRefusal(const char* call, stage2d::CCNode* parent, stage2d::CCNode* child);
// The parent lets all its children go; nothing without children.
const char* stage2d_lua_removeAllRefusal(const char* call, stage2d::CCNode* parent);
// A life-cycle pass over the node and everything under it.
const char* stage2d_lua_passRefusal(const char* call, stage2d::CCNode* node);
// The node moves under the parent (changeParentTo): a parent inside the node
// moves nothing.
const char* stage2d_lua_moveRefusal(const char* call, stage2d::CCNode* node, stage2d::CCNode* parent);
// The multiplexer shows its layer n in place of the current one.
const char* stage2d_lua_switchRefusal(const char* call, stage2d::CCLayerMultiplex* multiplex, unsigned int n);

// An array handed to an object that keeps it as its own list and changes it:
// null when the array may be, else (a list a node keeps of its own, its
// children) the text of the script error refusing the call.
const char* stage2d_lua_listRefusal(const char* call, stage2d::CCArray* array);

// The node may be the clipping node's stencil: it is neither the clipping
// node nor one of its ancestors (the stencil is drawn inside it).
bool stage2d_lua_canBeStencil(stage2d::CCNode* clipper, stage2d::CCNode* stencil);

// Most segments a curve may be drawn with: each takes a vertex of memory and
// time.
const unsigned int kStage2dLuaMaxSegments = 1u << 16;
// Most frames playAnimation builds (names are numbered from 00).
const unsigned int kStage2dLuaMaxAnimationFrames = 10000;

// CCApplication:delete(): refused, the one application lives for the run.
int tolua_Stage2d_CCApplication_delete00(lua_State* tolua_S);
// CCImage:initWithImageData(bytes, length [, format, width, height, bits]):
// the bytes of a script string, never more than it holds.
int tolua_Stage2d_CCImage_initWithImageData00(lua_State* tolua_S);
// CCImage:getData(): every pixel byte, zero bytes included.
int tolua_Stage2d_CCImage_getData00(lua_State* tolua_S);
// CCImage:getDataLen(): width times height.
int tolua_Stage2d_CCImage_getDataLen00(lua_State* tolua_S);
// ccDrawPoints(points, count), ccDrawPoly(points, count, closed),
// ccDrawSolidPoly(points, count, colour): points is one CCPoint or a table
// of them; count may not exceed the points given.
int tolua_Stage2d_ccDrawPoints00(lua_State* tolua_S);
int tolua_Stage2d_ccDrawPoly00(lua_State* tolua_S);
int tolua_Stage2d_ccDrawSolidPoly00(lua_State* tolua_S);
// CCSprite:getDrawBlendFunc(): the factors the sprite really draws with.
int tolua_Stage2d_CCSprite_getDrawBlendFunc00(lua_State* tolua_S);

#endif
