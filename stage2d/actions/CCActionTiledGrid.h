#ifndef STAGE2D_ACTIONS_CCACTIONTILEDGRID_H
#define STAGE2D_ACTIONS_CCACTIONTILEDGRID_H

#include "actions/CCActionGrid.h"

NS_CC_BEGIN

// Effects that move the independent tiles of a tiled grid. Random ones draw
// from the C library's rand.

// Shakes every tile anew at each update.
class CC_DLL CCShakyTiles3D : public CCTiledGrid3DAction {
public:
    CCShakyTiles3D();
    static CCShakyTiles3D* create(float duration, const CCSize& gridSize, int nRange, bool bShakeZ);
    bool initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShakeZ);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    int m_nRandrange;
    bool m_bShakeZ;
};

// Throws the tiles apart at the first update and leaves them there.
class CC_DLL CCShatteredTiles3D : public CCTiledGrid3DAction {
public:
    CCShatteredTiles3D();
    static CCShatteredTiles3D* create(float duration, const CCSize& gridSize, int nRange, bool bShatterZ);
    bool initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShatterZ);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    int m_nRandrange;
    bool m_bOnce;
    bool m_bShatterZ;
};

// One tile of a shuffle: where it is, where it started, how far it goes.
struct Tile {
    CCPoint position;
    CCPoint startPosition;
    CCSize delta;
};

// Moves every tile to another cell of a random permutation.
class CC_DLL CCShuffleTiles : public CCTiledGrid3DAction {
public:
    CCShuffleTiles();
    virtual ~CCShuffleTiles();
    // A seed of -1 (all bits set) leaves the generator as it is.
    static CCShuffleTiles* create(float duration, const CCSize& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int seed);

    void shuffle(unsigned int* pArray, unsigned int nLen);
    CCSize getDelta(const CCSize& pos);
    void placeTile(const CCPoint& pos, Tile* t);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nSeed;
    unsigned int m_nTilesCount;
    unsigned int* m_pTilesOrder;
    Tile* m_pTiles;
};

// Tiles shrink away from the bottom-left corner towards the top-right.
class CC_DLL CCFadeOutTRTiles : public CCTiledGrid3DAction {
public:
    static CCFadeOutTRTiles* create(float duration, const CCSize& gridSize);

    virtual float testFunc(const CCSize& pos, float time);
    void turnOnTile(const CCPoint& pos);
    void turnOffTile(const CCPoint& pos);
    virtual void transformTile(const CCPoint& pos, float distance);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;
};

// From the top-right corner towards the bottom-left.
class CC_DLL CCFadeOutBLTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutBLTiles* create(float duration, const CCSize& gridSize);
    virtual float testFunc(const CCSize& pos, float time) override;
    virtual CCObject* copyWithZone(CCZone* pZone) override;
};

// Rows shrink vertically from the bottom up.
class CC_DLL CCFadeOutUpTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutUpTiles* create(float duration, const CCSize& gridSize);
    virtual float testFunc(const CCSize& pos, float time) override;
    virtual void transformTile(const CCPoint& pos, float distance) override;
    virtual CCObject* copyWithZone(CCZone* pZone) override;
};

// Rows shrink vertically from the top down.
class CC_DLL CCFadeOutDownTiles : public CCFadeOutUpTiles {
public:
    static CCFadeOutDownTiles* create(float duration, const CCSize& gridSize);
    virtual float testFunc(const CCSize& pos, float time) override;
    virtual CCObject* copyWithZone(CCZone* pZone) override;
};

// Switches the tiles off one by one in a random order.
class CC_DLL CCTurnOffTiles : public CCTiledGrid3DAction {
public:
    CCTurnOffTiles();
    virtual ~CCTurnOffTiles();
    // Seed 0: the same order at every start.
    static CCTurnOffTiles* create(float duration, const CCSize& gridSize);
    // A seed of -1 (all bits set) leaves the generator as it is.
    static CCTurnOffTiles* create(float duration, const CCSize& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int seed);

    void shuffle(unsigned int* pArray, unsigned int nLen);
    void turnOnTile(const CCPoint& pos);
    void turnOffTile(const CCPoint& pos);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nSeed;
    unsigned int m_nTilesCount;
    unsigned int* m_pTilesOrder;
};

// Waves of whole tiles along z.
class CC_DLL CCWavesTiles3D : public CCTiledGrid3DAction {
public:
    CCWavesTiles3D();
    static CCWavesTiles3D* create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);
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

// Tiles jump along z, neighbours out of step.
class CC_DLL CCJumpTiles3D : public CCTiledGrid3DAction {
public:
    CCJumpTiles3D();
    static CCJumpTiles3D* create(float duration, const CCSize& gridSize, unsigned int numberOfJumps, float amplitude);
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int numberOfJumps, float amplitude);

    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float fAmplitude) { m_fAmplitude = fAmplitude; }
    virtual float getAmplitudeRate() override { return m_fAmplitudeRate; }
    virtual void setAmplitudeRate(float fAmplitudeRate) override { m_fAmplitudeRate = fAmplitudeRate; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nJumps;
    float m_fAmplitude;
    float m_fAmplitudeRate;
};

// Rows slide out sideways, alternately left and right.
class CC_DLL CCSplitRows : public CCTiledGrid3DAction {
public:
    CCSplitRows();
    static CCSplitRows* create(float duration, unsigned int nRows);
    bool initWithDuration(float duration, unsigned int nRows);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nRows;
    CCSize m_winSize;
};

// Columns slide out vertically, alternately down and up.
class CC_DLL CCSplitCols : public CCTiledGrid3DAction {
public:
    CCSplitCols();
    static CCSplitCols* create(float duration, unsigned int nCols);
    bool initWithDuration(float duration, unsigned int nCols);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float time) override;

protected:
    unsigned int m_nCols;
    CCSize m_winSize;
};

NS_CC_END

#endif
