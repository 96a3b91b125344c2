/*
 * Animates a node split into separate quads by rewriting the corners of its tiles as time runs
 * from 0 to 1. The effects work from a tile's original corners, not its current ones, so offsets
 * do not pile up from one update to the next. The grid is looked up through targetGrid() during an
 * update, and without one no tile is moved. Shuffling and switching off build a random tile order
 * in startWithTarget, and the split effects read the window size there, so starting must come
 * before updating. The four fades share one update loop and differ in the virtual testFunc and
 * transformTile.
 */
#include "actions/CCActionTiledGrid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CCDirector.h"
#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"

NS_CC_BEGIN

namespace {

// Throws one tile: x of every corner, then y, then (when asked) z.
void throwTile(ccQuad3& coords, int range, bool withZ)
{
    // Each corner gets its own draw, so the tile is bent out of shape and torn from its neighbours
    // rather than moved as a whole. The sequence of draws fixes which number lands on which
    // coordinate; reordering these lines changes the picture for a given generator state.
    coords.bl.x += randomOffset(range);
    coords.br.x += randomOffset(range);
    coords.tl.x += randomOffset(range);
    coords.tr.x += randomOffset(range);

    coords.bl.y += randomOffset(range);
    coords.br.y += randomOffset(range);
    coords.tl.y += randomOffset(range);
    coords.tr.y += randomOffset(range);

    // Without z a tile uses 8 draws, with z 12, so the flag also shifts the numbers that later
    // tiles receive.
    if (withZ) {
        coords.bl.z += randomOffset(range);
        coords.br.z += randomOffset(range);
        coords.tl.z += randomOffset(range);
        coords.tr.z += randomOffset(range);
    }
}

// Fisher-Yates from the top, with the C library generator.
void shuffleOrder(unsigned int* pArray, unsigned int nLen)
{
    // The index is signed so that the loop can end below 0; a length of 0 starts at -1 and does
    // nothing. The last round swaps element 0 with itself but still takes one number from rand,
    // which matters to whatever draws next.
    for (int i = static_cast<int>(nLen) - 1; i >= 0; --i) {
        // Picks from the part not yet settled, 0 to i inclusive. With i = 4 and a draw of 13, 13 %
        // 5 gives j = 3, and elements 4 and 3 change places.
        unsigned int j = static_cast<unsigned int>(rand()) % static_cast<unsigned int>(i + 1);
        unsigned int v = pArray[i];
        pArray[i] = pArray[j];
        pArray[j] = v;
    }
}

// A new 0..count-1 order, shuffled after seeding (unless the seed is -1).
unsigned int* shuffledOrder(unsigned int seed, unsigned int count)
{
    // Seeding resets the C library's generator for the whole program, not just for this action.
    // The same seed and count then give the same order again.
    if (seed != static_cast<unsigned int>(-1)) {
        srand(seed);
    }
    // The caller owns the array and must release it with delete[].
    unsigned int* order = new unsigned int[count];
    for (unsigned int k = 0; k < count; ++k) {
        order[k] = k;
    }
    shuffleOrder(order, count);
    return order;
}

// Both sides are cut to whole numbers before multiplying, so the product matches the whole-number
// height used to turn an index back into a column and row.
unsigned int tilesIn(const CCSize& gridSize)
{
    return static_cast<unsigned int>(gridSize.width) * static_cast<unsigned int>(gridSize.height);
}

} // namespace

// ------------------------------------------------------------ CCShakyTiles3D

CCShakyTiles3D::CCShakyTiles3D()
    : m_nRandrange(0)
    , m_bShakeZ(false)
{
}

CCShakyTiles3D* CCShakyTiles3D::create(float duration, const CCSize& gridSize, int nRange, bool bShakeZ)
{
    CCShakyTiles3D* pAction = new CCShakyTiles3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, nRange, bShakeZ));
}

bool CCShakyTiles3D::initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShakeZ)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nRandrange = nRange;
    m_bShakeZ = bShakeZ;
    return true;
}

CCObject* CCShakyTiles3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCShakyTiles3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nRandrange, m_bShakeZ);
    return c.object;
}

// Starting from originalTile keeps the shaking within the range around the tile's home position;
// adding to the current corners would let the tiles drift further away with every update.
void CCShakyTiles3D::update(float time)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccQuad3 coords = grid->originalTile(pos);
            throwTile(coords, m_nRandrange, m_bShakeZ);
            grid->setTile(pos, coords);
        }
    }
}

