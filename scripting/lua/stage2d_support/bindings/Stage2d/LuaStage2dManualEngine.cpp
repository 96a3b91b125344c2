/*
 * Guards the engine's node tree, layer lists and raw buffers against script input it could not
 * take. The first part answers questions about nodes: the yes-or-no checks look at parents, kinds
 * and positions in the tree, and the refusal functions search for a node that is walking its
 * children and return an error text, or null to go ahead. These must be asked before the engine
 * call they guard, as they change nothing themselves. The second part holds script functions that
 * check the stack, copy or limit the input, and then call the image, drawing or sprite code.
 */
#include "LuaStage2dManualEngine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "LuaBindingSupport.h"
#include "LuaStage2dEnumRanges.h"
#include "cocoa/CCArray.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "platform/CCApplication.h"
#include "platform/CCImage.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"

using namespace stage2d;

namespace {

// Whether `inner` is the node itself or lies under it.
bool holds(CCNode* node, CCNode* inner)
{
    // Climbs from inner to the root, so the cost is the depth of the tree and not its size. A null
    // inner, or a null node, gives false.
    for (CCNode* ancestor = inner; ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == node) {
            return true;
        }
    }
    return false;
}

} // namespace

bool stage2d_lua_canAdopt(CCNode* parent, CCNode* child)
{
    return parent && parent->canAdopt(child);
}

bool stage2d_lua_isChildOf(CCNode* node, CCNode* parent)
{
    // Asks the parent's own list and not the node's parent pointer, so the answer tells whether
    // the list really contains the node. A null on either side gives false.
    CCArray* children = parent ? parent->getChildren() : nullptr;
    return node && children && children->containsObject(node);
}

bool stage2d_lua_takesKind(CCNode* parent, CCNode* child)
{
    // A null parent fails both casts and so takes anything; callers that need a parent must check
    // that separately, as stage2d_lua_canAdoptSprite does through stage2d_lua_canAdopt.
    if (dynamic_cast<CCSpriteBatchNode*>(parent)) {
        return stage2d_lua_isSpriteTree(child);
    }
    CCSprite* sprite = dynamic_cast<CCSprite*>(parent);
    // A sprite outside a batch takes any kind of child; only one that has a batch node is held to
    // sprite trees.
    return !sprite || !sprite->getBatchNode() || stage2d_lua_isSpriteTree(child);
}

bool stage2d_lua_canAdoptSprite(CCSprite* parent, CCNode* child)
{
    return stage2d_lua_canAdopt(parent, child) && stage2d_lua_takesKind(parent, child);
}

bool stage2d_lua_isSpriteTree(CCNode* node)
{
    // The cast also fails for null, so a null node is no sprite tree. One descendant of another
    // kind, at any depth, makes the whole tree fail.
    if (!dynamic_cast<CCSprite*>(node)) {
        return false;
    }
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        if (!stage2d_lua_isSpriteTree(static_cast<CCNode*>(children->objectAtIndex(i)))) {
            return false;
        }
    }
    return true;
}

bool stage2d_lua_isBatchedSpriteOf(CCNode* batch, CCSprite* sprite)
{
    CCNode* parent = sprite ? sprite->getParent() : nullptr;
    // The direct parent must be the batch itself or a sprite; a sprite without a parent is turned
    // down here, before its brothers are looked at.
    if (!parent || (parent != batch && !dynamic_cast<CCSprite*>(parent))) {
        return false;
    }
    CCArray* brothers = parent->getChildren();
    for (unsigned int i = 0; brothers && i < brothers->count(); ++i) {
        if (!stage2d_lua_isSpriteTree(static_cast<CCNode*>(brothers->objectAtIndex(i)))) {
            return false;
        }
    }
    // Starts at the parent, so a sprite directly under the batch matches in the first round and a
    // deeper one after climbing its ancestors. Reaching the root without meeting the batch means
    // the sprite belongs elsewhere.
    for (CCNode* node = parent; node; node = node->getParent()) {
        if (node == batch) {
            return true;
        }
    }
    return false;
}

bool stage2d_lua_canMultiplex(CCArray* array)
{
    if (!array || array->count() == 0) {
        return false;
    }
    for (unsigned int i = 0; i < array->count(); ++i) {
        if (!dynamic_cast<CCLayer*>(array->objectAtIndex(i))) {
            return false;
        }
    }
    // The loop has shown that entry 0 is a layer, so the static cast holds, and the count check
    // above ensures there is an entry 0.
    return !static_cast<CCLayer*>(array->objectAtIndex(0))->getParent();
}

