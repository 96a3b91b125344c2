/*
 * Gives nodes a grid and lets effects bend it. On start a grid action either takes over the node's
 * active, marked grid or hangs a new one of its own kind on the node; from then on the vertex and
 * tile accessors look that grid up on the node at every call. The amplitude wrappers start an
 * inner action and, on every update, set its amplitude rate from a curve before passing the time
 * on. CCStopGrid and CCReuseGrid act on the same grid: they change its active flag and reuse
 * count, which the next start reads.
 */
#include "actions/CCActionGrid.h"

#include <cmath>

#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"

NS_CC_BEGIN

namespace {

// At least one cell, and no more cells than 16-bit indices can reach in
// either kind of grid (so the per-tile arrays of an effect stay bounded too).
bool validGridSize(const CCSize& gridSize)
{
    // Written as a negated test so that a NaN side, for which every comparison is false, is
    // refused too.
    if (!(gridSize.width >= 1 && gridSize.height >= 1 && gridSize.width <= 65536 && gridSize.height <= 65536)) {
        return false;
    }
    // Fractions are dropped before counting: 256.9 x 256.9 counts as 256 x 256 = 65536 and passes,
    // 300 x 300 = 90000 fails.
    return std::floor(gridSize.width) * std::floor(gridSize.height) <= 65536;
}

} // namespace

// -------------------------------------------------------------- CCGridAction

CCGridAction::CCGridAction()
{
}

CCGridAction* CCGridAction::create(float duration, const CCSize& gridSize)
{
    CCGridAction* pAction = new CCGridAction();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize));
}

bool CCGridAction::initWithDuration(float duration, const CCSize& gridSize)
{
    // a grid without cells would divide its texture by zero
    if (!validGridSize(gridSize) || !CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    // whole columns and rows: the effects walk the grid cell by cell
    m_sGridSize = CCSize(std::floor(gridSize.width), std::floor(gridSize.height));
    return true;
}

CCObject* CCGridAction::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCGridAction> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize);
    return c.object;
}

// The plain action takes over no grid, and its getGrid makes none, so starting it leaves the
// target's grid as it was.
bool CCGridAction::canReuse(CCGridBase* pGrid) const
{
    return false;
}

void CCGridAction::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (!pTarget) {
        return;
    }

    CCGridBase* targetGrid = pTarget->getGrid();
    // A marked 10 x 10 grid serves a 10 x 10 action of the same kind; a 15 x 10 action falls
    // through and gets a new grid. The null test must stay first, since the others use the
    // pointer.
    if (targetGrid && targetGrid->getReuseGrid() > 0 && targetGrid->isActive() &&
        targetGrid->getGridSize().width == m_sGridSize.width &&
        targetGrid->getGridSize().height == m_sGridSize.height && canReuse(targetGrid)) {
        targetGrid->reuse();
        return;
    }

    // A grid marked for reuse but inactive, of another size or kind is
    // replaced as if it were not marked: the effect must edit a mesh of its
    // own shape.
    CCGridBase* newGrid = getGrid();
    if (!newGrid) {
        return;
    }
    // The old grid is switched off while the node still holds it; the pointer is not used after
    // setGrid.
    if (targetGrid && targetGrid->isActive()) {
        targetGrid->setActive(false);
    }
    pTarget->setGrid(newGrid);
    newGrid->setActive(true);
}

CCActionInterval* CCGridAction::reverse()
{
    return CCReverseTime::create(this);
}

CCGridBase* CCGridAction::getGrid()
{
    return nullptr;
}

// ------------------------------------------------------------ CCGrid3DAction

CCGridBase* CCGrid3DAction::getGrid()
{
    return CCGrid3D::create(m_sGridSize);
}

bool CCGrid3DAction::canReuse(CCGridBase* pGrid) const
{
    // Goes by the runtime type, so equal size alone is not enough.
    return dynamic_cast<CCGrid3D*>(pGrid) != nullptr;
}

// Looked up at each call instead of cached, so a grid swapped on the node during the action leaves
// no stale pointer here. No target, no grid or another kind of grid gives null.
CCGrid3D* CCGrid3DAction::targetGrid() const
{
    return m_pTarget ? dynamic_cast<CCGrid3D*>(m_pTarget->getGrid()) : nullptr;
}

ccVertex3F CCGrid3DAction::vertex(const CCPoint& position)
{
    CCGrid3D* g = targetGrid();
    return g ? g->vertex(position) : vertex3(0, 0, 0);
}