// -------------------------------------------------------- CCShatteredTiles3D

CCShatteredTiles3D::CCShatteredTiles3D()
    : m_nRandrange(0)
    , m_bOnce(false)
    , m_bShatterZ(false)
{
}

CCShatteredTiles3D* CCShatteredTiles3D::create(float duration, const CCSize& gridSize, int nRange, bool bShatterZ)
{
    CCShatteredTiles3D* pAction = new CCShatteredTiles3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, nRange, bShatterZ));
}

bool CCShatteredTiles3D::initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShatterZ)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    // Clearing the flag here arms the throw, so an action that is initialised again will scatter
    // its tiles once more.
    m_bOnce = false;
    m_nRandrange = nRange;
    m_bShatterZ = bShatterZ;
    return true;
}

CCObject* CCShatteredTiles3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCShatteredTiles3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nRandrange, m_bShatterZ);
    return c.object;
}

// The grid keeps the corners it was given, so one pass is enough and later updates return at once.
void CCShatteredTiles3D::update(float time)
{
    if (m_bOnce) {
        return;
    }
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccQuad3 coords = grid->originalTile(pos);
            throwTile(coords, m_nRandrange, m_bShatterZ);
            grid->setTile(pos, coords);
        }
    }
    // Set only after the full pass: an update that finds no grid leaves the flag clear, and a
    // later one can still do the throw.
    m_bOnce = true;
}

// ------------------------------------------------------------ CCShuffleTiles

CCShuffleTiles::CCShuffleTiles()
    : m_nSeed(0)
    , m_nTilesCount(0)
    , m_pTilesOrder(nullptr)
    , m_pTiles(nullptr)
{
}

// Both arrays belong to this object. They are null until the first start, and delete[] on null
// does nothing.
CCShuffleTiles::~CCShuffleTiles()
{
    delete[] m_pTilesOrder;
    delete[] m_pTiles;
}

CCShuffleTiles* CCShuffleTiles::create(float duration, const CCSize& gridSize, unsigned int seed)
{
    CCShuffleTiles* pAction = new CCShuffleTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, seed));
}

bool CCShuffleTiles::initWithDuration(float duration, const CCSize& gridSize, unsigned int seed)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nSeed = seed;
    return true;
}

// Hands over the seed but not the two arrays, which must not be shared because each object deletes
// its own. The copy builds its order when it is started; with a seed of -1 that order depends on
// the generator's state at that moment.
CCObject* CCShuffleTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCShuffleTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nSeed);
    return c.object;
}

void CCShuffleTiles::shuffle(unsigned int* pArray, unsigned int nLen)
{
    shuffleOrder(pArray, nLen);
}

// Gives the distance in cells from a tile to its cell in the shuffled order. Cells are numbered
// column by column, x * height + y. In a grid of 4 by 3, cell (1, 2) has index 5; if the order
// holds 7 there, the goal is (7 / 3, 7 % 3) = (2, 1) and the delta is (1, -1).
CCSize CCShuffleTiles::getDelta(const CCSize& pos)
{
    unsigned int h = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int idx = static_cast<unsigned int>(pos.width * m_sGridSize.height + pos.height);
    // Returns no movement before an order exists or for a cell past its end. It also comes before
    // the division by h: a height of 0 means a count of 0, so such a grid leaves here.
    if (!m_pTilesOrder || idx >= m_nTilesCount) {
        return CCSize(0, 0);
    }
    CCPoint pos2(static_cast<float>(m_pTilesOrder[idx] / h), static_cast<float>(m_pTilesOrder[idx] % h));
    return CCSize(static_cast<float>(static_cast<int>(pos2.x - pos.width)),
                  static_cast<float>(static_cast<int>(pos2.y - pos.height)));
}

// Draws the tile shifted from its home cell pos by t->position, which is an offset in cells, not a
// place in the grid. The same shift goes to all four corners, so the tile keeps its shape.
void CCShuffleTiles::placeTile(const CCPoint& pos, Tile* t)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid || !t) {
        return;
    }
    ccQuad3 coords = grid->originalTile(pos);
    CCPoint step = grid->getStep();
    // Multiplying by step turns cells into grid units, and the cast drops the fraction towards
    // zero. A position of 0.4 with a step of 32 gives 12.8, so the tile moves 12.
    float dx = static_cast<float>(static_cast<int>(t->position.x * step.x));
    float dy = static_cast<float>(static_cast<int>(t->position.y * step.y));

    coords.bl.x += dx;
    coords.bl.y += dy;
    coords.br.x += dx;
    coords.br.y += dy;
    coords.tl.x += dx;
    coords.tl.y += dy;
    coords.tr.x += dx;
    coords.tr.y += dy;

    grid->setTile(pos, coords);
}

