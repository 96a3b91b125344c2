// The built-in element names of animation files, in one place: track and
// affecter elements go into the manager's libraries, binder and creater
// elements are chosen by the "Binder" and "Creaters" groups of a time line.

#include "CCAnimation/CCAReader/CCATimeLineElemParser.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Track/CCATrackElemParser.h"

namespace stage2d {
namespace extension {

namespace {

template <class Factory>
void regist(CCXmlElemParserLibrary* library, const char* name)
{
    library->RegistElemParserFactory(name, Factory::Create());
}

} // namespace

void CCATimeLineManager::InitDefaultTrackLibrary()
{
    regist<CCATKeyFrameElemParserFactory>(m_pTrackLibrary, "KeyFrameTrack");
    regist<CCATStepValueElemParserFactory>(m_pTrackLibrary, "StepValueTrack");
}

void CCATimeLineManager::InitDefaultAffecterLibrary()
{
    // The built-in affecter elements, in this order: Container, Scale, Delta,
    // Offset, Mul, ScaleScale, OffsetOffset, MulMul, Math, Math2, Circle,
    // Bezier, Bezier2, Bezier3, NodeTransformPos, NodePos, NodePosX, NodePosY,
    // NodeRotation, NodeRotationX, NodeRotationY, NodeScale, NodeScaleX,
    // NodeScaleY, NodeSkewX, NodeSkewY, NodeVisible, NodeOpacity,
    // NodeInstant, NodeColor, SpriteFrame, Grid3D, GridTile3D, Waves; each
    // registered as regist<CCAA<Name>ElemParserFactory>(m_pAffecterLibrary,
    // "<Name>") once it exists.
}

CCXmlElemParser* CCATimeLineElemParser::StartCreaterElement(const std::string& name, CCPropList& props)
{
    // "Node" and "Sound" creaters go here.
    return nullptr;
}

CCXmlElemParser* CCATimeLineElemParser::StartBinderElement(const std::string& name, CCPropList& props)
{
    // "Node" and "Sound" binders go here.
    return nullptr;
}

} // namespace extension
} // namespace stage2d
