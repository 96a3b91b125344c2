/*
 * Keeps a tree of sprites in one texture atlas, so that a single draw() covers them all. The
 * descendants array and the atlas run in parallel: a sprite's atlas index says where its quad
 * lies, and that order is the drawing order. Adding a sprite appends its whole subtree and marks
 * the order stale; sortAllChildren(), run by visit() before draw(), then swaps sprites and quads
 * into z-order. draw() has the sprites rewrite their dirty quads before the atlas is uploaded.
 * Tile layers work differently: they can hold quads that have no sprite among the descendants, and
 * they call off the sort.
 */
#include "sprite_nodes/CCSpriteBatchNode.h"

#include <algorithm>
#include <new>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "kmath/GL/matrix.h"
#include "platform/CCCommon.h"
#include "base_nodes/CCNodeHeldTypes.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "support/ccLoaderLimits.h"
#include "support/data_support/ccCArray.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

namespace {

// Neither the index nor the type is checked: the caller keeps the index below count(), and the
// array must hold sprites.
inline CCSprite* spriteAt(CCArray* array, unsigned int index)
{
    return static_cast<CCSprite*>(array->storage->items[index]);
}

// The quads a sprite joining a batch takes: its own and its sprite
// descendants'.
unsigned int quadsOfSpriteTree(CCSprite* sprite)
{
    // Counts depth first. A sprite with two children, one of which has a child of its own, gives 1
    // + 1 + 2 = 4.
    unsigned int quads = 1;
    CCArray* children = sprite->getChildren();
    const unsigned int count = children ? children->count() : 0;
    for (unsigned int i = 0; i < count; i++) {
        quads += quadsOfSpriteTree(spriteAt(children, i));
    }
    return quads;
}

}  // namespace

// ---------------------------------------------------------------- creation

CCSpriteBatchNode* CCSpriteBatchNode::createWithTexture(CCTexture2D* tex, unsigned int capacity)
{
    // Until autorelease() the new node has just this one reference, so a failed init can delete it
    // outright; the destructor copes with an atlas and descendants that are still null.
    CCSpriteBatchNode* batchNode = new CCSpriteBatchNode();
    if (!batchNode->initWithTexture(tex, capacity)) {
        delete batchNode;
        return nullptr;
    }
    batchNode->autorelease();
    return batchNode;
}

CCSpriteBatchNode* CCSpriteBatchNode::create(const char* fileImage, unsigned int capacity)
{
    CCSpriteBatchNode* batchNode = new CCSpriteBatchNode();
    if (!batchNode->initWithFile(fileImage, capacity)) {
        delete batchNode;
        return nullptr;
    }
    batchNode->autorelease();
    return batchNode;
}

CCSpriteBatchNode::CCSpriteBatchNode()
    : m_pobTextureAtlas(nullptr)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_eBlendSrc(CC_BLEND_SRC)
    , m_pobDescendants(nullptr)
{
    m_blendFunc.src = CC_BLEND_SRC;
    m_blendFunc.dst = CC_BLEND_DST;
}

CCSpriteBatchNode::~CCSpriteBatchNode()
{
    // sprites that outlive the batch draw themselves rather than point at it
    if (m_pobDescendants) {
        // Runs before the atlas is released. The getBatchNode() test leaves alone a sprite that
        // has since been given to another batch.
        CCObject* pObject = nullptr;
        CCARRAY_FOREACH(m_pobDescendants, pObject) {
            CCSprite* pSprite = static_cast<CCSprite*>(pObject);
            if (pSprite->getBatchNode() == this) {
                pSprite->setBatchNode(nullptr);
            }
        }
    }
    CC_SAFE_RELEASE(m_pobTextureAtlas);
    CC_SAFE_RELEASE(m_pobDescendants);
}

