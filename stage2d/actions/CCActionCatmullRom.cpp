/*
 * Moves a node along a smooth curve through a list of control points. The point array owns its
 * points on the heap, and the spline actions read it at each update to pick a segment and blend
 * four neighbouring points. startWithTarget must come first, since it sets the time share of a
 * segment and the position from which outside movement is measured. The relative variants reuse
 * the whole calculation and differ in updatePosition, which adds the start position, and in how
 * they reverse. The Catmull-Rom variants only fix the tension.
 */
#include "actions/CCActionCatmullRom.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

// ------------------------------------------------------------ CCPointArray

CCPointArray::CCPointArray()
    : m_pControlPoints(nullptr)
{
}

CCPointArray::~CCPointArray()
{
    deletePoints();
}

void CCPointArray::deletePoints()
{
    if (!m_pControlPoints) {
        return;
    }
    for (CCPoint* p : *m_pControlPoints) {
        delete p;
    }
    delete m_pControlPoints;
    m_pControlPoints = nullptr;
}

CCPointArray* CCPointArray::create(unsigned int capacity)
{
    CCPointArray* ret = new CCPointArray();
    if (ret->initWithCapacity(capacity)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCPointArray::initWithCapacity(unsigned int capacity)
{
    // A repeated init starts over: points from an earlier one are freed. The vector grows on
    // demand, whatever the capacity.
    deletePoints();
    m_pControlPoints = new std::vector<CCPoint*>();
    return true;
}

void CCPointArray::addControlPoint(CCPoint controlPoint)
{
    if (!m_pControlPoints) {
        m_pControlPoints = new std::vector<CCPoint*>();
    }
    m_pControlPoints->push_back(new CCPoint(controlPoint));
}

void CCPointArray::insertControlPoint(CCPoint& controlPoint, unsigned int index)
{
    if (!m_pControlPoints) {
        m_pControlPoints = new std::vector<CCPoint*>();
    }
    // An index equal to the count appends; a larger one would form an iterator past the end, so
    // the call does nothing.
    if (index > m_pControlPoints->size()) {
        return;
    }
    m_pControlPoints->insert(m_pControlPoints->begin() + index, new CCPoint(controlPoint));
}

CCPoint CCPointArray::getControlPointAtIndex(unsigned int index)
{
    // Checked first because size() - 1 would wrap around on an empty vector. Past the end the last
    // point is returned: with 3 points, index 7 reads index 2.
    if (!m_pControlPoints || m_pControlPoints->empty()) {
        throw std::out_of_range("CCPointArray: no control points");
    }
    const size_t i = std::min(static_cast<size_t>(index), m_pControlPoints->size() - 1);
    return *m_pControlPoints->at(i);
}

void CCPointArray::replaceControlPoint(CCPoint& controlPoint, unsigned int index)
{
    // Unlike a read, a write is not clamped to the last point but throws, so a wrong index cannot
    // overwrite it.
    if (!m_pControlPoints || index >= m_pControlPoints->size()) {
        throw std::out_of_range("CCPointArray: control point index out of range");
    }
    *(*m_pControlPoints)[index] = controlPoint;
}

void CCPointArray::removeControlPointAtIndex(unsigned int index)
{
    if (!m_pControlPoints || index >= m_pControlPoints->size()) {
        return;
    }
    delete (*m_pControlPoints)[index];
    m_pControlPoints->erase(m_pControlPoints->begin() + index);
}

unsigned int CCPointArray::count()
{
    return m_pControlPoints ? static_cast<unsigned int>(m_pControlPoints->size()) : 0;
}

// The result is autoreleased and holds copies of the points, so changing it leaves this array as
// it was.
CCPointArray* CCPointArray::reverse()
{
    CCPointArray* ret = CCPointArray::create(0);
    if (m_pControlPoints) {
        for (auto it = m_pControlPoints->rbegin(); it != m_pControlPoints->rend(); ++it) {
            ret->addControlPoint(**it);
        }
    }
    return ret;
}

void CCPointArray::reverseInline()
{
    if (!m_pControlPoints) {
        return;
    }
    const size_t n = m_pControlPoints->size();
    for (size_t i = 0; i < n / 2; ++i) {
        // Swaps the coordinates, not the pointers, so each heap point keeps its slot. With 5
        // points only i = 0 and 1 run and the middle one stays.
        std::swap(*(*m_pControlPoints)[i], *(*m_pControlPoints)[n - 1 - i]);
    }
}

const std::vector<CCPoint*>* CCPointArray::getControlPoints()
{
    return m_pControlPoints;
}

void CCPointArray::setControlPoints(std::vector<CCPoint*>* controlPoints)
{
    // Setting the vector already held must stop here, or deletePoints would free it before it is
    // stored again. Otherwise the array takes ownership of the vector and its points, which must
    // therefore come from new.
    if (controlPoints == m_pControlPoints) {
        return;
    }
    deletePoints();
    m_pControlPoints = controlPoints ? controlPoints : new std::vector<CCPoint*>();
}

CCObject* CCPointArray::copyWithZone(CCZone* zone)
{
    CCPointArray* copy = new CCPointArray();
    copy->initWithCapacity(count());
    if (m_pControlPoints) {
        for (CCPoint* p : *m_pControlPoints) {
            copy->addControlPoint(*p);
        }
    }
    return copy;
}

// ------------------------------------------------------- ccCardinalSplineAt

CCPoint ccCardinalSplineAt(CCPoint& p0, CCPoint& p1, CCPoint& p2, CCPoint& p3, float tension, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The four weights add up to 1 for every t. At t = 0 they are 0, 1, 0, 0 and at t = 1 they are
    // 0, 0, 1, 0, so the curve runs from p1 to p2 while p0 and p3 only bend it. A tension of 1
    // makes s zero, which leaves a straight line from p1 to p2.
    const float s = (1 - tension) * 0.5f;

    const float b1 = s * (2 * t2 - t3 - t);
    const float b2 = s * (t2 - t3) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (3 * t2 - 2 * t3);
    const float b4 = s * (t3 - t2);

    const float x = p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4;
    const float y = p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4;
    return CCPoint(x, y);
}

// ------------------------------------------------------- CCCardinalSplineTo

CCCardinalSplineTo::CCCardinalSplineTo()
    : m_pPoints(nullptr)
    , m_fDeltaT(0.f)
    , m_fTension(0.f)
{
}

CCCardinalSplineTo::~CCCardinalSplineTo()
{
    CC_SAFE_RELEASE(m_pPoints);
}

CCCardinalSplineTo* CCCardinalSplineTo::create(float duration, CCPointArray* points, float tension)
{
    CCCardinalSplineTo* ret = new CCCardinalSplineTo();
    if (ret->initWithDuration(duration, points, tension)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCCardinalSplineTo::initWithDuration(float duration, CCPointArray* points, float tension)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    setPoints(points);
    m_fTension = tension;
    return true;
}

CCObject* CCCardinalSplineTo::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCCardinalSplineTo> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_pPoints, m_fTension);
    return c.object;
}

void CCCardinalSplineTo::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // n points make n - 1 segments of equal time, so 5 points give 0.25 each. The share is fixed
    // here for the whole run.
    const unsigned int n = m_pPoints ? m_pPoints->count() : 0;
    // Fewer than two points have no segment to run along.
    m_fDeltaT = n >= 2 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    m_previousPosition = pTarget ? pTarget->getPosition() : CCPointZero;
    m_accumulatedDiff = CCPointZero;
}

