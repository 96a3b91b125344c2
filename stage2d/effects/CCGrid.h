#ifndef STAGE2D_EFFECTS_CCGRID_H
#define STAGE2D_EFFECTS_CCGRID_H

#include "CCDirector.h"
#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCGrabber;
class CCGLProgram;
class CCNode;
class CCTexture2D;

// While active, a node and its children are drawn into a window-sized
// texture, which is then drawn as a mesh that the grid effects deform.
class CC_DLL CCGridBase : public CCObject {
public:
    CCGridBase();
    virtual ~CCGridBase();

    // A capture texture of the window's size. False when the grid size is
    // below 1 x 1, the mesh would be too large for 16-bit indices, or no
    // capture can be made.
    bool initWithSize(const CCSize& gridSize);
    bool initWithSize(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped);

    bool isActive() const { return m_bActive; }
    // Switching off re-applies the director's projection.
    void setActive(bool bActive);

    int getReuseGrid() const { return m_nReuseGrid; }
    void setReuseGrid(int nReuseGrid) { m_nReuseGrid = nReuseGrid; }

    const CCSize& getGridSize() const { return m_sGridSize; }
    void setGridSize(const CCSize& gridSize) { m_sGridSize = gridSize; }

    const CCPoint& getStep() const { return m_obStep; }
    void setStep(const CCPoint& step) { m_obStep = step; }

    bool isTextureFlipped() const { return m_bIsTextureFlipped; }
    void setTextureFlipped(bool bFlipped);

    CCTexture2D* getTexture() const { return m_pTexture; }
    CCGrabber* getGrabber() const { return m_pGrabber; }

    void beforeDraw();
    void afterDraw(CCNode* pTarget);
    virtual void blit();
    virtual void reuse();
    virtual void calculateVertexPoints();

    void set2DProjection();

protected:
    // The largest mesh a grid of this kind can index; checked before init.
    virtual bool fitsIndices(const CCSize& gridSize) const;

    // The mesh both kinds draw: positions (three floats a vertex), their
    // values before the effect, texture coordinates (two floats a vertex) and
    // 16-bit indices. False, with no mesh at all, when memory runs out: the
    // grid then draws nothing and its vertices read as zeros.
    bool allocateMesh(unsigned int vertexCount, unsigned int indexCount);
    void freeMesh();
    // The texture coordinates of a point of the captured picture, in pixels.
    ccVertex2F texCoordAt(float x, float y) const;
    // The current positions become the ones the effects start from.
    void keepOriginalVertices(unsigned int vertexCount);
    // While a reuse is pending, keeps the positions and counts it down.
    void reuseVertices(unsigned int vertexCount);
    void drawMesh(unsigned int indexCount);

    bool m_bActive;
    int m_nReuseGrid;
    CCSize m_sGridSize;
    CCTexture2D* m_pTexture;
    CCPoint m_obStep;
    CCGrabber* m_pGrabber;
    bool m_bIsTextureFlipped;
    CCGLProgram* m_pShaderProgram;
    ccDirectorProjection m_directorProjection;

    GLvoid* m_pTexCoordinates;
    GLvoid* m_pVertices;
    GLvoid* m_pOriginalVertices;
    GLushort* m_pIndices;
};

// A continuous mesh: (W+1) x (H+1) shared vertices, vertex (x, y) at index
// x * (H+1) + y.
class CC_DLL CCGrid3D : public CCGridBase {
public:
    static CCGrid3D* create(const CCSize& gridSize);
    static CCGrid3D* create(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped);

    // Positions outside the mesh read zeros and write nothing.
    ccVertex3F vertex(const CCPoint& pos);
    ccVertex3F originalVertex(const CCPoint& pos);
    void setVertex(const CCPoint& pos, const ccVertex3F& vertex);

    virtual void blit() override;
    virtual void reuse() override;
    virtual void calculateVertexPoints() override;

    unsigned int getVertexCount() const;
    const ccVertex3F* getVertices() const { return static_cast<const ccVertex3F*>(m_pVertices); }
    const ccVertex2F* getTexCoordinates() const { return static_cast<const ccVertex2F*>(m_pTexCoordinates); }
    const GLushort* getIndices() const { return m_pIndices; }

protected:
    virtual bool fitsIndices(const CCSize& gridSize) const override;
    int indexOf(const CCPoint& pos) const;
};

// Independent tiles: W x H quads, tile (x, y) at index x * H + y.
class CC_DLL CCTiledGrid3D : public CCGridBase {
public:
    static CCTiledGrid3D* create(const CCSize& gridSize);
    static CCTiledGrid3D* create(const CCSize& gridSize, CCTexture2D* pTexture, bool bFlipped);

    // Positions outside the grid read zeros and write nothing.
    ccQuad3 tile(const CCPoint& pos);
    ccQuad3 originalTile(const CCPoint& pos);
    void setTile(const CCPoint& pos, const ccQuad3& coords);

    virtual void blit() override;
    virtual void reuse() override;
    virtual void calculateVertexPoints() override;

    unsigned int getTileCount() const;
    const ccVertex2F* getTexCoordinates() const { return static_cast<const ccVertex2F*>(m_pTexCoordinates); }
    const GLushort* getIndices() const { return m_pIndices; }

protected:
    virtual bool fitsIndices(const CCSize& gridSize) const override;
    int indexOf(const CCPoint& pos) const;
};

NS_CC_END

#endif
