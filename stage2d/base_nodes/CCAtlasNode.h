#ifndef STAGE2D_BASE_NODES_CCATLASNODE_H
#define STAGE2D_BASE_NODES_CCATLASNODE_H

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCTextureProtocol.h"

NS_CC_BEGIN

class CCTextureAtlas;

// Base of nodes drawn as a grid of equally sized tiles cut from one texture
// (character-map labels, tile-map atlases): owns a texture atlas, fills it
// in updateAtlasValues (subclasses), and tints it through the "u_color"
// uniform of the uniform-colour program.
class CC_DLL CCAtlasNode : public CCNodeRGBA, public CCTextureProtocol {
public:
    CCAtlasNode();
    virtual ~CCAtlasNode();

    // Null when the tile file cannot be loaded.
    static CCAtlasNode* create(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                               unsigned int itemsToRender);

    bool initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                          unsigned int itemsToRender);
    // False for a null texture.
    bool initWithTexture(CCTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                         unsigned int itemsToRender);

    virtual CCTextureAtlas* getTextureAtlas();
    virtual void setTextureAtlas(CCTextureAtlas* textureAtlas);
    virtual ccBlendFunc getBlendFunc() override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    virtual unsigned int getQuadsToDraw();
    virtual void setQuadsToDraw(unsigned int quadsToDraw);
    // Nothing here: subclasses fill the quads.
    virtual void updateAtlasValues();
    virtual CCTexture2D* getTexture() override;
    virtual void setTexture(CCTexture2D* texture) override;

    virtual void draw() override;
    virtual void setOpacity(GLubyte opacity) override;
    virtual const ccColor3B& getColor() override;
    virtual void setColor(const ccColor3B& color) override;
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    void updateBlendFunc();
    void calculateMaxItems();
    void setIgnoreContentScaleFactor(bool bIgnoreContentScaleFactor);
    // Equations other than GL_FUNC_ADD are set around this node's draw call only.
    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }

    unsigned int getItemsPerRow() const { return m_uItemsPerRow; }
    unsigned int getItemsPerColumn() const { return m_uItemsPerColumn; }
    unsigned int getItemWidth() const { return m_uItemWidth; }
    unsigned int getItemHeight() const { return m_uItemHeight; }
    GLenum getEffectiveBlendSrc() const { return m_eEffectiveBlendSrc; }

protected:
    unsigned int m_uItemsPerRow;
    unsigned int m_uItemsPerColumn;
    unsigned int m_uItemWidth;
    unsigned int m_uItemHeight;
    ccColor3B m_tColorUnmodified;
    CCTextureAtlas* m_pTextureAtlas;
    bool m_bIsOpacityModifyRGB;
    ccBlendFunc m_tBlendFunc;
    GLenum m_eBlendEquation;
    GLenum m_eEffectiveBlendSrc;
    unsigned int m_uQuadsToDraw;
    GLint m_nUniformColor;
    bool m_bIgnoreContentScaleFactor;
};

NS_CC_END

#endif