// A null texture gives a batch node without texture, which draws nothing
// until one is set.
bool CCSpriteBatchNode::initWithTexture(CCTexture2D* tex, unsigned int capacity)
{
    m_blendFunc.src = CC_BLEND_SRC;
    m_blendFunc.dst = CC_BLEND_DST;

    if (capacity == 0) {
        capacity = kDefaultSpriteBatchCapacity;
    }
    // The new atlas is built before the old one is let go, so a failure here leaves the previous
    // atlas and descendants in place; only the blend function has been reset by then.
    CCTextureAtlas* atlas = new CCTextureAtlas();
    if (!atlas->initWithTexture(tex, capacity)) {
        atlas->release();
        return false;
    }
    CC_SAFE_RELEASE(m_pobTextureAtlas);
    m_pobTextureAtlas = atlas;

    updateBlendFunc();

    // the children's array exists from the start, sized like the atlas
    if (!m_pChildren) {
        m_pChildren = newChildList(capacity);
    }
    CC_SAFE_RELEASE(m_pobDescendants);
    m_pobDescendants = newChildList(capacity);

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

bool CCSpriteBatchNode::initWithFile(const char* fileImage, unsigned int capacity)
{
    if (!fileImage) {
        return false;
    }
    CCTexture2D* pTexture2D = CCTextureCache::sharedTextureCache()->addImage(fileImage);
    // initWithTexture() accepts a null texture, so the test here is what turns an image that fails
    // to load into a failed init.
    return pTexture2D && initWithTexture(pTexture2D, capacity);
}

bool CCSpriteBatchNode::init()
{
    CCTexture2D* texture = new CCTexture2D();
    texture->autorelease();
    // A capacity of 0 selects kDefaultSpriteBatchCapacity.
    return initWithTexture(texture, 0);
}

// ----------------------------------------------------------- texture, blend

void CCSpriteBatchNode::setTextureAtlas(CCTextureAtlas* textureAtlas)
{
    if (textureAtlas != m_pobTextureAtlas) {
        CC_SAFE_RETAIN(textureAtlas);
        CC_SAFE_RELEASE(m_pobTextureAtlas);
        m_pobTextureAtlas = textureAtlas;
    }
}

CCTexture2D* CCSpriteBatchNode::getTexture()
{
    return m_pobTextureAtlas ? m_pobTextureAtlas->getTexture() : nullptr;
}

void CCSpriteBatchNode::setTexture(CCTexture2D* texture)
{
    if (m_pobTextureAtlas) {
        m_pobTextureAtlas->setTexture(texture);
    }
    // The mapped source factor depends on the texture, so it has to be worked out again whenever
    // the texture changes.
    updateBlendFunc();
}

void CCSpriteBatchNode::setBlendFunc(ccBlendFunc blendFunc)
{
    m_blendFunc = blendFunc;
    updateBlendFunc();
}

ccBlendFunc CCSpriteBatchNode::getBlendFunc()
{
    return m_blendFunc;
}

void CCSpriteBatchNode::updateBlendFunc()
{
    CCTexture2D* texture = getTexture();
    // The mapped factor goes into its own field and m_blendFunc stays as requested, so a later
    // texture is mapped from the original request and not from an earlier result.
    m_eBlendSrc = texture ? texture->mapBlendSrc(m_blendFunc.src) : m_blendFunc.src;
}

// --------------------------------------------------------------- children

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder, int tag)
{
    // only sprites have quads: anything else would break the atlas order
    CCSprite* pSprite = dynamic_cast<CCSprite*>(child);
    // The cast also yields null for a null child, so that is ignored without a message like any
    // node that isn't a sprite.
    if (!pSprite || !canAdopt(pSprite)) {
        return;
    }
    // Tested before appendChild(): a child refused after that call would leave its quads behind in
    // the atlas.
    if (isWalkingChildren()) {
        CCNode::addChild(child, zOrder, tag); // refused by the walk's guard
        return;
    }
    // in the atlas before it enters: its enter handler may draw the batch,
    // or remove the sprite again. The children's room first: once its
    // quads are in, the node's addChild has nothing to refuse.
    if (!m_pChildren) {
        m_pChildren = newChildList(4);
    }
    ccArrayEnsureExtraCapacity(m_pChildren->storage, 1);
    appendChild(pSprite);
    CCNode::addChild(child, zOrder, tag);
}