bool stage2d_lua_canSwitchTo(CCLayerMultiplex* multiplex, unsigned int n)
{
    CCArray* layers = multiplex ? multiplex->getLayers() : nullptr;
    // An index past the end leaves layer null, which counts as allowed. With 3 layers, n = 3
    // passes here without reading the array, while n = 2 is judged by that layer's parent.
    CCNode* layer = layers && n < layers->count() ? static_cast<CCNode*>(layers->objectAtIndex(n)) : nullptr;
    return !layer || !layer->getParent() || layer->getParent() == multiplex;
}

namespace {

// The first node of the subtree, the node included, that walks its children.
CCNode* walkingNodeIn(CCNode* node)
{
    if (!node) {
        return nullptr;
    }
    // The node is tested before its children, so a caller can compare the result with the node it
    // passed to tell whether the node itself or something below it is walking.
    if (node->isWalkingChildren()) {
        return node;
    }
    CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        if (CCNode* found = walkingNodeIn(static_cast<CCNode*>(children->objectAtIndex(i)))) {
            return found;
        }
    }
    return nullptr;
}

const char* walkRefusal(const char* call, const char* who)
{
    // Static so that the returned pointer outlives the call. Each refusal overwrites the text, so
    // it must be used or copied before another check is made.
    static std::string text;
    text = std::string(call) + " while " + who +
           " walks its children (in a node event): the children of a node being walked may not change;"
           " defer the call, e.g. to a scheduled function";
    return text.c_str();
}

// The node, or a node under it, walks its children.
const char* subtreeRefusal(const char* call, CCNode* node, const char* itself, const char* below)
{
    CCNode* walking = walkingNodeIn(node);
    if (!walking) {
        return nullptr;
    }
    // Picks the wording by where the walk was found: itself when it is the node, below when it is
    // a descendant.
    return walkRefusal(call, walking == node ? itself : below);
}

} // namespace

const char* stage2d_lua_addRefusal(const char* call, CCNode* parent, CCNode* child)
{
    if (!parent) {
        return nullptr;
    }
    // Only the parent's own flag matters, since only its list changes; a walk elsewhere under the
    // parent does not block the call. The child's whole subtree is searched because a pass may run
    // through all of it.
    if (parent->isWalkingChildren()) {
        return walkRefusal(call, "the parent");
    }
    // under a running parent, the child's onEnter pass
    return subtreeRefusal(call, child, "the child", "a node under the child");
}

const char* stage2d_lua_removeRefusal(const char* call, CCNode* parent, CCNode* child)
{
    if (!parent) {
        return nullptr;
    }
    if (parent->isWalkingChildren()) {
        // Comes before the test for membership, so a walking parent refuses even a child that is
        // not in its list.
        return walkRefusal(call, "the parent");
    }
    // the child's onExit or cleanup pass, or its release
    return stage2d_lua_isChildOf(child, parent) ? subtreeRefusal(call, child, "the child", "a node under the child")
                                                : nullptr;
}

const char* stage2d_lua_leaveRefusal(const char* call, CCNode* node)
{
    // A node without a parent has nothing to leave, so the call goes ahead even if the node is
    // walking its own children.
    CCNode* parent = node ? node->getParent() : nullptr;
    if (!parent) {
        return nullptr;
    }
    if (parent->isWalkingChildren()) {
        return walkRefusal(call, "the parent");
    }
    return stage2d_lua_isChildOf(node, parent) ? subtreeRefusal(call, node, "the node", "a node under it") : nullptr;
}

const char* stage2d_lua_removeFoundRefusal(const char* call, CCNode* parent, CCNode* child)
{
    // Unlike stage2d_lua_removeRefusal, a null child ends the check before the parent is looked
    // at: a search that found nothing leaves the list alone.
    return child ? stage2d_lua_removeRefusal(call, parent, child) : nullptr;
}

const char* stage2d_lua_removeAllRefusal(const char* call, CCNode* parent)
{
    if (!parent || parent->getChildrenCount() == 0) {
        return nullptr;
    }
    // Searches from the parent down, so one pass covers both its own list and the subtrees of all
    // the children about to go.
    return subtreeRefusal(call, parent, "the parent", "a node under the parent");
}

