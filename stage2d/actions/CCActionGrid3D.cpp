/*
 * Effects that bend the continuous mesh of a node: waves, flips, a lens, ripples, shaking, liquid
 * and twirl. Each update fetches the mesh through targetGrid(), gives up quietly when there is
 * none, computes new positions from originalVertex and stores them with setVertex. Because the
 * originals are the input every time, offsets do not pile up from frame to frame and the result
 * does not depend on the frame rate, apart from the random shaking. The wave-like effects also
 * scale their offset by m_fAmplitudeRate, which each initialisation puts back to 1.
 */
#include "actions/CCActionGrid3D.h"

#include <cmath>
#include <cstdlib>

#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"
#include "support/CCPointExtension.h"

NS_CC_BEGIN

// ----------------------------------------------------------------- CCWaves3D

CCWaves3D::CCWaves3D()
    : m_nWaves(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCWaves3D* CCWaves3D::create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    CCWaves3D* pAction = new CCWaves3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, waves, amplitude));
}

bool CCWaves3D::initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCWaves3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCWaves3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    // m_fAmplitudeRate is not passed on: the copy starts at 1, and whatever drives the amplitude
    // sets it again while running.
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nWaves, m_fAmplitude);
    return c.object;
}

void CCWaves3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    // Points, not cells: a mesh of 10 x 10 cells has 11 x 11 = 121 points, hence the + 1 on both
    // axes.
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            // The time term runs through m_nWaves full cycles over the action. The position term
            // adds 0.01 radian per unit of x + y, so points on one diagonal move together and the
            // pattern repeats after about 628 units. It also means the mesh is not flat at time 0
            // or 1.
            v.z += sinf(kActionPi * time * m_nWaves * 2 + (v.y + v.x) * 0.01f) * m_fAmplitude * m_fAmplitudeRate;
            grid->setVertex(pos, v);
        }
    }
}

// ----------------------------------------------------------------- CCFlipX3D

CCFlipX3D* CCFlipX3D::create(float duration)
{
    CCFlipX3D* pAction = new CCFlipX3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration));
}

bool CCFlipX3D::initWithDuration(float duration)
{
    return CCGridAction::initWithDuration(duration, CCSize(1, 1));
}

bool CCFlipX3D::initWithSize(const CCSize& gridSize, float duration)
{
    // update addresses the corners (0,0) to (1,1) by fixed indices, so only a single cell will do.
    // Other sizes are refused, not rounded: 1.5 x 1 fails here although the base class would floor
    // it.
    if (gridSize.width != 1 || gridSize.height != 1) {
        return false;
    }
    return CCGridAction::initWithDuration(duration, gridSize);
}

CCObject* CCFlipX3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFlipX3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithSize(m_sGridSize, m_fDuration);
    return c.object;
}

// Swaps the left and right edges of a single cell while pushing them apart in depth. The sideways
// move follows the cosine of half the angle, which falls from 1 to 0 over the action; the depth
// follows the sine of the full angle, which peaks at half time.
void CCFlipX3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    float angle = kActionPi * time;
    float mz = sinf(angle);
    angle = angle / 2.0f;
    float mx = cosf(angle);

    ccVertex3F v0 = grid->originalVertex(CCPoint(1, 1));
    ccVertex3F v1 = grid->originalVertex(CCPoint(0, 0));

    float x0 = v0.x;
    float x1 = v1.x;
    float x;
    CCPoint a, b, c, d;
    // a and b become the corners on the edge with the smaller x, c and d those on the edge with
    // the larger x, and x is that larger value. The second branch serves a mesh whose current
    // shape is already mirrored, as when a reused grid has been flipped before.
    if (x0 > x1) {
        a = CCPoint(0, 0);
        b = CCPoint(0, 1);
        c = CCPoint(1, 0);
        d = CCPoint(1, 1);
        x = x0;
    } else {
        a = CCPoint(1, 0);
        b = CCPoint(1, 1);
        c = CCPoint(0, 0);
        d = CCPoint(0, 1);
        x = x1;
    }

    // With x = 100 at half time, mx is about 0.707 and mz is 1, so diffX is about 29.3 and diffZ
    // is 25. The low edge goes to 29.3 and the high edge to 70.7; at the end, diffX = 100 puts
    // them at 100 and 0.
    float diffX = x - x * mx;
    float diffZ = fabsf(floorf((x * mz) / 4.0f));

    ccVertex3F v = grid->originalVertex(a);
    // Assigned, not added: the low edge is taken to start at x = 0. The high edge below is moved
    // relative to its original x.
    v.x = diffX;
    v.z += diffZ;
    grid->setVertex(a, v);

    v = grid->originalVertex(b);
    v.x = diffX;
    v.z += diffZ;
    grid->setVertex(b, v);

    v = grid->originalVertex(c);
    v.x -= diffX;
    v.z -= diffZ;
    grid->setVertex(c, v);

    v = grid->originalVertex(d);
    v.x -= diffX;
    v.z -= diffZ;
    grid->setVertex(d, v);
}