void CCSpriteBatchNode::reorderChild(CCNode* child, int zOrder)
{
    // An unchanged z-order returns early, which spares the batch a needless sort.
    if (!child || zOrder == child->getZOrder()) {
        return;
    }
    CCNode::reorderChild(child, zOrder);
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup)
{
    // The membership test matters because removal goes by atlas index: a sprite from elsewhere
    // could carry an index that belongs to one of this batch's quads.
    if (!child || !m_pChildren || !m_pChildren->containsObject(child)) {
        return;
    }
    // children are sprites: addChild takes nothing else; one leaving left
    // the atlas when its removal began
    if (!child->isLeavingParent()) {
        // Done while the children's array still holds the sprite, as removeSpriteFromAtlas() goes
        // on using it after dropping it from the descendants.
        removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    }
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(unsigned int index, bool doCleanup)
{
    if (!m_pChildren || index >= m_pChildren->count()) {
        return;
    }
    // Goes through removeChild() so that the atlas and the descendants shrink along with the
    // children.
    removeChild(static_cast<CCNode*>(m_pChildren->objectAtIndex(index)), doCleanup);
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    CCObjectHold hold(this); // the children's handlers may let this go
    // the sprites draw themselves again
    CCObject* pObject = nullptr;
    CCARRAY_FOREACH(m_pobDescendants, pObject) {
        static_cast<CCSprite*>(pObject)->setBatchNode(nullptr);
    }

    CCNode::removeAllChildrenWithCleanup(cleanup);

    // Both are emptied in bulk; taking sprites out one by one would renumber the later ones each
    // time.
    ccArrayRemoveAllObjects(m_pobDescendants->storage);
    m_pobTextureAtlas->removeAllQuads();
}

void CCSpriteBatchNode::sortAllChildren()
{
    if (!m_bReorderChildDirty) {
        return;
    }
    // the node's sort: by z-order, ties by order of arrival
    CCNode::sortAllChildren();

    const unsigned int count = m_pChildren ? m_pChildren->count() : 0;
    if (count > 0) {
        // sprites sort their own children the same way
        for (unsigned int i = 0; i < count; i++) {
            // Must finish before the indices are handed out: updateAtlasIndex() relies on children
            // sorted by z-order to find the parent's place among them.
            spriteAt(m_pChildren, i)->sortAllChildren();
        }
        // One counter runs through the whole tree. For sprite A with children a (z -1) and b (z
        // 1), followed by a childless sprite B, the result is a 0, A 1, b 2, B 3.
        int index = 0;
        for (unsigned int i = 0; i < count; i++) {
            updateAtlasIndex(spriteAt(m_pChildren, i), &index);
        }
    }
    m_bReorderChildDirty = false;
}

void CCSpriteBatchNode::updateAtlasIndex(CCSprite* sprite, int* curIndex)
{
    if (sprite->isLeavingParent()) {
        return; // its removal, under way, took it and its tree out of the atlas
    }
    // gives the sprite the index *curIndex, swapping with the sprite there
    auto place = [this, sprite, curIndex]() {
        // The old index is read before it is overwritten, because the quad still lies there and
        // swap() has to fetch it. swap() renumbers only the sprite it displaces, so this one's
        // index is set here.
        const int oldIndex = static_cast<int>(sprite->getAtlasIndex());
        sprite->setAtlasIndex(static_cast<unsigned int>(*curIndex));
        sprite->setOrderOfArrival(0);
        if (oldIndex != *curIndex) {
            swap(oldIndex, *curIndex);
        }
        (*curIndex)++;
    };

    CCArray* pChildren = sprite->getChildren();
    const unsigned int count = pChildren ? pChildren->count() : 0;

    if (count == 0) {
        place();
        return;
    }

    bool needNewIndex = true;
    if (spriteAt(pChildren, 0)->getZOrder() >= 0) {
        // all children go after the parent
        place();
        needNewIndex = false;
    }
    // The parent is placed just before the first child whose z-order is not negative. Starting at
    // 5 with childless children of z -2, 0 and 3, the first gets 5, the parent 6, the others 7 and
    // 8.
    for (unsigned int i = 0; i < count; i++) {
        CCSprite* pChild = spriteAt(pChildren, i);
        if (needNewIndex && pChild->getZOrder() >= 0) {
            place();
            needNewIndex = false;
        }
        updateAtlasIndex(pChild, curIndex);
    }
    if (needNewIndex) {
        // all children have a negative z-order
        place();
    }
}

void CCSpriteBatchNode::swap(int oldIndex, int newIndex)
{
    const unsigned int count = m_pobDescendants->count();
    // Fewer descendants than quads is accepted, since insertQuadFromSprite() adds quads without
    // descendants. More descendants than quads is refused, as an index valid in the array could
    // then lie past the last quad.
    if (oldIndex < 0 || newIndex < 0 || static_cast<unsigned int>(oldIndex) >= count ||
        static_cast<unsigned int>(newIndex) >= count || count > m_pobTextureAtlas->getTotalQuads()) {
        return; // the tree and the atlas disagree: nothing to swap safely
    }
    CCObject** x = m_pobDescendants->storage->items;
    ccV3F_C4B_T2F_Quad* quads = m_pobTextureAtlas->getQuads();

    // Both objects stay in the array, so the pointers trade places without a retain or release.
    CCObject* tempItem = x[oldIndex];
    ccV3F_C4B_T2F_Quad tempItemQuad = quads[oldIndex];

    // the sprite that held newIndex moves to oldIndex
    static_cast<CCSprite*>(x[newIndex])->setAtlasIndex(static_cast<unsigned int>(oldIndex));

    x[oldIndex] = x[newIndex];
    quads[oldIndex] = quads[newIndex];
    x[newIndex] = tempItem;
    quads[newIndex] = tempItemQuad;
}

void CCSpriteBatchNode::reorderBatch(bool reorder)
{
    // True asks the next sortAllChildren() to hand out the indices again; false cancels a request
    // that is pending.
    m_bReorderChildDirty = reorder;
}

// ---------------------------------------------------------------- drawing

void CCSpriteBatchNode::visit()
{
    // Returns before the matrix push, so push and pop stay paired.
    if (!m_bVisible) {
        return;
    }
    kmGLPushMatrix();

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }

    // Sorting comes first because draw() has the sprites write their quads at their atlas indices,
    // which must be final by then. The children are not visited one by one: their quads are
    // already in batch space.
    sortAllChildren();
    transform();
    draw();

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }

    kmGLPopMatrix();
    setOrderOfArrival(0);
}

