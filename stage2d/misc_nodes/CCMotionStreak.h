/*
 * Declares a node that keeps its own position apart from the base node's: the position accessors
 * are overridden to work on the ribbon's head, while update() turns successive heads into geometry
 * and draw() renders it. The node owns the geometry arrays and holds a reference to its texture.
 * The opacity overrides exist to satisfy the interface and have no effect.
 */
#ifndef STAGE2D_MISC_NODES_CCMOTIONSTREAK_H
#define STAGE2D_MISC_NODES_CCMOTIONSTREAK_H

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCTextureProtocol.h"
#include "ccTypes.h"

NS_CC_BEGIN

class CCTexture2D;

// A fading textured ribbon behind a moving point. Setting the position moves
// the head of the ribbon; the node itself stays at its parent's origin.
class CC_DLL CCMotionStreak : public CCNodeRGBA, public CCTextureProtocol {
public:
    CCMotionStreak();
    virtual ~CCMotionStreak();

    static CCMotionStreak* create(float fade, float minSeg, float stroke, const ccColor3B& color, const char* path);
    static CCMotionStreak* create(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  CCTexture2D* texture);

    bool initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color, const char* path);
    bool initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color, CCTexture2D* texture);

    void tintWithColor(ccColor3B colors);
    // Forgets the recorded points but keeps the head, so the next update() starts a new ribbon
    // there.
    void reset();

    virtual GLubyte getOpacity() override;
    virtual void setOpacity(GLubyte opacity) override;
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    virtual CCTexture2D* getTexture() override;
    virtual void setTexture(CCTexture2D* texture) override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    virtual ccBlendFunc getBlendFunc() override;

    virtual void setPosition(const CCPoint& position) override;
    virtual const CCPoint& getPosition() override;
    virtual void setPosition(float x, float y) override;
    virtual void getPosition(float* x, float* y) override;
    virtual void setPositionX(float x) override;
    virtual float getPositionX() override;
    virtual void setPositionY(float y) override;
    virtual float getPositionY() override;

    virtual void update(float delta) override;
    virtual void draw() override;

    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }
    GLenum getEffectiveBlendSrc() const { return m_eBlendSrc; }
    // 0 and 2 run the texture's u along the ribbon, 1 and 3 its v; 0 and 1 run it backwards. Other
    // values act like 3.
    void setTextureDirection(unsigned int direction) { m_uTextureDirection = direction; }
    unsigned int getTextureDirection() const { return m_uTextureDirection; }

    bool isFastMode() const { return m_bFastMode; }
    void setFastMode(bool bFastMode) { m_bFastMode = bFastMode; }
    bool isStartingPositionInitialized() const { return m_bStartingPositionInitialized; }
    // Passing false freezes the ribbon, since update() returns at once until a position is set
    // again.
    void setStartingPositionInitialized(bool bValue) { m_bStartingPositionInitialized = bValue; }

    // The recorded geometry, for inspection.
    unsigned int getNumberOfPoints() const { return m_uNuPoints; }
    unsigned int getMaxPoints() const { return m_uMaxPoints; }
    float getMinSegmentSquared() const { return m_fMinSeg; }
    // The arrays still belong to the streak, and only the first getNumberOfPoints() entries hold
    // points.
    const CCPoint* getPoints() const { return m_pPointVertexes; }
    const float* getPointStates() const { return m_pPointState; }
    const ccVertex2F* getVertices() const { return m_pVertices; }
    const GLubyte* getColors() const { return m_pColorPointer; }
    const ccTex2F* getTexCoords() const { return m_pTexCoords; }

protected:
    void updateBlend();

    bool m_bFastMode;
    bool m_bStartingPositionInitialized;
    CCTexture2D* m_pTexture;
    ccBlendFunc m_tBlendFunc;
    // The source factor actually given to GL, derived from m_tBlendFunc and the texture by
    // updateBlend().
    GLenum m_eBlendSrc;
    GLenum m_eBlendEquation;
    CCPoint m_tPositionR;
    float m_fStroke;
    // One over the fade time in seconds.
    float m_fFadeDelta;
    // Holds the square of the minimum distance between points.
    float m_fMinSeg;
    unsigned int m_uTextureDirection;
    unsigned int m_uMaxPoints;
    unsigned int m_uNuPoints;
    // The count for which m_pTexCoords was last computed.
    unsigned int m_uPreviousNuPoints;
    CCPoint* m_pPointVertexes;
    // Remaining life of each point, from 1 when added down to 0, at which it is dropped.
    float* m_pPointState;
    ccVertex2F* m_pVertices;
    GLubyte* m_pColorPointer;
    ccTex2F* m_pTexCoords;
};

NS_CC_END

#endif