ccVertex3F CCGrid3DAction::originalVertex(const CCPoint& position)
{
    CCGrid3D* g = targetGrid();
    return g ? g->originalVertex(position) : vertex3(0, 0, 0);
}

void CCGrid3DAction::setVertex(const CCPoint& position, const ccVertex3F& vertex)
{
    if (CCGrid3D* g = targetGrid()) {
        g->setVertex(position, vertex);
    }
}

// ------------------------------------------------------- CCTiledGrid3DAction

CCGridBase* CCTiledGrid3DAction::getGrid()
{
    return CCTiledGrid3D::create(m_sGridSize);
}

bool CCTiledGrid3DAction::canReuse(CCGridBase* pGrid) const
{
    return dynamic_cast<CCTiledGrid3D*>(pGrid) != nullptr;
}

CCTiledGrid3D* CCTiledGrid3DAction::targetGrid() const
{
    return m_pTarget ? dynamic_cast<CCTiledGrid3D*>(m_pTarget->getGrid()) : nullptr;
}

ccQuad3 CCTiledGrid3DAction::tile(const CCPoint& position)
{
    CCTiledGrid3D* g = targetGrid();
    if (g) {
        return g->tile(position);
    }
    // Without a tiled grid the caller gets a quad of zeros.
    ccQuad3 q = {};
    return q;
}

ccQuad3 CCTiledGrid3DAction::originalTile(const CCPoint& position)
{
    CCTiledGrid3D* g = targetGrid();
    if (g) {
        return g->originalTile(position);
    }
    ccQuad3 q = {};
    return q;
}

void CCTiledGrid3DAction::setTile(const CCPoint& position, const ccQuad3& coords)
{
    if (CCTiledGrid3D* g = targetGrid()) {
        g->setTile(position, coords);
    }
}

// --------------------------------------------------------- amplitude actions

CCAmplitudeAction::CCAmplitudeAction()
    : m_fRate(1.0f)
    , m_pOther(nullptr)
{
}

CCAmplitudeAction::~CCAmplitudeAction()
{
    CC_SAFE_RELEASE(m_pOther);
}

// Takes its own reference to the inner action. The rate returns to 1, so setRate has to follow
// this call, as it does in copyAmplitude.
bool CCAmplitudeAction::initWithAction(CCAction* pAction, float duration)
{
    if (!pAction || !CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_fRate = 1.0f;
    // Retain before release: initialising again with the same action could otherwise free it in
    // between.
    pAction->retain();
    CC_SAFE_RELEASE(m_pOther);
    m_pOther = pAction;
    return true;
}

// The inner action is started directly and then only handed times by update, so the wrapper's
// duration sets the pace. A successful initWithAction must come first, since m_pOther is used
// without a test.
void CCAmplitudeAction::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pOther->startWithTarget(pTarget);
}

void CCAmplitudeAction::update(float time)
{
    float rate = curve(time);
    // a negative rate at the curve's zero would give an infinite amplitude
    if (!std::isfinite(rate)) {
        // With m_fRate -1 and time 0, powf(0, -1) is infinite and the rate becomes 0.
        rate = 0;
    }
    // The rate goes in before the inner update, so that update already works with the amplitude of
    // this moment.
    if (CCActionInterval* pInterval = dynamic_cast<CCActionInterval*>(m_pOther)) {
        pInterval->setAmplitudeRate(rate);
    }
    m_pOther->update(time);
}

namespace {

template <class T>
T* createAmplitude(CCAction* pAction, float duration)
{
    T* pRet = new T();
    return autoreleasedOrNull(pRet, pRet->initWithAction(pAction, duration));
}

template <class T>
CCObject* copyAmplitude(T* self, CCAction* pOther, float rate, CCZone* pZone)
{
    CCZoneCopy<T> c(pZone);
    // The qualified call skips virtual dispatch, which would lead back into T::copyWithZone and
    // recurse without end.
    self->CCActionInterval::copyWithZone(c.zone);
    CCAction* pInner = static_cast<CCAction*>(pOther->copy());
    c.object->initWithAction(pInner, self->getDuration());
    // initWithAction has retained the inner copy, so the reference that came from copy() is given
    // up here.
    pInner->release();
    c.object->setRate(rate);
    return c.object;
}

// Turns the inner action round and wraps it in the same class T with the same duration. Gives null
// when the inner action is not a finite time action or its reverse() yields nothing.
template <class T>
CCActionInterval* reverseAmplitude(CCAction* pOther, float duration)
{
    CCFiniteTimeAction* pFinite = dynamic_cast<CCFiniteTimeAction*>(pOther);
    CCFiniteTimeAction* pReversed = pFinite ? pFinite->reverse() : nullptr;
    return pReversed ? T::create(pReversed, duration) : nullptr;
}

} // namespace