void CCSpriteBatchNode::draw()
{
    if (m_pobTextureAtlas->getTotalQuads() == 0) {
        return;
    }

    ccGLEnable(m_eGLServerState);

    // each sprite brings its quad up to date (only when dirty)
    if (m_pChildren) {
        // Only direct children are called; each sprite passes the update on to its own children.
        // This has to precede the upload below, or the changes would be missed in this frame.
        const unsigned int count = m_pChildren->count();
        for (unsigned int i = 0; i < count; i++) {
            spriteAt(m_pChildren, i)->updateTransform();
        }
    }

    CCGLProgram* program = getShaderProgram();
    // The exchanged program is held in a local variable and serves this draw only; the node keeps
    // its own shader program.
    if (m_pobTextureAtlas->uploadChangedQuads()) {
        program = CCShaderCache::sharedShaderCache()->programForOpaqueWhiteQuads(program);
    }
    program->use();
    program->setUniformsForBuiltins();

    // The equation is set directly in GL, so it is put back after the draw for the nodes that
    // follow.
    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(m_eBlendEquation);
    }
    ccGLBlendFunc(m_eBlendSrc, m_blendFunc.dst);

    m_pobTextureAtlas->drawQuads();

    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }
}

// ------------------------------------------------------------ atlas order

void CCSpriteBatchNode::reserveQuads(unsigned int quads)
{
    const unsigned int total = m_pobTextureAtlas->getTotalQuads();
    const unsigned int capacity = m_pobTextureAtlas->getCapacity();
    // The min() keeps the unsigned subtraction from wrapping round if the total ever exceeds the
    // capacity.
    if (quads > capacity - std::min(total, capacity)) {
        // grown by a third, as one at a time would, or to what is asked
        const unsigned int needed = quads > kTextureAtlasMaxQuads - total ? kTextureAtlasMaxQuads : total + quads;
        const unsigned int grown = std::max(needed, std::min((capacity + 1) * 4 / 3, kTextureAtlasMaxQuads));
        // If the roomier size is refused, the bare need is tried before giving up. The throw comes
        // before the caller has changed the sprite or the atlas order.
        if (quads > kTextureAtlasMaxQuads - total ||
            (!m_pobTextureAtlas->resizeCapacity(grown) && !m_pobTextureAtlas->resizeCapacity(needed))) {
            CCLog("sprite batch: cannot grow the atlas to %u quads", needed);
            throw std::bad_alloc();
        }
    }
    ccArrayEnsureExtraCapacity(m_pobDescendants->storage, quads);
}