// ----------------------------------------------------------------- CCFlipY3D

CCFlipY3D* CCFlipY3D::create(float duration)
{
    CCFlipY3D* pAction = new CCFlipY3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration));
}

CCObject* CCFlipY3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFlipY3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithSize(m_sGridSize, m_fDuration);
    return c.object;
}

// The same motion as CCFlipX3D::update, turned to the y axis: the bottom and top edges trade
// places.
void CCFlipY3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    float angle = kActionPi * time;
    float mz = sinf(angle);
    angle = angle / 2.0f;
    float my = cosf(angle);

    ccVertex3F v0 = grid->originalVertex(CCPoint(1, 1));
    ccVertex3F v1 = grid->originalVertex(CCPoint(0, 0));

    float y0 = v0.y;
    float y1 = v1.y;
    float y;
    CCPoint a, b, c, d;
    // The pairs differ from the x flip: here a and c share the low edge, b and d the high one, and
    // the writes below rely on that. The second branch swaps the rows for a mesh that is already
    // upside down.
    if (y0 > y1) {
        a = CCPoint(0, 0);
        b = CCPoint(0, 1);
        c = CCPoint(1, 0);
        d = CCPoint(1, 1);
        y = y0;
    } else {
        b = CCPoint(0, 0);
        a = CCPoint(0, 1);
        d = CCPoint(1, 0);
        c = CCPoint(1, 1);
        y = y1;
    }

    // With y = 200 at two thirds of the time, the half angle is 60 degrees and my is 0.5, so diffY
    // = 100 and both edges meet at y = 100. mz is about 0.866, and 200 * 0.866 / 4 = 43.3 is
    // floored to a depth of 43 either way.
    float diffY = y - y * my;
    float diffZ = fabsf(floorf((y * mz) / 4.0f));

    ccVertex3F v = grid->originalVertex(a);
    v.y = diffY;
    v.z += diffZ;
    grid->setVertex(a, v);

    v = grid->originalVertex(b);
    v.y -= diffY;
    v.z -= diffZ;
    grid->setVertex(b, v);

    v = grid->originalVertex(c);
    v.y = diffY;
    v.z += diffZ;
    grid->setVertex(c, v);

    v = grid->originalVertex(d);
    v.y -= diffY;
    v.z -= diffZ;
    grid->setVertex(d, v);
}

// ------------------------------------------------------------------ CCLens3D

CCLens3D::CCLens3D()
    : m_fRadius(0)
    , m_fLensEffect(0.7f)
    , m_bDirty(true)
{
}

CCLens3D* CCLens3D::create(float duration, const CCSize& gridSize, const CCPoint& position, float radius)
{
    CCLens3D* pAction = new CCLens3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, position, radius));
}

bool CCLens3D::initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, float radius)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_position = CCPoint(-1, -1);
    setPosition(position);
    m_fRadius = radius;
    m_fLensEffect = 0.7f;
    // Set regardless of setPosition, which sees no change when the wanted position happens to be
    // (-1, -1).
    m_bDirty = true;
    return true;
}

void CCLens3D::setPosition(const CCPoint& position)
{
    // Only a real move asks for a new pass over the mesh; setting the same position every frame
    // costs nothing.
    if (!position.equals(m_position)) {
        m_position = position;
        m_bDirty = true;
    }
}

CCObject* CCLens3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCLens3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_position, m_fRadius);
    return c.object;
}