const char* stage2d_lua_passRefusal(const char* call, CCNode* node)
{
    return subtreeRefusal(call, node, "the node", "a node under it");
}

const char* stage2d_lua_moveRefusal(const char* call, CCNode* node, CCNode* parent)
{
    // A move into the node's own subtree is turned down elsewhere without changing anything, so no
    // script error is raised for it. A null parent is never inside the node and goes on to the
    // checks below.
    if (holds(node, parent)) {
        return nullptr;
    }
    // A move is a leave followed by an add, and both must be free to run. With a null parent the
    // add check answers null, so only the leave counts.
    const char* refusal = stage2d_lua_leaveRefusal(call, node);
    return refusal ? refusal : stage2d_lua_addRefusal(call, parent, node);
}

const char* stage2d_lua_switchRefusal(const char* call, CCLayerMultiplex* multiplex, unsigned int n)
{
    CCArray* layers = multiplex ? multiplex->getLayers() : nullptr;
    if (!layers || n >= layers->count()) {
        return nullptr;
    }
    const unsigned int current = multiplex->getEnabledLayer();
    // The enabled index is checked against the count too; one outside the list leaves shown null,
    // and then only the incoming layer is examined.
    CCNode* shown = current < layers->count() ? static_cast<CCNode*>(layers->objectAtIndex(current)) : nullptr;
    CCNode* next = static_cast<CCNode*>(layers->objectAtIndex(n));
    const char* refusal = stage2d_lua_removeFoundRefusal(call, multiplex, shown);
    // Reads as (refusal || !next) ? refusal : add check. The outgoing layer is judged first, and
    // its refusal wins, so the shared text is not overwritten by a second one.
    return refusal || !next ? refusal : stage2d_lua_addRefusal(call, multiplex, next);
}

const char* stage2d_lua_listRefusal(const char* call, CCArray* array)
{
    return array && array->isKeptByOwner() ? CCArray::keptListRefusal(call) : nullptr;
}

bool stage2d_lua_canBeStencil(CCNode* clipper, CCNode* stencil)
{
    // The arguments are turned round on purpose: the question is whether the clipper lies in the
    // stencil's tree. A null stencil holds nothing and is accepted.
    return !holds(stencil, clipper);
}

namespace {

// Raises the argument error of a hand-written function (tolua_error does not
// return).
int argumentError(lua_State* L, const char* function, tolua_Error* err)
{
    // The "#f" prefix makes tolua++ build the message from the error record, so err must have been
    // filled by the failed check before this is called.
    std::string text = std::string("#ferror in function '") + function + "'.";
    toluafix_error(L, text.c_str(), err);
    return 0;
}

int outOfRange(lua_State* L, const char* function)
{
    std::string text = std::string("argument out of range in function '") + function + "'";
    tolua_error(L, text.c_str(), nullptr);
    return 0;
}

// The point at `element` (a CCPoint by its check) given as argument
// `index` of `function`: one whose owner died raises the dead-object error.
// The message is made only then: this runs for every point of a drawing.
const CCPoint& pointAt(lua_State* L, int element, int index, const char* function)
{
    const void* point = tolua_tousertype(L, element, nullptr);
    if (!point) {
        // luaL_error does not return, so the dereference below is reached only with a live point.
        // The reference is to the script's own object; readPoints copies it at once.
        luaL_error(L, "dead object for argument #%d in function '%s'", index, function);
    }
    return *static_cast<const CCPoint*>(point);
}

// The points at `index`: nil (none), one CCPoint, or a table of CCPoints
// from 1 up. False, with the error record filled, for anything else.
bool readPoints(lua_State* L, int index, std::vector<CCPoint>* points, tolua_Error* err, const char* function)
{
    points->clear();
    if (lua_isnil(L, index)) {
        return true;
    }
    if (lua_istable(L, index)) {
        // The length is taken once, and entries 1 to n must all be points. An empty table is
        // accepted and gives no points, just as nil does.
        size_t n = lua_objlen(L, index);
        points->reserve(n);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i));
            // tolua++ wants absolute indexes
            const int element = lua_gettop(L);
            // A nil entry is refused explicitly, so the vector never skips a position: entry i of
            // the table always lands at i - 1.
            if (lua_isnil(L, element) || !toluafix_is_object_of(L, element, "const CCPoint", 0, err)) {
                lua_pop(L, 1);
                // The failed check concerns a temporary stack slot that means nothing to the
                // script. The record is rewritten to name the argument holding the table, and the
                // pop leaves the stack as it was.
                err->index = index;
                err->array = 0;
                err->type = "const CCPoint";
                return false;
            }
            points->push_back(pointAt(L, element, index, function));
            lua_pop(L, 1);
        }
        return true;
    }
    if (!toluafix_is_object_of(L, index, "const CCPoint", 0, err)) {
        return false;
    }
    points->push_back(pointAt(L, index, index, function));
    return true;
}