void CCSpriteBatchNode::increaseAtlasCapacity()
{
    // The added 1 lets an empty atlas grow: 0 becomes 4 / 3 = 1, and 29 becomes 40. A failure is
    // only logged here, whereas reserveQuads() throws.
    const unsigned int quantity = (m_pobTextureAtlas->getCapacity() + 1) * 4 / 3;
    if (!m_pobTextureAtlas->resizeCapacity(quantity)) {
        CCLog("sprite batch: cannot grow the atlas to %u quads", quantity);
    }
}

unsigned int CCSpriteBatchNode::rebuildIndexInOrder(CCSprite* pobParent, unsigned int uIndex)
{
    // Returns the next free index. Two passes split the children by sign, so negative ones need
    // not be stored first. Only the numbers change: neither quads nor descendants are moved.
    CCArray* pChildren = pobParent->getChildren();
    const unsigned int count = pChildren ? pChildren->count() : 0;

    for (unsigned int i = 0; i < count; i++) {
        CCSprite* pChild = spriteAt(pChildren, i);
        if (pChild->getZOrder() < 0) {
            uIndex = rebuildIndexInOrder(pChild, uIndex);
        }
    }

    pobParent->setAtlasIndex(uIndex);
    uIndex++;

    for (unsigned int i = 0; i < count; i++) {
        CCSprite* pChild = spriteAt(pChildren, i);
        if (pChild->getZOrder() >= 0) {
            uIndex = rebuildIndexInOrder(pChild, uIndex);
        }
    }
    return uIndex;
}

unsigned int CCSpriteBatchNode::highestAtlasIndexInChild(CCSprite* pSprite)
{
    for (;;) {
        CCArray* pChildren = pSprite->getChildren();
        if (!pChildren || pChildren->count() == 0) {
            return pSprite->getAtlasIndex();
        }
        pSprite = static_cast<CCSprite*>(pChildren->lastObject());
    }
}

unsigned int CCSpriteBatchNode::lowestAtlasIndexInChild(CCSprite* pSprite)
{
    for (;;) {
        CCArray* pChildren = pSprite->getChildren();
        if (!pChildren || pChildren->count() == 0) {
            return pSprite->getAtlasIndex();
        }
        pSprite = spriteAt(pChildren, 0);
    }
}

