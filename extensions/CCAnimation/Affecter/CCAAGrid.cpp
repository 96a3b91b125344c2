/*
 * Puts a grid on a node while a track runs and, for waves, moves the grid's vertices with each
 * value. Entry reuses the grid the node already has, or installs one from TakeSpareGrid or
 * newGrid; exit takes an installed grid off and offers it to the step through KeepSpareGrid. The
 * spare pointer is valid only for certain step numbers, so the spare fields must change together.
 * ApplyValue finds the mesh through the node, so it acts only once a grid is there. The parsers at
 * the end turn XML attributes into setter props on the affecter class.
 */
#include "CCAnimation/Affecter/CCAAGrid.h"

#include <cmath>
#include <cstdlib>

#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCDirector.h"
#include "CCExtCore/CCValue.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ base

void CCAAGrid::SetGridSize(const CCSize& size)
{
    // Written as a negated test so that a NaN side is refused too, since every comparison with NaN
    // is false. The size set before stays in force.
    if (!(size.width > 0 && size.height > 0)) {
        CCAReportFault("gridSize.width > 0 && gridSize.height > 0");
        return;
    }
    m_sGridSize = size;
}

void CCAAGrid::OnTrackEnter(CCATrack* track)
{
    CCAANodeProp::OnTrackEnter(track);
    // Cleared before any early return, so that OnTrackLeave cannot take off a grid this pass did
    // not install.
    m_bInstalled = false;
    if (!m_pNode) {
        return;
    }
    CCGridBase* current = m_pNode->getGrid();
    if (current && current->getReuseGrid() > 0) {
        // A grid an earlier effect left for reuse is used as it is; one that
        // cannot be reused is left alone too.
        if (!current->isActive() || !current->getGridSize().equals(m_sGridSize)) {
            CCAReportFault("0");
            return;
        }
        // m_bInstalled stays false on this path, so the reused grid is still on the node after the
        // track leaves.
        current->reuse();
        return;
    }
    // Made or set up anew: its frame buffer and every vertex (the picture of
    // a new one is charged where it is made). Refused, the node keeps what
    // it has.
    const double vertices = (static_cast<double>(m_sGridSize.width) + 1) * (static_cast<double>(m_sGridSize.height) + 1);
    // A 15 x 10 grid counts 16 * 11 = 176 vertices; the product is taken in double because large
    // sides would overflow an int. The charge comes before a grid is made or taken up again, so a
    // pass that gets the spare pays as well.
    if (!CCCostBudget::charge(kTimeLineGridCost + static_cast<uint64_t>(vertices / kTimeLineGridVerticesPerCost),
                              "a grid of %g x %g", static_cast<double>(m_sGridSize.width),
                              static_cast<double>(m_sGridSize.height))) {
        return;
    }
    // Both sources hand over one reference that this method must release: the spare is retained
    // for it, a new grid starts with one.
    CCGridBase* grid = TakeSpareGrid();
    if (!grid) {
        grid = newGrid();
    }
    if (!grid) {
        return;
    }
    if (current && current->isActive()) {
        current->setActive(false);
    }
    m_pNode->setGrid(grid);
    grid->setActive(true);
    // The node holds its own reference by now, so the local one is given up. Without this the grid
    // would outlive its removal from the node.
    grid->release();
    m_bInstalled = true;
    m_pInstalledGrid = grid;
}

void CCAAGrid::OnTrackLeave(CCATrack* track)
{
    // With auto-stop off the grid stays on the node, and since the flag is cleared below, no later
    // leave removes it either.
    if (m_pNode && m_pNode->getGrid() && m_bInstalled && m_bAutoStop) {
        // Must come before setGrid(nullptr), which may drop the last reference; the step has to
        // take its hold while the node still has the grid.
        KeepSpareGrid(m_pNode->getGrid(), track);
        m_pNode->setGrid(nullptr);
    }
    m_bInstalled = false;
    m_pInstalledGrid = nullptr;
    CCAANodeProp::OnTrackLeave(track);
}