// Checks (points, count) at 1 and 2, then what the caller checks, and reads
// them; the count may not exceed the points given.
bool readPointsAndCount(lua_State* L, std::vector<CCPoint>* points, unsigned int* count, tolua_Error* err,
                        const char* function)
{
    // Stops at the first failure, so the error record describes the earliest wrong argument.
    if (!readPoints(L, 1, points, err, function) || !tolua_isnumber(L, 2, 0, err)) {
        return false;
    }
    *count = stage2d_lua_number<unsigned int>(tolua_tonumber(L, 2, 0));
    // The count is not yet compared with the points. Callers do that after checking their
    // remaining arguments, so a wrong type is reported before a count that is too large.
    return true;
}

} // namespace

int tolua_Stage2d_CCApplication_delete00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCApplication", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        return argumentError(tolua_S, "delete", &tolua_err);
    }
    // A dead object gets its own message first; a live one goes on to the refusal below, so no
    // path deletes anything.
    if (!tolua_tousertype(tolua_S, 1, nullptr)) {
        tolua_error(tolua_S, "invalid 'self' in function 'delete'", nullptr);
    }
    // the engine and the start-up code hold it for the whole run
    tolua_error(tolua_S, "the application cannot be deleted in function 'delete'", nullptr);
    return 0;
}

int tolua_Stage2d_CCImage_initWithImageData00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCImage", 0, &tolua_err) || !tolua_isstring(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnumber(tolua_S, 3, 0, &tolua_err) || !tolua_isnumber(tolua_S, 4, 1, &tolua_err) ||
        !tolua_isnumber(tolua_S, 5, 1, &tolua_err) || !tolua_isnumber(tolua_S, 6, 1, &tolua_err) ||
        !tolua_isnumber(tolua_S, 7, 1, &tolua_err) || !tolua_isnoobj(tolua_S, 8, &tolua_err)) {
        return argumentError(tolua_S, "initWithImageData", &tolua_err);
    }
    CCImage* self = static_cast<CCImage*>(tolua_tousertype(tolua_S, 1, nullptr));
    size_t available = 0;
    // For nil, the data pointer is null and available stays 0, which forces the length to 0 below.
    const char* data = lua_isnil(tolua_S, 2) ? nullptr : lua_tolstring(tolua_S, 2, &available);
    int length = stage2d_lua_number<int>(tolua_tonumber(tolua_S, 3, 0));
    CCImage::EImageFormat format =
        stage2d_lua_number<CCImage::EImageFormat>(tolua_tonumber(tolua_S, 4, CCImage::kFmtUnKnown));
    int width = stage2d_lua_number<int>(tolua_tonumber(tolua_S, 5, 0));
    int height = stage2d_lua_number<int>(tolua_tonumber(tolua_S, 6, 0));
    int bits = stage2d_lua_number<int>(tolua_tonumber(tolua_S, 7, 8));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'initWithImageData'", nullptr);
    }
    // never past the script string
    if (length < 0 || static_cast<size_t>(length) > available) {
        // The sign is tested before the cast, as a negative int would become a huge size_t. With
        // 120 bytes available, a length of 300 becomes 120 and -5 becomes 0.
        length = static_cast<int>(std::min<size_t>(available, static_cast<size_t>(length < 0 ? 0 : length)));
    }
    bool ok = self->initWithImageData(const_cast<char*>(data), length, format, width, height, bits);
    tolua_pushboolean(tolua_S, ok);
    return 1;
}