unsigned int CCSpriteBatchNode::atlasIndexForChild(CCSprite* pobSprite, int nZ)
{
    // The sprite must already be among its parent's children, because its place is derived from
    // the brother stored before it.
    CCNode* pParent = pobSprite->getParent();
    CCArray* pBrothers = pParent->getChildren();
    const unsigned int uChildIndex = pBrothers->indexOfObject(pobSprite);

    CCSprite* pPrevious = nullptr;
    if (uChildIndex > 0 && uChildIndex != CC_INVALID_INDEX) {
        pPrevious = spriteAt(pBrothers, uChildIndex - 1);
    }

    if (pParent == this) {
        // the batch itself has no quad
        return pPrevious ? highestAtlasIndexInChild(pPrevious) + 1 : 0;
    }

    CCSprite* pParentSprite = static_cast<CCSprite*>(pParent);
    // With the parent at 3, a negative first child takes index 3 and insertReserved() then moves
    // the parent up to 4; a non-negative one gets 4.
    if (!pPrevious) {
        // the first child: before its parent when negative, else right after
        return nZ < 0 ? pParentSprite->getAtlasIndex() : pParentSprite->getAtlasIndex() + 1;
    }

    // On the same side of the parent, the sprite follows its brother: a childless brother at 6
    // gives 7. When only the brother is negative, the parent lies between them, so a parent at 5
    // gives 6.
    if ((pPrevious->getZOrder() < 0 && nZ < 0) || (pPrevious->getZOrder() >= 0 && nZ >= 0)) {
        return highestAtlasIndexInChild(pPrevious) + 1;
    }
    // the previous brother is negative and this one is not
    return pParentSprite->getAtlasIndex() + 1;
}

void CCSpriteBatchNode::insertChild(CCSprite* pSprite, unsigned int uIndex)
{
    // An index equal to the count is allowed and means the end; a larger one would leave a gap and
    // is ignored.
    if (!pSprite || uIndex > m_pobTextureAtlas->getTotalQuads() || uIndex > m_pobDescendants->count()) {
        return;
    }
    // Room for the whole subtree is made once, so the recursion doesn't have to grow the atlas
    // halfway through.
    reserveQuads(quadsOfSpriteTree(pSprite));
    insertReserved(pSprite, uIndex);
}

void CCSpriteBatchNode::insertReserved(CCSprite* pSprite, unsigned int uIndex)
{
    pSprite->setBatchNode(this);
    pSprite->setAtlasIndex(uIndex);
    pSprite->setDirty(true);

    // The quad goes in as it stands, to claim the slot. Being dirty, the sprite writes it again in
    // batch space at the next update.
    ccV3F_C4B_T2F_Quad quad = pSprite->getQuad();
    m_pobTextureAtlas->insertQuad(&quad, uIndex);

    ccArrayInsertObjectAtIndex(m_pobDescendants->storage, pSprite, uIndex);

    // every later sprite moved up by one
    const unsigned int count = m_pobDescendants->count();
    // Inserting at 1 among sprites 0, 1 and 2 turns the former 1 and 2 into 2 and 3.
    for (unsigned int i = uIndex + 1; i < count; i++) {
        CCSprite* pLater = spriteAt(m_pobDescendants, i);
        pLater->setAtlasIndex(pLater->getAtlasIndex() + 1);
    }

    CCArray* pChildren = pSprite->getChildren();
    const unsigned int childCount = pChildren ? pChildren->count() : 0;
    for (unsigned int i = 0; i < childCount; i++) {
        CCSprite* pChild = spriteAt(pChildren, i);
        // Computed inside the loop, after the parent and the earlier brothers are in, because
        // their current indices decide this one.
        insertReserved(pChild, atlasIndexForChild(pChild, pChild->getZOrder()));
    }
}

void CCSpriteBatchNode::appendChild(CCSprite* sprite)
{
    reserveQuads(quadsOfSpriteTree(sprite));
    appendReserved(sprite);
}

void CCSpriteBatchNode::appendReserved(CCSprite* sprite)
{
    // Parent and children are appended in plain tree order, whatever their z-order. A child with z
    // -1 therefore sits behind its parent until the next sort, which this flag requests.
    m_bReorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);

    ccArrayAppendObjectWithResize(m_pobDescendants->storage, sprite);
    const unsigned int index = m_pobDescendants->count() - 1;
    sprite->setAtlasIndex(index);

    ccV3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_pobTextureAtlas->insertQuad(&quad, index);

    CCArray* pChildren = sprite->getChildren();
    const unsigned int childCount = pChildren ? pChildren->count() : 0;
    for (unsigned int i = 0; i < childCount; i++) {
        appendReserved(spriteAt(pChildren, i));
    }
}

