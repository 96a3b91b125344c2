/*
 * Declares grid actions that displace the vertices of a mesh as their progress runs on. The caller
 * gives each action a duration at creation, and the classes other than the two flips also take a
 * grid size and the parameters of their shape. Those parameters sit in protected fields, and
 * update reads them whenever it rewrites the mesh. Several can be changed through setters while
 * the action runs, which steers the effect without restarting it. A class overrides copyWithZone
 * even when it adds no fields, so that a copy has the class of its source.
 */
#ifndef STAGE2D_ACTIONS_CCACTIONGRID3D_H
#define STAGE2D_ACTIONS_CCACTIONGRID3D_H

#include "actions/CCActionGrid.h"

NS_CC_BEGIN

// Effects that bend the continuous mesh. Each update rewrites the vertices
// from their rest positions, so the shape is a function of t alone.

// Waves along z.
class CC_DLL CCWaves3D : public CCGrid3DAction {
public:
    CCWaves3D();
    static CCWaves3D* create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    // The rate accessors are virtual, so code that holds a plain interval action can fade the
    // effect without knowing its class. CCActionInterval's own versions ignore the value and
    // return 0.
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    // Unsigned and without a setter: the count is fixed at initialisation, and a negative argument
    // would convert to a very large one, so callers must pass zero or more.
    unsigned int m_nWaves;
    // Kept apart from the rate, so fading the effect through the rate leaves the configured
    // amplitude as it was.
    float m_fAmplitude;
    float m_fAmplitudeRate;
};

// Turns a 1 x 1 grid over around its vertical axis.
class CC_DLL CCFlipX3D : public CCGrid3DAction {
public:
    static CCFlipX3D* create(float duration);
    // CCFlipY3D declares no initialiser of its own and shares this one. There is no grid size to
    // pass, since the turn works on a single cell.
    virtual bool initWithDuration(float duration);
    // False unless the grid is 1 x 1.
    virtual bool initWithSize(const CCSize& gridSize, float duration);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;
};

// Turns a 1 x 1 grid over around its horizontal axis.
class CC_DLL CCFlipY3D : public CCFlipX3D {
public:
    static CCFlipY3D* create(float duration);

    // Needed although the class adds no fields: the copy must turn around this class's axis, not
    // around the one of CCFlipX3D.
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;
};

// Bulges the mesh towards the viewer around a centre, once per change.
class CC_DLL CCLens3D : public CCGrid3DAction {
public:
    CCLens3D();
    static CCLens3D* create(float duration, const CCSize& gridSize, const CCPoint& position, float radius);
    bool initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, float radius);

    // Returns the value last set, which the mesh may not show until the centre has moved.
    float getLensEffect() const { return m_fLensEffect; }
    // Takes effect at the next change of centre.
    void setLensEffect(float fLensEffect) { m_fLensEffect = fLensEffect; }
    const CCPoint& getPosition() const { return m_position; }
    // Not a plain store as in CCRipple3D and CCTwirl: the mesh is recomputed once per change, so a
    // new centre has to be noticed through m_bDirty.
    void setPosition(const CCPoint& position);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    CCPoint m_position;
    // Has no setter, so the extent of the bulge is fixed at initialisation while its centre can
    // still move.
    float m_fRadius;
    float m_fLensEffect;
    // Says that the centre has changed since the mesh was last written. While it is clear, the
    // vertices already hold the right shape.
    bool m_bDirty;
};

// Circular waves fading out towards a radius.
class CC_DLL CCRipple3D : public CCGrid3DAction {
public:
    CCRipple3D();
    static CCRipple3D* create(float duration, const CCSize& gridSize, const CCPoint& position, float radius,
                              unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, float radius,
                          unsigned int waves, float amplitude);

    const CCPoint& getPosition() const { return m_position; }
    // Storing the centre is enough here, because the vertices are rewritten on each update and the
    // next one picks up the new value.
    void setPosition(const CCPoint& position) { m_position = position; }
    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    CCPoint m_position;
    float m_fRadius;
    unsigned int m_nWaves;
    float m_fAmplitude;
    float m_fAmplitudeRate;
};

// Moves every vertex by a random offset in -range..range-1 per axis.
class CC_DLL CCShaky3D : public CCGrid3DAction {
public:
    CCShaky3D();
    // The range is exclusive at its upper end: a range of 3 allows the offsets -3, -2, -1, 0, 1
    // and 2, so the span is not symmetrical around the rest position.
    static CCShaky3D* create(float duration, const CCSize& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const CCSize& gridSize, int range, bool shakeZ);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    int m_nRandrange;
    // When false, the offsets stay in the plane and the depth of the vertices is left out of the
    // shake.
    bool m_bShakeZ;
};

// Waves in the plane; the border stays put.
class CC_DLL CCLiquid : public CCGrid3DAction {
public:
    CCLiquid();
    static CCLiquid* create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nWaves;
    float m_fAmplitude;
    float m_fAmplitudeRate;
};

// Waves in the plane along either axis.
class CC_DLL CCWaves : public CCGrid3DAction {
public:
    CCWaves();
    // The two flags are adjacent bools, so the compiler cannot catch a swapped pair. The order is
    // horizontal, then vertical, the opposite of the fields below.
    static CCWaves* create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude,
                           bool horizontal, bool vertical);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude,
                          bool horizontal, bool vertical);

    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nWaves;
    float m_fAmplitude;
    float m_fAmplitudeRate;
    bool m_bVertical;
    bool m_bHorizontal;
};

// Twists the mesh around a centre.
class CC_DLL CCTwirl : public CCGrid3DAction {
public:
    CCTwirl();
    static CCTwirl* create(float duration, const CCSize& gridSize, const CCPoint& position, unsigned int twirls,
                           float amplitude);
    bool initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, unsigned int twirls,
                          float amplitude);

    // Returns a reference to the field: it follows later calls of setPosition and is valid only as
    // long as the action lives.
    const CCPoint& getPosition() const { return m_position; }
    void setPosition(const CCPoint& position) { m_position = position; }
    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    CCPoint m_position;
    unsigned int m_nTwirls;
    float m_fAmplitude;
    float m_fAmplitudeRate;
};

NS_CC_END

#endif
