// The built-in element names of animation files, in one place: track and
// affecter elements go into the manager's libraries, binder and creater
// elements are chosen by the "Binder" and "Creaters" groups of a time line.

#include "CCAnimation/Affecter/CCAABezier.h"
#include "CCAnimation/Affecter/CCAAGrid.h"
#include "CCAnimation/Affecter/CCAAMath.h"
#include "CCAnimation/Affecter/CCAAModifier.h"
#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "CCAnimation/Affecter/CCAASpriteFrame.h"
#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/Binder/CCABSound.h"
#include "CCAnimation/CCAReader/CCATimeLineElemParser.h"
#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Creater/CCACNode.h"
#include "CCAnimation/Creater/CCACSound.h"
#include "CCAnimation/Track/CCATrackElemParser.h"

namespace stage2d {
namespace extension {

namespace {

// Ties an element name to the factory of its parser. Factory is the class that
// CC_XML_ELEM_PARSER_FACTORY gives for an element parser, so a new element needs that macro beside
// its parser before it can be listed below.
template <class Factory>
void regist(CCXmlElemParserLibrary* library, const char* name)
{
    library->RegistElemParserFactory(name, Factory::Create());
}

} // namespace

// The library has to exist before this runs, since regist calls straight through the pointer. The
// strings are the element names as written in animation files, so changing one breaks the files
// that use it.
void CCATimeLineManager::InitDefaultTrackLibrary()
{
    regist<CCATKeyFrameElemParserFactory>(m_pTrackLibrary, "KeyFrameTrack");
    regist<CCATStepValueElemParserFactory>(m_pTrackLibrary, "StepValueTrack");
}

// A library made beforehand is needed here too. "PlaySound" is left to the application, so a file
// using it depends on that registration as well.
void CCATimeLineManager::InitDefaultAffecterLibrary()
{
    CCXmlElemParserLibrary* l = m_pAffecterLibrary;
    regist<CCAAContainerElemParserFactory>(l, "Container");
    regist<CCAAScaleElemParserFactory>(l, "Scale");
    regist<CCAADeltaElemParserFactory>(l, "Delta");
    regist<CCAAOffsetElemParserFactory>(l, "Offset");
    regist<CCAAMulElemParserFactory>(l, "Mul");
    regist<CCAAScaleScaleElemParserFactory>(l, "ScaleScale");
    regist<CCAAOffsetOffsetElemParserFactory>(l, "OffsetOffset");
    regist<CCAAMulMulElemParserFactory>(l, "MulMul");
    regist<CCAAMathElemParserFactory>(l, "Math");
    regist<CCAAMath2ElemParserFactory>(l, "Math2");
    regist<CCAACircleElemParserFactory>(l, "Circle");
    regist<CCAABezierElemParserFactory>(l, "Bezier");
    regist<CCAABezier2ElemParserFactory>(l, "Bezier2");
    regist<CCAABezier3ElemParserFactory>(l, "Bezier3");
    regist<CCAANodeTransformPosElemParserFactory>(l, "NodeTransformPos");
    regist<CCAANodePosElemParserFactory>(l, "NodePos");
    regist<CCAANodePosXElemParserFactory>(l, "NodePosX");
    regist<CCAANodePosYElemParserFactory>(l, "NodePosY");
    regist<CCAANodeRotationElemParserFactory>(l, "NodeRotation");
    regist<CCAANodeRotationXElemParserFactory>(l, "NodeRotationX");
    regist<CCAANodeRotationYElemParserFactory>(l, "NodeRotationY");
    regist<CCAANodeScaleElemParserFactory>(l, "NodeScale");
    regist<CCAANodeScaleXElemParserFactory>(l, "NodeScaleX");
    regist<CCAANodeScaleYElemParserFactory>(l, "NodeScaleY");
    regist<CCAANodeSkewXElemParserFactory>(l, "NodeSkewX");
    regist<CCAANodeSkewYElemParserFactory>(l, "NodeSkewY");
    regist<CCAANodeVisibleElemParserFactory>(l, "NodeVisible");
    regist<CCAANodeOpacityElemParserFactory>(l, "NodeOpacity");
    regist<CCAANodeInstantElemParserFactory>(l, "NodeInstant");
    regist<CCAANodeColorElemParserFactory>(l, "NodeColor");
    // For example, a "SpriteFrame" element gets a CCAASpriteFrameElemParser, which makes a
    // CCAASpriteFrameClass, whose CreateInstance makes the CCAASpriteFrame that shows the
    // pictures.
    regist<CCAASpriteFrameElemParserFactory>(l, "SpriteFrame");
    regist<CCAAGrid3DElemParserFactory>(l, "Grid3D");
    regist<CCAAGridTile3DElemParserFactory>(l, "GridTile3D");
    regist<CCAAWavesElemParserFactory>(l, "Waves");
}

// Chooses from a fixed list of names, so a new creater element is added here and not through a
// library. "Node" and "Sound" also name binder elements; the group an element stands in decides
// which of the two methods is asked.
CCXmlElemParser* CCATimeLineElemParser::StartCreaterElement(const std::string& name, CCPropList& props)
{
    if (name == "Node") {
        return CCACreate<CCACNodeElemParser>();
    }
    if (name == "Sound") {
        return CCACreate<CCACSoundElemParser>();
    }
    // Null means that this group knows no such element.
    return nullptr;
}

// The names equal the BINDER_TYPE strings of CCABNode and CCABSound, but nothing links them:
// renaming one does not rename the other.
CCXmlElemParser* CCATimeLineElemParser::StartBinderElement(const std::string& name, CCPropList& props)
{
    if (name == "Node") {
        return CCACreate<CCABNodeElemParser>();
    }
    if (name == "Sound") {
        return CCACreate<CCABSoundElemParser>();
    }
    return nullptr;
}

} // namespace extension
} // namespace stage2d