int tolua_Stage2d_CCImage_getData00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCImage", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        return argumentError(tolua_S, "getData", &tolua_err);
    }
    CCImage* self = static_cast<CCImage*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'getData'", nullptr);
    }
    const unsigned char* data = self->getData();
    // Counts 4 bytes for each pixel, so a 2 by 3 image gives a string of 24 bytes. The cast comes
    // first so that the product is formed in size_t; without data the length is 0.
    size_t length = data ? static_cast<size_t>(self->getWidth()) * self->getHeight() * 4 : 0;
    lua_pushlstring(tolua_S, reinterpret_cast<const char*>(data ? data : reinterpret_cast<const unsigned char*>("")),
                    length);
    return 1;
}

int tolua_Stage2d_CCImage_getDataLen00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCImage", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        return argumentError(tolua_S, "getDataLen", &tolua_err);
    }
    CCImage* self = static_cast<CCImage*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'getDataLen'", nullptr);
    }
    // Multiplies as lua_Number, the type handed to Lua, so the product does not pass through an
    // integer type first. A 2 by 3 image answers 6.
    tolua_pushnumber(tolua_S, static_cast<lua_Number>(self->getWidth()) * self->getHeight());
    return 1;
}

int tolua_Stage2d_ccDrawPoints00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    std::vector<CCPoint> points;
    unsigned int count = 0;
    if (!readPointsAndCount(tolua_S, &points, &count, &tolua_err, "ccDrawPoints") ||
        !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        return argumentError(tolua_S, "ccDrawPoints", &tolua_err);
    }
    // A smaller count is fine and draws only the first points: 4 points with a count of 3 pass, a
    // count of 5 is an error. This check is what keeps the drawing call inside the vector.
    if (count > points.size()) {
        return outOfRange(tolua_S, "ccDrawPoints");
    }
    ccDrawPoints(points.empty() ? nullptr : points.data(), count);
    return 0;
}

int tolua_Stage2d_ccDrawPoly00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    std::vector<CCPoint> points;
    unsigned int count = 0;
    if (!readPointsAndCount(tolua_S, &points, &count, &tolua_err, "ccDrawPoly") ||
        !tolua_isboolean(tolua_S, 3, 0, &tolua_err) || !tolua_isnoobj(tolua_S, 4, &tolua_err)) {
        return argumentError(tolua_S, "ccDrawPoly", &tolua_err);
    }
    bool closed = tolua_toboolean(tolua_S, 3, 0) != 0;
    if (count > points.size()) {
        return outOfRange(tolua_S, "ccDrawPoly");
    }
    // Without points the count can only be 0 by now, so the null pointer goes along with nothing
    // to read.
    ccDrawPoly(points.empty() ? nullptr : points.data(), count, closed);
    return 0;
}

int tolua_Stage2d_ccDrawSolidPoly00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    std::vector<CCPoint> points;
    unsigned int count = 0;
    // Nil is ruled out for the colour before its type is checked, because the colour is
    // dereferenced below and has no default.
    if (!readPointsAndCount(tolua_S, &points, &count, &tolua_err, "ccDrawSolidPoly") ||
        tolua_isvaluenil(tolua_S, 3, &tolua_err) || !toluafix_is_object_of(tolua_S, 3, "ccColor4F", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 4, &tolua_err)) {
        return argumentError(tolua_S, "ccDrawSolidPoly", &tolua_err);
    }
    ccColor4F color = *static_cast<ccColor4F*>(
        stage2d_lua_tovalue(tolua_S, "dead object for argument #3 in function 'ccDrawSolidPoly'", 3, nullptr));
    if (count > points.size()) {
        return outOfRange(tolua_S, "ccDrawSolidPoly");
    }
    ccDrawSolidPoly(points.empty() ? nullptr : points.data(), count, color);
    return 0;
}

int tolua_Stage2d_CCSprite_getDrawBlendFunc00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCSprite", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        return argumentError(tolua_S, "getDrawBlendFunc", &tolua_err);
    }
    CCSprite* self = static_cast<CCSprite*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'getDrawBlendFunc'", nullptr);
    }
    // Joins two sources: the source factor is the effective one, the destination is the one set on
    // the sprite. The first can therefore differ from getBlendFunc().src.
    ccBlendFunc drawn = {self->getEffectiveBlendSrc(), self->getBlendFunc().dst};
    static const toluafix_type blendFunc = {"ccBlendFunc", nullptr, 0, {}};
    stage2d_lua_pushvalue(tolua_S, drawn, &blendFunc);
    return 1;
}