void CCCardinalSplineTo::update(float time)
{
    if (!m_pTarget || !m_pPoints) {
        return;
    }
    const unsigned int n = m_pPoints->count();
    if (n < 2 || m_fDeltaT <= 0.0f) {
        return;
    }

    unsigned int p;
    float lt;
    // At exactly 1 the weights pick the third point, which the clamping below makes the last
    // control point, with no rounding from the division.
    if (time == 1.0f) {
        p = n - 1;
        lt = 1.0f;
    } else {
        // Eased progress may leave 0..1; the index saturates rather than wraps.
        p = ccSaturateUInt(time / m_fDeltaT);
        // Progress within the segment: with 5 points, time 0.6 gives p = 2 and lt = (0.6 - 0.5) /
        // 0.25 = 0.4.
        lt = (time - m_fDeltaT * static_cast<float>(p)) / m_fDeltaT;
    }

    // Signed and wide, so that ip - 1 is -1 at the first point instead of a huge index. Clamping
    // makes the end points serve as their own missing neighbours.
    auto at = [this, n](long long i) {
        const long long last = static_cast<long long>(n) - 1;
        return m_pPoints->getControlPointAtIndex(static_cast<unsigned int>(std::min(std::max(i, 0LL), last)));
    };
    const long long ip = p;
    CCPoint pp0 = at(ip - 1);
    CCPoint pp1 = at(ip);
    CCPoint pp2 = at(ip + 1);
    CCPoint pp3 = at(ip + 2);

    CCPoint newPos = ccCardinalSplineAt(pp0, pp1, pp2, pp3, m_fTension, lt);

    // Keep whatever moved the node from outside since the last update.
    const CCPoint diff = m_pTarget->getPosition() - m_previousPosition;
    // A node left at x 10 and found at x 13 adds 3 to this and all later positions of the run.
    if (diff.x != 0 || diff.y != 0) {
        m_accumulatedDiff = m_accumulatedDiff + diff;
    }
    newPos = newPos + m_accumulatedDiff;

    // A tension or point that is not a number must not reach the node.
    if (!std::isfinite(newPos.x) || !std::isfinite(newPos.y)) {
        return;
    }
    updatePosition(newPos);
}

void CCCardinalSplineTo::updatePosition(CCPoint& newPos)
{
    m_pTarget->setPosition(newPos);
    // Remembers the position just set, so that the next update does not take the action's own move
    // for an outside one.
    m_previousPosition = newPos;
}

