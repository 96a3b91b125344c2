#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAMATH_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAMATH_H

// Modifiers that run named functions over the numbers of a value.

#include <string>

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {
namespace extension {

typedef float (*CCAMathFunc)(float);

// The function of that name ("sin", "cos", "tan", "abs", "asin", "acos",
// "atan", "ceil", "exp", "floor", "log", "log10", "sqrt", "pow2"); null for
// an empty name, and null with a log line for any other.
CCAMathFunc ParseMathFunc(const std::string& name);
float Math_Pow2(float x);

// A float becomes function(float); other kinds pass.
class CCAAMath : public CCAAffecter {
public:
    CCAAMath() : m_pFunc(nullptr) {}

    static CCAAMath* Create(const std::string& name = std::string());

    virtual void ApplyValue(float time, CCValue& value) override;
    // An empty name clears the function.
    void SetFunc(const std::string& name) { m_pFunc = ParseMathFunc(name); }

private:
    CCAMathFunc m_pFunc;
};

// The two numbers of a point or size through a function each.
class CCAAMath2 : public CCAAffecter {
public:
    CCAAMath2() : m_pFunc1(nullptr), m_pFunc2(nullptr) {}

    static CCAAMath2* Create(const std::string& name1 = std::string(), const std::string& name2 = std::string());

    virtual void ApplyValue(float time, CCValue& value) override;
    void SetFunc1(const std::string& name) { m_pFunc1 = ParseMathFunc(name); }
    void SetFunc2(const std::string& name) { m_pFunc2 = ParseMathFunc(name); }

private:
    CCAMathFunc m_pFunc1;
    CCAMathFunc m_pFunc2;
};

// Two angles become a point of the unit circle: (cos first, sin second).
class CCAACircle : public CCAAffecter {
public:
    static CCAACircle* Create();
    virtual void ApplyValue(float time, CCValue& value) override;
};

class CCAAMathClass : public CCAAffecterClass {
public:
    // The name is resolved anew for every instance.
    typedef CCSetterProp<CCAAMath, std::string, const std::string&, &CCAAMath::SetFunc> FuncProp;

    virtual const char* GetClassType() const override { return "CCAAMath"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAMath::Create(); }
    void AddFuncProp(const std::string& name);
};

class CCAAMath2Class : public CCAAffecterClass {
public:
    typedef CCSetterProp<CCAAMath2, std::string, const std::string&, &CCAAMath2::SetFunc1> Func1Prop;
    typedef CCSetterProp<CCAAMath2, std::string, const std::string&, &CCAAMath2::SetFunc2> Func2Prop;

    virtual const char* GetClassType() const override { return "CCAAMath2"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAMath2::Create(); }
    void AddFunc1Prop(const std::string& name);
    void AddFunc2Prop(const std::string& name);
};

// "Math": "func"
class CCAAMathElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Math2": "func1", "func2"
class CCAAMath2ElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAAMathElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAAMath2ElemParser);
CCAA_SIMPLE_ELEMENT(CCAACircle, CCAAffecterClass, CCAAffecterElemParser);

} // namespace extension
} // namespace stage2d

#endif