CCAccelDeccelAmplitude* CCAccelDeccelAmplitude::create(CCAction* pAction, float duration)
{
    return createAmplitude<CCAccelDeccelAmplitude>(pAction, duration);
}

CCObject* CCAccelDeccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyAmplitude(this, m_pOther, m_fRate, pZone);
}

CCActionInterval* CCAccelDeccelAmplitude::reverse()
{
    return reverseAmplitude<CCAccelDeccelAmplitude>(m_pOther, m_fDuration);
}

float CCAccelDeccelAmplitude::curve(float t) const
{
    // Time 0.25 gives f = 0.5; time 0.75 gives 1.5, then 0.5, then 1 - 0.5 = 0.5. With m_fRate 2
    // both return 0.25.
    float f = t * 2;
    if (f > 1) {
        f -= 1;
        f = 1 - f;
    }
    return powf(f, m_fRate);
}

CCAccelAmplitude* CCAccelAmplitude::create(CCAction* pAction, float duration)
{
    return createAmplitude<CCAccelAmplitude>(pAction, duration);
}

CCObject* CCAccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyAmplitude(this, m_pOther, m_fRate, pZone);
}

CCActionInterval* CCAccelAmplitude::reverse()
{
    return reverseAmplitude<CCAccelAmplitude>(m_pOther, m_fDuration);
}

float CCAccelAmplitude::curve(float t) const
{
    return powf(t, m_fRate);
}

CCDeccelAmplitude* CCDeccelAmplitude::create(CCAction* pAction, float duration)
{
    return createAmplitude<CCDeccelAmplitude>(pAction, duration);
}

CCObject* CCDeccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyAmplitude(this, m_pOther, m_fRate, pZone);
}

CCActionInterval* CCDeccelAmplitude::reverse()
{
    return reverseAmplitude<CCDeccelAmplitude>(m_pOther, m_fDuration);
}

float CCDeccelAmplitude::curve(float t) const
{
    // With m_fRate 2 the value starts at 1, is 0.25 at half time and ends at 0.
    return powf(1 - t, m_fRate);
}

// ---------------------------------------------------- CCStopGrid, CCReuseGrid

CCStopGrid* CCStopGrid::create()
{
    CCStopGrid* pAction = new CCStopGrid();
    pAction->autorelease();
    return pAction;
}

CCObject* CCStopGrid::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCStopGrid> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    return c.object;
}

void CCStopGrid::startWithTarget(CCNode* pTarget)
{
    CCActionInstant::startWithTarget(pTarget);
    CCGridBase* pGrid = pTarget ? pTarget->getGrid() : nullptr;
    // Once inactive, the grid no longer qualifies in CCGridAction::startWithTarget, so the next
    // grid action replaces it even if reuses are left.
    if (pGrid && pGrid->isActive()) {
        pGrid->setActive(false);
    }
}

CCReuseGrid::CCReuseGrid()
    : m_nTimes(0)
{
}

CCReuseGrid* CCReuseGrid::create(int times)
{
    CCReuseGrid* pAction = new CCReuseGrid();
    return autoreleasedOrNull(pAction, pAction->initWithTimes(times));
}

bool CCReuseGrid::initWithTimes(int times)
{
    m_nTimes = times;
    return true;
}

CCObject* CCReuseGrid::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCReuseGrid> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    c.object->initWithTimes(m_nTimes);
    return c.object;
}

void CCReuseGrid::startWithTarget(CCNode* pTarget)
{
    CCActionInstant::startWithTarget(pTarget);
    CCGridBase* pGrid = pTarget ? pTarget->getGrid() : nullptr;
    if (pGrid && pGrid->isActive()) {
        // Adds to the count instead of setting it: with 1 reuse left, times = 2 makes 3. An
        // inactive grid is not marked, so this has to run before a CCStopGrid.
        pGrid->setReuseGrid(pGrid->getReuseGrid() + m_nTimes);
    }
}

NS_CC_END
