#ifndef STAGE2D_EXTENSIONS_EXTEND_NODES_CCSHATTEREDSPRITE_H
#define STAGE2D_EXTENSIONS_EXTEND_NODES_CCSHATTEREDSPRITE_H

#include "sprite_nodes/CCSprite.h"

namespace stage2d {

class CCTexture2D;

namespace extension {

// A copy of a sprite broken into triangles that fly apart and spin, moved
// once per frame. Piece data lives in fixed arrays laid out as the GL
// vertex, texture-coordinate and colour arrays.
class CCShatteredSprite : public CCSprite {
public:
    static const int kMaxPieces = 128;

    CCShatteredSprite();
    virtual ~CCShatteredSprite();

    static CCShatteredSprite* createWithSprite(CCSprite* sprite, int columns, int rows, float speedVar,
                                               float rotVar, bool radial);
    static CCShatteredSprite* createWithSpriteSlow(CCSprite* sprite, int columns, int rows, float speedVar,
                                                   float rotVar, bool radial, int step);

    // Cuts the sprite again; false (and no pieces) for arguments that cannot
    // make any.
    bool shatterSprite(CCSprite* sprite, int columns, int rows, float speedVar, float rotVar, bool radial);
    void subShatter();
    void shadowedPieces();

    void setSubShatterPercent(int percent) { m_nSubShatterPercent = percent; }
    int getSubShatterPercent() const { return m_nSubShatterPercent; }
    void setGravity(const CCPoint& gravity) { m_tGravity = gravity; }
    const CCPoint& getGravity() const { return m_tGravity; }

    virtual void update(float dt) override;
    virtual void draw() override;

    int getPieceCount() const { return m_nNumVertices; }
    int getSlowCounter() const { return m_nSlowCounter; }
    bool isShadowed() const { return m_bShadows; }
    const CCPoint* getPieceVertices(int piece) const { return m_tVertices[piece]; }
    const CCPoint* getShadowVertices(int piece) const { return m_tShadowVertices[piece]; }
    const CCPoint* getPieceTexCoords(int piece) const { return m_tTexCoords[piece]; }
    const ccColor4B* getPieceColors(int piece) const { return m_tColors[piece]; }
    const CCPoint& getPieceVelocity(int piece) const { return m_tVelocities[piece]; }
    float getPieceSpin(int piece) const { return m_fSpins[piece]; }
    const CCPoint& getPieceCentre(int piece) const { return m_tCentres[piece]; }

    // base + a step of 0.0001 in [-range, range), from rand(); base alone
    // when the range is too small to make a step.
    static float randf(float base, float range);

private:
    bool initShattered(CCSprite* sprite, int columns, int rows, float speedVar, float rotVar, bool radial,
                       bool slow, int step);
    CCPoint randomVelocity() const;
    float randomSpin() const;
    void updateCentre(int piece);
    void updateShadows();

    CCPoint m_tVertices[kMaxPieces][3];
    CCPoint m_tShadowVertices[kMaxPieces][3];
    CCPoint m_tTexCoords[kMaxPieces][3];
    ccColor4B m_tColors[kMaxPieces][3];
    float m_fSpins[kMaxPieces];
    CCPoint m_tVelocities[kMaxPieces];
    CCPoint m_tCentres[kMaxPieces];
    float m_fSpeedVar;
    float m_fRotVar;
    int m_nNumVertices;
    int m_nSubShatterPercent;
    bool m_bRadial;
    bool m_bSlow;
    int m_nSlowCounter;
    int m_nSlowStep;
    CCPoint m_tGravity;
    bool m_bShadows;
    CCTexture2D* m_pShadowTexture;
};

} // namespace extension
} // namespace stage2d

#endif