CCGridBase* CCAAGrid::TakeSpareGrid()
{
    const uint64_t step = CCAStepBudget::CurrentStep();
    // A grid kept in step 7 can be taken in step 7 only; when carried, in step 7 or 8, but not in
    // 9.
    const bool held = step == m_nSpareStep || (m_bSpareCarried && step == m_nSpareStep + 1);
    // These tests use only the affecter's own fields, because outside those steps the hold is over
    // and the pointer may lead nowhere. Step 0 counts as no step at all, and a spare already
    // handed out is not given twice.
    if (!m_pSpareGrid || step == 0 || !held || m_bSpareInUse) {
        return nullptr;
    }
    CCGridBase* grid = m_pSpareGrid;
    CCTexture2D* texture = grid->getTexture();
    // Only the step holds it (nothing took it up meanwhile), its picture
    // is still the window's size, and it sets up as a new one would.
    const CCSize window = CCDirector::sharedDirector()->getWinSizeInPixels();
    // The set-up comes last because it changes the grid, which must not happen while another owner
    // still uses it.
    if (grid->retainCount() != 1 || !texture || !texture->getContentSize().equals(window) ||
        !grid->initWithSize(m_sGridSize, texture, false)) {
        // Only forgotten, not released: the reference belongs to the step.
        m_pSpareGrid = nullptr;
        return nullptr;
    }
    m_bSpareInUse = true;
    // This reference is for the caller, which releases it just as it would a new grid's.
    grid->retain();
    return grid;
}

void CCAAGrid::KeepSpareGrid(CCGridBase* grid, CCATrack* track)
{
    const uint64_t step = CCAStepBudget::CurrentStep();
    // The node's grid may have been exchanged since entry; only the one this affecter put there is
    // kept.
    if (grid != m_pInstalledGrid || step == 0) {
        return;
    }
    // A loop (of its line or a line above) enters the track again next
    // frame; a line that ends lets its grid go with the step.
    bool loops = false;
    // One looping line among the track's line and its parents is enough. Without a track nothing
    // counts as looping.
    for (CCATimeLine* line = track ? track->GetTimeLine() : nullptr; line && !loops; line = line->GetParent()) {
        loops = line->IsLoop();
    }
    // When the hold is refused the fields stay as they were, so a spare that was in use remains
    // marked so and is not handed out again.
    if (CCAStepBudget::HoldForStep(grid, loops)) {
        m_pSpareGrid = grid;
        m_nSpareStep = step;
        m_bSpareCarried = loops;
        m_bSpareInUse = false;
    }
}

// ------------------------------------------------------------ kinds

CCAAGrid3D* CCAAGrid3D::Create()
{
    return CCACreate<CCAAGrid3D>();
}

namespace {

// The caller owns the grid returned. One whose set-up fails has no other holder and is deleted at
// once; the null then makes OnTrackEnter return before it touches the node's current grid.
template <class Grid>
CCGridBase* newGridOfSize(const CCSize& size)
{
    Grid* grid = new Grid();
    if (!grid->initWithSize(size)) {
        delete grid;
        return nullptr;
    }
    return grid;
}

} // namespace

CCGridBase* CCAAGrid3D::newGrid()
{
    return newGridOfSize<CCGrid3D>(m_sGridSize);
}

ccVertex3F CCAAGrid3D::originalVertex(const CCPoint& position)
{
    // The node may carry a grid of another kind, such as one left by another effect, so the type
    // is tested on each call.
    CCGrid3D* grid = m_pNode ? dynamic_cast<CCGrid3D*>(m_pNode->getGrid()) : nullptr;
    return grid ? grid->originalVertex(position) : vertex3(0, 0, 0);
}

void CCAAGrid3D::setVertex(const CCPoint& position, const ccVertex3F& vertex)
{
    if (CCGrid3D* grid = m_pNode ? dynamic_cast<CCGrid3D*>(m_pNode->getGrid()) : nullptr) {
        grid->setVertex(position, vertex);
    }
}

CCAAGridTile3D* CCAAGridTile3D::Create()
{
    return CCACreate<CCAAGridTile3D>();
}

CCGridBase* CCAAGridTile3D::newGrid()
{
    return newGridOfSize<CCTiledGrid3D>(m_sGridSize);
}

CCAAWaves* CCAAWaves::Create()
{
    return CCACreate<CCAAWaves>();
}

