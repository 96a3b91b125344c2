/*
 * Draws many particle systems with one call by keeping their quads in a single shared atlas. Each
 * child system owns a run of quads, and the runs follow the order of the child list, which is
 * sorted by z order; a system's atlas index is the sum of the particle totals before it. Adding,
 * reordering and removing therefore change the list and the atlas together and then renumber the
 * systems. Drawing uses one texture, one shader and one blend function for the whole batch. The
 * node must be initialised before use, since most operations go straight to the atlas.
 */
#include "particle_nodes/CCParticleBatchNode.h"

#include <algorithm>
#include <new>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "base_nodes/CCNodeHeldTypes.h"
#include "kmath/GL/matrix.h"
#include "particle_nodes/CCParticleSystem.h"
#include "platform/CCCommon.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

namespace {

// The unchecked cast relies on addChild, which turns away anything that is not a particle system.
inline CCParticleSystem* systemAt(CCArray* array, unsigned int index)
{
    return static_cast<CCParticleSystem*>(array->objectAtIndex(index));
}

}  // namespace

CCParticleBatchNode::CCParticleBatchNode()
    : m_pTextureAtlas(nullptr)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_eBlendSrc(GL_SRC_ALPHA)
{
    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;
}

CCParticleBatchNode::~CCParticleBatchNode()
{
    CC_SAFE_RELEASE(m_pTextureAtlas);
}

