/*
 * Answers, before a script's call reaches the time-line library, whether that call would break one
 * of the library's preconditions. The tests return a bool or a refusal text and leave their
 * arguments as they are, so the binding has to ask first and act on the answer. ccaApplyRefusal
 * goes from a table of node affecters to the special cases, and relies on ccaDriveRefusal for
 * affecters that drive another one. Two thin wrappers beside them adapt native calls to
 * std::string arguments.
 */
#include "LuaExtensionsTimeLineManual.h"

#include "CCAnimation/Affecter/CCAAModifier.h"
#include "CCAnimation/Affecter/CCAANodeProp.h"
#include "CCAnimation/Affecter/CCAASpriteFrame.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCExtCore/CCValue.h"
#include "sprite_nodes/CCSprite.h"

using namespace stage2d;
using namespace stage2d::extension;

CCABinder* CCATimeLine_GetValidBinder(CCATimeLine* line, const std::string& type)
{
    return line->GetValidBinder(type.c_str());
}

CCATimeLineClass* CCATimeLineManager_CreateTimeLineClass(CCATimeLineManager* manager, const std::string& file)
{
    return manager->CreateTimeLineClass(file, nullptr);
}

bool ccaTrackMayJoin(CCATrack* track, CCATimeLine* line)
{
    if (!line) {
        return true;
    }
    // Membership is settled by pointer identity, so the track must already be in the line when
    // this is asked; a line without tracks refuses every track.
    for (unsigned int i = 0; i < line->GetTrackNum(); ++i) {
        if (line->GetTrackByIndex(i) == track) {
            return true;
        }
    }
    return false;
}

bool ccaContainerMayAdd(CCAAContainer* container, CCAAffecter* child)
{
    if (child == container) {
        return false;
    }
    // Only a container can lead back to the container being filled, so a plain affecter ends the
    // search here as allowed.
    CCAAContainer* inner = dynamic_cast<CCAAContainer*>(child);
    if (!inner) {
        return true;
    }
    // Depth-first through what the child holds. If the child holds C and C holds the container,
    // the call for C meets the container one level further down, and false passes up through each
    // call. The walk ends only if the child's own tree has no loop, which is what refusing here
    // preserves.
    for (unsigned int i = 0; i < inner->GetChildNum(); ++i) {
        if (!ccaContainerMayAdd(container, inner->GetChildAt(i))) {
            return false;
        }
    }
    return true;
}

namespace {

// Has the signature of NodePropValue::is, so a table row can name the class to test. Derived
// classes match too; null matches none.
template <class T>
bool isA(const CCAAffecter* affecter)
{
    return dynamic_cast<const T*>(affecter) != nullptr;
}

// The node affecters, the one kind of value each takes and what its
// precondition says of any other.
struct NodePropValue {
    bool (*is)(const CCAAffecter*);
    EValueType type;
    const char* refusal;
};

const NodePropValue kNodePropValues[] = {
    { isA<CCAANodePos>, EValueType_Point, "invalid node pos data value" },
    { isA<CCAANodePosX>, EValueType_Float, "invalid node posx data value" },
    { isA<CCAANodePosY>, EValueType_Float, "invalid node posy data value" },
    { isA<CCAANodeRotation>, EValueType_Float, "invalid node rotation data value" },
    { isA<CCAANodeRotationX>, EValueType_Float, "invlaid node rotationx data value" },
    { isA<CCAANodeRotationY>, EValueType_Float, "invlaid node rotationy data value" },
    { isA<CCAANodeScale>, EValueType_Float, "invalid node scale data value" },
    { isA<CCAANodeScaleX>, EValueType_Float, "invalid node scalex data value" },
    { isA<CCAANodeScaleY>, EValueType_Float, "invalid node scaley data value" },
    { isA<CCAANodeSkewX>, EValueType_Float, "invalid node skewx data value" },
    { isA<CCAANodeSkewY>, EValueType_Float, "invalid node skewy data value" },
    { isA<CCAANodeVisible>, EValueType_Bool, "invalid node visible data value" },
    { isA<CCAANodeColor>, EValueType_Color, "invalid node color data value" },
};

// Refusal texts are string literals, so a caller may keep the pointer and must not free it.
const char* const kNotOffset = "dynamic_cast<CCAAOffset *>(m_pAffecter) != __null";
const char* const kNotMul = "dynamic_cast<CCAAMul *>(m_pAffecter) != __null";
const char* const kNotScale = "dynamic_cast<CCAAScale *>(m_pAffecter) != __null";

// An accumulated operand takes values of its own kind only.
const char* operandRefusal(const CCValue* operand, const CCValue* value)
{
    // With no operand held yet, any kind passes; once a Point is held, a Float is refused.
    return operand && operand->GetType() != value->GetType() ? "pValue->GetType() == var.GetType()" : nullptr;
}

} // namespace

const char* ccaApplyRefusal(CCAAffecter* affecter, CCValue* value)
{
    if (!affecter || !value) {
        return nullptr;
    }
    for (const NodePropValue& entry : kNodePropValues) {
        if (entry.is(affecter)) {
            if (value->GetType() != entry.type) {
                return entry.refusal;
            }
            // The first matching row settles the kind of value, but not the whole answer: a colour
            // affecter still has its node checked below.
            break;
        }
    }
    if (CCAANodeColor* colour = dynamic_cast<CCAANodeColor*>(affecter)) {
        CCNode* node = colour->GetNode();
        // A null node passes, because the class matters only once there is a node to colour.
        if (node && !dynamic_cast<CCNodeRGBA*>(node)) {
            return "NodeColor Affecter Must Apply with NodeRGBA Node";
        }
        return nullptr;
    }
    if (CCAASpriteFrame* frames = dynamic_cast<CCAASpriteFrame*>(affecter)) {
        // a value of another kind is only logged
        CCNode* node = frames->GetNode();
        if (value->GetType() == EValueType_String && node && !dynamic_cast<CCSprite*>(node)) {
            return "SpriteFrame Affecter Must Apply with Sprite Node";
        }
        return nullptr;
    }
    if (CCAAAffecterProp* driver = dynamic_cast<CCAAAffecterProp*>(affecter)) {
        CCAAffecter* target = driver->GetAffecter();
        // The pairing of driver and target is checked before the target's type picks the value
        // rule. A null target passes here and in the branches below, so nothing is refused for it.
        if (const char* refusal = ccaDriveRefusal(driver, target)) {
            return refusal;
        }
        if (CCAAOffset* offset = dynamic_cast<CCAAOffset*>(target)) {
            return operandRefusal(offset->GetOffset(), value);
        }
        if (CCAAMul* mul = dynamic_cast<CCAAMul*>(target)) {
            return operandRefusal(mul->GetMul(), value);
        }
        // A target that is neither an offset nor a multiplier is driven by a Float alone, so a
        // Point or a Bool is refused here.
        if (target && value->GetType() != EValueType_Float) {
            return "var.GetType() == EValueType_Float";
        }
    }
    return nullptr;
}

const char* ccaDriveRefusal(const CCAAffecter* driver, const CCAAffecter* target)
{
    if (!target) {
        return nullptr;
    }
    // Each of these three drivers needs a target of its own family; a driver of another class
    // passes with any target.
    if (isA<CCAAOffsetOffset>(driver) && !isA<CCAAOffset>(target)) {
        return kNotOffset;
    }
    if (isA<CCAAMulMul>(driver) && !isA<CCAAMul>(target)) {
        return kNotMul;
    }
    if (isA<CCAAScaleScale>(driver) && !isA<CCAAScale>(target)) {
        return kNotScale;
    }
    return nullptr;
}