void CCSpriteBatchNode::removeSpriteFromAtlas(CCSprite* pobSprite)
{
    const unsigned int atlasIndex = pobSprite->getAtlasIndex();
    // A sprite without a quad carries CCSpriteIndexNotInitialized, which is too large to pass this
    // test, so no other sprite's quad is removed.
    if (atlasIndex < m_pobTextureAtlas->getTotalQuads()) {
        m_pobTextureAtlas->removeQuadAtIndex(atlasIndex);
    }

    // the sprite draws itself again
    pobSprite->setBatchNode(nullptr);

    // Searched for by object and not taken from the atlas index: with quads that have no
    // descendant, the position here can differ from the index.
    const unsigned int uIndex = m_pobDescendants->indexOfObject(pobSprite);
    if (uIndex != CC_INVALID_INDEX) {
        ccArrayRemoveObjectAtIndex(m_pobDescendants->storage, uIndex);

        const unsigned int count = m_pobDescendants->count();
        for (unsigned int i = uIndex; i < count; i++) {
            CCSprite* pLater = spriteAt(m_pobDescendants, i);
            pLater->setAtlasIndex(pLater->getAtlasIndex() - 1);
        }
    }

    CCArray* pChildren = pobSprite->getChildren();
    const unsigned int childCount = pChildren ? pChildren->count() : 0;
    for (unsigned int i = 0; i < childCount; i++) {
        CCSprite* pChild = dynamic_cast<CCSprite*>(pChildren->objectAtIndex(i));
        if (pChild) {
            // The loop above has already lowered the children's indices where needed, so the
            // recursive call reads one that matches the shrunken atlas.
            removeSpriteFromAtlas(pChild);
        }
    }
}

// ------------------------------------------------------------ tile layers

void CCSpriteBatchNode::insertQuadFromSprite(CCSprite* sprite, unsigned int index)
{
    // the room first: a growth refused throws with the atlas as it was
    reserveQuads(1);

    // The sprite only lends its quad: it joins neither the children nor the descendants here,
    // though it does point at this batch from now on.
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);

    ccV3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_pobTextureAtlas->insertQuad(&quad, index);

    // the quad is written again, in batch space
    sprite->setDirty(true);
    // Done at once, since draw() updates only the sprites it reaches through the children.
    sprite->updateTransform();
}

CCSpriteBatchNode* CCSpriteBatchNode::addSpriteWithoutQuad(CCSprite* child, unsigned int z, int aTag)
{
    // A refused sprite also returns the batch, so the result doesn't tell whether it was added.
    if (!canAdopt(child)) {
        return this;
    }
    // the room first, among the descendants and the children: once the
    // sprite is a descendant, the node's addChild has nothing to refuse
    if (!m_pChildren) {
        m_pChildren = newChildList(4);
    }
    ccArrayEnsureExtraCapacity(m_pChildren->storage, 1);
    ccArrayEnsureExtraCapacity(m_pobDescendants->storage, 1);
    // z serves twice: as the index of the quad already in the atlas and, below, as the z-order, so
    // both orders agree.
    child->setAtlasIndex(z);

    // the descendants stay in atlas order
    unsigned int i = 0;
    const unsigned int count = m_pobDescendants->count();
    // Stops at the first descendant whose index is not below z. With indices 0, 4 and 9, a z of 5
    // is inserted at position 2, between 4 and 9.
    while (i < count && spriteAt(m_pobDescendants, i)->getAtlasIndex() < z) {
        i++;
    }
    ccArrayInsertObjectAtIndex(m_pobDescendants->storage, child, i);

    // the node's addChild: the quad is in the atlas already
    CCNode::addChild(child, static_cast<int>(z), aTag);

    // tiles arrive in order
    reorderBatch(false);
    return this;
}

NS_CC_END
