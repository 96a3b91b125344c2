#ifndef STAGE2D_SPRITE_NODES_CCSPRITEBATCHNODE_H
#define STAGE2D_SPRITE_NODES_CCSPRITEBATCHNODE_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCTextureProtocol.h"
#include "ccTypes.h"

NS_CC_BEGIN

class CCArray;
class CCSprite;
class CCTexture2D;
class CCTextureAtlas;

// Capacity of a batch created without one.
#define kDefaultSpriteBatchCapacity 29

// Draws a tree of sprites that share one texture with a single draw call.
//
// Every sprite below the batch (children and their children) keeps its quad
// in the batch's atlas at its atlas index. The descendants list holds the
// same sprites in atlas order, and the atlas order is kept equal to the draw
// order the z-orders of the sprite tree give: a child with a negative z-order
// comes before its parent, the others after it. Sprites recompute their
// quads only when dirty; reordering swaps quads in place.
//
// Children must be sprites on the batch's texture.
class CC_DLL CCSpriteBatchNode : public CCNode, public CCTextureProtocol {
public:
    // Autoreleased; a capacity of 0 means kDefaultSpriteBatchCapacity. Null
    // when the texture (or the image file) is missing.
    static CCSpriteBatchNode* createWithTexture(CCTexture2D* tex, unsigned int capacity);
    static CCSpriteBatchNode* createWithTexture(CCTexture2D* tex)
    {
        return createWithTexture(tex, kDefaultSpriteBatchCapacity);
    }
    static CCSpriteBatchNode* create(const char* fileImage, unsigned int capacity);
    static CCSpriteBatchNode* create(const char* fileImage)
    {
        return create(fileImage, kDefaultSpriteBatchCapacity);
    }

    CCSpriteBatchNode();
    virtual ~CCSpriteBatchNode();

    bool initWithTexture(CCTexture2D* tex, unsigned int capacity);
    bool initWithFile(const char* fileImage, unsigned int capacity);
    // An empty texture and the default capacity.
    virtual bool init() override;

    CCTextureAtlas* getTextureAtlas() { return m_pobTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* textureAtlas);
    // Every sprite this batch renders, in atlas order.
    CCArray* getDescendants() { return m_pobDescendants; }

    virtual CCTexture2D* getTexture() override;
    virtual void setTexture(CCTexture2D* texture) override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    // The function as requested, not the one drawn with.
    virtual ccBlendFunc getBlendFunc() override;

    void updateBlendFunc();
    // GL_FUNC_ADD by default; any other equation is set just before the
    // batch's draw call and GL_FUNC_ADD right after it.
    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }
    GLenum getEffectiveBlendSrc() const { return m_eBlendSrc; }

    // ---- node overrides
    using CCNode::addChild;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;
    using CCNode::removeChild;
    virtual void removeChild(CCNode* child, bool cleanup) override;
    using CCNode::removeAllChildrenWithCleanup;
    virtual void removeAllChildrenWithCleanup(bool cleanup) override;
    virtual void reorderChild(CCNode* child, int zOrder) override;
    virtual void sortAllChildren() override;
    virtual void draw() override;
    // Sorts, then draws the whole tree; children are never visited one by
    // one.
    virtual void visit() override;

    void removeChildAtIndex(unsigned int index, bool doCleanup);

    // ---- the atlas bookkeeping (used by sprites and by derived nodes)
    // A sprite joining through addChild: its quad and its children's go at
    // the end of the atlas; the next sort puts them in place. When the
    // atlas cannot grow to take them all, std::bad_alloc with nothing
    // changed.
    void appendChild(CCSprite* sprite);
    // A sprite (and its children) at a computed atlas index; std::bad_alloc
    // with nothing changed as appendChild.
    void insertChild(CCSprite* sprite, unsigned int uIndex);
    // Room for `quads` more quads (sprites joining) in the atlas and among
    // the descendants, grown now: a growth refused says one line and throws
    // std::bad_alloc with the batch as it was.
    void reserveQuads(unsigned int quads);
    void removeSpriteFromAtlas(CCSprite* sprite);
    void reorderBatch(bool reorder);
    // (capacity + 1) * 4 / 3.
    void increaseAtlasCapacity();
    // Renumbers the subtree in draw order from index; answers the next
    // free index.
    unsigned int rebuildIndexInOrder(CCSprite* parent, unsigned int index);
    unsigned int highestAtlasIndexInChild(CCSprite* sprite);
    unsigned int lowestAtlasIndexInChild(CCSprite* sprite);
    // Where a new child at z goes among its parent's quads.
    unsigned int atlasIndexForChild(CCSprite* sprite, int z);

    // For tile layers: a quad for a sprite that stays outside the scene
    // graph, and a child whose quad is already in the atlas at index z.
    // When the room cannot be had, std::bad_alloc with nothing changed.
    void insertQuadFromSprite(CCSprite* sprite, unsigned int index);
    CCSpriteBatchNode* addSpriteWithoutQuad(CCSprite* child, unsigned int z, int aTag);

protected:
    // appendChild and insertChild once their room is had.
    void appendReserved(CCSprite* sprite);
    void insertReserved(CCSprite* sprite, unsigned int uIndex);
    // Places a sprite and its subtree in draw order, swapping quads.
    void updateAtlasIndex(CCSprite* sprite, int* curIndex);
    void swap(int oldIndex, int newIndex);

    CCTextureAtlas* m_pobTextureAtlas;
    ccBlendFunc m_blendFunc;
    GLenum m_eBlendEquation;
    GLenum m_eBlendSrc;
    CCArray* m_pobDescendants;
};

NS_CC_END

#endif
