/*
 * Evaluates linear, quadratic and cubic Bezier curves over float values, and fills their affecter
 * classes from parsed properties. ApplyValue is shared by the three degrees and reaches the right
 * formula through the virtual Evaluate. On the parsing side, each element parser takes the
 * properties its own degree adds and hands the rest to its base, ending at CCAAffecterElemParser.
 */
#include "CCAnimation/Affecter/CCAABezier.h"

#include <cmath>

#include "CCAnimation/CCASupport.h"
#include "CCExtCore/CCValue.h"

namespace stage2d {
namespace extension {

CCAABezier* CCAABezier::Create()
{
    return CCACreate<CCAABezier>();
}

void CCAABezier::ApplyValue(float time, CCValue& value)
{
    // The curve parameter is the value itself, not the time argument, and the result overwrites
    // it. With start 10 and end 20, a value of 0.25 becomes 12.5.
    if (value.GetType() == EValueType_Float) {
        float& t = static_cast<CCValueFloat&>(value).m_value;
        t = Evaluate(t);
    }
}

// Single precision throughout, grouped as the authoring tools compute it.
float CCAABezier::Evaluate(float t) const
{
    return t * m_fEnd + (1.0f - t) * m_fStart;
}

CCAABezier2* CCAABezier2::Create()
{
    return CCACreate<CCAABezier2>();
}

float CCAABezier2::Evaluate(float t) const
{
    const float u = 1.0f - t;
    // The weights are u², 2ut and t². With start 0, control 1 and end 0, t = 0.5 gives 0.5.
    // Regrouping the products may change the last bits of the result.
    return u * (u * m_fStart) + (t * (t * m_fEnd) + u * (t * (2.0f * m_fControl1)));
}

CCAABezier3* CCAABezier3::Create()
{
    return CCACreate<CCAABezier3>();
}

float CCAABezier3::Evaluate(float t) const
{
    const float u = 1.0f - t;
    // The controls weigh 3u²t and 3ut². The whole exponent keeps powf defined for a negative u or
    // t, so t may lie outside 0 to 1.
    return m_fStart * powf(u, 3.0f) +
           (u * (u * (t * (3.0f * m_fControl1))) + (u * (t * (t * (3.0f * m_fControl2))) + m_fEnd * powf(t, 3.0f)));
}

void CCAABezierClass::AddStartProp(float start)
{
    AddProp(CCACreate<StartProp>(start));
}

void CCAABezierClass::AddEndProp(float end)
{
    AddProp(CCACreate<EndProp>(end));
}

void CCAABezier2Class::AddControl1Prop(float control)
{
    AddProp(CCACreate<Control1Prop>(control));
}

void CCAABezier3Class::AddControl2Prop(float control)
{
    AddProp(CCACreate<Control2Prop>(control));
}

CCAAffecterClass* CCAABezierElemParser::CreateAffecterClass()
{
    return CCACreate<CCAABezierClass>();
}

void CCAABezierElemParser::ParseProp(CCProp& prop)
{
    // The cast gives null for a class of another type, and the property then goes to the base
    // parser.
    CCAABezierClass* cls = dynamic_cast<CCAABezierClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "start") {
        cls->AddStartProp(prop.GetFloat());
    } else if (cls && prop.m_strName == "end") {
        cls->AddEndProp(prop.GetFloat());
    } else {
        CCAAffecterElemParser::ParseProp(prop);
    }
}

CCAAffecterClass* CCAABezier2ElemParser::CreateAffecterClass()
{
    return CCACreate<CCAABezier2Class>();
}

void CCAABezier2ElemParser::ParseProp(CCProp& prop)
{
    CCAABezier2Class* cls = dynamic_cast<CCAABezier2Class*>(m_pAffecterClass);
    if (cls && prop.m_strName == "ctrl1") {
        cls->AddControl1Prop(prop.GetFloat());
        return;
    }
    CCAABezierElemParser::ParseProp(prop);
}

CCAAffecterClass* CCAABezier3ElemParser::CreateAffecterClass()
{
    return CCACreate<CCAABezier3Class>();
}

void CCAABezier3ElemParser::ParseProp(CCProp& prop)
{
    CCAABezier3Class* cls = dynamic_cast<CCAABezier3Class*>(m_pAffecterClass);
    if (cls && prop.m_strName == "ctrl2") {
        cls->AddControl2Prop(prop.GetFloat());
        return;
    }
    CCAABezier2ElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
