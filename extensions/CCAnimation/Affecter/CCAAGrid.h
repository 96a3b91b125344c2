#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAGRID_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAGRID_H

// Affecters that give a node a grid for the time of a track, so that it is
// drawn through the engine's grid effects.

#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

namespace stage2d {

class CCGridBase;

namespace extension {

// At entry the node gets a new grid of the affecter's kind (its own active
// grid is switched off first), unless a grid waiting to be reused is there,
// which is reused instead. At exit a grid this affecter installed is
// removed again when auto-stop is on. A grid is as large as the window, so
// a pass that removes its grid leaves it, held by the step, for the next
// pass of the same step (a loop shorter than a frame), or of the next step
// when its line loops, which sets it up anew instead of making one.
class CCAAGrid : public CCAANodeProp {
public:
    CCAAGrid()
        : m_sGridSize(1.0f, 1.0f)
        , m_bAutoStop(true)
        , m_bInstalled(false)
        , m_pInstalledGrid(nullptr)
        , m_pSpareGrid(nullptr)
        , m_nSpareStep(0)
        , m_bSpareCarried(false)
        , m_bSpareInUse(false)
    {
    }

    virtual void OnTrackEnter(CCATrack* track) override;
    virtual void OnTrackLeave(CCATrack* track) override;
    virtual void ApplyValue(float time, CCValue& value) override {}
    // A new grid of the affecter's kind and size, owned by the caller (not
    // autoreleased: a grid a short pass installs goes when the pass leaves,
    // not with the frame's pool); null when the engine cannot make one.
    virtual CCGridBase* newGrid() = 0;

    // Both sides must be above 0; another size is reported and not taken.
    void SetGridSize(const CCSize& size);
    const CCSize& GetGridSize() const { return m_sGridSize; }
    void SetAutoStop(bool autoStop) { m_bAutoStop = autoStop; }
    bool IsAutoStop() const { return m_bAutoStop; }
    bool IsInstalled() const { return m_bInstalled; }

protected:
    CCSize m_sGridSize;
    bool m_bAutoStop;
    bool m_bInstalled;

private:
    // The grid of the step's pass before, set up as new, or null.
    CCGridBase* TakeSpareGrid();
    void KeepSpareGrid(CCGridBase* grid, CCATrack* track);

    // The grid installed at entry, only compared, never followed.
    CCGridBase* m_pInstalledGrid;
    // Held by the step numbered m_nSpareStep while it runs, and the step
    // after when carried; followed only then.
    CCGridBase* m_pSpareGrid;
    uint64_t m_nSpareStep;
    bool m_bSpareCarried;
    bool m_bSpareInUse;
};

// A vertex grid of (width + 1)·(height + 1) vertices.
class CCAAGrid3D : public CCAAGrid {
public:
    static CCAAGrid3D* Create();
    virtual CCGridBase* newGrid() override;

    // The vertex at grid position (x, y) of the node's vertex grid; zeros
    // without one.
    ccVertex3F originalVertex(const CCPoint& position);
    void setVertex(const CCPoint& position, const ccVertex3F& vertex);
};

// A tiled grid.
class CCAAGridTile3D : public CCAAGrid {
public:
    static CCAAGridTile3D* Create();
    virtual CCGridBase* newGrid() override;
};

// Moves the vertices in sine waves driven by a float track; the shape
// depends only on the untouched vertices and the value.
class CCAAWaves : public CCAAGrid3D {
public:
    CCAAWaves() : m_uWaves(1), m_fAmplitude(1.0f), m_fAmplitudeRate(1.0f), m_bVertical(true), m_bHorizontal(true) {}

    static CCAAWaves* Create();
    virtual void ApplyValue(float time, CCValue& value) override;

    void SetWaves(unsigned int waves) { m_uWaves = waves; }
    unsigned int GetWaves() const { return m_uWaves; }
    void SetAmplitude(float amplitude) { m_fAmplitude = amplitude; }
    float GetAmplitude() const { return m_fAmplitude; }
    void SetAmplitudeRate(float rate) { m_fAmplitudeRate = rate; }
    float GetAmplitudeRate() const { return m_fAmplitudeRate; }
    void SetVerticalEnable(bool enable) { m_bVertical = enable; }
    bool IsVerticalEnable() const { return m_bVertical; }
    void SetHorizontalEnable(bool enable) { m_bHorizontal = enable; }
    bool IsHorizontalEnable() const { return m_bHorizontal; }

private:
    unsigned int m_uWaves;
    float m_fAmplitude;
    float m_fAmplitudeRate;
    bool m_bVertical;
    bool m_bHorizontal;
};

class CCAAGridClass : public CCAANodePropClass {
public:
    typedef CCSetterProp<CCAAGrid, bool, bool, &CCAAGrid::SetAutoStop> AutoStopProp;
    typedef CCSetterProp<CCAAGrid, CCSize, const CCSize&, &CCAAGrid::SetGridSize> GridSizeProp;

    void AddAutoStopProp(bool autoStop);
    void AddGridSizeProp(const CCSize& size);
};

// "autoStop", a "Grid" child with "w" and "h", and the node-affecter
// attributes.
class CCAAGridElemParser : public CCAANodePropElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndGridElement(const std::string& name, CCXmlElemParser* child);
};

CCAA_SIMPLE_ELEMENT(CCAAGrid3D, CCAAGridClass, CCAAGridElemParser);
CCAA_SIMPLE_ELEMENT(CCAAGridTile3D, CCAAGridClass, CCAAGridElemParser);

class CCAAWavesClass : public CCAAGrid3DClass {
public:
    typedef CCSetterProp<CCAAWaves, unsigned int, unsigned int, &CCAAWaves::SetWaves> WavesProp;
    typedef CCSetterProp<CCAAWaves, float, float, &CCAAWaves::SetAmplitude> AmplitudeProp;
    typedef CCSetterProp<CCAAWaves, float, float, &CCAAWaves::SetAmplitudeRate> AmplitudeRateProp;
    typedef CCSetterProp<CCAAWaves, bool, bool, &CCAAWaves::SetVerticalEnable> VerticalEnableProp;
    typedef CCSetterProp<CCAAWaves, bool, bool, &CCAAWaves::SetHorizontalEnable> HorizontalEnableProp;

    virtual const char* GetClassType() const override { return "CCAAWaves"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAWaves::Create(); }
    void AddWavesProp(unsigned int waves);
    void AddAmplitudeProp(float amplitude);
    void AddAmplitudeRateProp(float rate);
    void AddVerticalEnableProp(bool enable);
    void AddHorizontalEnableProp(bool enable);
};

// "Waves": also "waves", "amp", "ampRate", "vert", "hor".
class CCAAWavesElemParser : public CCAAGrid3DElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAAWavesElemParser);

} // namespace extension
} // namespace stage2d

#endif