void CCShuffleTiles::startWithTarget(CCNode* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);

    // The same action may be started more than once, so the arrays of an earlier run are released
    // before new ones are made.
    delete[] m_pTilesOrder;
    delete[] m_pTiles;
    m_nTilesCount = tilesIn(m_sGridSize);
    // The order and the count must be in place before the loop below, because getDelta reads both.
    // As the order is a permutation, no two tiles are sent to the same cell.
    m_pTilesOrder = shuffledOrder(m_nSeed, m_nTilesCount);
    m_pTiles = new Tile[m_nTilesCount];

    // The pointer advances column by column, x outside and y inside. update walks the array in the
    // same way, so a change to one loop needs the same change in the other.
    Tile* tileArray = m_pTiles;
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            tileArray->position = CCPoint(static_cast<float>(i), static_cast<float>(j));
            tileArray->startPosition = CCPoint(static_cast<float>(i), static_cast<float>(j));
            tileArray->delta = getDelta(CCSize(static_cast<float>(i), static_cast<float>(j)));
            ++tileArray;
        }
    }
}

// Scales each tile's whole journey by time: a delta of (1, -1) is at (0.5, -0.5) halfway and in
// its new cell at 1. Nothing happens before startWithTarget has filled m_pTiles.
void CCShuffleTiles::update(float time)
{
    if (!m_pTiles) {
        return;
    }
    Tile* tileArray = m_pTiles;
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            tileArray->position = CCPoint(tileArray->delta.width * time, tileArray->delta.height * time);
            placeTile(CCPoint(static_cast<float>(i), static_cast<float>(j)), tileArray);
            ++tileArray;
        }
    }
}

// ---------------------------------------------------------- CCFadeOutTRTiles

CCFadeOutTRTiles* CCFadeOutTRTiles::create(float duration, const CCSize& gridSize)
{
    CCFadeOutTRTiles* pAction = new CCFadeOutTRTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize));
}

// This class adds no fields, so there is no second initWithDuration call to carry settings over,
// unlike in the effects above.
CCObject* CCFadeOutTRTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeOutTRTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    return c.object;
}

// Returns the share of its size that a tile keeps, compared with a diagonal front moving away from
// cell (0, 0). In a grid of 10 by 10 at time 0.5 the front s is 10: tile (3, 4) gets 0.7 to the
// sixth power, about 0.12, while (5, 5) gets 1 and stays whole. The high power makes tiles shrink
// slowly just behind the front and then collapse quickly.
float CCFadeOutTRTiles::testFunc(const CCSize& pos, float time)
{
    float s = m_sGridSize.width * time + m_sGridSize.height * time;
    // At time 0 the front has not moved and the division would be by zero; 1 keeps every tile
    // whole.
    if (s == 0.0f) {
        return 1.0f;
    }
    return powf((pos.width + pos.height) / s, 6);
}

// Needed even for tiles that never changed shape for good: when time runs backwards, this is what
// restores a tile that an earlier update shrank or hid.
void CCFadeOutTRTiles::turnOnTile(const CCPoint& pos)
{
    setTile(pos, originalTile(pos));
}

// Puts all four corners on one point, which leaves a quad with no area and so nothing to draw.
void CCFadeOutTRTiles::turnOffTile(const CCPoint& pos)
{
    ccQuad3 coords;
    memset(&coords, 0, sizeof(ccQuad3));
    setTile(pos, coords);
}

// Pulls the corners towards the tile's centre by equal amounts, so it shrinks in place. With a
// distance of 0.25 and a step of 40, dx is 20 * 0.75 = 15 from either side, leaving a width of 10,
// a quarter of the step.
void CCFadeOutTRTiles::transformTile(const CCPoint& pos, float distance)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    ccQuad3 coords = grid->originalTile(pos);
    CCPoint step = grid->getStep();

    float dx = (step.x / 2) * (1.0f - distance);
    float dy = (step.y / 2) * (1.0f - distance);

    coords.bl.x += dx;
    coords.bl.y += dy;
    coords.br.x -= dx;
    coords.br.y += dy;
    coords.tr.x -= dx;
    coords.tr.y -= dy;
    coords.tl.x += dx;
    coords.tl.y -= dy;

    grid->setTile(pos, coords);
}