void CCLens3D::update(float time)
{
    // The lens shape does not depend on time, so the mesh is computed once and again only after a
    // change. When the grid is missing the flag stays set, and a later update tries again.
    if (!m_bDirty) {
        return;
    }
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            CCPoint vect = ccpSub(m_position, CCPoint(v.x, v.y));
            float r = ccpLength(vect);

            // The strict test keeps preLog above 0 and at most 1, and a radius of 0 never reaches
            // the division.
            if (r < m_fRadius) {
                r = m_fRadius - r;
                float preLog = r / m_fRadius;
                if (preLog == 0) {
                    preLog = 0.001f;
                }
                // exp(log(p) * e) is p to the power e. With radius 100, a vertex 50 away and the
                // effect at 0.7, p = 0.5 gives about 0.616, newR is about 61.6 and z rises by
                // about 43.1.
                float l = logf(preLog) * m_fLensEffect;
                float newR = expf(l) * m_fRadius;

                // A vertex exactly at the centre has no direction to normalise, so it keeps its z.
                if (ccpLength(vect) > 0) {
                    vect = ccpNormalize(vect);
                    CCPoint newVect = ccpMult(vect, newR);
                    v.z += ccpLength(newVect) * m_fLensEffect;
                }
            }
            // Vertices outside the radius are written too: this puts back those the lens covered
            // before it moved.
            grid->setVertex(pos, v);
        }
    }
    m_bDirty = false;
}

// ---------------------------------------------------------------- CCRipple3D

CCRipple3D::CCRipple3D()
    : m_fRadius(0)
    , m_nWaves(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCRipple3D* CCRipple3D::create(float duration, const CCSize& gridSize, const CCPoint& position, float radius,
                               unsigned int waves, float amplitude)
{
    CCRipple3D* pAction = new CCRipple3D();
    return autoreleasedOrNull(pAction,
                              pAction->initWithDuration(duration, gridSize, position, radius, waves, amplitude));
}

bool CCRipple3D::initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, float radius,
                                  unsigned int waves, float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_position = position;
    m_fRadius = radius;
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCRipple3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCRipple3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_position, m_fRadius, m_nWaves, m_fAmplitude);
    return c.object;
}

void CCRipple3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            float r = ccpDistance(m_position, CCPoint(v.x, v.y));

            // only inside the radius, which keeps the division away from 0
            if (r < m_fRadius) {
                r = m_fRadius - r;
                // Fades the ripple towards the rim. r is now the distance left to the rim, so with
                // radius 100 a vertex 25 from the centre gives 0.75 squared = 0.5625.
                float rate = powf(r / m_fRadius, 2);
                // Since r shrinks as the distance from the centre grows, the rings travel outwards
                // as time advances. They are about 63 units apart, one full turn at 0.1 radian per
                // unit.
                v.z += sinf(time * kActionPi * m_nWaves * 2 + r * 0.1f) * m_fAmplitude * m_fAmplitudeRate * rate;
            }
            grid->setVertex(pos, v);
        }
    }
}

// ----------------------------------------------------------------- CCShaky3D

CCShaky3D::CCShaky3D()
    : m_nRandrange(0)
    , m_bShakeZ(false)
{
}

CCShaky3D* CCShaky3D::create(float duration, const CCSize& gridSize, int range, bool shakeZ)
{
    CCShaky3D* pAction = new CCShaky3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, range, shakeZ));
}

bool CCShaky3D::initWithDuration(float duration, const CCSize& gridSize, int range, bool shakeZ)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nRandrange = range;
    m_bShakeZ = shakeZ;
    return true;
}

CCObject* CCShaky3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCShaky3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nRandrange, m_bShakeZ);
    return c.object;
}

void CCShaky3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            // Every axis draws its own offset, anew on each update and whatever the time, so the
            // mesh jitters around its original shape without drifting. The last offsets remain
            // when the action ends.
            v.x += randomOffset(m_nRandrange);
            v.y += randomOffset(m_nRandrange);
            if (m_bShakeZ) {
                v.z += randomOffset(m_nRandrange);
            }
            grid->setVertex(pos, v);
        }
    }
}

// ------------------------------------------------------------------ CCLiquid

CCLiquid::CCLiquid()
    : m_nWaves(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCLiquid* CCLiquid::create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    CCLiquid* pAction = new CCLiquid();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, waves, amplitude));
}

bool CCLiquid::initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCLiquid::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCLiquid> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nWaves, m_fAmplitude);
    return c.object;
}