CCParticleBatchNode* CCParticleBatchNode::createWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    CCParticleBatchNode* node = new CCParticleBatchNode();
    if (node->initWithTexture(texture, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

CCParticleBatchNode* CCParticleBatchNode::create(const char* fileImage, unsigned int capacity)
{
    CCParticleBatchNode* node = new CCParticleBatchNode();
    if (node->initWithFile(fileImage, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool CCParticleBatchNode::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    m_pTextureAtlas = new CCTextureAtlas();
    // On failure the atlas stays in its member and is released by the destructor when the create
    // function deletes the node.
    if (!m_pTextureAtlas->initWithTexture(texture, capacity)) {
        return false;
    }
    m_pChildren = newChildList(capacity);

    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

bool CCParticleBatchNode::initWithFile(const char* fileImage, unsigned int capacity)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(fileImage);
    return initWithTexture(texture, capacity);
}

// ---------------------------------------------------------------- children

void CCParticleBatchNode::addChild(CCNode* child)
{
    CCNode::addChild(child);
}

void CCParticleBatchNode::addChild(CCNode* child, int zOrder)
{
    CCNode::addChild(child, zOrder);
}

void CCParticleBatchNode::addChild(CCNode* child, int zOrder, int tag)
{
    // Only particle systems have quads to lend.
    CCParticleSystem* system = dynamic_cast<CCParticleSystem*>(child);
    // A node that is no particle system, or one that cannot be adopted, is ignored without an
    // error.
    if (!system || !canAdopt(system)) {
        return;
    }

    // the atlas takes its quads before it joins: a growth refused leaves
    // the batch as it was, and the adding refused
    const unsigned int total = system->getTotalParticles();
    const unsigned int quads = m_pTextureAtlas->getTotalQuads();
    // The free space is worked out by subtraction, and the minimum stops it wrapping below zero.
    // With a capacity of 500, 450 quads in use and 100 particles, 50 are free, so the atlas grows
    // to 550. The test against the maximum comes first, so the sum passed to the resize cannot
    // overflow.
    if (total > m_pTextureAtlas->getCapacity() - std::min(quads, m_pTextureAtlas->getCapacity()) &&
        (total > kTextureAtlasMaxQuads - quads || !m_pTextureAtlas->resizeCapacity(quads + total))) {
        CCLog("particle batch: cannot grow the atlas to %u quads", quads + total);
        throw std::bad_alloc();
    }
    if (!m_pChildren) {
        m_pChildren = newChildList(4);
    }
    // Room in the list is reserved before the child is linked in, so the insertion further down
    // does not have to grow it.
    ccArrayEnsureExtraCapacity(m_pChildren->storage, 1);

    // The first system to enter an empty batch decides the blend function for the whole batch,
    // replacing what was set before.
    if (m_pChildren->count() == 0) {
        setBlendFunc(system->getBlendFunc());
    }

    const unsigned int pos = addChildHelper(system, zOrder, tag);

    // The new run starts where the previous system's ends: an index of 100 with 50 particles gives
    // 150. The first place in the list starts at 0.
    unsigned int atlasIndex = 0;
    if (pos != 0) {
        CCParticleSystem* previous = systemAt(m_pChildren, pos - 1);
        atlasIndex = previous->getAtlasIndex() + previous->getTotalParticles();
    }
    insertChild(system, atlasIndex);
    system->setBatchNode(this);

    // entered once its quads are in place: its enter handler may draw the
    // batch or remove the system again, and let it go
    if (m_bRunning) {
        CCObjectHold holdThis(this);
        CCObjectHold holdSystem(system);
        system->onEnter();
        // The enter handler may have taken the system out again or stopped it, and then the second
        // notification must not follow.
        if (system->getParent() == this && system->isRunning()) {
            system->onEnterTransitionDidFinish();
        }
    }
}

// Links the child without calling its enter handlers; addChild does that later, once the atlas is
// ready. The returned position tells it which system comes before the new one.
unsigned int CCParticleBatchNode::addChildHelper(CCParticleSystem* child, int z, int tag)
{
    if (!m_pChildren) {
        m_pChildren = newChildList(4);
    }
    const unsigned int pos = searchNewPositionInChildrenForZ(z);
    ccArrayInsertObjectAtIndex(m_pChildren->storage, child, pos);

    child->setTag(tag);
    child->_setZOrder(z);
    setParentOf(child, this);
    return pos;
}

// Finds the first child with a greater z, so equal values keep their order of adding. For z orders
// 0, 1, 1, 3 a new 1 goes to position 3, and a new 5 to the end at 4. The child list must exist.
unsigned int CCParticleBatchNode::searchNewPositionInChildrenForZ(int z)
{
    const unsigned int count = m_pChildren->count();
    for (unsigned int i = 0; i < count; ++i) {
        if (static_cast<CCNode*>(m_pChildren->objectAtIndex(i))->getZOrder() > z) {
            return i;
        }
    }
    return count;
}

void CCParticleBatchNode::insertChild(CCParticleSystem* system, unsigned int index)
{
    system->setAtlasIndex(index);

    const unsigned int total = system->getTotalParticles();
    // When called from addChild the room has already been made, so this growth is for an atlas
    // that is still too small.
    if (m_pTextureAtlas->getTotalQuads() + total > m_pTextureAtlas->getCapacity()) {
        const unsigned int capacity = m_pTextureAtlas->getTotalQuads() + total;
        if (!m_pTextureAtlas->resizeCapacity(capacity)) {
            return;
        }
        m_pTextureAtlas->fillWithEmptyQuadsFromIndex(capacity - total, total);
    }

    if (system->getAtlasIndex() + total != m_pTextureAtlas->getTotalQuads()) {
        m_pTextureAtlas->moveQuadsFromIndex(index, index + total);
    }

    // The total has to include the new run before drawing, and the systems behind it need new
    // start positions. Putting 30 particles between runs of 100 and 50 gives indexes 0, 100 and
    // 130.
    m_pTextureAtlas->increaseTotalQuadsWith(total);
    updateAllAtlasIndexes();
}

// Rebuilds the start positions from the list order alone, without moving quads. Callers have to
// bring the quads into the same order themselves.
void CCParticleBatchNode::updateAllAtlasIndexes()
{
    if (!m_pChildren) {
        return;
    }
    unsigned int index = 0;
    const unsigned int count = m_pChildren->count();
    for (unsigned int i = 0; i < count; ++i) {
        CCParticleSystem* system = systemAt(m_pChildren, i);
        system->setAtlasIndex(index);
        index += system->getTotalParticles();
    }
}

// Finds the child's present position and the one it should have after being taken out of the list.
// For z orders 0, 1, 2, moving the first child to 1 finds the 2 at position 2; as the child itself
// stood before that, one is subtracted and the result is 1.
void CCParticleBatchNode::getCurrentIndex(unsigned int* oldIndex, unsigned int* newIndex, CCNode* child, int z)
{
    bool foundCurrentIdx = false;
    bool foundNewIdx = false;
    int minusOne = 0;
    const unsigned int count = m_pChildren->count();

    for (unsigned int i = 0; i < count; ++i) {
        CCNode* node = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
        // This test comes before the identity test, so a child whose old z is greater than the new
        // one can be its own insertion point. Both positions are then equal and nothing moves.
        if (node->getZOrder() > z && !foundNewIdx) {
            *newIndex = i;
            foundNewIdx = true;
            if (foundCurrentIdx && foundNewIdx) {
                break;
            }
        }
        if (child == node) {
            *oldIndex = i;
            foundCurrentIdx = true;
            if (!foundNewIdx) {
                minusOne = -1;
            }
            if (foundCurrentIdx && foundNewIdx) {
                break;
            }
        }
    }
    if (!foundNewIdx) {
        *newIndex = count;
    }
    *newIndex = static_cast<unsigned int>(static_cast<int>(*newIndex) + minusOne);
}

void CCParticleBatchNode::reorderChild(CCNode* child, int zOrder)
{
    if (!child || zOrder == child->getZOrder()) {
        return;
    }
    // The child has to be a system of this batch. With a single child there is no order to change
    // and just the z value is stored.
    if (m_pChildren && m_pChildren->count() > 1) {
        unsigned int oldIndex = 0;
        unsigned int newIndex = 0;
        getCurrentIndex(&oldIndex, &newIndex, child, zOrder);
        if (oldIndex != newIndex) {
            CCParticleSystem* system = static_cast<CCParticleSystem*>(child);
            // Taking it out of the list drops the list's reference, which could be the last one.
            system->retain();
            ccArrayRemoveObjectAtIndex(m_pChildren->storage, oldIndex);
            ccArrayInsertObjectAtIndex(m_pChildren->storage, system, newIndex);
            system->release();

            // The old start must be read before renumbering, as the move needs both ends. With
            // runs of 10, 20 and 5, moving the first behind the second takes its 10 quads from
            // index 0 to index 20.
            const unsigned int oldAtlasIndex = system->getAtlasIndex();
            updateAllAtlasIndexes();
            const unsigned int newAtlasIndex = system->getAtlasIndex();

            m_pTextureAtlas->moveQuadsFromIndex(oldAtlasIndex, system->getTotalParticles(), newAtlasIndex);
            system->updateWithNoTime();
        }
    }
    // The value is stored even if the position stays the same, because later insertions compare
    // against it.
    child->_setZOrder(zOrder);
}

void CCParticleBatchNode::removeChild(CCNode* child, bool cleanup)
{
    if (!child || !m_pChildren || !m_pChildren->containsObject(child)) {
        return;
    }
    CCParticleSystem* system = static_cast<CCParticleSystem*>(child);
    if (system->isLeavingParent()) {
        CCNode::removeChild(system, cleanup); // its removal under way finishes it
        return;
    }
    // The handlers of the removal may drop the last reference to either.
    CCObjectHold holdThis(this);
    CCObjectHold hold(system);
    CCNode::removeChild(system, cleanup);
    if (system->getBatchNode() != this) {
        return; // the batch was emptied meanwhile, its quads with it
    }

    const unsigned int total = system->getTotalParticles();
    // The system's index is still the old one here, since renumbering waits until its run has been
    // cut out.
    m_pTextureAtlas->removeQuadsAtIndex(system->getAtlasIndex(), total);
    // The total has already shrunk, so it marks the start of the slots left over at the end.
    // Removing 50 of 150 quads leaves 100, and slots 100 to 149 are emptied.
    m_pTextureAtlas->fillWithEmptyQuadsFromIndex(m_pTextureAtlas->getTotalQuads(), total);

    system->setBatchNode(nullptr);
    updateAllAtlasIndexes();
}

void CCParticleBatchNode::removeChildAtIndex(unsigned int index, bool doCleanup)
{
    if (!m_pChildren || index >= m_pChildren->count()) {
        return;
    }
    // Going through removeChild gives the quads back as well as unlinking the child.
    removeChild(static_cast<CCNode*>(m_pChildren->objectAtIndex(index)), doCleanup);
}

void CCParticleBatchNode::removeAllChildrenWithCleanup(bool doCleanup)
{
    CCObjectHold hold(this); // the children's handlers may let this go
    if (m_pChildren) {
        const unsigned int count = m_pChildren->count();
        for (unsigned int i = 0; i < count; ++i) {
            // Systems are detached before any handler runs. A removeChild already under way sees
            // the changed batch node and leaves the atlas alone.
            systemAt(m_pChildren, i)->setBatchNode(nullptr);
        }
    }
    CCNode::removeAllChildrenWithCleanup(doCleanup);
    // One reset replaces cutting out the runs one by one, and no renumbering is needed with the
    // list emptied.
    m_pTextureAtlas->removeAllQuads();
}

void CCParticleBatchNode::disableParticle(unsigned int particleIndex)
{
    // The index counts from the start of the atlas, not of a system. The limit is the capacity, so
    // slots beyond the quads in use can be cleared too.
    if (particleIndex >= m_pTextureAtlas->getCapacity()) {
        return;
    }
    ccV3F_C4B_T2F_Quad* quad = &m_pTextureAtlas->getQuads()[particleIndex];
    // With its four corners on one point the quad has no area and draws nothing, while its slot
    // stays in place and no other index changes.
    quad->br.vertices.x = quad->br.vertices.y = 0;
    quad->tr.vertices.x = quad->tr.vertices.y = 0;
    quad->tl.vertices.x = quad->tl.vertices.y = 0;
    quad->bl.vertices.x = quad->bl.vertices.y = 0;
}

// ---------------------------------------------------------------- drawing

void CCParticleBatchNode::visit()
{
    if (!m_bVisible) {
        return;
    }
    kmGLPushMatrix();
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }
    transform();
    // The children are not visited, as this one draw covers the quads of them all.
    draw();
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }
    kmGLPopMatrix();
}

void CCParticleBatchNode::draw()
{
    // (its systems are not drawn one by one: an update refused as one
    // entered is scheduled here)
    const unsigned int systems = m_bRunning && m_pChildren ? m_pChildren->count() : 0;
    for (unsigned int i = 0; i < systems; ++i) {
        CCParticleSystem* system = systemAt(m_pChildren, i);
        if (system->isRunning()) {
            system->scheduleUpdateIfPending();
        }
    }
    if (m_pTextureAtlas->getTotalQuads() == 0) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    CCGLProgram* program = getShaderProgram();
    program->use();
    program->setUniformsForBuiltins();

    // The blend equation is changed just for this draw and then set back to addition, which other
    // nodes count on without setting it.
    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(m_eBlendEquation);
    }
    ccGLBlendFunc(m_eBlendSrc, m_tBlendFunc.dst);
    m_pTextureAtlas->drawQuads();
    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }
}

// ---------------------------------------------------------------- texture and blending

CCTexture2D* CCParticleBatchNode::getTexture()
{
    return m_pTextureAtlas->getTexture();
}

void CCParticleBatchNode::setTexture(CCTexture2D* texture)
{
    m_pTextureAtlas->setTexture(texture);
    // The source factor depends on the texture, so a new texture needs it worked out again.
    updateBlendFunc();
}

void CCParticleBatchNode::setBlendFunc(ccBlendFunc blendFunc)
{
    m_tBlendFunc = blendFunc;
    updateBlendFunc();
}

void CCParticleBatchNode::updateBlendFunc()
{
    CCTexture2D* texture = m_pTextureAtlas->getTexture();
    // The requested function stays as given in m_tBlendFunc; the mapped source factor is kept
    // apart, and draw uses that one. Without a texture the requested factor is taken as it is.
    m_eBlendSrc = texture ? texture->mapBlendSrc(m_tBlendFunc.src) : m_tBlendFunc.src;
}

NS_CC_END
