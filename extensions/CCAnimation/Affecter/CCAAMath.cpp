/*
 * Looks up float functions by name and runs them over the numbers of a value in place. The name is
 * resolved once, when a setter runs, and the affecter keeps only the function pointer, so
 * ApplyValue does no lookup. A null pointer means that the number passes unchanged. The parsers
 * store names as props on the affecter class, and those props go through the same setters.
 */
#include "CCAnimation/Affecter/CCAAMath.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "CCAnimation/CCASupport.h"
#include "CCExtCore/CCValue.h"

namespace stage2d {
namespace extension {

namespace {

// These wrappers have exactly the signature of CCAMathFunc, so the table can hold their addresses.
// Arguments outside a function's domain are not caught: mathSqrt(-1) gives NaN.
float mathSin(float x) { return sinf(x); }
float mathCos(float x) { return cosf(x); }
float mathTan(float x) { return tanf(x); }
float mathAbs(float x) { return fabsf(x); }
float mathAsin(float x) { return asinf(x); }
float mathAcos(float x) { return acosf(x); }
float mathAtan(float x) { return atanf(x); }
float mathCeil(float x) { return ceilf(x); }
float mathExp(float x) { return expf(x); }
float mathFloor(float x) { return floorf(x); }
float mathLog(float x) { return logf(x); }
float mathLog10(float x) { return log10f(x); }
float mathSqrt(float x) { return sqrtf(x); }

// Names are compared exactly, case included. A new function needs a row here to be found.
const struct {
    const char* name;
    CCAMathFunc func;
} kMathFuncs[] = {
    { "sin", mathSin },     { "cos", mathCos },   { "tan", mathTan },   { "abs", mathAbs },
    { "asin", mathAsin },   { "acos", mathAcos }, { "atan", mathAtan }, { "ceil", mathCeil },
    { "exp", mathExp },     { "floor", mathFloor }, { "log", mathLog }, { "log10", mathLog10 },
    { "sqrt", mathSqrt },   { "pow2", Math_Pow2 },
};

} // namespace

// The square of x, not 2 to the power of x: 3 gives 9, not 8.
float Math_Pow2(float x)
{
    return x * x;
}

CCAMathFunc ParseMathFunc(const std::string& name)
{
    if (name.empty()) {
        return nullptr;
    }
    for (const auto& entry : kMathFuncs) {
        if (name == entry.name) {
            return entry.func;
        }
    }
    // The setters store this null as well, so an unknown name also replaces a function set
    // earlier.
    CCLog("unsupported math function %s", name.c_str());
    return nullptr;
}

CCAAMath* CCAAMath::Create(const std::string& name)
{
    CCAAMath* affecter = CCACreate<CCAAMath>();
    if (!name.empty()) {
        affecter->SetFunc(name);
    }
    return affecter;
}

void CCAAMath::ApplyValue(float time, CCValue& value)
{
    if (m_pFunc && value.GetType() == EValueType_Float) {
        // A reference into the value, so the result is written back without a setter.
        float& v = static_cast<CCValueFloat&>(value).m_value;
        v = m_pFunc(v);
    }
}

CCAAMath2* CCAAMath2::Create(const std::string& name1, const std::string& name2)
{
    CCAAMath2* affecter = CCACreate<CCAAMath2>();
    if (!name1.empty()) {
        affecter->SetFunc1(name1);
    }
    if (!name2.empty()) {
        affecter->SetFunc2(name2);
    }
    return affecter;
}

void CCAAMath2::ApplyValue(float time, CCValue& value)
{
    // This list is a copy; the value changes only through SetNumberList below. A function that is
    // not set leaves its number alone.
    std::vector<float> numbers = value.GetNumberList();
    if (numbers.size() != 2) {
        CCLog("CCAAMath2 takes only values of 2 numbers");
        return;
    }
    if (m_pFunc1) {
        numbers[0] = m_pFunc1(numbers[0]);
    }
    if (m_pFunc2) {
        numbers[1] = m_pFunc2(numbers[1]);
    }
    value.SetNumberList(numbers);
}

CCAACircle* CCAACircle::Create()
{
    return CCACreate<CCAACircle>();
}

// The numbers are two separate angles in radians. When both are the same angle the result lies on
// the unit circle: pi / 2 twice gives about (0, 1). Values without exactly two numbers pass
// unchanged and without a log line.
void CCAACircle::ApplyValue(float time, CCValue& value)
{
    std::vector<float> numbers = value.GetNumberList();
    if (numbers.size() != 2) {
        return;
    }
    numbers[0] = static_cast<float>(cos(static_cast<double>(numbers[0])));
    numbers[1] = static_cast<float>(sin(static_cast<double>(numbers[1])));
    value.SetNumberList(numbers);
}

void CCAAMathClass::AddFuncProp(const std::string& name)
{
    AddProp(CCACreate<FuncProp>(name));
}

void CCAAMath2Class::AddFunc1Prop(const std::string& name)
{
    AddProp(CCACreate<Func1Prop>(name));
}

void CCAAMath2Class::AddFunc2Prop(const std::string& name)
{
    AddProp(CCACreate<Func2Prop>(name));
}

CCAAffecterClass* CCAAMathElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAMathClass>();
}

// The text is stored unchecked; a wrong name shows up only when SetFunc resolves it.
void CCAAMathElemParser::ParseProp(CCProp& prop)
{
    CCAAMathClass* cls = dynamic_cast<CCAAMathClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "func") {
        cls->AddFuncProp(prop.m_strValue);
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

CCAAffecterClass* CCAAMath2ElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAMath2Class>();
}

void CCAAMath2ElemParser::ParseProp(CCProp& prop)
{
    CCAAMath2Class* cls = dynamic_cast<CCAAMath2Class*>(m_pAffecterClass);
    if (cls && prop.m_strName == "func1") {
        cls->AddFunc1Prop(prop.m_strValue);
        return;
    }
    // Each function has its own attribute, so an element may give just one and leave the other
    // number as it is.
    if (cls && prop.m_strName == "func2") {
        cls->AddFunc2Prop(prop.m_strValue);
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