// The loop shared by all four fades. The value from testFunc picks the case: 0 hides the tile, a
// value below 1 shrinks it, and 1 or more shows it whole. An override must keep to that scale.
void CCFadeOutTRTiles::update(float time)
{
    if (!targetGrid()) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            float distance = testFunc(CCSize(pos.x, pos.y), time);
            if (distance == 0) {
                turnOffTile(pos);
            } else if (distance < 1) {
                transformTile(pos, distance);
            } else {
                turnOnTile(pos);
            }
        }
    }
}

// ---------------------------------------------------------- CCFadeOutBLTiles

CCFadeOutBLTiles* CCFadeOutBLTiles::create(float duration, const CCSize& gridSize)
{
    CCFadeOutBLTiles* pAction = new CCFadeOutBLTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize));
}

CCObject* CCFadeOutBLTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeOutBLTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    return c.object;
}

// Here the front starts at the far corner and falls back to 0, so tiles whose x + y lies beyond it
// shrink. At time 0.5 in a grid of 10 by 10, s is 10: tile (9, 9) keeps about 0.03 of its size and
// (5, 5) is still whole.
float CCFadeOutBLTiles::testFunc(const CCSize& pos, float time)
{
    float s = m_sGridSize.width * (1.0f - time) + m_sGridSize.height * (1.0f - time);
    // Cell (0, 0) would divide by zero, so it is answered before the power is taken.
    if ((pos.width + pos.height) == 0) {
        return 1.0f;
    }
    return powf(s / (pos.width + pos.height), 6);
}

// ---------------------------------------------------------- CCFadeOutUpTiles

CCFadeOutUpTiles* CCFadeOutUpTiles::create(float duration, const CCSize& gridSize)
{
    CCFadeOutUpTiles* pAction = new CCFadeOutUpTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize));
}

CCObject* CCFadeOutUpTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeOutUpTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    return c.object;
}

// Only the row counts, so a whole row shrinks together. With 10 rows at time 0.5 the front is at
// 5: row 0 gives 0 and is hidden, row 4 gives 0.8 to the sixth power, about 0.26, and row 5 is
// whole.
float CCFadeOutUpTiles::testFunc(const CCSize& pos, float time)
{
    float s = m_sGridSize.height * time;
    if (s == 0.0f) {
        return 1.0f;
    }
    return powf(pos.height / s, 6);
}

// Closes the tile from below and above only and leaves x untouched, so the row thins to a line at
// full width. CCFadeOutDownTiles inherits this as well.
void CCFadeOutUpTiles::transformTile(const CCPoint& pos, float distance)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    ccQuad3 coords = grid->originalTile(pos);
    CCPoint step = grid->getStep();

    float dy = (step.y / 2) * (1.0f - distance);

    coords.bl.y += dy;
    coords.br.y += dy;
    coords.tl.y -= dy;
    coords.tr.y -= dy;

    grid->setTile(pos, coords);
}

// -------------------------------------------------------- CCFadeOutDownTiles

CCFadeOutDownTiles* CCFadeOutDownTiles::create(float duration, const CCSize& gridSize)
{
    CCFadeOutDownTiles* pAction = new CCFadeOutDownTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize));
}

CCObject* CCFadeOutDownTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFadeOutDownTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    return c.object;
}

// The front sinks from the top row to 0. With 10 rows at time 0.5 it is at 5, so row 8 keeps about
// 0.06 of its height and row 5 all of it.
float CCFadeOutDownTiles::testFunc(const CCSize& pos, float time)
{
    float s = m_sGridSize.height * (1.0f - time);
    if (pos.height == 0) {
        return 1.0f;
    }
    return powf(s / pos.height, 6);
}

// ------------------------------------------------------------ CCTurnOffTiles

CCTurnOffTiles::CCTurnOffTiles()
    : m_nSeed(0)
    , m_nTilesCount(0)
    , m_pTilesOrder(nullptr)
{
}

CCTurnOffTiles::~CCTurnOffTiles()
{
    delete[] m_pTilesOrder;
}

CCTurnOffTiles* CCTurnOffTiles::create(float duration, const CCSize& gridSize)
{
    return create(duration, gridSize, 0);
}