void CCLiquid::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    // Starts at 1 and stops before the last index, so the outer border is never written and the
    // picture keeps its frame. A 10 x 10 mesh moves 9 x 9 = 81 points; one that is a single cell
    // wide or high has no inner points and does not change.
    for (int i = 1; i < m_sGridSize.width; ++i) {
        for (int j = 1; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            float phase = time * kActionPi * m_nWaves * 2;
            float ox = v.x;
            float oy = v.y;
            // Each axis shifts by its own coordinate, which squeezes and stretches the mesh along
            // that axis instead of bending it sideways.
            v.x = ox + sinf(phase + ox * 0.01f) * m_fAmplitude * m_fAmplitudeRate;
            v.y = oy + sinf(phase + oy * 0.01f) * m_fAmplitude * m_fAmplitudeRate;
            grid->setVertex(pos, v);
        }
    }
}

// ------------------------------------------------------------------- CCWaves

CCWaves::CCWaves()
    : m_nWaves(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
    , m_bVertical(false)
    , m_bHorizontal(false)
{
}

CCWaves* CCWaves::create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude, bool horizontal,
                         bool vertical)
{
    CCWaves* pAction = new CCWaves();
    return autoreleasedOrNull(pAction,
                              pAction->initWithDuration(duration, gridSize, waves, amplitude, horizontal, vertical));
}

bool CCWaves::initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude,
                               bool horizontal, bool vertical)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    m_bHorizontal = horizontal;
    m_bVertical = vertical;
    return true;
}

CCObject* CCWaves::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCWaves> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    // Horizontal goes before vertical. Both are bool, so swapped arguments would compile without
    // complaint and turn the copy's waves.
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nWaves, m_fAmplitude, m_bHorizontal, m_bVertical);
    return c.object;
}

void CCWaves::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);
            float phase = time * kActionPi * m_nWaves * 2;
            if (m_bVertical) {
                v.x = v.x + sinf(phase + v.y * 0.01f) * m_fAmplitude * m_fAmplitudeRate;
            }
            if (m_bHorizontal) {
                // With both flags set, v.x already holds the shift from the vertical step, so the
                // order of the two steps is part of the shape.
                v.y = v.y + sinf(phase + v.x * 0.01f) * m_fAmplitude * m_fAmplitudeRate;
            }
            grid->setVertex(pos, v);
        }
    }
}

// ------------------------------------------------------------------- CCTwirl

CCTwirl::CCTwirl()
    : m_nTwirls(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCTwirl* CCTwirl::create(float duration, const CCSize& gridSize, const CCPoint& position, unsigned int twirls,
                         float amplitude)
{
    CCTwirl* pAction = new CCTwirl();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, position, twirls, amplitude));
}

bool CCTwirl::initWithDuration(float duration, const CCSize& gridSize, const CCPoint& position, unsigned int twirls,
                               float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_position = position;
    m_nTwirls = twirls;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCTwirl::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCTwirl> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_position, m_nTwirls, m_fAmplitude);
    return c.object;
}

void CCTwirl::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    CCPoint c = m_position;
    for (int i = 0; i < m_sGridSize.width + 1; ++i) {
        for (int j = 0; j < m_sGridSize.height + 1; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = grid->originalVertex(pos);

            // Measured in cells from the middle of the mesh, not from m_position. It decides only
            // how far a point turns; the turning itself goes round m_position.
            CCPoint avg(i - (m_sGridSize.width / 2.0f), j - (m_sGridSize.height / 2.0f));
            float r = ccpLength(avg);

            float amp = 0.1f * m_fAmplitude * m_fAmplitudeRate;
            // The cosine starts a quarter turn in, so the angle is 0 at time 0 and swings both
            // ways, m_nTwirls times in all. With one twirl, amplitude 2 and rate 1, a point 5
            // cells out has at time 0.25 the angle 5 * -1 * 0.2 = -1 radian.
            float a = r * cosf(kActionPi / 2.0f + time * kActionPi * m_nTwirls * 2) * amp;

            // Both differences are taken before v.x is overwritten, because the new y needs the
            // old x as well.
            float dx = v.x - c.x;
            float dy = v.y - c.y;
            // A plain rotation by a around c: distances to c are kept, and a positive angle turns
            // clockwise when y points up.
            v.x = c.x + cosf(a) * dx + sinf(a) * dy;
            v.y = c.y + cosf(a) * dy - sinf(a) * dx;
            grid->setVertex(pos, v);
        }
    }
}

NS_CC_END