CCActionInterval* CCCardinalSplineTo::reverse()
{
    CCPointArray* reversed = m_pPoints ? m_pPoints->reverse() : CCPointArray::create(0);
    return CCCardinalSplineTo::create(m_fDuration, reversed, m_fTension);
}

// ------------------------------------------------------- CCCardinalSplineBy

CCCardinalSplineBy::CCCardinalSplineBy()
{
}

CCCardinalSplineBy::~CCCardinalSplineBy()
{
}

CCCardinalSplineBy* CCCardinalSplineBy::create(float duration, CCPointArray* points, float tension)
{
    CCCardinalSplineBy* ret = new CCCardinalSplineBy();
    if (ret->initWithDuration(duration, points, tension)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

CCObject* CCCardinalSplineBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCCardinalSplineBy> c(pZone);
    CCCardinalSplineTo::copyWithZone(c.zone);
    return c.object;
}

void CCCardinalSplineBy::startWithTarget(CCNode* pTarget)
{
    CCCardinalSplineTo::startWithTarget(pTarget);
    // Read before the first update moves the node; the control points are offsets from here.
    m_startPosition = pTarget ? pTarget->getPosition() : CCPointZero;
}

void CCCardinalSplineBy::updatePosition(CCPoint& newPos)
{
    CCPoint p = newPos + m_startPosition;
    m_pTarget->setPosition(p);
    // The absolute position is stored, because update compares it with getPosition. Storing newPos
    // would count the start position as outside movement.
    m_previousPosition = p;
}

CCActionInterval* CCCardinalSplineBy::reverse()
{
    // Works on a copy, since the steps below overwrite points in place. For example (0,0), (10,0),
    // (10,5) becomes the steps (0,0), (10,0), (0,5) and ends as (0,0), (0,-5), (-10,-5), which
    // leads from the old end back to the old start.
    CCPointArray* copy = m_pPoints ? static_cast<CCPointArray*>(m_pPoints->copy()) : new CCPointArray();
    if (!copy->getControlPoints()) {
        copy->initWithCapacity(0);
    }
    const unsigned int n = copy->count();
    if (n == 0) {
        CCCardinalSplineBy* empty = CCCardinalSplineBy::create(m_fDuration, copy, m_fTension);
        copy->release();
        return empty;
    }

    // Positions into steps.
    CCPoint prev = copy->getControlPointAtIndex(0);
    for (unsigned int i = 1; i < n; ++i) {
        CCPoint current = copy->getControlPointAtIndex(i);
        CCPoint step = current - prev;
        copy->replaceControlPoint(step, i);
        // Keeps the original position, read before the slot was overwritten with a step; the next
        // step is measured from it.
        prev = current;
    }

    CCPointArray* reversed = copy->reverse();
    // The reversed array has its own points, so the owned copy can go now.
    copy->release();

    // The last step (the first point) becomes the starting point, negated.
    CCPoint last = reversed->getControlPointAtIndex(reversed->count() - 1);
    reversed->removeControlPointAtIndex(reversed->count() - 1);
    prev = -last;
    reversed->insertControlPoint(prev, 0);

    // Steps back into positions, each step negated.
    for (unsigned int i = 1; i < reversed->count(); ++i) {
        CCPoint current = reversed->getControlPointAtIndex(i);
        CCPoint position = prev - current;
        reversed->replaceControlPoint(position, i);
        prev = position;
    }

    return CCCardinalSplineBy::create(m_fDuration, reversed, m_fTension);
}

// ---------------------------------------------------------- Catmull-Rom

CCCatmullRomTo::~CCCatmullRomTo()
{
}

CCCatmullRomTo* CCCatmullRomTo::create(float dt, CCPointArray* points)
{
    CCCatmullRomTo* ret = new CCCatmullRomTo();
    if (ret->initWithDuration(dt, points)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCCatmullRomTo::initWithDuration(float dt, CCPointArray* points)
{
    // A tension of 0.5 gives s = 0.25 in the weight formula.
    return CCCardinalSplineTo::initWithDuration(dt, points, 0.5f);
}

CCObject* CCCatmullRomTo::copyWithZone(CCZone* pZone)
{
    // The object is made here with the most derived type and passed down in the zone; the base
    // then sets duration, points and tension on it.
    CCZoneCopy<CCCatmullRomTo> c(pZone);
    CCCardinalSplineTo::copyWithZone(c.zone);
    return c.object;
}

CCCatmullRomBy::~CCCatmullRomBy()
{
}

CCCatmullRomBy* CCCatmullRomBy::create(float dt, CCPointArray* points)
{
    CCCatmullRomBy* ret = new CCCatmullRomBy();
    if (ret->initWithDuration(dt, points)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCCatmullRomBy::initWithDuration(float dt, CCPointArray* points)
{
    return CCCardinalSplineTo::initWithDuration(dt, points, 0.5f);
}

CCObject* CCCatmullRomBy::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCCatmullRomBy> c(pZone);
    CCCardinalSplineBy::copyWithZone(c.zone);
    return c.object;
}

NS_CC_END
