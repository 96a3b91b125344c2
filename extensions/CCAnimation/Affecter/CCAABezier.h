/*
 * Declares Bezier affecters of three degrees, each with a class that describes it and a parser
 * that reads its XML element. The three chains inherit in parallel: a higher degree adds one
 * control point, one property type and one property name, and reuses the rest. A parser creates
 * the class and adds properties to it, and the class creates the affecter whose setters those
 * properties name.
 */
#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAABEZIER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAABEZIER_H

// Modifiers that map a float t onto a one-dimensional Bezier curve; t is not
// clamped, other kinds pass.

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {
namespace extension {

// Linear: t·end + (1 − t)·start.
class CCAABezier : public CCAAffecter {
public:
    // With these zeros and no properties set, the curve maps every finite t to 0.
    CCAABezier() : m_fStart(0.0f), m_fEnd(0.0f) {}

    static CCAABezier* Create();

    virtual void ApplyValue(float time, CCValue& value) override;

    void SetStart(float start) { m_fStart = start; }
    float GetStart() const { return m_fStart; }
    void SetEnd(float end) { m_fEnd = end; }
    float GetEnd() const { return m_fEnd; }

protected:
    // The only step that differs between degrees; ApplyValue calls it, so a subclass need not
    // override ApplyValue.
    virtual float Evaluate(float t) const;

    float m_fStart;
    float m_fEnd;
};

// Quadratic, with one control point.
class CCAABezier2 : public CCAABezier {
public:
    // A control left unset stays at 0 rather than on the line from start to end: with start 10 and
    // end 20, t = 0.5 gives 7.5, not 15.
    CCAABezier2() : m_fControl1(0.0f) {}

    static CCAABezier2* Create();

    void SetControl1(float control) { m_fControl1 = control; }
    float GetControl1() const { return m_fControl1; }

protected:
    virtual float Evaluate(float t) const override;

    float m_fControl1;
};

// Cubic, with two control points.
class CCAABezier3 : public CCAABezier2 {
public:
    CCAABezier3() : m_fControl2(0.0f) {}

    static CCAABezier3* Create();

    void SetControl2(float control) { m_fControl2 = control; }
    float GetControl2() const { return m_fControl2; }

protected:
    virtual float Evaluate(float t) const override;

    float m_fControl2;
};

class CCAABezierClass : public CCAAffecterClass {
public:
    // These bind to setters of the base affecter, which the quadratic and cubic ones inherit, so
    // the derived classes reuse both properties.
    typedef CCSetterProp<CCAABezier, float, float, &CCAABezier::SetStart> StartProp;
    typedef CCSetterProp<CCAABezier, float, float, &CCAABezier::SetEnd> EndProp;

    virtual const char* GetClassType() const override { return "CCAABezier"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAABezier::Create(); }
    void AddStartProp(float start);
    void AddEndProp(float end);
};

class CCAABezier2Class : public CCAABezierClass {
public:
    typedef CCSetterProp<CCAABezier2, float, float, &CCAABezier2::SetControl1> Control1Prop;

    virtual const char* GetClassType() const override { return "CCAABezier2"; }
    // Must make at least a CCAABezier2, since Control1Prop names a setter that the linear affecter
    // lacks.
    virtual CCAAffecter* CreateAffecter() override { return CCAABezier2::Create(); }
    void AddControl1Prop(float control);
};

class CCAABezier3Class : public CCAABezier2Class {
public:
    typedef CCSetterProp<CCAABezier3, float, float, &CCAABezier3::SetControl2> Control2Prop;

    virtual const char* GetClassType() const override { return "CCAABezier3"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAABezier3::Create(); }
    void AddControl2Prop(float control);
};

// "Bezier": "start", "end"
class CCAABezierElemParser : public CCAAffecterElemParser {
public:
    // The object made here has to be of the type ParseProp casts to; otherwise "start" and "end"
    // would fall through to the base parser.
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Bezier2": also "ctrl1"
class CCAABezier2ElemParser : public CCAABezierElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Bezier3": also "ctrl2"
class CCAABezier3ElemParser : public CCAABezier2ElemParser {
public:
    // A CCAABezier3Class is also a CCAABezier2Class and a CCAABezierClass, so the casts in the
    // inherited parsers succeed and "ctrl1", "start" and "end" work here too.
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAABezierElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAABezier2ElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAABezier3ElemParser);

} // namespace extension
} // namespace stage2d

#endif