CCTurnOffTiles* CCTurnOffTiles::create(float duration, const CCSize& gridSize, unsigned int seed)
{
    CCTurnOffTiles* pAction = new CCTurnOffTiles();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, seed));
}

bool CCTurnOffTiles::initWithDuration(float duration, const CCSize& gridSize, unsigned int seed)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nSeed = seed;
    return true;
}

// Passes on the seed only; the order array stays with its owner, and the copy makes its own in
// startWithTarget.
CCObject* CCTurnOffTiles::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCTurnOffTiles> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nSeed);
    return c.object;
}

void CCTurnOffTiles::shuffle(unsigned int* pArray, unsigned int nLen)
{
    shuffleOrder(pArray, nLen);
}

void CCTurnOffTiles::turnOnTile(const CCPoint& pos)
{
    setTile(pos, originalTile(pos));
}

void CCTurnOffTiles::turnOffTile(const CCPoint& pos)
{
    ccQuad3 coords;
    memset(&coords, 0, sizeof(ccQuad3));
    setTile(pos, coords);
}

void CCTurnOffTiles::startWithTarget(CCNode* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);

    // Drops the order of an earlier start, then stores the new count together with the new order,
    // since update uses the count as the array's length.
    delete[] m_pTilesOrder;
    m_nTilesCount = tilesIn(m_sGridSize);
    m_pTilesOrder = shuffledOrder(m_nSeed, m_nTilesCount);
}

// Treats the order as a queue: its first l entries are off and the rest are on. Every tile is
// rewritten each time, so the picture depends on time alone and tiles come back if time decreases.
// With 12 tiles, time 0.5 gives l = 6, and time 1 switches off all 12.
void CCTurnOffTiles::update(float time)
{
    if (!m_pTilesOrder || !targetGrid()) {
        return;
    }
    unsigned int h = static_cast<unsigned int>(m_sGridSize.height);
    unsigned int l = static_cast<unsigned int>(time * static_cast<float>(m_nTilesCount));

    for (unsigned int i = 0; i < m_nTilesCount; ++i) {
        unsigned int t = m_pTilesOrder[i];
        // Turns an index back into column and row with the numbering that CCShuffleTiles::getDelta
        // uses. A height of 0 never reaches this division, because the count is then 0 as well.
        CCPoint tilePos(static_cast<float>(t / h), static_cast<float>(t % h));
        if (i < l) {
            turnOffTile(tilePos);
        } else {
            turnOnTile(tilePos);
        }
    }
}

// ------------------------------------------------------------ CCWavesTiles3D

CCWavesTiles3D::CCWavesTiles3D()
    : m_nWaves(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCWavesTiles3D* CCWavesTiles3D::create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    CCWavesTiles3D* pAction = new CCWavesTiles3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, waves, amplitude));
}

bool CCWavesTiles3D::initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

// The amplitude rate is not handed over: initWithDuration sets it to 1 in the copy.
CCObject* CCWavesTiles3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCWavesTiles3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nWaves, m_fAmplitude);
    return c.object;
}

void CCWavesTiles3D::update(float time)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccQuad3 coords = grid->originalTile(pos);
            // One height is worked out from the bottom-left corner and given to all four, so the
            // tile stays flat while it moves. The corner's x + y shifts the phase, which makes the
            // wave run diagonally across the grid. With one wave, a corner at (0, 0) and a rate of
            // 1, time 0.25 gives sin(pi / 2), the full amplitude. The result replaces the original
            // z instead of being added to it.
            float z = sinf(time * kActionPi * m_nWaves * 2 + (coords.bl.y + coords.bl.x) * .01f) * m_fAmplitude *
                      m_fAmplitudeRate;
            coords.bl.z = z;
            coords.br.z = z;
            coords.tl.z = z;
            coords.tr.z = z;
            grid->setTile(pos, coords);
        }
    }
}

// ------------------------------------------------------------- CCJumpTiles3D

CCJumpTiles3D::CCJumpTiles3D()
    : m_nJumps(0)
    , m_fAmplitude(0)
    , m_fAmplitudeRate(1.0f)
{
}

CCJumpTiles3D* CCJumpTiles3D::create(float duration, const CCSize& gridSize, unsigned int numberOfJumps,
                                     float amplitude)
{
    CCJumpTiles3D* pAction = new CCJumpTiles3D();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, gridSize, numberOfJumps, amplitude));
}

