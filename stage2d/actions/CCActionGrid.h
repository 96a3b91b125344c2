#ifndef STAGE2D_ACTIONS_CCACTIONGRID_H
#define STAGE2D_ACTIONS_CCACTIONGRID_H

#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCGridBase;
class CCGrid3D;
class CCTiledGrid3D;

// An interval action that gives its target a grid when it starts (or takes
// over the target's grid when that grid is marked for reuse) and then moves
// the grid's vertices or tiles. The grid stays on the target afterwards.
class CC_DLL CCGridAction : public CCActionInterval {
public:
    CCGridAction();

    // Null when the grid size is below 1 x 1.
    static CCGridAction* create(float duration, const CCSize& gridSize);
    virtual bool initWithDuration(float duration, const CCSize& gridSize);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    // The effect played backwards.
    virtual CCActionInterval* reverse() override;

    // A new grid of this action's kind and size; none for the plain action.
    virtual CCGridBase* getGrid();

    const CCSize& getGridSize() const { return m_sGridSize; }

protected:
    // Whether a grid on the target can be taken over by this action.
    virtual bool canReuse(CCGridBase* pGrid) const;

    CCSize m_sGridSize;
};

// Grid actions on the continuous mesh.
class CC_DLL CCGrid3DAction : public CCGridAction {
public:
    virtual CCGridBase* getGrid() override;

    // Read and write the target's mesh; zeros and nothing without one.
    ccVertex3F vertex(const CCPoint& position);
    ccVertex3F originalVertex(const CCPoint& position);
    void setVertex(const CCPoint& position, const ccVertex3F& vertex);

protected:
    virtual bool canReuse(CCGridBase* pGrid) const override;
    // The target's mesh when it has one.
    CCGrid3D* targetGrid() const;
};

// Grid actions on the tiles.
class CC_DLL CCTiledGrid3DAction : public CCGridAction {
public:
    virtual CCGridBase* getGrid() override;

    ccQuad3 tile(const CCPoint& position);
    ccQuad3 originalTile(const CCPoint& position);
    void setTile(const CCPoint& position, const ccQuad3& coords);

protected:
    virtual bool canReuse(CCGridBase* pGrid) const override;
    CCTiledGrid3D* targetGrid() const;
};

// Drives the amplitude rate of a grid effect along a curve over its own
// duration; inner actions without an amplitude run unchanged.
class CC_DLL CCAmplitudeAction : public CCActionInterval {
public:
    CCAmplitudeAction();
    virtual ~CCAmplitudeAction();

    bool initWithAction(CCAction* pAction, float duration);

    float getRate() const { return m_fRate; }
    void setRate(float fRate) { m_fRate = fRate; }
    CCAction* getInnerAction() const { return m_pOther; }

    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float time) override;

protected:
    // The amplitude rate at time t.
    virtual float curve(float t) const = 0;

    float m_fRate;
    CCAction* m_pOther;
};

// Rate rises to 1 at half time and falls back: f^rate with f = 2t, then 2 - 2t.
class CC_DLL CCAccelDeccelAmplitude : public CCAmplitudeAction {
public:
    static CCAccelDeccelAmplitude* create(CCAction* pAction, float duration);
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual CCActionInterval* reverse() override;

protected:
    virtual float curve(float t) const override;
};

// Rate t^rate.
class CC_DLL CCAccelAmplitude : public CCAmplitudeAction {
public:
    static CCAccelAmplitude* create(CCAction* pAction, float duration);
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual CCActionInterval* reverse() override;

protected:
    virtual float curve(float t) const override;
};

// Rate (1 - t)^rate.
class CC_DLL CCDeccelAmplitude : public CCAmplitudeAction {
public:
    static CCDeccelAmplitude* create(CCAction* pAction, float duration);
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual CCActionInterval* reverse() override;

protected:
    virtual float curve(float t) const override;
};

// Switches the target's active grid off; the grid stays on the node.
class CC_DLL CCStopGrid : public CCActionInstant {
public:
    static CCStopGrid* create();
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
};

// Lets the next `times` grid actions take over the target's active grid and
// start from its current shape.
class CC_DLL CCReuseGrid : public CCActionInstant {
public:
    CCReuseGrid();
    static CCReuseGrid* create(int times);
    bool initWithTimes(int times);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;

protected:
    int m_nTimes;
};

NS_CC_END

#endif
