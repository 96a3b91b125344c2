/*
 * Declares a rope fed through setPosition() or addPoint() and read back through plain accessors.
 * The points, their colours and the per-vertex arrays belong to the node, allocated in
 * initWithTexture() and freed by the destructor, so the pointers handed out must not outlive the
 * node.
 */
#ifndef STAGE2D_EXTENSIONS_EXTEND_NODES_CCROPESPRITE_H
#define STAGE2D_EXTENSIONS_EXTEND_NODES_CCROPESPRITE_H

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCTextureProtocol.h"

namespace stage2d {

class CCTexture2D;

namespace extension {

// A textured band of fixed width through the positions it is given: new
// points grow the head, the tail is cut so the rope never exceeds its
// maximum length.
class CCRopeSprite : public CCNodeRGBA, public CCTextureProtocol {
public:
    CCRopeSprite();
    virtual ~CCRopeSprite();

    // Returns an autoreleased node, or null when the path is empty or the sizes are refused. A
    // minSeg of -1 means a fifth of the stroke.
    static CCRopeSprite* create(float minSeg, float maxLength, float stroke, const char* imagePath);
    static CCRopeSprite* create(float minSeg, float maxLength, float stroke, CCTexture2D* texture);

    bool initWithTexture(float minSeg, float maxLength, float stroke, CCTexture2D* texture);

    void addPoint(const CCPoint& p);
    // Empties the rope but keeps its buffers, texture and blend function.
    void reset();

    // Appends a point; the node itself stays where it is.
    virtual void setPosition(const CCPoint& position) override;
    virtual void draw() override;

    virtual void setOpacityModifyRGB(bool) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    virtual CCTexture2D* getTexture() override { return m_pTexture; }
    virtual void setTexture(CCTexture2D* texture) override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override { m_tBlendFunc = blendFunc; }
    virtual ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }

    float getStroke() const { return m_fStroke; }
    float getMinSeg() const { return m_fMinSeg; }
    float getMaxLength() const { return m_fMaxLength; }
    float getLength() const { return m_fLength; }
    unsigned int getCapacity() const { return m_uCapacity; }
    unsigned int getPointCount() const { return m_uNuPoints; }
    const CCPoint* getPoints() const { return m_pPoints; }
    // This array, the texture coordinates and the vertex colours hold twice getPointCount()
    // entries, filled once there are two points.
    const ccVertex2F* getVertices() const { return m_pVertices; }
    const ccTex2F* getTexCoords() const { return m_pTexCoords; }
    const ccColor4B* getVertexColors() const { return m_pColors; }

private:
    void trim();
    void updateVertices();

    CCTexture2D* m_pTexture;
    ccBlendFunc m_tBlendFunc;
    float m_fStroke;
    float m_fMinSeg;
    float m_fMaxLength;
    // Sum of the distances between stored points, adjusted as points come and go instead of
    // recomputed.
    float m_fLength;
    unsigned int m_uCapacity;
    unsigned int m_uNuPoints;
    CCPoint* m_pPoints;
    ccColor4B* m_pPointColors;
    ccVertex2F* m_pVertices;
    ccColor4B* m_pColors;
    ccTex2F* m_pTexCoords;
};

} // namespace extension
} // namespace stage2d

#endif