bool CCJumpTiles3D::initWithDuration(float duration, const CCSize& gridSize, unsigned int numberOfJumps,
                                     float amplitude)
{
    if (!CCGridAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nJumps = numberOfJumps;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCJumpTiles3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCJumpTiles3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_sGridSize, m_nJumps, m_fAmplitude);
    return c.object;
}

void CCJumpTiles3D::update(float time)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    float sinz = (sinf(kActionPi * time * m_nJumps * 2) * m_fAmplitude * m_fAmplitudeRate);
    // The extra half turn makes this the negative of sinz. With one jump, an amplitude of 40 and a
    // rate of 1, time 0.25 gives 40 and -40. As the number of jumps is whole, both are back at
    // about 0 at time 1.
    float sinz2 = (sinf(kActionPi * (time * m_nJumps * 2 + 1)) * m_fAmplitude * m_fAmplitudeRate);

    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccQuad3 coords = grid->originalTile(pos);
            // An even i + j takes one value and an odd one the other, as on a chessboard, so tiles
            // that share an edge move in opposite directions.
            float dz = ((i + j) % 2 == 0) ? sinz : sinz2;
            coords.bl.z += dz;
            coords.br.z += dz;
            coords.tl.z += dz;
            coords.tr.z += dz;
            grid->setTile(pos, coords);
        }
    }
}

// --------------------------------------------------------------- CCSplitRows

CCSplitRows::CCSplitRows()
    : m_nRows(0)
{
}

CCSplitRows* CCSplitRows::create(float duration, unsigned int nRows)
{
    CCSplitRows* pAction = new CCSplitRows();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, nRows));
}

// The grid is one tile wide with one tile per row, which is why update addresses tiles by j alone
// with x fixed at 0.
bool CCSplitRows::initWithDuration(float duration, unsigned int nRows)
{
    m_nRows = nRows;
    return CCGridAction::initWithDuration(duration, CCSize(1, static_cast<float>(nRows)));
}

CCObject* CCSplitRows::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSplitRows> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_nRows);
    return c.object;
}

void CCSplitRows::startWithTarget(CCNode* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    // The size is read once per start, in pixels, so a window resized during the run does not
    // change how far the rows travel.
    m_winSize = CCDirector::sharedDirector()->getWinSizeInPixels();
}

void CCSplitRows::update(float time)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (unsigned int j = 0; j < m_nRows; ++j) {
        CCPoint pos(0, static_cast<float>(j));
        ccQuad3 coords = grid->originalTile(pos);
        float direction = (j % 2 == 0) ? -1.0f : 1.0f;
        // Even rows go left and odd rows right, and at time 1 each has moved a full window width.
        // In a window 800 wide, time 0.5 puts row 0 at -400 and row 1 at +400.
        float dx = direction * m_winSize.width * time;

        coords.bl.x += dx;
        coords.br.x += dx;
        coords.tl.x += dx;
        coords.tr.x += dx;
        grid->setTile(pos, coords);
    }
}

// --------------------------------------------------------------- CCSplitCols

CCSplitCols::CCSplitCols()
    : m_nCols(0)
{
}

CCSplitCols* CCSplitCols::create(float duration, unsigned int nCols)
{
    CCSplitCols* pAction = new CCSplitCols();
    return autoreleasedOrNull(pAction, pAction->initWithDuration(duration, nCols));
}

// The counterpart of CCSplitRows: one tile per column and a single row, so update keeps y at 0.
bool CCSplitCols::initWithDuration(float duration, unsigned int nCols)
{
    m_nCols = nCols;
    return CCGridAction::initWithDuration(duration, CCSize(static_cast<float>(nCols), 1));
}

CCObject* CCSplitCols::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCSplitCols> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_nCols);
    return c.object;
}

void CCSplitCols::startWithTarget(CCNode* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    m_winSize = CCDirector::sharedDirector()->getWinSizeInPixels();
}

void CCSplitCols::update(float time)
{
    CCTiledGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    for (unsigned int i = 0; i < m_nCols; ++i) {
        CCPoint pos(static_cast<float>(i), 0);
        ccQuad3 coords = grid->originalTile(pos);
        float direction = (i % 2 == 0) ? -1.0f : 1.0f;
        // Uses the window's height as the distance: at 600 high, time 0.5 moves column 0 by -300
        // and column 1 by +300.
        float dy = direction * m_winSize.height * time;

        coords.bl.y += dy;
        coords.br.y += dy;
        coords.tl.y += dy;
        coords.tr.y += dy;
        grid->setTile(pos, coords);
    }
}

NS_CC_END