void CCAAWaves::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Float || !m_pNode || !m_pNode->getGrid()) {
        return;
    }
    const float pi = 3.1415927f;
    const float t = static_cast<CCValueFloat&>(value).m_value;
    // As t goes from 0 to 1 the phase runs through m_uWaves full turns. With one wave and t = 0.25
    // it is pi / 2, so a vertex at y = 0 moves in x by the full reach.
    const float phase = (t * pi * static_cast<float>(m_uWaves)) * 2.0f;
    const float reach = m_fAmplitude * m_fAmplitudeRate;
    // The mesh the node really has: normally of the affecter's size, and
    // never larger than the engine could make.
    const CCSize& size = m_pNode->getGrid()->getGridSize();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // Both bounds are inclusive because vertices lie on the cell edges: a 2 x 1 grid has 3 * 2 = 6
    // of them.
    for (int i = 0; i <= width; ++i) {
        for (int j = 0; j <= height; ++j) {
            const CCPoint at(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F v = originalVertex(at);
            if (m_bVertical) {
                v.x += sinf(v.y * 0.01f + phase) * reach;
            }
            // With both directions on, v.x has already been shifted here and feeds the y wave, so
            // swapping the two blocks would change the shape.
            if (m_bHorizontal) {
                v.y += sinf(v.x * 0.01f + phase) * reach;
            }
            setVertex(at, v);
        }
    }
}

// ------------------------------------------------------------ prototypes and elements

void CCAAGridClass::AddAutoStopProp(bool autoStop)
{
    AddProp(CCACreate<AutoStopProp>(autoStop));
}

// The sides are not checked here; SetGridSize, the setter bound in GridSizeProp, does that.
void CCAAGridClass::AddGridSizeProp(const CCSize& size)
{
    AddProp(CCACreate<GridSizeProp>(size));
}

void CCAAWavesClass::AddWavesProp(unsigned int waves)
{
    AddProp(CCACreate<WavesProp>(waves));
}

void CCAAWavesClass::AddAmplitudeProp(float amplitude)
{
    AddProp(CCACreate<AmplitudeProp>(amplitude));
}

void CCAAWavesClass::AddAmplitudeRateProp(float rate)
{
    AddProp(CCACreate<AmplitudeRateProp>(rate));
}

void CCAAWavesClass::AddVerticalEnableProp(bool enable)
{
    AddProp(CCACreate<VerticalEnableProp>(enable));
}

void CCAAWavesClass::AddHorizontalEnableProp(bool enable)
{
    AddProp(CCACreate<HorizontalEnableProp>(enable));
}

void CCAAGridElemParser::ParseProp(CCProp& prop)
{
    CCAAGridClass* cls = dynamic_cast<CCAAGridClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "autoStop") {
        // Only the exact text "true" switches it on; any other text, "1" included, switches it
        // off.
        cls->AddAutoStopProp(prop.m_strValue == "true");
        return;
    }
    CCAANodePropElemParser::ParseProp(prop);
}

CCXmlElemParser* CCAAGridElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Grid") {
        return nullptr;
    }
    // Set before the child parser is returned, so that EndGridElement receives it once the element
    // closes and the size has been read.
    SetEndChildHandler(endchildelement_selector(CCAAGridElemParser::EndGridElement));
    return CCSizeElemParser::Create();
}

void CCAAGridElemParser::EndGridElement(const std::string& name, CCXmlElemParser* child)
{
    CCSizeElemParser* size = dynamic_cast<CCSizeElemParser*>(child);
    CCAAGridClass* cls = dynamic_cast<CCAAGridClass*>(m_pAffecterClass);
    if (size && cls) {
        cls->AddGridSizeProp(size->GetSize());
    }
}

CCAAffecterClass* CCAAWavesElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAWavesClass>();
}

void CCAAWavesElemParser::ParseProp(CCProp& prop)
{
    CCAAWavesClass* cls = dynamic_cast<CCAAWavesClass*>(m_pAffecterClass);
    const std::string& name = prop.m_strName;
    const char* text = prop.m_strValue.c_str();
    // atoi and atof give 0 for text that does not start with a number. With 0 waves the phase
    // stays 0 whatever the track's value is.
    if (cls && name == "waves") {
        cls->AddWavesProp(static_cast<unsigned int>(atoi(text)));
    } else if (cls && name == "amp") {
        cls->AddAmplitudeProp(static_cast<float>(atof(text)));
    } else if (cls && name == "ampRate") {
        cls->AddAmplitudeRateProp(static_cast<float>(atof(text)));
    } else if (cls && name == "vert") {
        cls->AddVerticalEnableProp(prop.m_strValue == "true");
    } else if (cls && name == "hor") {
        cls->AddHorizontalEnableProp(prop.m_strValue == "true");
    } else {
        // Names not taken above go up the parser chain, which is how "autoStop" still works on a
        // waves element.
        CCAAGrid3DElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
